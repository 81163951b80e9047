// The density fields of a header (amin, amax, amean, rms) describe the data set's own voxels: every
// step that makes new values sets them, a file read and written back keeps them byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/LogRecorder.h"
#include "support/MrcBytes.h"
#include "support/OpenCVHeadless.h"
#include "support/PlainStatistics.h"
#include "support/ScratchDir.h"
#include "support/TiltSeries.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;
using Pixel = std::function<short(int x, int y, int z)>;

PlainStatistics statisticsOf(const TyxMRCData& data)
{
    return plainStatisticsOf(storedVoxels(data));
}

void expectStatisticsOfItsVoxels(const TyxMRCData& data, const std::string& what)
{
    const PlainStatistics s = statisticsOf(data);
    EXPECT_EQ(data.header.amin, float(s.minimum)) << what;
    EXPECT_EQ(data.header.amax, float(s.maximum)) << what;
    EXPECT_NEAR(data.header.amean, s.mean, 1e-6 * std::max(1.0, std::fabs(s.mean))) << what;
    EXPECT_NEAR(data.header.rms, s.rms, 1e-6 * std::max(1.0, s.rms)) << what;
}

// A tilt series whose header carries the statistics of some other data, as a copied header would.
DataSetPtr copiedHeaderSeries(int nx, int ny, int nz, float firstTilt, float step, const Pixel& pixel)
{
    DataSetPtr s(TyxMRCData::Create3D(unsigned(nx), unsigned(ny), unsigned(nz)));
    mrcH& h = s->header;
    h.type = mrcH::TILT_SERIES;
    h.nx = h.mx = nx;
    h.ny = h.my = ny;
    h.nz = h.mz = nz;
    h.mode = 1;
    h.next = 152 * nz;
    h.amin = 88.0f;
    h.amax = 21293.0f;
    h.amean = 384.0f;
    h.rms = 77.0f;
    for (int i = 0; i < nz; ++i) {
        h.a_tilt[i] = firstTilt + step * float(i);
        h.pixelsize[i] = 0.02f;
    }
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                s->GetChunkPointer(unsigned(z))[y * nx + x] = pixel(x, y, z);
    return s;
}

// A direct beam in the image centre, a few spots, a background with negative pixels.
short pattern(int x, int y, int z)
{
    const int dx = x - 16, dy = y - 12;
    if (dx * dx + dy * dy <= 4)
        return short(20000 - 1000 * (dx * dx + dy * dy));
    if ((x + 3 * z) % 9 == 0 && y % 7 == 3)
        return short(1500 + 40 * z);
    return short((x * 13 + y * 7 + z * 5) % 61 - 20);
}

struct Step {
    const char* name;
    std::function<TyxMRCData*(TyxMRCstemProcessing&, TyxMRCData*)> call;
};

const std::vector<Step>& everyStep()
{
    static const std::vector<Step> steps = {
        {"step1_BackgroundSubstraction",
         [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step1_BackgroundSubstraction(s, true); }},
        {"smooth", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.smooth(s, true); }},
        {"HotSpotFilterImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.HotSpotFilterImageStack(s); }},
        {"DownsampleImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.DownsampleImageStack(s, true, 2); }},
        {"RebinImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.RebinImageStack(s, true, 2); }},
        {"step2_CenterShift", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step2_CenterShift(s, true); }},
        {"step3_Rotation2TiltAxis",
         [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step3_Rotation2TiltAxis(s, true, 12.5, 2); }},
        {"recoByAngle", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.recoByAngle(s, 0.0, 0, true); }},
    };
    return steps;
}

DataSetPtr runStep(const Step& step, TyxMRCData* input)
{
    TyxMRCstemProcessing processing;
    testing::internal::CaptureStdout();  // the background removal and the histogram print their ranges
    DataSetPtr result(step.call(processing, input));
    testing::internal::GetCapturedStdout();
    return result;
}

std::string fileBytesOf(const std::string& name) { return ScratchDir::read(name); }

}  // namespace

TEST(HeaderStatistics, EveryStepDescribesItsOwnVoxels)
{
    const DataSetPtr input = copiedHeaderSeries(32, 24, 5, -40.0f, 20.0f, pattern);
    for (const Step& step : everyStep()) {
        const DataSetPtr result = runStep(step, input.get());
        ASSERT_TRUE(result) << step.name;
        expectStatisticsOfItsVoxels(*result, step.name);
        // The fixture is built so that no step can keep the source's values by chance.
        EXPECT_NE(result->header.amax, 21293.0f) << step.name;
        EXPECT_NE(result->header.amean, 384.0f) << step.name;
    }
    EXPECT_EQ(input->header.amin, 88.0f);  // the input is not touched
    EXPECT_EQ(input->header.rms, 77.0f);
}

