/*
 * Keeps a vector's coordinates either inside the point or on the heap and does its arithmetic in
 * double, whatever the coordinate type. Constructors, assignment and setDataAndDimension settle
 * dimension and storage together, and the arithmetic then loops over that dimension. Overloads of
 * squaredDifference and product pick the widening for each type, and fromDouble brings scaled
 * results back. Methods that compare with another point check its pointer and dimension first and
 * answer a mismatch with a fixed value, not an error.
 */
#include "krvcore/cell/Point.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/math/TyxVTKMath.h"

namespace {

// Squares and products of coordinates as doubles. Int coordinates are multiplied in
// 64 bits: the squared difference of two ints needs up to 64 bits unsigned, a product
// of two ints 63 bits signed, so nothing wraps and every result in range is exact.
inline double squaredDifference(int a, int b)
{
    // Widest case: 2147483647 - (-2147483648) = 4294967295, whose square 18446744065119617025
    // still lies below 2^64 but would overflow a signed 64-bit integer.
    const std::int64_t d = std::int64_t(a) - std::int64_t(b);
    const std::uint64_t m = std::uint64_t(d < 0 ? -d : d);
    return double(m * m);
}
inline double squaredDifference(float a, float b)
{
    const double d = double(a) - double(b);
    return d * d;
}
inline double squaredDifference(double a, double b)
{
    const double d = a - b;
    return d * d;
}
inline double product(int a, int b) { return double(std::int64_t(a) * std::int64_t(b)); }
inline double product(float a, float b) { return double(a) * double(b); }
inline double product(double a, double b) { return a * b; }

// Back to the coordinate type: int truncates toward zero and saturates (NaN gives 0),
// so no conversion overflows.
template <typename T>
T fromDouble(double v)
{
    return static_cast<T>(v);
}
template <>
int fromDouble<int>(double v)
{
    return TyxVTKMath::Truncate(v);
}

// Dot and calcAngle return this for a null point or unequal dimensions. A real angle never exceeds
// pi, so there it cannot be mistaken for a result.
constexpr double kLargestDouble = 1.7976931348623157e308;

}  // namespace

// Dimension 0 leaves data null, which releaseStorage can still hand to delete[] without effect.
template <typename T>
Point<T>::Point(const T* values, unsigned char dim) : dimension(dim), data(nullptr)
{
    if (dimension > 0) {
        data = storageFor(dimension);
        for (int i = 0; i < dimension; ++i)
            data[i] = values ? values[i] : T(0);
    }
}

// A dimension of 258 becomes 2; 256 becomes 0 and takes no storage.
template <typename T>
Point<T>::Point(unsigned short dim) : dimension(static_cast<unsigned char>(dim % 256)), data(nullptr)
{
    if (dimension > 0) {
        data = storageFor(dimension);
        for (int i = 0; i < dimension; ++i)
            data[i] = T(0);
    }
}

template <typename T>
Point<T>::Point(Point* other) : Point(other ? other->data : nullptr, other ? other->dimension : 0)
{
}

// Copies the values into storage of its own: a memberwise copy would leave data pointing at the
// other point's local array, or have two points delete one heap array.
template <typename T>
Point<T>::Point(const Point& other) : Point(other.data, other.dimension)
{
}

template <typename T>
Point<T>& Point<T>::operator=(const Point& other)
{
    if (this != &other) {
        // setDataAndDimension ignores dimension 0, so becoming an empty point has to be handled
        // here.
        if (other.dimension == 0) {
            releaseStorage();
            data = nullptr;
            dimension = 0;
        } else {
            setDataAndDimension(other.data, other.dimension);
        }
    }
    return *this;
}

template <typename T>
Point<T>::~Point()
{
    releaseStorage();
    data = nullptr;
}

template <typename T>
void Point<T>::getData(double* out) const
{
    for (int i = 0; i < dimension; ++i)
        out[i] = double(data[i]);
}

template <typename T>
void Point<T>::setData(T value, int i)
{
    if (i >= 0 && i < dimension)
        data[i] = value;
}

