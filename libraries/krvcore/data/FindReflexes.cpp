#include "krvcore/data/FindReflexes.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/ReflexOnGrid.h"
#include "krvcore/data/VolumeMath.h"
#include "krvcore/data/VoxelRowBits.h"
#include "krvcore/data/VoxelGrid.h"

namespace {

// One step for each x of both passes, and one at the end. x runs along dimension 0, as it does for
// the voxel helpers (for the square images of the system that is also the size of dimension 1).
int progressSteps(unsigned int sizeX)
{
    const long long steps = 2 * (long long)(sizeX / 2) + 2;
    return int(std::min<long long>(steps, std::numeric_limits<int>::max()));
}

}  // namespace

ReflexVector* FindReflexes::findAllReflexes(TyxMRCData* data, Parameter* parameter, bool quiet, double* seconds)
{
    KRVLogger* logger = KRVLogger::getInstance();
    if (!quiet)
        logger->log(">> FindReflexes::findAllReflexes", KRV::Debug, KRV::MethodControl);
    const std::time_t start = std::time(nullptr);
    ReflexVector* list = findAllReflexes(data, parameter);
    const std::time_t end = std::time(nullptr);
    if (seconds)
        *seconds = std::difftime(end, start);
    if (!quiet)
        logger->log("<< FindReflexes::findAllReflexes", KRV::Debug, KRV::MethodControl);
    return list;
}

ReflexVector* FindReflexes::findAllReflexes(TyxMRCData* data, Parameter* parameter)
{
    std::unique_ptr<ReflexVector> list(new ReflexVector);
    if (!parameter) {
        KRVLogger::getInstance()->log("ERROR: FindReflexes::findAllReflexes: no parameter record.", KRV::Error,
                                      KRV::Information);
        return list.release();
    }
    if (!VoxelGrid::isSearchable(data)) {
        KRVLogger::getInstance()->log(
            "ERROR: FindReflexes::findAllReflexes: the data set is not a volume of three dimensions with at most "
            "2147483647 voxels.",
            KRV::Error, KRV::Information);
        return list.release();
    }
    const unsigned int size0 = data->GetDimSize(0);
    const unsigned int size1 = data->GetDimSize(1);
    const unsigned int size2 = data->GetDimSize(2);

    std::unique_ptr<VoxelBits> mask;
    try {
        mask.reset(new VoxelBits(std::uint64_t(size0) * size1 * size2));
    } catch (...) {
        mask.reset();
    }

    const int steps = progressSteps(size0);
    setSteps(steps, " ");
    VolumeMath::setZeroCompareValue(parameter->getThreshold());

    if (mask)
        growWithMask(*data, *mask, *list, parameter->getMinCountOfVoxel(), parameter->getMaxCountOfVoxel());
    else
        growWithoutMask(*data, *list);

    list->removeAllReflexesSmallerThanX(parameter->getMinCountOfVoxel());
    list->romoveAllReflexesGreaterThanX(parameter->getMaxCountOfVoxel());
    const double c0 = size0 / 2;
    const double c1 = size1 / 2;
    const double c2 = size2 / 2;
    const int code = parameter->getWhichReflectionMiddleShouldUsed();
    if (parameter->getCutOffZeroBeam())
        list->cutOffZeroBeam(c0, c1, c2, parameter->getMinDistToZeroBeam(), code);
    if (parameter->getLimitResolution())
        list->limitResolution(c0, c1, c2, parameter->getLimitOfResolution(), code);

    mask.reset();
    updateStep(steps);
    return list.release();
}

namespace {

// The first voxel of a region in the scan's order, all-even voxels (pass 0) before all-odd ones
// (pass 1), then by x, y and z, with its value: one word that orders alike. A volume holds fewer
// than 2^31 voxels, so (x * sizeY + y) * sizeZ + z takes 31 bits; the pass goes above it and the
// value (as 16 bits) below. No two voxels share a key, so the value never decides an order.
class SeedCode {
public:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);

    SeedCode(int sizeY, int sizeZ) : m_sizeY(sizeY), m_sizeZ(sizeZ), m_yStep(std::uint64_t(sizeZ) << 16) {}