TEST(HeaderStatistics, TheReconstructionsHistogramAndHeaderAgree)
{
    const DataSetPtr input = copiedHeaderSeries(32, 24, 5, -40.0f, 20.0f, pattern);
    const DataSetPtr volume = runStep(everyStep().back(), input.get());
    ASSERT_TRUE(volume);
    ASSERT_NE(volume->m_vostHist, nullptr);
    EXPECT_EQ(volume->header.amin, float(volume->m_vostHist->minimum));
    EXPECT_EQ(volume->header.amax, float(volume->m_vostHist->maximum));
}

// Both ways of taking the statistics (voxel by voxel and from a count of every value) agree to the
// bit, also at the ends of the 16-bit range where sums of squares grow largest.
TEST(HeaderStatistics, FromTheVoxelsAndFromACountOfValuesAlike)
{
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-3, 3);
    const std::vector<std::pair<const char*, std::function<short(int)>>> fillings = {
        {"the whole 16-bit range", [&](int) { return short(any(rng)); }},
        {"only the two extremes", [&](int i) { return short(i % 3 == 0 ? -32768 : 32767); }},
        {"small values", [&](int) { return short(small(rng)); }},
        {"one value", [](int) { return short(-7); }},
    };
    for (const auto& [what, value] : fillings) {
        DataSetPtr data(TyxMRCData::Create3D(37, 11, 6));
        int i = 0;
        data->forEachRun([&](short* run, std::uint64_t n) {
            for (std::uint64_t k = 0; k < n; ++k)
                run[k] = value(i++);
        });
        setHeaderStatistics(*data);
        TyxValueTable<short> table;
        data->forEachRun([&](const short* run, std::uint64_t n) { table.add(run, n); });
        mrcH fromTable{};
        setHeaderStatistics(fromTable, table);
        EXPECT_EQ(std::memcmp(&fromTable.amin, &data->header.amin, 3 * sizeof(float)), 0) << what;
        EXPECT_EQ(std::memcmp(&fromTable.rms, &data->header.rms, sizeof(float)), 0) << what;
        expectStatisticsOfItsVoxels(*data, what);
    }
}

// The reader takes the density fields as the file has them, even when they do not describe the
// voxels (here the maximum 30000 of voxels up to 32513); the writer writes those of the voxels it
// writes, which other readers check, and its own machine stamp. Everything else of a file read and
// written back is the file.
TEST(HeaderStatistics, AFileReadAndWrittenBackIsTheSameFileWithTheDensityFieldsOfItsVoxels)
{
    ByteBuilder b(1024);
    b.i32(0, 5).i32(4, 4).i32(8, 3).i32(12, 1).f32(40, 2.5f).f32(52, 90.0f);
    b.f32(76, -12.5f).f32(80, 30000.0f).f32(84, 77.25f).f32(216, 3.75f).i32(92, 3 * 152);
    b.i16(96, 2).text(134, "twenty-eight bytes unused...").i16(170, -3);
    b.text(208, "MAP ").text(212, "DA\x11\x22").i32(220, 1).text(224, "a label").text(1023, "!");
    ByteBuilder ext(3 * 152);
    for (std::size_t s = 0; s < 3; ++s)
        ext.f32(s * 152, -20.0f + 20.0f * float(s)).f32(s * 152 + 44, 0.03f).f32(s * 152 + 72, 1.5f * float(s + 1));
    b.append(ext.bytes());
    for (int i = 0; i < 5 * 4 * 3 - 1; ++i)
        b.appendInt16({short(i * 97 % 400 - 100)});
    b.appendInt16({short(0x7F01)});  // the last voxel's two bytes are both not zero
    ScratchDir dir;
    const std::string original = dir.write("original.mrc", b.bytes());

    TyxMRCFileHandler handler;
    const DataSetPtr data(handler.readMRCFile(original));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->header.amax, 30000.0f);
    const std::string copy = dir.file("copy.mrc");
    ASSERT_TRUE(handler.writeMRCFile(data.get(), copy));
    EXPECT_EQ(data->header.amax, 30000.0f) << "the data set's own header is not changed";
    const DataSetPtr back(handler.readMRCFile(copy));
    ASSERT_TRUE(back);
    expectStatisticsOfItsVoxels(*back, "the copy");
    std::string copied = fileBytesOf(copy), expected = fileBytesOf(original);
    ASSERT_EQ(copied.size(), expected.size());
    for (std::size_t at : {std::size_t(76), std::size_t(80), std::size_t(84), std::size_t(216)})
        copied.replace(at, 4, expected, at, 4);
    // The machine stamp is the writer's own: its values are little-endian whatever the source said.
    expected.replace(212, 4, std::string("\x44\x44\x00\x00", 4));
    EXPECT_EQ(copied, expected);
}

