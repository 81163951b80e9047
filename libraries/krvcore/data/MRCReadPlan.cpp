// What an MRC reader makes of a file before it allocates anything: the data mode and the length rules.
#include "krvcore/data/MRCReadPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

namespace MRCReadPlan {
namespace {

// Wording for the refusal message. A mode named here need not be readable: planLittleEndian
// accepts 1 and 6 alone.
std::string modeDescription(std::int32_t mode)
{
    switch (mode) {
    case 0:
        return "8-bit integers";
    case 1:
        return "16-bit integers";
    case 2:
        return "32-bit floats";
    case 3:
        return "complex 16-bit integers";
    case 4:
        return "complex 32-bit floats";
    case 6:
        return "unsigned 16-bit integers";
    case 12:
        return "16-bit floats";
    case 101:
        return "4-bit integers";
    default:
        return "unknown to this program";
    }
}

std::string modeText(std::int32_t mode)
{
    return joinText("MRC data mode ", mode, " (", modeDescription(mode), ")");
}

std::string sizesText(const mrcH& h)
{
    return joinText(h.nx, " x ", h.ny, " x ", h.nz);
}

}  // namespace

std::int64_t voxelBytesInMode(const mrcH& header, std::int32_t mode)
{
    const std::int64_t bytes16 = MRCHeaderCodec::voxelBytes(header);
    if (bytes16 < 0)
        return -1;
    // voxelBytes counts two bytes per voxel, so half of it is the exact number of voxels.
    const std::int64_t count = bytes16 / 2;
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    switch (mode) {
    case 0:
        return count;
    case 1:
    case 6:
    case 12:
        return bytes16;
    case 2:
    case 3:
        // Four bytes per voxel, mode 3 being a pair of 16-bit integers. The limit is divided,
        // because multiplying first could overflow.
        return count <= largest / 4 ? 4 * count : -1;
    case 4:
        return count <= largest / 8 ? 8 * count : -1;
    case 101:
        // Two voxels share a byte and each row is rounded up to whole bytes: nx = 5 takes 3 bytes.
        // The result does not exceed the voxel count, so it needs no overflow check.
        return (std::int64_t(header.nx) + 1) / 2 * header.ny * header.nz;
    default:
        return -1;
    }
}

namespace {
// Judges the file as little-endian. The checks run from the header alone to the file length, and
// the first that fails sets the verdict, so an oversized header is reported as TooManyVoxels even
// if its mode is foreign too.
Plan planLittleEndian(const mrcH& header, std::int64_t fileLength)
{
    Plan plan;
    plan.layout = MRCHeaderCodec::resolveLayout(header, fileLength);
    plan.voxelBytes = MRCHeaderCodec::voxelBytes(header);
    // Zero when the file ends before its first voxel.
    plan.availableBytes = std::max<std::int64_t>(0, fileLength - plan.layout.dataOffset);
    // The plan keeps the verdict it was created with. Past this point nx, ny and nz are positive,
    // so the division by nz below is defined.
    if (plan.voxelBytes < 0)
        return plan;
    if (std::uint64_t(plan.voxelBytes / 2) > TyxArray<short>::kMaxElementCount) {
        plan.verdict = TooManyVoxels;
        return plan;
    }
    if (header.mode != 1 && header.mode != 6) {
        plan.verdict = ForeignMode;
        return plan;
    }
    // Mode 6 has the same voxel size as mode 1, so the length rules below serve both; the flag
    // tells them apart.
    plan.unsignedValues = header.mode == 6;
    // voxelBytes is even: half of it is exact.
    if (plan.availableBytes < plan.voxelBytes / 2) {
        // For 10 slices of 20000 bytes, 99999 bytes are too short, while 100000 are exactly five
        // slices and pass as Read.
        plan.verdict = TooShort;
        return plan;
    }
    const std::int64_t sliceBytes = plan.voxelBytes / header.nz;
    const std::int64_t missing = plan.voxelBytes - plan.availableBytes;
    // Whole slices may be missing at the end, anything else is refused. With 10 slices of 20000
    // bytes, 160000 bytes lack 40000 and are read; 170000 lack 30000 and are not. A file longer
    // than announced makes missing negative and is refused as well.
    plan.verdict = missing >= 0 && missing % sliceBytes == 0 ? Read : WrongLength;
    return plan;
}

// The machine stamp of big-endian writers: 0x11 0x11 (and two bytes that say nothing more).
bool bigEndianStamp(const mrcH& header)
{
    return static_cast<unsigned char>(header.stamp[0]) == 0x11 && static_cast<unsigned char>(header.stamp[1]) == 0x11;
}

std::string stampText(const mrcH& header)
{
    char text[32];
    // The casts matter where char is signed: a byte such as 0xFF would otherwise be widened as a
    // negative int and print as eight digits. The text takes 19 characters and the end mark.
    std::snprintf(text, sizeof text, "0x%02X 0x%02X 0x%02X 0x%02X", static_cast<unsigned char>(header.stamp[0]),
                  static_cast<unsigned char>(header.stamp[1]), static_cast<unsigned char>(header.stamp[2]),
                  static_cast<unsigned char>(header.stamp[3]));
    return text;
}
}  // namespace

Plan planReading(const mrcH& header, std::int64_t fileLength)
{
    // The sizes and layout come from this little-endian reading even if the verdict then becomes
    // BigEndian; refusalText therefore quotes just the stamp for such a file.
    Plan plan = planLittleEndian(header, fileLength);
    // Bytes that fit the file exactly when read little-endian are little-endian whatever the stamp
    // says; only a file that cannot be read so is taken at its stamp's word.
    if (plan.verdict != Read && bigEndianStamp(header))
        plan.verdict = BigEndian;
    return plan;
}

std::string refusalText(const Plan& plan, const mrcH& header, const std::string& fileName)
{
    switch (plan.verdict) {
    case ForeignMode:
        return "ERROR: The file " + fileName + " holds " + sizesText(header) + " voxels of " + modeText(header.mode) +
               "; only 16-bit integer data (modes 1 and 6) can be read.";
    case TooManyVoxels:
        return joinText("ERROR: The MRC header of ", fileName, " gives ", sizesText(header), " = ", plan.voxelBytes / 2,
                        " voxels, more than the ", TyxArray<short>::kMaxElementCount,
                        " a data set can hold; it is not read.");
    case WrongLength:
        // Dividing by nz below is defined, because planLittleEndian gives this verdict after the
        // sizes have proved positive.
        return joinText("ERROR: The file ", fileName, " holds ", plan.availableBytes, " bytes after its first ",
                        plan.layout.dataOffset, " (header and extended header of ", header.next, " bytes), but its header announces ",
                        plan.voxelBytes, " bytes of ", sizesText(header), " 16-bit voxels (or whole slices of ",
                        plan.voxelBytes / header.nz, " bytes fewer); it is not read (damaged header or file).");
    case TooShort:
        return joinText("ERROR: The file ", fileName, " holds ", plan.availableBytes, " bytes of voxels, less than half of the ",
                        plan.voxelBytes, " its header announces for ", sizesText(header),
                        " 16-bit voxels; it is not read (damaged header or file).");
    case SizesInvalid:
        return "ERROR: The MRC header of " + fileName + " gives the sizes " + sizesText(header) +
               ", which describe no data set.";
    case BigEndian:
        return "ERROR: The file " + fileName + " is a big-endian MRC file (machine stamp " + stampText(header) +
               "); only little-endian MRC files (machine stamp 0x44 0x44 0x00 0x00 or 0x44 0x41 0x00 0x00) can be "
               "read. It is not read; convert it to little-endian byte order first.";
    // A readable file has no refusal, so the text is empty; slices missing from it are reported by
    // missingSlicesText.
    case Read:
        break;
    }
    return std::string();
}

std::string missingSlicesText(const Plan& plan, const mrcH& header, const std::string& fileName)
{
    // A complete file needs no message, and one that is refused gets its text from refusalText.
    if (plan.verdict != Read || plan.availableBytes >= plan.voxelBytes)
        return std::string();
    const std::int64_t sliceBytes = plan.voxelBytes / header.nz;
    // Exact, since the verdict Read admits whole slices only: 160000 bytes in slices of 20000 give
    // 8 held, and 2 of 10 missing.
    const std::int64_t held = plan.availableBytes / sliceBytes;
    const std::int64_t missing = std::int64_t(header.nz) - held;
    std::string text = joinText("ERROR: The file ", fileName, " holds ", plan.availableBytes, " bytes of voxels after its first ",
                                plan.layout.dataOffset, " (header and extended header of ", header.next, " bytes): ", held,
                                " of the ", header.nz, " slices of ", sliceBytes, " bytes its header announces for ",
                                sizesText(header), " 16-bit voxels. Assumed: ");
    text += missing == 1 ? std::string("the last slice is missing and read as zero.")
                         : joinText("the last ", missing, " slices are missing and read as zero.");
    // The file cannot tell a cut acquisition from an extended-header length too large by whole
    // slices: every extended header at least that long may be the wrong part, also one taken up by
    // the records read from it (a damaged length makes voxels look like records).
    const std::int64_t records = MRCHeaderCodec::RECORD_BYTES * plan.layout.recordCount;
    // The second explanation is offered only if the extended header could contain the missing
    // bytes. With 40000 bytes missing, next = 50000 qualifies and next = 1520 does not.
    if (std::int64_t(header.next) >= missing * sliceBytes)
        text += joinText(" If instead the extended header's length (next = ", header.next, " bytes, ",
                         records > 0 ? joinText("of which ", records, " were read as slice records")
                                     : std::string("without slice records"),
                         ") is too large by ", missing * sliceBytes, " bytes, every slice is read shifted by ", missing,
                         ".");
    return text;
}

std::string foreignRecordsText(const Plan& plan, const mrcH& header, const std::string& fileName)
{
    if (!plan.layout.foreignRecords)
        return std::string();
    // A negative nz would otherwise put a negative byte count into the message.
    const std::int64_t recordBytes = MRCHeaderCodec::RECORD_BYTES * std::int64_t(std::max<std::int32_t>(header.nz, 0));
    // An empty type means the layout was judged foreign by its size, so the message explains the
    // size; otherwise it names the word found.
    const std::string type = MRCHeaderCodec::foreignExtendedHeaderType(header);
    const std::string kind = type.empty() ? joinText(" is not one record of ", MRCHeaderCodec::RECORD_BYTES,
                                                     " bytes for each of the ", header.nz, " slices (", recordBytes,
                                                     " bytes)")
                                          : " is of the kind \"" + type + "\" that other programs write";
    return joinText("WARNING: The extended header of ", header.next, " bytes of ", fileName, kind,
                    ": it is not read as tilt records, and the file is read as a volume with every tilt 0 and the "
                    "pixel size xlen / nx of its header.");
}

// The shift that brings counts from 0 to largestCount into the signed range. It is 0 up to 32767
// and 1 above, since even 65535 halves to 32767.5, which truncates to 32767.
int unsignedShift(std::uint16_t largestCount)
{
    // count >> shift is the truncation of count / 2^shift.
    return int16Shift(0.0, double(largestCount));
}

int int16Shift(double lowest, double highest)
{
    // Infinity and NaN stay what they are however often they are halved, so the loop below would
    // not end.
    if (!std::isfinite(lowest) || !std::isfinite(highest))
        return 0;
    // Division by a power of two is exact; the truncation of q lies within -32768 to 32767 exactly
    // when -32769 < q < 32768.
    int shift = 0;
    // ldexp(x, -shift) is x / 2^shift. A highest value of 100000 goes through 50000 to 25000,
    // giving shift 2; a lowest value of -32769 just fails and gives shift 1.
    while (!(std::ldexp(highest, -shift) < 32768.0 && std::ldexp(lowest, -shift) > -32769.0))
        ++shift;
    return shift;
}

// Works in place on counts whose 16 bits were stored as signed values. The shift must suit the
// largest count, as unsignedShift gives it; with a smaller one, large counts stay negative.
void scaleUnsigned(std::int16_t* values, std::int64_t count, int shift)
{
    // The cast back to unsigned comes before the shift, or the sign bit would be shifted in. A
    // count of 40000 is held as -25536, becomes 40000 again and ends as 20000 with shift 1.
    for (std::int64_t i = 0; i < count; ++i)
        values[i] = std::int16_t(std::uint16_t(values[i]) >> shift);
}

// The divisor is the power of two itself and not the shift: 2 for shift 1.
std::string unsignedScalingText(std::uint16_t largestCount, int divisor, const std::string& fileName)
{
    return joinText("WARNING: The file ", fileName, " holds unsigned 16-bit counts (MRC mode 6) up to ", largestCount,
                    ", above 32767, the largest value a data set holds. Every count is read divided by ", divisor,
                    " (the smallest power of two that brings them within 32767), so their proportions are kept: "
                    "intensities measured on this data set are those of the file divided by ",
                    divisor, ".");
}

}  // namespace MRCReadPlan
