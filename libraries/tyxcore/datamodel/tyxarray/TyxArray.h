// The n-dimensional array of the data model: elements held in chunks, reached by linear index,
// by coordinates or chunk by chunk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/TyxPoint.h"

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
        T best{};
        forEachRun([&](const T* run, Index length) {
            for (Index i = 0; i < length; ++i)
                if (!contains(excluded, run[i]) && (!found || run[i] < best)) {
                    best = run[i];
                    found = true;
                }
        });
        if (found)
            return best;
        std::cout << "\nWARNING: " << __FILE__ << "(" << __LINE__ << ")\n";
        return excluded.empty() ? T{} : excluded.front();
    }

    T GetMaxValue(std::vector<T> excluded) const
    {
        bool found = false;
        T best{};
        forEachRun([&](const T* run, Index length) {
            for (Index i = 0; i < length; ++i)
                if (!contains(excluded, run[i]) && (!found || best < run[i])) {
                    best = run[i];
                    found = true;
                }
        });
        if (found)
            return best;
        std::cout << "\nWARNING: __FILE__(__LINE__)\n";
        return excluded.empty() ? T{} : excluded.front();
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

private:
    template <typename>
    friend class TyxArray;

    // The memory that copies share: the chunks and the mask, freed with the last share.
    struct Storage {
        std::vector<T*> chunks;
        TyxArray<bool>* mask = nullptr;

        Storage() = default;
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        ~Storage()
        {
            for (T* chunk : chunks)
                delete[] chunk;
            delete mask;
        }
    };

    struct Place {
        Index chunk;
        Index position;
    };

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
                storage->chunks.assign(m_chunkCount, nullptr);
                for (T*& chunk : storage->chunks)
                    chunk = new T[m_chunkSize];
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
