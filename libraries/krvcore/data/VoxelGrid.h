// Voxel access for the reflection search and growth: values through slice pointers, linear voxel
// indices and the zero test, with the same coordinates and rules as VolumeMath; and bit sets of
// voxel indices.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"

// A view of a data set for whole-volume work: VolumeMath reads each voxel through the checked
// three-coordinate accessor, this reads the slice (chunk) directly. Coordinates and indices are
// those of VolumeMath: x along dimension 0, y along dimension 1, z along dimension 2; voxel (x, y, z)
// is element x * size1 + y of slice z, and its linear index (sizeX * z + x) * sizeY + y is that
// element's place in the slices laid end to end. Voxel sets hold the index as an int.
class VoxelGrid {
public:
    // Largest voxel count whose linear indices fit the int of VolumeMath and of the voxel sets.
    static constexpr std::uint64_t kMaxVoxels = std::uint64_t(std::numeric_limits<int>::max());

    // Whether a data set can be searched: three dimensions, every size positive, and a voxel count
    // that int indices can address.
    static bool isSearchable(const TyxMRCData* data)
    {
        if (!data || data->GetDimCount() != 3)
            return false;
        const std::uint64_t n0 = data->GetDimSize(0), n1 = data->GetDimSize(1), n2 = data->GetDimSize(2);
        if (n0 == 0 || n1 == 0 || n2 == 0)
            return false;
        return n0 * n1 <= kMaxVoxels && n0 * n1 * n2 <= kMaxVoxels;
    }

    // Requires isSearchable(data). The zero test uses VolumeMath's compare value at this moment.
    explicit VoxelGrid(const TyxMRCData& data)
        : m_sizeX(int(data.GetDimSize(0))),
          m_sizeY(int(data.GetDimSize(1))),
          m_sizeZ(int(data.GetDimSize(2))),
          m_rowStride(std::int64_t(data.GetDimSize(1))),
          m_layer(std::int64_t(m_sizeX) * m_sizeY),
          m_inverseLayer(1.0 / double(m_layer)),
          m_inverseSizeY(1.0 / double(m_sizeY)),
          m_compare(VolumeMath::getZeroCompareValue())
    {
        m_slices.reserve(std::size_t(m_sizeZ));
        for (int z = 0; z < m_sizeZ; ++z)
            m_slices.push_back(data.GetChunkPointer(unsigned(z)));
        // A voxel is zero when its value, as a float, lies strictly below the compare value. For
        // 16-bit values that is v < ceil(compare); a NaN compare value makes no voxel zero.
        if (std::isnan(m_compare))
            m_firstNonZero = std::numeric_limits<int>::min();
        else if (m_compare <= -32768.0f)
            m_firstNonZero = -32768;
        else if (m_compare > 32767.0f)
            m_firstNonZero = 32768;
        else
            m_firstNonZero = int(std::ceil(m_compare));
    }

    int sizeX() const { return m_sizeX; }
    int sizeY() const { return m_sizeY; }
    int sizeZ() const { return m_sizeZ; }

    bool contains(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < m_sizeX && y < m_sizeY && z < m_sizeZ;
    }
    // Requires contains(x, y, z).
    int index(int x, int y, int z) const { return int(std::int64_t(z) * m_layer + std::int64_t(x) * m_sizeY + y); }
    void coordinates(int index, int& x, int& y, int& z) const
    {
        int rest;
        divide(index, m_layer, m_inverseLayer, z, rest);
        divide(rest, m_sizeY, m_inverseSizeY, x, y);
    }
    // The values of voxels (x, 0..sizeY-1, z), consecutive in memory. Requires x, z in range.
    const short* row(int x, int z) const { return m_slices[std::size_t(z)] + x * m_rowStride; }
    short value(int x, int y, int z) const { return row(x, z)[y]; }

