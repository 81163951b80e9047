// MRC files read into float volumes and written from them: placement, scale and centring vector,
// range and histogram, the 16-bit conversion of the writer, short files and failures.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/MrcBytes.h"
#include "support/PlainStatistics.h"
#include "support/ProgressRecorder.h"
#include "support/ScratchDir.h"

namespace {

using VolumePtr = std::unique_ptr<TyxMRCVolume>;

// The result of one read: the volume, owned here and null when the handler refused the file, and
// the text the handler printed on standard output meanwhile.
struct Read {
    VolumePtr volume;
    std::string out;
};

// Reads with a handler made for this call, so no observer carries over from one read to the next.
// The default null observer is registered like a real one.
Read readVolume(const std::string& name, int verbosity, TyxProgressObserver* observer = nullptr)
{
    TyxMRCFileHandler handler;
    handler.registerObserver(observer);
    // The capture starts after the handler exists: the first construction of the logger prints,
    // and that text would spoil the tests that compare the output as a whole.
    testing::internal::CaptureStdout();
    Read r;
    // The raw pointer from the handler belongs to the caller, so reset() takes it over at once.
    r.volume.reset(handler.readMRCFile_asVolumeData(name, verbosity));
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// A volume whose header describes it as a volume file without extended header.
VolumePtr floatVolumeOf(int nx, int ny, int nz, const std::vector<float>& values)
{
    // The sizes are given twice, to the constructor for the storage and to the header for the
    // file. The writer compares the two, so both must agree unless a test sets them apart on
    // purpose.
    VolumePtr v(new TyxMRCVolume(nx, ny, nz));
    v->header.type = mrcH::MRCVOLUME;
    v->header.nx = nx;
    v->header.ny = ny;
    v->header.nz = nz;
    // std::copy checks no bounds here: values may hold at most nx * ny * nz numbers, or the copy
    // runs past the volume's storage.
    std::copy(values.begin(), values.end(), v->getData());
    return v;
}

// The int16 values after the 1024 header bytes, decoded here from the little-endian bytes.
std::vector<std::int16_t> fileVoxels(const std::string& bytes)
{
    std::vector<std::int16_t> v;
    // The bound at + 1 < size leaves out an odd last byte, and a file of 1024 bytes or fewer gives
    // an empty vector. The bytes go through uint8_t because a signed char would extend its sign:
    // the bytes 18 FC must become 0xFC18, which is -1000.
    for (std::size_t at = 1024; at + 1 < bytes.size(); at += 2)
        v.push_back(std::int16_t(std::uint16_t(std::uint8_t(bytes[at])) | std::uint16_t(std::uint8_t(bytes[at + 1]) << 8)));
    return v;
}

TEST(MrcFloatVolumeRead, PlacesVoxelsAndDerivesScaleVectorRangeAndHistogram)
{
    ScratchDir dir;
    MrcFixture f;  // 4 x 3 x 2, values i * 7 % 1000 - 300 in file order
    const std::string name = dir.write("volume.mrc", f.bytes());
    ProgressRecorder progress;
    Read r = readVolume(name, 0, &progress);
    ASSERT_TRUE(r.volume);
    EXPECT_EQ(r.out, " Byte count correkt.\n");  // all that verbosity 0 writes
    const TyxMRCVolume& v = *r.volume;
    EXPECT_EQ(v.getWidth(), 4);
    EXPECT_EQ(v.getHeight(), 3);
    EXPECT_EQ(v.getDepth(), 2);
    EXPECT_EQ(v.getScale(), 0.5f);  // 2 / 4
    // The vector fits minus half the size, halved as an integer, times the scale 0.5: 4 / 2 = 2
    // gives -1, 3 / 2 = 1 gives -0.5 and 2 / 2 = 1 gives -0.5. A half of 1.5 would give -0.75 for
    // the height.
    EXPECT_EQ(v.getVector()[0], -1.0f);
    EXPECT_EQ(v.getVector()[1], -0.5f);
    EXPECT_EQ(v.getVector()[2], -0.5f);
    EXPECT_EQ(v.header.nx, 4);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Columns run fastest, then rows, then slices: x = 3, y = 2, z = 1 gives (1 * 3 +
                // 2) * 4 + 3 = 23, the last of the 24 voxels.
                const std::size_t i = std::size_t((z * 3 + y) * 4 + x);
                ASSERT_EQ(v.getData()[i], float(MrcFixture::voxelAt(i))) << x << "," << y << "," << z;
            }
    // Values -300, -293, ..., -139: the range starts from 100000 and 0, so the maximum stays 0.
    EXPECT_EQ(v.getMinimum(), -300.0f);
    EXPECT_EQ(v.getMaximum(), 0.0f);
    ASSERT_NE(v.getHistogram(), nullptr);
    EXPECT_EQ(v.getHistogram()[0], 1);  // -300 alone in bin 0; the rest fall in bins up to 119
    EXPECT_EQ(progress.labels, std::vector<std::string>{" "});
    // Progress is counted in slices: two slices give the start at 0 and then 1 and 2.
    EXPECT_EQ(progress.updates, (std::vector<int>{0, 1, 2}));
}

TEST(MrcFloatVolumeRead, ShortFileGivesZerosAndTheByteCountError)
{
    ScratchDir dir;
    MrcFixture f;
    // All voxels are 9, so a zero in the result can only stand for data the file does not hold.
    f.voxels = std::vector<std::int16_t>(24, 9);
    std::string bytes = f.bytes();
    bytes.resize(bytes.size() - 24);  // the second slice of 4 x 3 voxels is missing
    Read r = readVolume(dir.write("short.mrc", bytes), 1);
    ASSERT_TRUE(r.volume);
    // The 24 bytes cut off are 12 voxels of 2 bytes, exactly slice 1. The volume is still
    // returned, with slice 0 intact and the rest zero.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(r.volume->getData()[i], i < 12 ? 9.0f : 0.0f) << i;
    EXPECT_NE(r.out.find(" ERROR: Byte count incorrekt!!!\n"), std::string::npos) << r.out;
    // The minimum is 0 and not 9 because the range also covers the zeros standing in for the
    // absent slice.
    EXPECT_NE(r.out.find(" Volume: Min value: 0  max value: 9\n"), std::string::npos) << r.out;
    // Verbosity 1 also tells the length and where the voxels start.
    EXPECT_NE(r.out.find(" file length: " + std::to_string(bytes.size()) + "\n actual stream pos: 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" Read data ... \n"), std::string::npos) << r.out;
}

TEST(MrcFloatVolumeRead, RefusesMissingFilesAndSizesThatCannotBeHeld)
{
    ScratchDir dir;
    {
        ProgressRecorder progress;
        const std::string missing = dir.file("missing.mrc");
        Read r = readVolume(missing, 0, &progress);
        EXPECT_FALSE(r.volume);
        // The printed text names the path, while the observer gets the bare message with its type
        // apart.
        EXPECT_EQ(r.out, "ERROR: Error while opening file " + missing + "\n");
        EXPECT_EQ(progress.messages, std::vector<std::string>{"Error while opening file"});
        EXPECT_EQ(progress.types, std::vector<Tyx::MessageType>{Tyx::Error});
    }
    struct Case {
        const char* what;
        std::int32_t nx, ny, nz;
    };
    // Each case breaks a different condition: a zero, a negative, and three sizes that are valid
    // one by one but whose product, 8e27, is far beyond 64 bits.
    for (const Case& c : {Case{"zero width", 0, 3, 2}, Case{"negative depth", 4, 3, -2},
                          Case{"too large together", 2000000000, 2000000000, 2000000000}}) {
        MrcFixture f;
        // One voxel keeps the file tiny. The refusal has to come from the sizes in the header,
        // before memory is requested for them.
        f.voxels = {1};
        std::string bytes = f.bytes();
        ByteBuilder header;
        // The sizes are patched into the finished bytes at offsets 0, 4 and 8, so the rest of the
        // header stays as the fixture wrote it.
        header.append(bytes).i32(0, c.nx).i32(4, c.ny).i32(8, c.nz);
        ProgressRecorder progress;
        Read r = readVolume(dir.write("sizes.mrc", header.bytes()), 0, &progress);
        EXPECT_FALSE(r.volume) << c.what;
        EXPECT_NE(r.out.find("give no volume that can be held"), std::string::npos) << c.what << r.out;
        EXPECT_EQ(progress.types, std::vector<Tyx::MessageType>{Tyx::Error}) << c.what;
    }
}

// Copies the four bytes instead of casting the pointer, which would break the aliasing rules. The
// caller must make sure that at + 4 lies within the bytes.
float floatAt(const std::string& bytes, std::size_t at)
{
    float v;
    std::memcpy(&v, bytes.data() + at, 4);  // the tests run on little-endian machines
    return v;
}

// Each voxel truncated toward zero; finite values beyond the 16-bit range are divided by the
// smallest power of two that brings them within (the rule of the mode-6 reading) instead of
// wrapping around, and the factor is named on standard output and through logMessage. What has no
// integer is given one. The header's density fields are those of the values written.
TEST(MrcFloatVolumeWrite, TruncatesDividesWhatDoesNotFitAndDefinesWhatHasNoInteger)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<std::int16_t> written;
        const char* divided;  // the factor named, or null when nothing is divided
    };
    // Truncation comes before the range check, so 32767.9 and -32768.9 still fit and nothing is
    // divided. 70000.5 / 2 = 35000.25 is still too large, so the factor is 4 and 17500 is written.
    // 3e9 / 65536 is about 45776, so it takes 131072. NaN becomes 0, and infinities go to the ends
    // of the range without influencing the factor.
    const Case cases[] = {
        {"within the range", {-1.7f, 1.9f, 32767.9f, -32768.9f, nan, inf, -inf},
         {-1, 1, 32767, -32768, 0, 32767, -32768}, nullptr},
        {"40000 (once written as -25536)", {40000.0f, -1.7f, 1.9f, 101.0f}, {20000, 0, 0, 50},
         "holds values from -1.7 to 40000, beyond -32768 to 32767, the range of the file's 16-bit values. Every "
         "value is written divided by 2 (the smallest power of two that brings them within), so their proportions "
         "are kept: the file's values are the volume's divided by 2."},
        {"-32769 just below", {-32769.0f, 5.0f}, {-16384, 2}, "divided by 2 "},
        {"70000.5", {70000.5f, 30000.0f, -40000.0f}, {17500, 7500, -10000}, "divided by 4 "},
        {"3e9 with what has no integer", {3e9f, nan, inf, -inf, -3e9f}, {22888, 0, 32767, -32768, -22888},
         "divided by 131072 "},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VolumePtr volume = floatVolumeOf(int(c.values.size()), 1, 1, c.values);
        // The value -7 matches no expected statistic. It would show up in the file if the writer
        // copied these fields, and its survival shows that the writer computes them without
        // touching the caller's header.
        volume->header.amin = volume->header.amax = volume->header.amean = volume->header.rms = -7.0f;
        const std::string name = dir.file("written.mrc");
        ProgressRecorder progress;
        TyxMRCFileHandler handler;  // constructed first: the logger's first construction prints
        handler.registerObserver(&progress);
        testing::internal::CaptureStdout();
        const bool ok = handler.writeMRCFile(volume.get(), name, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok);
        if (c.divided) {
            EXPECT_NE(out.find(c.divided), std::string::npos) << out;
            // rfind with position 0 can match only at the start, so this checks that the output
            // begins with the warning.
            EXPECT_EQ(out.rfind("WARNING: The volume written to " + name + " holds values from ", 0), 0u) << out;
            // The observer gets the same text as standard output, without the newline at its end.
            EXPECT_EQ(progress.messages, std::vector<std::string>{out.substr(0, out.size() - 1)});
            EXPECT_EQ(progress.types, std::vector<Tyx::MessageType>{Tyx::Warning});
        } else {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(progress.messages.empty());
        }
        const std::string bytes = ScratchDir::read(name);
        // This has to be an ASSERT: the reads at offsets 76 to 216 below rely on the file having
        // its full header.
        ASSERT_EQ(bytes.size(), 1024u + 2 * c.values.size());
        EXPECT_EQ(fileVoxels(bytes), c.written);

        // The density fields against the values written, taken the plain way.
        const PlainStatistics written = plainStatisticsOf(c.written);
        EXPECT_EQ(floatAt(bytes, 76), float(written.minimum));
        EXPECT_EQ(floatAt(bytes, 80), float(written.maximum));
        // Mean and rms come from sums whose rounding depends on the way they are added up, hence
        // the tolerance. Minimum and maximum are compared exactly.
        EXPECT_FLOAT_EQ(floatAt(bytes, 84), float(written.mean));
        EXPECT_FLOAT_EQ(floatAt(bytes, 216), float(written.rms));
        EXPECT_EQ(volume->header.amin, -7.0f) << "the volume's own header is left as it is";
    }
}

TEST(MrcFloatVolumeWrite, ReportsProgressEveryHundredVoxels)
{
    const VolumePtr volume = floatVolumeOf(25, 10, 1, std::vector<float>(250, 3.0f));
    ScratchDir dir;
    ProgressRecorder progress;
    TyxMRCFileHandler handler;
    handler.registerObserver(&progress);
    ASSERT_TRUE(handler.writeMRCFile(volume.get(), dir.file("p.mrc"), 0));
    EXPECT_EQ(progress.steps(), 250);
    // Here the steps are voxels, 25 * 10 = 250. The last update gives the total although 250 is no
    // multiple of 100, so a progress bar reaches its end.
    EXPECT_EQ(progress.updates, (std::vector<int>{0, 100, 200, 250}));
}

TEST(MrcFloatVolumeWrite, FailuresReturnFalse)
{
    ScratchDir dir;
    const VolumePtr volume = floatVolumeOf(2, 2, 1, {1, 2, 3, 4});
    // The header claims 2 * 2 * 3 = 12 voxels while the storage holds 4. A writer that trusted the
    // header would read past the end of the data.
    VolumePtr lying = floatVolumeOf(2, 2, 1, {1, 2, 3, 4});
    lying->header.nz = 3;
    struct Case {
        const char* what;
        // Not owned: the two volumes above outlive the table, and null is a case of its own.
        TyxMRCVolume* volume;
        std::string name;
        std::string out;
    };
    // The cases fail at different stages: the folder when opening, /dev/full only when bytes are
    // written, since Linux lets it be opened and then reports a full disk, and the last two
    // because of the volume itself.
    const std::vector<Case> cases = {
        {"folder missing", volume.get(), dir.file("no/such/folder.mrc"),
         "TyxMRCFileHandler::saveMRCFile()  Error while opening file to write in ... " + dir.file("no/such/folder.mrc") +
             ": No such file or directory"},
        {"disk full", volume.get(), "/dev/full", "Error while writing the file /dev/full: No space left on device."},
        {"header not the volume's", lying.get(), dir.file("lying.mrc"), "are not the volume's 2 x 2 x 1."},
        {"no volume", nullptr, dir.file("none.mrc"), "There is no volume to write."},
    };
    for (const Case& c : cases) {
        ProgressRecorder progress;
        TyxMRCFileHandler handler;
        handler.registerObserver(&progress);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(handler.writeMRCFile(c.volume, c.name, 0)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.out), std::string::npos) << c.what << ": " << out;
        // Exactly one message is expected for each failure, so an error passed on by several
        // levels must not be reported twice.
        EXPECT_EQ(progress.types, std::vector<Tyx::MessageType>{Tyx::Error}) << c.what;
    }
}

}  // namespace
