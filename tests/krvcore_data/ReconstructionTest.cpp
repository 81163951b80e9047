/*
 * Checks recoByAngle, which turns a series of tilted projection images into a volume, against
 * hand-worked voxels, a separate voxel-by-voxel reconstruction, and the header, histogram, log and
 * progress it produces. makeProjectionSeries builds the inputs from a function of column, row and
 * slice, so the pixel values can reveal where a voxel was read. plainReconstruction spells out the
 * expected sampling rule and serves as the reference for whole volumes. Returned volumes go
 * straight into a DataSetPtr, so the tests own and delete them. Recorders are created before the
 * call they observe and read after it.
 */
#include "krvcore/data/TyxMRCstemProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "support/LogRecorder.h"
#include "support/ProgressRecorder.h"

namespace {

using ProjectionPixel = std::function<short(unsigned x, unsigned y, unsigned z)>;
using DataSetPtr = std::unique_ptr<TyxMRCData>;

// A tilt series of nz images, ny rows of nx pixels, with slice i taken at firstTilt + i * step degrees.
DataSetPtr makeProjectionSeries(unsigned nx, unsigned ny, unsigned nz, float firstTilt, float step, const ProjectionPixel& pixel)
{
    DataSetPtr series(TyxMRCData::Create3D(nx, ny, nz));
    if (!series)
        throw std::bad_alloc();
    auto header = std::make_unique<mrcH>();
    header->type = mrcH::TILT_SERIES;
    header->nx = std::int32_t(nx);
    header->ny = std::int32_t(ny);
    header->nz = std::int32_t(nz);
    header->mz = std::int32_t(nz);
    // The volume's header must have 0 here, so the input needs a non-zero value for the header
    // test to see the difference.
    header->next = std::int32_t(152 * nz);
    header->m_pixelsize = 0.02f;
    header->binning = 1;
    // The per-slice arrays end at MRC_SLICE_LIMIT. The refusal test builds a series of 301 slices,
    // and without this bound the loop would write past them; the pixels below are still filled for
    // every slice.
    for (unsigned i = 0; i < nz && i < unsigned(MRC_SLICE_LIMIT); ++i) {
        header->a_tilt[i] = firstTilt + float(i) * step;
        header->pixelsize[i] = 0.02f;
        header->magnification[i] = 0.5f;
    }
    series->header = *header;
    for (unsigned z = 0; z < nz; ++z) {
        // One chunk is one image, stored row by row: pixel (x, y) lies at y * nx + x.
        short* image = series->GetChunkPointer(z);
        for (unsigned y = 0; y < ny; ++y)
            for (unsigned x = 0; x < nx; ++x)
                image[y * nx + x] = pixel(x, y, z);
    }
    return series;
}

// The 512-wide series of the worked examples: 121 slices from -60 to +60 degrees, one per degree.
DataSetPtr wideSeries(const ProjectionPixel& pixel)
{
    return makeProjectionSeries(512, 4, 121, -60.0f, 1.0f, pixel);
}

// The reconstruction exactly as its steps read, voxel by voxel in layer order, in single precision.
// Returns the volume as layer k, column x, row y at k * nx * ny + x * ny + y.
std::vector<short> plainReconstruction(const TyxMRCData& series, unsigned& nzv)
{
    const int nx = int(series.GetDimSize(0));
    const int ny = int(series.GetDimSize(1));
    const int nz = series.header.nz;
    const float* tilt = series.header.a_tilt;
    const float pi = float(M_PI);
    const float maxTilt = std::max(std::fabs(tilt[0]), std::fabs(tilt[nz - 1]));
    // The depth follows from the larger of the two end tilts, whichever side it is on. For 512
    // columns and 60 degrees, 512 * 0.866 = 443.4 gives 444 layers.
    nzv = unsigned(std::ceil(std::fabs(std::sin(maxTilt / 180.0f * pi) * float(nx))));
    // Integer division puts the axis on a whole column for odd widths too: 512 gives 256, 63 gives
    // 31. One column therefore has dx = 0.
    const float cx = float(nx / 2);
    // An even number of layers puts the centre between two of them: 444 layers give 221.5, so
    // layers 221 and 222 lie half a voxel to either side.
    const float cz = float(int(nzv) - 1) * 0.5f;
    std::vector<short> volume(std::size_t(nx) * ny * nzv);
    for (unsigned k = 0; k < nzv; ++k) {
        for (int x = 0; x < nx; ++x) {
            const float dx = float(x) - cx;
            const float dz = float(k) - cz;
            // atan folds the full turn into -90 to +90 degrees, so a voxel and its mirror image
            // through the axis get the same angle. The side is recovered later from the sign of
            // dx.
            const float angle = std::atan(dz / dx);
            const float degrees = angle * 180.0f / pi;
            int lower = 0, upper = 0;
            // An angle outside the range of the tilts has no slice on one side. The -1 left in
            // lower or upper marks that, and the voxel stays 0.
            if (tilt[0] > degrees) {
                lower = -1;
            } else if (tilt[nz - 1] < degrees) {
                upper = -1;
            } else {
                int i = 0;
                // Stops at the first slice whose tilt reaches the angle; that slice and the one
                // before it bracket the voxel. With one slice per degree from -60, an angle of
                // -0.289 stops at slice 60 and pairs it with 59. An angle equal to the first tilt
                // stops at 0, which leaves lower at -1 and the voxel empty.
                while (i < nz - 1 && !(tilt[i] >= degrees))
                    ++i;
                lower = i - 1;
                upper = i;
            }
            // |dx| / cos(angle) is the distance from the axis, sqrt(dx² + dz²), here rounded down
            // to whole pixels. The voxel is read from the pixels at distances f and f + 1.
            const float f = std::floor(float(std::abs(int(dx))) / std::cos(std::fabs(angle)));
            // Keeps the farther pixel within half the width, so on the left its column cx - (f +
            // 1) cannot fall below 0.
            const bool inside = float(nx / 2) >= f + 1.0f;
            const bool paired = lower != -1 && upper != -1 && inside && dx != 0.0f;
            const float s = dx > 0.0f ? 1.0f : -1.0f;
            const int in = int(cx + s * f);
            const int out = int(cx + s * (f + 1.0f));
            // For an even width, inside still lets the right side reach column nx: with nx = 64
            // and f = 31, out is 32 + 32 = 64. In memory that is the first pixel of the next row,
            // so the voxel has to be refused here.
            const bool valid = paired && out < nx;
            for (int y = 0; y < ny; ++y) {
                short value = 0;
                if (valid) {
                    const short* l = series.GetChunkPointer(unsigned(lower)) + y * nx;
                    const short* h = series.GetChunkPointer(unsigned(upper)) + y * nx;
                    // The four pixels are added as int, so the sum cannot overflow a short. The
                    // division drops the fraction: 1422 / 4 is 355.
                    const int mean = (l[in] + l[out] + h[in] + h[out]) / 4;
                    value = short(mean < 0 ? 0 : mean);
                }
                // Within a layer the row index runs fastest, unlike the projection images, where
                // the column does. The whole-volume comparison indexes the result the same way.
                volume[(std::size_t(k) * nx + x) * ny + y] = value;
            }
        }
    }
    return volume;
}

TEST(Reconstruction, WorkedExampleVoxelsComeFromTheirPixelsSlicesAndSide)
{
    // One series tells the columns and rows apart (1000 * row + column), the other the slices
    // (10 * slice + row). Expected values are the means of the four pixels the worked examples name.
    struct Case {
        const char* what;
        unsigned layer;
        unsigned column;
        int byColumn;  // at row 0; each row adds 1000
        int bySlice;   // at row 0; each row adds 1
    };
    // The three zero cases are refused for different reasons. Column 511 of layer 443 has dx = 255
    // and dz = 221.5, a distance of 337 where half the width is 256. Column 256 lies on the axis,
    // so its angle is +90 degrees in layer 443, above the last tilt of 60, and -90 in layer 0,
    // below the first.
    const std::vector<Case> cases = {
        // angle -0.289: pixels 355, 356 of the slices at -1 and 0 degrees (59, 60)
        {"right of the axis", 221, 355, (355 + 356 + 355 + 356) / 4, (590 + 600 + 590 + 600) / 4},
        // angle +0.284: pixels 155, 154 (left of the axis) of the slices at 0 and +1 degrees (60, 61)
        {"left of the axis", 221, 155, (155 + 154 + 155 + 154) / 4, (600 + 610 + 600 + 610) / 4},
        {"beyond half the width", 443, 511, 0, 0},
        {"above the last tilt", 443, 256, 0, 0},
        {"missing wedge below", 0, 256, 0, 0},
    };
    const DataSetPtr byColumn = wideSeries([](unsigned x, unsigned y, unsigned) { return short(1000 * y + x); });
    const DataSetPtr bySlice = wideSeries([](unsigned, unsigned y, unsigned z) { return short(10 * z + y); });
    TyxMRCstemProcessing processing;
    // The arguments after the series are the pixel size, where 0.0 means the one in the header,
    // the debug level, and a flag that suppresses the message about the pixel size.
    const DataSetPtr columns(processing.recoByAngle(byColumn.get(), 0.0, 0, true));
    const DataSetPtr slices(processing.recoByAngle(bySlice.get(), 0.0, 0, true));
    ASSERT_TRUE(columns && slices);
    ASSERT_EQ(columns->GetDims(), (std::vector<unsigned>{512, 4, 444}));

    for (const Case& c : cases) {
        for (unsigned y = 0; y < 4; ++y) {
            // A 0 in the table means the voxel is empty in every row, so the row offset must not
            // be added to it. For column 355 the mean in row 2 is (2355 + 2356 + 2355 + 2356) / 4
            // = 2355 once the half is dropped.
            const int columnExpected = c.byColumn == 0 ? 0 : c.byColumn + 1000 * int(y);
            const int sliceExpected = c.bySlice == 0 ? 0 : c.bySlice + int(y);
            EXPECT_EQ(columns->GetValue(c.column, y, c.layer), columnExpected) << c.what << " row " << y;
            EXPECT_EQ(slices->GetValue(c.column, y, c.layer), sliceExpected) << c.what << " row " << y;
        }
    }
}

TEST(Reconstruction, WholeVolumeMatchesAPlainVoxelByVoxelReconstruction)
{
    struct Case {
        const char* what;
        unsigned nx, ny, nz;
        float firstTilt, step;
    };
    const std::vector<Case> cases = {
        {"even width, 5 degree steps", 64, 3, 25, -60.0f, 5.0f},
        {"odd width: a centre column", 63, 2, 25, -60.0f, 5.0f},
        {"asymmetric range, fine steps", 48, 5, 70, -40.0f, 0.9f},
        {"non-square, wide tilt", 20, 33, 9, -80.0f, 20.0f},
    };
    for (const Case& c : cases) {
        // Scrambled values in -200..800, so that negative means are cleaned up too.
        const DataSetPtr series = makeProjectionSeries(c.nx, c.ny, c.nz, c.firstTilt, c.step, [](unsigned x, unsigned y, unsigned z) {
            // The arithmetic is unsigned, so large products wrap in a defined way and the
            // remainder lies in 0 to 1000.
            return short(int((x * 7919u + y * 104729u + z * 15485863u) % 1001u) - 200);
        });
        unsigned nzv = 0;
        const std::vector<short> expected = plainReconstruction(*series, nzv);
        const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true));
        ASSERT_TRUE(volume) << c.what;
        // Has to hold before the loop below, which uses the same extents to index both the volume
        // and the expected vector.
        ASSERT_EQ(volume->GetDims(), (std::vector<unsigned>{c.nx, c.ny, nzv})) << c.what;
        // Differences are counted rather than checked one at a time, so a broken case fails once
        // with its name instead of once per voxel.
        std::size_t differing = 0;
        for (unsigned k = 0; k < nzv; ++k)
            for (unsigned x = 0; x < c.nx; ++x)
                for (unsigned y = 0; y < c.ny; ++y)
                    differing += volume->GetValue(x, y, k) != expected[(std::size_t(k) * c.nx + x) * c.ny + y];
        EXPECT_EQ(differing, 0u) << c.what;
        // Two volumes of zeros would also agree, so the reference must contain at least one voxel
        // that was really read.
        const bool allZero = std::count(expected.begin(), expected.end(), short(0)) == std::ptrdiff_t(expected.size());
        EXPECT_FALSE(allZero) << c.what;
    }
}

