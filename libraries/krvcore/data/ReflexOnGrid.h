// A reflection grown in a volume: the face-connected voxels at or above the threshold around a
// start voxel, with its three centres, value range, bounding box and integrated intensity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "krvcore/data/Reflex.h"
#include "tyxcore/TyxExport.h"

class TyxMRCData;
class VoxelBits;
class VoxelGrid;
struct RegionTally;

// Centre codes: 1 the voxel with the highest value, 2 the arithmetic mean of the voxel positions,
// 3 their mean weighted by the voxel values. The inherited x, y, z hold the sums of the voxel
// coordinates; the means are taken on access.
//
// The voxels are held as a sorted array of linear indices (4 bytes a voxel, so that a threshold at
// the background, which makes one region of the whole volume, stays affordable). getPoints hands out
// the ordered set that callers expect; it is built on first request and from then on is the
// reflection's voxel set.
// The sorted voxel indices of a reflection: in a block of their own, or in room that the owner of
// the list provides and frees (the search's reflections keep their voxels in their own block).
class VoxelIndexList {
public:
    VoxelIndexList() = default;
    VoxelIndexList(const VoxelIndexList& other) { assign(other.begin(), other.end()); }
    VoxelIndexList& operator=(const VoxelIndexList& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    ~VoxelIndexList() { release(); }

    const int* begin() const { return m_data; }
    const int* end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // The values of [first, last), which may not lie in this list.
    void assign(const int* first, const int* last);
    // Room for `capacity` values (their values unset) that the owner keeps: the list never frees it.
    int* useRoom(int* room, std::size_t capacity);
    // Keeps the first `count` values; requires count <= size().
    void shorten(std::size_t count) { m_size = count; }
    // Empty, with its block freed.
    void release();

private:
    int* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_owned = false;
};

class KRV_EXPORT ReflexOnGrid : public Reflex {
public:
    // Grows the reflection from the start voxel. `visited` is the caller's array of one flag per
    // voxel (by linear index), or null; with `markVisited` every voxel taken except the start is
    // flagged there. The flags only record: they do not stop the growth.
    ReflexOnGrid(int x, int y, int z, const TyxMRCData* volume, bool markVisited, bool* visited);
    ReflexOnGrid(const int* const start, const TyxMRCData* volume, bool markVisited, bool* visited);
    // Both copies refer to the same volume.
    ReflexOnGrid(const ReflexOnGrid& other);
    ReflexOnGrid& operator=(const ReflexOnGrid& other);
    ~ReflexOnGrid() override;
    // Every reflection is freed as a block of the global operator new, also those the search makes
    // with room for their voxels behind them; a plain new takes the global one too, named here so
    // that the compiler sees the pair.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }

    float getMaxValue() const { return maxValue; }
    float getMinValue() const { return minValue; }
    const TyxMRCData* getVolume() const { return volume; }

    // Mean position weighted by the voxel values; 0.0 for a reflection without voxels.
    double getWeightedCenter(int dimension) const;
    double getWeightedCenterInX() const { return getWeightedCenter(0); }
    double getWeightedCenterInY() const { return getWeightedCenter(1); }
    double getWeightedCenterInZ() const { return getWeightedCenter(2); }

    // Despite the name, the position of the voxel with the highest value (the first one reached on
    // a tie).
    double getCenterOfGravity(int dimension) const;
    double getCenterOfGravityInX() const { return centerOfGravity[0]; }
    double getCenterOfGravityInY() const { return centerOfGravity[1]; }
    double getCenterOfGravityInZ() const { return centerOfGravity[2]; }
    void getCenterOfGravity(double& x, double& y, double& z) const;

    // Bounding box sizes in voxels.
    double getWidth() const { return maxX - minX + 1; }
    double getHeight() const { return maxY - minY + 1; }
    double getDepth() const { return maxZ - minZ + 1; }

    bool isInside(int index) const;
    void integrate() { intensity = totalValue; }
    void getDimensions(double, double, double) {}

    // Writes the description to standard output.
    void print() const;

