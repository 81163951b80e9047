// The synthetic test series and test volume: header, the bright points slice by slice, range,
// histogram, progress, and round trips through MRC files.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "krvcore/data/MRCHeaderCodec.h"
#include "support/ProgressRecorder.h"
#include "support/ScratchDir.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;
using VolumePtr = std::unique_ptr<TyxMRCVolume>;
using Place = std::tuple<int, int, int>;  // column, row, slice

// The bright points of the 64 x 64 x 21 test series, written out by hand from its rules.
std::map<Place, short> brightPoints()
{
    // No two rules name the same place: the points lie in columns 32, 16 and 48, and the two in
    // column 16 differ in their row. Entries that met would overwrite each other and upset the
    // counts below.
    std::map<Place, short> points;
    for (int z = 0; z < 21; ++z) {
        points[{32, 32, z}] = 256;
        points[{16, 16, z}] = 150;
        if (z % 2 == 1)
            points[{16, 48, z}] = 150;
        // This point moves up one row a slice, from row 48 in slice 0 to row 28 in slice 20, so
        // swapped or shifted slices are noticed.
        points[{48, 48 - z, z}] = 200;
    }
    return points;
}

// A place without an entry is background and must be 0, so the tests check the dark voxels as well
// as the bright ones.
short expectedAt(const std::map<Place, short>& points, int x, int y, int z)
{
    const auto it = points.find({x, y, z});
    return it == points.end() ? 0 : it->second;
}

// Column x, row y of slice z as a file holds it: element y * nx + x of chunk z.
short pixel(const TyxMRCData& data, int x, int y, int z)
{
    // The row length 64 is fixed here, so this helper suits only data as wide as the test series.
    return data.GetChunkPointer(unsigned(z))[y * 64 + x];
}

// Creates the series with its output captured and thrown away, since the tests using it do not
// look at the text. The caller owns the result, which outlives the handler.
DataSetPtr testSeries(TyxProgressObserver* observer = nullptr)
{
    TyxMRCFileHandler handler;
    handler.registerObserver(observer);
    testing::internal::CaptureStdout();
    DataSetPtr data(handler.createTestDummyMRCFile());
    testing::internal::GetCapturedStdout();
    return data;
}

TEST(MrcTestData, HeaderOfTheTestSeries)
{
    const DataSetPtr data = testSeries();
    ASSERT_TRUE(data);
    const mrcH& h = data->header;
    EXPECT_EQ(h.type, mrcH::TILT_SERIES);
    EXPECT_EQ(std::vector<int>({h.nx, h.ny, h.nz, h.mode, h.mx, h.my, h.mz}), (std::vector<int>{64, 64, 21, 1, 64, 64, 20}));
    EXPECT_EQ(std::vector<float>({h.xlen, h.ylen, h.zlen, h.alpha, h.beta, h.gamma, h.amin, h.amax, h.amean}),
              (std::vector<float>{64, 64, 20, 90, 90, 90, 0, 256, 10}));
    // next is only 1, which is enough to mark an extended header. By the rule of
    // extendedBytesToWrite a file then gets 21 * 152 = 3192 bytes.
    EXPECT_EQ(std::vector<int>({h.mapc, h.mapr, h.maps, h.next, h.binning, h.nlabl}),
              (std::vector<int>{1, 2, 3, 1, 1, 1}));
    for (float component : h.cellBaseVectors)
        EXPECT_EQ(component, 1.0f);
    // The angles fit -30 + z * 60 / 21 rounded down: slice 1 gives -27.14 and so -28, slice 7
    // exactly -10, slice 15 gives 12.86 and so 12. That is why the step is 2 in places and
    // otherwise 3.
    const std::vector<float> tilts = {-30, -28, -25, -22, -19, -16, -13, -10, -8, -5, -2,
                                      1,   4,   7,   10,  12,  15,  18,  21,  24, 27};
    EXPECT_EQ(std::vector<float>(h.a_tilt, h.a_tilt + 21), tilts);
    EXPECT_EQ(h.a_tilt[21], 0.0f);
    EXPECT_EQ(h.m_pixelsize, 0.0f);
    EXPECT_EQ(h.pixelsize[0], 0.0f);
    EXPECT_EQ(h.b_tilt[3], 0.0f);
    EXPECT_EQ(h.ispg, 0);
    EXPECT_EQ(h.labl[0], '\0');
    EXPECT_EQ(MRCHeaderCodec::kindOf(h.a_tilt[0], h.a_tilt[20]), mrcH::TILT_SERIES);
}