TEST(Reconstruction, SpotsOnBothSidesOfTheAxisStayAtEqualDistances)
{
    // Two spots 40 pixels left and right of the beam column nx/2 of every pattern, where the
    // centring puts the beam: they sweep a circle of radius 40 about the axis. In the layer 20
    // voxels off the centre both halves must cross it at the same distance from the axis,
    // sqrt(40² - 20²) = 34.64, up to the half-pixel pairs of the sampling.
    const unsigned nx = 192;
    const DataSetPtr series = makeProjectionSeries(nx, 3, 61, -60.0f, 2.0f, [](unsigned x, unsigned, unsigned) {
        // Each spot is a Gaussian of height 3000 with a standard deviation of one pixel, centred
        // on column 56 or 136 in every row and slice.
        double v = 0.0;
        for (double centre : {96.0 - 40.0, 96.0 + 40.0})
            v += 3000.0 * std::exp(-0.5 * (x - centre) * (x - centre));
        return short(std::lround(v));
    });
    const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true));
    ASSERT_TRUE(volume);
    // 192 columns at 60 degrees give ceil(166.3) = 167 layers with the centre at 83, so this is
    // layer 103, exactly 20 voxels off the centre.
    const unsigned layer = (volume->GetDepth() - 1) / 2 + 20;
    double sum[2] = {0, 0}, weight[2] = {0, 0};
    for (unsigned x = 0; x < nx; ++x) {
        const double v = volume->GetValue(x, 1, layer);
        // The comparison serves as the index: 0 collects the columns up to and including the axis,
        // 1 those to the right of it.
        sum[x > nx / 2] += v * x;
        weight[x > nx / 2] += v;
    }
    // Both weights are divisors below; a half without any signal must end the test here.
    ASSERT_GT(weight[0], 0.0);
    ASSERT_GT(weight[1], 0.0);
    // The intensity-weighted mean column gives the crossing to a fraction of a voxel, which the
    // tolerance of 0.1 between the two sides relies on.
    const double left = 96.0 - sum[0] / weight[0];
    const double right = sum[1] / weight[1] - 96.0;
    EXPECT_NEAR(left, right, 0.1);
    EXPECT_NEAR(left, std::sqrt(40.0 * 40.0 - 20.0 * 20.0), 0.5);
}

