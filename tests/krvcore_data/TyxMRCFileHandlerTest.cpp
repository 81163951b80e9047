// MRC files: reading into data sets and writing them back, kind and pixel size, byte counts,
// progress and cancel, and files that lie, end early or cannot be written.
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/LogRecorder.h"
#include "support/MrcBytes.h"
#include "support/OpenCVHeadless.h"
#include "support/PlainHistogram.h"
#include "support/PlainStatistics.h"
#include "support/ScratchDir.h"

namespace {

// Records the progress calls and cancels once `cancelAtStep` has been reported.
class StepRecorder : public TyxProgressObserver {
public:
    void setSteps(int steps, std::string text) override
    {
        TyxProgressObserver::setSteps(steps, text);
        stepTexts.push_back(text);
    }
    void updateStep(int step) override
    {
        reported.push_back(step);
        if (step == cancelAtStep)
            cancel();
    }
    void logMessage(const char* text, Tyx::MessageType) override { messages.push_back(text); }

    int cancelAtStep = -1;
    std::vector<int> reported;
    std::vector<std::string> stepTexts;
    std::vector<std::string> messages;
};

// Voxel (x, y, z) of a data set as the file holds it: element y * nx + x of chunk z.
short voxel(TyxMRCData& data, int x, int y, int z)
{
    return data.GetChunkPointer(static_cast<unsigned int>(z))[y * data.header.nx + x];
}

// Every voxel in file order, for comparison with the values a fixture wrote.
std::vector<std::int16_t> voxelsInFileOrder(TyxMRCData& data)
{
    std::vector<std::int16_t> v;
    for (int z = 0; z < data.header.nz; ++z)
        for (int y = 0; y < data.header.ny; ++y)
            for (int x = 0; x < data.header.nx; ++x)
                v.push_back(voxel(data, x, y, z));
    return v;
}

std::unique_ptr<TyxMRCData> readFile(const std::string& name, TyxProgressObserver* observer = nullptr)
{
    TyxMRCFileHandler handler;
    handler.registerObserver(observer);
    return std::unique_ptr<TyxMRCData>(handler.readMRCFile(name));
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(MrcFileRead, CompleteVolumeWithoutExtendedHeader)
{
    ScratchDir dir;
    MrcFixture f;  // 4 x 3 x 2, next = 0, xlen 8
    const std::string name = dir.write("volume.mrc", f.bytes());
    ASSERT_EQ(ScratchDir::read(name).size(), 1024u + 48u);

    LogRecorder log;
    auto data = readFile(name);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDims(), (std::vector<unsigned int>{4, 3, 2}));
    EXPECT_EQ(data->header.type, mrcH::MRCVOLUME);
    EXPECT_EQ(data->header.m_pixelsize, 8.0f / 4.0f);
    EXPECT_EQ(voxelsInFileOrder(*data), f.voxelValues());
    EXPECT_TRUE(log.contains(" Byte count correkt.", KRV::Debug));
    EXPECT_EQ(log.count(KRV::Error), 0);
    const auto fileValues = f.voxelValues();
    EXPECT_TRUE(log.contains(" Volume: Min value: " +
                                 std::to_string(*std::min_element(fileValues.begin(), fileValues.end())) +
                                 "  max value: " +
                                 std::to_string(*std::max_element(fileValues.begin(), fileValues.end())),
                             KRV::Debug));

    // The histogram is set, over 256 bins, from the smallest to the largest voxel.
    ASSERT_NE(data->m_vostHist, nullptr);
    const auto values = f.voxelValues();
    EXPECT_EQ(data->m_vostHist->minimum, *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(data->m_vostHist->maximum, *std::max_element(values.begin(), values.end()));
    ASSERT_EQ(data->m_vostHist->counts.size(), 256u);
    int counted = 0;
    for (int c : data->m_vostHist->counts)
        counted += c;
    EXPECT_EQ(counted, 24);
}

// The reader counts the voxel values while it reads the slices; the smallest and largest voxel it
// logs and the histogram it sets must be those of a plain count over the voxels it returns.
TEST(MrcFileRead, HistogramAndValueRangeAreThoseOfAPlainCount)
{
    std::mt19937 random(3);
    auto randomValues = [&](std::size_t n, int lo, int hi) {
        std::uniform_int_distribution<int> value(lo, hi);
        std::vector<std::int16_t> v(n);
        for (std::int16_t& x : v)
            x = std::int16_t(value(random));
        return v;
    };
    std::vector<std::int16_t> wholeRange = randomValues(40 * 30 * 5, -32768, 32767);
    wholeRange[7] = -32768;
    wholeRange[1000] = 32767;
    struct Case {
        const char* what;
        std::int32_t nx, ny, nz;
        std::vector<std::int16_t> voxels;
        std::size_t bytesCut;  // taken off the end of the file
    };
    const std::vector<Case> cases{
        {"whole 16-bit range with its extremes", 40, 30, 5, wholeRange, 0},
        {"constant", 6, 4, 3, std::vector<std::int16_t>(72, -7), 0},
        {"two values", 3, 3, 2, {5, 9, 9, 5, 5, 9, 9, 9, 5, 5, 9, 5, 9, 9, 9, 5, 5, 9}, 0},
        {"single slice", 13, 11, 1, randomValues(143, 100, 400), 0},
        {"odd sizes", 7, 5, 3, randomValues(105, -3, 2), 0},
        {"file ends before the last slice", 7, 5, 3, randomValues(105, 1000, 1200), 2 * 35},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MrcFixture f;
        f.nx = c.nx;
        f.ny = c.ny;
        f.nz = c.nz;
        f.voxels = c.voxels;
        const std::string bytes = f.bytes();
        LogRecorder log;
        auto data = readFile(dir.write("values.mrc", bytes.substr(0, bytes.size() - c.bytesCut)));
        ASSERT_NE(data, nullptr);

        // What the file could not supply is 0, and counted as such.
        std::vector<std::int16_t> expected = c.voxels;
        std::fill(expected.end() - std::ptrdiff_t((c.bytesCut + 1) / 2), expected.end(), 0);
        ASSERT_EQ(voxelsInFileOrder(*data), expected);
        const PlainHistogram plain(expected, {}, 256);
        EXPECT_TRUE(log.contains(" Volume: Min value: " + std::to_string(plain.minimum) +
                                     "  max value: " + std::to_string(plain.maximum),
                                 KRV::Debug));
        ASSERT_NE(data->m_vostHist, nullptr);
        EXPECT_EQ(data->m_vostHist->minimum, plain.minimum);
        EXPECT_EQ(data->m_vostHist->maximum, plain.maximum);
        EXPECT_EQ(data->m_vostHist->counts, plain.counts);
        EXPECT_TRUE(data->m_vostHist->excludedValues.empty());
    }
}

TEST(MrcFileRead, HeaderFieldsComeFromTheirOffsets)
{
    ByteBuilder b(1024);
    b.i32(0, 2).i32(4, 2).i32(8, 1).i32(12, 1).i32(16, -3).i32(28, 64).f32(40, 3.5f).f32(60, 120.0f);
    b.i32(64, 1).i32(68, 2).i32(72, 3).f32(84, 12.125f).i16(88, -7).i16(90, 8);
    b.i16(96, 4).f32(98, 0.5f).f32(130, 4.5f);
    b.text(134, "28 bytes carried through....");
    b.i16(162, 21).i16(164, -22).i16(166, 23).i16(168, 24).i16(170, -25);
    b.f32(172, -60.0f).f32(192, 60.0f).f32(196, 1.5f).f32(204, 3.5f);
    b.text(208, "MAP ").text(212, "DA\x01\x02").f32(216, 0.75f).i32(220, 2).text(224, "label").text(1023, "Z");
    b.appendInt16({1, 2, 3, 4});
    ScratchDir dir;
    auto data = readFile(dir.write("fields.mrc", b.bytes()));
    ASSERT_NE(data, nullptr);
    const mrcH& h = data->header;
    EXPECT_EQ(h.nx, 2);
    EXPECT_EQ(h.nz, 1);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.nxstart, -3);
    EXPECT_EQ(h.mx, 64);
    EXPECT_EQ(h.xlen, 3.5f);
    EXPECT_EQ(h.gamma, 120.0f);
    EXPECT_EQ(h.maps, 3);
    EXPECT_EQ(h.amean, 12.125f);
    EXPECT_EQ(h.ispg, -7);
    EXPECT_EQ(h.nsymbt, 8);
    EXPECT_EQ(h.binning, 4);
    EXPECT_EQ(h.cellBaseVectors[0], 0.5f);
    EXPECT_EQ(h.cellBaseVectors[8], 4.5f);
    EXPECT_EQ(std::string(h.unused2, 28), "28 bytes carried through....");
    EXPECT_EQ(h.idtype, 21);
    EXPECT_EQ(h.lens, -22);
    EXPECT_EQ(h.nd1, 23);
    EXPECT_EQ(h.vd1, 24);
    EXPECT_EQ(h.vd2, -25);
    EXPECT_EQ(h.tiltangles[0], -60.0f);
    EXPECT_EQ(h.tiltangles[5], 60.0f);
    EXPECT_EQ(h.xorgin, 1.5f);
    EXPECT_EQ(h.zorgin, 3.5f);
    EXPECT_EQ(std::string(h.cmap, 4), "MAP ");
    EXPECT_EQ(std::string(h.stamp, 4), "DA\x01\x02");
    EXPECT_EQ(h.rms, 0.75f);
    EXPECT_EQ(h.nlabl, 2);
    EXPECT_EQ(std::string(h.labl, 5), "label");
    EXPECT_EQ(h.labl[799], 'Z');
    // No place in the file: zero.
    EXPECT_EQ(h.creatid, 0);
    EXPECT_EQ(h.nint, 0);
    EXPECT_EQ(h.nreal, 0);
    EXPECT_EQ(h.nd2, 0);
    EXPECT_EQ(std::string(h.unused1, 30), std::string(30, '\0'));
    EXPECT_EQ(voxelsInFileOrder(*data), (std::vector<std::int16_t>{1, 2, 3, 4}));
}

TEST(MrcFileRead, KindAndPixelSizeRules)
{
    struct Case {
        const char* what;
        std::int32_t nz;
        std::int32_t next;
        std::vector<float> tilts;
        std::vector<float> pixelSizes;
        mrcH::MRCType kind;
        float pixelSize;
        bool pixelWarning;
    };
    const Case cases[] = {
        {"no records: volume, xlen / nx", 3, 0, {}, {}, mrcH::MRCVOLUME, 2.0f, false},
        {"first slice tilted", 3, 3 * 152, {-30.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, mrcH::TILT_SERIES, 0.5f, false},
        {"last slice tilted", 3, 3 * 152, {0.0f, 0.0f, 12.0f}, {0.5f, 0.5f, 0.5f}, mrcH::TILT_SERIES, 0.5f, false},
        {"only a middle slice tilted", 3, 3 * 152, {0.0f, 5.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, mrcH::MRCVOLUME, 0.5f,
         false},
        {"pixel sizes differ", 3, 3 * 152, {-1.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.25f}, mrcH::TILT_SERIES, 0.0f, true},
        {"one slice", 1, 152, {7.0f}, {0.125f}, mrcH::TILT_SERIES, 0.125f, false},
    };
    for (const Case& c : cases) {
        MrcFixture f;
        f.nx = 4;
        f.ny = 2;
        f.nz = c.nz;
        f.next = c.next;
        f.tilts = c.tilts;
        f.pixelSizes = c.pixelSizes;
        ScratchDir dir;
        LogRecorder log;
        auto data = readFile(dir.write("kind.mrc", f.bytes()));
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(data->header.type, c.kind) << c.what;
        EXPECT_EQ(data->header.m_pixelsize, c.pixelSize) << c.what;
        EXPECT_EQ(log.contains("ERROR: Pixelsize in the Extended MRC Header is not the same!!", KRV::Warning),
                  c.pixelWarning)
            << c.what;
        EXPECT_TRUE(log.contains(" Byte count correkt.", KRV::Debug)) << c.what;
        EXPECT_EQ(voxelsInFileOrder(*data), f.voxelValues()) << c.what;
        for (std::size_t s = 0; s < c.tilts.size(); ++s)
            EXPECT_EQ(data->header.a_tilt[s], c.tilts[s]) << c.what << " slice " << s;
    }
}

TEST(MrcFileRead, ExtendedHeaderSizesAndWhereTheVoxelsStart)
{
    // Each case writes records for every slice; the voxels follow where the case says.
    struct Case {
        const char* what;
        std::int32_t next;
        int recordsWritten;
        std::int64_t extendedBytes;  // bytes between header and voxels
        bool tiltsRead;              // the records' values reach the header
        bool byteCountCorrect;
    };
    const std::int32_t nz = 3;
    const Case cases[] = {
        {"records fill next", nz * 152, nz, nz * 152, true, true},
        {"large next: the gap is skipped", 1000000, nz, 1000000, true, true},
        {"next = 1 with all records after it", 1, nz, nz * 152, true, true},
        {"next = 1 and voxels at 1025", 1, 0, 1, false, true},
        // Room for one of the three records: an extended header of another layout, none is read.
        {"next = 160: room for one record of three", 160, 1, 160, false, true},
    };
    for (const Case& c : cases) {
        MrcFixture f;
        f.nz = nz;
        f.next = c.next;
        f.tilts = {-20.0f, 0.0f, 20.0f};
        f.pixelSizes = {0.5f, 0.5f, 0.5f};
        f.recordsWritten = c.recordsWritten;
        f.extendedBytes = c.extendedBytes;
        ScratchDir dir;
        LogRecorder log;
        auto data = readFile(dir.write("ext.mrc", f.bytes()));
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(voxelsInFileOrder(*data), f.voxelValues()) << c.what;
        EXPECT_EQ(log.contains(" Byte count correkt.", KRV::Debug), c.byteCountCorrect) << c.what;
        EXPECT_EQ(data->header.a_tilt[0], c.tiltsRead ? -20.0f : 0.0f) << c.what;
        EXPECT_EQ(data->header.next, c.next) << c.what << ": the header keeps what the file says";
    }
}

// An extended header that holds no records of this system's kind (other programs write records of
// other sizes): read as a volume, every tilt 0, with a warning that says why; an extended header of
// any size that holds tilt records, or one record per slice, is read without it.
TEST(MrcFileRead, AnExtendedHeaderOfAnotherKindIsNamed)
{
    struct Case {
        const char* what;
        std::int32_t next;
        std::vector<float> tilts;
        mrcH::MRCType kind;
        bool warned;
    };
    const std::int32_t nz = 3;
    const Case cases[] = {
        // Without a word that names another layout, room for a record per slice is this system's
        // layout: the rule is the layout, not what the bytes happen to hold.
        {"1024 bytes a slice, no layout word", nz * 1024, {0.0f, 0.0f, 0.0f}, mrcH::MRCVOLUME, false},
        {"128 bytes a slice", nz * 128, {}, mrcH::MRCVOLUME, true},
        {"one record per slice, no tilt: a volume", nz * 152, {0.0f, 0.0f, 0.0f}, mrcH::MRCVOLUME, false},
        {"large next with tilt records", 1000000, {-20.0f, 0.0f, 20.0f}, mrcH::TILT_SERIES, false},
        {"no extended header", 0, {}, mrcH::MRCVOLUME, false},
    };
    for (const Case& c : cases) {
        MrcFixture f;
        f.nz = nz;
        f.next = c.next;
        f.tilts = c.tilts;
        ScratchDir dir;
        LogRecorder log;
        const std::string name = dir.write("other.mrc", f.bytes());
        auto data = readFile(name);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(data->header.type, c.kind) << c.what;
        EXPECT_EQ(voxelsInFileOrder(*data), f.voxelValues()) << c.what << ": the voxels are read all the same";
        const std::string warning = "WARNING: The extended header of " + std::to_string(c.next) + " bytes of " + name +
                                    " is not one record of 152 bytes for each of the 3 slices (456 bytes): it is "
                                    "not read as tilt records, and the file is read as a volume with every tilt 0 and "
                                    "the pixel size xlen / nx of its header.";
        EXPECT_EQ(log.contains(warning, KRV::Warning), c.warned) << c.what;
        // The header alone tells the same: the tilts are gone whatever is read of the file.
        log.entries.clear();
        TyxMRCFileHandler handler;
        const std::unique_ptr<mrcH> header(handler.readMRCFile_onlyHeader(name));
        ASSERT_NE(header, nullptr) << c.what;
        EXPECT_EQ(header->type, c.kind) << c.what;
        EXPECT_EQ(log.contains(warning, KRV::Warning), c.warned) << c.what << ", the header alone";
    }
}

namespace {

// 128-byte records of 32 floats, the tilt angle first, the pixel size at byte 44 (the older
// microscope layout), with no layout word.
std::string series128(const std::vector<float>& tilts)
{
    const int nx = 16, ny = 16, nz = int(tilts.size());
    ByteBuilder b = PeerMrc::mrc2014Header(nx, ny, nz, 128 * nz, std::string(4, '\0'), 0.02f);
    for (int s = 0; s < nz; ++s) {
        const std::size_t at = 1024 + std::size_t(s) * 128;
        b.f32(at, tilts[std::size_t(s)]).f32(at + 44, 0.5f).u32(at + 124, 0);
    }
    b.appendInt16(PeerMrc::patternVoxels(nx * ny * nz));
    return b.bytes();
}

// A single image with two 80-character symmetry records, as crystallographic programs write them.
std::string ccp4Symmetry()
{
    ByteBuilder b = PeerMrc::mrc2014Header(16, 16, 1, 160, "CCP4", 0.02f);
    std::string records = "X,Y,Z";
    records.resize(80, ' ');
    records += "-X,-Y,Z";
    records.resize(160, ' ');
    b.append(records).appendInt16(PeerMrc::patternVoxels(256));
    return b.bytes();
}

}  // namespace

// Extended headers of other programs give no tilt angle and no pixel size, whatever their bytes
// hold: the file is read as a volume (every tilt 0) with the pixel size xlen / nx of its header, and
// every read of such a file says so, the header alone too.
TEST(MrcFileRead, ExtendedHeadersOfOtherProgramsGiveNoTiltAndNoPixelSize)
{
    struct Case {
        const char* what;
        std::string file;
        int nz;
        std::string warning;  // after "WARNING: The extended header of N bytes of <name>"
    };
    const Case cases[] = {
        {"FEI1 records of 768 bytes, tilts -30 to 30", PeerMrc::fei1Series({-30.0, -15.0, 0.0, 15.0, 30.0}), 5,
         " is of the kind \"FEI1\" that other programs write"},
        {"FEI1 records, first and last tilt 0", PeerMrc::fei1Series({0.0, 10.0, 0.0}), 3,
         " is of the kind \"FEI1\" that other programs write"},
        {"128-byte records, tilts -20 to 20", series128({-20.0f, -10.0f, 0.0f, 10.0f, 20.0f}), 5,
         " is not one record of 152 bytes for each of the 5 slices (760 bytes)"},
        {"CCP4 symmetry records, room for a record", ccp4Symmetry(), 1,
         " is of the kind \"CCP4\" that other programs write"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string name = dir.write("other.mrc", c.file);
        const std::int32_t next = std::int32_t(c.file.size()) - 1024 - 2 * 16 * 16 * c.nz;
        const std::string warning = "WARNING: The extended header of " + std::to_string(next) + " bytes of " + name +
                                    c.warning +
                                    ": it is not read as tilt records, and the file is read as a volume with every "
                                    "tilt 0 and the pixel size xlen / nx of its header.";
        for (int read = 0; read < 2; ++read) {
            LogRecorder log;
            auto data = readFile(name);
            ASSERT_NE(data, nullptr) << c.what;
            EXPECT_EQ(data->header.type, mrcH::MRCVOLUME) << c.what;
            for (int s = 0; s < c.nz; ++s)
                EXPECT_EQ(data->header.a_tilt[s], 0.0f) << c.what << " slice " << s;
            EXPECT_FLOAT_EQ(data->header.m_pixelsize, 0.02f) << c.what;
            EXPECT_TRUE(log.contains(" tilting from 0 to  0", KRV::Normal)) << c.what;
            EXPECT_TRUE(log.contains(" Byte count correkt.", KRV::Debug)) << c.what;
            EXPECT_EQ(voxelsInFileOrder(*data), PeerMrc::patternVoxels(16 * 16 * c.nz)) << c.what;
            EXPECT_TRUE(log.contains(warning, KRV::Warning)) << c.what << ", read " << read + 1;
            EXPECT_EQ(log.count(KRV::Warning), 1) << c.what;
        }
        LogRecorder log;
        TyxMRCFileHandler handler;
        const std::unique_ptr<mrcH> header(handler.readMRCFile_onlyHeader(name));
        ASSERT_NE(header, nullptr) << c.what;
        EXPECT_EQ(header->type, mrcH::MRCVOLUME) << c.what;
        EXPECT_FLOAT_EQ(header->m_pixelsize, 0.02f) << c.what;
        EXPECT_TRUE(log.contains(warning, KRV::Warning)) << c.what << ", the header alone";
    }
}

// A write-back of another program's file writes this system's records and no layout word of that
// program over them: it reads back as the volume it was read as, without a warning.
TEST(MrcFileWrite, AWriteBackOfAnotherProgramsFileCarriesNoLayoutWordOfIt)
{
    ScratchDir dir;
    const std::string source = PeerMrc::fei1Series({-30.0, -15.0, 0.0, 15.0, 30.0});
    auto data = readFile(dir.write("fei.mrc", source));
    ASSERT_NE(data, nullptr);
    const std::string saved = dir.file("saved.mrc");
    TyxMRCFileHandler handler;
    ASSERT_TRUE(handler.writeMRCFile(data.get(), saved));
    const std::string bytes = ScratchDir::read(saved);
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(bytes.substr(104, 4), std::string(4, '\0')) << "no FEI1 over 152-byte records";
    EXPECT_EQ(bytes.substr(108, 4), source.substr(108, 4)) << "the rest of the header as read";
    EXPECT_EQ(bytes.substr(92, 4), source.substr(92, 4)) << "the extended header keeps its length";

    LogRecorder log;
    auto back = readFile(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->header.type, mrcH::MRCVOLUME);
    EXPECT_EQ(log.count(KRV::Warning), 0);
    EXPECT_EQ(voxelsInFileOrder(*back), voxelsInFileOrder(*data));
}

// A file whole slices short (an acquisition that stopped) is read with the byte-count error and
// zeros for the missing slices; any other wrong length puts the voxels off their places and is
// refused with the counts, without a data set.
TEST(MrcFileRead, WholeMissingSlicesAreReadAnyOtherWrongLengthIsRefused)
{
    MrcFixture f;  // 4 x 3 x 2: slices of 24 bytes
    const std::string complete = f.bytes();
    ScratchDir dir;
    {
        LogRecorder log;
        auto data = readFile(dir.write("short.mrc", complete.substr(0, 1024 + 24)));
        ASSERT_NE(data, nullptr);
        std::vector<std::int16_t> expected = f.voxelValues();
        std::fill(expected.begin() + 12, expected.end(), 0);
        EXPECT_EQ(voxelsInFileOrder(*data), expected);
        EXPECT_TRUE(log.contains(" ERROR: Byte count incorrekt!!!", KRV::Error));
        EXPECT_FALSE(log.contains("correkt.", KRV::Debug));
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"one byte more", complete + "x", "holds 49 bytes after its first 1024"},
        {"cut in the middle of voxel 13", complete.substr(0, 1024 + 2 * 13 + 1), "holds 27 bytes after its first 1024"},
        {"cut inside the second slice", complete.substr(0, 1024 + 30), "holds 30 bytes after its first 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        EXPECT_EQ(readFile(dir.write("wrong.mrc", c.bytes)), nullptr);
        EXPECT_EQ(log.count(KRV::Error), 1);
        EXPECT_TRUE(log.contains(c.error, KRV::Error));
        EXPECT_TRUE(log.contains("but its header announces 48 bytes of 4 x 3 x 2 16-bit voxels (or whole slices of 24 "
                                 "bytes fewer); it is not read",
                                 KRV::Error));
    }
}

// A file whole slices short and one whose extended-header length is that much too large have the
// same length: the reader names what it assumed and the counts, so that the user can judge. The
// smallest file showing it: 4 x 3 x 2 voxels, two slice records and `next` one slice (24 bytes) too
// large, read with its second slice first.
TEST(MrcFileRead, MissingSlicesAreNamedWithTheAssumptionAndTheCounts)
{
    MrcFixture nextTooLarge;
    nextTooLarge.tilts = {-10.0f, 10.0f};
    nextTooLarge.pixelSizes = {0.5f, 0.5f};
    nextTooLarge.next = 2 * 152 + 24;
    nextTooLarge.extendedBytes = 2 * 152;  // the voxels follow the records
    MrcFixture cutSeries;
    cutSeries.nx = cutSeries.ny = 4;
    cutSeries.nz = 10;
    // An extended header of another kind, too short for slice records: none are read from it.
    MrcFixture nextWithoutRecords;
    nextWithoutRecords.next = 24;
    // An extended header that seems to hold just its records may be too long all the same: a damaged
    // length reads voxels as records.
    MrcFixture recordsOnly;
    recordsOnly.tilts = {-10.0f, 10.0f};
    recordsOnly.pixelSizes = {0.5f, 0.5f};
    recordsOnly.next = 2 * 152;
    // A volume whose next was damaged to the length of one slice of 512 bytes: the records "read"
    // from it are its first voxels, and only 208 of its bytes lie beyond them.
    MrcFixture damagedNext;
    damagedNext.nx = damagedNext.ny = 16;
    damagedNext.next = 512;
    damagedNext.extendedBytes = 0;
    struct Case {
        const char* what;
        std::string bytes;
        const char* named;       // the Error that names the assumption and the counts
        bool shiftNamed;         // the other reading (next too large) is named as well
        std::size_t zeroFrom;    // the first voxel read as 0
    };
    const std::string series = cutSeries.bytes();
    const Case cases[] = {
        {"next too large by one slice", nextTooLarge.bytes(),
         "ERROR: The file FILE holds 24 bytes of voxels after its first 1352 (header and extended header of 328 "
         "bytes): 1 of the 2 slices of 24 bytes its header announces for 4 x 3 x 2 16-bit voxels. Assumed: the last "
         "slice is missing and read as zero. If instead the extended header's length (next = 328 bytes, of which 304 "
         "were read as slice records) is too large by 24 bytes, every slice is read shifted by 1.",
         true, 12},
        {"acquisition cut after 6 of 10 slices", series.substr(0, 1024 + 6 * 32),
         "ERROR: The file FILE holds 192 bytes of voxels after its first 1024 (header and extended header of 0 "
         "bytes): 6 of the 10 slices of 32 bytes its header announces for 4 x 4 x 10 16-bit voxels. Assumed: the "
         "last 4 slices are missing and read as zero.",
         false, 6 * 16},
        {"next of 24 bytes without slice records, one slice short", nextWithoutRecords.bytes().substr(0, 1024 + 24 + 24),
         "ERROR: The file FILE holds 24 bytes of voxels after its first 1048 (header and extended header of 24 "
         "bytes): 1 of the 2 slices of 24 bytes its header announces for 4 x 3 x 2 16-bit voxels. Assumed: the last "
         "slice is missing and read as zero. If instead the extended header's length (next = 24 bytes, without "
         "slice records) is too large by 24 bytes, every slice is read shifted by 1.",
         true, 12},
        {"next holding just the two slice records, cut after the first slice",
         recordsOnly.bytes().substr(0, 1024 + 304 + 24),
         "ERROR: The file FILE holds 24 bytes of voxels after its first 1328 (header and extended header of 304 "
         "bytes): 1 of the 2 slices of 24 bytes its header announces for 4 x 3 x 2 16-bit voxels. Assumed: the last "
         "slice is missing and read as zero. If instead the extended header's length (next = 304 bytes, of which 304 "
         "were read as slice records) is too large by 24 bytes, every slice is read shifted by 1.",
         true, 12},
        {"a volume's next damaged to one slice of 512 bytes", damagedNext.bytes(),
         "ERROR: The file FILE holds 512 bytes of voxels after its first 1536 (header and extended header of 512 "
         "bytes): 1 of the 2 slices of 512 bytes its header announces for 16 x 16 x 2 16-bit voxels. Assumed: the "
         "last slice is missing and read as zero. If instead the extended header's length (next = 512 bytes, of "
         "which 304 were read as slice records) is too large by 512 bytes, every slice is read shifted by 1.",
         true, 256},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.write("short.mrc", c.bytes);
        LogRecorder log;
        auto data = readFile(name);
        ASSERT_NE(data, nullptr);
        std::string named = c.named;
        named.replace(named.find("FILE"), 4, name);
        ASSERT_EQ(log.count(KRV::Error), 2);
        std::vector<std::string> errors;
        for (const auto& e : log.entries)
            if (e.type == KRV::Error)
                errors.push_back(e.text);
        EXPECT_EQ(errors[0], named) << "the assumption comes first: it is what a box shows";
        EXPECT_EQ(errors[1], " ERROR: Byte count incorrekt!!!");
        EXPECT_EQ(errors[0].find("If instead") != std::string::npos, c.shiftNamed);
        // What was assumed is what was read: the file's voxels from the data offset on, then zeros.
        const std::vector<std::int16_t> voxels = voxelsInFileOrder(*data);
        const std::string held = c.bytes.substr(c.bytes.size() - 2 * c.zeroFrom);
        for (std::size_t i = 0; i < voxels.size(); ++i) {
            const std::int16_t expected =
                i < c.zeroFrom ? std::int16_t(std::uint8_t(held[2 * i]) | (std::uint8_t(held[2 * i + 1]) << 8)) : 0;
            ASSERT_EQ(voxels[i], expected) << "voxel " << i;
        }
        // The header's density fields are those of the values held, zeros included: the file's
        // (all 0 in these files) describe what it does not hold, and a saved copy would state them.
        const PlainStatistics heldValues = plainStatisticsOf(voxels);
        EXPECT_EQ(data->header.amin, float(heldValues.minimum));
        EXPECT_EQ(data->header.amax, float(heldValues.maximum));
        EXPECT_FLOAT_EQ(data->header.amean, float(heldValues.mean));
        EXPECT_FLOAT_EQ(data->header.rms, float(heldValues.rms));
    }
    // A complete file names nothing of the kind.
    LogRecorder log;
    ASSERT_NE(readFile(dir.write("complete.mrc", series)), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 0);
}

// Mode 6 (unsigned 16-bit, what many detectors write) holds counts up to 65535, a data set up to
// 32767. A file with larger counts is read divided by the smallest power of two that brings them
// within (the proportions kept), the factor named in a Warning and given to the caller, and the
// header's density fields are those of the values held, so that a save writes consistent data. A
// file within 32767, and every mode-1 file, is read as it stands.
TEST(MrcFileRead, Mode6CountsAboveTheSignedRangeAreDividedByThePowerOfTwoThatFits)
{
    struct Case {
        const char* what;
        std::int32_t mode;
        std::vector<std::uint16_t> counts;  // 4 x 3 x 2, file order
        int divisor;
    };
    std::vector<std::uint16_t> spot(24, 100);
    spot[5] = 60000;  // a strong spot: clipped, it would keep 55 %
    spot[17] = 30000;
    std::vector<std::uint16_t> full(24);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = std::uint16_t(i * 2849 + 1);  // up to 65528
    full[23] = 65535;
    std::vector<std::uint16_t> justAbove(24, 7);
    justAbove[0] = 32768;
    std::vector<std::uint16_t> within(24, 3);
    within[11] = 32767;
    const Case cases[] = {
        {"a 60000-count spot", 6, spot, 2},
        {"counts up to 65535", 6, full, 2},
        {"one count of 32768", 6, justAbove, 2},
        {"counts up to 32767", 6, within, 1},
        // Read as signed values: 60000 is the bit pattern of -5536.
        {"16-bit integers (mode 1)", 1, spot, 1},
    };
    // The density fields a microscope wrote: kept when nothing is divided.
    const float fileStatistics[4] = {-1.0f, 2.0f, 3.0f, 4.0f};
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MrcFixture f;
        f.mode = c.mode;
        f.voxels.assign(c.counts.begin(), c.counts.end());
        std::string bytes = f.bytes();
        for (int i = 0; i < 3; ++i)
            std::memcpy(&bytes[std::size_t(76 + 4 * i)], &fileStatistics[i], 4);
        std::memcpy(&bytes[216], &fileStatistics[3], 4);
        const std::string name = dir.write("counts.mrc", bytes);

        LogRecorder log;
        MRCValueScaling scaling;
        scaling.divisor = 99;
        TyxMRCFileHandler handler;
        std::unique_ptr<TyxMRCData> data(handler.readMRCFile(name, &scaling));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(scaling.divisor, c.divisor);
        EXPECT_EQ(log.count(KRV::Error), 0);

        std::vector<std::int16_t> expected;
        for (std::uint16_t n : c.counts)
            expected.push_back(std::int16_t(n / c.divisor));
        EXPECT_EQ(voxelsInFileOrder(*data), expected);
        const std::uint16_t largest = *std::max_element(c.counts.begin(), c.counts.end());
        if (c.divisor == 1) {
            EXPECT_EQ(log.count(KRV::Warning), 0);
            EXPECT_EQ(data->header.amin, fileStatistics[0]);
            EXPECT_EQ(data->header.amax, fileStatistics[1]);
            EXPECT_EQ(data->header.amean, fileStatistics[2]);
            EXPECT_EQ(data->header.rms, fileStatistics[3]);
            continue;
        }
        EXPECT_EQ(scaling.largestCount, largest);
        ASSERT_EQ(log.count(KRV::Warning), 1);
        EXPECT_TRUE(log.contains("WARNING: The file " + name + " holds unsigned 16-bit counts (MRC mode 6) up to " +
                                     std::to_string(largest) +
                                     ", above 32767, the largest value a data set holds. Every count is read divided "
                                     "by 2 (the smallest power of two that brings them within 32767), so their "
                                     "proportions are kept: intensities measured on this data set are those of the "
                                     "file divided by 2.",
                                 KRV::Warning));
        // The statistics of the values held, from a plain pass over them.
        double sum = 0.0, squares = 0.0;
        for (std::int16_t v : expected) {
            sum += v;
            squares += double(v) * v;
        }
        const double mean = sum / double(expected.size());
        EXPECT_EQ(data->header.amin, float(*std::min_element(expected.begin(), expected.end())));
        EXPECT_EQ(data->header.amax, float(*std::max_element(expected.begin(), expected.end())));
        EXPECT_FLOAT_EQ(data->header.amean, float(mean));
        EXPECT_FLOAT_EQ(data->header.rms, float(std::sqrt(squares / double(expected.size()) - mean * mean)));
        ASSERT_NE(data->m_vostHist, nullptr);
        EXPECT_EQ(data->m_vostHist->maximum, *std::max_element(expected.begin(), expected.end()));
        EXPECT_EQ(data->m_vostHist->minimum, *std::min_element(expected.begin(), expected.end()));

        // Saved, the values and their statistics agree: read back, nothing is divided again.
        const std::string saved = dir.file("saved.mrc");
        ASSERT_TRUE(handler.writeMRCFile(data.get(), saved));
        LogRecorder again;
        MRCValueScaling none;
        std::unique_ptr<TyxMRCData> reread(handler.readMRCFile(saved, &none));
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(none.divisor, 1);
        EXPECT_EQ(voxelsInFileOrder(*reread), expected);
        EXPECT_EQ(reread->header.amax, data->header.amax);
        EXPECT_EQ(reread->header.amean, data->header.amean);
    }
}

TEST(MrcFileRead, ManySlicesKeepTheValuesOfTheFirstThreeHundred)
{
    const std::int32_t nz = 400;
    struct Case {
        const char* what;
        bool records;
        float lastTilt;
        mrcH::MRCType kind;
    };
    const Case cases[] = {
        {"volume without records", false, 0.0f, mrcH::MRCVOLUME},
        {"records, last slice tilted", true, 45.0f, mrcH::TILT_SERIES},
        {"records, last slice untilted", true, 0.0f, mrcH::MRCVOLUME},
    };
    for (const Case& c : cases) {
        MrcFixture f;
        f.nx = 2;
        f.ny = 2;
        f.nz = nz;
        if (c.records) {
            f.next = nz * 152;
            f.tilts.assign(nz, 0.0f);
            for (int s = 1; s < nz - 1; ++s)
                f.tilts[std::size_t(s)] = float(s);
            f.tilts.back() = c.lastTilt;
            f.pixelSizes.assign(nz, 0.25f);
            f.pixelSizes.back() = 9.0f;  // beyond the slices held: not compared
        }
        ScratchDir dir;
        LogRecorder log;
        auto data = readFile(dir.write("many.mrc", f.bytes()));
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(data->GetChunkCount(), 400u) << c.what;
        EXPECT_EQ(data->header.type, c.kind) << c.what;
        EXPECT_EQ(voxelsInFileOrder(*data), f.voxelValues()) << c.what;
        EXPECT_TRUE(log.contains(" Byte count correkt.", KRV::Debug)) << c.what;
        if (c.records) {
            EXPECT_EQ(data->header.a_tilt[299], 299.0f) << c.what;
            EXPECT_EQ(data->header.m_pixelsize, 0.25f) << c.what;
            EXPECT_TRUE(log.contains(" to  " + std::to_string(int(c.lastTilt)), KRV::Normal)) << c.what;
        } else {
            EXPECT_EQ(data->header.m_pixelsize, 4.0f) << c.what;
        }
    }
}

namespace {

// A series of 310 slices in this system's layout: tilts -60 to 60 and the pixel size in each
// record; the 76 bytes the system does not interpret are zero in the first 300 records (as its
// writer leaves them) and carry a pattern in the others.
std::string longSeries(std::string* records)
{
    const int nx = 2, ny = 2, nz = 310;
    MrcFixture f;
    f.nx = nx;
    f.ny = ny;
    f.nz = nz;
    f.next = nz * 152;
    ByteBuilder b;
    b.append(f.bytes().substr(0, 1024));
    for (int s = 0; s < nz; ++s) {
        const std::size_t at = 1024 + std::size_t(s) * 152;
        b.f32(at, -60.0f + 120.0f * float(s) / float(nz - 1)).f32(at + 4, float(s) / 7.0f);
        for (int k = 2; k < 19; ++k)
            b.f32(at + 4 * std::size_t(k), float(s * 19 + k));
        b.f32(at + 44, 0.0125f);
        if (s >= 300)
            for (std::size_t k = 76; k < 152; ++k)
                b.text(at + k, std::string(1, char(s + k)));
        else
            b.u32(at + 148, 0);
    }
    b.appendInt16(PeerMrc::patternVoxels(nx * ny * nz));
    *records = b.bytes().substr(1024, std::size_t(nz) * 152);
    return b.bytes();
}

}  // namespace

// A series of more than 300 slices keeps every record when saved: those of slices 300 and on are
// written back as they were read, also from a result that keeps the slices and their values; a
// result whose per-slice values changed (halved images) has none for slices 300 and on, and its
// save says which slices' values are not written.
TEST(MrcFileWrite, ASeriesOfMoreThanThreeHundredSlicesKeepsEveryRecord)
{
    ScratchDir dir;
    std::string records;
    const std::string source = longSeries(&records);
    auto data = readFile(dir.write("long.mrc", source));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->header.type, mrcH::TILT_SERIES);
    TyxMRCstemProcessing processing;
    const std::unique_ptr<TyxMRCData> filtered(processing.HotSpotFilterImageStack(data.get()));
    const std::unique_ptr<TyxMRCData> background(processing.step1_BackgroundSubstraction(data.get(), false));
    const std::unique_ptr<TyxMRCData> rebinned(processing.RebinImageStack(data.get(), false, 2));
    ASSERT_TRUE(filtered && background && rebinned);
    struct Case {
        const char* what;
        TyxMRCData* saved;
        bool recordsKept;
    };
    const Case cases[] = {
        {"the series as read", data.get(), true},
        {"hot-spot filtered", filtered.get(), true},
        {"background subtracted", background.get(), true},
        {"rebinned: pixel sizes doubled", rebinned.get(), false},
    };
    const std::string notWritten = "WARNING: The per-slice values (tilt angle, pixel size, ...) of slices 300 to 309 "
                                   "are not known to this data set, which holds them for slices 0 to 299 only: their "
                                   "extended-header records are written as zeros.";
    for (const Case& c : cases) {
        const std::string saved = dir.file("saved.mrc");
        LogRecorder log;
        TyxMRCFileHandler handler;
        ASSERT_TRUE(handler.writeMRCFile(c.saved, saved)) << c.what;
        EXPECT_EQ(log.contains(notWritten, KRV::Warning), !c.recordsKept) << c.what;
        const std::string bytes = ScratchDir::read(saved);
        ASSERT_GE(bytes.size(), 1024u + records.size()) << c.what;
        const std::string written = bytes.substr(1024, records.size());
        // The first 300 records as the header holds them (doubled pixel sizes for the rebinned).
        for (int s = 0; s < 300; s += 299)
            EXPECT_EQ(written.substr(std::size_t(s) * 152, 44), records.substr(std::size_t(s) * 152, 44))
                << c.what << " slice " << s;
        const std::string beyond = written.substr(300 * 152);
        if (c.recordsKept)
            EXPECT_EQ(written, records) << c.what << ": every record byte for byte";
        else
            EXPECT_EQ(beyond, std::string(10 * 152, '\0')) << c.what;

        log.entries.clear();
        auto back = readFile(saved);
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_EQ(log.contains(" tilting from -60 to  60", KRV::Normal), c.recordsKept) << c.what;
        EXPECT_EQ(std::string(back->recordsBeyondLimit.begin(), back->recordsBeyondLimit.end()),
                  c.recordsKept ? records.substr(300 * 152) : std::string(10 * 152, '\0'))
            << c.what;
    }
}

// A data set made in memory holds no records beyond its first 300 slices: its save says so.
TEST(MrcFileWrite, ASeriesMadeWithoutTheRecordsOfLaterSlicesSaysWhichAreNotWritten)
{
    std::unique_ptr<TyxMRCData> made(TyxMRCData::Create3D(2, 2, 302));
    ASSERT_NE(made, nullptr);
    made->header.nx = made->header.ny = 2;
    made->header.nz = 302;
    made->header.next = 302 * 152;
    made->header.type = mrcH::TILT_SERIES;
    made->header.a_tilt[0] = -40.0f;
    for (unsigned z = 0; z < 302; ++z)
        std::fill(made->GetChunkPointer(z), made->GetChunkPointer(z) + 4, short(z));
    ScratchDir dir;
    LogRecorder log;
    TyxMRCFileHandler handler;
    ASSERT_TRUE(handler.writeMRCFile(made.get(), dir.file("made.mrc")));
    EXPECT_TRUE(log.contains("WARNING: The per-slice values (tilt angle, pixel size, ...) of slices 300 to 301 are not known",
                             KRV::Warning));
    EXPECT_EQ(log.count(KRV::Warning), 1);
}

TEST(MrcFileRead, ProgressOncePerSliceAndCancelLeavesNothing)
{
    MrcFixture f;
    f.nz = 4;
    ScratchDir dir;
    const std::string name = dir.write("steps.mrc", f.bytes());

    StepRecorder full;
    auto data = readFile(name, &full);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(full.steps(), 4);
    EXPECT_EQ(full.stepTexts, (std::vector<std::string>{" "}));
    EXPECT_EQ(full.reported, (std::vector<int>{0, 1, 2, 3, 4}));

    // Cancelled after slice 1 was announced: slice 2 is not read. The sanitizer build finds a leak.
    for (int at : {-2, 1}) {
        StepRecorder cancelling;
        cancelling.cancelAtStep = at;
        if (at == -2)
            cancelling.cancel();  // before the first slice
        LogRecorder log;
        EXPECT_EQ(readFile(name, &cancelling), nullptr);
        EXPECT_TRUE(log.contains(" readMRCFile() canceled ...", KRV::Normal));
        EXPECT_EQ(cancelling.reported, at == 1 ? (std::vector<int>{0, 1}) : std::vector<int>{});
    }
}

TEST(MrcFileRead, HeaderOnly)
{
    MrcFixture f;
    f.xlen = 6.0f;
    f.voxels = {1, 2};  // the header alone is read: the voxels may be missing
    ScratchDir dir;
    const std::string name = dir.write("nz0.mrc", f.bytes());
    TyxMRCFileHandler handler;
    StepRecorder steps;
    handler.registerObserver(&steps);
    std::unique_ptr<mrcH> header(handler.readMRCFile_onlyHeader(name));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->nx, 4);
    EXPECT_EQ(header->nz, 2);
    EXPECT_EQ(header->m_pixelsize, 1.5f);
    EXPECT_EQ(header->type, mrcH::MRCVOLUME);
    EXPECT_EQ(steps.reported, (std::vector<int>{2}));
    EXPECT_TRUE(steps.stepTexts.empty());
}

// ---------------------------------------------------------------- bad input

TEST(MrcFileRead, FilesThatCannotBeOpenedGiveNull)
{
    ScratchDir dir;
    const std::string cases[] = {dir.file("missing.mrc"), dir.path(), ""};
    for (const std::string& name : cases) {
        TyxMRCFileHandler handler;
        LogRecorder log;
        EXPECT_EQ(handler.readMRCFile(name), nullptr) << name;
        EXPECT_TRUE(log.contains("ERROR: Error while opening file " + name, KRV::Error)) << name;
        EXPECT_EQ(handler.readMRCFile_onlyHeader(name), nullptr) << name;
    }
}

TEST(MrcFileRead, TruncatedHeaderGivesNull)
{
    const std::string header = MrcFixture().bytes().substr(0, 1024);
    for (std::size_t length : {std::size_t(0), std::size_t(12), std::size_t(1023)}) {
        ScratchDir dir;
        const std::string name = dir.write("cut.mrc", header.substr(0, length));
        TyxMRCFileHandler handler;
        LogRecorder log;
        EXPECT_EQ(handler.readMRCFile(name), nullptr) << length;
        EXPECT_TRUE(log.contains("too short for an MRC header", KRV::Error)) << length;
        EXPECT_EQ(handler.readMRCFile_onlyHeader(name), nullptr) << length;
    }
}

// A damaged or foreign file is refused with the sizes it gives, not taken for a lack of memory.
TEST(MrcFileRead, SizesThatDescribeNoDataSetAreRefused)
{
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* what;
        std::int32_t nx, ny, nz;
    } cases[] = {
        {"nz = 0", 4, 3, 0},
        {"nx = 0", 0, 3, 2},
        {"negative ny", 4, -3, 2},
        {"negative nz", 4, 3, -1},
        {"all negative", -4, -3, -2},
        {"product beyond 64 bits", big, big, 3},
    };
    for (const Case& c : cases) {
        ByteBuilder b(1024);
        b.i32(0, c.nx).i32(4, c.ny).i32(8, c.nz).appendZeros(64);
        ScratchDir dir;
        const std::string name = dir.write("bad.mrc", b.bytes());
        TyxMRCFileHandler handler;
        LogRecorder log;
        EXPECT_EQ(handler.readMRCFile(name), nullptr) << c.what;
        EXPECT_TRUE(log.contains("which describe no data set.", KRV::Error)) << c.what;
        EXPECT_FALSE(log.contains("Could not creat data set", KRV::Error)) << c.what;
    }
}

