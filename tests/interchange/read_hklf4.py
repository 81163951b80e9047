"""Reads an HKL file with the SHELX HKLF 4 reader of cctbx and prints the number of reflections and
every reflection as h k l I sigma, in the order of the file."""
import sys

from iotbx import reflection_file_reader

reflections = reflection_file_reader.any_reflection_file("hklf4=" + sys.argv[1])
arrays = reflections.as_miller_arrays()
if len(arrays) != 1 or not arrays[0].is_xray_intensity_array():
    sys.exit("cctbx did not read one intensity array from " + sys.argv[1])
intensities = arrays[0]
print("count", intensities.size())
for (h, k, l), value, sigma in zip(intensities.indices(), intensities.data(), intensities.sigmas()):
    print("record", h, k, l, value, sigma)