TEST(Reconstruction, TheOutermostRingReadsNoPixelOfTheNextRow)
{
    // Only the first column is lit: for an even width the right half of the volume, whose last
    // pixel pairs end at the row's last pixel, must stay dark.
    const unsigned nx = 64;
    // Column 0 is also what lies just past the end of the row above it. If a right-hand voxel with
    // f = 31 read columns 63 and 64, it would get (0 + 1000 + 0 + 1000) / 4 = 500 and show up as
    // lit.
    const DataSetPtr series = makeProjectionSeries(nx, 4, 25, -60.0f, 5.0f,
                                         [](unsigned x, unsigned, unsigned) { return short(x == 0 ? 1000 : 0); });
    const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true));
    ASSERT_TRUE(volume);
    int lit = 0, litRight = 0;
    for (unsigned k = 0; k < volume->GetDepth(); ++k)
        for (unsigned x = 0; x < nx; ++x)
            for (unsigned y = 0; y < 4; ++y)
                if (volume->GetValue(x, y, k) != 0) {
                    ++lit;
                    litRight += x > nx / 2;
                }
    // The left half does read column 0, so some voxels must be lit; otherwise a completely dark
    // volume would pass the check on the right half.
    EXPECT_GT(lit, 0);
    EXPECT_EQ(litRight, 0);
}

