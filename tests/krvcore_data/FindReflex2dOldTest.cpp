// The older search: thresholds, 3D lifts of whole regions within or across images, and the drift correction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/findReflex2d_old.h"
#include "support/LogRecorder.h"
#include "support/Reflex2dLists.h"
#include "support/TiltSeries.h"

struct FindReflex2dOldProbe {
    static int searchDefaultIntens(findReflex2d_old& search) { return search.searchDefaultIntens(); }
    static double getx(findReflex2d_old& search, int slice, int p) { return search.getx(slice, p); }
    static double gety(findReflex2d_old& search, int slice, int p) { return search.gety(slice, p); }
    static double getz(findReflex2d_old& search, int slice, int p) { return search.getz(slice, p); }
};

namespace {

// The older search turns degrees into radians with 3.14159.
double oldRadians(double degrees)
{
    return degrees * 3.14159 / 180.0;
}

struct Point {
    double x, y, z, intensity;
};

void expectPoints(const ReflexVector* list, const std::vector<Point>& expected, const char* what,
                  double tolerance = 1e-9)
{
    ASSERT_NE(list, nullptr) << what;
    ASSERT_EQ(list->size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Reflex* r = (*list)[i];
        EXPECT_NEAR(r->getCenterInX(), expected[i].x, tolerance) << what << " #" << i;
        EXPECT_NEAR(r->getCenterInY(), expected[i].y, tolerance) << what << " #" << i;
        EXPECT_NEAR(r->getCenterInZ(), expected[i].z, tolerance) << what << " #" << i;
        EXPECT_NEAR(r->getIntensity(), expected[i].intensity, 1e-9) << what << " #" << i;
    }
}

// Five 5 x 5 images at 0, 10, 20, 30, 40 degrees with 600 at (3, 4) in images 3 and 4: u = 1, v = 2.
std::unique_ptr<TyxMRCData> peakInImagesThreeAndFour()
{
    auto data = makeTiltSeries(5, 5, {0.0f, 10.0f, 20.0f, 30.0f, 40.0f});
    setPixel(*data, 3, 3, 4, 600);
    setPixel(*data, 4, 3, 4, 600);
    return data;
}

}  // namespace

TEST(FindReflex2dOld, Find2dReflexSetsBothThresholds)
{
    auto data = peakInImagesThreeAndFour();
    setPixel(*data, 1, 0, 0, 550);
    findReflex2d_old search(data.get(), nullptr);
    std::unique_ptr<Reflex2dVector> byValue(search.find2dReflex(true, 560));
    std::unique_ptr<Reflex2dVector> expected(findReflex2d_old::findReflex2dIntensNew(data.get(), 560.0));
    expectSameReflex2dList(byValue.get(), expected.get(), "find2dReflex (true, 560)");
    ASSERT_EQ(byValue->size(), 2u) << "550 stays below 560";

    // The gradient threshold was set to 560 as well.
    std::unique_ptr<Reflex2dVector> byGradient(search.findReflex2dGradient());
    std::unique_ptr<Reflex2dVector> gradientExpected(FindReflections2D::findReflex2dGradientNew(data.get(), 560.0));
    expectSameReflex2dList(byGradient.get(), gradientExpected.get(), "gradient threshold 560");

    search.setBoundintens(500);
    std::unique_ptr<Reflex2dVector> lower(search.findReflex2dIntens());
    EXPECT_EQ(lower->size(), 3u);
    search.setBoundgrad(10000);
    std::unique_ptr<Reflex2dVector> none(search.findReflex2dGradient());
    EXPECT_TRUE(none->empty());
}

TEST(FindReflex2dOld, CrossingSearchesJoinThePeakOfConsecutiveImages)
{
    auto data = peakInImagesThreeAndFour();
    const double t3 = oldRadians(30.0);
    const double t4 = oldRadians(40.0);
    // Lift: (u cos, u sin, v) with u = 1, v = 2.
    const Point in3 = {std::cos(t3), std::sin(t3), 2.0, 600.0};
    const Point in4 = {std::cos(t4), std::sin(t4), 2.0, 600.0};
    const Point joined = {(in3.x + in4.x) / 2.0, (in3.y + in4.y) / 2.0, 2.0, 1200.0};

    findReflex2d_old search(data.get(), nullptr);
    search.setBoundintens(500);
    search.setBoundgrad(300);
    std::unique_ptr<ReflexVector> within(search.findReflexIntensNew());
    std::unique_ptr<ReflexVector> across(search.findReflexIntens());
    expectPoints(within.get(), {in3, in4}, "value, within images");
    expectPoints(across.get(), {joined}, "value, across images");

    // By gradient: each peak and its eight neighbours pass, weighted by the peak's value alone.
    std::unique_ptr<ReflexVector> gradientWithin(search.findReflexgradientNew());
    std::unique_ptr<ReflexVector> gradientAcross(search.findReflexgradient());
    expectPoints(gradientWithin.get(), {in3, in4}, "gradient, within images");
    expectPoints(gradientAcross.get(), {joined}, "gradient, across images");

    std::unique_ptr<ReflexVector> allByValue(search.findAllReflex(true));
    std::unique_ptr<ReflexVector> allByGradient(search.findAllReflex(false));
    expectPoints(allByValue.get(), {in3, in4}, "findAllReflex (true)");
    expectPoints(allByGradient.get(), {joined}, "findAllReflex (false)");
}