    bool isZero(short value) const { return int(value) < m_firstNonZero; }
    // The smallest value that is not zero (may lie outside the 16-bit range).
    int firstNonZero() const { return m_firstNonZero; }

private:
    // Quotient and remainder of a non-negative n by d through a multiplication with 1/d: the
    // product is off by less than one, so one correction step makes both exact.
    static void divide(std::int64_t n, std::int64_t d, double inverse, int& quotient, int& remainder)
    {
        std::int64_t q = std::int64_t(double(n) * inverse);
        std::int64_t r = n - q * d;
        if (r < 0) {
            --q;
            r += d;
        } else if (r >= d) {
            ++q;
            r -= d;
        }
        quotient = int(q);
        remainder = int(r);
    }

    int m_sizeX, m_sizeY, m_sizeZ;
    std::int64_t m_rowStride;
    std::int64_t m_layer;
    double m_inverseLayer;
    double m_inverseSizeY;
    float m_compare;
    int m_firstNonZero;
    std::vector<const short*> m_slices;
};

// One bit per voxel of a whole volume (an eighth of a byte mask). Not cleared as a whole: a user
// clears the words it will read first (clearWordOf), so that a search which needs a few of them
// neither zeroes nor touches the rest.
class VoxelBits {
public:
    // Throws std::bad_alloc when there is no room.
    explicit VoxelBits(std::uint64_t voxels)
        : m_words(static_cast<std::uint64_t*>(std::malloc((std::size_t((voxels + 63) / 64) + 1) * sizeof(std::uint64_t))))
    {
        if (!m_words)
            throw std::bad_alloc();
    }

    // Clears the 64 bits of the word that holds the bit of `index`.
    void clearWordOf(std::int64_t index) { m_words[std::size_t(index) >> 6] = 0; }

    bool test(int index) const { return (m_words[std::size_t(index) >> 6] >> (index & 63)) & 1u; }
    // Sets the bit; false when it was set already.
    bool insert(int index)
    {
        std::uint64_t& word = m_words[std::size_t(index) >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (index & 63);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }
    // The start of a growth is taken like any other voxel.
    void insertStart(int index) { insert(index); }
    void erase(int index) { m_words[std::size_t(index) >> 6] &= ~(std::uint64_t(1) << (index & 63)); }

private:
    struct Free {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], Free> m_words;
};

// What the values of a row segment add up to, in whole numbers: taken while the row is in the
// cache, so that the sums of a region need no second look at its voxels.
struct RunValues {
    std::int64_t values = 0;      // sum of the values
    std::int64_t magnitudes = 0;  // sum of their magnitudes
    // Sum of y times the value, modulo 2^64: it wraps only in a region whose sums are then not used.
    std::uint64_t weightedY = 0;
    int lowest = 0, highest = 0;
    int highestCount = 0;  // voxels holding the highest value
    int highestY = 0;      // the first of them

