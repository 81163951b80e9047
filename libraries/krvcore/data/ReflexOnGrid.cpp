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
    void insertStart(int index) { bits.insert(index); }
    bool test(int index) const { return bits.test(index); }
    void insert(int index)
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
    bool test(int index) const { return reflex.isInside(index); }
    void insert(int index)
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
        if (taken.test(index))
            return false;
        const short raw = grid.value(x, y, z);
        if (grid.isZero(raw))
            return false;
        taken.insert(index);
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
    minX = sums.low[0];
    minY = sums.low[1];
    minZ = sums.low[2];
    maxX = sums.high[0];
    maxY = sums.high[1];
    maxZ = sums.high[2];
    totalValue = sums.total;
    minValue = sums.lowest;
    maxValue = sums.highest;
}

template <class Taken>
void ReflexOnGrid::grow(const VoxelGrid& grid, int startX, int startY, int startZ, Taken& taken,
                        std::vector<int>& order)
{
    const int start = grid.index(startX, startY, startZ);
    order.clear();
    order.push_back(start);
    taken.insertStart(start);

    const float value = grid.value(startX, startY, startZ);
    Sums sums;
    const int c[3] = {startX, startY, startZ};
    for (int d = 0; d < 3; ++d) {
        sums.sum[d] = c[d];
        sums.weighted[d] = double(c[d]) * value;
        sums.maximumAt[d] = sums.low[d] = sums.high[d] = c[d];
    }
    sums.total = sums.lowest = sums.highest = value;

    // Breadth first: `order` is the queue, and the order of the six neighbours decides which voxel
    // is reached first, which matters for ties of the maximum and for the float sum of the values.
    for (std::size_t head = 0; head < order.size(); ++head) {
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
    storeSums(sums);
}

namespace {

// The voxels of a region taken once more in the order of the growth: the mask holds the region's
// voxels not taken yet (a voxel of another region is never next to one of this region), and taking
// a voxel clears its bit.
struct RegionReplay {
    VoxelBits& untaken;
    bool test(int index) const { return !untaken.test(index); }
    void insert(int index) { untaken.erase(index); }
    void insertStart(int index) { untaken.erase(index); }
};

// Below these every partial sum of a growth is a whole number that the sum's type holds exactly,
// so any order of growth gives the same sum.
constexpr std::int64_t kExactInFloat = std::int64_t(1) << 24;
constexpr double kExactInDouble = 9007199254740992.0;  // 2^53

}  // namespace

bool ReflexOnGrid::takeTally(const RegionTally& tally, int startValue)
{
    // The start as the StartOnly constructor left it.
    const int start[3] = {int(x), int(y), int(z)};
    // Coordinates are never negative. When every coordinate times every magnitude sums to less
    // than 2^53, every partial sum of the growth is exact in a double, and the sums taken modulo
    // 2^64 are the true ones.
    const double largestCoordinate = std::max({tally.high[0], tally.high[1], tally.high[2]});
    const bool sumsExact = tally.magnitudes <= kExactInFloat &&
                           largestCoordinate * double(tally.magnitudes) < kExactInDouble &&
                           largestCoordinate * double(tally.voxels) < kExactInDouble;
    // The growth keeps the first of equal highest values it meets, and it meets the start first.
    const bool startIsHighest = startValue == tally.highest;
    if (!sumsExact || (tally.highestCount != 1 && !startIsHighest))
        return false;
    Sums sums;
    for (int d = 0; d < 3; ++d) {
        sums.sum[d] = double(tally.coordinates[d]);
        sums.weighted[d] = double(std::int64_t(tally.weighted[d]));
        sums.maximumAt[d] = startIsHighest ? start[d] : tally.highestAt[d];
        sums.low[d] = tally.low[d];
        sums.high[d] = tally.high[d];
    }
    sums.total = float(tally.values);
    sums.lowest = float(tally.lowest);
    sums.highest = float(tally.highest);
    storeSums(sums);
    return true;
}

void ReflexOnGrid::replayGrowth(const VoxelGrid& grid, VoxelBits& mask, std::vector<int>& order)
{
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
    RegionReplay replay{mask};
    grow(grid, int(x), int(y), int(z), replay, order);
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
