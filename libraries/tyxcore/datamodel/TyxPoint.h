// Point value types for pixels, voxels and vectors, and numberToString for every text writer.
#pragma once

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "tyxcore/TyxExport.h"

// Default stream formatting: six significant digits, the shorter of fixed and scientific.
template <typename T>
std::string numberToString(T value)
{
    std::ostringstream out;
    // A new stream takes the global locale, which could group digits or write a decimal comma; the
    // classic locale keeps 1234.5 as "1234.5" everywhere.
    out.imbue(std::locale::classic());
    // A char or unsigned char goes out as a character, not as its number, so convert such values
    // to int first. A float 1234567 becomes "1.23457e+06".
    out << value;
    return out.str();
}

// The parts written one after the other into one text, numbers as numberToString writes them.
template <typename... Parts>
std::string joinText(const Parts&... parts)
{
    // All parts share this one stream, so a manipulator passed as a part, such as
    // std::setprecision, stays in force for the parts after it. No parts at all give an empty
    // text.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    (out << ... << parts);
    return out.str();
}

// Tolerance of the tolerant point comparisons, absolute per component.
constexpr double kTyxPointTolerance = 1e-6;

// Arithmetic works component by component in float, and equality is tolerant.
class TYX_EXPORT TyxPoint2DFloat {
public:
    float x = 0.0f;
    float y = 0.0f;

    TyxPoint2DFloat() = default;
    TyxPoint2DFloat(float x_, float y_) : x(x_), y(y_) {}

    TyxPoint2DFloat operator+(const TyxPoint2DFloat& p) const { return {x + p.x, y + p.y}; }
    TyxPoint2DFloat operator-(const TyxPoint2DFloat& p) const { return {x - p.x, y - p.y}; }
    // Not a dot product: (2, 3) * (4, 5) gives (8, 15).
    TyxPoint2DFloat operator*(const TyxPoint2DFloat& p) const { return {x * p.x, y * p.y}; }
    TyxPoint2DFloat operator/(const TyxPoint2DFloat& p) const { return {x / p.x, y / p.y}; }
    TyxPoint2DFloat operator+(float s) const { return {x + s, y + s}; }
    TyxPoint2DFloat operator-(float s) const { return {x - s, y - s}; }
    TyxPoint2DFloat operator*(float s) const { return {x * s, y * s}; }
    TyxPoint2DFloat operator/(float s) const { return {x / s, y / s}; }
    TyxPoint2DFloat& operator+=(const TyxPoint2DFloat& p) { x += p.x; y += p.y; return *this; }
    TyxPoint2DFloat& operator-=(const TyxPoint2DFloat& p) { x -= p.x; y -= p.y; return *this; }
    TyxPoint2DFloat& operator*=(const TyxPoint2DFloat& p) { x *= p.x; y *= p.y; return *this; }
    TyxPoint2DFloat& operator/=(const TyxPoint2DFloat& p) { x /= p.x; y /= p.y; return *this; }
    TyxPoint2DFloat& operator+=(float s) { x += s; y += s; return *this; }
    TyxPoint2DFloat& operator-=(float s) { x -= s; y -= s; return *this; }
    TyxPoint2DFloat& operator*=(float s) { x *= s; y *= s; return *this; }
    // The scalar arrives by value, so `p /= p.x` divides both components by the old x.
    TyxPoint2DFloat& operator/=(float s) { x /= s; y /= s; return *this; }

    bool operator==(const TyxPoint2DFloat& p) const
    {
        // The bound is strict, and from 16 upward neighbouring floats lie about 1.9e-6 apart, so
        // there only identical values compare equal. A NaN or infinite component makes a point
        // unequal even to itself, because the difference is NaN.
        return std::fabs(float(x - p.x)) < kTyxPointTolerance && std::fabs(float(y - p.y)) < kTyxPointTolerance;
    }
    bool operator!=(const TyxPoint2DFloat& p) const { return !(*this == p); }

    // 0 gives x, any other index y.
    float& operator[](int i) { return i == 0 ? x : y; }

    float length() const { return std::sqrt(float(x * x + y * y)); }
    void normalize()
    {
        // Taken once, before x changes; recomputing it for y would use the already scaled x. (3,
        // 4) has length 5 and becomes (0.6, 0.8). The vector must not be zero, since 0 / 0 yields
        // NaN.
        const float l = length();
        x /= l;
        y /= l;
    }
    // Computed in float and only then widened, so the double return type adds no precision.
    double distance(const TyxPoint2DFloat& p) const { return (*this - p).length(); }
    // The caller provides room for two doubles.
    void GetArray(double* out) const
    {
        out[0] = x;
        out[1] = y;
    }
};

