// The n-dimensional array of the data model: elements held in chunks, reached by linear index,
// by coordinates or chunk by chunk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/BlockMemory.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace TyxArrayDetail {

// Widens [lo, hi] to take in the n values of a run. Blocks of a fixed width let the compiler keep
// the running bounds in vector registers; the bounds are those of a plain loop over the run.
template <typename T>
void widenRange(const T* run, std::uint64_t n, T& lo, T& hi)
{
    constexpr std::size_t kBlock = 64;
    T low = lo, high = hi;  // locals: the bounds cannot alias the run
    T blockLo[kBlock], blockHi[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
        blockLo[k] = low;
        blockHi[k] = high;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        const T* block = run + i;
        for (std::size_t k = 0; k < kBlock; ++k) {
            // Selects by value: std::min and std::max return references, which keeps the compiler
            // from turning this loop into vector code.
            const T v = block[k];
            blockLo[k] = v < blockLo[k] ? v : blockLo[k];
            blockHi[k] = blockHi[k] < v ? v : blockHi[k];
        }
    }
    for (std::size_t k = 0; k < kBlock; ++k) {
        low = std::min(low, blockLo[k]);
        high = std::max(high, blockHi[k]);
    }
    for (; i < count; ++i) {
        low = std::min(low, run[i]);
        high = std::max(high, run[i]);
    }
    lo = low;
    hi = high;
}

}  // namespace TyxArrayDetail

enum StorageMethod { AutoStorage = 0, OneChunk = 1, PowerOfTwoChunks = 2, SliceChunks = 3 };

// Where the elements lie (one place for the rule, used by every accessor):
//
// - OneChunk: element i is position i of the only chunk.
// - PowerOfTwoChunks: n = 2^shift chunks of at most about 1 MiB; element i lies in chunk i mod n at
//   position i >> shift, so consecutive elements are spread over all chunks.
// - SliceChunks: one chunk per index of the last dimension (one image of a tilt series). Linear
//   index i lies in chunk i mod n at position i div n (n = size of the last dimension). Coordinates
//   are placed differently: (x, y, z) is chunk z, position x * size1 + y, so inside a chunk the first
//   coordinate varies slowest. (x, y) of a two-dimensional array is element x * size1 + y of the
//   chunks laid end to end, that is chunk x, position y when the array is square (the only
//   two-dimensional slice arrays the system builds); a non-square array keeps every in-range
//   coordinate pair inside its own chunks this way. (x, y) of an array of three or more dimensions is
//   chunk x, position y.
// - The point accessors always go through the linear index x*stride0 + y*stride1 + z*stride2, so in
//   SliceChunks the linear, coordinate and point paths reach different elements for the same
//   numbers. Whole-array loops use linear indices (only the set of elements matters), geometric work
//   uses coordinates, files and viewers take whole chunks.
//
// Sizes, strides and positions are computed in 64 bits. The public interface indexes an element
// with an unsigned 32-bit linear index and reports the element count, chunk count and chunk size
// as unsigned 32-bit values; an array whose element count or strides do not fit there (or whose
// bytes could not be addressed) cannot be held and is refused like a failed allocation, so no
// reported size ever wraps.
//
// Copies made by the copy constructor share the chunks and the mask with their source (changes are
// seen through both). The storage is reference counted and freed when the last array that shares it
// is released or destroyed.
template <typename T>
class TYX_EXPORT TyxArray {
public:
    using Index = std::uint64_t;

    template <typename... I>
    static constexpr bool isIndex = (std::is_integral_v<I> && ...) && !(std::is_same_v<I, unsigned int> && ...);

    // Largest element count (and stride) the 32-bit public interface can address.
    static constexpr Index kMaxElementCount = std::numeric_limits<unsigned int>::max();

    TyxArray() = default;
    TyxArray(const TyxArray& other) = default;
    virtual ~TyxArray() { ReleaseMemory(); }

    // Copies every element from an array of the same shape and layout (it does not share).
    void operator=(const TyxArray& other)
    {
        if (this == &other)
            return;
        copyElementsFrom(other);
    }

    // ---- Factories: a new array that the caller owns, or null when it cannot be allocated.
    static TyxArray* Create(std::vector<unsigned int> dims, StorageMethod method)
    {
        TyxArray* array = new TyxArray();
        array->m_dims = std::move(dims);
        array->m_storageMethod = method;
        array->InitVariables();
        if (!array->InitMemory()) {
            delete array;
            return nullptr;
        }
        return array;
    }
    static TyxArray* Create1D(unsigned int size, StorageMethod method) { return Create({size}, method); }
    static TyxArray* Create2D(unsigned int size0, unsigned int size1, StorageMethod method)
    {
        return Create({size0, size1}, method);
    }
    static TyxArray* Create3D(unsigned int size0, unsigned int size1, unsigned int size2, StorageMethod method)
    {
        return Create({size0, size1, size2}, method);
    }
    static TyxArray* CreateMatrix(unsigned int rows, unsigned int columns, StorageMethod method)
    {
        return Create2D(rows, columns, method);
    }

    // A new array of the same dimensions and layout with copies of the elements (and of the mask).
    TyxArray* Clone() const
    {
        TyxArray* clone = Create(m_dims, m_storageMethod);
        if (!clone)
            return nullptr;
        if (m_storage) {
            for (Index c = 0; c < m_chunkCount; ++c) {
                const T* from = m_storage->chunks[c];
                std::copy(from, from + m_chunkSize, clone->m_storage->chunks[c]);
            }
            if (m_storage->mask) {
                TyxArray<bool>* maskClone = m_storage->mask->Clone();
                if (!maskClone) {
                    delete clone;
                    return nullptr;
                }
                clone->m_storage->mask = maskClone;
            }
        }
        return clone;
    }

