// What an MRC reader makes of a file before it allocates anything: the data mode and the length rules.
#pragma once

#include <cstdint>
#include <string>

#include "krvcore/data/MRCHeaderCodec.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"

namespace MRCReadPlan {

// The system reads 16-bit integer voxels: mode 1 (signed) and mode 6 (unsigned, whose values above
// 32767 are saturated there). A file of any other mode is refused, naming its mode, also when its
// length happens to fit 16-bit voxels: reinterpreted, its voxels would be read as wrong values.
//
// The bytes after the data offset must be the announced voxel bytes. A file may end early (an
// acquisition that stopped): whole slices missing are read as 0, while at least half of the
// announced voxel bytes follow the header. A header that promises more than twice what the file
// holds is refused before any allocation, so that no file makes a reader allocate more than about
// twice its own length. Any other length (a slice cut inside, bytes left over, an extended header
// whose length moves the data off the slice grid) means the voxels are not where the header says:
// the file is refused with the counts.
enum Verdict {
    Read,           // read as 16-bit voxels
    SizesInvalid,   // a size is not positive, or the voxel count does not fit in 64 bits
    ForeignMode,    // a data mode whose voxels the system does not read
    TooShort,       // less than half of the announced voxel bytes follow the header
    TooManyVoxels,  // more voxels than a data set's array can hold
    WrongLength,    // the bytes after the data offset are neither the voxels nor whole slices fewer
};

struct Plan {
    Verdict verdict = SizesInvalid;
    MRCHeaderCodec::FileLayout layout{};
    std::int64_t voxelBytes = -1;      // the 16-bit voxel bytes the header announces
    std::int64_t availableBytes = 0;   // bytes from the first voxel to the end of the file
    bool unsignedValues = false;       // mode 6
};

KRV_EXPORT Plan planReading(const mrcH& header, std::int64_t fileLength);

// Bytes of nx * ny * nz voxels of a data mode: 1 per voxel for mode 0, 2 for modes 1, 6 and 12, 4 for
// modes 2 and 3, 8 for mode 4, half a byte for mode 101 (rows padded to whole bytes). -1 for another
// mode or sizes that cannot be held.
KRV_EXPORT std::int64_t voxelBytesInMode(const mrcH& header, std::int32_t mode);

// The texts of the readers, the same for data sets and float volumes.
KRV_EXPORT std::string refusalText(const Plan& plan, const mrcH& header, const std::string& fileName);
KRV_EXPORT std::string saturationText(std::int64_t count, const std::string& fileName);

// Mode 6 values above 32767 arrive as negative int16: they become 32767. Returns how many did.
KRV_EXPORT std::int64_t saturateUnsigned(std::int16_t* values, std::int64_t count);

}  // namespace MRCReadPlan
