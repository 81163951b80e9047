// MRC files of the core read by another program's reader (mrcfile): a centred tilt series and the
// volume reconstructed from it come out with the same shape, the same values and header statistics
// that describe those values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/IndependentReader.h"
#include "support/LogRecorder.h"
#include "support/MrcBytes.h"
#include "support/PlainStatistics.h"
#include "support/OpenCVHeadless.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"
#include "support/TiltSeries.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;

// A small tilt series as a microscope writes it: 16-bit data (mode 1), one record per slice, a beam
// near the centre of every pattern, spots, and a background that dips below zero.
DataSetPtr tiltSeries()
{
    const int nx = 24, ny = 20, nz = 7;
    DataSetPtr s(TyxMRCData::Create3D(nx, ny, nz));
    mrcH& h = s->header;
    h.nx = h.mx = nx;
    h.ny = h.my = ny;
    h.nz = h.mz = nz;
    h.mode = 1;
    h.xlen = 0.6f;
    h.ylen = 0.5f;
    h.zlen = 1.0f;
    h.alpha = h.beta = h.gamma = 90.0f;
    h.mapc = 1;
    h.mapr = 2;
    h.maps = 3;
    h.next = 152 * nz;
    for (int i = 0; i < nz; ++i) {
        h.a_tilt[i] = -30.0f + 10.0f * float(i);
        h.pixelsize[i] = 0.025f;
    }
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const int dx = x - 12 - z % 2, dy = y - 10;
                short v = short((x * 5 + y * 11 + z * 3) % 40 - 8);
                if (dx * dx + dy * dy <= 2)
                    v = short(25000 - 3000 * (dx * dx + dy * dy));
                else if ((x + y + z) % 6 == 0 && (x * y) % 5 == 1)
                    v = short(900 + 100 * z);
                s->GetChunkPointer(unsigned(z))[y * nx + x] = v;
            }
    return s;
}

// mrcfile reads the file with the shape (nz, ny, nx) and the 16-bit values given, and its header's
// density fields are those numpy takes from the data, with no complaint of the validator. Returns
// the header's fields (minimum, maximum, mean, rms), empty when the file was not read.
std::vector<double> expectMrcfileReads(const std::string& fileName, const std::vector<double>& shape,
                                       const std::vector<short>& expected)
{
    const ReaderRun run = runIndependentReader("read_mrc.py", {fileName});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const auto shapes = readerLines(run.output, "shape");
    const auto int16 = readerLines(run.output, "int16");
    const auto map = readerLines(run.output, "map");
    const auto stamp = readerLines(run.output, "stamp");
    const auto header = readerLines(run.output, "header");
    const auto numpy = readerLines(run.output, "numpy");
    const auto complaints = readerLines(run.output, "statistics-complaints");
    const auto values = readerLines(run.output, "values");
    if (!(shapes.size() == 1 && int16.size() == 1 && map.size() == 1 && stamp.size() == 1 && header.size() == 1 &&
          numpy.size() == 1 && complaints.size() == 1 && values.size() == 1)) {
        ADD_FAILURE() << run.output;
        return {};
    }
    EXPECT_EQ(shapes[0], shape);
    // Whatever the source file said: the map word "MAP " and the stamp of little-endian values.
    EXPECT_EQ(map[0], (std::vector<double>{'M', 'A', 'P', ' '}));
    EXPECT_EQ(stamp[0], (std::vector<double>{0x44, 0x44, 0, 0}));
    EXPECT_EQ(int16[0], std::vector<double>{1});
    EXPECT_EQ(values[0], std::vector<double>(expected.begin(), expected.end()));

    // The header's density fields against the statistics numpy takes from the data it read.
    EXPECT_EQ(header[0].size(), 4u);
    EXPECT_EQ(numpy[0].size(), 4u);
    const char* names[] = {"minimum", "maximum", "mean", "rms"};
    for (std::size_t i = 0; i < 4 && i < header[0].size() && i < numpy[0].size(); ++i)
        EXPECT_NEAR(header[0][i], numpy[0][i], 1e-6 * std::max(1.0, std::fabs(numpy[0][i]))) << names[i];
    EXPECT_EQ(complaints[0], std::vector<double>{0}) << run.output;
    return header[0];
}

void expectReadAlike(const TyxMRCData& data, const std::string& fileName, const std::string& what)
{
    SCOPED_TRACE(what);
    const std::vector<double> header = expectMrcfileReads(
        fileName, {double(data.GetDimSize(2)), double(data.GetDimSize(1)), double(data.GetDimSize(0))},
        storedVoxels(data));
    ASSERT_EQ(header.size(), 4u);
    // The density fields against the data set they were written from.
    EXPECT_EQ(header[0], data.header.amin);
    EXPECT_EQ(header[3], data.header.rms);
}

