// MRC byte layout: every header field at its offset, slice records, the kind rule and voxel placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "krvcore/data/MRCHeaderCodec.h"
#include "support/MrcBytes.h"

namespace {

// A header whose every file field holds a distinct value, built byte by byte at the documented offsets.
ByteBuilder distinctHeaderBytes()
{
    // The fields follow one another without a gap from byte 0 to byte 1023. A field added or
    // widened here must keep that, or two of them overlap.
    ByteBuilder b(1024);
    // Consecutive numbers give each field its own value, so two fields swapped in the codec cannot
    // pass unnoticed.
    for (int i = 0; i < 10; ++i)  // nx ny nz mode nxstart nystart nzstart mx my mz
        b.i32(4 * i, 1000 + i);
    for (int i = 0; i < 6; ++i)  // xlen ylen zlen alpha beta gamma
        b.f32(40 + 4 * i, 10.5f + i);
    b.i32(64, 1).i32(68, 2).i32(72, 3);
    b.f32(76, -5.25f).f32(80, 4000.0f).f32(84, 12.125f);
    b.i16(88, -7).i16(90, 8).i32(92, 3192);
    b.i16(96, 4);
    // The nine floats start at byte 98, which is no multiple of 4, so they are unaligned in the
    // file. A plain struct laid over the bytes would get padding before them and read them from
    // the wrong place.
    for (int i = 0; i < 9; ++i)
        b.f32(98 + 4 * i, 0.5f * (i + 1));
    b.text(134, "unused-two block of 28 bytes");  // exactly 28 characters, no terminating zero
    b.i16(162, 21).i16(164, -22).i16(166, 23).i16(168, 24).i16(170, -25);
    for (int i = 0; i < 6; ++i)
        b.f32(172 + 4 * i, -60.0f + i);
    b.f32(196, 1.5f).f32(200, 2.5f).f32(204, 3.5f);
    b.text(208, "MAP ").text(212, "DA\x01\x02");
    b.f32(216, 0.75f).i32(220, 2);
    // Byte 1023 is the last of the 800 label bytes, 224 + 799, so the Z shows whether the labels
    // are copied to their very end.
    b.text(224, "first label").text(1023, "Z");
    return b;
}

// make_unique value-initialises the header, and the tests count on the zeros it leaves: they check
// that fields which were not decoded are still 0.
std::unique_ptr<mrcH> zeroHeader() { return std::make_unique<mrcH>(); }

}  // namespace

TEST(MrcHeaderCodec, DecodesEveryFieldFromItsOffset)
{
    // The bytes are kept in a named string, because the pointer given to the decoder must stay
    // valid during the call.
    const std::string bytes = distinctHeaderBytes().bytes();
    auto h = zeroHeader();
    MRCHeaderCodec::decodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()), *h);

    const std::int32_t ints[] = {h->nx, h->ny, h->nz, h->mode, h->nxstart, h->nystart, h->nzstart, h->mx, h->my, h->mz};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ints[i], 1000 + i) << "int field " << i;
    const float cell[] = {h->xlen, h->ylen, h->zlen, h->alpha, h->beta, h->gamma};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cell[i], 10.5f + i) << "cell field " << i;
    EXPECT_EQ(h->mapc, 1);
    EXPECT_EQ(h->mapr, 2);
    EXPECT_EQ(h->maps, 3);
    EXPECT_EQ(h->amin, -5.25f);
    EXPECT_EQ(h->amax, 4000.0f);
    EXPECT_EQ(h->amean, 12.125f);
    EXPECT_EQ(h->ispg, -7);
    EXPECT_EQ(h->nsymbt, 8);
    EXPECT_EQ(h->next, 3192);
    EXPECT_EQ(h->binning, 4);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(h->cellBaseVectors[i], 0.5f * (i + 1)) << "cell vector component " << i;
    // The length is given because the field is filled to its last byte and has no terminating
    // zero; without it the string would run on into the next field.
    EXPECT_EQ(std::string(h->unused2, 28), "unused-two block of 28 bytes");
    EXPECT_EQ(h->idtype, 21);
    EXPECT_EQ(h->lens, -22);
    EXPECT_EQ(h->nd1, 23);
    EXPECT_EQ(h->vd1, 24);
    EXPECT_EQ(h->vd2, -25);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h->tiltangles[i], -60.0f + i) << "tilt angle word " << i;
    EXPECT_EQ(h->xorgin, 1.5f);
    EXPECT_EQ(h->yorgin, 2.5f);
    EXPECT_EQ(h->zorgin, 3.5f);
    EXPECT_EQ(std::string(h->cmap, 4), "MAP ");
    EXPECT_EQ(std::string(h->stamp, 4), std::string("DA\x01\x02", 4));
    EXPECT_EQ(h->rms, 0.75f);
    EXPECT_EQ(h->nlabl, 2);
    EXPECT_EQ(std::string(h->labl, 11), "first label");
    EXPECT_EQ(h->labl[799], 'Z');

    // Fields without a place in the file stay as the record was.
    EXPECT_EQ(h->type, mrcH::UNKOWN);
    EXPECT_EQ(h->m_pixelsize, 0.0f);
    EXPECT_EQ(h->creatid, 0);
    EXPECT_EQ(h->nint, 0);
    EXPECT_EQ(h->nreal, 0);
    EXPECT_EQ(h->nd2, 0);
    for (char c : h->unused1)
        EXPECT_EQ(c, 0);
}