TEST(FindReflex2dOld, ThresholdsZeroAfterConstructionMakeOneRegionPerImage)
{
    auto data = peakInImagesThreeAndFour();
    findReflex2d_old search(data.get(), nullptr);
    std::unique_ptr<ReflexVector> within(search.findReflexIntensNew());
    ASSERT_NE(within, nullptr);
    EXPECT_EQ(within->size(), 5u);
    std::unique_ptr<ReflexVector> across(search.findReflexIntens());
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->size(), 1u);
    std::unique_ptr<Reflex2dVector> flat(search.findReflex2dIntens());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->size(), 5u);
    // An all-zero image: sum 0 divides as 1 and the reflection keeps intensity 1.
    EXPECT_NEAR((*within)[0]->getCenterInX(), 0.0, 1e-12);
    EXPECT_EQ((*within)[0]->getIntensity(), 1.0);
}

TEST(FindReflex2dOld, RegionSumsOfZeroOrBelowKeepIntensityOne)
{
    struct Case {
        const char* name;
        short left, right;
        Point expected;
    };
    // One row of two pixels, centre column 1: u = -1 and 0, tilt 0. sumX = -1 * left.
    const Case cases[] = {
        {"sum 0", -5, 5, {5.0, 0.0, 0.0, 1.0}},
        {"sum -2", -5, 3, {-2.5, 0.0, 0.0, 1.0}},
        {"sum 8", 5, 3, {-5.0 / 8.0, 0.0, 0.0, 8.0}},
    };
    for (const Case& c : cases) {
        auto data = makeTiltSeries(2, 1, {0.0f});
        setPixel(*data, 0, 0, 0, c.left);
        setPixel(*data, 0, 1, 0, c.right);
        findReflex2d_old search(data.get(), nullptr);
        search.setBoundintens(-1000);
        std::unique_ptr<ReflexVector> found(search.findReflexIntensNew());
        expectPoints(found.get(), {c.expected}, c.name);
    }
}

TEST(FindReflex2dOld, PixelLiftAndDefaultThreshold)
{
    auto data = makeTiltSeries(7, 5, std::vector<float>(15, 90.0f));
    data->header.a_tilt[2] = -45.0f;
    for (int s = 0; s < 15; ++s)
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 7; ++column)
                setPixel(*data, s, column, row, 7);
    setPixel(*data, 5, 0, 0, 30000);  // not in images 0 and 10, so not summed
    findReflex2d_old search(data.get(), nullptr);
    EXPECT_EQ(FindReflex2dOldProbe::searchDefaultIntens(search), 280);

    for (int s : {0, 2, 7}) {
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(FindReflex2dOldProbe::getx(search, s, row * 7 + 3), 0.0) << "centre column, slice " << s;
    }
    // Pixel (5, 1): u = 2, v = -1; at 90 degrees with the constant 3.14159, cos is about 1.3e-6.
    const int p = 1 * 7 + 5;
    EXPECT_NEAR(FindReflex2dOldProbe::getx(search, 0, p), 2.0 * std::cos(oldRadians(90.0)), 1e-15);
    EXPECT_GT(FindReflex2dOldProbe::getx(search, 0, p), 1e-6);
    EXPECT_NEAR(FindReflex2dOldProbe::gety(search, 0, p), 2.0 * std::sin(oldRadians(90.0)), 1e-15);
    EXPECT_EQ(FindReflex2dOldProbe::getz(search, 0, p), -1.0);
    EXPECT_NEAR(FindReflex2dOldProbe::getx(search, 2, p), 2.0 * std::cos(oldRadians(-45.0)), 1e-15);
    EXPECT_NEAR(FindReflex2dOldProbe::gety(search, 2, p), 2.0 * std::sin(oldRadians(-45.0)), 1e-15);
}

