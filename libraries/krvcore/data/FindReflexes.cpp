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
        growWithMask(*data, *mask, *list);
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
// (pass 1), then by x, y and z: packed into one key that orders alike (31 bits a coordinate);
// with its value, which decides the centre on a tie.
struct Seed {
    using Key = unsigned __int128;
    Key key;
    int value;

    static Key keyOf(int pass, int x, int y, int z)
    {
        return Key(unsigned(pass)) << 93 | Key(unsigned(x)) << 62 | Key(unsigned(y)) << 31 | unsigned(z);
    }
    int pass() const { return int(key >> 93); }
    int x() const { return int((key >> 62) & 0x7fffffff); }
    int y() const { return int((key >> 31) & 0x7fffffff); }
    int z() const { return int(key & 0x7fffffff); }
};
const Seed kNoSeed = {Seed::keyOf(2, 0, 0, 0), 0};

// The runs of one row of the sweep: y0..y1 not zero, `id` their number in the sweep.
struct RowRun {
    int y0, y1, id;
};

// Bit y % 64 of words[y / 64] tells whether row[y] is not zero (at least `limit`); bits past
// the row's end are 0.
void nonZeroBits(const short* row, int size, int limit, std::uint64_t* words)
{
    int base = 0;
#ifdef __SSE2__
    // 16 comparisons at a time; limit lies within the 16-bit range here.
    const __m128i bound = _mm_set1_epi16(short(limit));
    for (; base + 64 <= size; base += 64) {
        // Most words of a sparse volume hold nothing: their maximum says so in fewer steps.
        __m128i highest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
        for (int k = 8; k < 64; k += 8)
            highest = _mm_max_epi16(highest, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k)));
        if (_mm_movemask_epi8(_mm_cmplt_epi16(highest, bound)) == 0xffff) {
            words[base / 64] = 0;
            continue;
        }
        std::uint64_t word = 0;
        for (int k = 0; k < 64; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k + 8));
            const __m128i below = _mm_packs_epi16(_mm_cmplt_epi16(a, bound), _mm_cmplt_epi16(b, bound));
            word |= std::uint64_t(~unsigned(_mm_movemask_epi8(below)) & 0xffffu) << k;
        }
        words[base / 64] = word;
    }
#endif
    for (; base < size; base += 64) {
        std::uint64_t word = 0;
        for (int k = 0; k < 64 && base + k < size; ++k)
            word |= std::uint64_t(int(row[base + k]) >= limit) << k;
        words[base / 64] = word;
    }
}

// Regions of face-connected runs as they are found in memory order: a forest of runs whose roots
// are each region's first run, and for each root the region's tally and first seed. A run that
// touches no earlier one starts a tally of its own; joined regions add up into the earlier root.
struct Regions {
    std::vector<int> parent;   // per run
    std::vector<int> tallyOf;  // per run: its region's tally while it is a root
    std::vector<RegionTally> tallies;
    std::vector<Seed> seeds;