TEST(Reconstruction, FallingTiltAnglesGiveAnEmptyVolume)
{
    // The slices run from 60 down to -60 degrees. By the rule in plainReconstruction, an angle
    // below 60 lies under the first tilt and one from 60 up lies above the last, so no voxel finds
    // a pair of slices. The depth is unaffected, since it uses the larger absolute end tilt.
    const DataSetPtr series = makeProjectionSeries(64, 3, 25, 60.0f, -5.0f, [](unsigned, unsigned, unsigned) { return short(900); });
    const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetDepth(), 56u);  // ceil(64 sin 60) = ceil(55.4)
    for (unsigned c = 0; c < volume->GetChunkCount(); ++c) {
        const short* layer = volume->GetChunkPointer(c);
        ASSERT_EQ(std::count(layer, layer + volume->GetChunkSize(), short(0)), std::ptrdiff_t(volume->GetChunkSize()));
    }
}

TEST(Reconstruction, VolumeHasNoNegativeVoxelAndItsOwnHistogram)
{
    // Every pixel negative: every mean is negative and is stored as 0.
    const DataSetPtr negative = makeProjectionSeries(32, 2, 13, -60.0f, 10.0f, [](unsigned x, unsigned, unsigned) { return short(-1 - int(x)); });
    // Every third pixel is -300 and the others rise to 310, so one volume holds both positive
    // means and means that have to be raised to 0.
    const DataSetPtr mixed = makeProjectionSeries(32, 2, 13, -60.0f, 10.0f, [](unsigned x, unsigned y, unsigned z) {
        return short((x + y + z) % 3 == 0 ? -300 : int(x * 10));
    });
    for (const TyxMRCData* series : {negative.get(), mixed.get()}) {
        // recoByAngle takes a non-const pointer. The series were not created const, so casting the
        // qualifier away is well defined.
        const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(const_cast<TyxMRCData*>(series), 0.0, 0, true));
        ASSERT_TRUE(volume);
        // Starting from the opposite extremes lets the first voxel set both values.
        short lowest = std::numeric_limits<short>::max();
        short highest = std::numeric_limits<short>::min();
        for (unsigned c = 0; c < volume->GetChunkCount(); ++c) {
            const short* layer = volume->GetChunkPointer(c);
            for (unsigned p = 0; p < volume->GetChunkSize(); ++p) {
                lowest = std::min(lowest, layer[p]);
                highest = std::max(highest, layer[p]);
            }
        }
        // The minimum is exactly 0, not just non-negative, because voxels without a pair of slices
        // are 0 in both volumes.
        EXPECT_EQ(lowest, 0);
        ASSERT_NE(volume->m_vostHist, nullptr);
        EXPECT_EQ(volume->m_vostHist->binCount, 256u);
        // In the all-negative case highest is 0 as well, so this also covers a histogram whose
        // range has no width.
        EXPECT_EQ(volume->m_vostHist->minimum, 0);
        EXPECT_EQ(volume->m_vostHist->maximum, highest);
        const auto& counts = volume->m_vostHist->counts;
        // The counts must add up to the number of voxels, so none is dropped or counted twice. The
        // 64-bit start value makes accumulate sum in 64 bits.
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::int64_t(0)), std::int64_t(volume->GetDataSize()));
    }
}

