#include "krvcore/data/ReflexOnGrid.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <locale>
#include <new>
#include <sstream>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"
#include "krvcore/data/VoxelGrid.h"

// The voxels taken by the growth of one reflection in its constructor: a sparse bit set (so that a
// growth costs memory after its size, not the volume's) and the caller's visited flags, which record
// every voxel taken but the start.
struct ReflexOnGrid::Growth {
    Growth(const TyxMRCData& data, bool markVisited, bool* visited)
        : grid(data), markVisited(markVisited && visited), visited(visited)
    {
    }
    void insertStart(int index, int, int, int) { bits.insert(index); }
    bool test(int index, int, int, int) const { return bits.test(index); }
    void insert(int index, int, int, int)
    {
        bits.insert(index);
        if (markVisited)
            visited[index] = true;
    }

    VoxelGrid grid;
    SparseVoxelBits bits;
    bool markVisited;
    bool* visited;
    std::vector<int> order;
};

void VoxelIndexList::assign(const int* first, const int* last)
{
    const std::size_t count = std::size_t(last - first);
    int* const data = count ? new int[count] : nullptr;
    std::copy(first, last, data);
    release();
    m_data = data;
    m_size = count;
    m_owned = data != nullptr;
}

int* VoxelIndexList::useRoom(int* room, std::size_t capacity)
{
    release();
    m_data = room;
    m_size = capacity;
    return room;
}

void VoxelIndexList::release()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_owned = false;
}

namespace {

// One voxel added to a finished reflection: taken is what its voxel set holds.
struct SingleVoxel {
    ReflexOnGrid& reflex;
    bool markVisited;
    bool* visited;
    std::vector<int>& added;
    bool test(int index, int, int, int) const { return reflex.isInside(index); }
    void insert(int index, int, int, int)
    {
        added.push_back(index);
        if (markVisited && visited)
            visited[index] = true;
    }
};

}  // namespace

ReflexOnGrid::ReflexOnGrid(int x, int y, int z, const TyxMRCData* volume, bool markVisited, bool* visited)
    : Reflex(x, y, z)
{
    initialise(x, y, z, volume);
    if (!VoxelGrid::isSearchable(volume) || VolumeMath::calcIndex(x, y, z, volume) < 0) {
        this->x = this->y = this->z = 0.0;
        for (int d = 0; d < 3; ++d)
            centerOfGravity[d] = weightedSum[d] = 0.0;
        KRVLogger::getInstance()->log("Startvoxel not correct.", KRV::Error, KRV::Information);
        return;
    }
    if (VolumeMath::isZero(x, y, z, volume, nullptr))
        return;
    if (!visited)
        markVisited = false;
    detectReflex(x, y, z, markVisited, visited);
    intensity = totalValue;
}

ReflexOnGrid::ReflexOnGrid(const int* const start, const TyxMRCData* volume, bool markVisited, bool* visited)
    : ReflexOnGrid(start[0], start[1], start[2], volume, markVisited, visited)
{
}

ReflexOnGrid::ReflexOnGrid(int x, int y, int z, const TyxMRCData* volume, StartOnly) : Reflex(x, y, z)
{
    initialise(x, y, z, volume);
}

ReflexOnGrid* ReflexOnGrid::withVoxelRoom(int x, int y, int z, const TyxMRCData* volume, std::size_t room)
{
    static_assert(sizeof(ReflexOnGrid) % alignof(int) == 0, "the voxel room follows the reflection");
    if (room > (std::numeric_limits<std::size_t>::max() - sizeof(ReflexOnGrid)) / sizeof(int))
        throw std::bad_alloc();
    char* const block = static_cast<char*>(::operator new(sizeof(ReflexOnGrid) + room * sizeof(int)));
    // The constructor throws nothing.
    ReflexOnGrid* const reflex = ::new (block) ReflexOnGrid(x, y, z, volume, StartOnly{});
    reflex->sortedPoints.useRoom(reinterpret_cast<int*>(block + sizeof(ReflexOnGrid)), room);
    return reflex;
}

ReflexOnGrid::ReflexOnGrid(const ReflexOnGrid& other) : Reflex(other)
{
    copyFrom(other);
}

ReflexOnGrid& ReflexOnGrid::operator=(const ReflexOnGrid& other)
{
    if (this != &other) {
        Reflex::operator=(other);
        copyFrom(other);
    }
    return *this;
}