    // Drops this array's share of the storage (the storage is freed with its last share) and leaves
    // the array empty; a released array stays released.
    void ReleaseMemory()
    {
        if (m_shallow)
            return;
        m_storage.reset();
        m_strides.clear();
        m_dims.clear();
        m_chunkCount = 0;
        m_chunkSize = 0;
        m_elementCount = 0;
        m_shallow = true;
    }

    // ---- Element access. A chunk or position outside the storage throws std::out_of_range;
    // coordinates are not checked against the dimension sizes.
    T& GetValue(unsigned int i) { return element(placeLinear(i)); }
    const T& GetValue(unsigned int i) const { return element(placeLinear(i)); }
    void SetValue(const T& value, unsigned int i) { GetValue(i) = value; }
    T& operator[](unsigned int i) { return GetValue(i); }
    T operator[](unsigned int i) const { return GetValue(i); }

    T& GetValue(unsigned int x, unsigned int y) { return element(placeXY(x, y)); }
    const T& GetValue(unsigned int x, unsigned int y) const { return element(placeXY(x, y)); }
    void SetValue(const T& value, unsigned int x, unsigned int y) { GetValue(x, y) = value; }

    T& GetValue(unsigned int x, unsigned int y, unsigned int z) { return element(placeXYZ(x, y, z)); }
    const T& GetValue(unsigned int x, unsigned int y, unsigned int z) const { return element(placeXYZ(x, y, z)); }
    void SetValue(const T& value, unsigned int x, unsigned int y, unsigned int z) { GetValue(x, y, z) = value; }

    T& GetValue(const TyxPoint3D<unsigned int>& p) { return element(placePoint(p)); }
    const T& GetValue(const TyxPoint3D<unsigned int>& p) const { return element(placePoint(p)); }
    void SetValue(const T& value, const TyxPoint3D<unsigned int>& p) { GetValue(p) = value; }

    T& GetValueByChunk(unsigned int chunk, unsigned int position) { return element({chunk, position}); }
    const T& GetValueByChunk(unsigned int chunk, unsigned int position) const { return element({chunk, position}); }
    void SetValueByChunk(const T& value, unsigned int chunk, unsigned int position)
    {
        GetValueByChunk(chunk, position) = value;
    }
    T* GetChunkPointer(unsigned int chunk) { return chunks().at(chunk); }
    const T* GetChunkPointer(unsigned int chunk) const { return chunks().at(chunk); }
    // The array's own chunk list (null when released); the caller must not free it.
    std::vector<T*>* ToVectorArray() { return m_storage ? &m_storage->chunks : nullptr; }
    const std::vector<T*>* ToVectorArray() const { return m_storage ? &m_storage->chunks : nullptr; }

    // ---- Shape and bookkeeping. The narrowing casts cannot lose bits: InitMemory refuses arrays
    // whose counts or strides exceed kMaxElementCount.
    std::vector<unsigned int> GetDims() const { return m_dims; }
    unsigned int GetDimCount() const { return static_cast<unsigned int>(m_dims.size()); }
    unsigned int GetDimSize(unsigned int k) const { return m_dims.at(k); }
    unsigned int GetRows() const { return GetDimSize(0); }
    unsigned int GetWidth() const { return GetDimSize(0); }
    unsigned int GetColumns() const { return GetDimSize(1); }
    unsigned int GetHeight() const { return GetDimSize(1); }
    unsigned int GetDepth() const { return GetDimSize(2); }
    unsigned int GetSlices() const { return GetDimSize(2); }
    unsigned int GetOffset(unsigned int k) const { return static_cast<unsigned int>(m_strides.at(k)); }
    unsigned int GetDataSize() const { return static_cast<unsigned int>(m_elementCount); }
    unsigned int GetChunkCount() const { return static_cast<unsigned int>(m_chunkCount); }
    unsigned int GetChunkSize() const { return static_cast<unsigned int>(m_chunkSize); }
    StorageMethod GetStorageMethod() const { return m_storageMethod; }
    bool GetShallow() const { return m_shallow; }
    float GetMemoryUsedInMB() const { return megabytes(double(m_elementCount)); }

    // One line per index of dimension 0 holding the elements (i, j) of dimension 1, each as
    // "%11.4f " would print it; further dimensions are shown at index 0 only.
    virtual std::string ToString() const
    {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::fixed << std::setprecision(4);
        const unsigned int rows = GetDimSize(0);
        const unsigned int columns = GetDimSize(1);
        for (unsigned int i = 0; i < rows; ++i) {
            for (unsigned int j = 0; j < columns; ++j)
                out << std::setw(11) << asDouble(GetValue(i, j)) << ' ';
            out << '\n';
        }
        return out.str();
    }

    // ---- Minimum and maximum of the elements that equal none of the excluded values. When no element
    // qualifies, a warning names this header and the first excluded value (or T(), when the list is
    // empty too) is returned.
    T GetMinValue(std::vector<T> excluded) const
    {
        bool found = false;
        const T best = extreme(excluded, [](const T& a, const T& b) { return a < b; }, found);
        if (found)
            return best;
        std::cout << "\nWARNING: " << __FILE__ << "(" << __LINE__ << ")\n";
        return excluded.empty() ? T{} : excluded.front();
    }

