// MRC files under bad input: damaged and hostile headers, other data modes, non-finite pixel sizes,
// the allocation a file can justify, and saves that fail or are refused.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/BoundedAllocation.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/MrcBytes.h"
#include "support/ProgressRecorder.h"
#include "support/ScratchDir.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every voxel in file order.
std::vector<std::int16_t> voxelsOf(TyxMRCData& data)
{
    // Appends the chunks in order of z, so voxel i of slice z lands at z * GetChunkSize() + i. In
    // a 16 x 16 series, index 6 * 256 is therefore the first voxel of slice 6.
    std::vector<std::int16_t> v;
    for (unsigned int z = 0; z < data.GetChunkCount(); ++z)
        v.insert(v.end(), data.GetChunkPointer(z), data.GetChunkPointer(z) + data.GetChunkSize());
    return v;
}

// The 4 x 3 x 2 fixture with the values given, in file order.
MrcFixture smallFile(std::vector<std::int16_t> voxels = {})
{
    MrcFixture f;
    f.voxels = std::move(voxels);
    return f;
}

// A header of the fixture followed by `voxelBytes` bytes of voxels (any value).
std::string headerWithVoxelBytes(const MrcFixture& f, std::size_t voxelBytes)
{
    // Only the 1024 header bytes of the fixture are kept; its own voxels and any extended header
    // are dropped. The filler makes each 16-bit voxel 0x0505, which is not zero and so can be told
    // from slices that the reader fills with zeros.
    return f.bytes().substr(0, 1024) + std::string(voxelBytes, '\x05');
}

// Builds a file whose announced mode and actual length are chosen independently. For 4 x 3 x 2
// voxels, 96 bytes fit 32-bit floats and 48 bytes fit 16-bit values. Mode 101 packs two values in
// a byte, so a row of 5 takes 3 bytes and the file 3 * 3 * 2 = 18.
std::string withMode(std::int32_t mode, std::int32_t nx, std::int32_t ny, std::int32_t nz, std::size_t voxelBytes)
{
    MrcFixture f;
    f.mode = mode;
    f.nx = nx;
    f.ny = ny;
    f.nz = nz;
    // One voxel is enough, since headerWithVoxelBytes cuts off everything after the header.
    f.voxels = {0};
    return headerWithVoxelBytes(f, voxelBytes);
}

// Shared by the tests of all three readers, so a change of the wording is made in one place.
const char* const kBigEndianRefusal = "is a big-endian MRC file (machine stamp 0x11 0x11 0x00 0x00); only little-endian MRC files";

// The expected result of a read: a non-null pointer, a null pointer, or a thrown std::bad_alloc.
enum class ReadOutcome { DataSet, Null, BadAlloc };

// One damaged or valid file with its expected result. The texts are searched for as parts of a
// message, so a case can name just the numbers that matter. A null text is a claim of its own: no
// message of that severity may be logged.
struct ReadCase {
    const char* what;
    std::string bytes;
    ReadOutcome outcome;
    const char* error;    // a text of the one Error logged, or null for none
    const char* warning;  // a text of a Warning logged, or null for none
    // Called only when a data set came back; refused files leave it null.
    std::function<void(TyxMRCData&)> check;
    // Cut series set this to 2: the assumption about the missing slices and the byte-count line
    // are both logged as Errors.
    int errors = 1;  // the Errors logged when `error` is given
};