TEST(FindReflex2dOld, DriftCorrectionMovesLaterImages)
{
    // A 3 x 3 block of 800 centred at (5, 5) in image 0 and at (secondColumn, 6) in images 1 and 2.
    struct Case {
        const char* name;
        float step;  // tilt of images 1 and 2; image 0 is at 0
        int secondColumn;
    };
    const Case cases[] = {{"no tilt", 0.0f, 6}, {"tilt step 60", 60.0f, 6}, {"no tilt, shifted by 2", 0.0f, 7}};
    for (const Case& c : cases) {
        auto data = makeTiltSeries(11, 11, {0.0f, c.step, c.step});
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                setPixel(*data, 0, 5 + dc, 5 + dr, 800);
                setPixel(*data, 1, c.secondColumn + dc, 6 + dr, 800);
                setPixel(*data, 2, c.secondColumn + dc, 6 + dr, 800);
            }
        }
        // Drift from image s to s + 1: centre in s over the cosine of the first tilt step, minus
        // the centre in s + 1 (plain means of the block positions).
        const double cosine = std::cos(oldRadians(c.step));
        const double sx0 = 5.0 / cosine - c.secondColumn;
        const double sy0 = 5.0 / cosine - 6.0;
        const double sx1 = c.secondColumn / cosine - c.secondColumn;
        const double sy1 = 6.0 / cosine - 6.0;
        const double theta = oldRadians(c.step);
        // Offsets of the block centres from (5, 5): image 0 (0, 0), images 1 and 2 (secondColumn - 5, 1).
        const double u = c.secondColumn - 5;
        auto lifted = [&](double du, double dv) {
            return Point{(u + du) * std::cos(theta), (u + du) * std::sin(theta), 1.0 + dv, 7200.0};
        };

        findReflex2d_old search(data.get(), nullptr);
        search.setBoundintens(500);
        std::unique_ptr<ReflexVector> before(search.findReflexIntensNew());
        expectPoints(before.get(), {{0.0, 0.0, 0.0, 7200.0}, lifted(0, 0), lifted(0, 0)}, c.name);

        search.setshift(500.0);
        std::unique_ptr<ReflexVector> after(search.findReflexIntensNew());
        // Drift vectors are held as floats.
        const double floatTolerance = 1e-5;
        expectPoints(after.get(), {{0.0, 0.0, 0.0, 7200.0}, lifted(sx0, sy0), lifted(sx1, sy1)}, c.name,
                     floatTolerance);

        search.setshift(500.0);  // a second estimate replaces the first
        std::unique_ptr<ReflexVector> again(search.findReflexIntensNew());
        expectPoints(again.get(), {{0.0, 0.0, 0.0, 7200.0}, lifted(sx0, sy0), lifted(sx1, sy1)}, c.name,
                     floatTolerance);
    }
}

TEST(FindReflex2dOld, DriftOfFifteenPixelsOrMoreIsNotTakenForDrift)
{
    // Image 0: a bar over columns 0..39 of row 5 (mean column 19.5); image 1: one pixel at column 39,
    // inside the bar. The drift -19.5 is too long, so image 1 keeps drift (0, 0).
    auto data = makeTiltSeries(41, 11, {0.0f, 0.0f});
    for (int column = 0; column < 40; ++column)
        setPixel(*data, 0, column, 5, 700);
    setPixel(*data, 1, 39, 5, 700);
    findReflex2d_old search(data.get(), nullptr);
    search.setBoundintens(500);
    search.setshift(500.0);
    std::unique_ptr<ReflexVector> found(search.findReflexIntensNew());
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_NEAR((*found)[1]->getCenterInX(), 19.0, 1e-12);
    EXPECT_NEAR((*found)[1]->getCenterInZ(), 0.0, 1e-12);
}

TEST(FindReflex2dOld, ImagesWithoutTiltAngleAreSkippedWithAnError)
{
    std::vector<float> tilts(MRC_SLICE_LIMIT + 1, 0.0f);
    auto data = makeTiltSeries(1, 1, tilts);
    setPixel(*data, 0, 0, 0, 1000);
    setPixel(*data, MRC_SLICE_LIMIT, 0, 0, 1000);
    findReflex2d_old search(data.get(), nullptr);
    search.setBoundintens(500);
    LogRecorder log;
    std::unique_ptr<ReflexVector> within(search.findReflexIntensNew());
    ASSERT_NE(within, nullptr);
    EXPECT_EQ(within->size(), 1u);
    EXPECT_EQ(log.count(KRV::Error), 1);
    EXPECT_TRUE(log.contains("1 reflection(s) skipped", KRV::Error));

    // Joined across images 299 and 300, the whole region is skipped.
    setPixel(*data, MRC_SLICE_LIMIT - 1, 0, 0, 1000);
    std::unique_ptr<ReflexVector> across(search.findReflexIntens());
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->size(), 1u);
    EXPECT_EQ(log.count(KRV::Error), 2);

    // The 2D search needs no tilt angle and finds all three.
    std::unique_ptr<Reflex2dVector> flat(search.find2dReflex(true, 500));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->size(), 3u);
}

TEST(FindReflex2dOld, UnreadableDataSetGivesNullResults)
{
    LogRecorder log;
    findReflex2d_old search(nullptr, nullptr);
    EXPECT_EQ(log.count(KRV::Error), 1);
    EXPECT_EQ(search.findReflex2dIntens(), nullptr);
    EXPECT_EQ(search.find2dReflex(false, 3), nullptr);
    EXPECT_EQ(search.findReflexIntensNew(), nullptr);
    EXPECT_EQ(search.findReflexgradient(), nullptr);
    EXPECT_EQ(search.findAllReflex(true), nullptr);
    search.setshift(100.0);
    EXPECT_EQ(findReflex2d_old::findReflex(nullptr, false, 500), nullptr);
}