// ---------------------------------------------------------------- writing

namespace {

// Voxels numbered, the very last one with two bytes that are both not zero (0x7F01).
std::int16_t lastBytesVoxel(int numbered, bool last) { return static_cast<std::int16_t>(last ? 0x7F01 : numbered); }

// A data set made by hand: header fields set, voxels numbered.
std::unique_ptr<TyxMRCData> makeDataSet(int nx, int ny, int nz, std::int32_t next, mrcH::MRCType type)
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(unsigned(nx), unsigned(ny), unsigned(nz)));
    mrcH& h = data->header;
    h.type = type;
    h.nx = nx;
    h.ny = ny;
    h.nz = nz;
    h.mode = 1;
    h.xlen = 3.0f;
    h.next = next;
    h.binning = 2;
    h.cellBaseVectors[4] = 7.5f;
    h.idtype = 9;
    h.vd2 = -4;
    // Text fields and the last bytes of the header filled: a writer that drops or zeroes them shows.
    std::memcpy(h.unused2, "twenty-eight bytes, no zero.", 28);
    // A map word and a stamp that are not this writer's: the file gets its own.
    std::memcpy(h.cmap, "map!", 4);
    std::memcpy(h.stamp, "\x11\x11\x7f\x01", 4);
    // Density fields of other values (maximum below minimum): the file gets those of its voxels.
    h.amin = -7.5f;
    h.amax = -100.0f;
    h.amean = 3.0f;
    h.rms = 12.25f;
    h.nlabl = 2;
    std::memcpy(h.labl, "written", 7);
    std::memset(h.labl + 780, '#', 19);
    h.labl[799] = '!';
    h.creatid = 55;  // no place in the file
    for (int s = 0; next > 0 && s < std::min(nz, MRC_SLICE_LIMIT); ++s) {
        h.a_tilt[s] = type == mrcH::TILT_SERIES ? -10.0f + 2.0f * float(s) : 0.0f;
        h.pixelsize[s] = 0.5f;
        h.diffLens[s] = float(100 + s);
    }
    for (int z = 0; z < nz; ++z)
        for (int i = 0; i < nx * ny; ++i)
            data->GetChunkPointer(unsigned(z))[i] = lastBytesVoxel(1000 * z - 7 * i, z == nz - 1 && i == nx * ny - 1);
    return data;
}

