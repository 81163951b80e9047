// 2D reflections: peaks found in one tilt image, and their list with the lifts to reciprocal space.
#pragma once

#include <vector>

#include "tyxcore/TyxExport.h"

class ReflexVector;
class TyxMRCData;

// A peak of one tilt image: pixel position (x along dims[0], y along dims[1]), the image's index
// in the series and the summed pixel values. A plain value.
class KRV_EXPORT Reflex2d {
public:
    Reflex2d() = default;
    Reflex2d(double x, double y, int slice) : x(x), y(y), slice(slice) {}
    Reflex2d(double x, double y, int slice, double intensity) : x(x), y(y), slice(slice), intensity(intensity) {}

    double getX() const { return x; }
    double getY() const { return y; }
    int getSlice() const { return slice; }

    // Turns the position about the image centre (width div 2, height div 2) by the angle.
    void rotate(double degrees, int width, int height);

    double x = 0.0;
    double y = 0.0;
    int slice = 0;
    double intensity = 0.0;
};

// The peaks of a whole tilt series, held by value.
class KRV_EXPORT Reflex2dVector : public std::vector<Reflex2d> {
public:
    // The Ewald-sphere radius 1/lambda in reciprocal nanometres for the six tabulated high
    // tensions (kV, matched exactly); 0.0 for any other value.
    static double getRadius(double kilovolts);

    // One unindexed reflection per record, in list order, lifted with the tilt angle of its
    // slice; the caller owns the result. A record whose slice has no per-slice header values is
    // skipped with an error. Null, with an error, when the data set cannot be read.
    ReflexVector* getReflexVector(TyxMRCData* data) const;
    // As getReflexVector, placed on the Ewald sphere whose radius in pixels is the tabulated
    // radius of the first slice's high tension over its pixel size; records off the sphere give
    // no entry. Null, with an error, when that radius is not a positive finite number.
    ReflexVector* getReflexVectorEwaldSphere(TyxMRCData* data) const;
};
