/*
 * Owns copies of points of one dimension and keeps their centre, their range on each axis and the
 * principal moments and axes of their spread. Bulk loading runs initVariables, then init, which
 * sums the points, divides to get the centre and hands over to
 * calculateMomentsOfInertiaAndMassCentroidAxis. Adding or deleting a point adjusts centre and
 * range in place and then recomputes the moments over the whole set, because the covariance is
 * taken about the centre. getLine and isSpherical judge the shape from the ratio of the first
 * moment to the last. A set without usable input has dimension 0 and no points.
 */
#include "krvcore/cell/PointSet.h"

#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/math/TyxVTKMath.h"

namespace {

// Serves two purposes: the start value of the minimum searches (negated for the maximum), and the
// answer of several getters to an index out of range.
constexpr double kLargestDouble = 1.7976931348623157e308;
constexpr double kSmallestNormalDouble = 2.2250738585072014e-308;
// Ratio of the largest to the smallest moment above which a set counts as a line.
constexpr double kElongationRatio = 10.0;

void logTrace(const char* text, KRV::DebugMessageType type)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, type);
}
void logError(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
}

std::string vectorText(const double* values, int n)
{
    std::string text = "(";
    for (int i = 0; i < n; ++i) {
        text += numberToString<double>(values[i]);
        if (i + 1 < n)
            text += " ";
    }
    return text + ")";
}

}  // namespace

// The set keeps its own copy, so the caller still owns the given point. With a single point,
// centre, minimum and maximum are that point's coordinates.
template <typename T>
PointSet<T>::PointSet(T* point) : dimension(0)
{
    logTrace(">> Constructor PointSet", KRV::ObjectControl);
    if (!point) {
        logError("No points given.");
        return;
    }
    dimension = point->getDimension();
    initVariables();
    for (int i = 0; i < dimension; ++i) {
        const double x = double(point->getData(i));
        centerOfGrafity[size_t(i)] = x;
        minimum[size_t(i)] = x;
        maximum[size_t(i)] = x;
    }
    // With the room reserved first, push_back cannot throw after new has made the copy, so the
    // copy cannot be lost.
    points.reserve(1);
    points.push_back(new T(*point));
    try {
        calculateMomentsOfInertiaAndMassCentroidAxis();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the copies have
        // to be deleted here.
        releasePoints();
        throw;
    }
    logTrace("<< Constructor PointSet", KRV::ObjectControl);
}

// Rejected input is logged and leaves an empty set of dimension 0 instead of throwing. A null
// first entry counts as no points; a null further on is reported as a difference in dimension.
template <typename T>
PointSet<T>::PointSet(std::vector<T*>* given) : dimension(0)
{
    logTrace(">> Constructor PointSet", KRV::ObjectControl);
    if (!given || given->empty() || !(*given)[0]) {
        logError("No points given.");
        return;
    }
    if (!sameDimension(*given)) {
        logError("Not all points are of the same dimension.");
        return;
    }
    dimension = (*given)[0]->getDimension();
    initVariables();
    try {
        init(given);
    } catch (...) {
        releasePoints();
        throw;
    }
    logTrace("<< Constructor PointSet", KRV::ObjectControl);
}

// Copies each point but takes over the computed values as they are, since equal points would give
// the same ones.
template <typename T>
PointSet<T>::PointSet(const PointSet& other)
    : dimension(other.dimension),
      centerOfGrafity(other.centerOfGrafity),
      momentsOfInertia(other.momentsOfInertia),
      massCentroidAxis(other.massCentroidAxis),
      minimum(other.minimum),
      maximum(other.maximum)
{
    points.reserve(other.points.size());
    try {
        for (const T* p : other.points)
            points.push_back(new T(*p));
    } catch (...) {
        releasePoints();
        throw;
    }
}

template <typename T>
PointSet<T>& PointSet<T>::operator=(const PointSet& other)
{
    if (this != &other) {
        // The copy is made in full before anything is swapped, so running out of memory leaves
        // this set unchanged. The old points end up in copy and are deleted when it goes out of
        // scope.
        PointSet copy(other);
        std::swap(dimension, copy.dimension);
        std::swap(centerOfGrafity, copy.centerOfGrafity);
        std::swap(momentsOfInertia, copy.momentsOfInertia);
        std::swap(massCentroidAxis, copy.massCentroidAxis);
        std::swap(minimum, copy.minimum);
        std::swap(maximum, copy.maximum);
        std::swap(points, copy.points);
    }
    return *this;
}