// An MRC file as a microscope writes it: 4 x 3 x 2 voxels, the header's density fields those of
// the values (taken here the plain way), cut after `slicesKept` slices.
std::string microscopeFile(std::int32_t mode, std::int32_t next, const std::vector<std::int16_t>& voxels,
                           int slicesKept)
{
    MrcFixture f;
    f.mode = mode;
    f.next = next;
    f.voxels = voxels;
    std::vector<double> values;
    for (std::int16_t v : voxels)
        values.push_back(mode == 6 ? double(std::uint16_t(v)) : double(v));
    const PlainStatistics s = plainStatisticsOf(values);
    ByteBuilder b;
    b.append(f.bytes()).f32(76, float(s.minimum)).f32(80, float(s.maximum)).f32(84, float(s.mean)).f32(216, float(s.rms));
    return b.bytes().substr(0, std::size_t(1024 + std::max(next, 0) + 24 * slicesKept));
}

// The file with the map word (bytes 208 to 211) and machine stamp (212 to 215) given.
std::string withMapWordAndStamp(const std::string& file, const std::string& mapWord, const std::string& stamp)
{
    ByteBuilder b;
    b.append(file).text(208, mapWord).text(212, stamp);
    return b.bytes();
}

// The file with its maximum density (bytes 80 to 83) damaged to a value below its minimum.
std::string withDamagedMaximum(const std::string& file)
{
    ByteBuilder b;
    b.append(file).f32(80, -1000.0f);
    return b.bytes();
}

}  // namespace

// Files saved from files with faults other programs do not forgive, read by mrcfile in its strict
// mode: the map word and the machine stamp are this writer's, not the source's; a negative extended-header
// length is saved as none (mrcfile refuses a negative one: "negative count"), and a data set or
// volume read with slices missing or with damaged density fields is saved with the density fields
// of what it holds, not the file's (mrcfile's validator rejects those), also when its counts were
// divided. Each through the
// data-set reader and writer and through the float-volume reader and writer.
TEST(InterchangeMrc, FilesSavedFromFaultyFilesAreReadByMrcfile)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    std::vector<std::int16_t> numbered(24);
    for (std::size_t i = 0; i < numbered.size(); ++i)
        numbered[i] = std::int16_t(i * 37 % 100 - 20);
    std::vector<std::int16_t> counts(24, 100);
    counts[5] = std::int16_t(std::uint16_t(60000));  // a strong spot, held divided by 2
    counts[20] = 900;
    struct Case {
        const char* what;
        std::string file;
        std::vector<short> saved;  // the values the saved file holds
    };
    std::vector<short> firstSlice(numbered.begin(), numbered.end());
    std::fill(firstSlice.begin() + 12, firstSlice.end(), 0);
    std::vector<short> halvedFirstSlice(24, 0);
    for (std::size_t i = 0; i < 12; ++i)
        halvedFirstSlice[i] = short(std::uint16_t(counts[i]) >> 1);
    const Case cases[] = {
        {"extended-header length -8", microscopeFile(1, -8, numbered, 2),
         std::vector<short>(numbered.begin(), numbered.end())},
        {"the second of two slices missing", microscopeFile(1, 0, numbered, 1), firstSlice},
        {"mode-6 counts up to 60000, the second slice missing", microscopeFile(6, 0, counts, 1), halvedFirstSlice},
        {"the maximum density below the minimum", withDamagedMaximum(microscopeFile(1, 0, numbered, 2)),
         std::vector<short>(numbered.begin(), numbered.end())},
        // An older-style file: no map word, no machine stamp (strict mrcfile: "Map ID string not found").
        {"no map word and no machine stamp", withMapWordAndStamp(microscopeFile(1, 0, numbered, 2), std::string(4, '\0'),
                                                                 std::string(4, '\0')),
         std::vector<short>(numbered.begin(), numbered.end())},
        // A big-endian stamp copied over the little-endian values makes readers swap their bytes.
        {"a big-endian machine stamp", withMapWordAndStamp(microscopeFile(1, 0, numbered, 2), "MAP ",
                                                           std::string("\x11\x11\0\0", 4)),
         std::vector<short>(numbered.begin(), numbered.end())},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string input = dir.write("input.mrc", c.file);
        for (bool asVolume : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (asVolume ? ", float volume" : ", data set"));
            const std::string saved = dir.file(asVolume ? "volume.mrc" : "dataset.mrc");
            TyxMRCFileHandler handler;
            testing::internal::CaptureStdout();  // the float-volume variants write their notes there
            bool written = false;
            if (asVolume) {
                const std::unique_ptr<TyxMRCVolume> volume(handler.readMRCFile_asVolumeData(input, 0));
                written = volume && handler.writeMRCFile(volume.get(), saved, 0);
            } else {
                const DataSetPtr data(handler.readMRCFile(input));
                written = data && handler.writeMRCFile(data.get(), saved);
            }
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(written);
            const std::string bytes = ScratchDir::read(saved);
            ASSERT_EQ(bytes.size(), 1024u + 48u);
            EXPECT_EQ(bytes.substr(92, 4), std::string(4, '\0')) << "no extended header, written as none";
            expectMrcfileReads(saved, {2, 3, 4}, c.saved);
        }
    }
}