// The density fields of the voxels of the data set above, taken the plain way.
PlainStatistics statisticsOfVoxels(int nx, int ny, int nz)
{
    std::vector<double> values;
    for (int z = 0; z < nz; ++z)
        for (int i = 0; i < nx * ny; ++i)
            values.push_back(lastBytesVoxel(1000 * z - 7 * i, z == nz - 1 && i == nx * ny - 1));
    return plainStatisticsOf(values);
}

// The file the data set above must become, built byte by byte.
std::string expectedFile(int nx, int ny, int nz, std::int32_t nextWritten, bool records, bool tilted)
{
    const PlainStatistics density = statisticsOfVoxels(nx, ny, nz);
    ByteBuilder b(1024);
    b.i32(0, nx).i32(4, ny).i32(8, nz).i32(12, 1).f32(40, 3.0f).i32(92, nextWritten);
    b.i16(96, 2).f32(98 + 16, 7.5f).i16(162, 9).i16(170, -4).text(224, "written");
    b.text(134, "twenty-eight bytes, no zero.").text(208, "MAP ").text(212, std::string("\x44\x44\0\0", 4));
    b.f32(76, float(density.minimum)).f32(80, float(density.maximum)).f32(84, float(density.mean));
    b.f32(216, float(density.rms)).i32(220, 2).text(1004, std::string(19, '#') + "!");
    ByteBuilder ext(records ? std::size_t(nextWritten) : 0);
    if (records) {
        for (int s = 0; s < nz; ++s) {
            const std::size_t at = std::size_t(s) * 152;
            ext.f32(at, tilted ? -10.0f + 2.0f * float(s) : 0.0f).f32(at + 44, 0.5f).f32(at + 72, float(100 + s));
        }
    }
    b.append(ext.bytes());
    for (int z = 0; z < nz; ++z)
        for (int i = 0; i < nx * ny; ++i)
            b.appendInt16({lastBytesVoxel(1000 * z - 7 * i, z == nz - 1 && i == nx * ny - 1)});
    return b.bytes();
}

}  // namespace