template <typename T>
PointSet<T>::~PointSet()
{
    logTrace(">> Destructor PointSet", KRV::ObjectControl);
    releasePoints();
    logTrace("<< Destructor PointSet", KRV::ObjectControl);
}

// Deletes the points but leaves dimension and the computed values alone; makeEmpty resets those as
// well. Clearing the vector makes a second call harmless.
template <typename T>
void PointSet<T>::releasePoints()
{
    for (T* p : points)
        delete p;
    points.clear();
}

template <typename T>
void PointSet<T>::makeEmpty()
{
    releasePoints();
    dimension = 0;
    centerOfGrafity.clear();
    momentsOfInertia.clear();
    massCentroidAxis.clear();
    minimum.clear();
    maximum.clear();
}

// A null entry fails the test too, so init can use each pointer without checking it.
template <typename T>
bool PointSet<T>::sameDimension(const std::vector<T*>& given)
{
    for (const T* p : given)
        if (!p || p->getDimension() != given[0]->getDimension())
            return false;
    return true;
}

// Sizes the arrays for the current dimension, which must be set beforehand. The axis matrix is n
// by n, stored row by row.
template <typename T>
void PointSet<T>::initVariables()
{
    const size_t n = size_t(dimension);
    try {
        centerOfGrafity.assign(n, 0.0);
        momentsOfInertia.assign(n, 0.0);
        massCentroidAxis.assign(n * n, 0.0);
        // The range starts inverted, so the first point replaces both ends: a first coordinate of
        // 5 makes minimum and maximum 5.
        minimum.assign(n, kLargestDouble);
        maximum.assign(n, -kLargestDouble);
    } catch (const std::bad_alloc&) {
        logError("Could not allocate enough memory.");
        throw;
    }
}

// Expects the arrays fresh from initVariables and points empty: the centre is built up as a sum
// from 0, and the divisor is the size of the whole vector. For (0, 0) and (2, 4) the sums (2, 4)
// become the centre (1, 2).
template <typename T>
void PointSet<T>::init(std::vector<T*>* given)
{
    logTrace(">> PointSet::init", KRV::MethodControl);
    points.reserve(points.size() + given->size());
    for (T* p : *given) {
        for (int i = 0; i < dimension; ++i) {
            const double x = double(p->getData(i));
            centerOfGrafity[size_t(i)] += x;
            if (x < minimum[size_t(i)])
                minimum[size_t(i)] = x;
            if (x > maximum[size_t(i)])
                maximum[size_t(i)] = x;
        }
        points.push_back(new T(*p));
    }
    // Must come before the moments, because calcCovEntry measures each point from the finished
    // centre.
    for (int i = 0; i < dimension; ++i)
        centerOfGrafity[size_t(i)] /= double(points.size());
    calculateMomentsOfInertiaAndMassCentroidAxis();
    logTrace("<< PointSet::init", KRV::MethodControl);
}

// Rejected input returns false before anything is touched, so the set keeps its former points.
template <typename T>
bool PointSet<T>::setNewPoints(std::vector<T*>* given)
{
    if (!given || given->empty() || !(*given)[0]) {
        logError("No points given.");
        return false;
    }
    if (!sameDimension(*given)) {
        logError("Not all points are of the same dimension.");
        return false;
    }
    // The given points may be this set's own: the old points live until the copies exist,
    // and the old state comes back whole if memory runs out on the way.
    std::vector<T*> oldPoints;
    oldPoints.swap(points);
    const int oldDimension = dimension;
    std::vector<double> oldArrays[5];
    oldArrays[0].swap(centerOfGrafity);
    oldArrays[1].swap(momentsOfInertia);
    oldArrays[2].swap(massCentroidAxis);
    oldArrays[3].swap(minimum);
    oldArrays[4].swap(maximum);
    try {
        dimension = (*given)[0]->getDimension();
        initVariables();
        init(given);
    } catch (...) {
        // Drops the copies made so far before the old points are swapped back in; otherwise they
        // would leak.
        releasePoints();
        points.swap(oldPoints);
        dimension = oldDimension;
        centerOfGrafity.swap(oldArrays[0]);
        momentsOfInertia.swap(oldArrays[1]);
        massCentroidAxis.swap(oldArrays[2]);
        minimum.swap(oldArrays[3]);
        maximum.swap(oldArrays[4]);
        throw;
    }
    // Safe to release at this stage only because init has finished copying, possibly from these
    // very points.
    for (T* p : oldPoints)
        delete p;
    return true;
}

