// A line through a point along a (not normalised) direction; instantiated for float and double.
#pragma once

#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"

// A line whose construction failed is empty: no point, no direction, dimension 0.
template <typename T>
class KRV_EXPORT Line {
public:
    // Point all zeros, direction all ones.
    explicit Line(int dimension = 3);
    // Copies of both; they must have the same dimension.
    Line(Point<T>* point, Point<T>* vec);
    // Copies dimension values of each array.
    Line(const T* point, const T* vec, int dimension);
    Line(const Line& other);
    Line& operator=(const Line& other);
    ~Line();

    // The line's own points; ownership stays with the line.
    Point<T>* getPoint() const { return point; }
    Point<T>* getVec() const { return vec; }
    // Coordinate i; 0 out of the line's or the point's range.
    T getPoint(int i) const;
    T getVec(int i) const;
    // False, nothing changed, when p's dimension is not the line's.
    bool setPoint(Point<T>* p);
    bool setVec(Point<T>* p);

    // A new point owned by the caller; null when the dimensions differ.
    Point<T>* getFootOfAPerpendicular(Point<T>* p) const;
    // 0.0 when no foot can be formed.
    double getDistTo(Point<T>* p) const;
    // Point and direction coordinates exactly equal, as stored (a scaled direction differs).
    bool equalTo(Line* other) const;
    void print() const;

private:
    // A point's dimension is one byte.
    static constexpr int kMaxDimension = 255;
    // Writes the foot of the perpendicular from p into foot[0 .. dimension-1]; false, with
    // the log line, when p's dimension is not the line's.
    bool footOfPerpendicular(const Point<T>* p, T* foot) const;

    Point<T>* point;
    Point<T>* vec;
    int dimension;
};