TEST(MrcFileWrite, BytesAreExactlyTheFileLayout)
{
    struct Case {
        const char* what;
        std::int32_t next, nextWritten;
        mrcH::MRCType type;
        bool inconsistent;
    } cases[] = {
        {"tilt series", 3 * 152, 3 * 152, mrcH::TILT_SERIES, false},
        {"tilt series with room after its records", 3 * 152 + 100, 3 * 152 + 100, mrcH::TILT_SERIES, false},
        {"next too small for the records gets room for them", 1, 3 * 152, mrcH::TILT_SERIES, false},
        {"volume", 0, 0, mrcH::MRCVOLUME, false},
        {"volume with records is written with a warning", 3 * 152, 3 * 152, mrcH::MRCVOLUME, true},
        {"tilt series without records is written with a warning", 0, 0, mrcH::TILT_SERIES, true},
        // A negative length is no extended header: written as none, with the same warning.
        {"tilt series with a negative next is written with a warning", -152, 0, mrcH::TILT_SERIES, true},
        {"volume with a negative next", -152, 0, mrcH::MRCVOLUME, false},
    };
    for (const Case& c : cases) {
        auto data = makeDataSet(4, 3, 3, c.next, c.type);
        ScratchDir dir;
        const std::string name = dir.file("out.mrc");
        LogRecorder log;
        TyxMRCFileHandler handler;
        ASSERT_TRUE(handler.writeMRCFile(data.get(), name)) << c.what;
        EXPECT_EQ(ScratchDir::read(name), expectedFile(4, 3, 3, c.nextWritten, c.next > 0, c.type == mrcH::TILT_SERIES)) << c.what;
        EXPECT_EQ(log.contains("ERROR !!!! inconsistence in the MRCHeader to write: ", KRV::Warning), c.inconsistent)
            << c.what;
        EXPECT_EQ(data->header.next, c.next) << c.what << ": the data set's header is not changed";
    }
}

