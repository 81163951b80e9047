/*
 * Converts between voxel coordinates, linear indices and points measured from the volume centre,
 * and reads voxel values behind bounds checks. The index overload of getValueOfVoxel splits its
 * index into coordinates and hands them to the checked overload, which isZero also uses. The
 * functions keep no state except the zero-compare value, which the whole process shares.
 */
#include "krvcore/data/VolumeMath.h"

#include <cmath>
#include <limits>

#include "krvcore/data/TyxMRCData.h"

namespace {
constexpr int kOutsideIndex = 2147483647;
constexpr double kOutsideCoordinate = 2147483647.0;
}  // namespace

float VolumeMath::s_zeroCompareValue = 25.0f;

float VolumeMath::getZeroCompareValue()
{
    return s_zeroCompareValue;
}

void VolumeMath::setZeroCompareValue(double value)
{
    // A VoxelGrid copies this value when it is built, so a later change reaches isZero here but
    // not existing grids.
    s_zeroCompareValue = static_cast<float>(value);
}

bool VolumeMath::inside(int x, int y, int z, const TyxMRCData* data)
{
    return x >= 0 && y >= 0 && z >= 0 && unsigned(x) < data->GetDimSize(0) && unsigned(y) < data->GetDimSize(1) &&
           unsigned(z) < data->GetDimSize(2);
}

std::int64_t VolumeMath::calcIndex(int x, int y, int z, const TyxMRCData* data)
{
    if (!inside(x, y, z, data))
        return -1;
    // Widened to 64 bits before multiplying. With sizes 4, 5, 3, voxel (2, 3, 1) gives 5 * 2 + 3 +
    // 20 = 33.
    const std::int64_t size0 = data->GetDimSize(0);
    const std::int64_t size1 = data->GetDimSize(1);
    return size1 * x + y + size0 * size1 * z;
}

void VolumeMath::calcVoxelCoordinates(std::int64_t index, const TyxMRCData* data, int* out)
{
    // Inverse of calcIndex without a range check; sizes 0 and 1 must not be zero. With sizes 4, 5,
    // 3, index 33 leaves rest 13, hence (2, 3, 1).
    const std::int64_t size1 = data->GetDimSize(1);
    const std::int64_t layer = std::int64_t(data->GetDimSize(0)) * size1;
    const std::int64_t rest = index % layer;
    out[0] = int(rest / size1);
    out[1] = int(rest % size1);
    out[2] = int(index / layer);
}

float VolumeMath::getValueOfVoxel(int x, int y, int z, const TyxMRCData* data)
{
    if (!inside(x, y, z, data))
        return std::numeric_limits<float>::min();
    return data->GetValue(unsigned(x), unsigned(y), unsigned(z));
}

float VolumeMath::getValueOfVoxel(std::int64_t index, const TyxMRCData* data)
{
    if (index < 0 || index >= std::int64_t(data->GetDataSize()))
        return 0.0f;
    int c[3];
    calcVoxelCoordinates(index, data, c);
    return getValueOfVoxel(c[0], c[1], c[2], data);
}

bool VolumeMath::isZero(int x, int y, int z, const TyxMRCData* data, float* value)
{
    const float v = getValueOfVoxel(x, y, z, data);
    if (value)
        *value = v;
    // A voxel outside the volume counts as zero under the initial compare value.
    return v < s_zeroCompareValue;
}

void VolumeMath::getVoxelCoordinates(const double* p, const TyxMRCData* data, int* out)
{
    for (unsigned k = 0; k < 3; ++k) {
        const double size = data->GetDimSize(k);
        const double index = std::floor(p[k] + 0.5) + double(data->GetDimSize(k) / 2);
        // Decided in double, so that no point far outside (or not a number) is converted to int.
        out[k] = index >= 0.0 && index < size ? int(index) : kOutsideIndex;
    }
}

void VolumeMath::getSubVoxelCoordinates(const double* p, const TyxMRCData* data, double* out)
{
    for (unsigned k = 0; k < 3; ++k) {
        const double size = data->GetDimSize(k);
        // With size 4, p = 1.5 gives 3.5, still inside, while getVoxelCoordinates rounds it to 4,
        // outside.
        const double coordinate = double(data->GetDimSize(k) / 2) + p[k];
        out[k] = coordinate >= 0.0 && coordinate < size ? coordinate : kOutsideCoordinate;
    }
}