TEST(Reconstruction, WithoutSummaryTheVolumeIsTheSameButHasNoHistogram)
{
    // The debug line of the input range reads every value of the series (its minimum and maximum
    // are taken in blocks of 256 values and a tail): an extreme in a block and one in the tail.
    const DataSetPtr series = makeProjectionSeries(100, 3, 13, -60.0f, 10.0f, [](unsigned x, unsigned y, unsigned z) {
        // This is the last value of its slice (299 of 0 to 299) and of the series (3899 of 0 to
        // 3899). Neither 300 nor 3900 is a multiple of 256, so it falls into the tail whichever
        // way the blocks are counted.
        if (x == 99 && y == 2 && z == 12)
            return short(-7000);
        if (x == 5 && y == 0 && z == 3)
            return short(9000);
        return short((x * 37 + y * 11 + z * 5) % 700);
    });
    LogRecorder fullLog;
    const DataSetPtr full(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true));
    // Copied before the second run, so nothing logged by that run can get into the list.
    const std::vector<LogRecorder::Entry> fullEntries = fullLog.entries;
    LogRecorder plainLog;
    const DataSetPtr plain(TyxMRCstemProcessing().recoByAngleWithoutSummary(series.get(), 0.0, 0, true));
    ASSERT_TRUE(full && plain);
    ASSERT_EQ(full->GetDims(), plain->GetDims());
    for (unsigned c = 0; c < full->GetChunkCount(); ++c)
        ASSERT_TRUE(std::equal(full->GetChunkPointer(c), full->GetChunkPointer(c) + full->GetChunkSize(),
                               plain->GetChunkPointer(c)));
    ASSERT_NE(full->m_vostHist, nullptr);
    EXPECT_EQ(plain->m_vostHist, nullptr);
    // The same log but for the two lines of the histogram.
    std::vector<std::string> expected;
    // Drops the two histogram lines by their exact text. What remains must equal the second log in
    // content and in order.
    for (const auto& e : fullEntries)
        if (e.text != " Create histogram on data ... " && e.text != " ... done.")
            expected.push_back(e.text);
    std::vector<std::string> got;
    for (const auto& e : plainLog.entries)
        got.push_back(e.text);
    EXPECT_EQ(got, expected);
    bool rangeLogged = false;
    // rfind with position 0 tests whether the entry starts with this text; the output range that
    // follows it is left open.
    for (const auto& e : plainLog.entries)
        rangeLogged = rangeLogged || e.text.rfind("input (mrc_stack) MinValue -7000 MaxValue 9000\n", 0) == 0;
    EXPECT_TRUE(rangeLogged);
}