    // The word of (x, 0, z) without its value; add yStep() once for every y.
    std::uint64_t rowBase(int x, int z) const
    {
        const std::uint64_t pass = std::uint64_t(x & 1);
        return (pass << 32 | (std::uint64_t(x) * std::uint64_t(m_sizeY) * std::uint64_t(m_sizeZ) + std::uint64_t(z)))
               << 16;
    }
    std::uint64_t yStep() const { return m_yStep; }

    static int pass(std::uint64_t word) { return int(word >> 48); }
    static int value(std::uint64_t word) { return int(short(std::uint16_t(word & 0xffffu))); }
    // In 32 bits, as the lattice number is: a division of 64 bits takes several times as long.
    void coordinates(std::uint64_t word, int& x, int& y, int& z) const
    {
        const std::uint32_t lattice = std::uint32_t(word >> 16);
        z = int(lattice % std::uint32_t(m_sizeZ));
        const std::uint32_t column = lattice / std::uint32_t(m_sizeZ);
        y = int(column % std::uint32_t(m_sizeY));
        x = int(column / std::uint32_t(m_sizeY));
    }
    // The scan's x of the word's pass: pass 0 runs over the even x, pass 1 over the odd ones.
    std::size_t scanColumn(std::uint64_t word) const
    {
        return std::size_t(std::uint32_t(word >> 16) / (std::uint32_t(m_sizeY) * std::uint32_t(m_sizeZ)));
    }

private:
    int m_sizeY, m_sizeZ;
    std::uint64_t m_yStep;
};

// How far ahead of the row being swept the volume is fetched.
constexpr std::size_t kPrefetchBytes = 4096;

// How many reflections ahead the tally of a region is fetched.
constexpr std::size_t kTallyPrefetch = 8;

// How many runs ahead the place where a run's voxel indices go is fetched.
constexpr std::size_t kRunsAhead = 16;

// Room past each reflection's voxels for a last vector of 8 indices.
constexpr std::size_t kVoxelSlack = 8;

// A growing array of plain values written through a pointer: the caller makes room for what a
// row may add, once, and then writes without a check per value. The values are not initialised.
template <class T>
class RunBuffer {
public:
    T* data() { return m_data.get(); }
    T& operator[](std::size_t i) { return m_data[i]; }
    // Room for `more` values past the first `used`.
    void reserveAfter(std::size_t used, std::size_t more)
    {
        if (used + more <= m_capacity)
            return;
        const std::size_t capacity = std::max(used + more, 2 * m_capacity);
        std::unique_ptr<T[]> grown(new T[capacity]);
        std::copy(m_data.get(), m_data.get() + used, grown.get());
        m_data = std::move(grown);
        m_capacity = capacity;
    }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
};

// The runs of one row of the sweep: y0..y1 not zero, in the region `region` (its root when the run
// was added: the nearest start for a later find).
struct RowRun {
    int y0, y1, region;
};

// The regions found in memory order, as a forest over region numbers with the union by the
// smaller number: a root's tally and seed hold its whole region. A run that touches no earlier
// run starts a region; joined regions add up into the smaller root, so every parent is at most
// its child.
struct Regions {
    std::vector<int> parent;
    std::vector<RegionTally> tallies;
    std::vector<std::uint64_t> seeds;

    // Inline, as unite: a run's neighbours are mostly roots of one region already.
    __attribute__((always_inline)) int find(int r)
    {
        while (parent[std::size_t(r)] != r) {
            parent[std::size_t(r)] = parent[std::size_t(parent[std::size_t(r)])];
            r = parent[std::size_t(r)];
        }
        return r;
    }
    // Joins the regions of two different roots a and b; returns the root of both.
    __attribute__((noinline)) int join(int a, int b)
    {
        const int root = std::min(a, b), other = std::max(a, b);
        parent[std::size_t(other)] = root;
        tallies[std::size_t(root)].add(tallies[std::size_t(other)]);
        seeds[std::size_t(root)] = std::min(seeds[std::size_t(root)], seeds[std::size_t(other)]);
        return root;
    }
    // Joins the region of `region` into `root` (-1: no region yet); returns the root of both.
    __attribute__((always_inline)) int unite(int root, int region)
    {
        const int r = find(region);
        return root < 0 || root == r ? r : join(root, r);
    }
    // A region of the one run (x, y0..y1, z) with the values `run` and the seed word `seed`.
    __attribute__((always_inline)) int create(int x, int z, int y0, int y1, const RunValues& run, std::uint64_t seed)
    {
        const int r = int(parent.size());
        parent.push_back(r);
        tallies.emplace_back(x, z, y0, y1, run);
        seeds.push_back(seed);
        // The next tallies lie in lines not written yet: fetched now, they are there when needed.
        if (tallies.size() + 2 <= tallies.capacity())
            __builtin_prefetch(tallies.data() + tallies.size() + 1, 1);
        return r;
    }
    // Every parent at its root: parents come before their children.
    void flatten()
    {
        for (std::size_t r = 0; r < parent.size(); ++r)
            parent[r] = parent[std::size_t(parent[r])];
    }
};

}  // namespace