    T GetMaxValue(std::vector<T> excluded) const
    {
        bool found = false;
        const T best = extreme(excluded, [](const T& a, const T& b) { return b < a; }, found);
        if (found)
            return best;
        std::cout << "\nWARNING: __FILE__(__LINE__)\n";
        return excluded.empty() ? T{} : excluded.front();
    }

private:
    // The element that is better than all others and equals no excluded value. Without excluded
    // values the test per element is left out, so that the loop over a data set stays tight.
    template <typename Better>
    T extreme(const std::vector<T>& excluded, Better better, bool& found) const
    {
        found = false;
        T best{};
        if (excluded.empty()) {
            T lo{}, hi{};
            forEachRun([&](const T* run, Index length) {
                if (length == 0)
                    return;
                if (!found) {
                    lo = hi = run[0];
                    found = true;
                }
                TyxArrayDetail::widenRange(run, length, lo, hi);
            });
            return better(lo, hi) ? lo : hi;
        }
        forEachRun([&](const T* run, Index length) {
            for (Index i = 0; i < length; ++i)
                if (!contains(excluded, run[i]) && (!found || better(run[i], best))) {
                    best = run[i];
                    found = true;
                }
        });
        return best;
    }

public:
    // ---- Inside tests and interpolation. Coordinates follow the coordinate rule; with a mask, a
    // voxel is inside only where the mask is true.
    bool Inside(unsigned int x, unsigned int y) const
    {
        if (GetDimCount() < 2 || x >= m_dims[0] || y >= m_dims[1])
            return false;
        const TyxArray<bool>* m = mask();
        return m ? m->GetValue(x, y) : true;
    }
    bool Inside(unsigned int x, unsigned int y, unsigned int z) const
    {
        if (GetDimCount() < 3 || x >= m_dims[0] || y >= m_dims[1] || z >= m_dims[2])
            return false;
        const TyxArray<bool>* m = mask();
        return m ? m->GetValue(x, y, z) : true;
    }
    // True when all eight interpolation neighbours of the point exist. The shift by 1e-6 is done
    // in float: below 32 it moves a coordinate to the next float above it, from 32 on it vanishes.
    bool Inside(float x, float y, float z) const
    {
        if (GetDimCount() < 3)
            return false;
        const float shifted[3] = {x + kInterpolationShift, y + kInterpolationShift, z + kInterpolationShift};
        for (int k = 0; k < 3; ++k)
            if (!(std::floor(shifted[k]) >= 0.0f && std::ceil(shifted[k]) <= float(m_dims[k]) - 1.0f))
                return false;
        const TyxArray<bool>* m = mask();
        if (!m)
            return true;
        return m->GetValue(nearest(shifted[0]), nearest(shifted[1]), nearest(shifted[2]));
    }

    // Trilinear interpolation of the eight neighbours, truncated toward zero; the caller checks
    // Inside (float) first.
    T GetValue(float x, float y, float z) const
    {
        const float xs = x + kInterpolationShift, ys = y + kInterpolationShift, zs = z + kInterpolationShift;
        const float fx0 = std::floor(xs), fy0 = std::floor(ys), fz0 = std::floor(zs);
        const unsigned int x0 = unsigned(fx0), y0 = unsigned(fy0), z0 = unsigned(fz0);
        const unsigned int x1 = unsigned(std::ceil(xs)), y1 = unsigned(std::ceil(ys)), z1 = unsigned(std::ceil(zs));
        const double fx = double(xs - fx0), fy = double(ys - fy0), fz = double(zs - fz0);
        auto v = [this](unsigned int a, unsigned int b, unsigned int c) { return double(GetValue(a, b, c)); };
        auto layer = [&](unsigned int zz) {
            return (1.0 - fy) * ((1.0 - fx) * v(x0, y0, zz) + fx * v(x1, y0, zz)) +
                   fy * ((1.0 - fx) * v(x0, y1, zz) + fx * v(x1, y1, zz));
        };
        return static_cast<T>((1.0 - fz) * layer(z0) + fz * layer(z1));
    }
    T GetValue(const TyxPoint3D<float>& p) const { return GetValue(p.x, p.y, p.z); }
    // Non-const callers would otherwise find the float and the unsigned forms equally good.
    T GetValue(float x, float y, float z) { return std::as_const(*this).GetValue(x, y, z); }
    T GetValue(const TyxPoint3D<float>& p) { return std::as_const(*this).GetValue(p); }

    // Integer coordinates of any type go to the unsigned forms: a call with int coordinates would
    // otherwise be ambiguous between them and the interpolating float forms.
    template <typename X, typename Y, typename Z, typename = std::enable_if_t<isIndex<X, Y, Z>>>
    T& GetValue(X x, Y y, Z z)
    {
        return GetValue(unsigned(x), unsigned(y), unsigned(z));
    }
    template <typename X, typename Y, typename Z, typename = std::enable_if_t<isIndex<X, Y, Z>>>
    const T& GetValue(X x, Y y, Z z) const
    {
        return GetValue(unsigned(x), unsigned(y), unsigned(z));
    }
    template <typename X, typename Y, typename Z, typename = std::enable_if_t<isIndex<X, Y, Z>>>
    bool Inside(X x, Y y, Z z) const
    {
        return Inside(unsigned(x), unsigned(y), unsigned(z));
    }

