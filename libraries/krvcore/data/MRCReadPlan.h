// What an MRC reader makes of a file before it allocates anything: the data mode and the length rules.
#pragma once

#include <cstdint>
#include <string>

#include "krvcore/data/MRCHeaderCodec.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"

namespace MRCReadPlan {

// The system reads 16-bit integer voxels: mode 1 (signed) and mode 6 (unsigned; a file with counts
// above 32767 is read divided by a power of two, see unsignedShift). A file of any other mode is refused, naming its mode, also when its
// length happens to fit 16-bit voxels: reinterpreted, its voxels would be read as wrong values.
//
// The bytes after the data offset must be the announced voxel bytes. A file may end early (an
// acquisition that stopped): whole slices missing are read as 0, while at least half of the
// announced voxel bytes follow the header. The same length comes from a complete file whose
// extended-header length is too large by whole slices (its slices then read shifted), so the
// readers name what they assumed and the counts (missingSlicesText). A header that promises more than twice what the file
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
    BigEndian,      // not readable little-endian, and its machine stamp says big-endian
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
// For a file whose extended header is not laid out as this system's records
// (MRCHeaderCodec::resolveLayout): what is not read and why. Empty for any other file.
KRV_EXPORT std::string foreignRecordsText(const Plan& plan, const mrcH& header, const std::string& fileName);
// For a file read with whole slices missing: which slices are read as zero, and the counts behind
// that assumption. Empty when no slice is missing.
KRV_EXPORT std::string missingSlicesText(const Plan& plan, const mrcH& header, const std::string& fileName);

// Mode 6 counts above 32767 do not fit a data set's signed 16-bit values. Clipped, the strongest
// reflections would lose their intensity; instead every count is divided by the smallest power of
// two that brings the largest within 32767 (shifted right, so 65535 gives 32767): the proportions
// are kept to within one unit. The shift for the largest count of a file, 0 when it fits.
KRV_EXPORT int unsignedShift(std::uint16_t largestCount);
// The same rule for any values that are written as the 16-bit integers of their truncation: the
// smallest shift whose division brings `lowest` and `highest` (finite) within -32768 to 32767.
KRV_EXPORT int int16Shift(double lowest, double highest);
// Mode 6 counts, held as the int16 of their bits, become count >> shift.
KRV_EXPORT void scaleUnsigned(std::int16_t* values, std::int64_t count, int shift);
// What the user is told of a file read so: the largest count, the factor and what it means.
KRV_EXPORT std::string unsignedScalingText(std::uint16_t largestCount, int divisor, const std::string& fileName);

}  // namespace MRCReadPlan