// Stores a copy, so the caller keeps ownership of p. False means that p was null, had another
// dimension or could not be copied.
template <typename T>
bool PointSet<T>::addPoint(T* p)
{
    if (!p)
        return false;
    if (points.empty()) {
        // A set without points starts again from this one.
        PointSet fresh(p);
        *this = fresh;
        return true;
    }
    if (p->getDimension() != dimension)
        return false;
    for (int i = 0; i < dimension; ++i) {
        const double x = double(p->getData(i));
        if (x < minimum[size_t(i)])
            minimum[size_t(i)] = x;
        if (x > maximum[size_t(i)])
            maximum[size_t(i)] = x;
    }
    try {
        // Reserving may move the pointer array but not the points, so p stays valid even if it is
        // one of the set's own.
        points.reserve(points.size() + 1);
        points.push_back(new T(*p));
    } catch (const std::bad_alloc&) {
        logError("Could not allocate enough memory.");
        throw;
    } catch (...) {
        logError("A unspecified exception occurred!");
        return false;
    }
    // n already counts the new point, so the old centre weighs n - 1. With centre 2 over 3 points,
    // adding 6 gives (6 + 3 * 2) / 4 = 3.
    const double n = double(points.size());
    for (int i = 0; i < dimension; ++i)
        centerOfGrafity[size_t(i)] = (double(p->getData(i)) + (n - 1) * centerOfGrafity[size_t(i)]) / n;
    calculateMomentsOfInertiaAndMassCentroidAxis();
    return true;
}

// Finds the point by its coordinates, not by its address, and removes the first match; further
// duplicates stay in the set.
template <typename T>
bool PointSet<T>::deletePoint(T* p)
{
    if (!p || p->getDimension() != dimension)
        return false;
    size_t found = 0;
    while (found < points.size() && !points[found]->isEqual(p))
        ++found;
    if (found == points.size())
        return false;

    // Removing the last point would leave a count of 0 to divide by, so the set is emptied as a
    // whole.
    if (points.size() == 1) {
        makeEmpty();
        return true;
    }

    // Flags the axes on which the point being removed lies at an end of the range. They are
    // allocated before the removal, so a failure here leaves the set intact.
    std::vector<char> heldMinimum, heldMaximum;
    try {
        heldMinimum.assign(size_t(dimension), 0);
        heldMaximum.assign(size_t(dimension), 0);
    } catch (const std::bad_alloc&) {
        logError("Could not allocate enough memory.");
        throw;
    }
    for (int i = 0; i < dimension; ++i) {
        // Exact comparison works here because each limit is a coordinate converted to double in
        // the same way.
        const double x = double(points[found]->getData(i));
        heldMinimum[size_t(i)] = x == minimum[size_t(i)];
        heldMaximum[size_t(i)] = x == maximum[size_t(i)];
    }

    delete points[found];
    points.erase(points.begin() + std::ptrdiff_t(found));

    // An end of the range is searched again just where the removed point held it. Taking 9 from 1,
    // 4, 9 rescans the maximum to 4 and leaves the minimum at 1. If a duplicate still holds the
    // limit, the scan finds the same value again.
    for (int i = 0; i < dimension; ++i) {
        if (heldMinimum[size_t(i)]) {
            minimum[size_t(i)] = kLargestDouble;
            for (const T* q : points)
                if (double(q->getData(i)) < minimum[size_t(i)])
                    minimum[size_t(i)] = double(q->getData(i));
        }
        if (heldMaximum[size_t(i)]) {
            maximum[size_t(i)] = -kLargestDouble;
            for (const T* q : points)
                if (double(q->getData(i)) > maximum[size_t(i)])
                    maximum[size_t(i)] = double(q->getData(i));
        }
    }

    const double n = double(points.size());
    for (int i = 0; i < dimension; ++i)
        centerOfGrafity[size_t(i)] = ((n + 1) * centerOfGrafity[size_t(i)] - double(p->getData(i))) / n;
    calculateMomentsOfInertiaAndMassCentroidAxis();
    return true;
}