    // ---- Whole-array arithmetic in the element type (16-bit sums and products wrap). Operations
    // between arrays visit both chunk by chunk and need the same layout.
    void operator=(T value)
    {
        forEachRun([&](T* run, Index length) { std::fill(run, run + length, value); });
    }
    void operator+=(const TyxArray& other) { combine(other, [](T a, T b) { return wrapped<T>(a, b, std::plus<>()); }); }
    void operator-=(const TyxArray& other) { combine(other, [](T a, T b) { return wrapped<T>(a, b, std::minus<>()); }); }
    void operator*=(const TyxArray& other) { combine(other, [](T a, T b) { return wrapped<T>(a, b, std::multiplies<>()); }); }
    void operator/=(const TyxArray& other) { combine(other, [](T a, T b) { return T(a / b); }); }
    void operator+=(T value) { apply([value](T a) { return wrapped<T>(a, value, std::plus<>()); }); }
    void operator-=(T value) { apply([value](T a) { return wrapped<T>(a, value, std::minus<>()); }); }
    void operator*=(T value) { apply([value](T a) { return wrapped<T>(a, value, std::multiplies<>()); }); }
    void operator/=(T value)
    {
        if (value == T(1))
            return;
        apply([value](T a) { return T(a / value); });
    }

    // Element by element, chunk by chunk; dimensions are not compared. An array without chunks
    // equals every array.
    bool operator==(const TyxArray& other) const
    {
        if (!m_storage)
            return true;
        requireSameLayout(other);
        for (Index c = 0; c < m_chunkCount; ++c) {
            const T* a = m_storage->chunks[c];
            const T* b = other.chunks().at(c);
            if (!std::equal(a, a + elementsInChunk(c), b))
                return false;
        }
        return true;
    }
    bool operator!=(const TyxArray& other) const { return !(*this == other); }

    T Sum() const
    {
        T sum = T(0);
        forEachRun([&](const T* run, Index length) {
            for (Index i = 0; i < length; ++i)
                sum = wrapped<T>(sum, run[i], std::plus<>());
        });
        return sum;
    }

    bool EqualDimSizes(const TyxArray& other) const { return m_dims == other.m_dims; }

    void LimitMinValue(const T& limit, const T& replacement)
    {
        apply([&](T a) { return a < limit ? replacement : a; });
    }
    void LimitMaxValue(const T& limit, const T& replacement)
    {
        apply([&](T a) { return limit < a ? replacement : a; });
    }

    // Every element whose mask element (same chunk and position) is true becomes value.
    void Replace(T value, const TyxArray<bool>& replaceMask)
    {
        if (!m_storage)
            return;
        if (replaceMask.m_chunkCount != m_chunkCount || replaceMask.m_chunkSize != m_chunkSize)
            throw std::invalid_argument("TyxArray: the mask differs from the array in its chunk layout");
        for (Index c = 0; c < m_chunkCount; ++c) {
            T* run = m_storage->chunks[c];
            const bool* marks = replaceMask.chunks().at(c);
            for (Index p = 0, n = elementsInChunk(c); p < n; ++p)
                if (marks[p])
                    run[p] = value;
        }
    }

    // Sum of a[i] * b[i] over the linear indices of a, in T.
    static T ScalarProduct(const TyxArray& a, const TyxArray& b)
    {
        T sum = T(0);
        const Index count = a.m_elementCount;
        for (Index i = 0; i < count; ++i)
            sum = wrapped<T>(sum, wrapped<T>(a.GetValue(unsigned(i)), b.GetValue(unsigned(i)), std::multiplies<>()),
                             std::plus<>());
        return sum;
    }

    // ---- Two-dimensional matrices: (i, j) is row i, column j. New arrays belong to the caller;
    // null when one cannot be allocated.
    void SetIdentity()
    {
        for (unsigned int i = 0; i < GetDimSize(0); ++i)
            for (unsigned int j = 0; j < GetDimSize(1); ++j)
                GetValue(i, j) = T(i == j ? 1 : 0);
    }

    // C(i, j) = sum over k of A(i, k) * B(k, j), for every (i, j) of C.
    void MatrixMul(const TyxArray& B, TyxArray& C) const
    {
        const unsigned int inner = GetDimSize(1);
        for (unsigned int i = 0; i < C.GetDimSize(0); ++i)
            for (unsigned int j = 0; j < C.GetDimSize(1); ++j) {
                T sum = T(0);
                for (unsigned int k = 0; k < inner; ++k)
                    sum = wrapped<T>(sum, wrapped<T>(GetValue(i, k), B.GetValue(k, j), std::multiplies<>()),
                                     std::plus<>());
                C.GetValue(i, j) = sum;
            }
    }
    TyxArray* MatrixMul(const TyxArray& B) const
    {
        TyxArray* C = Create2D(GetDimSize(0), B.GetDimSize(1), AutoStorage);
        if (C)
            MatrixMul(B, *C);
        return C;
    }

    TyxArray* MatrixTranspose() const
    {
        TyxArray* t = Create2D(GetDimSize(1), GetDimSize(0), m_storageMethod);
        if (!t)
            return nullptr;
        for (unsigned int i = 0; i < GetDimSize(0); ++i)
            for (unsigned int j = 0; j < GetDimSize(1); ++j)
                t->GetValue(j, i) = GetValue(i, j);
        return t;
    }

    void SetSubMatrix(unsigned int row, unsigned int column, const TyxArray& M)
    {
        for (unsigned int a = 0; a < M.GetDimSize(0); ++a)
            for (unsigned int b = 0; b < M.GetDimSize(1); ++b)
                GetValue(row + a, column + b) = M.GetValue(a, b);
    }