    int find(int r)
    {
        while (parent[std::size_t(r)] != r) {
            parent[std::size_t(r)] = parent[std::size_t(parent[std::size_t(r)])];
            r = parent[std::size_t(r)];
        }
        return r;
    }
    // Joins the regions of roots a and b; returns the root of both.
    int join(int a, int b)
    {
        if (a == b)
            return a;
        const int root = std::min(a, b), other = std::max(a, b);
        parent[std::size_t(other)] = root;
        const std::size_t kept = std::size_t(tallyOf[std::size_t(root)]);
        const std::size_t gone = std::size_t(tallyOf[std::size_t(other)]);
        tallies[kept].add(tallies[gone]);
        if (seeds[gone].key < seeds[kept].key)
            seeds[kept] = seeds[gone];
        return root;
    }
    // Run (x, y0..y1, z) of `row` with its values, joined with the region of every run that
    // `touching` hands to the function it is given.
    template <class Touching>
    void add(int x, int z, int y0, int y1, const short* row, Touching touching)
    {
        const int id = int(parent.size());
        parent.push_back(id);
        tallyOf.push_back(-1);
        int root = -1;
        touching([&](int other) {
            const int r = find(other);
            root = root < 0 ? r : join(root, r);
        });
        if (root < 0) {
            root = id;
            tallyOf[std::size_t(id)] = int(tallies.size());
            tallies.emplace_back();
            seeds.push_back(kNoSeed);
        } else {
            parent[std::size_t(id)] = root;
        }
        const std::size_t t = std::size_t(tallyOf[std::size_t(root)]);
        tallies[t].add(x, z, y0, y1, RunValues(row, y0, y1));
        // The run's first voxel on a seed lattice.
        const int pass = x & 1;
        if ((z & 1) == pass) {
            const int y = y0 + ((y0 & 1) != pass ? 1 : 0);
            const Seed::Key key = Seed::keyOf(pass, x, y, z);
            if (y <= y1 && key < seeds[t].key)
                seeds[t] = {key, row[y]};
        }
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
void FindReflexes::growWithMask(const TyxMRCData& data, VoxelBits& mask, ReflexVector& list)
{
    const VoxelGrid grid(data);
    const int limit = grid.firstNonZero();
    Regions regions;
    std::vector<std::uint64_t> spans;  // per run: first index in the high half, length in the low
    if (limit <= std::numeric_limits<short>::max()) {
        // Room for two runs a row and a new region every fourth row saves the copies of growing
        // vectors; pages never written cost nothing.
        const std::size_t rows = std::size_t(grid.sizeX()) * std::size_t(grid.sizeZ());
        regions.parent.reserve(2 * rows);
        regions.tallyOf.reserve(2 * rows);
        spans.reserve(2 * rows);
        regions.tallies.reserve(rows / 4);
        regions.seeds.reserve(rows / 4);
        std::vector<std::uint64_t> bits(std::size_t(grid.sizeY() + 63) / 64);
        // The runs of the previous slice and of this one, row by row (rowStart has one more: the end).
        std::vector<RowRun> previous, current;
        std::vector<std::size_t> previousStart(std::size_t(grid.sizeX()) + 1, 0), currentStart(previousStart);
        for (int z = 0; z < grid.sizeZ(); ++z) {
            current.clear();
            for (int x = 0; x < grid.sizeX(); ++x) {
                const std::size_t first = current.size();
                currentStart[std::size_t(x)] = first;
                const short* row = grid.row(x, z);
                nonZeroBits(row, grid.sizeY(), limit, bits.data());
                // Neighbours in the previous row and slice, walked along with this row's runs.
                std::size_t besideAt = x > 0 ? currentStart[std::size_t(x) - 1] : first;
                const std::size_t besideEnd = first;
                std::size_t belowAt = z > 0 ? previousStart[std::size_t(x)] : 0;
                const std::size_t belowEnd = z > 0 ? previousStart[std::size_t(x) + 1] : 0;
                const auto addRun = [&](int y0, int y1) {
                    const auto touching = [&](auto join) {
                        const auto walk = [&](const std::vector<RowRun>& runs, std::size_t& at, std::size_t end) {
                            while (at < end && runs[at].y1 < y0)
                                ++at;
                            for (std::size_t n = at; n < end && runs[n].y0 <= y1; ++n)
                                join(runs[n].id);
                        };
                        walk(current, besideAt, besideEnd);
                        walk(previous, belowAt, belowEnd);
                    };
                    const int id = int(regions.parent.size());
                    regions.add(x, z, y0, y1, row, touching);
                    current.push_back({y0, y1, id});
                    spans.push_back(std::uint64_t(grid.index(x, y0, z)) << 32 | std::uint32_t(y1 - y0 + 1));
                };
                // A run starts at a set bit whose lower neighbour is clear and ends at a set bit
                // whose upper neighbour is clear; the neighbours of a word's edge bits lie in the
                // words beside it.
                int open = 0;
                for (std::size_t w = 0; w < bits.size(); ++w) {
                    const std::uint64_t word = bits[w];
                    if (word == 0)
                        continue;
                    const std::uint64_t lower = w > 0 ? bits[w - 1] >> 63 : 0;
                    const std::uint64_t upper = w + 1 < bits.size() ? bits[w + 1] << 63 : 0;
                    const std::uint64_t starts = word & ~((word << 1) | lower);
                    const std::uint64_t ends = word & ~((word >> 1) | upper);
                    const int base = int(w) * 64;
                    for (std::uint64_t events = starts | ends; events != 0; events &= events - 1) {
                        const int bit = __builtin_ctzll(events);
                        const std::uint64_t one = std::uint64_t(1) << bit;
                        if (starts & one)
                            open = base + bit;
                        if (ends & one)
                            addRun(open, base + bit);
                    }
                }
            }
            currentStart[std::size_t(grid.sizeX())] = current.size();
            std::swap(previous, current);
            std::swap(previousStart, currentStart);
        }
    }

    // The regions that hold a seed, in the scan's order, become reflections, with the scan's
    // progress: one step after each x of each pass.
    std::vector<int> found;  // tallies of roots
    for (std::size_t r = 0; r < regions.parent.size(); ++r)
        if (regions.parent[r] == int(r) && regions.seeds[std::size_t(regions.tallyOf[r])].pass() < 2)
            found.push_back(regions.tallyOf[r]);
    std::sort(found.begin(), found.end(), [&regions](int a, int b) {
        return regions.seeds[std::size_t(a)].key < regions.seeds[std::size_t(b)].key;
    });
    std::vector<ReflexOnGrid*> reflexOf(regions.tallies.size(), nullptr);
    std::vector<ReflexOnGrid*> replays;
    std::size_t at = 0;
    int step = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int ix = pass; ix < grid.sizeX(); ix += 2) {
            for (; at < found.size(); ++at) {
                const std::size_t t = std::size_t(found[at]);
                const Seed& s = regions.seeds[t];
                if (s.pass() != pass || s.x() != ix)
                    break;
                std::unique_ptr<ReflexOnGrid> reflex(
                    new ReflexOnGrid(s.x(), s.y(), s.z(), &data, ReflexOnGrid::StartOnly{}));
                if (!reflex->takeTally(regions.tallies[t], s.value))
                    replays.push_back(reflex.get());
                reflexOf[t] = reflex.get();
                list.push_back(reflex.get());
                reflex.release();
            }
            updateStep(++step);
        }
    }
    // Every run points at an earlier run or is a root itself, so one pass in run order leaves each
    // pointing at its root.
    for (std::size_t r = 0; r < regions.parent.size(); ++r)
        regions.parent[r] = regions.parent[std::size_t(regions.parent[r])];
    // Runs come in index order, so each reflection's voxels do too.
    for (std::size_t r = 0; r < spans.size(); ++r) {
        ReflexOnGrid* reflex = reflexOf[std::size_t(regions.tallyOf[std::size_t(regions.parent[r])])];
        if (reflex)
            reflex->appendVoxels(int(spans[r] >> 32), int(spans[r] & 0xffffffffu));
    }
    std::vector<int> order;
    for (ReflexOnGrid* reflex : replays)
        reflex->replayGrowth(grid, mask, order);
    for (ReflexOnGrid* reflex : reflexOf)
        if (reflex)
            reflex->integrate();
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
