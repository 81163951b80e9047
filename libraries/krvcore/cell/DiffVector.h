// Difference vectors between reflection centres as small value types, ordered by length.
#pragma once

#include <vector>

#include "tyxcore/TyxExport.h"

// A two-component vector with its Euclidean length kept up to date by every setter.
// The lattice search keeps DiffVector3D values in lists of DiffVector*: component access and
// deletion through the base pointer therefore dispatch to the derived class.
class KRV_EXPORT DiffVector {
public:
    DiffVector(double x, double y);
    DiffVector(const DiffVector&) = default;
    DiffVector& operator=(const DiffVector&) = default;
    virtual ~DiffVector() = default;

    double getX() const { return x; }
    double getY() const { return y; }
    double getLength() const { return length; }
    int getDimension() const { return dimension; }
    // 0.0 for an index outside the vector's components.
    virtual double getValue(int i) const;
    // Ignored, length included, for an index outside the vector's components.
    virtual void setValue(int i, double v);
    void setValues(double x, double y);

    // True when both have the same dimension and a is not longer than b; false for NaN lengths.
    // Not a strict weak order (equal lengths compare true both ways): sort with sortByLength.
    static bool compareLength(DiffVector* a, DiffVector* b);

    // Stable ascending sort by length. NaN lengths go last, so the order stays strict and weak
    // whatever the lengths; equal lengths keep their list order.
    static void sortByLength(std::vector<DiffVector*>& vectors);

protected:
    DiffVector(double x, double y, int dimension);
    // Virtual so that setting x and y of a DiffVector3D through the base keeps z in its length.
    virtual void updateLength();

    double x;
    double y;
    int dimension;
    double length;
};

class KRV_EXPORT DiffVector2D : public DiffVector {
public:
    DiffVector2D(double x, double y) : DiffVector(x, y) {}
};

class KRV_EXPORT DiffVector3D : public DiffVector {
public:
    DiffVector3D(double x, double y, double z);

    double getZ() const { return z; }
    double getValue(int i) const override;
    void setValue(int i, double v) override;
    void setValues(double x, double y, double z);

private:
    void updateLength() override;

    double z;
};