    TyxArray* GetSubMatrix(unsigned int row, unsigned int column, unsigned int rows, unsigned int columns) const
    {
        TyxArray* sub = Create2D(rows, columns, AutoStorage);
        if (!sub)
            return nullptr;
        for (unsigned int a = 0; a < rows; ++a)
            for (unsigned int b = 0; b < columns; ++b)
                sub->GetValue(a, b) = GetValue(row + a, column + b);
        return sub;
    }

    // The elements in linear order, rows x (size0 * size1 / rows); null for 0 rows.
    TyxArray* Reshape(unsigned int rows) const
    {
        if (rows == 0)
            return nullptr;
        const Index count = Index(GetDimSize(0)) * GetDimSize(1);
        TyxArray* reshaped = Create2D(rows, unsigned(count / rows), AutoStorage);
        if (!reshaped)
            return nullptr;
        const Index n = std::min<Index>(reshaped->m_elementCount, count);
        for (Index i = 0; i < n; ++i)
            reshaped->GetValue(unsigned(i)) = GetValue(unsigned(i));
        return reshaped;
    }

    // ---- Planes and sub-volumes of three-dimensional arrays, by coordinates.
    void GetSliceParameters(unsigned int& count, unsigned int& size) const
    {
        count = GetDimSize(m_dims.size() - 1);
        size = count == 0 ? 0 : GetDataSize() / count;
    }

    // d = 0: plane(a, b) = this(n, a, b); d = 1: plane(a, b) = this(b, n, a); d = 2: plane(a, b) = this(a, b, n).
    TyxArray* GetHyperPlane(unsigned int d, unsigned int n, StorageMethod method) const
    {
        const unsigned int size0 = GetDimSize(0), size1 = GetDimSize(1), size2 = GetDimSize(2);
        const unsigned int sizes[3][2] = {{size1, size2}, {size2, size0}, {size0, size1}};
        if (d > 2)
            return nullptr;
        TyxArray* plane = Create2D(sizes[d][0], sizes[d][1], method);
        if (!plane)
            return nullptr;
        for (unsigned int a = 0; a < sizes[d][0]; ++a)
            for (unsigned int b = 0; b < sizes[d][1]; ++b)
            {
                const Voxel v = planeVoxel(d, n, a, b);
                plane->GetValue(a, b) = GetValue(v.x, v.y, v.z);
            }
        return plane;
    }
    void SetHyperPlane(const TyxArray& plane, unsigned int d, unsigned int n)
    {
        const unsigned int sizes[3][2] = {
            {GetDimSize(1), GetDimSize(2)}, {GetDimSize(2), GetDimSize(0)}, {GetDimSize(0), GetDimSize(1)}};
        if (d > 2)
            return;
        for (unsigned int a = 0; a < sizes[d][0]; ++a)
            for (unsigned int b = 0; b < sizes[d][1]; ++b)
            {
                const Voxel v = planeVoxel(d, n, a, b);
                GetValue(v.x, v.y, v.z) = plane.GetValue(a, b);
            }
    }

    TyxArray* GetSubVolume(unsigned int x0, unsigned int y0, unsigned int z0, unsigned int sx, unsigned int sy,
                           unsigned int sz) const
    {
        return newVolume(sx, sy, sz, [&](unsigned int x, unsigned int y, unsigned int z) {
            return GetValue(x0 + x, y0 + y, z0 + z);
        });
    }
    // Each voxel the interpolated value at (x0 + x, y0 + y, z0 + z).
    TyxArray* GetSubVolume(float x0, float y0, float z0, unsigned int sx, unsigned int sy, unsigned int sz) const
    {
        return newVolume(sx, sy, sz, [&](unsigned int x, unsigned int y, unsigned int z) {
            return GetValue(x0 + float(x), y0 + float(y), z0 + float(z));
        });
    }

    // ---- Moments over all voxels (x, y, z), products and sums in T, summed per z first.
    T GetMoment000() const { return moment([](unsigned, unsigned, unsigned) { return T(1); }); }
    T GetMoment100() const { return moment([](unsigned x, unsigned, unsigned) { return T(x); }); }
    T GetMoment010() const { return moment([](unsigned, unsigned y, unsigned) { return T(y); }); }
    T GetMoment001() const { return moment([](unsigned, unsigned, unsigned z) { return T(z); }); }

    // (M100 / M000, M010 / M000, M001 / M000) in integer division; M000 must not be 0.
    TyxPoint3D<short> GetCentreOfMass() const
    {
        const long long m000 = static_cast<long long>(GetMoment000());
        return TyxPoint3D<short>(static_cast<short>(static_cast<long long>(GetMoment100()) / m000),
                                 static_cast<short>(static_cast<long long>(GetMoment010()) / m000),
                                 static_cast<short>(static_cast<long long>(GetMoment001()) / m000));
    }

    // Resamples the volume at M * (x, y, z, 1) for the 4 x 4 matrix M in `transform`: the
    // interpolated value where all eight neighbours exist, else 0. With a mask, the result gets a
    // new mask that is true exactly where a value was taken.
    TyxArray* GetTransformedVolume(TyxArray& transform) const
    {
        TyxArray* result = Create(m_dims, m_storageMethod);
        if (!result)
            return nullptr;
        TyxArray<bool>* resultMask = nullptr;
        if (const TyxArray<bool>* m = mask()) {
            resultMask = TyxArray<bool>::Create(m_dims, m->GetStorageMethod());
            if (!resultMask) {
                delete result;
                return nullptr;
            }
            result->m_storage->mask = resultMask;
        }
        double M[3][4];
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                M[r][c] = double(transform.GetValue(r, c));
        const unsigned int sx = GetDimSize(0), sy = GetDimSize(1), sz = GetDimSize(2);
        for (unsigned int z = 0; z < sz; ++z)
            for (unsigned int y = 0; y < sy; ++y)
                for (unsigned int x = 0; x < sx; ++x) {
                    float p[3];
                    for (int r = 0; r < 3; ++r)
                        p[r] = float(M[r][0] * x + M[r][1] * y + M[r][2] * z + M[r][3]);
                    const bool inside = Inside(p[0], p[1], p[2]);
                    result->GetValue(x, y, z) = inside ? GetValue(p[0], p[1], p[2]) : T(0);
                    if (resultMask)
                        resultMask->GetValue(x, y, z) = inside;
                }
        return result;
    }