TEST(Reconstruction, HeaderDescribesTheVolumeAndThePixelSizeItWasGiven)
{
    struct Case {
        const char* what;
        double pixelSize;
        bool quiet;
        float expectedPixelSize;
        const char* message;  // null: none
        KRV::MessageType type;
    };
    // A pixel size of 0.015 replaces the header's 0.02, while 0.0 falls back to it with a warning.
    // The quiet flag changes only the message, not the size that is used.
    const std::vector<Case> cases = {
        {"fine calibration", 0.015, false, 0.015f, "Fine calibration used.", KRV::Normal},
        {"header pixel size", 0.0, false, 0.02f, "No fine calibration useable.", KRV::Warning},
        {"quiet fine calibration", 0.015, true, 0.015f, nullptr, KRV::Normal},
        {"quiet header pixel size", 0.0, true, 0.02f, nullptr, KRV::Warning},
    };
    const DataSetPtr series = wideSeries([](unsigned x, unsigned, unsigned) { return short(x); });
    for (const Case& c : cases) {
        LogRecorder log;
        const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), c.pixelSize, 0, c.quiet));
        ASSERT_TRUE(volume) << c.what;
        const mrcH& h = volume->header;
        EXPECT_EQ(h.type, mrcH::MRCVOLUME) << c.what;
        EXPECT_EQ(h.nx, 512) << c.what;
        EXPECT_EQ(h.ny, 4) << c.what;
        EXPECT_EQ(h.nz, 444) << c.what;
        EXPECT_EQ(h.mz, 444) << c.what;
        // The 152 * 121 that the input holds here must not be carried over into the volume.
        EXPECT_EQ(h.next, 0) << c.what;
        EXPECT_EQ(h.binning, 1) << c.what;
        // The per-slice values of the input are kept: slice 120 was taken at -60 + 120 = 60
        // degrees.
        EXPECT_EQ(h.a_tilt[120], 60.0f) << c.what;
        EXPECT_EQ(h.magnification[3], 0.5f) << c.what;
        EXPECT_EQ(h.m_pixelsize, c.expectedPixelSize) << c.what;
        // The lengths are extent times pixel size, compared exactly as floats. With 0.02 the width
        // is about 10.24.
        EXPECT_EQ(h.xlen, c.expectedPixelSize * 512.0f) << c.what;
        EXPECT_EQ(h.ylen, 4.0f * c.expectedPixelSize) << c.what;
        EXPECT_EQ(h.zlen, 444.0f * c.expectedPixelSize) << c.what;
        int pixelSizeMessages = 0;
        // Both messages contain this word, so the count also catches the wrong message or one that
        // is sent twice.
        for (const auto& e : log.entries)
            pixelSizeMessages += e.text.find("calibration") != std::string::npos;
        if (c.message) {
            EXPECT_EQ(pixelSizeMessages, 1) << c.what;
            EXPECT_TRUE(log.contains(c.message, c.type)) << c.what;
        } else {
            EXPECT_EQ(pixelSizeMessages, 0) << c.what;
        }
    }
    // All four runs shared this series, so a change made by any of them would show here.
    EXPECT_EQ(series->header.next, 152 * 121);  // the input is not touched
}

TEST(Reconstruction, ReportsEveryLayerOnceOutOfDepthPlusTenSteps)
{
    const DataSetPtr series = wideSeries([](unsigned x, unsigned, unsigned) { return short(x); });
    ProgressRecorder observer;
    TyxMRCstemProcessing processing;
    // The observer is declared before processing and so outlives it.
    processing.registerObserver(&observer);
    const DataSetPtr volume(processing.recoByAngle(series.get(), 0.0, 0, true));
    ASSERT_TRUE(volume);
    // 444 layers plus 10 further steps.
    EXPECT_EQ(observer.steps(), 454);
    EXPECT_EQ(observer.labels, std::vector<std::string>{" "});
    std::vector<int> expected(444);
    std::iota(expected.begin(), expected.end(), 0);
    // After layer 443 the progress jumps straight to the full 454, so the last update equals the
    // announced number of steps.
    expected.push_back(454);
    EXPECT_EQ(observer.updates, expected);
}