// Decodes the reference bytes, disturbs the fields that have no place in the 1024 bytes and
// encodes again. The result must equal the reference, so a field lost on either way or written by
// mistake shows up as a differing byte.
TEST(MrcHeaderCodec, EncodesTheSameBytesAndLeavesOutFieldsWithoutAPlace)
{
    const std::string expected = distinctHeaderBytes().bytes();
    auto h = zeroHeader();
    MRCHeaderCodec::decodeHeader(reinterpret_cast<const unsigned char*>(expected.data()), *h);
    // These must not reach the file.
    h->type = mrcH::TILT_SERIES;
    h->m_pixelsize = 9.0f;
    h->creatid = 77;
    std::memset(h->unused1, 'x', sizeof h->unused1);
    h->nint = 5;
    h->nreal = 6;
    h->nd2 = 7;
    // a_tilt belongs to the slice records of the extended header, so encodeHeader must leave it
    // out as well.
    h->a_tilt[0] = 33.0f;

    // The buffer is filled with 0x55 and not with zeros, so a byte the encoder forgets to write
    // differs from the expected one, even where that one is 0.
    std::string written(1024, '\x55');
    MRCHeaderCodec::encodeHeader(*h, reinterpret_cast<unsigned char*>(written.data()));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;
}

TEST(MrcHeaderCodec, SliceRecordValuesAtTheirOffsets)
{
    // A record has 152 bytes: 19 floats take 76 of them and the other 76 are filler.
    ByteBuilder record(152);
    for (int k = 0; k < 19; ++k)
        record.f32(4 * k, 100.0f + k);
    record.text(76, std::string(76, '\x7f'));  // not interpreted on reading
    const auto* in = reinterpret_cast<const unsigned char*>(record.bytes().data());

    auto h = zeroHeader();
    // The return value is the tilt, the first float of the record; the slice index 7 decides which
    // element of the arrays is filled.
    EXPECT_EQ(MRCHeaderCodec::decodeSliceRecord(in, *h, 7), 100.0f);
    // The order of this list is the order in the file: entry k lies at byte 4 * k, so tiltaxis is
    // at 40 and pixelsize at 44. Changing the order changes what the test demands of the format.
    const float* arrays[] = {h->a_tilt,    h->b_tilt,         h->x_stage,  h->y_stage,  h->z_stage,
                             h->reserved_1, h->reserved_2,    h->defocus,  h->exp_time, h->mean_int,
                             h->tiltaxis,  h->pixelsize,      h->magnification, h->microscopeType,
                             h->gunType,   h->lensType,       h->dNumber,  h->highTension, h->diffLens};
    for (int k = 0; k < 19; ++k) {
        EXPECT_EQ(arrays[k][7], 100.0f + k) << "value " << k;
        // Slice 6 must still be zero; a wrong index would put the value into a neighbour.
        EXPECT_EQ(arrays[k][6], 0.0f) << "value " << k << " of another slice";
    }

    std::string out(152, '\x55');
    // The 0x7f filler read above must not come back: the encoder writes zeros there, over the 0x55
    // the buffer starts with.
    MRCHeaderCodec::encodeSliceRecord(*h, 7, reinterpret_cast<unsigned char*>(out.data()));
    ByteBuilder expected(152);
    for (int k = 0; k < 19; ++k)
        expected.f32(4 * k, 100.0f + k);
    EXPECT_EQ(out, expected.bytes()) << "19 values, then 76 zero bytes";
}

