// A set of points of one dimension with its centre of gravity, bounds and principal axes of inertia.
#pragma once

#include <vector>

#include "krvcore/cell/Line.h"
#include "tyxcore/TyxExport.h"

// T is the point type: Point<int>, Point<float> or Point<double>. The set owns copies of
// every point given to it. A set without points (failed construction, or its last point
// deleted) has dimension 0: every getter by index then returns its out-of-range value.
template <typename T>
class KRV_EXPORT PointSet {
public:
    explicit PointSet(T* point);
    explicit PointSet(std::vector<T*>* points);
    PointSet(const PointSet& other);
    PointSet& operator=(const PointSet& other);
    ~PointSet();

    // Replaces all points by copies of the given ones; false, the set unchanged, for a
    // null or empty list or points of unequal dimension.
    bool setNewPoints(std::vector<T*>* points);
    // A copy of point; false for null or another dimension. A set without points takes
    // the point's dimension.
    bool addPoint(T* point);
    // Removes the first point equal to the given one; false when there is none.
    bool deletePoint(T* point);

    int getDimension() const { return dimension; }
    int getNumberOfPoints() const { return static_cast<int>(points.size()); }
    // The set keeps ownership; null out of range.
    T* getPointAt(int i) const;

    // Out-of-range indices give the largest double (getMin: the smallest positive normal double).
    double getCenterOfGrafity(int i) const;
    void getCenterOfGrafity(double* out) const;
    void getCenterOfGrafity(T* out) const;
    double getMin(int i) const;
    double getMax(int i) const;
    void getMin(double* out) const;
    void getMax(double* out) const;
    // Eigenvalues of the population covariance, in decreasing order.
    double getMomentsOfInertia(int i) const;
    // Element [i][j] of the axis matrix: component i of the axis of moment j.
    double getMassCentroidAxis(int i, int j) const;
    // Axis j into out[0 .. dimension-1].
    void getMassCentroidAxis(int j, double* out) const;

    // lo <= moment[0] / moment[last] <= k with lo = 1 / k in integers; a ratio that is not
    // a number passes. False for k = 0 and for a set without points.
    bool isSpherical(int k) const;
    bool isNear(PointSet* other) const;
    // The principal line (centre, axis of the largest moment) when the set is elongated:
    // moment ratio above 10. The result is that of setVec.
    bool getLine(Line<double>* line) const;

    void print() const;

protected:
    void initVariables();
    void init(std::vector<T*>* points);
    double calcCovEntry(int i, int j) const;
    void calculateMomentsOfInertiaAndMassCentroidAxis();

    int dimension;
    std::vector<double> centerOfGrafity;
    std::vector<double> momentsOfInertia;
    // dimension x dimension, row-major: [i * dimension + j] is component i of axis j.
    std::vector<double> massCentroidAxis;
    std::vector<double> minimum;
    std::vector<double> maximum;
    std::vector<T*> points;

private:
    void releasePoints();
    void makeEmpty();
    static bool sameDimension(const std::vector<T*>& points);
};