TEST(MrcFileWrite, RoundTripOfATiltSeriesAndAVolume)
{
    struct Case {
        const char* what;
        int nz;
        std::int32_t next;
        mrcH::MRCType type;
    } cases[] = {
        {"tilt series", 5, 5 * 152, mrcH::TILT_SERIES},
        {"volume", 6, 0, mrcH::MRCVOLUME},
        {"tilt series of 320 slices", 320, 320 * 152, mrcH::TILT_SERIES},
    };
    for (const Case& c : cases) {
        auto data = makeDataSet(5, 4, c.nz, c.next, c.type);
        data->header.type = mrcH::UNINITIALISED;  // not stored: derived anew on reading
        ScratchDir dir;
        const std::string name = dir.file("trip.mrc");
        TyxMRCFileHandler handler;
        ASSERT_TRUE(handler.writeMRCFile(data.get(), name)) << c.what;
        LogRecorder log;
        std::unique_ptr<TyxMRCData> back(handler.readMRCFile(name));
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_TRUE(log.contains(" Byte count correkt.", KRV::Debug)) << c.what;
        EXPECT_EQ(voxelsInFileOrder(*back), voxelsInFileOrder(*data)) << c.what;

        // Every field with a place in the file comes back; those without come back zero.
        mrcH expected = data->header;
        expected.creatid = 0;
        const PlainStatistics density = statisticsOfVoxels(5, 4, c.nz);
        expected.amin = float(density.minimum);
        expected.amax = float(density.maximum);
        expected.amean = float(density.mean);
        expected.rms = float(density.rms);
        expected.m_pixelsize = c.next > 0 ? 0.5f : 3.0f / 5.0f;
        // Slices beyond the held ones are written as zero records, so the last tilt of the long series
        // is 0; its first is not.
        expected.type = c.type;
        // The map word and stamp of this writer, whatever the data set held.
        std::memcpy(expected.cmap, "MAP ", 4);
        std::memcpy(expected.stamp, "\x44\x44\0\0", 4);
        EXPECT_EQ(std::memcmp(&back->header, &expected, sizeof(mrcH)), 0) << c.what;
    }
}