ReflexOnGrid::~ReflexOnGrid() = default;

void ReflexOnGrid::initialise(int x, int y, int z, const TyxMRCData* volume)
{
    intensity = 0.0;
    maxValue = 0.0f;
    minValue = std::numeric_limits<float>::infinity();
    centerOfGravity[0] = weightedSum[0] = x;
    centerOfGravity[1] = weightedSum[1] = y;
    centerOfGravity[2] = weightedSum[2] = z;
    minX = maxX = x;
    minY = maxY = y;
    minZ = maxZ = z;
    this->volume = volume;
    totalValue = 0.0f;
}

void ReflexOnGrid::copyFrom(const ReflexOnGrid& other)
{
    std::copy(other.centerOfGravity, other.centerOfGravity + 3, centerOfGravity);
    sortedPoints = other.sortedPoints;
    points.reset(other.points ? new std::set<int>(*other.points) : nullptr);
    maxValue = other.maxValue;
    minValue = other.minValue;
    std::copy(other.weightedSum, other.weightedSum + 3, weightedSum);
    volume = other.volume;
    minX = other.minX;
    maxX = other.maxX;
    minY = other.minY;
    maxY = other.maxY;
    minZ = other.minZ;
    maxZ = other.maxZ;
    totalValue = other.totalValue;
    growth.reset();
}

// The running sums of a growth, held apart from the reflection so that they stay in registers.
struct ReflexOnGrid::Sums {
    double sum[3];
    double weighted[3];
    float total, lowest, highest;
    int maximumAt[3];
    int low[3], high[3];

    // Takes the voxel unless it lies outside the volume, was taken before or is zero; stores its
    // linear index (-1 outside).
    template <class Taken>
    __attribute__((always_inline)) bool take(const VoxelGrid& grid, int x, int y, int z, Taken& taken, int& index)
    {
        if (!grid.contains(x, y, z)) {
            index = -1;
            return false;
        }
        index = grid.index(x, y, z);
        if (taken.test(index, x, y, z))
            return false;
        const short raw = grid.value(x, y, z);
        if (grid.isZero(raw))
            return false;
        taken.insert(index, x, y, z);
        const float value = raw;
        const int c[3] = {x, y, z};
        for (int d = 0; d < 3; ++d) {
            sum[d] += c[d];
            weighted[d] += double(c[d]) * value;
            low[d] = std::min(low[d], c[d]);
            high[d] = std::max(high[d], c[d]);
        }
        total += value;
        if (value < lowest)
            lowest = value;
        if (value > highest) {
            highest = value;
            maximumAt[0] = x;
            maximumAt[1] = y;
            maximumAt[2] = z;
        }
        return true;
    }
};

void ReflexOnGrid::loadSums(Sums& sums) const
{
    const double position[3] = {x, y, z};
    const int low[3] = {minX, minY, minZ};
    const int high[3] = {maxX, maxY, maxZ};
    for (int d = 0; d < 3; ++d) {
        sums.sum[d] = position[d];
        sums.weighted[d] = weightedSum[d];
        sums.maximumAt[d] = int(centerOfGravity[d]);
        sums.low[d] = low[d];
        sums.high[d] = high[d];
    }
    sums.total = totalValue;
    sums.lowest = minValue;
    sums.highest = maxValue;
}

void ReflexOnGrid::storeSums(const Sums& sums)
{
    x = sums.sum[0];
    y = sums.sum[1];
    z = sums.sum[2];
    for (int d = 0; d < 3; ++d) {
        weightedSum[d] = sums.weighted[d];
        centerOfGravity[d] = sums.maximumAt[d];
    }
    setBox(sums.low, sums.high);
    totalValue = sums.total;
    minValue = sums.lowest;
    maxValue = sums.highest;
}

void ReflexOnGrid::setBox(const int low[3], const int high[3])
{
    minX = low[0];
    minY = low[1];
    minZ = low[2];
    maxX = high[0];
    maxY = high[1];
    maxZ = high[2];
}

template <class Taken>
void ReflexOnGrid::grow(const VoxelGrid& grid, int startX, int startY, int startZ, Taken& taken,
                        std::vector<int>& order)
{
    Sums sums;
    growSums(grid, startX, startY, startZ, taken, order, std::numeric_limits<float>::infinity(), sums);
    storeSums(sums);
}