// Hands out the set's own point, not a copy: the caller must not delete it, and it dies when the
// set drops it. Changing its coordinates does not update centre, range or moments.
template <typename T>
T* PointSet<T>::getPointAt(int i) const
{
    if (i < 0 || i >= getNumberOfPoints())
        return nullptr;
    return points[size_t(i)];
}

template <typename T>
double PointSet<T>::getCenterOfGrafity(int i) const
{
    if (i < 0 || i >= dimension)
        return kLargestDouble;
    return centerOfGrafity[size_t(i)];
}

// The caller provides room for one double per dimension; an empty set writes nothing.
template <typename T>
void PointSet<T>::getCenterOfGrafity(double* out) const
{
    for (int i = 0; i < dimension; ++i)
        out[i] = centerOfGrafity[size_t(i)];
}

template <typename T>
void PointSet<T>::getCenterOfGrafity(T* out) const
{
    // Leaves out unchanged, without a report, when it is null or its dimension differs, or when
    // the set is empty.
    if (!out || dimension < 1 || out->getDimension() != dimension)
        return;
    // Through a point of the set's type, so int centres truncate toward zero.
    T centre(static_cast<unsigned short>(dimension));
    for (int i = 0; i < dimension; ++i)
        centre.setData(static_cast<typename T::ValueType>(centerOfGrafity[size_t(i)]), i);
    *out = centre;
}

template <typename T>
double PointSet<T>::getMin(int i) const
{
    if (i < 0 || i >= dimension)
        return kSmallestNormalDouble;
    return minimum[size_t(i)];
}

template <typename T>
double PointSet<T>::getMax(int i) const
{
    if (i < 0 || i >= dimension)
        return kLargestDouble;
    return maximum[size_t(i)];
}

template <typename T>
void PointSet<T>::getMin(double* out) const
{
    for (int i = 0; i < dimension; ++i)
        out[i] = minimum[size_t(i)];
}

template <typename T>
void PointSet<T>::getMax(double* out) const
{
    for (int i = 0; i < dimension; ++i)
        out[i] = maximum[size_t(i)];
}

template <typename T>
double PointSet<T>::getMomentsOfInertia(int i) const
{
    if (i < 0 || i >= dimension)
        return kLargestDouble;
    return momentsOfInertia[size_t(i)];
}

// Row i holds component i and column j selects the axis belonging to moment j. In three
// dimensions, component 2 of axis 1 sits at 2 * 3 + 1 = 7.
template <typename T>
double PointSet<T>::getMassCentroidAxis(int i, int j) const
{
    if (i < 0 || i >= dimension || j < 0 || j >= dimension)
        return kLargestDouble;
    return massCentroidAxis[size_t(i) * size_t(dimension) + size_t(j)];
}

// Collects column j across the rows. An axis out of range fills out with the largest double rather
// than leaving it unset.
template <typename T>
void PointSet<T>::getMassCentroidAxis(int j, double* out) const
{
    for (int k = 0; k < dimension; ++k)
        out[k] = (j < 0 || j >= dimension) ? kLargestDouble
                                           : massCentroidAxis[size_t(k) * size_t(dimension) + size_t(j)];
}

template <typename T>
bool PointSet<T>::isSpherical(int k) const
{
    if (k == 0 || dimension < 1)
        return false;
    const double r = momentsOfInertia[0] / momentsOfInertia[size_t(dimension - 1)];
    // With no spread at all, as for a single point, the ratio is 0 / 0; the NaN counts as
    // spherical here, whereas getLine refuses it.
    if (std::isnan(r))
        return true;
    const int lo = 1 / k;
    return lo <= r && r <= k;
}

template <typename T>
bool PointSet<T>::isNear(PointSet*) const
{
    return true;
}