// Integer point with exact comparison, unlike the tolerant real-valued points.
class TYX_EXPORT TyxPoint3DShort {
public:
    short x = 0;
    short y = 0;
    short z = 0;

    TyxPoint3DShort() = default;
    TyxPoint3DShort(short x_, short y_, short z_) : x(x_), y(y_), z(z_) {}

    // Integer arithmetic stored back as 16 bits (wrapping); division truncates toward zero.
    TyxPoint3DShort operator+(const TyxPoint3DShort& p) const { return make(x + p.x, y + p.y, z + p.z); }
    TyxPoint3DShort operator-(const TyxPoint3DShort& p) const { return make(x - p.x, y - p.y, z - p.z); }
    // The product is formed in int and then cut to 16 bits: 300 * 300 = 90000 is stored as 24464.
    TyxPoint3DShort operator*(const TyxPoint3DShort& p) const { return make(x * p.x, y * p.y, z * p.z); }
    // No component of the divisor may be 0: integer division by zero is undefined, whereas the
    // real-valued points yield infinity or NaN.
    TyxPoint3DShort operator/(const TyxPoint3DShort& p) const { return make(x / p.x, y / p.y, z / p.z); }
    TyxPoint3DShort operator+(short s) const { return make(x + s, y + s, z + s); }
    TyxPoint3DShort operator-(short s) const { return make(x - s, y - s, z - s); }
    TyxPoint3DShort operator*(short s) const { return make(x * s, y * s, z * s); }
    TyxPoint3DShort operator/(short s) const { return make(x / s, y / s, z / s); }
    // The compound forms reuse the binary operators, so they wrap and truncate identically, and
    // the full result exists before the assignment, which lets p be this same point.
    const TyxPoint3DShort& operator+=(const TyxPoint3DShort& p) { return *this = *this + p; }
    const TyxPoint3DShort& operator-=(const TyxPoint3DShort& p) { return *this = *this - p; }
    const TyxPoint3DShort& operator*=(const TyxPoint3DShort& p) { return *this = *this * p; }
    const TyxPoint3DShort& operator/=(const TyxPoint3DShort& p) { return *this = *this / p; }
    TyxPoint3DShort& operator+=(short s) { return *this = *this + s; }
    TyxPoint3DShort& operator-=(short s) { return *this = *this - s; }
    TyxPoint3DShort& operator*=(short s) { return *this = *this * s; }
    TyxPoint3DShort& operator/=(short s) { return *this = *this / s; }
    // -32768 has no positive counterpart in 16 bits and stays -32768.
    TyxPoint3DShort operator-() const { return make(-x, -y, -z); }
    TyxPoint3DShort operator+() const { return *this; }

    bool operator==(const TyxPoint3DShort& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const TyxPoint3DShort& p) const { return !(*this == p); }
    // Every component must be smaller (larger): two points can be neither <, > nor ==.
    bool operator<(const TyxPoint3DShort& p) const { return x < p.x && y < p.y && z < p.z; }
    // Unsuitable as an ordering for std::sort or std::map: (0,5,0) is unordered against both
    // (0,0,0) and (1,1,1), yet those two are ordered.
    bool operator>(const TyxPoint3DShort& p) const { return x > p.x && y > p.y && z > p.z; }

    double Distance(const TyxPoint3DShort& p) const
    {
        // Widened before subtracting and squaring, because a difference can reach 65535 and its
        // square would exceed the int range.
        const double dx = double(x) - p.x, dy = double(y) - p.y, dz = double(z) - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Each product fits in an int; the sum of three is sure to fit while no component exceeds
    // 26754 in magnitude.
    int ScalProd(const TyxPoint3DShort& p) const { return int(x) * p.x + int(y) * p.y + int(z) * p.z; }
    bool NearBy(const TyxPoint3DShort& p, int tolerance) const
    {
        // Tests a cube, borders included, not a sphere: (0,0,0) and (2,2,2) are near at tolerance
        // 2 although their Distance is about 3.46. Tolerance 0 means equality, and a negative one
        // never matches.
        return std::abs(int(x) - p.x) <= tolerance && std::abs(int(y) - p.y) <= tolerance &&
               std::abs(int(z) - p.z) <= tolerance;
    }
    std::string Print() const
    {
        return "(" + numberToString(x) + "," + numberToString(y) + "," + numberToString(z) + ")";
    }

private:
    // Takes the int results of promoted short arithmetic; the explicit casts are the single place
    // where they shrink to 16 bits.
    static TyxPoint3DShort make(int a, int b, int c)
    {
        return TyxPoint3DShort(static_cast<short>(a), static_cast<short>(b), static_cast<short>(c));
    }
};

// The float and double 3D points differ only in the precision they compute in.
template <typename T>
class TYX_EXPORT TyxPoint3DReal {
public:
    T x = 0;
    T y = 0;
    T z = 0;