    // ---- Flat copies that the caller frees with delete[]; null when they cannot be allocated.
    // Element i at index i.
    T* ToArray() const
    {
        T* flat = allocateFlat(m_elementCount, "ERROR: TyxArray::ToArray(): Could not allocate memory.");
        if (!flat)
            return nullptr;
        for (Index c = 0; c < m_chunkCount; ++c) {
            const T* run = m_storage->chunks[c];
            for (Index p = 0, n = elementsInChunk(c); p < n; ++p)
                flat[p * m_chunkCount + c] = run[p];
        }
        return flat;
    }
    // A copy of chunk c, written to standard output as it is copied.
    T* ToArrayByChunk(unsigned int c) const
    {
        const T* run = chunks().at(c);
        T* copy = allocateFlat(m_chunkSize, "ERROR: TyxArray::ToArrayByChunk(): Could not allocate memory.");
        if (!copy)
            return nullptr;
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << "TyxArray::ToArrayByChunk(): chunk " << c << std::endl;
        for (Index p = 0; p < m_chunkSize; ++p) {
            copy[p] = run[p];
            out << " val " << p << "=" << +run[p];
        }
        std::cout << out.str() << std::flush;
        return copy;
    }

    // Calls visit(run, length) for the elements of every chunk in chunk order. The places at the end
    // of unevenly filled power-of-two chunks hold no element and are left out, so a whole-array loop
    // sees exactly the element count.
    template <typename Visit>
    void forEachRun(Visit visit) const
    {
        if (!m_storage)
            return;
        for (Index c = 0; c < m_chunkCount; ++c)
            visit(const_cast<const T*>(m_storage->chunks[c]), elementsInChunk(c));
    }
    template <typename Visit>
    void forEachRun(Visit visit)
    {
        if (!m_storage)
            return;
        for (Index c = 0; c < m_chunkCount; ++c)
            visit(m_storage->chunks[c], elementsInChunk(c));
    }

protected:
    // Lays out and allocates a freshly constructed array.
    bool Init(std::vector<unsigned int> dims, StorageMethod method)
    {
        m_dims = std::move(dims);
        m_storageMethod = method;
        InitVariables();
        return InitMemory();
    }

    TyxArray<bool>* mask() const { return m_storage ? m_storage->mask : nullptr; }
    // Hands the array a mask of the same shape, which it then owns (and shares with its copies).
    void SetMask(TyxArray<bool>* newMask)
    {
        if (!m_storage) {
            delete newMask;
            return;
        }
        delete m_storage->mask;
        m_storage->mask = newMask;
    }

private:
    template <typename>
    friend class TyxArray;

    // Elements of these types need no construction, so all chunks of an array can share one block.
    // Under AddressSanitizer each chunk keeps an allocation of its own, so that a run past a chunk's
    // end is still caught instead of landing in the next chunk of the block.
    static constexpr bool kPlainElements =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kChunksInOneBlock = false;
#else
    static constexpr bool kChunksInOneBlock = kPlainElements;
#endif

    // The memory that copies share: the chunks and the mask, freed with the last share. The chunks
    // lie in one block, each on a cache line of its own (otherwise one allocation per chunk, also on
    // a cache line where the type allows).
    struct Storage {
        std::vector<T*> chunks;
        TyxArray<bool>* mask = nullptr;
        TyxBlockMemory::Block block;

        Storage() = default;
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        ~Storage()
        {
            if constexpr (kChunksInOneBlock) {
                TyxBlockMemory::release(block);
            } else if constexpr (kPlainElements) {
                for (T* chunk : chunks)
                    if (chunk)
                        ::operator delete(chunk, std::align_val_t(TyxBlockMemory::kChunkAlignment));
            } else {
                for (T* chunk : chunks)
                    delete[] chunk;
            }
            delete mask;
        }

        // Throws std::bad_alloc, as new[] does, when the memory cannot be had.
        void allocate(Index chunkCount, Index chunkSize)
        {
            chunks.assign(chunkCount, nullptr);
            if constexpr (kChunksInOneBlock) {
                constexpr Index alignment = TyxBlockMemory::kChunkAlignment;
                Index bytes = 0, stride = 0, total = 0;
                if (__builtin_mul_overflow(chunkSize, Index(sizeof(T)), &bytes) ||
                    __builtin_add_overflow(bytes, alignment - 1, &stride) ||
                    __builtin_mul_overflow(stride / alignment * alignment, chunkCount, &total) ||
                    total > Index(std::numeric_limits<std::ptrdiff_t>::max()))
                    throw std::bad_alloc();
                stride = stride / alignment * alignment;
                block = TyxBlockMemory::allocate(static_cast<std::size_t>(total));
                char* start = static_cast<char*>(block.start);
                for (Index c = 0; c < chunkCount; ++c)
                    chunks[c] = reinterpret_cast<T*>(start + c * stride);
            } else if constexpr (kPlainElements) {
                Index bytes = 0;
                if (__builtin_mul_overflow(chunkSize, Index(sizeof(T)), &bytes) ||
                    bytes > Index(std::numeric_limits<std::ptrdiff_t>::max()))
                    throw std::bad_alloc();
                for (T*& chunk : chunks)
                    chunk = static_cast<T*>(::operator new(static_cast<std::size_t>(bytes == 0 ? 1 : bytes),
                                                           std::align_val_t(TyxBlockMemory::kChunkAlignment)));
            } else {
                for (T*& chunk : chunks)
                    chunk = new T[chunkSize];
            }
        }
    };