// Used by the outcome test and by the allocation test, so a case added here is also held to the
// memory limit.
std::vector<ReadCase> dataSetCorpus()
{
    MrcFixture bitFlipped = smallFile();
    // This gives nx = 67108868, so the header announces 67108868 * 3 * 2 * 2 = 805306416 bytes,
    // the number the refusal must name.
    bitFlipped.nx = 4 | (1 << 26);  // one bit flipped in the 4 x 3 x 2 file: 805 MB announced
    bitFlipped.voxels = {1};
    // Joins the damaged header to the 48 intact voxel bytes, so the file differs from the complete
    // one in nx alone.
    const std::string flipped = bitFlipped.bytes().substr(0, 1024) + smallFile().bytes().substr(1024);
    MrcFixture huge = smallFile();
    // Every single size is plausible and only the product, 8000000000, is beyond the 4294967295
    // voxels a data set can hold. A product computed in 32 bits would wrap and hide this.
    huge.nx = huge.ny = huge.nz = 2000;  // 16 GB announced
    huge.voxels = {1};
    MrcFixture farNext = smallFile();
    farNext.next = 1000000;
    farNext.extendedBytes = 0;  // the voxels follow the header at once, not at 1001024
    MrcFixture series = smallFile();
    // A slice is 16 * 16 * 2 = 512 bytes and the series 5120. The cases cut near half of that:
    // 2560 bytes are read with the missing slices as zero, 2559 are refused.
    series.nx = series.ny = 16;
    series.nz = 10;
    series.voxels = {1};
    MrcFixture nanRecord = smallFile();
    // Two records of 152 bytes, one for each slice.
    nanRecord.next = 2 * 152;
    nanRecord.tilts = {-10.0f, 10.0f};
    // The bad value sits in the second record; slices count from 0, so the warning names slice 1.
    // The file is still read, with a pixel size of 0.
    nanRecord.pixelSizes = {0.5f, kNaN};
    MrcFixture nanLength = smallFile();
    nanLength.xlen = kNaN;
    MrcFixture infLength = smallFile();
    infLength.xlen = std::numeric_limits<float>::infinity();
    // Signed literals for unsigned counts with the same bits: -1 is 65535, -32768 is 32768 and -2
    // is 65534. Index 6 holds 32767, the largest value that would fit without scaling.
    MrcFixture unsigned16 = smallFile({-1, 2, -32768, 4, 5, 6, 32767, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 22, 23, -2});
    unsigned16.mode = 6;
    std::vector<std::int16_t> low(24);
    // The largest value is 1000 * 23 + 7 = 23007, below 32767, so mode 6 alone must neither halve
    // the values nor cause a warning.
    for (std::size_t i = 0; i < low.size(); ++i)
        low[i] = std::int16_t(1000 * i + 7);
    MrcFixture unsignedLow = smallFile(low);
    unsignedLow.mode = 6;

    // The header of the 16 x 16 x 10 series without extended header, its `next` damaged.
    const auto oddNext = [&series](std::int32_t next) {
        // Changes `next` without adding any bytes, so the voxels seem to start later and the file
        // looks too short. With next = 127 the data would begin at 1024 + 127 = 1151 and 5120 -
        // 127 = 4993 bytes remain, as the expected message says.
        MrcFixture f = series;
        f.next = next;
        return f;
    };
    // Probes the voxel limit with almost no data in the file. 65536 * 65536 is 4294967296, one too
    // many. 65535 * 65537 is 4294967295, exactly the limit, so that file passes the count and must
    // be refused for its length instead, against 4294967295 * 2 = 8589934590 announced bytes.
    const auto sized = [](std::int32_t nx, std::int32_t ny, std::int32_t nz) {
        MrcFixture f = smallFile();
        f.nx = nx;
        f.ny = ny;
        f.nz = nz;
        f.voxels = {1};
        return f;
    };
    const auto truncatedSeries = [&series](std::size_t slices) {
        // Cuts on a slice border: 6 slices give 3072 bytes. A cut inside a slice is a separate
        // case below, which is refused although more than half of the bytes are there.
        return headerWithVoxelBytes(series, slices * 16 * 16 * 2);
    };
    return {
        {"complete file", smallFile().bytes(), ReadOutcome::DataSet, nullptr, nullptr,
         [](TyxMRCData& d) { EXPECT_EQ(voxelsOf(d), smallFile().voxelValues()); }},
        {"one bit flipped in nx", flipped, ReadOutcome::Null, "less than half of the 805306416", nullptr, nullptr},
        {"2000 x 2000 x 2000 announced by a small file", huge.bytes(), ReadOutcome::Null,
         "gives 2000 x 2000 x 2000 = 8000000000 voxels, more than the 4294967295", nullptr, nullptr},
        // The slice records are read from the voxels, so their pixel sizes differ.
        {"extended header reaching past the end", farNext.bytes(), ReadOutcome::Null, "holds 0 bytes of voxels",
         "ERROR: Pixelsize in the Extended MRC Header is not the same!!", nullptr},
        // Read with the assumption named, then the byte-count line.
        {"acquisition cut after 6 of 10 slices", truncatedSeries(6), ReadOutcome::DataSet,
         "Assumed: the last 4 slices are missing and read as zero.", nullptr,
         [](TyxMRCData& d) {
             // Looks at both sides of the cut: index 1535 is the last voxel of slice 5, still
             // filler from the file, and index 1536 the first of slice 6, which the reader had to
             // set to zero.
             const std::vector<std::int16_t> v = voxelsOf(d);
             EXPECT_EQ(v[6 * 256 - 1], 0x0505);
             EXPECT_EQ(v[6 * 256], 0);
         },
         2},
        {"exactly half of the voxel bytes", truncatedSeries(5), ReadOutcome::DataSet,
         "Assumed: the last 5 slices are missing and read as zero.", nullptr, nullptr, 2},
        {"one byte less than half", headerWithVoxelBytes(series, 5 * 256 * 2 - 1), ReadOutcome::Null,
         "holds 2559 bytes of voxels, less than half of the 5120", nullptr, nullptr},
        {"32-bit floats (mode 2)", withMode(2, 4, 3, 2, 96), ReadOutcome::Null,
         "MRC data mode 2 (32-bit floats); only 16-bit integer data (modes 1 and 6) can be read.", nullptr, nullptr},
        {"bytes (mode 0)", withMode(0, 4, 3, 2, 24), ReadOutcome::Null, "MRC data mode 0 (8-bit integers)", nullptr,
         nullptr},
        {"complex floats (mode 4)", withMode(4, 4, 3, 2, 192), ReadOutcome::Null, "mode 4 (complex 32-bit floats)",
         nullptr, nullptr},
        {"4-bit values (mode 101), odd width", withMode(101, 5, 3, 2, 18), ReadOutcome::Null,
         "mode 101 (4-bit integers)", nullptr, nullptr},
        // A length that fits 16-bit voxels as well does not make other voxels 16-bit integers.
        {"16-bit floats (mode 12), a 16-bit length", withMode(12, 4, 3, 2, 48), ReadOutcome::Null,
         "holds 4 x 3 x 2 voxels of MRC data mode 12 (16-bit floats); only 16-bit integer data (modes 1 and 6) can "
         "be read.",
         nullptr, nullptr},
        {"mode 2 in the header, a 16-bit length", withMode(2, 4, 3, 2, 48), ReadOutcome::Null,
         "MRC data mode 2 (32-bit floats); only 16-bit integer data", nullptr, nullptr},
        {"an unknown mode, a 16-bit length", withMode(77, 4, 3, 2, 48), ReadOutcome::Null,
         "mode 77 (unknown to this program); only 16-bit integer data", nullptr, nullptr},
        {"mode 2 in the header, a length that fits no mode", withMode(2, 4, 3, 2, 60), ReadOutcome::Null,
         "MRC data mode 2 (32-bit floats)", nullptr, nullptr},
        // An odd extended-header length moves every voxel by a byte or more.
        {"next = 1 before the voxels of a file without records", headerWithVoxelBytes(oddNext(1), 5120),
         ReadOutcome::Null,
         "holds 5119 bytes after its first 1025 (header and extended header of 1 bytes), but its header announces "
         "5120 bytes of 16 x 16 x 10 16-bit voxels (or whole slices of 512 bytes fewer)",
         nullptr, nullptr},
        {"next = 127", headerWithVoxelBytes(oddNext(127), 5120), ReadOutcome::Null,
         "holds 4993 bytes after its first 1151 (header and extended header of 127 bytes)", nullptr, nullptr},
        // Room for two of the ten slice records: no record is read (voxel bytes are no pixel sizes).
        {"next = 383", headerWithVoxelBytes(oddNext(383), 5120), ReadOutcome::Null,
         "holds 4737 bytes after its first 1407 (header and extended header of 383 bytes)", nullptr, nullptr},
        {"a slice cut inside", headerWithVoxelBytes(series, 6 * 512 + 100), ReadOutcome::Null,
         "holds 3172 bytes after its first 1024", nullptr, nullptr},
        {"bytes left over after the voxels", headerWithVoxelBytes(series, 10 * 512 + 2), ReadOutcome::Null,
         "holds 5122 bytes after its first 1024", nullptr, nullptr},
        {"cut inside the last value", smallFile().bytes().substr(0, 1024 + 47), ReadOutcome::Null,
         "holds 47 bytes after its first 1024", nullptr, nullptr},
        // The array of a data set holds at most 2^32 - 1 voxels: the plan says so before allocating.
        {"8192 x 8192 x 64 voxels (8 GiB)", sized(8192, 8192, 64).bytes(), ReadOutcome::Null,
         "gives 8192 x 8192 x 64 = 4294967296 voxels, more than the 4294967295 a data set can hold", nullptr,
         nullptr},
        {"65536 x 65536 x 1 voxels", sized(65536, 65536, 1).bytes(), ReadOutcome::Null,
         "gives 65536 x 65536 x 1 = 4294967296 voxels, more than the 4294967295", nullptr, nullptr},
        {"65535 x 65537 x 1 voxels: within the limit, but not in the file", sized(65535, 65537, 1).bytes(),
         ReadOutcome::Null, "less than half of the 8589934590", nullptr, nullptr},
        // Divided by 2, not clipped: 65535, 32768, 32767, 65534 and 2 are held as 32767, 16384, 16383,
        // 32767 and 1.
        {"unsigned 16-bit values above 32767 (mode 6)", unsigned16.bytes(), ReadOutcome::DataSet, nullptr,
         "holds unsigned 16-bit counts (MRC mode 6) up to 65535, above 32767",
         [](TyxMRCData& d) {
             // The small value 2 at index 1 is halved as well, which shows that one factor applies
             // to the whole data set and not just to the values that are too large.
             const std::vector<std::int16_t> v = voxelsOf(d);
             EXPECT_EQ(v[0], 32767);
             EXPECT_EQ(v[2], 16384);
             EXPECT_EQ(v[6], 16383);
             EXPECT_EQ(v[23], 32767);
             EXPECT_EQ(v[1], 1);
             // Fatal, because the histogram is dereferenced next. It leaves only this lambda; the
             // corpus loop goes on with the next case.
             ASSERT_NE(d.m_vostHist, nullptr);
             EXPECT_EQ(d.m_vostHist->maximum, 32767);
             // A count above 32767 taken as signed would be negative and show up as a minimum
             // below 0.
             EXPECT_GE(d.m_vostHist->minimum, 0);
         }},
        {"mode 6 without values above 32767", unsignedLow.bytes(), ReadOutcome::DataSet, nullptr, nullptr,
         [low](TyxMRCData& d) { EXPECT_EQ(voxelsOf(d), low); }},
        {"pixel size of a slice record not a number", nanRecord.bytes(), ReadOutcome::DataSet, nullptr,
         "The pixel size of slice 1 in the extended MRC header is not a finite number",
         [](TyxMRCData& d) { EXPECT_EQ(d.header.m_pixelsize, 0.0f); }},
        {"cell length xlen not a number", nanLength.bytes(), ReadOutcome::DataSet, nullptr,
         "of the MRC header is not a finite number", [](TyxMRCData& d) { EXPECT_EQ(d.header.m_pixelsize, 0.0f); }},
        {"cell length xlen infinite", infLength.bytes(), ReadOutcome::DataSet, nullptr,
         "of the MRC header is not a finite number", [](TyxMRCData& d) { EXPECT_EQ(d.header.m_pixelsize, 0.0f); }},
        // Read as a header, the text's extended header cannot hold its records: none is read.
        {"text where an MRC file belongs", std::string(1100, 't'), ReadOutcome::Null,
         "which describe no data set.", nullptr, nullptr},
        {"shorter than a header", smallFile().bytes().substr(0, 700), ReadOutcome::Null,
         "The file is too short for an MRC header: 700 of 1024 bytes.", nullptr, nullptr},
        {"a big-endian file", PeerMrc::bigEndianFile(), ReadOutcome::Null, kBigEndianRefusal, nullptr, nullptr},
    };
}