TEST(MrcTestData, SeriesHoldsTheBrightPointsWhereTheRulesPutThem)
{
    ProgressRecorder progress;
    const DataSetPtr data = testSeries(&progress);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetDims(), (std::vector<unsigned>{64, 64, 21}));
    const auto points = brightPoints();
    int nonZero = 0;
    for (int z = 0; z < 21; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(pixel(*data, x, y, z), expectedAt(points, x, y, z)) << x << "," << y << "," << z;
                nonZero += pixel(*data, x, y, z) != 0;
            }
    // The 11 even slices hold three points and the 10 odd ones four, 73 in all. The count is taken
    // from the data, so it also checks the table of points.
    EXPECT_EQ(nonZero, 11 * 3 + 10 * 4);
    EXPECT_EQ(pixel(*data, 48, 28, 20), 200);
    EXPECT_EQ(pixel(*data, 48, 48, 0), 200);
    ASSERT_NE(data->m_vostHist, nullptr);
    EXPECT_EQ(data->m_vostHist->minimum, 0);
    EXPECT_EQ(data->m_vostHist->maximum, 256);
    // The maximum 256 falls into the last bin, once for each of the 21 slices.
    EXPECT_EQ(data->m_vostHist->counts[255], 21);
    EXPECT_EQ(progress.steps(), 21);
    std::vector<int> steps;
    // The bound is inclusive: 21 steps give 22 updates, from 0 to the total.
    for (int z = 0; z <= 21; ++z)
        steps.push_back(z);
    EXPECT_EQ(progress.updates, steps);
}

TEST(MrcTestData, VolumeHoldsTheSamePatternAsFloats)
{
    TyxMRCFileHandler handler;
    testing::internal::CaptureStdout();
    const VolumePtr volume(handler.createTestDummyMRCFile_asVolumeData(1));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(volume);
    EXPECT_EQ(out, " --------------------  create dummy MRC file --------------- \n");
    EXPECT_EQ(volume->header.a_tilt[11], 1.0f);
    // The generated volume has scale 1 and a zero vector; the scale and centring derived on
    // reading a file appear only after the round trip below.
    EXPECT_EQ(volume->getScale(), 1.0f);
    EXPECT_EQ(volume->getVector()[0], 0.0f);
    EXPECT_EQ(volume->getVector()[2], 0.0f);
    EXPECT_EQ(volume->getMinimum(), 0.0f);
    EXPECT_EQ(volume->getMaximum(), 256.0f);
    const auto points = brightPoints();
    for (int z = 0; z < 21; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(volume->getData()[(z * 64 + y) * 64 + x], float(expectedAt(points, x, y, z)));
    // Bins of v / 256 * 255 rounded: 150 -> 149, 200 -> 199, 256 -> 255.
    const std::int64_t* h = volume->getHistogram();
    EXPECT_EQ(h[0], 64 * 64 * 21 - 73);
    // 150 occurs at (16, 16) in all 21 slices and at (16, 48) in the 10 odd ones, 31 times in all.
    // Bin 0 holds whatever the 73 bright points leave.
    EXPECT_EQ(h[149], 31);
    EXPECT_EQ(h[199], 21);
    EXPECT_EQ(h[255], 21);
}

TEST(MrcTestData, SeriesAndVolumeSurviveARoundTripThroughFiles)
{
    ScratchDir dir;
    // The series is made before the capture below starts, because testSeries captures too and
    // gtest allows just one capture of standard output at a time.
    const DataSetPtr series = testSeries();
    TyxMRCFileHandler handler;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(handler.writeMRCFile(series.get(), dir.file("series.mrc")));
    const DataSetPtr seriesBack(handler.readMRCFile(dir.file("series.mrc")));
    const VolumePtr volume(handler.createTestDummyMRCFile_asVolumeData(0));
    ASSERT_TRUE(handler.writeMRCFile(volume.get(), dir.file("volume.mrc"), 0));
    const VolumePtr volumeBack(handler.readMRCFile_asVolumeData(dir.file("volume.mrc"), 0));
    // The file written from floats is read as a series too. Its values, 0 to 256, fit into 16
    // bits, so the writer divides nothing and they come back unchanged.
    const DataSetPtr volumeAsSeries(handler.readMRCFile(dir.file("volume.mrc")));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(seriesBack && volumeBack && volumeAsSeries);

    const auto points = brightPoints();
    for (int z = 0; z < 21; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const short expected = expectedAt(points, x, y, z);
                ASSERT_EQ(pixel(*seriesBack, x, y, z), expected);
                ASSERT_EQ(pixel(*volumeAsSeries, x, y, z), expected);
                ASSERT_EQ(volumeBack->getData()[(z * 64 + y) * 64 + x], float(expected));
            }
    for (const mrcH* h : {&seriesBack->header, &volumeBack->header, &volumeAsSeries->header}) {
        EXPECT_EQ(std::vector<float>(h->a_tilt, h->a_tilt + 21),
                  std::vector<float>(series->header.a_tilt, series->header.a_tilt + 21));
        // The file written from the volume comes back as a tilt series as well: its first and last
        // tilts, -30 and 27, are not zero.
        EXPECT_EQ(h->type, mrcH::TILT_SERIES);
    }
    // Reading derives a new scale, 2 / 64, in place of the generated 1. The vector follows from
    // it: 32 * 2 / 64 = 1 for the width, and for 21 slices the integer half 10 times 2 / 64, which
    // is 10 / 32.
    EXPECT_EQ(volumeBack->getScale(), 2.0f / 64.0f);
    EXPECT_EQ(volumeBack->getVector()[0], -1.0f);
    EXPECT_EQ(volumeBack->getVector()[2], -10.0f / 32.0f);
    EXPECT_EQ(volumeBack->getMaximum(), 256.0f);
}

}  // namespace
