"""Reads an MRC file with mrcfile in its default (strict) mode, which refuses a file without the map
word "MAP " or with an unknown machine stamp, and prints what the test compares: the shape, the map
word's and the machine stamp's bytes, the header's density fields, the same statistics computed by
numpy from the data, what mrcfile's validator says of those fields, and every voxel value in file
order. Warnings mrcfile gives on opening are printed as lines "warning: <text>"."""
import io
import sys
import warnings

import mrcfile
import numpy

with warnings.catch_warnings(record=True) as caught:
    # The validator's notes on what the files do not carry (the format version) are no refusal;
    # mrcfile's warnings on opening are printed for the tests that look for them.
    warnings.simplefilter("always")
    with mrcfile.open(sys.argv[1]) as mrc:
        for warning in caught:
            print("warning:", warning.message)
        if mrc.data is None:
            sys.exit("mrcfile could not read the data of " + sys.argv[1])
        data = numpy.asarray(mrc.data)
        header = mrc.header
        print("shape", *data.shape)
        print("int16", 1 if data.dtype == numpy.int16 else 0)
        print("map", *bytes(header.map.tobytes()))
        print("stamp", *bytes(header.machst.tobytes()))
        print("header", float(header.dmin), float(header.dmax), float(header.dmean), float(header.rms))
        values = data.astype(numpy.float64)
        print("numpy", values.min(), values.max(), values.mean(), values.std())
        # The validator also names what this system's files do not carry (the format version); only
        # its judgement of the density fields is the files' concern.
        report = io.StringIO()
        mrc.validate(print_file=report)
        complaints = [line for line in report.getvalue().splitlines() if line.startswith("Data statistics")]
        print("statistics-complaints", len(complaints))
        for line in complaints:
            print("complaint:", line)
        print("values", *data.ravel().tolist())