// Checks result and log together for each file, since a refusal without a message, or a good read
// with a stray one, is a failure too.
TEST(MrcFileBadInput, DataSetReaderCorpus)
{
    for (const ReadCase& c : dataSetCorpus()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.write("case.mrc", c.bytes);
        // Must exist before the read, so that no message of this case is missed, and is made anew
        // in each round so the counts start at zero.
        LogRecorder log;
        TyxMRCFileHandler handler;
        std::unique_ptr<TyxMRCData> data;
        if (c.outcome == ReadOutcome::BadAlloc) {
            EXPECT_THROW(handler.readMRCFile(name), std::bad_alloc);
        } else {
            // The reader hands over ownership of the returned object; the unique_ptr frees it even
            // when a check fails.
            data.reset(handler.readMRCFile(name));
            EXPECT_EQ(data != nullptr, c.outcome == ReadOutcome::DataSet);
        }
        if (c.error) {
            // The exact count comes with the text search, because the search alone would accept
            // further, unexpected Errors.
            EXPECT_EQ(log.count(KRV::Error), c.errors);
            EXPECT_TRUE(log.contains(c.error, KRV::Error)) << "missing Error: " << c.error;
        } else {
            EXPECT_EQ(log.count(KRV::Error), 0);
        }
        if (c.warning) {
            // A case names one Warning at most, so a second one fails even if the expected text is
            // present.
            EXPECT_EQ(log.count(KRV::Warning), 1);
            EXPECT_TRUE(log.contains(c.warning, KRV::Warning)) << "missing Warning: " << c.warning;
        } else {
            EXPECT_EQ(log.count(KRV::Warning), 0);
        }
        if (data && c.check)
            c.check(*data);
    }
}