// A step's result written and read back comes with the statistics it was given.
TEST(HeaderStatistics, StatisticsOfANewDataSetReachItsFile)
{
    const DataSetPtr input = copiedHeaderSeries(32, 24, 5, -40.0f, 20.0f, pattern);
    ScratchDir dir;
    for (const Step& step : everyStep()) {
        const DataSetPtr result = runStep(step, input.get());
        ASSERT_TRUE(result) << step.name;
        TyxMRCFileHandler handler;
        const std::string name = dir.file(std::string(step.name) + ".mrc");
        ASSERT_TRUE(handler.writeMRCFile(result.get(), name)) << step.name;
        const DataSetPtr back(handler.readMRCFile(name));
        ASSERT_TRUE(back) << step.name;
        EXPECT_EQ(back->header.amin, result->header.amin) << step.name;
        EXPECT_EQ(back->header.amax, result->header.amax) << step.name;
        EXPECT_EQ(back->header.amean, result->header.amean) << step.name;
        EXPECT_EQ(back->header.rms, result->header.rms) << step.name;
    }
}

// ---- bad input -----------------------------------------------------------------------------

TEST(HeaderStatistics, VoxelsThatAreAllZero)
{
    const DataSetPtr input = copiedHeaderSeries(32, 24, 5, -40.0f, 20.0f, [](int, int, int) { return short(0); });
    for (const Step& step : everyStep()) {
        LogRecorder log;
        const DataSetPtr result = runStep(step, input.get());
        ASSERT_TRUE(result) << step.name;
        EXPECT_EQ(result->header.amin, 0.0f) << step.name;
        EXPECT_EQ(result->header.amax, 0.0f) << step.name;
        EXPECT_EQ(result->header.amean, 0.0f) << step.name;
        EXPECT_EQ(result->header.rms, 0.0f) << step.name;
        EXPECT_EQ(log.count(KRV::Error), 0) << step.name;
    }
    const DataSetPtr volume = runStep(everyStep().back(), input.get());
    ASSERT_TRUE(volume);
    ASSERT_NE(volume->m_vostHist, nullptr);
    EXPECT_EQ(volume->m_vostHist->minimum, 0);
    EXPECT_EQ(volume->m_vostHist->maximum, 0);
    EXPECT_EQ(std::uint64_t(volume->m_vostHist->counts[0]), volume->GetDataSize());
}

// Negative means are set to 0 by the reconstruction's clean-up: the header describes what is left.
TEST(HeaderStatistics, AllNegativeValuesBeforeTheCleanUp)
{
    const DataSetPtr input =
        copiedHeaderSeries(32, 24, 5, -40.0f, 20.0f, [](int x, int y, int) { return short(-1 - x - y); });
    const DataSetPtr volume = runStep(everyStep().back(), input.get());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->header.amin, 0.0f);
    EXPECT_EQ(volume->header.amax, 0.0f);
    EXPECT_EQ(volume->header.amean, 0.0f);
    EXPECT_EQ(volume->header.rms, 0.0f);
    // The steps that keep negative values describe them as they are.
    for (std::size_t i = 0; i + 1 < everyStep().size(); ++i) {
        const DataSetPtr result = runStep(everyStep()[i], input.get());
        ASSERT_TRUE(result) << everyStep()[i].name;
        expectStatisticsOfItsVoxels(*result, everyStep()[i].name);
    }
}

// One pattern is a series every image step can work on, but it brackets no tilt angle: the
// reconstruction refuses it instead of returning a volume of zeros.
TEST(HeaderStatistics, ASeriesOfOneSlice)
{
    const DataSetPtr input = copiedHeaderSeries(32, 24, 1, 30.0f, 0.0f, pattern);
    for (const Step& step : everyStep()) {
        LogRecorder log;
        const DataSetPtr result = runStep(step, input.get());
        if (std::string(step.name) == "recoByAngle") {
            EXPECT_EQ(result, nullptr);
            EXPECT_TRUE(log.contains("a tilt series of one slice spans no tilt range", KRV::Error));
            continue;
        }
        ASSERT_TRUE(result) << step.name;
        EXPECT_EQ(result->GetDimSize(2), 1u) << step.name;
        EXPECT_EQ(result->header.nz, 1) << step.name;
        expectStatisticsOfItsVoxels(*result, step.name);
    }
}
