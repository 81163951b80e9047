// Conversion between reciprocal pixels of a diffraction volume and Angstrom.
#pragma once

#include "tyxcore/TyxExport.h"

// The pixel size p is the reciprocal length of one pixel in 1/m. No checks: a zero
// pixel size or value gives an infinite result, as the arithmetic does.
class KRV_EXPORT UnitConverter {
public:
    // A reciprocal length of v pixels as the real-space distance in Angstrom.
    static double convertPixelToAngstrom(double p, double v);
    // A real-space distance of v Angstrom as the reciprocal length in pixels.
    static double convertAngstromToPixel(double p, double v);
    // v pixels as a reciprocal length in 1/Angstrom.
    static double convertPixelToAngstromReziprok(double p, double v);
    // A reciprocal length of v 1/Angstrom in pixels.
    static double convertAngstromReziprokToPixel(double p, double v);
};