    RunValues() = default;
    RunValues(const short* row, int y0, int y1)
    {
        lowest = highest = row[y0];
        highestY = y0;
        // Without branches on the values: in a run of a few voxels each one would be a guess.
        for (int y = y0; y <= y1; ++y) {
            const int v = row[y];
            values += v;
            magnitudes += v < 0 ? -v : v;
            weightedY += std::uint64_t(std::int64_t(y) * v);
            lowest = std::min(lowest, v);
            const bool higher = v > highest;
            highestY = higher ? y : highestY;
            highestCount = (higher ? 0 : highestCount) + (v >= highest ? 1 : 0);
            highest = higher ? v : highest;
        }
    }
};

#ifdef __SSE2__
// The same for a run of at most 8 voxels, with the 8 values from row[y0] on readable: all lanes in
// one register, without a loop whose end the processor would have to guess. Requires
// y0 <= y1 < y0 + 8; without MayBeNegative also that no value of the run is negative (the
// magnitudes are then the values).
template <bool MayBeNegative = true>
__attribute__((always_inline)) inline RunValues shortRunValues(const short* row, int y0, int y1)
{
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i inRun = _mm_cmplt_epi16(lane, _mm_set1_epi16(short(y1 - y0 + 1)));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + y0));
    const __m128i taken = _mm_and_si128(v, inRun);
    const __m128i negative = _mm_and_si128(taken, _mm_cmplt_epi16(taken, _mm_setzero_si128()));
    // Pairs of lanes multiplied and added into 32 bits: sums of values, of the negative ones and of
    // the lane number times the value; none can overflow 32 bits for 8 lanes.
    const auto total = [](__m128i pairs) {
        pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4e));
        pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xb1));
        return _mm_cvtsi128_si32(pairs);
    };
    // The sums of the values and of the weighted values added up side by side: lanes 0 and 1 end
    // holding the one and the other.
    const __m128i plain = _mm_madd_epi16(taken, _mm_set1_epi16(1));
    const __m128i weighted = _mm_madd_epi16(taken, lane);
    __m128i both = _mm_add_epi32(_mm_unpacklo_epi32(plain, weighted), _mm_unpackhi_epi32(plain, weighted));
    both = _mm_add_epi32(both, _mm_shuffle_epi32(both, 0x4e));
    const int values = _mm_cvtsi128_si32(both);
    const int laneWeighted = _mm_cvtsi128_si32(_mm_shuffle_epi32(both, 0x55));
    const int negatives = MayBeNegative ? total(_mm_madd_epi16(negative, _mm_set1_epi16(1))) : 0;
    // The lowest and highest with the lanes past the run at the other end of the range.
    __m128i low = _mm_or_si128(taken, _mm_andnot_si128(inRun, _mm_set1_epi16(32767)));
    __m128i high = _mm_or_si128(taken, _mm_andnot_si128(inRun, _mm_set1_epi16(-32768)));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0x4e));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0x4e));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0xb1));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0xb1));
    low = _mm_min_epi16(low, _mm_shufflelo_epi16(low, 0xb1));
    // The highest into every lane, for the comparison below.
    high = _mm_max_epi16(high, _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xb1), 0xb1));
    RunValues run;
    run.values = values;
    run.magnitudes = std::int64_t(values) - 2 * std::int64_t(negatives);
    run.weightedY = std::uint64_t(std::int64_t(y0) * values + laneWeighted);
    run.lowest = short(_mm_extract_epi16(low, 0));
    run.highest = short(_mm_extract_epi16(high, 0));
    const __m128i atHighest = _mm_and_si128(_mm_cmpeq_epi16(taken, high), inRun);
    const unsigned lanes = unsigned(_mm_movemask_epi8(_mm_packs_epi16(atHighest, _mm_setzero_si128())));
    // The bits counted in place (without a processor instruction for it, a call would count them).
    unsigned count = lanes - ((lanes >> 1) & 0x55u);
    count = (count & 0x33u) + ((count >> 2) & 0x33u);
    run.highestCount = int((count + (count >> 4)) & 0x0fu);
    run.highestY = y0 + __builtin_ctz(lanes);
    return run;
}
#endif

