// Voxel coordinates, voxel indices and centred coordinates of a data set, and the background test of a voxel.
#pragma once

#include <cstdint>

#include "tyxcore/TyxExport.h"

class TyxMRCData;

// Voxel (x, y, z) is the data set's three-coordinate element: x along dimension 0, y along dimension 1,
// z along dimension 2, each bounded by the size of the dimension it indexes. Its voxel index is
// (size1 * x + y) + size0 * size1 * z, the place of the voxel in the chunks laid end to end; for square
// images that is the long-standing (size1 * z + x) * size0 + y. Indices are 64-bit, so that every voxel
// of a large volume has one. Coordinates outside the volume are reported by sentinel values.
class KRV_EXPORT VolumeMath {
public:
    static float getZeroCompareValue();
    static void setZeroCompareValue(double value);

    // -1 outside the volume.
    static std::int64_t calcIndex(int x, int y, int z, const TyxMRCData* data);
    static void calcVoxelCoordinates(std::int64_t index, const TyxMRCData* data, int* out);

    // The smallest positive normal float outside the volume.
    static float getValueOfVoxel(int x, int y, int z, const TyxMRCData* data);
    // 0.0 for an index outside the volume.
    static float getValueOfVoxel(std::int64_t index, const TyxMRCData* data);
    // Whether the voxel lies below the zero-compare value (strictly); value receives it when not null.
    static bool isZero(int x, int y, int z, const TyxMRCData* data, float* value);

    // A point relative to the volume centre as voxel indices: floor(p + 0.5) + size / 2 per dimension,
    // 2147483647 for an index outside the volume.
    static void getVoxelCoordinates(const double* p, const TyxMRCData* data, int* out);
    // The same without rounding: size / 2 + p, 2147483647.0 outside.
    static void getSubVoxelCoordinates(const double* p, const TyxMRCData* data, double* out);

private:
    static bool inside(int x, int y, int z, const TyxMRCData* data);

    static float s_zeroCompareValue;
};