// The refusal of a hostile header comes before any allocation: the reader runs where it may take no
// more than 4 times the file's length beyond its fixed working memory.
TEST(MrcFileBadInput, DataSetReaderAllocatesNoMoreThanTheFileJustifies)
{
    // Kept alive beside `files` because the callback looks up the expected outcome by index. Both
    // lists must therefore stay in the same order.
    const std::vector<ReadCase> cases = dataSetCorpus();
    std::vector<BoundedAllocation::File> files;
    for (const ReadCase& c : cases)
        files.push_back({c.what, c.bytes});
    BoundedAllocation::expectEveryReadWithinFourTimesTheFile(files, [&](std::size_t i, const std::string& name) {
        TyxMRCFileHandler handler;
        // Only a case that expects std::bad_alloc may swallow it. For the others it is thrown on,
        // so a read that runs into the memory limit is not mistaken for a refusal.
        try {
            // A refused file gives null, for which delete does nothing.
            delete handler.readMRCFile(name);
        } catch (const std::bad_alloc&) {
            // The reader's own answer to sizes that describe nothing, raised before any allocation.
            if (cases[i].outcome != ReadOutcome::BadAlloc)
                throw;
        }
    });
}

// Like ReadCase, but the messages of this reader are looked for on standard output, and each case
// names exactly one text. The cut series appears twice in the list because two of its lines are
// checked.
struct VolumeCase {
    const char* what;
    std::string bytes;
    bool volume;
    const char* out;  // a text on standard output
    std::function<void(TyxMRCVolume&)> check;
};

