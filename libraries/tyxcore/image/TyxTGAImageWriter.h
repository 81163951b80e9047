// Writer of uncompressed true-colour TGA images (RGB, RGBA, and grey images given as int values).
#pragma once

#include "tyxcore/TyxExport.h"

// An 18-byte header, then the pixels row after row in the order given (the first input row is the
// image's bottom row), each as blue, green, red and, for 32 bits, alpha; no footer. Failures go to
// standard error and give false; a failed save leaves a previous file as it was.
class TYX_EXPORT TyxTGAImageWriter {
public:
    // bits 3 or 24: input red, green, blue per pixel; bits 4 or 32: red, green, blue, alpha.
    // A width or height above 65535 (the header's 16-bit fields) is refused.
    static bool WriteTga(const char* path, unsigned int width, unsigned int height, unsigned int bits,
                         const unsigned char* data);
    // A 32-bit grey image: the low byte of each value as blue, green and red, alpha 255.
    // Note the order: height before width.
    static bool WriteTgaSimple(const char* path, unsigned int height, unsigned int width, int* values);
};
