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

// Room past each reflection's voxels for a last vector of 8 indices.
constexpr std::size_t kVoxelSlack = 8;

// The runs of one row of the sweep: y0..y1 not zero, `id` a run of the same region, the root of
// the region when the run was added (the nearest start for a later find).
struct RowRun {
    int y0, y1, id;
};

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
        // The tally of a joined region is no region's any more: it holds no seed.
        seeds[gone] = kNoSeed;
        return root;
    }
    // Joins the region of run `other` into `root` (-1: no region yet); returns the root of both.
    int unite(int root, int other)
    {
        const int r = find(other);
        return root < 0 ? r : join(root, r);
    }
    // Run (x, y0..y1, z) of `row` with its values, in the region of `root` (the root of the runs
    // it touches) or, when that is -1, in a region of its own.
    __attribute__((always_inline)) void add(int x, int z, int y0, int y1, const short* row, int rowSize, int root)
    {
        const int id = int(parent.size());
        if (root < 0) {
            root = id;
            tallyOf.push_back(int(tallies.size()));
            tallies.emplace_back();
            seeds.push_back(kNoSeed);
        } else {
            tallyOf.push_back(-1);
        }
        parent.push_back(root);
        const std::size_t t = std::size_t(tallyOf[std::size_t(root)]);
#ifdef __SSE2__
        // Most runs are short and far enough from the row's end for one load of 8 values.
        if (y1 - y0 < 8 && y0 + 8 <= rowSize)
            tallies[t].add(x, z, y0, y1, shortRunValues(row, y0, y1));
        else
#endif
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
        const VoxelRowBits::Kernel rowBits = VoxelRowBits::fastest();
        std::vector<std::uint64_t> bits(std::size_t(grid.sizeY() + 63) / 64);
        // The runs of the previous slice and of this one, row by row, each row's runs closed by an
        // end mark that stops the walks below; a slice's list starts with one, the row before the
        // first and the slice before the first have no runs.
        const RowRun endMark = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1};
        std::vector<RowRun> previous(1, endMark), current;
        std::vector<std::size_t> previousStart(std::size_t(grid.sizeX()), 0), currentStart(previousStart);
        for (int z = 0; z < grid.sizeZ(); ++z) {
            current.assign(1, endMark);
            for (int x = 0; x < grid.sizeX(); ++x) {
                currentStart[std::size_t(x)] = current.size();
                const short* row = grid.row(x, z);
                rowBits(row, grid.sizeY(), limit, bits.data());
                // Neighbours in the previous row and slice, walked along with this row's runs.
                std::size_t besideAt = x > 0 ? currentStart[std::size_t(x) - 1] : 0;
                std::size_t belowAt = previousStart[std::size_t(x)];
                const auto addRun = [&](int y0, int y1) __attribute__((always_inline)) {
                    int root = -1;
                    while (current[besideAt].y1 < y0)
                        ++besideAt;
                    for (std::size_t n = besideAt; current[n].y0 <= y1; ++n)
                        root = regions.unite(root, current[n].id);
                    while (previous[belowAt].y1 < y0)
                        ++belowAt;
                    for (std::size_t n = belowAt; previous[n].y0 <= y1; ++n)
                        root = regions.unite(root, previous[n].id);
                    const int id = int(regions.parent.size());
                    regions.add(x, z, y0, y1, row, grid.sizeY(), root);
                    current.push_back({y0, y1, root < 0 ? id : root});
                    spans.push_back(std::uint64_t(grid.index(x, y0, z)) << 32 | std::uint32_t(y1 - y0 + 1));
                };
                // A run starts at a set bit whose lower neighbour is clear and ends at a set bit
                // whose upper neighbour is clear; the neighbours of a word's edge bits lie in the
                // words beside it. In a word the k-th start and the k-th end make a run, but for a
                // run still open from the word before (its end comes first) and one that goes on
                // into the next word (its start has no end here).
                int open = -1;
                for (std::size_t w = 0; w < bits.size(); ++w) {
                    const std::uint64_t word = bits[w];
                    if (word == 0)
                        continue;
                    const std::uint64_t lower = w > 0 ? bits[w - 1] >> 63 : 0;
                    const std::uint64_t upper = w + 1 < bits.size() ? bits[w + 1] << 63 : 0;
                    std::uint64_t starts = word & ~((word << 1) | lower);
                    std::uint64_t ends = word & ~((word >> 1) | upper);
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
                current.push_back(endMark);
            }
            std::swap(previous, current);
            std::swap(previousStart, currentStart);
        }
    }

    // The regions that hold a seed, in the scan's order, become reflections, with the scan's
    // progress: one step after each x of each pass.
    std::vector<int> found;  // tallies of regions with a seed
    for (std::size_t t = 0; t < regions.seeds.size(); ++t)
        if (regions.seeds[t].pass() < 2)
            found.push_back(int(t));
    std::sort(found.begin(), found.end(), [&regions](int a, int b) {
        return regions.seeds[std::size_t(a)].key < regions.seeds[std::size_t(b)].key;
    });
    // Where the next voxel of each region's reflection goes (null: the region is not one).
    std::vector<int*> voxelsOf(regions.tallies.size(), nullptr);
    std::vector<ReflexOnGrid*> replays;
    std::vector<ReflexOnGrid*> reflexAt;  // the list's reflections, owned by the list
    std::vector<std::size_t> tallyAt;     // the tally of each
    reflexAt.reserve(found.size());
    tallyAt.reserve(found.size());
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
                voxelsOf[t] = reflex->voxelRoom(std::size_t(regions.tallies[t].voxels), kVoxelSlack);
                list.push_back(reflex.get());
                reflexAt.push_back(reflex.get());
                tallyAt.push_back(t);
                reflex.release();
            }
            updateStep(++step);
        }
    }
    // Every run points at an earlier run or is a root itself, so one pass in run order leaves each
    // pointing at its root. Runs come in index order, so each reflection's voxels do too.
    for (std::size_t r = 0; r < spans.size(); ++r) {
        regions.parent[r] = regions.parent[std::size_t(regions.parent[r])];
        int*& to = voxelsOf[std::size_t(regions.tallyOf[std::size_t(regions.parent[r])])];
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
            const __m128i at = _mm_add_epi32(low, _mm_set1_epi32(i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), at);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_add_epi32(at, _mm_set1_epi32(4)));
        }
#else
        for (; i < count; ++i)
            to[i] = first + i;
#endif
        to += count;
    }
    for (std::size_t i = 0; i < reflexAt.size(); ++i)
        reflexAt[i]->dropVoxelSlack(std::size_t(regions.tallies[tallyAt[i]].voxels));
    std::vector<int> order;
    for (ReflexOnGrid* reflex : replays)
        reflex->replayGrowth(grid, mask, order);
    for (ReflexOnGrid* reflex : reflexAt)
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