// Runs largely the same kinds of damage through the float reader, so that both readers refuse the
// same headers. They differ for mode 6: here the counts keep their full value and are not halved.
std::vector<VolumeCase> volumeCorpus()
{
    MrcFixture bitFlipped = smallFile();
    // The same flipped bit as in the other corpus, hence the same 805306416 announced bytes.
    bitFlipped.nx = 4 | (1 << 26);
    bitFlipped.voxels = {1};
    MrcFixture unsigned16 = smallFile({-1, 2, -32768, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                       22, 23, 24});
    // Mode 6 makes the reader take the bits as unsigned: the -1 at index 0 must come back as 65535
    // and the -32768 at index 2 as 32768.
    unsigned16.mode = 6;
    MrcFixture series = smallFile();
    series.nx = series.ny = 16;
    series.nz = 10;
    series.voxels = {1};
    return {
        {"complete file", smallFile().bytes(), true, " Byte count correkt.", nullptr},
        {"one bit flipped in nx", bitFlipped.bytes().substr(0, 1024) + smallFile().bytes().substr(1024), false,
         "less than half of the 805306416", nullptr},
        {"acquisition cut after 6 of 10 slices", headerWithVoxelBytes(series, 6 * 512), true,
         " ERROR: Byte count incorrekt!!!", nullptr},
        {"acquisition cut after 6 of 10 slices: the assumption named", headerWithVoxelBytes(series, 6 * 512), true,
         "Assumed: the last 4 slices are missing and read as zero.", nullptr},
        {"32-bit floats (mode 2)", withMode(2, 4, 3, 2, 96), false, "MRC data mode 2 (32-bit floats)", nullptr},
        {"mode 2 in the header, a 16-bit length", withMode(2, 4, 3, 2, 48), false, "MRC data mode 2 (32-bit floats)",
         nullptr},
        {"16-bit floats (mode 12), a 16-bit length", withMode(12, 4, 3, 2, 48), false,
         "MRC data mode 12 (16-bit floats)", nullptr},
        // A float holds every unsigned 16-bit value: nothing is saturated.
        {"unsigned 16-bit values (mode 6)", unsigned16.bytes(), true, " Byte count correkt.",
         [](TyxMRCVolume& v) {
             EXPECT_EQ(v.getData()[0], 65535.0f);
             EXPECT_EQ(v.getData()[2], 32768.0f);
             EXPECT_EQ(v.getMaximum(), 65535.0f);
         }},
        {"text where an MRC file belongs", std::string(1100, 't'), false, "give no volume that can be held", nullptr},
        {"cut inside the last value", smallFile().bytes().substr(0, 1024 + 47), false,
         "holds 47 bytes after its first 1024", nullptr},
        {"a big-endian file", PeerMrc::bigEndianFile(), false, kBigEndianRefusal, nullptr},
        {"FEI1 records: no tilts, read all the same", PeerMrc::fei1Series({-30.0, 30.0}), true,
         "is of the kind \"FEI1\" that other programs write: it is not read as tilt records",
         [](TyxMRCVolume& v) { EXPECT_EQ(v.header.a_tilt[0], 0.0f); }},
    };
}

