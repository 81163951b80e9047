"""Reads an HKL file with the SHELX HKLF 4 reader of cctbx and prints the number of reflections and
every reflection as h k l I sigma, in the order of the file. With --batch first, a batch column is
allowed too, and each reflection's batch number is printed as a line "batch n" after its record."""
import sys

from iotbx import reflection_file_reader

arguments = sys.argv[1:]
with_batch = bool(arguments) and arguments[0] == "--batch"
if with_batch:
    arguments = arguments[1:]
reflections = reflection_file_reader.any_reflection_file("hklf4=" + arguments[0])
arrays = reflections.as_miller_arrays()
batches = None
if with_batch and len(arrays) == 2 and arrays[1].info().labels == ["alphas"]:
    batches = arrays[1].data()
    arrays = arrays[:1]
if len(arrays) != 1 or not arrays[0].is_xray_intensity_array():
    sys.exit("cctbx did not read one intensity array from " + arguments[0])
intensities = arrays[0]
print("count", intensities.size())
for i, ((h, k, l), value, sigma) in enumerate(zip(intensities.indices(), intensities.data(), intensities.sigmas())):
    print("record", h, k, l, value, sigma)
    if with_batch:
        print("batch", batches[i] if batches is not None else 0)