// The same for a whole region, gathered run by run, with its bounding box and one voxel holding
// its highest value (the only one when highestCount is 1). Aligned to a cache line: the 128 bytes
// of a tally that every run reads and writes lie in two lines, not three.
struct alignas(64) RegionTally {
    std::int64_t voxels = 0, values = 0, magnitudes = 0;
    std::int64_t coordinates[3] = {0, 0, 0};  // sums of x, y and z
    std::uint64_t weighted[3] = {0, 0, 0};    // sums of x, y and z times the value, modulo 2^64
    int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
    std::int64_t highestCount = 0;
    int highestAt[3] = {0, 0, 0};
    int low[3] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    int high[3] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};

    RegionTally() = default;
    // A region of the one run (x, y0..y1, z): what add gives from an empty tally, written once
    // instead of cleared first and then added to (a new region's line is not in the cache).
    __attribute__((always_inline)) RegionTally(int x, int z, int y0, int y1, const RunValues& run)
        : voxels(std::int64_t(y1) - y0 + 1),
          values(run.values),
          magnitudes(run.magnitudes),
          coordinates{std::int64_t(x) * voxels,
                      std::int64_t((std::uint64_t(y0) + std::uint64_t(y1)) * std::uint64_t(voxels) / 2),
                      std::int64_t(z) * voxels},
          weighted{std::uint64_t(x) * std::uint64_t(run.values), run.weightedY, std::uint64_t(z) * std::uint64_t(run.values)},
          lowest(run.lowest),
          highest(run.highest),
          highestCount(run.highestCount),
          highestAt{x, run.highestY, z},
          low{x, y0, z},
          high{x, y1, z}
    {
    }

    // Run (x, y0..y1, z). Inline: called once for every run of the search.
    __attribute__((always_inline)) void add(int x, int z, int y0, int y1, const RunValues& run)
    {
        const std::int64_t n = std::int64_t(y1) - y0 + 1;
        voxels += n;
        values += run.values;
        magnitudes += run.magnitudes;
        coordinates[0] += std::int64_t(x) * n;
        coordinates[1] += std::int64_t((std::uint64_t(y0) + std::uint64_t(y1)) * std::uint64_t(n) / 2);
        coordinates[2] += std::int64_t(z) * n;
        weighted[0] += std::uint64_t(x) * std::uint64_t(run.values);
        weighted[1] += run.weightedY;
        weighted[2] += std::uint64_t(z) * std::uint64_t(run.values);
        lowest = std::min(lowest, run.lowest);
        // Without a branch: whether a run raises the highest value is as good as a coin toss, and
        // told so the compiler chooses conditional moves.
        const bool higher = __builtin_expect_with_probability(run.highest > highest, 1, 0.5);
        const bool notLower = __builtin_expect_with_probability(run.highest >= highest, 1, 0.5);
        highestCount = (higher ? 0 : highestCount) + (notLower ? run.highestCount : 0);
        highestAt[0] = higher ? x : highestAt[0];
        highestAt[1] = higher ? run.highestY : highestAt[1];
        highestAt[2] = higher ? z : highestAt[2];
        highest = higher ? run.highest : highest;
        low[0] = std::min(low[0], x);
        high[0] = std::max(high[0], x);
        low[1] = std::min(low[1], y0);
        high[1] = std::max(high[1], y1);
        low[2] = std::min(low[2], z);
        high[2] = std::max(high[2], z);
    }
    // Another region joined to this one.
    void add(const RegionTally& o)
    {
        voxels += o.voxels;
        values += o.values;
        magnitudes += o.magnitudes;
        for (int d = 0; d < 3; ++d) {
            coordinates[d] += o.coordinates[d];
            weighted[d] += o.weighted[d];
            low[d] = std::min(low[d], o.low[d]);
            high[d] = std::max(high[d], o.high[d]);
        }
        lowest = std::min(lowest, o.lowest);
        if (o.highest > highest) {
            highest = o.highest;
            highestCount = 0;
            for (int d = 0; d < 3; ++d)
                highestAt[d] = o.highestAt[d];
        }
        highestCount += o.highest == highest ? o.highestCount : 0;
    }
};

// The same for a few voxels anywhere in a volume: pages of 4096 bits are allocated on first use,
// so the memory follows the voxels taken, not the volume.
class SparseVoxelBits {
public:
    bool test(int index) const
    {
        const auto page = m_pages.find(index >> kPageShift);
        if (page == m_pages.end())
            return false;
        const int bit = index & kPageMask;
        return (page->second[std::size_t(bit >> 6)] >> (bit & 63)) & 1u;
    }
    bool insert(int index)
    {
        std::unique_ptr<std::uint64_t[]>& page = m_pages[index >> kPageShift];
        if (!page)
            page.reset(new std::uint64_t[kPageWords]());
        const int bit = index & kPageMask;
        std::uint64_t& word = page[std::size_t(bit >> 6)];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        if (word & mask)
            return false;
        word |= mask;
        return true;
    }

private:
    static constexpr int kPageShift = 12;
    static constexpr int kPageMask = (1 << kPageShift) - 1;
    static constexpr std::size_t kPageWords = (std::size_t(1) << kPageShift) / 64;
    std::unordered_map<int, std::unique_ptr<std::uint64_t[]>> m_pages;
};