TEST(MrcFileWrite, ProgressAndCancel)
{
    auto data = makeDataSet(4, 3, 3, 0, mrcH::MRCVOLUME);
    ScratchDir dir;
    TyxMRCFileHandler handler;

    StepRecorder full;
    handler.registerObserver(&full);
    ASSERT_TRUE(handler.writeMRCFile(data.get(), dir.file("a.mrc")));
    EXPECT_EQ(full.steps(), 3);
    EXPECT_EQ(full.reported, (std::vector<int>{0, 1, 2, 3}));

    // Cancelled after slice 0: no incomplete file is left, and a previous file stays as it was.
    for (bool previous : {false, true}) {
        StepRecorder cancelling;
        cancelling.cancelAtStep = 0;
        handler.registerObserver(&cancelling);
        if (previous)
            dir.write("b.mrc", "previous");
        LogRecorder log;
        EXPECT_FALSE(handler.writeMRCFile(data.get(), dir.file("b.mrc")));
        EXPECT_TRUE(log.contains(" writeMRCFile() canceled ...", KRV::Debug));
        if (previous)
            EXPECT_EQ(ScratchDir::read(dir.file("b.mrc")), "previous");
        else
            EXPECT_FALSE(std::filesystem::exists(dir.file("b.mrc")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), previous ? 2 : 1);
    }
}