// Gives the line through the centre along the first axis, provided the set is elongated enough.
// False also for a null line; otherwise the result is that of setVec.
template <typename T>
bool PointSet<T>::getLine(Line<double>* line) const
{
    if (dimension < 1)
        return false;
    // Points exactly on a line have a last moment of 0 and give infinity, which passes. Rounding
    // can make that moment slightly negative, and the negative ratio passes as well. In one
    // dimension the ratio is 1, so no line results.
    const double r = momentsOfInertia[0] / momentsOfInertia[size_t(dimension - 1)];
    if (std::isnan(r) || (0.0 <= r && r <= kElongationRatio))
        return false;
    if (!line)
        return false;
    Point<double> centre(centerOfGrafity.data(), static_cast<unsigned char>(dimension));
    Point<double> axis(static_cast<unsigned short>(dimension));
    // Walks down column 0 of the row-ordered matrix, the axis of the first moment.
    for (int k = 0; k < dimension; ++k)
        axis.setData(massCentroidAxis[size_t(k) * size_t(dimension)], k);
    line->setPoint(&centre);
    return line->setVec(&axis);
}

// Divides by the number of points, not by one less, and needs a current centre and at least one
// point. For (0, 0) and (2, 4) with centre (1, 2), entry (1, 0) is ((-2)(-1) + 2 * 1) / 2 = 2.
template <typename T>
double PointSet<T>::calcCovEntry(int i, int j) const
{
    double sum = 0.0;
    for (const T* p : points)
        sum += (double(p->getData(i)) - centerOfGrafity[size_t(i)]) *
               (double(p->getData(j)) - centerOfGrafity[size_t(j)]);
    return sum / double(points.size());
}

// Finds eigenvalues and eigenvectors of the covariance matrix. For (0, 0) and (2, 4) the matrix is
// 1, 2 / 2, 4, with moments 5 and 0 and the first axis along (1, 2). The centre must be up to date
// and the result arrays already sized by initVariables.
template <typename T>
void PointSet<T>::calculateMomentsOfInertiaAndMassCentroidAxis()
{
    if (dimension < 1 || points.empty())
        return;
    const size_t n = size_t(dimension);
    std::vector<double> covariance;
    // JacobiN takes matrices as arrays of row pointers. These point into the flat arrays, so the
    // axes land directly in massCentroidAxis.
    std::vector<double*> covarianceRows(n), axisRows(n);
    try {
        covariance.assign(n * n, 0.0);
    } catch (const std::bad_alloc&) {
        logError("Could not allocate enough memory.");
        throw;
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j <= i; ++j)
            covariance[i * n + j] = calcCovEntry(int(i), int(j));
        covarianceRows[i] = covariance.data() + i * n;
        axisRows[i] = massCentroidAxis.data() + i * n;
    }
    // The matrix is symmetric, so the upper half is mirrored from the finished lower half instead
    // of summing over the points again.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            covariance[i * n + j] = covariance[j * n + i];
    // The sweeps' convergence is not consulted: twenty sweeps leave the best estimate.
    TyxVTKMath::JacobiN(covarianceRows.data(), dimension, momentsOfInertia.data(), axisRows.data());
}

template <typename T>
void PointSet<T>::print() const
{
    std::string text = "PointSet:\n";
    text += "Number of Points = " + numberToString<int>(getNumberOfPoints()) + "\n";
    text += "Center of grafity  = " + vectorText(centerOfGrafity.data(), dimension) + "\n";
    text += "Minimum values = " + vectorText(minimum.data(), dimension) + "\n";
    text += "Maximum values = " + vectorText(maximum.data(), dimension) + "\n";
    text += "Moments of inertia = " + vectorText(momentsOfInertia.data(), dimension) + "\n";
    text += "Mass centroid axis: \n";
    // Prints the matrix by rows, so an axis reads downwards through the lines, not along one of
    // them.
    for (int i = 0; i < dimension; ++i)
        text += vectorText(massCentroidAxis.data() + size_t(i) * size_t(dimension), dimension) + "\n";
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::Information);
}

// These match the coordinate types for which Point itself is instantiated; a new one needs a line
// in both source files.
template class PointSet<Point<int>>;
template class PointSet<Point<float>>;
template class PointSet<Point<double>>;
