"""Writes, with mrcfile, tilt series as other programs leave them, for the tests of the readers.

write_mrc.py fei1 <file>: 16 x 16 x 5 16-bit patterns with an FEI1 extended header (768-byte
records, exttyp "FEI1"), alpha tilts -30 to 30, the pixel size 2e-12 m.
write_mrc.py series310 <file>: 2 x 2 x 310 16-bit patterns with one 152-byte record per slice in the
layout of the KRV3D program (19 little-endian floats, then 76 bytes), tilts -60 to 60, the pixel
size 0.0125, and a pattern in the last 76 bytes of slices 300 and on."""
import sys

import mrcfile
import mrcfile.dtypes
import numpy


def patterns(nz, ny, nx):
    return (numpy.arange(nz * ny * nx) * 7 % 1000 - 300).astype(numpy.int16).reshape(nz, ny, nx)


def fei1(name):
    nz = 5
    records = numpy.zeros(nz, dtype=mrcfile.dtypes.get_ext_header_dtype(b"FEI1", "<"))
    records["Metadata size"] = 768
    records["HT"] = 300000.0
    records["Alpha tilt"] = numpy.linspace(-30.0, 30.0, nz)
    records["Pixel size X"] = 2e-12
    records["Pixel size Y"] = 2e-12
    with mrcfile.new(name, overwrite=True) as mrc:
        mrc.set_data(patterns(nz, 16, 16))
        mrc.set_extended_header(records)
        mrc.header.exttyp = b"FEI1"
        mrc.voxel_size = 0.02


def series310(name):
    nz = 310
    record = numpy.dtype([("values", "<f4", (19,)), ("rest", "u1", (76,))])
    records = numpy.zeros(nz, dtype=record)
    records["values"][:, 0] = numpy.linspace(-60.0, 60.0, nz)
    records["values"][:, 11] = 0.0125
    for s in range(300, nz):
        records["rest"][s] = (numpy.arange(76) + s) % 256
    with mrcfile.new(name, overwrite=True) as mrc:
        mrc.set_data(patterns(nz, 2, 2))
        mrc.set_extended_header(records)


{"fei1": fei1, "series310": series310}[sys.argv[1]](sys.argv[2])