TEST(MrcFileBadInput, FloatVolumeReaderCorpus)
{
    for (const VolumeCase& c : volumeCorpus()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.write("case.mrc", c.bytes);
        TyxMRCFileHandler handler;
        ProgressRecorder progress;
        // Registered before the read, so the recorder sees the error that a refusal reports.
        handler.registerObserver(&progress);
        // The capture encloses just the read and has to be ended in every round, as googletest
        // allows only one capture of standard output at a time.
        testing::internal::CaptureStdout();
        std::unique_ptr<TyxMRCVolume> volume(handler.readMRCFile_asVolumeData(name, 0));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(volume != nullptr, c.volume);
        // On failure the whole captured output is shown, since the missing text alone would not
        // tell what the reader printed instead.
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        if (!c.volume) {
            // A refusal reports exactly one message to the observer, of type Error. Nothing is
            // asked of the types after a successful read.
            EXPECT_EQ(progress.types, std::vector<Tyx::MessageType>{Tyx::Error});
        }
        if (volume && c.check)
            c.check(*volume);
    }
}

TEST(MrcFileBadInput, FloatVolumeReaderAllocatesNoMoreThanTheFileJustifies)
{
    std::vector<BoundedAllocation::File> files;
    for (const VolumeCase& c : volumeCorpus())
        files.push_back({c.what, c.bytes});
    BoundedAllocation::expectEveryReadWithinFourTimesTheFile(files, [](std::size_t, const std::string& name) {
        TyxMRCFileHandler handler;
        // Keeps the reader's console lines out of the test output. The text is fetched and thrown
        // away afterwards because the next file starts a capture of its own.
        testing::internal::CaptureStdout();
        delete handler.readMRCFile_asVolumeData(name, 0);
        testing::internal::GetCapturedStdout();
    });
}

