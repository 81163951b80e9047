// An n-dimensional point (or vector) that owns its coordinates; instantiated for int, float, double.
#pragma once

#include <string>

#include "tyxcore/TyxExport.h"

template <typename T>
class KRV_EXPORT Point {
public:
    using ValueType = T;

    // Copies `dimension` values from data; a null data gives zeros.
    Point(const T* data = nullptr, unsigned char dimension = 0);
    // All coordinates 0; the dimension is taken modulo 256.
    explicit Point(unsigned short dimension);
    // A copy of other; a null other gives a point of dimension 0.
    explicit Point(Point* other);
    Point(const Point& other);
    Point& operator=(const Point& other);
    ~Point();

    unsigned char getDimension() const { return dimension; }
    // Coordinate i; 0 outside 0 .. dimension-1. Inline: the neighbourhood searches read
    // coordinates of millions of candidates.
    T getData(int i) const { return i >= 0 && i < dimension ? data[i] : T(0); }
    // All coordinates, converted to double.
    void getData(double* out) const;
    // Ignored for i out of range.
    void setData(T value, int i);
    // Dimension 0 changes nothing; otherwise the array is reallocated only for a new dimension.
    void setDataAndDimension(const T* data, unsigned char dimension);

    // 0.0 when the dimensions differ.
    double distTo(const Point* other) const;
    double distTo(const double* values, int dimension) const;
    double getLength() const;
    double getSquareLength() const;
    // The largest double when the dimensions differ.
    double Dot(const Point* other) const;
    // Radians; the cosine is clamped to [-1, 1]. The largest double when the dimensions differ.
    double calcAngle(const Point* other) const;
    // For int coordinates each result is truncated toward zero.
    void multiply(double factor);
    // A zero vector is left unchanged.
    void normalize();
    // Equal dimensions and exactly equal coordinates.
    bool isEqual(const Point* other) const;

    void print() const;
    void printOnlyCoefficients() const;
    void printCoefficientsWithLength() const;

protected:
    // "( x, y, z )"
    std::string coefficientsText() const;

    unsigned char dimension;
    T* data;

private:
    // Points of up to three coordinates, the difference vectors and cluster points of which the
    // cell determination makes millions, keep them in the point itself instead of on the heap.
    static constexpr unsigned char kLocalCoordinates = 3;
    T* storageFor(unsigned char dim) { return dim <= kLocalCoordinates ? local : new T[dim]; }
    void releaseStorage()
    {
        if (data != local)
            delete[] data;
    }
    T local[kLocalCoordinates] = {};
};
