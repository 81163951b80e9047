// What an MRC reader makes of a file before it allocates anything: the data mode and the length rules.
#pragma once

#include <cstdint>
#include <string>

#include "krvcore/data/MRCHeaderCodec.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"

namespace MRCReadPlan {

// The system reads 16-bit integer voxels: mode 1 (signed) and mode 6 (unsigned, whose values above
// 32767 are saturated there). A file of another mode is read all the same when its length fits
// 16-bit voxels (the mode word is often wrong), and refused when its length fits its own mode's
// voxels and not 16-bit ones.
//
// A file may end early (an acquisition that stopped): it is read and the missing voxels are 0, but
// only while at least half of the announced voxel bytes follow the header. A header that promises
// more than twice what the file holds is refused before any allocation, so that no file makes a
// reader allocate more than about twice its own length.
enum Verdict {
    Read,          // read as 16-bit voxels
    SizesInvalid,  // a size is not positive, or the voxel count does not fit in 64 bits
    ForeignMode,   // the length fits the voxels of the declared mode and not 16-bit ones
    TooShort,      // less than half of the announced voxel bytes follow the header
};

struct Plan {
    Verdict verdict = SizesInvalid;
    MRCHeaderCodec::FileLayout layout{};
    std::int64_t voxelBytes = -1;      // the 16-bit voxel bytes the header announces
    std::int64_t availableBytes = 0;   // bytes from the first voxel to the end of the file
    bool otherMode = false;            // the mode is neither 1 nor 6 but the file is read as 16-bit
    bool unsignedValues = false;       // mode 6
};

KRV_EXPORT Plan planReading(const mrcH& header, std::int64_t fileLength);

// Bytes of nx * ny * nz voxels of a data mode: 1 per voxel for mode 0, 2 for modes 1, 6 and 12, 4 for
// modes 2 and 3, 8 for mode 4, half a byte for mode 101 (rows padded to whole bytes). -1 for another
// mode or sizes that cannot be held.
KRV_EXPORT std::int64_t voxelBytesInMode(const mrcH& header, std::int32_t mode);

// The texts of the readers, the same for data sets and float volumes.
KRV_EXPORT std::string refusalText(const Plan& plan, const mrcH& header, const std::string& fileName);
KRV_EXPORT std::string otherModeText(const mrcH& header, const std::string& fileName);
KRV_EXPORT std::string saturationText(std::int64_t count, const std::string& fileName);

// Mode 6 values above 32767 arrive as negative int16: they become 32767. Returns how many did.
KRV_EXPORT std::int64_t saturateUnsigned(std::int16_t* values, std::int64_t count);

}  // namespace MRCReadPlan
