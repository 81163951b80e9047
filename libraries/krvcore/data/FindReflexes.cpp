#include "krvcore/data/FindReflexes.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/ReflexOnGrid.h"
#include "krvcore/data/VolumeMath.h"
#include "krvcore/data/VoxelGrid.h"

namespace {

// Rows are looked at in blocks of this many values; a block whose maximum lies below the threshold
// (most blocks of a sparse volume) holds no seed. The fixed length lets the compiler take the
// maximum with vector instructions. Even, so that a block starts on the parity of its first value.
constexpr int kBlock = 32;

short blockMaximum(const short* values)
{
    short highest = std::numeric_limits<short>::min();
    for (int k = 0; k < kBlock; ++k)
        highest = values[k] > highest ? values[k] : highest;
    return highest;
}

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

// The scan visits the lattice voxels x by x as the plain scan does, but looks at each x plane slice
// by slice (a slice row is contiguous in memory), skips rows without any voxel above the threshold
// and then takes the seeds of the plane in scan order (y, then z). A seed that is marked lies in a
// reflection found before: every voxel of a reflection is marked, and two regions never touch, so an
// unmarked voxel that is not zero cannot lie in an earlier reflection and the list walk of the plain
// scan could never succeed.
void FindReflexes::growWithMask(const TyxMRCData& data, VoxelBits& mask, ReflexVector& list)
{
    const VoxelGrid grid(data);
    std::vector<std::uint64_t> seeds;
    std::vector<int> order;
    int step = 0;
    for (int parity = 0; parity < 2; ++parity) {
        for (int ix = parity; ix < grid.sizeX(); ix += 2) {
            seeds.clear();
            for (int z = parity; z < grid.sizeZ(); z += 2)
                collectSeeds(grid, ix, z, parity, seeds);
            std::sort(seeds.begin(), seeds.end());
            for (std::uint64_t seed : seeds) {
                const int y = int(seed >> 32);
                const int z = int(seed & 0xffffffffu);
                if (mask.test(grid.index(ix, y, z)))
                    continue;
                std::unique_ptr<ReflexOnGrid> reflex(new ReflexOnGrid(ix, y, z, &data, ReflexOnGrid::StartOnly{}));
                reflex->grow(grid, ix, y, z, mask, order);
                reflex->keepVoxels(grid, order);
                reflex->integrate();
                list.push_back(reflex.get());
                reflex.release();
            }
            updateStep(++step);
        }
    }
}

void FindReflexes::collectSeeds(const VoxelGrid& grid, int x, int z, int parity, std::vector<std::uint64_t>& seeds)
{
    const int limit = grid.firstNonZero();
    if (limit > std::numeric_limits<short>::max())
        return;
    const short* row = grid.row(x, z);
    const auto take = [&](int y) {
        if (!grid.isZero(row[y]))
            seeds.push_back(std::uint64_t(y) << 32 | std::uint32_t(z));
    };
    int first = 0;
    for (; first + kBlock <= grid.sizeY(); first += kBlock) {
        if (blockMaximum(row + first) < limit)
            continue;
        for (int y = first + parity; y < first + kBlock; y += 2)
            take(y);
    }
    for (int y = first + parity; y < grid.sizeY(); y += 2)
        take(y);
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
