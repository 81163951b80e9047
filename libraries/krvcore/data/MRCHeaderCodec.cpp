// Byte layout of MRC files: the 1024-byte header, the 152-byte slice records, the kind and voxel placement rules.
#include "krvcore/data/MRCHeaderCodec.h"

#include <cstring>
#include <limits>

#include "tyxcore/io/LittleEndian.h"

namespace MRCHeaderCodec {
namespace {

// The one list of header fields and their byte offsets; decoding and encoding both walk it, so the
// two directions cannot disagree. Bytes 96 to 171 follow the system's own layout.
template <class Header, class Visitor>
void visitFileFields(Header& h, Visitor& v)
{
    // Header is deduced as const mrcH when encoding and as mrcH when decoding, so a field added
    // here is both read and written.
    v.int32(0, h.nx);
    v.int32(4, h.ny);
    v.int32(8, h.nz);
    v.int32(12, h.mode);
    v.int32(16, h.nxstart);
    v.int32(20, h.nystart);
    v.int32(24, h.nzstart);
    v.int32(28, h.mx);
    v.int32(32, h.my);
    v.int32(36, h.mz);
    v.float32(40, h.xlen);
    v.float32(44, h.ylen);
    v.float32(48, h.zlen);
    v.float32(52, h.alpha);
    v.float32(56, h.beta);
    v.float32(60, h.gamma);
    v.int32(64, h.mapc);
    v.int32(68, h.mapr);
    v.int32(72, h.maps);
    v.float32(76, h.amin);
    v.float32(80, h.amax);
    v.float32(84, h.amean);
    v.int16(88, h.ispg);
    v.int16(90, h.nsymbt);
    v.int32(92, h.next);
    v.int16(96, h.binning);
    // Nine floats of four bytes fill bytes 98 to 133, right up to unused2 at 134.
    for (int i = 0; i < 9; ++i)
        v.float32(98 + 4 * i, h.cellBaseVectors[i]);
    v.bytes(134, h.unused2, MRC_UNUSED_BLOCK2);
    v.int16(162, h.idtype);
    v.int16(164, h.lens);
    v.int16(166, h.nd1);
    v.int16(168, h.vd1);
    v.int16(170, h.vd2);
    for (int i = 0; i < 6; ++i)
        v.float32(172 + 4 * i, h.tiltangles[i]);
    v.float32(196, h.xorgin);
    v.float32(200, h.yorgin);
    v.float32(204, h.zorgin);
    v.bytes(208, h.cmap, 4);
    v.bytes(212, h.stamp, 4);
    v.float32(216, h.rms);
    v.int32(220, h.nlabl);
    // The labels end the header: 224 + 800 = 1024.
    v.bytes(224, h.labl, 800);
}

struct Decoder {
    const unsigned char* in;
    void int32(int at, std::int32_t& f) { f = LittleEndian::readInt32(in + at); }
    void int16(int at, std::int16_t& f) { f = LittleEndian::readInt16(in + at); }
    void float32(int at, float& f) { f = LittleEndian::readFloat32(in + at); }
    void bytes(int at, char* f, int n) { std::memcpy(f, in + at, static_cast<std::size_t>(n)); }
};

// Takes the fields by const reference because encodeHeader walks a const header; otherwise it has
// the same calls as Decoder, which visitFileFields needs.
struct Encoder {
    unsigned char* out;
    void int32(int at, const std::int32_t& f) { LittleEndian::writeInt32(out + at, f); }
    void int16(int at, const std::int16_t& f) { LittleEndian::writeInt16(out + at, f); }
    void float32(int at, const float& f) { LittleEndian::writeFloat32(out + at, f); }
    void bytes(int at, const char* f, int n) { std::memcpy(out + at, f, static_cast<std::size_t>(n)); }
};

// The per-slice arrays in the order of their values in a slice record.
using SliceArray = float (mrcH::*)[MRC_SLICE_LIMIT];
// The position in this list is the file format: entry k lies at byte 4 * k of a record, so
// pixelsize, entry 11, is at byte 44. a_tilt must stay first, because decodeSliceRecord returns
// the first value as the tilt angle.
constexpr SliceArray kSliceArrays[RECORD_VALUES] = {
    &mrcH::a_tilt,     &mrcH::b_tilt,        &mrcH::x_stage,        &mrcH::y_stage,  &mrcH::z_stage,
    &mrcH::reserved_1, &mrcH::reserved_2,    &mrcH::defocus,        &mrcH::exp_time, &mrcH::mean_int,
    &mrcH::tiltaxis,   &mrcH::pixelsize,     &mrcH::magnification,  &mrcH::microscopeType,
    &mrcH::gunType,    &mrcH::lensType,      &mrcH::dNumber,        &mrcH::highTension,
    &mrcH::diffLens};

}  // namespace

void decodeHeader(const unsigned char* bytes, mrcH& header)
{
    Decoder decoder{bytes};
    visitFileFields(header, decoder);
}

void encodeHeader(const mrcH& header, unsigned char* bytes)
{
    // Cleared first, so that a byte no field covers is written as zero and not as whatever the
    // buffer held.
    std::memset(bytes, 0, static_cast<std::size_t>(HEADER_BYTES));
    Encoder encoder{bytes};
    visitFileFields(header, encoder);
}

float decodeSliceRecord(const unsigned char* record, mrcH& header, std::int64_t slice)
{
    if (slice >= 0 && slice < MRC_SLICE_LIMIT) {
        for (int k = 0; k < RECORD_VALUES; ++k)
            (header.*kSliceArrays[k])[slice] = LittleEndian::readFloat32(record + 4 * k);
    }
    // Taken from the record and not from a_tilt, which has no element for a slice past the limit.
    return LittleEndian::readFloat32(record);
}

void encodeSliceRecord(const mrcH& header, std::int64_t slice, unsigned char* record)
{
    // Clearing comes before the range check: it supplies both the zero record of a slice without
    // stored values and the 76 bytes after the 19 values.
    std::memset(record, 0, static_cast<std::size_t>(RECORD_BYTES));
    if (slice < 0 || slice >= MRC_SLICE_LIMIT)
        return;
    for (int k = 0; k < RECORD_VALUES; ++k)
        LittleEndian::writeFloat32(record + 4 * k, (header.*kSliceArrays[k])[slice]);
}

mrcH::MRCType kindOf(float firstTilt, float lastTilt)
{
    // Exact comparison: -0.0 counts as zero, while NaN does not and gives TILT_SERIES. Tilts
    // between the two ends play no part.
    return (firstTilt == 0.0f && lastTilt == 0.0f) ? mrcH::MRCVOLUME : mrcH::TILT_SERIES;
}

bool isConsistent(const mrcH& header)
{
    if (header.next > 0 && header.type != mrcH::TILT_SERIES)
        return false;
    // A negative length is no extended header either: a tilt series without records whatever its sign.
    if (header.next <= 0 && header.type == mrcH::TILT_SERIES)
        return false;
    return true;
}

std::int64_t voxelBytes(const mrcH& header)
{
    if (header.nx <= 0 || header.ny <= 0 || header.nz <= 0)
        return -1;
    // Each size is below 2^31, so the product of two fits; the third factor is checked.
    const std::int64_t slice = 2 * static_cast<std::int64_t>(header.nx) * header.ny;
    // Dividing the limit keeps the test itself from overflowing. For 100 x 100 x 10 voxels a slice
    // has 20000 bytes and the result is 200000.
    if (slice > std::numeric_limits<std::int64_t>::max() / header.nz)
        return -1;
    return slice * header.nz;
}

namespace {
constexpr const char* kForeignExtendedHeaderTypes[] = {"FEI1", "FEI2", "SERI", "AGAR", "CCP4", "MRCO"};
}

std::string foreignExtendedHeaderType(const unsigned char* headerBytes)
{
    // Built with an explicit length of 4, so zero bytes stay in the word and a match needs all
    // four characters.
    const std::string word(reinterpret_cast<const char*>(headerBytes) + EXTENDED_TYPE_OFFSET, 4);
    for (const char* type : kForeignExtendedHeaderTypes)
        if (word == type)
            return word;
    return std::string();
}

std::string foreignExtendedHeaderType(const mrcH& header)
{
    unsigned char bytes[HEADER_BYTES];
    // The word straddles two cell vector floats, at bytes 102 to 105 and 106 to 109, so it can be
    // compared once the record is laid out as file bytes.
    encodeHeader(header, bytes);
    return foreignExtendedHeaderType(bytes);
}

void clearForeignExtendedHeaderType(unsigned char* headerBytes)
{
    // Bytes that spell none of the listed words are genuine cell vector values and stay as they
    // are.
    if (!foreignExtendedHeaderType(headerBytes).empty())
        std::memset(headerBytes + EXTENDED_TYPE_OFFSET, 0, 4);
}

FileLayout resolveLayout(const mrcH& header, std::int64_t fileLength)
{
    const std::int64_t data = voxelBytes(header);
    // A negative nz counts as no slices, which keeps recordBytes from going negative.
    const std::int64_t slices = header.nz > 0 ? header.nz : 0;
    const std::int64_t recordBytes = RECORD_BYTES * slices;
    // Length of a complete file whose voxels start at dataOffset; -1 for invalid sizes or a sum
    // beyond 64 bits.
    auto completeLength = [data](std::int64_t dataOffset) -> std::int64_t {
        if (data < 0 || data > std::numeric_limits<std::int64_t>::max() - dataOffset)
            return -1;
        return dataOffset + data;
    };

    // Tested first, so that a negative next is not added to the data offset below.
    if (header.next <= 0)
        return {0, HEADER_BYTES, completeLength(HEADER_BYTES), false};
    const FileLayout foreign{0, HEADER_BYTES + header.next, completeLength(HEADER_BYTES + header.next), true};
    // Comes before the size test, because another program's extended header may well be large
    // enough to pass for one record per slice.
    if (!foreignExtendedHeaderType(header).empty())
        return foreign;
    // With 10 slices the records take 1520 bytes: next = 2000 gives 10 records and voxels at byte
    // 3024, the last 480 bytes being skipped.
    if (header.next >= recordBytes)
        return {slices, HEADER_BYTES + header.next, completeLength(HEADER_BYTES + header.next), false};

    // Here next is too small. With next = 1 and 10 slices the voxels start at 2544 if the file
    // length fits that exactly, else at 1025 as foreign. The test for >= 0 keeps a file length of
    // -1 from matching invalid sizes.
    const std::int64_t recordsThenData = completeLength(HEADER_BYTES + recordBytes);
    if (recordsThenData >= 0 && fileLength == recordsThenData)
        return {slices, HEADER_BYTES + recordBytes, recordsThenData, false};
    return foreign;
}

std::int64_t extendedBytesToWrite(const mrcH& header)
{
    // A negative length is read as none; written as it stands, other readers refuse the file.
    if (header.next <= 0)
        return 0;
    const std::int64_t recordBytes = RECORD_BYTES * (header.nz > 0 ? header.nz : 0);
    if (header.next >= recordBytes)
        return header.next;
    // The result is stored in a 32-bit field, which holds the records of at most 14128181 slices.
    // For next = 1 and 10 slices it is 1520.
    return recordBytes <= std::numeric_limits<std::int32_t>::max() ? recordBytes : -1;
}

}  // namespace MRCHeaderCodec