template <class Taken>
void ReflexOnGrid::growSums(const VoxelGrid& grid, int startX, int startY, int startZ, Taken& taken,
                            std::vector<int>& order, float until, Sums& sums)
{
    const int start = grid.index(startX, startY, startZ);
    order.clear();
    order.push_back(start);
    taken.insertStart(start, startX, startY, startZ);

    const float value = grid.value(startX, startY, startZ);
    const int c[3] = {startX, startY, startZ};
    for (int d = 0; d < 3; ++d) {
        sums.sum[d] = c[d];
        sums.weighted[d] = double(c[d]) * value;
        sums.maximumAt[d] = sums.low[d] = sums.high[d] = c[d];
    }
    sums.total = sums.lowest = sums.highest = value;

    // Breadth first: `order` is the queue, and the order of the six neighbours decides which voxel
    // is reached first, which matters for ties of the maximum and for the float sum of the values.
    // A voxel's neighbours taken after the first highest value change nothing of where it lies.
    for (std::size_t head = 0; head < order.size() && sums.highest < until; ++head) {
        int cx, cy, cz, index;
        grid.coordinates(order[head], cx, cy, cz);
        if (sums.take(grid, cx - 1, cy, cz, taken, index))
            order.push_back(index);
        if (sums.take(grid, cx + 1, cy, cz, taken, index))
            order.push_back(index);
        if (sums.take(grid, cx, cy - 1, cz, taken, index))
            order.push_back(index);
        if (sums.take(grid, cx, cy + 1, cz, taken, index))
            order.push_back(index);
        if (sums.take(grid, cx, cy, cz - 1, taken, index))
            order.push_back(index);
        if (sums.take(grid, cx, cy, cz + 1, taken, index))
            order.push_back(index);
    }
}

namespace {

// The voxels of a region taken once more in the order of the growth: the mask holds the region's
// voxels not taken yet (a voxel of another region is never next to one of this region), and taking
// a voxel clears its bit.
struct RegionReplay {
    VoxelBits& untaken;
    bool test(int index, int, int, int) const { return !untaken.test(index); }
    void insert(int index, int, int, int) { untaken.erase(index); }
    void insertStart(int index, int, int, int) { untaken.erase(index); }
};

// The same in a bit set over the region's bounding box, laid out as the volume is (z, then x,
// then y): the words of a compact region lie together, where the volume's mask spreads them over
// a slice. A voxel outside the box is no voxel of the region, so it counts as taken.
class BoxReplay {
public:
    BoxReplay(std::vector<std::uint64_t>& words, const int low[3], const int high[3])
        : m_words(words),
          m_lowX(low[0]),
          m_lowY(low[1]),
          m_lowZ(low[2]),
          m_width(std::int64_t(high[0]) - low[0] + 1),
          m_height(std::int64_t(high[1]) - low[1] + 1),
          m_depth(std::int64_t(high[2]) - low[2] + 1)
    {
        m_words.assign(std::size_t((bits(m_width, m_height, m_depth) + 63) / 64), 0);
    }
    static std::int64_t bits(std::int64_t width, std::int64_t height, std::int64_t depth)
    {
        return width * height * depth;
    }

    void mark(int x, int y, int z)
    {
        const std::int64_t at = local(x, y, z);
        m_words[std::size_t(at >> 6)] |= std::uint64_t(1) << (at & 63);
    }
    bool test(int, int x, int y, int z) const
    {
        // One unsigned comparison a coordinate: below the box wraps round to far above it.
        if (std::uint64_t(std::int64_t(x) - m_lowX) >= std::uint64_t(m_width) ||
            std::uint64_t(std::int64_t(y) - m_lowY) >= std::uint64_t(m_height) ||
            std::uint64_t(std::int64_t(z) - m_lowZ) >= std::uint64_t(m_depth))
            return true;
        const std::int64_t at = local(x, y, z);
        return !((m_words[std::size_t(at >> 6)] >> (at & 63)) & 1u);
    }
    void insert(int, int x, int y, int z)
    {
        const std::int64_t at = local(x, y, z);
        m_words[std::size_t(at >> 6)] &= ~(std::uint64_t(1) << (at & 63));
    }
    void insertStart(int index, int x, int y, int z) { insert(index, x, y, z); }

private:
    std::int64_t local(int x, int y, int z) const
    {
        return ((std::int64_t(z) - m_lowZ) * m_width + (std::int64_t(x) - m_lowX)) * m_height + (std::int64_t(y) - m_lowY);
    }