TEST(MrcFileWrite, FailuresAreReportedNotHidden)
{
    auto data = makeDataSet(64, 64, 4, 0, mrcH::MRCVOLUME);
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string name;
        std::string message;
    } cases[] = {
        // The file that cannot be opened is named.
        {"folder that does not exist", dir.file("no/such/folder.mrc"),
         "TyxMRCFileHandler::saveMRCFile()  Error while opening file to write in ... " + dir.file("no/such/folder.mrc") +
             ": No such file or directory"},
        {"a folder as the name", dir.path(),
         "TyxMRCFileHandler::saveMRCFile()  Error while opening file to write in ... " + dir.path() +
             ": Is a directory"},
        {"full disk", "/dev/full",
         "Error while writing the file /dev/full: No space left on device. It is not saved; a previous file of that "
         "name is unchanged."},
    };
    for (const Case& c : cases) {
        if (c.name == "/dev/full" && !std::filesystem::exists("/dev/full"))
            continue;
        TyxMRCFileHandler handler;
        LogRecorder log;
        EXPECT_FALSE(handler.writeMRCFile(data.get(), c.name)) << c.what;
        EXPECT_TRUE(log.contains(c.message, KRV::Error)) << c.what;
        EXPECT_FALSE(log.contains("Completed in", KRV::Normal)) << c.what;
    }
    TyxMRCFileHandler handler;
    LogRecorder log;
    EXPECT_FALSE(handler.writeMRCFile(nullptr, dir.file("null.mrc")));
    EXPECT_EQ(log.count(KRV::Error), 1);
}