    TyxPoint3DReal() = default;
    TyxPoint3DReal(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    TyxPoint3DReal operator+(const TyxPoint3DReal& p) const { return {x + p.x, y + p.y, z + p.z}; }
    TyxPoint3DReal operator-(const TyxPoint3DReal& p) const { return {x - p.x, y - p.y, z - p.z}; }
    TyxPoint3DReal operator*(const TyxPoint3DReal& p) const { return {x * p.x, y * p.y, z * p.z}; }
    TyxPoint3DReal operator/(const TyxPoint3DReal& p) const { return {x / p.x, y / p.y, z / p.z}; }
    TyxPoint3DReal operator+(T s) const { return {x + s, y + s, z + s}; }
    TyxPoint3DReal operator-(T s) const { return {x - s, y - s, z - s}; }
    TyxPoint3DReal operator*(T s) const { return {x * s, y * s, z * s}; }
    TyxPoint3DReal operator/(T s) const { return {x / s, y / s, z / s}; }
    TyxPoint3DReal& operator+=(const TyxPoint3DReal& p) { return *this = *this + p; }
    TyxPoint3DReal& operator-=(const TyxPoint3DReal& p) { return *this = *this - p; }
    TyxPoint3DReal& operator*=(const TyxPoint3DReal& p) { return *this = *this * p; }
    TyxPoint3DReal& operator/=(const TyxPoint3DReal& p) { return *this = *this / p; }
    TyxPoint3DReal& operator+=(T s) { return *this = *this + s; }
    TyxPoint3DReal& operator-=(T s) { return *this = *this - s; }
    TyxPoint3DReal& operator*=(T s) { return *this = *this * s; }
    TyxPoint3DReal& operator/=(T s) { return *this = *this / s; }
    TyxPoint3DReal operator-() const { return {-x, -y, -z}; }

    bool operator==(const TyxPoint3DReal& p) const
    {
        // The tolerance is the same for both precisions: float points need identical values from
        // 16 upward, double points only from about 8.6e9.
        return std::fabs(T(x - p.x)) < kTyxPointTolerance && std::fabs(T(y - p.y)) < kTyxPointTolerance &&
               std::fabs(T(z - p.z)) < kTyxPointTolerance;
    }
    bool operator!=(const TyxPoint3DReal& p) const { return !(*this == p); }

    // 0 gives x, 1 gives y, any other index z.
    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    T length() const { return std::sqrt(T(x * x + y * y + z * z)); }
    void normalize()
    {
        // Must precede the divisions, as they change the components it is computed from; a zero
        // vector turns into NaN components.
        const T l = length();
        x /= l;
        y /= l;
        z /= l;
    }
    double distance(const TyxPoint3DReal& p) const { return (*this - p).length(); }
    void GetArray(double* out) const
    {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
    std::string toString() const
    {
        // Six significant digits per component, so reading the text back can lose precision:
        // 1234.5678 is written as 1234.57.
        return numberToString(x) + " " + numberToString(y) + " " + numberToString(z);
    }
};

using TyxPoint3DFloat = TyxPoint3DReal<float>;
using TyxPoint3DDouble = TyxPoint3DReal<double>;

// Plain triple with public fields: the RGB pixel of colour arrays (unsigned char),
// coordinates for the array accessors and the centre of mass (short).
template <typename T>
class TyxPoint3D {
public:
    // These initialisers make the type not trivially default constructible, so TyxArray allocates
    // its chunks with new T[] and the elements start at zero instead of sharing one uninitialised
    // block.
    T x = 0;
    T y = 0;
    T z = 0;

    TyxPoint3D() = default;
    TyxPoint3D(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // 0 gives x, 1 gives y, any other index z.
    T operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