    std::vector<std::uint64_t>& m_words;
    int m_lowX, m_lowY, m_lowZ;
    std::int64_t m_width, m_height, m_depth;
};

// A bounding box of more bits than this (64 a voxel, and a few words for small regions) is marked
// in the volume's mask instead: a long thin diagonal region spans a box of many empty words.
constexpr std::int64_t kBitsPerVoxelInBox = 64;
constexpr std::int64_t kBoxBitsForAnyRegion = 4096;

// Below these every partial sum of a growth is a whole number that the sum's type holds exactly,
// so any order of growth gives the same sum.
constexpr std::int64_t kExactInFloat = std::int64_t(1) << 24;
constexpr double kExactInDouble = 9007199254740992.0;  // 2^53

}  // namespace

ReflexOnGrid::TallyUse ReflexOnGrid::takeTally(const RegionTally& tally, int startValue)
{
    // The replay finds the region in its bounding box, whatever the tally decides.
    setBox(tally.low, tally.high);
    // Coordinates are never negative. When every coordinate times every magnitude sums to less
    // than 2^53, every partial sum of the growth is exact in a double, and the sums taken modulo
    // 2^64 are the true ones.
    const double largestCoordinate = std::max({tally.high[0], tally.high[1], tally.high[2]});
    const bool sumsExact = tally.magnitudes <= kExactInFloat &&
                           largestCoordinate * double(tally.magnitudes) < kExactInDouble &&
                           largestCoordinate * double(tally.voxels) < kExactInDouble;
    if (!sumsExact)
        return TallyUse::Growth;
    // The growth keeps the first of equal highest values it meets, and it meets the start first.
    const bool startIsHighest = startValue == tally.highest;
    const bool highestDecided = tally.highestCount == 1 || startIsHighest;
    Sums sums;
    for (int d = 0; d < 3; ++d) {
        sums.sum[d] = double(tally.coordinates[d]);
        sums.weighted[d] = double(std::int64_t(tally.weighted[d]));
        // Where the growth decides, the start stays here for the replay to begin from.
        sums.maximumAt[d] = highestDecided && !startIsHighest ? tally.highestAt[d] : int(centerOfGravity[d]);
        sums.low[d] = tally.low[d];
        sums.high[d] = tally.high[d];
    }
    sums.total = float(tally.values);
    sums.lowest = float(tally.lowest);
    sums.highest = float(tally.highest);
    storeSums(sums);
    return highestDecided ? TallyUse::Complete : TallyUse::Maximum;
}

void ReflexOnGrid::replayGrowth(const VoxelGrid& grid, VoxelBits& mask, bool maximumOnly,
                                std::vector<std::uint64_t>& box, std::vector<int>& order)
{
    // The start as the StartOnly constructor left it: takeTally keeps it where the highest value
    // lies, which is all a replay of the highest value changes.
    const int start[3] = {int(centerOfGravity[0]), int(centerOfGravity[1]), int(centerOfGravity[2])};
    const int low[3] = {minX, minY, minZ};
    const int high[3] = {maxX, maxY, maxZ};
    const std::int64_t boxBits = BoxReplay::bits(std::int64_t(high[0]) - low[0] + 1, std::int64_t(high[1]) - low[1] + 1,
                                                 std::int64_t(high[2]) - low[2] + 1);
    const auto replay = [&](auto& taken) {
        if (!maximumOnly) {
            grow(grid, start[0], start[1], start[2], taken, order);
            return;
        }
        Sums sums;
        growSums(grid, start[0], start[1], start[2], taken, order, maxValue, sums);
        for (int d = 0; d < 3; ++d)
            centerOfGravity[d] = sums.maximumAt[d];
    };
    if (boxBits <= kBitsPerVoxelInBox * std::int64_t(sortedPoints.size()) + kBoxBitsForAnyRegion) {
        BoxReplay taken(box, low, high);
        for (int index : sortedPoints) {
            int vx, vy, vz;
            grid.coordinates(index, vx, vy, vz);
            taken.mark(vx, vy, vz);
        }
        replay(taken);
        return;
    }
    // The growth reads the mask only at the region's voxels and at their face neighbours inside
    // the volume (whose bits cannot change its course: a neighbour outside the region is zero).
    // Those words are cleared first, so that no word is read before it was written.
    const std::int64_t total = std::int64_t(grid.sizeX()) * grid.sizeY() * grid.sizeZ();
    const std::int64_t steps[3] = {1, grid.sizeY(), std::int64_t(grid.sizeX()) * grid.sizeY()};
    for (int index : sortedPoints) {
        mask.clearWordOf(index);
        for (const std::int64_t step : steps) {
            if (index - step >= 0)
                mask.clearWordOf(index - step);
            if (index + step < total)
                mask.clearWordOf(index + step);
        }
    }
    for (int index : sortedPoints)
        mask.insert(index);
    RegionReplay taken{mask};
    replay(taken);
}