    // Code 1, 2 or 3 as above; any other code gives 0.0.
    double getCenter(int dimension, int code) const override;
    // Arithmetic mean; 0.0 for a reflection without voxels.
    double getCenter(int dimension) const override;
    void getCenter(double& x, double& y, double& z) const override;
    double getCenterInX() const override { return getCenter(0); }
    double getCenterInY() const override { return getCenter(1); }
    double getCenterInZ() const override { return getCenter(2); }
    bool isInside(int x, int y, int z) const override;
    int getNumberOfVoxels() const override;
    // Kept by the reflection.
    std::set<int>* getPoints() override;

protected:
    // The breadth-first growth over the six face neighbours from the start voxel.
    void detectReflex(int x, int y, int z, bool markVisited, bool* visited);
    // Takes one voxel unless it lies outside the volume, is taken already or is zero; stores its
    // linear index (-1 outside) through `index`.
    bool add(int x, int y, int z, int* index, bool markVisited, bool* visited);
    void updateDimensions(int x, int y, int z);
    std::set<int>::const_iterator getBeginPoint();
    std::set<int>::const_iterator getEndPoint();

private:
    friend class FindReflexes;

    struct Growth;
    struct Sums;
    struct StartOnly {};
    // The starting state of a growth at a valid start, before any voxel is taken.
    ReflexOnGrid(int x, int y, int z, const TyxMRCData* volume, StartOnly);
    // The same in one block with room for `room` voxels behind the reflection, which is its voxel
    // set: the search makes a reflection and its voxels with one allocation. Freed by delete.
    static ReflexOnGrid* withVoxelRoom(int x, int y, int z, const TyxMRCData* volume, std::size_t room);

    // The growth itself, shared by the constructors and the search. `taken` records the voxels of
    // this reflection (insert returns false for a voxel taken already); `order` receives the voxels
    // in the order they were taken and then serves as the queue.
    template <class Taken>
    void grow(const VoxelGrid& grid, int x, int y, int z, Taken& taken, std::vector<int>& order);
    // The same, into `sums`, stopping once the highest value taken reaches `until`.
    template <class Taken>
    void growSums(const VoxelGrid& grid, int x, int y, int z, Taken& taken, std::vector<int>& order, float until,
                  Sums& sums);

    // What a region's whole-number tally gives of the search's reflection.
    enum class TallyUse {
        Complete,  // everything
        Maximum,   // all but the voxel of the highest value, which a tie leaves to the order of growth
        Growth,    // nothing: a float sum rounds, so the order of growth decides the sums
    };
    // The search's reflection, a face-connected region of voxels that are not zero, in three
    // steps: its sums from the region's whole-number tally as grow would take them from the start
    // (x, y, z) of this reflection, whose value is startValue, as far as the tally decides them;
    // room for its voxels, which the caller writes there in index order; and where the tally left
    // something to the order of growth, the growth replayed in its own order over those voxels
    // (`maximumOnly` for TallyUse::Maximum: only until it meets the highest value). The replay
    // marks the voxels in a bit set over the bounding box, or, for a box that is mostly empty, in
    // `mask` (no voxel of another region touches them; the mask need not be clear before: the
    // replay clears the words it reads). `box` and `order` are the caller's, reused.
    TallyUse takeTally(const RegionTally& tally, int startValue);
    // The voxel room of withVoxelRoom: the caller may write past the region's last voxel while it
    // writes whole vectors, and then cuts the set to the region's size.
    int* voxelRoom() { return const_cast<int*>(sortedPoints.begin()); }
    void dropVoxelSlack(std::size_t count) { sortedPoints.shorten(count); }
    void replayGrowth(const VoxelGrid& grid, VoxelBits& mask, bool maximumOnly, std::vector<std::uint64_t>& box,
                      std::vector<int>& order);
    void loadSums(Sums& sums) const;
    void storeSums(const Sums& sums);
    void setBox(const int low[3], const int high[3]);
    // Makes the voxels taken in `order` the reflection's voxel set.
    void keepVoxels(const VoxelGrid& grid, const std::vector<int>& order);
    void copyFrom(const ReflexOnGrid& other);
    void initialise(int x, int y, int z, const TyxMRCData* volume);

    double centerOfGravity[3];
    VoxelIndexList sortedPoints;            // the voxel set while `points` is not built
    std::unique_ptr<std::set<int>> points;  // the voxel set once getPoints was called
    float maxValue;
    float minValue;
    double weightedSum[3];
    const TyxMRCData* volume;
    int minX, maxX, minY, maxY, minZ, maxZ;
    float totalValue;
    std::unique_ptr<Growth> growth;  // only while the constructor grows the reflection
};