// This reader judges the header alone. Sizes of zero or below are refused, but a size that is
// merely far too large for the file passes, unlike in the full readers.
TEST(MrcFileBadInput, HeaderOnlyReaderRefusesSizesThatDescribeNothing)
{
    MrcFixture zeroDepth = smallFile();
    zeroDepth.nz = 0;
    MrcFixture negative = smallFile();
    negative.ny = -3;
    negative.voxels = {1};
    MrcFixture bitFlipped = smallFile();
    bitFlipped.nx = 4 | (1 << 26);
    bitFlipped.voxels = {1};
    MrcFixture nanLength = smallFile();
    nanLength.xlen = kNaN;
    // `header` tells whether a header comes back. As in the corpora, a null text means that no
    // message of that severity may appear.
    struct Case {
        const char* what;
        std::string bytes;
        bool header;
        const char* error;
        const char* warning;
    };
    const Case cases[] = {
        {"complete file", smallFile().bytes(), true, nullptr, nullptr},
        {"text of 1024 bytes", std::string(1024, 't'), false, "which describe no data set.", nullptr},
        {"depth 0", zeroDepth.bytes(), false, "gives the sizes 4 x 3 x 0, which describe no data set.", nullptr},
        {"negative height", negative.bytes(), false, "gives the sizes 4 x -3 x 2", nullptr},
        // The header alone allocates nothing the sizes ask for; the full reader refuses this file.
        {"one bit flipped in nx", bitFlipped.bytes(), true, nullptr, nullptr},
        {"cell length xlen not a number", nanLength.bytes(), true, nullptr, "is not a finite number"},
        {"shorter than a header", std::string(100, '\0'), false, "too short for an MRC header", nullptr},
        {"a big-endian file", PeerMrc::bigEndianFile(), false, kBigEndianRefusal, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.write("case.mrc", c.bytes);
        LogRecorder log;
        TyxMRCFileHandler handler;
        ProgressRecorder progress;
        handler.registerObserver(&progress);
        std::unique_ptr<mrcH> header(handler.readMRCFile_onlyHeader(name));
        EXPECT_EQ(header != nullptr, c.header);
        // Compares the count in both directions: one Error where a text is given, none otherwise.
        EXPECT_EQ(log.count(KRV::Error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error, KRV::Error));
        }
        EXPECT_EQ(log.count(KRV::Warning), c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning, KRV::Warning));
        }
        // A successful read reports progress once; a refused one must not report any, or a
        // progress display would show work that did not happen.
        EXPECT_EQ(progress.updates.size(), c.header ? 1u : 0u);
        // Holds for the case with the NaN cell length: the header is still usable, with the pixel
        // size set to 0 so that NaN does not spread into later calculations.
        if (header && c.warning) {
            EXPECT_EQ(header->m_pixelsize, 0.0f);
        }
    }
}

// ---------------------------------------------------------------- writing

