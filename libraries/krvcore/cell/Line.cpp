/*
 * Holds a line as two heap-allocated points that it owns, and projects other points onto it. A
 * constructor that rejects its arguments logs an error and leaves both pointers null and the
 * dimension 0; the accessors, setters and distance queries test for that state and answer 0, false
 * or null. Foot and distance queries both go through footOfPerpendicular(), which fills a buffer
 * supplied by its caller, so the projection is written once.
 */
#include "krvcore/cell/Line.h"

#include <utility>

#include "krvcore/data/KRVLogger.h"

namespace {
void logTrace(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::ObjectControl);
}
void logError(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
}
}  // namespace

template <typename T>
Line<T>::Line(int dim) : point(nullptr), vec(nullptr), dimension(0)
{
    logTrace(">> constructor Line");
    // A point holds at most 255 coordinates.
    if (dim <= 0 || dim > kMaxDimension) {
        logError("Dimension 0 not valid.");
        return;
    }
    // Set only after the check, so a rejected line keeps dimension 0 and getPoint(i) and getVec(i)
    // refuse every index.
    dimension = dim;
    point = new Point<T>(static_cast<unsigned short>(dim));
    vec = new Point<T>(static_cast<unsigned short>(dim));
    // A direction of ones has a squared length above zero, which footOfPerpendicular() needs as
    // its divisor.
    for (int i = 0; i < vec->getDimension(); ++i)
        vec->setData(T(1), i);
    logTrace("<< constructor Line");
}

template <typename T>
Line<T>::Line(Point<T>* p, Point<T>* v) : point(nullptr), vec(nullptr), dimension(0)
{
    logTrace(">> constructor Line");
    if (!p || !v || p->getDimension() != v->getDimension()) {
        logError("Point and vec must be of the same dimension.");
        return;
    }
    dimension = p->getDimension();
    point = new Point<T>(p);
    vec = new Point<T>(v);
    logTrace("<< constructor Line");
}

template <typename T>
Line<T>::Line(const T* p, const T* v, int dim) : point(nullptr), vec(nullptr), dimension(0)
{
    logTrace(">> constructor Line");
    // A point holds at most 255 coordinates.
    if (!p || !v || dim <= 0 || dim > kMaxDimension) {
        logError("Dimension 0 not valid.");
        return;
    }
    dimension = dim;
    point = new Point<T>(p, static_cast<unsigned char>(dim));
    vec = new Point<T>(v, static_cast<unsigned char>(dim));
    logTrace("<< constructor Line");
}

// Deep copy, so the two lines never share a point and each destructor deletes its own; an empty
// line copies to an empty one. No trace line is logged here, so the log can show more destructor
// than constructor entries.
template <typename T>
Line<T>::Line(const Line& other)
    : point(other.point ? new Point<T>(*other.point) : nullptr),
      vec(other.vec ? new Point<T>(*other.vec) : nullptr),
      dimension(other.dimension)
{
}

template <typename T>
Line<T>& Line<T>::operator=(const Line& other)
{
    if (this != &other) {
        // The copy is finished before this line is touched, so an exception while allocating
        // leaves it as it was. The old points are deleted with the copy at the end of the block,
        // which ends the life of pointers obtained earlier from getPoint() or getVec().
        Line copy(other);
        std::swap(point, copy.point);
        std::swap(vec, copy.vec);
        std::swap(dimension, copy.dimension);
    }
    return *this;
}

template <typename T>
Line<T>::~Line()
{
    logTrace(">> destructor Line");
    delete point;
    delete vec;
    logTrace("<< destructor Line");
}

template <typename T>
T Line<T>::getPoint(int i) const
{
    if (i < 0 || i >= dimension || !point)
        return T(0);
    return point->getData(i);
}

template <typename T>
T Line<T>::getVec(int i) const
{
    if (i < 0 || i >= dimension || !vec)
        return T(0);
    return vec->getData(i);
}

template <typename T>
bool Line<T>::setPoint(Point<T>* p)
{
    if (!p || !point || p->getDimension() != dimension)
        return false;
    *point = *p;
    return true;
}

template <typename T>
bool Line<T>::setVec(Point<T>* p)
{
    if (!p || !vec || p->getDimension() != dimension)
        return false;
    *vec = *p;
    return true;
}

// Projects p - point onto the direction: t = v.(p - point) / v.v. For the point (0,0,0), direction
// (1,1,1) and p = (1,2,3), t = 6 / 3 = 2 and the foot is (2,2,2). Direction (2,2,2) gives t = 12 /
// 12 = 1 and the same foot, which is why the direction need not be normalised.
template <typename T>
bool Line<T>::footOfPerpendicular(const Point<T>* p, T* foot) const
{
    if (!p || !point || p->getDimension() != dimension) {
        logError("Dimension are not the same");
        return false;
    }
    // Both sums and t in the coordinate type (single precision for Line<float>).
    T numerator = 0;
    T denominator = 0;
    for (int i = 0; i < dimension; ++i) {
        const T v = vec->getData(i);
        numerator += v * (p->getData(i) - point->getData(i));
        denominator += v * v;
    }
    // Requires at least one non-zero direction coordinate; otherwise this divides by zero.
    const T t = numerator / denominator;
    for (int i = 0; i < dimension; ++i)
        foot[i] = static_cast<T>(double(point->getData(i)) + double(t) * double(vec->getData(i)));
    return true;
}

template <typename T>
Point<T>* Line<T>::getFootOfAPerpendicular(Point<T>* p) const
{
    T foot[kMaxDimension];
    if (!footOfPerpendicular(p, foot))
        return nullptr;
    return new Point<T>(foot, static_cast<unsigned char>(dimension));
}

template <typename T>
double Line<T>::getDistTo(Point<T>* p) const
{
    // The same foot and distance as through getFootOfAPerpendicular, without allocating:
    // the line fits ask this for every point in every trial.
    T foot[kMaxDimension];
    if (!footOfPerpendicular(p, foot))
        return 0.0;
    // The foot is already rounded to T at this point; widening it to double adds no precision.
    double asDouble[kMaxDimension];
    for (int i = 0; i < dimension; ++i)
        asDouble[i] = double(foot[i]);
    return p->distTo(asDouble, dimension);
}

template <typename T>
bool Line<T>::equalTo(Line* other) const
{
    if (dimension < 1)
        return true;
    if (!other)
        return false;
    for (int i = 0; i < dimension; ++i)
        if (!(getPoint(i) == other->getPoint(i)) || !(getVec(i) == other->getVec(i)))
            return false;
    return true;
}

template <typename T>
void Line<T>::print() const
{
    KRVLogger::getInstance()->log("Line: ", KRV::Normal, KRV::Information);
    if (point)
        point->print();
    if (vec)
        vec->print();
}

// The member definitions are visible only in this source file, so a coordinate type without an
// instantiation here will not link elsewhere.
template class Line<float>;
template class Line<double>;