// The scan of the algorithm grows each region from its first seed, voxel by voxel, waiting on the
// cache for every neighbour in another row or slice. Here the regions are found in one sweep in
// memory order instead: slice by slice and row by row, runs of voxels that are not zero, each
// joined with the runs it touches in the previous row and the previous slice, their sums taken
// while the row is in the cache. Each region then becomes a reflection at its first seed in the
// scan's order, where the scan would have grown it, with the same voxels and sums; a region
// without a seed is not found, as in the scan.
void FindReflexes::growWithMask(const TyxMRCData& data, VoxelBits& mask, ReflexVector& list, int fewestVoxels,
                                int mostVoxels)
{
    const VoxelGrid grid(data);
    const int limit = grid.firstNonZero();
    const int sizeX = grid.sizeX(), sizeY = grid.sizeY(), sizeZ = grid.sizeZ();
    const SeedCode seedCode(sizeY, sizeZ);
    Regions regions;
    // Per run, in memory order: its first voxel index in the high half and its length in the low,
    // and its region when it was added.
    RunBuffer<std::uint64_t> spans;
    RunBuffer<int> runRegions;
    std::size_t runs = 0;
    if (limit <= std::numeric_limits<short>::max()) {
        const std::size_t mostRunsInRow = std::size_t(sizeY) / 2 + 1;
        // Voxels that are not zero are not negative either: their magnitudes are their values.
        const bool noneNegative = limit >= 0;
        // Room for two runs a row and a new region every fourth row saves the copies of growing
        // arrays; pages never written cost nothing.
        const std::size_t rows = std::size_t(sizeX) * std::size_t(sizeZ);
        spans.reserveAfter(0, 2 * rows);
        runRegions.reserveAfter(0, 2 * rows);
        regions.parent.reserve(rows / 4);
        regions.tallies.reserve(rows / 4);
        regions.seeds.reserve(rows / 4);
        const VoxelRowBits::Kernel rowBits = VoxelRowBits::fastest();
        const std::size_t rowBytes = std::size_t(sizeY) * sizeof(short);
        const int rowsAhead = int(std::min<std::size_t>(std::size_t(sizeX), (kPrefetchBytes + rowBytes - 1) / rowBytes));
        const std::size_t words = std::size_t(sizeY + 63) / 64;
        // A word of zeros on either side: the neighbours of a word's edge bits need no test.
        std::vector<std::uint64_t> paddedBits(words + 2, 0);
        std::uint64_t* const bits = paddedBits.data() + 1;
        // The runs of the previous slice and of this one, row by row, each row's runs closed by an
        // end mark that stops the walks below; a slice's list starts with one, the row before the
        // first and the slice before the first have no runs.
        const RowRun endMark = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1};
        RunBuffer<RowRun> previous, current;
        previous.reserveAfter(0, 1);
        previous[0] = endMark;
        std::vector<std::size_t> previousStart(std::size_t(sizeX), 0), currentStart(previousStart);
        for (int z = 0; z < sizeZ; ++z) {
            current.reserveAfter(0, 1);
            current[0] = endMark;
            std::size_t used = 1;
            for (int x = 0; x < sizeX; ++x) {
                currentStart[std::size_t(x)] = used;
                current.reserveAfter(used, mostRunsInRow + 1);
                const short* row = grid.row(x, z);
                // The row a few kilobytes ahead is fetched now: the processor's own prefetcher
                // stops at page edges, and the run work between rows leaves it time to arrive.
                const std::int64_t aheadX = std::int64_t(x) + rowsAhead;
                if (aheadX < sizeX || z + 1 < sizeZ) {
                    const bool sameSlice = aheadX < sizeX;
                    const char* ahead = reinterpret_cast<const char*>(
                        grid.row(int(sameSlice ? aheadX : aheadX - sizeX), sameSlice ? z : z + 1));
                    for (std::size_t b = 0; b < rowBytes; b += 64)
                        __builtin_prefetch(ahead + b);
                }
                const std::uint64_t held = rowBits(row, sizeY, limit, bits);
                if (held == 0) {
                    current[used++] = endMark;
                    continue;
                }
                spans.reserveAfter(runs, mostRunsInRow);
                runRegions.reserveAfter(runs, mostRunsInRow);
                RowRun* const here = current.data();
                const RowRun* const below = previous.data();
                RowRun* out = here + used;
                std::uint64_t* spanOut = spans.data() + runs;
                int* regionOut = runRegions.data() + runs;
                const std::uint64_t rowIndex = std::uint64_t(grid.index(x, 0, z));
                // Seeds lie where x, y and z are all even or all odd.
                const unsigned offSeedRow = unsigned(x ^ z) & 1u;
                const std::uint64_t seedBase = seedCode.rowBase(x, z);
                const int pass = x & 1;
                // Neighbours in the previous row and slice, walked along with this row's runs.
                std::size_t besideAt = x > 0 ? currentStart[std::size_t(x) - 1] : 0;
                std::size_t belowAt = previousStart[std::size_t(x)];
                const auto addRun = [&](int y0, int y1) __attribute__((always_inline)) {
                    int root = -1;
                    while (here[besideAt].y1 < y0)
                        ++besideAt;
                    for (std::size_t n = besideAt; here[n].y0 <= y1; ++n)
                        root = regions.unite(root, here[n].region);
                    while (below[belowAt].y1 < y0)
                        ++belowAt;
                    for (std::size_t n = belowAt; below[n].y0 <= y1; ++n)
                        root = regions.unite(root, below[n].region);
#ifdef __SSE2__
                    // Most runs are short and far enough from the row's end for one load of 8 values.
                    const RunValues values =
                        y1 - y0 < 8 && y0 + 8 <= sizeY
                            ? (noneNegative ? shortRunValues<false>(row, y0, y1) : shortRunValues<true>(row, y0, y1))
                            : RunValues(row, y0, y1);
#else
                    const RunValues values(row, y0, y1);
#endif
                    // The run's first voxel on the seed lattice, if it has one. In whole-number
                    // arithmetic: written with conditions, the compiler turns them into branches
                    // that follow the parity of rows and runs.
                    const int y = y0 + ((y0 & 1) ^ pass);
                    const int at = std::min(y, y1);
                    const unsigned offLattice = offSeedRow | (unsigned(y1 - y) >> 31);
                    const std::uint64_t seed =
                        (seedBase + std::uint64_t(at) * seedCode.yStep() + std::uint16_t(row[at])) |
                        (std::uint64_t(0) - offLattice);
                    if (root < 0) {
                        root = regions.create(x, z, y0, y1, values, seed);
                    } else {
                        regions.tallies[std::size_t(root)].add(x, z, y0, y1, values);
                        std::uint64_t& first = regions.seeds[std::size_t(root)];
                        first = std::min(first, seed);
                    }
                    *out++ = {y0, y1, root};
                    *spanOut++ = (rowIndex + std::uint64_t(y0)) << 32 | std::uint32_t(y1 - y0 + 1);
                    *regionOut++ = root;
                };
                // A run starts at a set bit whose lower neighbour is clear and ends at a set bit
                // whose upper neighbour is clear; the neighbours of a word's edge bits lie in the
                // words beside it. In a word the k-th start and the k-th end make a run, but for a
                // run still open from the word before (its end comes first) and one that goes on
                // into the next word (its start has no end here).
                // Only the words that hold a voxel, found from a mask of them: a test of every
                // word is a guess the processor often gets wrong. The threshold gives the mask of
                // a row of at most 64 words.
                int open = -1;
                for (std::size_t group = 0; group < words; group += 64) {
                    std::uint64_t holding = held;
                    if (words > 64) {
                        const std::size_t inGroup = std::min<std::size_t>(64, words - group);
                        holding = 0;
                        for (std::size_t k = 0; k < inGroup; ++k)
                            holding |= std::uint64_t(bits[group + k] != 0) << k;
                    }
                    for (; holding != 0; holding &= holding - 1) {
                        const std::size_t w = group + std::size_t(__builtin_ctzll(holding));
                        const std::uint64_t word = bits[w];
                        std::uint64_t starts = word & ~((word << 1) | bits[std::ptrdiff_t(w) - 1] >> 63);
                        std::uint64_t ends = word & ~((word >> 1) | bits[w + 1] << 63);
                        const int base = int(w) * 64;
                        if (open >= 0) {
                            if (ends == 0)
                                continue;
                            addRun(open, base + __builtin_ctzll(ends));
                            ends &= ends - 1;
                            open = -1;
                        }
                        for (; starts != 0; starts &= starts - 1) {
                            const int y0 = base + __builtin_ctzll(starts);
                            if (ends == 0) {
                                open = y0;
                                break;
                            }
                            addRun(y0, base + __builtin_ctzll(ends));
                            ends &= ends - 1;
                        }
                    }
                }
                *out++ = endMark;
                used = std::size_t(out - here);
                runs = std::size_t(spanOut - spans.data());
            }
            std::swap(previous, current);
            std::swap(previousStart, currentStart);
        }
    }
    regions.flatten();

    // The regions that hold a seed, in the scan's order, become reflections, with the scan's
    // progress: one step after each x of each pass. A region's seed word goes above its number.
    // Regions of too few or too many voxels are left out here rather than made and then removed
    // from the list: most regions of a noisy volume are single voxels.
    // The order by seed word in two steps: counted into one bucket for each x of the two passes,
    // then each bucket, of a few regions, sorted.
    std::vector<std::pair<std::uint64_t, int>> kept;
    const std::size_t columns = std::size_t(sizeX);
    std::vector<std::size_t> bucketEnd(2 * columns + 1, 0);
    const auto bucketOf = [&](std::uint64_t seed) {
        return std::size_t(SeedCode::pass(seed)) * columns + seedCode.scanColumn(seed);
    };
    for (std::size_t r = 0; r < regions.parent.size(); ++r)
        if (regions.parent[r] == int(r) && regions.seeds[r] != SeedCode::kNone)
            kept.emplace_back(regions.seeds[r], int(r));
    // The voxel counts lie in tallies far apart, fetched a few regions ahead.
    std::size_t sized = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k + kTallyPrefetch < kept.size())
            __builtin_prefetch(&regions.tallies[std::size_t(kept[k + kTallyPrefetch].second)]);
        const std::int64_t voxels = regions.tallies[std::size_t(kept[k].second)].voxels;
        if (voxels >= fewestVoxels && voxels <= mostVoxels) {
            ++bucketEnd[bucketOf(kept[k].first) + 1];
            kept[sized++] = kept[k];
        }
    }
    kept.resize(sized);
    for (std::size_t b = 1; b < bucketEnd.size(); ++b)
        bucketEnd[b] += bucketEnd[b - 1];
    std::vector<std::pair<std::uint64_t, int>> found(kept.size());
    {
        std::vector<std::size_t> next(bucketEnd.begin(), bucketEnd.end() - 1);
        for (const auto& region : kept)
            found[next[bucketOf(region.first)]++] = region;
    }
    for (std::size_t b = 0; b + 1 < bucketEnd.size(); ++b)
        std::sort(found.begin() + std::ptrdiff_t(bucketEnd[b]), found.begin() + std::ptrdiff_t(bucketEnd[b + 1]));
    // Where the next voxel of each region's reflection goes (null: the region is not one).
    std::vector<int*> voxelsOf(regions.tallies.size(), nullptr);
    // The reflections whose growth is replayed, and whether only up to the highest value.
    std::vector<std::pair<ReflexOnGrid*, bool>> replays;
    std::size_t at = 0;
    int step = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int ix = pass; ix < sizeX; ix += 2) {
            for (; at < found.size(); ++at) {
                // The tallies are read in the order of the seeds, far apart in memory.
                if (at + kTallyPrefetch < found.size()) {
                    // Both of the tally's lines.
                    const char* ahead =
                        reinterpret_cast<const char*>(&regions.tallies[std::size_t(found[at + kTallyPrefetch].second)]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                const std::uint64_t seed = found[at].first;
                int sx, sy, sz;
                seedCode.coordinates(seed, sx, sy, sz);
                if (SeedCode::pass(seed) != pass || sx != ix)
                    break;
                const RegionTally& tally = regions.tallies[std::size_t(found[at].second)];
                std::unique_ptr<ReflexOnGrid> reflex(
                    ReflexOnGrid::withVoxelRoom(sx, sy, sz, &data, std::size_t(tally.voxels) + kVoxelSlack));
                const ReflexOnGrid::TallyUse use = reflex->takeTally(tally, SeedCode::value(seed));
                if (use != ReflexOnGrid::TallyUse::Complete)
                    replays.emplace_back(reflex.get(), use == ReflexOnGrid::TallyUse::Maximum);
                voxelsOf[std::size_t(found[at].second)] = reflex->voxelRoom();
                // Sized and integrated now, while the reflection is in the cache; a replay
                // integrates again.
                reflex->dropVoxelSlack(std::size_t(tally.voxels));
                reflex->integrate();
                list.push_back(reflex.get());
                reflex.release();
            }
            updateStep(++step);
        }
    }
    // Runs come in index order, so each reflection's voxels do too.
    for (std::size_t r = 0; r < runs; ++r) {
        // Where a run a few ahead writes: the first run of each region writes a line that has left
        // the cache since its reflection was made.
        if (r + kRunsAhead < runs)
            __builtin_prefetch(voxelsOf[std::size_t(regions.parent[std::size_t(runRegions[r + kRunsAhead])])], 1);
        int*& to = voxelsOf[std::size_t(regions.parent[std::size_t(runRegions[r])])];
        if (!to)
            continue;
        const int first = int(spans[r] >> 32);
        const int count = int(spans[r] & 0xffffffffu);
        int i = 0;
#ifdef __SSE2__
        // Whole vectors of 8 indices; the slack behind each region's room takes what lies past
        // its last run.
        const __m128i low = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
        for (; i < count; i += 8) {
            const __m128i index = _mm_add_epi32(low, _mm_set1_epi32(i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), index);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_add_epi32(index, _mm_set1_epi32(4)));
        }
#else
        for (; i < count; ++i)
            to[i] = first + i;
#endif
        to += count;
        // The region's next run writes here again, a few dozen runs later: its line is fetched now.
        __builtin_prefetch(to + 16, 1);
    }
    std::vector<int> order;
    std::vector<std::uint64_t> box;
    for (const auto& replay : replays) {
        replay.first->replayGrowth(grid, mask, replay.second, box, order);
        replay.first->integrate();
    }
}

void FindReflexes::growWithoutMask(const TyxMRCData& data, ReflexVector& list)
{
    const int sizeX = int(data.GetDimSize(0));
    const int sizeY = int(data.GetDimSize(1));
    const int sizeZ = int(data.GetDimSize(2));
    int step = 0;
    for (int parity = 0; parity < 2; ++parity) {
        for (int ix = parity; ix < sizeX; ix += 2) {
            for (int iy = parity; iy < sizeY; iy += 2) {
                for (int iz = parity; iz < sizeZ; iz += 2) {
                    if (VolumeMath::calcIndex(ix, iy, iz, &data) == -1 ||
                        VolumeMath::isZero(ix, iy, iz, &data, nullptr) || list.getReflex(ix, iy, iz))
                        continue;
                    std::unique_ptr<ReflexOnGrid> reflex(new ReflexOnGrid(ix, iy, iz, &data, false, nullptr));
                    list.push_back(reflex.get());
                    reflex.release();
                }
            }
            updateStep(++step);
        }
    }
}