std::unique_ptr<TyxMRCData> smallDataSet()
{
    // Creates the voxels and then fills in the matching header by hand. The sizes must agree with
    // Create3D, because the writer refuses a header that does not describe the voxels.
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(4, 3, 2));
    data->header.nx = 4;
    data->header.ny = 3;
    data->header.nz = 2;
    data->header.mode = 1;
    data->header.type = mrcH::MRCVOLUME;
    // Every voxel gets its own value, 0 to 11 in the first slice and 100 to 111 in the second.
    for (unsigned int z = 0; z < 2; ++z)
        for (int i = 0; i < 12; ++i)
            data->GetChunkPointer(z)[i] = static_cast<short>(100 * z + i);
    return data;
}

TEST(MrcFileBadInput, WriterRefusesHeaderSizesThatDisagreeWithTheVoxels)
{
    struct Case {
        const char* what;
        std::int32_t nx, ny, nz;
    };
    // Each case changes one size and leaves the other two right, so every dimension has to be
    // checked by the writer. The first would make it announce 100 * 3 * 2 = 600 voxels where the
    // data set holds 24.
    const Case cases[] = {{"width 100 over 4 x 3 x 2 voxels", 100, 3, 2},
                          {"height", 4, 4, 2},
                          {"depth", 4, 3, 3},
                          {"negative width", -4, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = smallDataSet();
        data->header.nx = c.nx;
        data->header.ny = c.ny;
        data->header.nz = c.nz;
        ScratchDir dir;
        // The target exists already with known content, so the last check can show that the
        // refusal came before the file was opened for writing or replaced.
        const std::string name = dir.write("kept.mrc", "previous");
        LogRecorder log;
        TyxMRCFileHandler handler;
        EXPECT_FALSE(handler.writeMRCFile(data.get(), name));
        // The message has to contain the full file name, so that a user can tell which save was
        // refused.
        EXPECT_TRUE(log.contains("do not describe the data set's voxels; " + name + " is not written.", KRV::Error));
        EXPECT_EQ(log.count(KRV::Error), 1);
        EXPECT_EQ(ScratchDir::read(name), "previous");
    }
}

// Covers both overloads of writeMRCFile, for 16-bit data and for float volumes, since each has to
// keep the old file when the disk runs full.
TEST(MrcFileBadInput, FullDiskLeavesThePreviousFile)
{
    auto data = smallDataSet();
    std::unique_ptr<TyxMRCVolume> volume(new TyxMRCVolume(4, 3, 2));
    // Takes over the sizes 4, 3 and 2 from the data set's header, which match the volume created
    // above.
    volume->header = data->header;
    ScratchDir dir;
    FullDisk::expectPreviousFileKept("an MRC data set", dir, "set.mrc", [&] {
        TyxMRCFileHandler handler;
        return handler.writeMRCFile(data.get(), dir.file("set.mrc"));
    });
    // A directory of its own, so that files of the first save cannot influence what is found after
    // the second.
    ScratchDir other;
    FullDisk::expectPreviousFileKept("an MRC float volume", other, "volume.mrc", [&] {
        TyxMRCFileHandler handler;
        return handler.writeMRCFile(volume.get(), other.file("volume.mrc"), 0);
    });
    // The same saves without the limit replace the previous files.
    TyxMRCFileHandler handler;
    // Shows that the failures above came from the full disk: the same data set and path succeed
    // without the limit.
    ASSERT_TRUE(handler.writeMRCFile(data.get(), dir.file("set.mrc")));
    // 1024 header bytes and 4 * 3 * 2 = 24 voxels of 2 bytes, which is 48.
    EXPECT_EQ(ScratchDir::read(dir.file("set.mrc")).size(), 1024u + 48u);
    // The directory holds nothing but the target, so neither the failed save nor the successful
    // one leaves a temporary file behind.
    EXPECT_EQ(FullDisk::filesIn(dir.path()), std::vector<std::string>{"set.mrc"});
}

}  // namespace
