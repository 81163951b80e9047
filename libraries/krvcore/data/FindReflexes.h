// The 3D reflection search: every face-connected region of voxels at or above the threshold becomes
// one grown reflection; the list is then filtered by size, zero-beam distance and resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class VoxelBits;
class VoxelGrid;

// Seeds are tried on two lattices of step 2 (all coordinates even, then all odd), x outermost and z
// innermost; a region that holds no such voxel is not found. The reflections come in the order in
// which their first seed is met. The search leaves VolumeMath's zero-compare value at the threshold.
class KRV_EXPORT FindReflexes : public TyxProgressObservable {
public:
    FindReflexes() = default;

    // A new list that the caller owns. Without `quiet` the search is announced in the log; the
    // calendar time it took, in whole seconds, is stored through `seconds` when that is not null.
    // A data set that is not a three-dimensional volume of at most 2^31 - 1 voxels, or a null
    // parameter record, gives an empty list and an error message.
    ReflexVector* findAllReflexes(TyxMRCData* data, Parameter* parameter, bool quiet, double* seconds);

private:
    ReflexVector* findAllReflexes(TyxMRCData* data, Parameter* parameter);
    // With the visited mask every voxel is a seed candidate at most once and no list walk is needed.
    // Only regions of fewestVoxels to mostVoxels voxels become reflections.
    void growWithMask(const TyxMRCData& data, VoxelBits& mask, ReflexVector& list, int fewestVoxels,
                      int mostVoxels);
    // Without it (the mask could not be allocated) every seed is looked up in the list.
    void growWithoutMask(const TyxMRCData& data, ReflexVector& list);
};