template <typename T>
void Point<T>::setDataAndDimension(const T* values, unsigned char dim)
{
    if (dim == 0)
        return;
    if (dim != dimension) {
        // The old coordinates may be the point's own array, which the new ones may reuse.
        if (!(dim <= kLocalCoordinates && data == local)) {
            // Taken before the old array is released, so a failed allocation leaves the point as
            // it was. Going from 2 to 5 coordinates, releaseStorage then finds data at local and
            // deletes nothing.
            T* fresh = storageFor(dim);
            releaseStorage();
            data = fresh;
        }
        dimension = dim;
    }
    for (int i = 0; i < dimension; ++i)
        data[i] = values ? values[i] : T(0);
}

template <typename T>
double Point<T>::distTo(const Point* other) const
{
    if (!other || other->dimension != dimension)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < dimension; ++i)
        sum += squaredDifference(data[i], other->data[i]);
    return std::sqrt(sum);
}

// The difference is formed in double, so an int point can be measured against a fractional
// position: 1 against 1.5 gives 0.5.
template <typename T>
double Point<T>::distTo(const double* values, int dim) const
{
    if (!values || dim != dimension)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < dimension; ++i) {
        const double d = double(data[i]) - values[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

template <typename T>
double Point<T>::getSquareLength() const
{
    double sum = 0.0;
    for (int i = 0; i < dimension; ++i)
        sum += product(data[i], data[i]);
    return sum;
}

template <typename T>
double Point<T>::getLength() const
{
    return std::sqrt(getSquareLength());
}

template <typename T>
double Point<T>::Dot(const Point* other) const
{
    if (!other || other->dimension != dimension)
        return kLargestDouble;
    double sum = 0.0;
    for (int i = 0; i < dimension; ++i)
        sum += product(data[i], other->data[i]);
    return sum;
}

template <typename T>
double Point<T>::calcAngle(const Point* other) const
{
    if (!other || other->dimension != dimension)
        return kLargestDouble;
    // For (1, 0) and (1, 1) this is 1 / 1.414 = 0.707, an angle of 0.785. A zero vector gives 0 /
    // 0: the NaN fails both tests below and is passed on by acos.
    const double cosine = Dot(other) / (getLength() * other->getLength());
    // Rounding can carry the cosine of (anti)parallel vectors just past +-1.
    if (cosine > 1.0)
        return std::acos(1.0);
    if (cosine < -1.0)
        return std::acos(-1.0);
    return std::acos(cosine);
}

template <typename T>
void Point<T>::multiply(double factor)
{
    for (int i = 0; i < dimension; ++i)
        data[i] = fromDouble<T>(double(data[i]) * factor);
}

template <typename T>
void Point<T>::normalize()
{
    // Computed once before the loop, which overwrites the coordinates it depends on.
    const double length = getLength();
    if (length == 0.0)
        return;
    // Int quotients truncate: (0, 7) becomes (0, 1), while (3, 4) with length 5 gives 0.6 and 0.8
    // and so (0, 0).
    for (int i = 0; i < dimension; ++i)
        data[i] = fromDouble<T>(double(data[i]) / length);
}

template <typename T>
bool Point<T>::isEqual(const Point* other) const
{
    if (!other || other->dimension != dimension)
        return false;
    // A NaN coordinate equals nothing, itself included, so a point holding one does not even equal
    // its own copy.
    for (int i = 0; i < dimension; ++i)
        if (!(data[i] == other->data[i]))
            return false;
    return true;
}

template <typename T>
std::string Point<T>::coefficientsText() const
{
    std::string text = "( ";
    for (int i = 0; i < dimension; ++i) {
        if (i > 0)
            text += ", ";
        text += numberToString<T>(data[i]);
    }
    text += " )";
    return text;
}

template <typename T>
void Point<T>::print() const
{
    KRVLogger::getInstance()->log(coefficientsText(), KRV::Normal, KRV::Information);
}

template <typename T>
void Point<T>::printOnlyCoefficients() const
{
    print();
}

template <typename T>
void Point<T>::printCoefficientsWithLength() const
{
    KRVLogger::getInstance()->log(coefficientsText() + " - length = " + numberToString<double>(getLength()),
                                  KRV::Normal, KRV::Information);
}

// The member definitions are visible in this source file alone, so a further coordinate type needs
// its own line here to link.
template class Point<int>;
template class Point<float>;
template class Point<double>;