    struct Place {
        Index chunk;
        Index position;
    };

    // The shift that keeps an integer coordinate from sitting exactly on a cell border.
    static constexpr float kInterpolationShift = 1e-6f;

    static unsigned int nearest(float shifted) { return unsigned(std::floor(shifted + 0.5f)); }

    // a op b in T; integer results wrap modulo 2^bits of T instead of overflowing.
    template <typename U, typename Op>
    static U wrapped(U a, U b, Op op)
    {
        if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>)
            return static_cast<U>(op(static_cast<unsigned long long>(a), static_cast<unsigned long long>(b)));
        else
            return static_cast<U>(op(a, b));
    }

    template <typename F>
    void apply(F f)
    {
        forEachRun([&](T* run, Index length) {
            for (Index i = 0; i < length; ++i)
                run[i] = f(run[i]);
        });
    }

    template <typename F>
    void combine(const TyxArray& other, F f)
    {
        if (!m_storage)
            return;
        requireSameLayout(other);
        for (Index c = 0; c < m_chunkCount; ++c) {
            T* a = m_storage->chunks[c];
            const T* b = other.chunks().at(c);
            for (Index p = 0, n = elementsInChunk(c); p < n; ++p)
                a[p] = f(a[p], b[p]);
        }
    }

    struct Voxel {
        unsigned int x, y, z;
    };
    // The voxel that element (a, b) of hyperplane n across dimension d stands for.
    static Voxel planeVoxel(unsigned int d, unsigned int n, unsigned int a, unsigned int b)
    {
        if (d == 0)
            return {n, a, b};
        if (d == 1)
            return {b, n, a};
        return {a, b, n};
    }

    // visit(x, y, z, value) for every voxel, z outermost and x innermost; slice arrays are read
    // straight from the chunk of each z.
    template <typename Visit>
    void forEachVoxel(Visit visit) const
    {
        const unsigned int sx = GetDimSize(0), sy = GetDimSize(1), sz = GetDimSize(2);
        for (unsigned int z = 0; z < sz; ++z) {
            const T* slice = m_storageMethod == SliceChunks ? GetChunkPointer(z) : nullptr;
            for (unsigned int y = 0; y < sy; ++y)
                for (unsigned int x = 0; x < sx; ++x)
                    visit(x, y, z, slice ? slice[Index(x) * sy + y] : GetValue(x, y, z));
        }
    }

    // A new volume of the given sizes with voxel (x, y, z) = valueAt(x, y, z); null when it cannot be allocated.
    template <typename ValueAt>
    static TyxArray* newVolume(unsigned int sx, unsigned int sy, unsigned int sz, ValueAt valueAt)
    {
        TyxArray* volume = Create3D(sx, sy, sz, AutoStorage);
        if (!volume)
            return nullptr;
        for (unsigned int z = 0; z < sz; ++z)
            for (unsigned int y = 0; y < sy; ++y)
                for (unsigned int x = 0; x < sx; ++x)
                    volume->GetValue(x, y, z) = valueAt(x, y, z);
        return volume;
    }

    template <typename Weight>
    T moment(Weight weight) const
    {
        T total = T(0);
        T partial = T(0);
        unsigned int currentZ = 0;
        forEachVoxel([&](unsigned int x, unsigned int y, unsigned int z, const T& v) {
            if (z != currentZ) {
                total = wrapped<T>(total, partial, std::plus<>());
                partial = T(0);
                currentZ = z;
            }
            partial = wrapped<T>(partial, wrapped<T>(v, weight(x, y, z), std::multiplies<>()), std::plus<>());
        });
        return wrapped<T>(total, partial, std::plus<>());
    }

    static T* allocateFlat(Index count, const char* failure)
    {
        try {
            return new T[count];
        } catch (...) {
            std::cerr << failure << std::endl;
            return nullptr;
        }
    }


    static float megabytes(double elements) { return float(elements * double(sizeof(T)) / 1048576.0); }

    static double asDouble(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return static_cast<double>(value);
        else
            return std::numeric_limits<double>::quiet_NaN();  // a colour pixel has no single value
    }

    // Element count, layout and strides; sets m_fits to false when the array cannot be held.
    void InitVariables()
    {
        m_fits = true;
        Index count = 1;
        m_strides.assign(m_dims.size(), 0);
        for (std::size_t k = 0; k < m_dims.size(); ++k) {
            m_strides[k] = count;
            if (count > kMaxElementCount || __builtin_mul_overflow(count, Index(m_dims[k]), &count)) {
                m_fits = false;
                count = std::numeric_limits<Index>::max();
            }
        }
        if (count > kMaxElementCount)
            m_fits = false;
        m_elementCount = count;

        if (m_storageMethod == AutoStorage)
            m_storageMethod = (m_dims.size() == 2 || m_dims.size() == 3) ? SliceChunks : PowerOfTwoChunks;

        m_shift = 0;
        switch (m_storageMethod) {
        case OneChunk:
            m_chunkCount = 1;
            m_chunkSize = count;
            break;
        case SliceChunks: {
            m_chunkCount = m_dims.empty() ? 1 : m_dims.back();
            m_chunkSize = m_chunkCount == 0 ? 0 : count / m_chunkCount;
            break;
        }
        case PowerOfTwoChunks:
        default: {
            Index bytes = 0;
            if (__builtin_mul_overflow(count, Index(sizeof(T)), &bytes))
                bytes = std::numeric_limits<Index>::max();
            const Index n = (bytes >> 20) + 1;
            m_shift = static_cast<unsigned int>(63 - __builtin_clzll(n));
            m_chunkCount = Index(1) << m_shift;
            m_chunkSize = count / m_chunkCount + (count % m_chunkCount != 0 ? 1 : 0);
            break;
        }
        }
        if (m_chunkSize > Index(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T))
            m_fits = false;
    }

    bool InitMemory()
    {
        if (m_fits) {
            try {
                auto storage = std::make_shared<Storage>();
                storage->allocate(m_chunkCount, m_chunkSize);
                m_storage = std::move(storage);
                return true;
            } catch (...) {
                // The partly filled storage has freed its chunks on the way out.
            }
        }
        reportAllocationFailure();
        m_storage.reset();
        return false;
    }

    void reportAllocationFailure() const
    {
        double elements = 1.0;
        for (unsigned int size : m_dims)
            elements *= double(size);
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "\n\nERROR: TyxArray::Init() : Could not allocate " << megabytes(elements) << " MB memory in "
             << m_chunkCount << " chunks.\n\n";
        std::cerr << text.str() << std::flush;
    }

    std::vector<T*>& chunks() const
    {
        if (!m_storage)
            throw std::out_of_range("TyxArray: the array holds no storage");
        return m_storage->chunks;
    }

    T& element(Place p) const
    {
        T* chunk = chunks().at(p.chunk);
        if (p.position >= m_chunkSize)
            throw std::out_of_range("TyxArray: position outside the chunk");
        return chunk[p.position];
    }

    Index stride(std::size_t k) const { return k < m_strides.size() ? m_strides[k] : m_elementCount; }

    // x * stride0 + y * stride1 + z * stride2, saturated so that absurd coordinates cannot wrap
    // back into the array; a dimension the array lacks has the element count as its stride.
    Index linearIndex(Index x, Index y, Index z) const
    {
        Index terms[3];
        Index sum = 0;
        if (__builtin_mul_overflow(x, stride(0), &terms[0]) || __builtin_mul_overflow(y, stride(1), &terms[1]) ||
            __builtin_mul_overflow(z, stride(2), &terms[2]) || __builtin_add_overflow(terms[0], terms[1], &sum) ||
            __builtin_add_overflow(sum, terms[2], &sum))
            return std::numeric_limits<Index>::max();
        return sum;
    }

    Place placeLinear(Index i) const
    {
        switch (m_storageMethod) {
        case OneChunk:
            return {0, i};
        case SliceChunks:
            if (m_chunkCount == 0)
                throw std::out_of_range("TyxArray: the array has no chunks");
            return {i % m_chunkCount, i / m_chunkCount};
        default:
            return {i & (m_chunkCount - 1), i >> m_shift};
        }
    }

    Place placeXY(Index x, Index y) const
    {
        if (m_storageMethod != SliceChunks)
            return placeLinear(linearIndex(x, y, 0));
        if (m_dims.size() != 2)
            return {x, y};
        if (m_chunkSize == 0)
            throw std::out_of_range("TyxArray: the array has no elements");
        const Index flat = x * m_dims[1] + y;
        return {flat / m_chunkSize, flat % m_chunkSize};
    }

    Place placeXYZ(Index x, Index y, Index z) const
    {
        if (m_storageMethod == SliceChunks)
            return {z, x * GetDimSize(1) + y};
        return placeLinear(linearIndex(x, y, z));
    }

    Place placePoint(const TyxPoint3D<unsigned int>& p) const
    {
        return placeLinear(linearIndex(p.x, p.y, p.z));
    }

    static bool contains(const std::vector<T>& values, const T& v)
    {
        for (const T& candidate : values)
            if (candidate == v)
                return true;
        return false;
    }

    Index elementsInChunk(Index c) const
    {
        if (m_storageMethod != PowerOfTwoChunks)
            return m_chunkSize;
        return m_elementCount / m_chunkCount + (c < m_elementCount % m_chunkCount ? 1 : 0);
    }

    // Operations between arrays visit both chunk by chunk, so both need the same layout.
    void requireSameLayout(const TyxArray& other) const
    {
        if (other.m_chunkCount != m_chunkCount || other.m_chunkSize != m_chunkSize)
            throw std::invalid_argument("TyxArray: the arrays differ in their chunk layout");
    }

    void copyElementsFrom(const TyxArray& other)
    {
        requireSameLayout(other);
        for (Index c = 0; c < m_chunkCount; ++c) {
            const T* from = other.chunks().at(c);
            T* to = chunks().at(c);
            std::copy(from, from + m_chunkSize, to);
        }
    }

    std::shared_ptr<Storage> m_storage;
    Index m_chunkCount = 0;
    Index m_chunkSize = 0;
    Index m_elementCount = 0;
    std::vector<unsigned int> m_dims;
    std::vector<Index> m_strides;
    bool m_shallow = false;
    unsigned int m_shift = 0;
    StorageMethod m_storageMethod = AutoStorage;
    bool m_fits = true;
};
