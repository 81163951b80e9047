// Byte layout of MRC files: the 1024-byte header, the 152-byte slice records, the kind and voxel placement rules.
#pragma once

#include <cstdint>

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

// Where the parts of a file lie, decided from its header and, for an extended header too small for its
// records, from the file's length.
struct FileLayout {
    std::int64_t recordCount;   // slice records to read after the header
    std::int64_t dataOffset;    // byte of the first voxel
    std::int64_t expectedLength;// length of a complete file with this layout (-1: sizes invalid)
};

// next <= 0: no records, voxels at 1024. next >= 152 * nz: nz records, voxels at 1024 + next.
// 0 < next < 152 * nz (such files exist: writers that store next = 1 and all records): the records
// and the voxels after them when the length fits exactly, else the records that fit in next and the
// voxels from 1024 + next (a length that fits neither is then reported as a wrong byte count).
KRV_EXPORT FileLayout resolveLayout(const mrcH& header, std::int64_t fileLength);

// The `next` a writer stores: 0 where no extended header is written (a negative `next` included),
// and an extended header too small for its records enlarged to hold them, so that every reader finds
// the voxels where the header says. -1 when that size does not fit in int32.
KRV_EXPORT std::int64_t extendedBytesToWrite(const mrcH& header);

}  // namespace MRCHeaderCodec
