// Byte layout of MRC files: the 1024-byte header, the 152-byte slice records, the kind and voxel placement rules.
#pragma once

#include <cstdint>
#include <string>

#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"

namespace MRCHeaderCodec {

constexpr std::int64_t HEADER_BYTES = 1024;
constexpr std::int64_t RECORD_BYTES = 152;
// Float values at the start of each slice record; the remaining 76 bytes are not interpreted.
constexpr int RECORD_VALUES = 19;

// Reads the fields that have a place in the file from 1024 bytes; the other fields are left as they are.
KRV_EXPORT void decodeHeader(const unsigned char* bytes, mrcH& header);
// Writes the 1024 header bytes exactly as the record holds them.
KRV_EXPORT void encodeHeader(const mrcH& header, unsigned char* bytes);

// Stores the 19 values of one 152-byte slice record; slices from MRC_SLICE_LIMIT on have no place in
// the record and are not stored. Returns the record's tilt angle either way (the kind rule needs the
// true last slice).
KRV_EXPORT float decodeSliceRecord(const unsigned char* record, mrcH& header, std::int64_t slice);
// Writes one 152-byte record: the slice's 19 values, then zero bytes. Slices from MRC_SLICE_LIMIT
// on have no stored values and are written as zero records.
KRV_EXPORT void encodeSliceRecord(const mrcH& header, std::int64_t slice, unsigned char* record);

// MRCVOLUME when the first and the last slice both have the tilt angle 0.0 exactly, else TILT_SERIES.
KRV_EXPORT mrcH::MRCType kindOf(float firstTilt, float lastTilt);

// A header is inconsistent when it has slice records but is no tilt series, or is a tilt series without them.
KRV_EXPORT bool isConsistent(const mrcH& header);

// Number of voxel bytes the header announces (2 * nx * ny * nz), or -1 when a size is not positive or
// the count does not fit in 64 bits.
KRV_EXPORT std::int64_t voxelBytes(const mrcH& header);

// MRC2014 writers name the layout of their extended header by a word at header bytes 104-107
// ("exttyp"); in this system's layout those bytes lie inside the cell vectors.
constexpr int EXTENDED_TYPE_OFFSET = 104;
// The word at bytes 104-107 of 1024 header bytes when it names an extended header of another
// program ("FEI1", "FEI2", "SERI", "AGAR", "CCP4", "MRCO"), else empty.
KRV_EXPORT std::string foreignExtendedHeaderType(const unsigned char* headerBytes);
// The same for a header record, as its bytes would be written.
KRV_EXPORT std::string foreignExtendedHeaderType(const mrcH& header);
// Zeroes such a word in 1024 header bytes: this system's records are of none of those layouts, and
// a reader that trusts the word would take them for records it knows.
KRV_EXPORT void clearForeignExtendedHeaderType(unsigned char* headerBytes);

// Where the parts of a file lie, decided from its header and, for an extended header too small for its
// records, from the file's length.
struct FileLayout {
    std::int64_t recordCount;   // slice records to read after the header
    std::int64_t dataOffset;    // byte of the first voxel
    std::int64_t expectedLength;// length of a complete file with this layout (-1: sizes invalid)
    bool foreignRecords;        // an extended header that does not hold this system's records
};

// The one rule for what an extended header holds. Its bytes are read as this system's slice records
// (tilt angles, pixel sizes, ...) only when it is laid out as this system's writer lays it out:
// - next > 0, and bytes 104-107 name no layout of another program (foreignExtendedHeaderType), and
// - it holds one 152-byte record for each slice from its first byte: next >= 152 * nz (the bytes
//   after the last record are skipped), or next < 152 * nz with a file length of exactly 1024, all
//   nz records and the voxels (writers that store next = 1 and write every record all the same).
// Any other extended header (another program's records, of any size, or a length that cannot hold
// a record for every slice) gives no per-slice value: no records are read, the voxels start at
// 1024 + next, and the file is read as one without extended header (a volume, the pixel size
// xlen / nx). next <= 0: no records, voxels at 1024. The writer writes no such word and a record for
// every slice, so every file it writes is read back with its records.
KRV_EXPORT FileLayout resolveLayout(const mrcH& header, std::int64_t fileLength);

// The `next` a writer stores: 0 where no extended header is written (a negative `next` included),
// and an extended header too small for its records enlarged to hold them, so that every reader finds
// the voxels where the header says. -1 when that size does not fit in int32.
KRV_EXPORT std::int64_t extendedBytesToWrite(const mrcH& header);

}  // namespace MRCHeaderCodec