// The arrays hold MRC_SLICE_LIMIT slices, so that index is the first one outside. The tilt is
// returned all the same, which lets a caller give kindOf the last tilt of a longer series.
TEST(MrcHeaderCodec, SlicesBeyondTheLimitAreReadForTheirTiltButNotStored)
{
    ByteBuilder record(152);
    record.f32(0, -12.5f).f32(44, 3.0f);
    auto h = zeroHeader();
    // A copy of the whole header is compared and not just one array, because a store past the end
    // of an array would land in some other field.
    const auto before = std::make_unique<mrcH>(*h);
    EXPECT_EQ(MRCHeaderCodec::decodeSliceRecord(
                  reinterpret_cast<const unsigned char*>(record.bytes().data()), *h, MRC_SLICE_LIMIT),
              -12.5f);
    EXPECT_EQ(std::memcmp(h.get(), before.get(), sizeof(mrcH)), 0) << "nothing stored past slice 299";

    // The last valid slice gets a value, so an encoder that fell back to it for the index beyond
    // would be caught. The second call must then find the 4.0 there.
    h->a_tilt[MRC_SLICE_LIMIT - 1] = 4.0f;
    std::string out(152, '\x55');
    MRCHeaderCodec::encodeSliceRecord(*h, MRC_SLICE_LIMIT, reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_EQ(out, std::string(152, '\0'));
    MRCHeaderCodec::encodeSliceRecord(*h, MRC_SLICE_LIMIT - 1, reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_EQ(out, ByteBuilder(152).f32(0, 4.0f).bytes());
}

TEST(MrcHeaderCodec, KindRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; float first, last; mrcH::MRCType kind; };
    // Both tilts are compared with zero exactly and without a tolerance. NaN compares unequal to
    // everything, so it counts as tilted, while -0.0 equals 0.0 and does not.
    const Case cases[] = {
        {"both zero", 0.0f, 0.0f, mrcH::MRCVOLUME},
        {"negative zero counts as zero", -0.0f, 0.0f, mrcH::MRCVOLUME},
        {"first slice tilted", -30.0f, 0.0f, mrcH::TILT_SERIES},
        {"last slice tilted", 0.0f, 27.0f, mrcH::TILT_SERIES},
        {"tiny tilt is not zero", 1e-30f, 0.0f, mrcH::TILT_SERIES},
        {"NaN is not zero", nan, 0.0f, mrcH::TILT_SERIES},
        {"NaN last", 0.0f, nan, mrcH::TILT_SERIES},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MRCHeaderCodec::kindOf(c.first, c.last), c.kind) << c.what;
}

TEST(MrcHeaderCodec, ConsistencyOfKindAndExtendedHeader)
{
    struct Case { std::int32_t next; mrcH::MRCType type; bool consistent; };
    // The sign of next must match the type: above zero goes with TILT_SERIES, zero or less with
    // MRCVOLUME. A negative next is treated like no extended header.
    const Case cases[] = {
        {3192, mrcH::TILT_SERIES, true}, {3192, mrcH::MRCVOLUME, false}, {1, mrcH::UNINITIALISED, false},
        {0, mrcH::MRCVOLUME, true},      {0, mrcH::TILT_SERIES, false},  {-4, mrcH::TILT_SERIES, false},
        {-4, mrcH::MRCVOLUME, true},
    };
    for (const Case& c : cases) {
        auto h = zeroHeader();
        h->next = c.next;
        h->type = c.type;
        EXPECT_EQ(MRCHeaderCodec::isConsistent(*h), c.consistent) << "next " << c.next << " type " << c.type;
    }
}

TEST(MrcHeaderCodec, VoxelBytesRefusesSizesThatCannotBeHeld)
{
    struct Case { std::int32_t nx, ny, nz; std::int64_t bytes; };
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // Each voxel takes 2 bytes, so 4 * 3 * 2 gives 48. The result -1 stands both for a size of
    // zero or less and for a product beyond int64. The limit must be checked before multiplying,
    // since signed overflow is undefined in C++.
    const Case cases[] = {
        {4, 3, 2, 48},
        {512, 512, 121, 2LL * 512 * 512 * 121},
        {0, 3, 2, -1},
        {4, -3, 2, -1},
        {4, 3, 0, -1},
        {big, big, 1, 2LL * big * big},  // 2^63 - 2^33 + 2: still fits
        {big, big, 2, -1},                // just beyond 64 bits
        {big, big, big, -1},
    };
    for (const Case& c : cases) {
        auto h = zeroHeader();
        h->nx = c.nx;
        h->ny = c.ny;
        h->nz = c.nz;
        EXPECT_EQ(MRCHeaderCodec::voxelBytes(*h), c.bytes) << c.nx << " x " << c.ny << " x " << c.nz;
    }
}

TEST(MrcHeaderCodec, LayoutOfRecordsAndVoxels)
{
    // 4 x 3 x 21 voxels: 504 bytes of data.
    const std::int64_t data = 2 * 4 * 3 * 21;
    // The inputs are next, the file length and the word; the others are the expected members of
    // the layout. dataOffset is where the voxels begin, and expectedLength adds their 504 bytes to
    // it.
    struct Case {
        const char* what;
        std::int32_t next;
        std::int64_t fileLength;
        std::int64_t records, dataOffset, expectedLength;
        bool foreign;
        const char* exttyp = "";  // the word at bytes 104-107
    };
    // 21 records of 152 bytes make 3192, so the voxels start at 1024 + 3192 = 4216. With next = 1
    // the file length decides: 4720 bytes mean that all the records are there, while 1529 or 5000
    // leave the voxels at 1025. 400 bytes would hold only two records, so none is read, yet the
    // area is still skipped.
    const Case cases[] = {
        {"no extended header", 0, 1024 + data, 0, 1024, 1024 + data, false},
        {"negative next counts as none", -8, 1024 + data, 0, 1024, 1024 + data, false},
        {"records fill next", 3192, 1024 + 3192 + data, 21, 4216, 4216 + data, false},
        {"next larger than the records", 1000000, 0, 21, 1001024, 1001024 + data, false},
        {"next = 1 but all records written", 1, 1024 + 3192 + data, 21, 4216, 4216 + data, false},
        {"next = 1 and voxels right after it", 1, 1025 + data, 0, 1025, 1025 + data, true},
        // Room for two of the 21 records: another layout (128-byte records, say), none is read.
        {"next = 400: room for two records of 21", 400, 1424 + data, 0, 1424, 1424 + data, true},
        {"length fits neither: header taken literally", 1, 5000, 0, 1025, 1025 + data, true},
        {"records fill next, but exttyp FEI1", 3192, 1024 + 3192 + data, 0, 4216, 4216 + data, true, "FEI1"},
        {"768 bytes a slice, exttyp FEI1", 21 * 768, 1024 + 21 * 768 + data, 0, 1024 + 21 * 768,
         1024 + 21 * 768 + data, true, "FEI1"},
        {"exttyp SERI", 3192, 0, 0, 4216, 4216 + data, true, "SERI"},
        {"exttyp AGAR", 3192, 0, 0, 4216, 4216 + data, true, "AGAR"},
        {"exttyp CCP4", 3192, 0, 0, 4216, 4216 + data, true, "CCP4"},
        {"exttyp MRCO", 3192, 0, 0, 4216, 4216 + data, true, "MRCO"},
        {"exttyp FEI2", 3192, 0, 0, 4216, 4216 + data, true, "FEI2"},
        {"another word there is no layout name", 3192, 0, 21, 4216, 4216 + data, false, "fei1"},
        {"no extended header, exttyp FEI1", 0, 1024 + data, 0, 1024, 1024 + data, false, "FEI1"},
    };
    for (const Case& c : cases) {
        auto h = zeroHeader();
        h->nx = 4;
        h->ny = 3;
        h->nz = 21;
        h->next = c.next;
        // An empty word leaves the header as it is, so those cases run with zeros at bytes 104 to
        // 107.
        if (*c.exttyp) {
            // The word lands in the bytes the cell vectors occupy in this system's layout.
            unsigned char bytes[1024];
            MRCHeaderCodec::encodeHeader(*h, bytes);
            // Bytes 104 to 107 hold the end of one cell vector float, at 102, and the start of the
            // next, at 106. resolveLayout sees only the decoded header, so decoding must keep
            // these floats bit for bit for the word to be recognised.
            std::memcpy(bytes + 104, c.exttyp, 4);
            MRCHeaderCodec::decodeHeader(bytes, *h);
        }
        const auto layout = MRCHeaderCodec::resolveLayout(*h, c.fileLength);
        EXPECT_EQ(layout.recordCount, c.records) << c.what;
        EXPECT_EQ(layout.dataOffset, c.dataOffset) << c.what;
        EXPECT_EQ(layout.expectedLength, c.expectedLength) << c.what;
        EXPECT_EQ(layout.foreignRecords, c.foreign) << c.what;
    }
}

// The writer zeroes a layout word of another program (and only such a word) in the bytes it writes.
TEST(MrcHeaderCodec, AForeignExtendedHeaderWordIsClearedForWriting)
{
    struct Case {
        const char* word;
        const char* foreign;  // what is recognised, and cleared
    };
    const Case cases[] = {{"FEI1", "FEI1"}, {"MRCO", "MRCO"}, {"FEI3", ""}, {"ABCD", ""}};
    for (const Case& c : cases) {
        unsigned char bytes[1024] = {};
        std::memcpy(bytes + 104, c.word, 4);
        // Markers on both sides of the word show that exactly four bytes are cleared.
        bytes[103] = 0x5A;
        bytes[108] = 0xA5;
        // The word is asked for before clearing, because afterwards there is nothing left to
        // recognise.
        EXPECT_EQ(MRCHeaderCodec::foreignExtendedHeaderType(bytes), c.foreign) << c.word;
        MRCHeaderCodec::clearForeignExtendedHeaderType(bytes);
        const std::string expected = *c.foreign ? std::string(4, '\0') : std::string(c.word);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 104, 4), expected) << c.word;
        EXPECT_EQ(bytes[103], 0x5A) << "the neighbours stay";
        EXPECT_EQ(bytes[108], 0xA5) << "the neighbours stay";
    }
}