TEST(Reconstruction, LogsGeometryRangesAndCleanUp)
{
    const DataSetPtr series = wideSeries([](unsigned x, unsigned y, unsigned) { return short(1000 * y + x); });
    struct Case {
        int debugLevel;
        int rangeChecks;
    };
    // At debug level 0 the value range is logged once, before the clean-up; level 1 logs it again
    // afterwards.
    for (const Case& c : {Case{0, 1}, Case{1, 2}}) {
        LogRecorder log;
        const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.015, c.debugLevel, false));
        ASSERT_TRUE(volume);
        // The volume lengths are 512, 4 and 444 times 0.015. The input holds no negative pixel, so
        // the output minimum of -10 cannot be a mean; it is gone after the clean-up. The maximum
        // of 3510 is the mean of 3510 and 3511 with the half dropped. One literal is split after
        // \xDF because the following e would otherwise be read as another hex digit.
        const std::vector<std::string> expected = {
            " ---------------------------------------------------- \n"
            " ----  reco MRC file : tilt series to 3d-volume ----- \n"
            " ---------------------------------------------------- \n",
            " input tilts from -60 to  60",
            " max_tilt 60\n max_tilt_rad 1.0472",
            " volsize_z 444",
            " new Volsize: 512 4 444",
            std::string(" Neue Volumengr\xF6\xDF") + "e in Angstr\xF6" + "m 7.68 0.06 6.66",
            "center 256 , 221.5 , 221.5",
            "Volume layer processing: ",
            "input (mrc_stack) MinValue 0 MaxValue 3511\noutput (mrcVol)   MinValue -10 MaxValue 3510",
            "negative Werte immer auf null setzen ... ",
            " Create histogram on data ... ",
            " ... done.",
        };
        for (const std::string& text : expected) {
            bool found = false;
            for (const auto& e : log.entries)
                found = found || (e.text == text && e.type == KRV::Debug && e.debugType == KRV::Information);
            EXPECT_TRUE(found) << "debug level " << c.debugLevel << ": " << text;
        }
        int checks = 0, layers = 0, cleaned = 0;
        for (const auto& e : log.entries) {
            checks += e.text == "check for min max values  ... ";
            layers += e.debugType == KRV::LoopControl;
            // Matches only a range check made after the clean-up, where the minimum has risen from
            // -10 to 0.
            cleaned += e.text.find("output (mrcVol)   MinValue 0 ") != std::string::npos;
        }
        EXPECT_EQ(checks, c.rangeChecks);
        EXPECT_EQ(cleaned, c.rangeChecks - 1);
        // At these levels the loop logs one entry per layer; the detail per column appears in the
        // level 3 test.
        EXPECT_EQ(layers, 444);
    }
}

TEST(Reconstruction, TraceOfDebugLevelThreeFollowsEveryColumn)
{
    // 4 columns, 2 rows, tilts -60 and 60: ceil(4 sin 60) = 4 layers, cx = 2, cz = 1.5.
    const DataSetPtr series = makeProjectionSeries(4, 2, 2, -60.0f, 120.0f, [](unsigned x, unsigned y, unsigned z) {
        return short(100 * z + 10 * y + x);
    });
    LogRecorder log;
    const DataSetPtr volume(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 3, true));
    ASSERT_TRUE(volume);
    std::vector<std::string> loop;
    for (const auto& e : log.entries)
        if (e.debugType == KRV::LoopControl)
            loop.push_back(e.text);
    // Layer 2, column 1: dx = -1, dz = 0.5, -26.5651 degrees: f = floor(1.118) = 1, pixels 1 and 0
    // of slices 0 and 1.
    const std::vector<std::string> column = {" Pix 1: ", "x-1 y0.5 -26.5651 : ", "low 0 high  1", " in 1 out 2",
                                             " n_j 1 0", " : 1", "   values 1 0 101 100\n",
                                             "   values 11 10 111 110\n"};
    // search needs the lines in one unbroken run, so an extra or reordered entry within the column
    // also fails.
    auto at = std::search(loop.begin(), loop.end(), column.begin(), column.end());
    EXPECT_NE(at, loop.end());
    EXPECT_EQ(volume->GetValue(1, 1, 2), (11 + 10 + 111 + 110) / 4);
    // Column 3 of the same layer would need pixels 3 and 4: there is no pixel 4.
    const std::vector<std::string> edge = {" Pix 3: ", "x1 y0.5 26.5651 : ", "low 0 high  1", " in 1 out 2",
                                           " n_j 3 4", " : 0"};
    // Here f + 1 = 2 still equals half the width, so only the check against the row's end refuses
    // the column. The flag is 0 and no line of values follows it.
    EXPECT_NE(std::search(loop.begin(), loop.end(), edge.begin(), edge.end()), loop.end());
    EXPECT_EQ(volume->GetValue(3, 1, 2), 0);
    // Per layer: its number, then per column six lines and, for valid columns, one per row.
    EXPECT_GE(loop.size(), 4u * (1 + 4 * 6));
}

