/*
 * Keeps vectors of two or three components together with their Euclidean length, and compares and
 * sorts them by it. Setters store the components first and then call the virtual updateLength, so
 * comparing and sorting read a stored length and compute none.
 */
#include "krvcore/cell/DiffVector.h"

#include <algorithm>
#include <cmath>

DiffVector::DiffVector(double x, double y) : DiffVector(x, y, 2) {}

DiffVector::DiffVector(double x_, double y_, int dim) : x(x_), y(y_), dimension(dim), length(0.0)
{
    updateLength();
}

void DiffVector::updateLength()
{
    length = std::sqrt(x * x + y * y);
}

double DiffVector::getValue(int i) const
{
    switch (i) {
    case 0:
        return x;
    case 1:
        return y;
    default:
        return 0.0;
    }
}

void DiffVector::setValue(int i, double v)
{
    if (i == 0)
        x = v;
    else if (i == 1)
        y = v;
    else
        return;
    updateLength();
}

void DiffVector::setValues(double x_, double y_)
{
    x = x_;
    y = y_;
    updateLength();
}

bool DiffVector::compareLength(DiffVector* a, DiffVector* b)
{
    if (a->dimension != b->dimension)
        return false;
    // <= is false when either length is NaN.
    return a->length <= b->length;
}

void DiffVector::sortByLength(std::vector<DiffVector*>& vectors)
{
    // The key (is NaN, length) is totally ordered, so the sort stays inside the range even
    // when many lengths are equal or not numbers.
    std::stable_sort(vectors.begin(), vectors.end(), [](const DiffVector* a, const DiffVector* b) {
        const bool aNaN = std::isnan(a->length), bNaN = std::isnan(b->length);
        // Only a number before a NaN counts as less; two NaN lengths are equivalent and keep their
        // order.
        if (aNaN || bNaN)
            return !aNaN && bNaN;
        return a->length < b->length;
    });
}

DiffVector3D::DiffVector3D(double x_, double y_, double z_) : DiffVector(x_, y_, 3), z(z_)
{
    // The base constructor ran its own updateLength, before z existed. For (3, 4, 12) that gave 5;
    // this call makes it 13.
    updateLength();
}

void DiffVector3D::updateLength()
{
    length = std::sqrt(x * x + y * y + z * z);
}

double DiffVector3D::getValue(int i) const
{
    return i == 2 ? z : DiffVector::getValue(i);
}

void DiffVector3D::setValue(int i, double v)
{
    if (i != 2) {
        // The base ignores indices other than 0 and 1, and its updateLength call comes back to
        // this class.
        DiffVector::setValue(i, v);
        return;
    }
    z = v;
    updateLength();
}

void DiffVector3D::setValues(double x_, double y_, double z_)
{
    x = x_;
    y = y_;
    z = z_;
    updateLength();
}