TEST(InterchangeMrc, MrcfileReadsTheTiltSeriesAndTheVolumeAsWritten)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const DataSetPtr recorded = tiltSeries();
    TyxMRCstemProcessing processing;
    testing::internal::CaptureStdout();  // the centre search and the histogram print their notes
    const DataSetPtr centred(processing.step2_CenterShift(recorded.get(), true));
    const DataSetPtr volume(centred ? processing.recoByAngle(centred.get(), 0.0, 0, true) : nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(centred);
    ASSERT_TRUE(volume);

    ScratchDir dir;
    TyxMRCFileHandler handler;
    const std::string seriesFile = dir.file("series.mrc"), volumeFile = dir.file("volume.mrc");
    ASSERT_TRUE(handler.writeMRCFile(centred.get(), seriesFile));
    ASSERT_TRUE(handler.writeMRCFile(volume.get(), volumeFile));
    expectReadAlike(*centred, seriesFile, "centred tilt series");
    expectReadAlike(*volume, volumeFile, "reconstructed volume");
}

// A float volume with values beyond the 16-bit range is saved divided by the power of two that
// brings them within, with the density fields of the values written: mrcfile reads the proportions
// of the volume (40000 was once written as -25536) and its validator accepts the fields.
TEST(InterchangeMrc, AFloatVolumeBeyondTheSixteenBitRangeIsReadByMrcfileInProportion)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const int nx = 4, ny = 3, nz = 2;
    TyxMRCVolume volume(nx, ny, nz);
    volume.header = mrcH{};
    volume.header.nx = nx;
    volume.header.ny = ny;
    volume.header.nz = nz;
    std::vector<short> saved;
    for (int i = 0; i < nx * ny * nz; ++i) {
        volume.getData()[i] = float(i * 1000 - 3000) + 0.5f;
        saved.push_back(short(std::trunc((float(i * 1000 - 3000) + 0.5f) / 2.0f)));
    }
    volume.getData()[7] = 40000.0f;
    saved[7] = 20000;
    ScratchDir dir;
    const std::string name = dir.file("volume.mrc");
    TyxMRCFileHandler handler;
    testing::internal::CaptureStdout();
    const bool written = handler.writeMRCFile(&volume, name, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written);
    EXPECT_NE(out.find("Every value is written divided by 2 "), std::string::npos) << out;
    expectMrcfileReads(name, {2, 3, 4}, saved);
}

// Series that mrcfile writes as other programs leave them, read, saved and read again by mrcfile:
// an FEI1 series is read as a volume with the warning, and its write-back carries no "FEI1" over
// this system's records (mrcfile would warn "File has exttyp 'FEI1' but the extended header cannot
// be interpreted as that type"); a series of 310 slices is saved with every record as read.
TEST(InterchangeMrc, SeriesThatMrcfileWritesAreSavedSoThatMrcfileReadsThemWithoutWarning)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    struct Case {
        const char* kind;
        int nz, ny, nx;
        mrcH::MRCType kind_read;
        const char* tilting;   // what the reader says of the tilts, read and read back
        bool foreignWarning;
    };
    const Case cases[] = {
        {"fei1", 5, 16, 16, mrcH::MRCVOLUME, " tilting from 0 to  0", true},
        {"series310", 310, 2, 2, mrcH::TILT_SERIES, " tilting from -60 to  60", false},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string source = dir.file(std::string(c.kind) + ".mrc");
        const ReaderRun written = runIndependentReader("write_mrc.py", {c.kind, source});
        ASSERT_EQ(written.exitStatus, 0) << written.output;
        TyxMRCFileHandler handler;
        std::unique_ptr<TyxMRCData> data;
        {
            LogRecorder log;
            data.reset(handler.readMRCFile(source));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->header.type, c.kind_read);
            EXPECT_TRUE(log.contains(c.tilting, KRV::Normal));
            EXPECT_EQ(log.contains("it is not read as tilt records", KRV::Warning), c.foreignWarning);
        }
        const std::string saved = dir.file(std::string(c.kind) + "-saved.mrc");
        ASSERT_TRUE(handler.writeMRCFile(data.get(), saved));
        expectReadAlike(*data, saved, c.kind);
        const ReaderRun run = runIndependentReader("read_mrc.py", {saved});
        EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;

        const std::string before = ScratchDir::read(source), after = ScratchDir::read(saved);
        const std::size_t records = std::size_t(c.nz) * 152;
        if (!c.foreignWarning) {
            EXPECT_EQ(after.substr(1024, records), before.substr(1024, records)) << "every record byte for byte";
        }
        LogRecorder log;
        std::unique_ptr<TyxMRCData> back(handler.readMRCFile(saved));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->header.type, c.kind_read);
        EXPECT_TRUE(log.contains(c.tilting, KRV::Normal));
        EXPECT_EQ(log.count(KRV::Warning), 0);
    }
}