void ReflexOnGrid::updateDimensions(int vx, int vy, int vz)
{
    minX = std::min(minX, vx);
    maxX = std::max(maxX, vx);
    minY = std::min(minY, vy);
    maxY = std::max(maxY, vy);
    minZ = std::min(minZ, vz);
    maxZ = std::max(maxZ, vz);
}

namespace {

// The voxels in index order. The linear index orders voxels by z, then x, then y, and so does the
// position inside the bounding box: marking each voxel in a bit set over the box and reading the
// set bits back gives the sorted list in linear time. A box that is mostly empty (a long thin
// region) is sorted by comparison instead.
std::vector<int> sortedByIndex(const VoxelGrid& grid, const std::vector<int>& voxels, const int low[3],
                               const int high[3])
{
    const std::int64_t width = high[0] - low[0] + 1;
    const std::int64_t height = high[1] - low[1] + 1;
    const std::int64_t depth = high[2] - low[2] + 1;
    const std::int64_t box = width * height * depth;
    std::vector<int> sorted;
    if (voxels.size() < 16 || box / 32 > std::int64_t(voxels.size())) {
        sorted.assign(voxels.begin(), voxels.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::vector<std::uint64_t> bits(std::size_t((box + 63) / 64), 0);
    for (int index : voxels) {
        int x, y, z;
        grid.coordinates(index, x, y, z);
        const std::int64_t local = ((z - low[2]) * width + (x - low[0])) * height + (y - low[1]);
        bits[std::size_t(local >> 6)] |= std::uint64_t(1) << (local & 63);
    }
    sorted.reserve(voxels.size());
    for (std::size_t w = 0; w < bits.size(); ++w) {
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
            const std::int64_t local = std::int64_t(w) * 64 + __builtin_ctzll(word);
            const std::int64_t row = local / height;
            const int z = int(row / width) + low[2];
            const int x = int(row % width) + low[0];
            const int y = int(local % height) + low[1];
            sorted.push_back(grid.index(x, y, z));
        }
    }
    return sorted;
}

}  // namespace

void ReflexOnGrid::keepVoxels(const VoxelGrid& grid, const std::vector<int>& order)
{
    // The bounding box holds every voxel taken (it may be wider when voxels were there before).
    const int low[3] = {minX, minY, minZ};
    const int high[3] = {maxX, maxY, maxZ};
    std::vector<int> taken = sortedByIndex(grid, order, low, high);
    if (points) {
        points->insert(taken.begin(), taken.end());
    } else if (sortedPoints.empty()) {
        sortedPoints.assign(taken.data(), taken.data() + taken.size());
    } else {
        std::vector<int> both;
        both.reserve(sortedPoints.size() + taken.size());
        std::set_union(sortedPoints.begin(), sortedPoints.end(), taken.begin(), taken.end(),
                       std::back_inserter(both));
        sortedPoints.assign(both.data(), both.data() + both.size());
    }
}

void ReflexOnGrid::detectReflex(int startX, int startY, int startZ, bool markVisited, bool* visited)
{
    if (!VoxelGrid::isSearchable(volume))
        return;
    growth.reset(new Growth(*volume, markVisited, visited));
    if (!growth->grid.contains(startX, startY, startZ)) {
        growth.reset();
        return;
    }
    // Voxels the reflection holds already are not taken twice.
    if (points) {
        for (int index : *points)
            growth->bits.insert(index);
    } else {
        for (int index : sortedPoints)
            growth->bits.insert(index);
    }
    grow(growth->grid, startX, startY, startZ, *growth, growth->order);
    keepVoxels(growth->grid, growth->order);
    growth.reset();
}

bool ReflexOnGrid::add(int vx, int vy, int vz, int* index, bool markVisited, bool* visited)
{
    int ignored;
    if (!index)
        index = &ignored;
    if (!VoxelGrid::isSearchable(volume)) {
        *index = -1;
        return false;
    }
    const VoxelGrid grid(*volume);
    std::vector<int> added;
    SingleVoxel taken{*this, markVisited, visited, added};
    Sums sums;
    loadSums(sums);
    if (!sums.take(grid, vx, vy, vz, taken, *index))
        return false;
    storeSums(sums);
    keepVoxels(grid, added);
    return true;
}

std::set<int>::const_iterator ReflexOnGrid::getBeginPoint()
{
    return getPoints()->cbegin();
}

std::set<int>::const_iterator ReflexOnGrid::getEndPoint()
{
    return getPoints()->cend();
}

bool ReflexOnGrid::isInside(int index) const
{
    if (points)
        return points->count(index) != 0;
    return std::binary_search(sortedPoints.begin(), sortedPoints.end(), index);
}

bool ReflexOnGrid::isInside(int vx, int vy, int vz) const
{
    if (!VoxelGrid::isSearchable(volume))
        return false;
    const std::int64_t index = VolumeMath::calcIndex(vx, vy, vz, volume);
    return index >= 0 && isInside(int(index));
}

int ReflexOnGrid::getNumberOfVoxels() const
{
    return int(points ? points->size() : sortedPoints.size());
}

std::set<int>* ReflexOnGrid::getPoints()
{
    if (!points) {
        points.reset(new std::set<int>(sortedPoints.begin(), sortedPoints.end()));
        sortedPoints.release();
    }
    return points.get();
}

double ReflexOnGrid::getWeightedCenter(int dimension) const
{
    if (dimension < 0 || dimension > 2 || getNumberOfVoxels() == 0)
        return 0.0;
    return weightedSum[dimension] / totalValue;
}

double ReflexOnGrid::getCenterOfGravity(int dimension) const
{
    return dimension >= 0 && dimension <= 2 ? centerOfGravity[dimension] : 0.0;
}

void ReflexOnGrid::getCenterOfGravity(double& cx, double& cy, double& cz) const
{
    cx = centerOfGravity[0];
    cy = centerOfGravity[1];
    cz = centerOfGravity[2];
}

double ReflexOnGrid::getCenter(int dimension, int code) const
{
    switch (code) {
    case 1:
        return getCenterOfGravity(dimension);
    case 2:
        return getCenter(dimension);
    case 3:
        return getWeightedCenter(dimension);
    default:
        return 0.0;
    }
}

double ReflexOnGrid::getCenter(int dimension) const
{
    const int count = getNumberOfVoxels();
    if (count == 0)
        return 0.0;
    switch (dimension) {
    case 0:
        return x / count;
    case 1:
        return y / count;
    case 2:
        return z / count;
    default:
        return 0.0;
    }
}

void ReflexOnGrid::getCenter(double& cx, double& cy, double& cz) const
{
    cx = getCenter(0);
    cy = getCenter(1);
    cz = getCenter(2);
}

void ReflexOnGrid::print() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    const auto triple = [&out](double a, double b, double c) { out << "[" << a << "," << b << "," << c << "]"; };
    out << "---------- Information about reflection ----------" << std::endl;
    out << "Max. value: " << maxValue << std::endl;
    out << "Min value: " << minValue << std::endl;
    out << "Width (in voxels): " << getWidth() << std::endl;
    out << "Hieght (in voxels): " << getHeight() << std::endl;
    out << "Depth (in voxels): " << getDepth() << std::endl;
    out << "Volume (in voxels): " << getNumberOfVoxels() << std::endl;
    out << "Center of gravity: ";
    triple(centerOfGravity[0], centerOfGravity[1], centerOfGravity[2]);
    out << std::endl << "Arithmetical mean: ";
    triple(getCenter(0), getCenter(1), getCenter(2));
    out << std::endl << "Weighted arithmetical mean: ";
    triple(getWeightedCenter(0), getWeightedCenter(1), getWeightedCenter(2));
    out << std::endl;
    out << "HKL: [" << h << "," << k << "," << l << "]" << std::endl;
    out << "Intensity: " << intensity << std::endl;
    out << std::string(50, '-') << std::endl;
    std::cout << out.str() << std::flush;
}
