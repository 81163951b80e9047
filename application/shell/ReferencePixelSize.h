// The pixel size of a volume taken from a reference MRC file of another width.
#pragma once

#include <string>

// The reference's first-image pixel size p, scaled by the binning between the reference width W
// and the volume width w: f = W / w (integer division); f > 1 gives p · f, f = 0 gives p / (w / W),
// f = 1 keeps p. factor receives f as used (may be null). 0.0 when a width is not positive.
double scaleReferencePixelSize(double pixelSize, int referenceWidth, int volumeWidth, int* factor);

// Reads only the header of the reference file and logs "binning factor: " and " pixel size: ".
// 0.0 when the header cannot be read, its width is 0, or it gives no positive, finite pixel size.
float referencePixelSize(const std::string& referenceFile, int volumeWidth);