// Without slices there can be no records, but next still moves the voxel offset to 1176. The
// expected length is -1, the same mark voxelBytes uses, so a caller must test for it before
// comparing it with a file length.
TEST(MrcHeaderCodec, LayoutOfHeadersWithInvalidSizes)
{
    auto h = zeroHeader();
    h->nx = 4;
    h->ny = 3;
    h->nz = 0;
    h->next = 152;
    auto layout = MRCHeaderCodec::resolveLayout(*h, 2000);
    EXPECT_EQ(layout.recordCount, 0);
    EXPECT_EQ(layout.dataOffset, 1024 + 152);
    EXPECT_EQ(layout.expectedLength, -1);

    // A negative slice count must give zero records and not a negative number of them.
    h->nz = -5;
    layout = MRCHeaderCodec::resolveLayout(*h, 2000);
    EXPECT_EQ(layout.recordCount, 0);
    EXPECT_EQ(layout.expectedLength, -1);
}

TEST(MrcHeaderCodec, ExtendedBytesAWriterStores)
{
    struct Case { std::int32_t next, nz; std::int64_t written; };
    // A positive next is raised to at least 152 bytes a slice: 1 becomes 21 * 152 = 3192, while
    // 1000000 is kept. 152 * 20000000 = 3040000000 exceeds the int32 field in which the header
    // stores the length, so the answer is -1.
    const Case cases[] = {
        {0, 21, 0}, {3192, 21, 3192}, {1000000, 21, 1000000}, {1, 21, 3192},
        // read as none, and written as none: other readers refuse a negative length
        {-3, 21, 0}, {std::numeric_limits<std::int32_t>::min(), 21, 0},
        {1, 20000000, -1},  // 152 * nz does not fit in int32
    };
    for (const Case& c : cases) {
        auto h = zeroHeader();
        h->next = c.next;
        h->nz = c.nz;
        EXPECT_EQ(MRCHeaderCodec::extendedBytesToWrite(*h), c.written) << "next " << c.next << " nz " << c.nz;
    }
}