TEST(Reconstruction, RefusesSeriesItCannotReconstruct)
{
    struct Case {
        const char* what;
        // A function rather than a finished series, so each input is built only when its case runs
        // and is released after it.
        std::function<DataSetPtr()> series;
        const char* phrase;
    };
    const ProjectionPixel flat = [](unsigned, unsigned, unsigned) { return short(5); };
    const std::vector<Case> cases = {
        {"no slices in the header",
         [&] {
             // Only the header is changed; the data still holds three slices.
             auto s = makeProjectionSeries(8, 2, 3, -30.0f, 30.0f, flat);
             s->header.nz = 0;
             return s;
         },
         "no slices"},
        {"more slices than tilt angles", [&] { return makeProjectionSeries(4, 2, 301, -60.0f, 0.4f, flat); }, "300 slices only"},
        {"header and data differ",
         [&] {
             auto s = makeProjectionSeries(8, 2, 3, -30.0f, 30.0f, flat);
             s->header.nz = 2;
             return s;
         },
         "the header counts 2 slices"},
        {"first tilt not a number",
         [&] {
             auto s = makeProjectionSeries(8, 2, 3, -30.0f, 30.0f, flat);
             // Each ordered comparison with NaN is false, so neither range test of the bracketing
             // would turn such a tilt away. It has to be refused beforehand.
             s->header.a_tilt[0] = std::numeric_limits<float>::quiet_NaN();
             return s;
         },
         "not a finite number"},
        {"last tilt infinite",
         [&] {
             auto s = makeProjectionSeries(8, 2, 3, -30.0f, 30.0f, flat);
             // Index 2 is the last of the three slices, so both ends of the tilt range are
             // covered.
             s->header.a_tilt[2] = std::numeric_limits<float>::infinity();
             return s;
         },
         "not a finite number"},
        // One slice brackets no angle: every voxel would lack its pair of slices.
        {"one slice", [&] { return makeProjectionSeries(8, 2, 1, 30.0f, 0.0f, flat); }, "one slice spans no tilt range"},
        // Tilts of 0 only give a depth of ceil(0) layers; no memory is missing, the series is.
        {"largest tilt 0", [&] { return makeProjectionSeries(8, 2, 3, 0.0f, 0.0f, flat); }, "give the volume no depth"},
        // 65536 x 2 x ceil(65536 sin 60) = 7.4e9 voxels: more than the array can index.
        {"more voxels than can be held", [&] { return makeProjectionSeries(65536, 2, 2, -60.0f, 120.0f, flat); },
         "cannot be held"},
    };
    for (const Case& c : cases) {
        const DataSetPtr series = c.series();
        // Created after the series, so the count of errors covers the reconstruction alone.
        LogRecorder log;
        EXPECT_EQ(TyxMRCstemProcessing().recoByAngle(series.get(), 0.0, 0, true), nullptr) << c.what;
        // A refusal is a null result with exactly one error, so a series that fails one check must
        // not go on to report others.
        EXPECT_EQ(log.count(KRV::Error), 1) << c.what;
        EXPECT_TRUE(log.contains(c.phrase, KRV::Error)) << c.what;
    }
    LogRecorder log;
    // A missing series is refused in the same way, with a null result and one error.
    EXPECT_EQ(TyxMRCstemProcessing().recoByAngle(nullptr, 0.0, 0, true), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 1);
}

}  // namespace
