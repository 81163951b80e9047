// 2D reflections and their lift to reciprocal space: rotation, radius table, plain and Ewald-sphere lifts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexVector.h"
#include "support/LogRecorder.h"
#include "support/TiltSeries.h"

namespace {

// Absolute tolerance for coordinates of up to a few hundred pixels. It absorbs rounding in the
// sines and cosines, such as cos 90 degrees coming out near 6e-17 and not as 0, yet is far too
// tight to hide a wrong centre or sign.
constexpr double kTol = 1e-9;
const double kPiRadians = std::acos(-1.0);

// A null point ends this helper before its coordinates are read, while the calling test carries
// on; `what` names the table row or slice in the failure output.
void expectPoint(const Reflex* r, double x, double y, double z, const char* what)
{
    ASSERT_NE(r, nullptr) << what;
    EXPECT_NEAR(r->getCenterInX(), x, kTol) << what;
    EXPECT_NEAR(r->getCenterInY(), y, kTol) << what;
    EXPECT_NEAR(r->getCenterInZ(), z, kTol) << what;
}

}  // namespace

TEST(Reflex2d, ConstructorsAndAccessors)
{
    const Reflex2d zero;
    EXPECT_EQ(zero.getX(), 0.0);
    EXPECT_EQ(zero.getY(), 0.0);
    EXPECT_EQ(zero.getSlice(), 0);
    EXPECT_EQ(zero.intensity, 0.0);

    // The three-argument form leaves the intensity at 0, so a position without a measured peak can
    // be told from one with a value.
    const Reflex2d position(3.5, -1.25, 7);
    EXPECT_EQ(position.getX(), 3.5);
    EXPECT_EQ(position.getY(), -1.25);
    EXPECT_EQ(position.getSlice(), 7);
    EXPECT_EQ(position.intensity, 0.0);

    const Reflex2d peak(1.0, 2.0, 3, 450.5);
    Reflex2dVector list;
    list.push_back(peak);
    Reflex2dVector copy = list;
    copy[0].x = 9.0;
    EXPECT_EQ(list[0].getX(), 1.0) << "copies of a list hold their own records";
    EXPECT_EQ(copy[0].intensity, 450.5);
}

// Positive angles turn +x towards +y. The odd-sized row pins the integer centre: in 11 x 9 it is
// (5, 4), so (7, 4) has offset (2, 0), which -90 degrees turns into (0, -2), giving (5, 2). A
// centre of (5.5, 4.5) would give (5, 3).
TEST(Reflex2d, RotateTurnsAboutTheIntegerImageCentre)
{
    struct Case {
        const char* name;
        double x, y, degrees;
        int width, height;
        double ex, ey;
    };
    // Centre (width div 2, height div 2); expected positions worked out by hand.
    const Case cases[] = {
        {"90 degrees, 10 x 10", 6.0, 5.0, 90.0, 10, 10, 5.0, 6.0},
        {"180 degrees, 10 x 10", 6.0, 5.0, 180.0, 10, 10, 4.0, 5.0},
        {"-90 degrees, odd 11 x 9", 7.0, 4.0, -90.0, 11, 9, 5.0, 2.0},
        {"centre stays", 5.0, 4.0, 37.0, 11, 9, 5.0, 4.0},
        {"45 degrees", 6.0, 5.0, 45.0, 10, 10, 5.0 + std::sqrt(0.5), 5.0 + std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        // Slice and intensity are non-zero so that a rotation which reset them would show.
        Reflex2d r(c.x, c.y, 4, 12.0);
        r.rotate(c.degrees, c.width, c.height);
        EXPECT_NEAR(r.getX(), c.ex, kTol) << c.name;
        EXPECT_NEAR(r.getY(), c.ey, kTol) << c.name;
        EXPECT_EQ(r.getSlice(), 4) << c.name;
        EXPECT_EQ(r.intensity, 12.0) << c.name;
    }
}

// The image size comes from the data set here, giving centre (5, 5). The second record lies off
// the centre in y, which checks the sign of the other sine term: offset (0, -2) becomes (2, 0),
// hence (7, 5).
TEST(Reflex2d, RotateInImagePlaneTurnsEveryRecordAboutTheDataSetsCentre)
{
    auto data = makeTiltSeries(10, 10, {0.0f});
    Reflex2dVector list;
    list.push_back(Reflex2d(6.0, 5.0, 0));
    list.push_back(Reflex2d(5.0, 3.0, 0));
    ReflectionTransformation::rotate2DReflectionsInImagePlane(&list, 90.0, data.get());
    EXPECT_NEAR(list[0].getX(), 5.0, kTol);
    EXPECT_NEAR(list[0].getY(), 6.0, kTol);
    EXPECT_NEAR(list[1].getX(), 7.0, kTol);
    EXPECT_NEAR(list[1].getY(), 5.0, kTol);
}

// A voltage must equal a table entry exactly; there is no interpolation or nearest match, so 250
// and 300.0001 both give 0. That 0 means "no radius", and the Ewald-sphere list lift has to refuse
// it.
TEST(Reflex2dVector, RadiusTableIsMatchedExactly)
{
    struct Case {
        double kilovolts;
        double radius;
    };
    const Case cases[] = {
        {100.0, 1.0 / 0.0037},  {120.0, 1.0 / 0.00335}, {200.0, 1.0 / 0.00251}, {300.0, 1.0 / 0.00197},
        {400.0, 1.0 / 0.00164}, {1000.0, 1.0 / 0.00087}, {250.0, 0.0},          {0.0, 0.0},
        {300.0001, 0.0},        {-300.0, 0.0},           {std::nan(""), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reflex2dVector::getRadius(c.kilovolts), c.radius) << c.kilovolts;
    // A written-out number, so that one entry is also checked against something other than the
    // same reciprocal expression.
    EXPECT_DOUBLE_EQ(Reflex2dVector::getRadius(300.0), 507.61421319796955);
}

// The lift takes u = x - width div 2 and v = y - height div 2, then tilts about the y axis, so v
// passes through unchanged. For (356, 100) in 512 x 256 at 30 degrees, u = 100 and v = -28, giving
// about (86.6, -28, 50).
TEST(ReflectionTransformation, LiftTable)
{
    struct Case {
        const char* name;
        double x, y, degrees;
        int width, height;
        double ex, ey, ez;
    };
    const double s30 = 0.5;
    const double c30 = std::sqrt(3.0) / 2.0;
    const Case cases[] = {
        {"centre at 0 degrees", 256.0, 128.0, 0.0, 512, 256, 0.0, 0.0, 0.0},
        {"centre at 90 degrees", 256.0, 128.0, 90.0, 512, 256, 0.0, 0.0, 0.0},
        {"centre at -63 degrees", 256.0, 128.0, -63.0, 512, 256, 0.0, 0.0, 0.0},
        {"u = 100 at 0 degrees", 356.0, 140.0, 0.0, 512, 256, 100.0, 12.0, 0.0},
        {"u = 100 at 90 degrees", 356.0, 140.0, 90.0, 512, 256, 0.0, 12.0, 100.0},
        {"u = 100 at 30 degrees", 356.0, 100.0, 30.0, 512, 256, 100.0 * c30, -28.0, 100.0 * s30},
        {"odd width 513: centre 256", 256.0, 3.0, 45.0, 513, 7, 0.0, 0.0, 0.0},
        {"odd width 513: x = 356", 356.0, 3.0, 0.0, 513, 7, 100.0, 0.0, 0.0},
        {"u = -10 at -30 degrees", 0.0, 0.0, -30.0, 20, 20, -10.0 * c30, -10.0, 10.0 * s30},
    };
    for (const Case& c : cases) {
        // The caller owns the returned point, hence the unique_ptr around each lift.
        std::unique_ptr<Reflex> fromPosition(ReflectionTransformation::getReflexin3d(c.x, c.y, c.degrees, c.width, c.height));
        expectPoint(fromPosition.get(), c.ex, c.ey, c.ez, c.name);
        EXPECT_EQ(fromPosition->getIntensity(), 1.0) << c.name;
        EXPECT_FALSE(fromPosition->isIndicated()) << c.name;

        // The tilt is passed in, so the record's slice number plays no part in the expected point.
        // The lifted intensity of 1 matters later: merging uses intensities as weights, so each
        // lifted point starts out counting once.
        const Reflex2d record(c.x, c.y, 2, 777.0);
        std::unique_ptr<Reflex> fromRecord(ReflectionTransformation::getReflexin3d(&record, c.degrees, c.width, c.height));
        expectPoint(fromRecord.get(), c.ex, c.ey, c.ez, c.name);
        EXPECT_EQ(fromRecord->getIntensity(), 1.0) << c.name << ": the peak's intensity is not carried";
    }
    EXPECT_EQ(ReflectionTransformation::getReflexin3d(nullptr, 0.0, 10, 10), nullptr);
}

// The slices run 1, 0, 2 so that a lift using the list index in place of the slice number fails:
// record 0 would then get tilt 0 and land at (4, 0, 0), not (0, 0, 4). The output keeps the order
// of the list.
TEST(ReflectionTransformation, ListLiftUsesTheTiltOfEachRecordsSlice)
{
    auto data = makeTiltSeries(20, 10, {0.0f, 90.0f, -30.0f});
    Reflex2dVector list;
    list.push_back(Reflex2d(14.0, 5.0, 1));  // u = 4, v = 0 at 90
    list.push_back(Reflex2d(14.0, 7.0, 0));  // u = 4, v = 2 at 0
    list.push_back(Reflex2d(6.0, 2.0, 2));   // u = -4, v = -3 at -30

    std::unique_ptr<ReflexVector> lifted(ReflectionTransformation::transformTo3DPositions(&list, data.get()));
    ASSERT_NE(lifted, nullptr);
    ASSERT_EQ(lifted->size(), 3u);
    expectPoint((*lifted)[0], 0.0, 0.0, 4.0, "slice 1");
    expectPoint((*lifted)[1], 4.0, 2.0, 0.0, "slice 0");
    expectPoint((*lifted)[2], -4.0 * std::cos(kPiRadians / 6), -3.0, 2.0, "slice 2");
    EXPECT_EQ(list.size(), 3u) << "the 2D list is left as it was";
    EXPECT_EQ(list[0].getX(), 14.0);

    // An empty list is valid input and gives an empty vector; null is kept for input that cannot
    // be lifted.
    Reflex2dVector empty;
    std::unique_ptr<ReflexVector> none(empty.getReflexVector(data.get()));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
}

// The accepted slices run from 0 to MRC_SLICE_LIMIT - 1, and both sides of each bound matter
// because the slice indexes the header's tilt table. Skipped records leave no gap, so the two
// survivors become elements 0 and 1.
TEST(ReflectionTransformation, SlicesWithoutTiltAngleAreSkippedWithOneError)
{
    auto data = makeTiltSeries(10, 10, {0.0f, 90.0f});
    // The last table entry gets its own angle, although the series was made with just two tilts:
    // what counts is whether the table has a place for the slice.
    data->header.a_tilt[MRC_SLICE_LIMIT - 1] = 90.0f;
    Reflex2dVector list;
    list.push_back(Reflex2d(6.0, 5.0, MRC_SLICE_LIMIT));
    list.push_back(Reflex2d(6.0, 5.0, 1));
    list.push_back(Reflex2d(6.0, 5.0, -1));
    list.push_back(Reflex2d(7.0, 5.0, MRC_SLICE_LIMIT - 1));
    list.push_back(Reflex2d(6.0, 5.0, 100000));

    LogRecorder log;
    std::unique_ptr<ReflexVector> lifted(list.getReflexVector(data.get()));
    ASSERT_NE(lifted, nullptr);
    ASSERT_EQ(lifted->size(), 2u);
    expectPoint((*lifted)[0], 0.0, 0.0, 1.0, "slice 1");
    expectPoint((*lifted)[1], 0.0, 0.0, 2.0, "slice 299");
    // The three bad records share a single message that carries their count.
    EXPECT_EQ(log.count(KRV::Error), 1);
    EXPECT_TRUE(log.contains("3 reflection(s) skipped", KRV::Error));
}

TEST(ReflectionTransformation, MissingInputsGiveNullWithAnError)
{
    auto data = makeTiltSeries(10, 10, {0.0f});
    Reflex2dVector list;
    list.push_back(Reflex2d(6.0, 5.0, 0));
    LogRecorder log;
    EXPECT_EQ(ReflectionTransformation::transformTo3DPositions(nullptr, data.get()), nullptr);
    EXPECT_EQ(ReflectionTransformation::transformTo3DPositions(&list, nullptr), nullptr);
    EXPECT_EQ(list.getReflexVectorEwaldSphere(nullptr), nullptr);
    EXPECT_EQ(ReflectionTransformation::transformTo3DPositionsEwaldSphere(nullptr, data.get()), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 4);
    // Rotation returns nothing, so with a missing argument it has to leave the list as it was. The
    // errors were counted before these calls, so the test does not fix whether they log.
    ReflectionTransformation::rotate2DReflectionsInImagePlane(nullptr, 90.0, data.get());
    ReflectionTransformation::rotate2DReflectionsInImagePlane(&list, 90.0, nullptr);
    EXPECT_EQ(list[0].getX(), 6.0);
}

// A point needs |u| <= R, or the square root has no real value. At u = R the root is 0 and w = R,
// so the edge itself still counts. The NaN row needs its own care: comparing u > R is false for
// NaN, so that check alone would let it through.
TEST(ReflectionTransformation, EwaldSphereLiftOfOnePoint)
{
    struct Case {
        const char* name;
        double x, degrees, radius;
        bool onSphere;
        double ex, ez;
    };
    // Width 200: u = x - 100; w = R - sqrt(R^2 - u^2); (u cos - w sin, v, u sin + w cos).
    const double w60 = 100.0 - std::sqrt(100.0 * 100.0 - 60.0 * 60.0);  // 20
    const Case cases[] = {
        {"u = 101 > R", 201.0, 0.0, 100.0, false, 0, 0},
        {"u = -101 > R", -1.0, 0.0, 100.0, false, 0, 0},
        {"u = R at 0 degrees", 200.0, 0.0, 100.0, true, 100.0, 100.0},
        {"u = R at 90 degrees", 200.0, 90.0, 100.0, true, -100.0, 100.0},
        {"u = 60 at 0 degrees", 160.0, 0.0, 100.0, true, 60.0, w60},
        {"u = -60 at 90 degrees", 40.0, 90.0, 100.0, true, -w60, -60.0},
        {"centre", 100.0, 33.0, 100.0, true, 0.0, 0.0},
        {"NaN radius", 160.0, 0.0, std::nan(""), false, 0, 0},
    };
    for (const Case& c : cases) {
        // With height 100 the y of 57 gives v = 7, which every lifted row must keep whatever the
        // tilt.
        const Reflex2d record(c.x, 57.0, 0);
        std::unique_ptr<Reflex> r(
            ReflectionTransformation::getReflexin3dEwaldSphere(&record, c.degrees, 200, 100, c.radius));
        if (!c.onSphere) {
            EXPECT_EQ(r, nullptr) << c.name;
            continue;
        }
        expectPoint(r.get(), c.ex, 7.0, c.ez, c.name);
        EXPECT_EQ(r->getIntensity(), 1.0) << c.name;
    }
}

// The tabulated radius is divided by the pixel size to bring it into pixels. 300 is exact as a
// float, so it still matches the table after widening to double.
TEST(ReflectionTransformation, EwaldSphereListLiftFromTheTabulatedRadius)
{
    auto data = makeTiltSeries(200, 100, {0.0f, 90.0f});
    data->header.highTension[0] = 300.0f;
    data->header.pixelsize[0] = 2.5f;
    const double radius = (1.0 / 0.00197) / 2.5;  // about 203 pixels
    Reflex2dVector list;
    list.push_back(Reflex2d(160.0, 50.0, 0));  // u = 60
    list.push_back(Reflex2d(40.0, 40.0, 1));   // u = -60, v = -10
    // Both records have u squared = 3600, so one depth of about 9.07 serves both; the tilt decides
    // whether it shows up in z or, negated, in x.
    const double w = radius - std::sqrt(radius * radius - 3600.0);

    std::unique_ptr<ReflexVector> lifted(list.getReflexVectorEwaldSphere(data.get()));
    ASSERT_NE(lifted, nullptr);
    ASSERT_EQ(lifted->size(), 2u);
    expectPoint((*lifted)[0], 60.0, 0.0, w, "tilt 0");
    expectPoint((*lifted)[1], -w, -10.0, -60.0, "tilt 90");

    // A radius smaller than the offset drops the point.
    data->header.pixelsize[0] = 1000.0f;
    // The radius is now about 0.5 pixels, below both offsets of 60. The radius itself is valid, so
    // the result is an empty vector, not null.
    std::unique_ptr<ReflexVector> small(list.getReflexVectorEwaldSphere(data.get()));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->empty());
}

// An unusable radius rejects the whole list with one error, unlike a point outside a valid sphere,
// which is dropped by itself.
TEST(ReflectionTransformation, EwaldSphereListLiftRefusesAMissingRadius)
{
    struct Case {
        const char* name;
        float kilovolts, pixelSize;
    };
    const Case cases[] = {
        {"untabulated high tension", 250.0f, 2.5f},
        {"pixel size 0", 300.0f, 0.0f},
        {"negative pixel size", 300.0f, -1.0f},
        {"pixel size NaN", 300.0f, std::nanf("")},
    };
    for (const Case& c : cases) {
        auto data = makeTiltSeries(20, 20, {0.0f});
        data->header.highTension[0] = c.kilovolts;
        data->header.pixelsize[0] = c.pixelSize;
        Reflex2dVector list;
        list.push_back(Reflex2d(12.0, 10.0, 0));
        LogRecorder log;
        EXPECT_EQ(list.getReflexVectorEwaldSphere(data.get()), nullptr) << c.name;
        EXPECT_EQ(log.count(KRV::Error), 1) << c.name;
    }
}

// This route computes the radius from the wavelength and does not look it up. The result is about
// 203.16 pixels against 203.05 from the table, a difference well above the tolerance, so the two
// lifts are not interchangeable.
TEST(ReflectionTransformation, EwaldSphereTransformFromTheElectronWavelength)
{
    auto data = makeTiltSeries(200, 100, {90.0f});
    data->header.highTension[0] = 0.0f;  // taken as 300 kV for the computation
    data->header.pixelsize[0] = 2.5e9f;  // divided by 1e9 in the formula: a radius of about 203 pixels
    Reflex2dVector list;
    // At u = 0 the depth is 0, so even at 90 degrees just v = 10 remains. The second record, with
    // w about 16.4, is the one that exercises the sphere.
    list.push_back(Reflex2d(100.0, 60.0, 0));  // centre across the axis: u = 0
    list.push_back(Reflex2d(180.0, 50.0, 0));  // u = 80

    // Relativistic wavelength at 300 kV, in 0.01 nm: 3.87855 / sqrt(U (1 + U / 1022)).
    const double lambda = 3.87855 / std::sqrt(300.0 * (1.0 + 300.0 / 1022.0));
    const double radius = 100.0 / (lambda * (double(2.5e9f) / 1e9));
    const double w = radius - std::sqrt(radius * radius - 6400.0);

    LogRecorder log;
    std::unique_ptr<ReflexVector> lifted(ReflectionTransformation::transformTo3DPositionsEwaldSphere(&list, data.get()));
    ASSERT_NE(lifted, nullptr);
    ASSERT_EQ(lifted->size(), 2u);
    expectPoint((*lifted)[0], 0.0, 10.0, 0.0, "u = 0");
    expectPoint((*lifted)[1], -w, 0.0, 80.0, "u = 80");
    EXPECT_GT(w, 10.0) << "the sphere's depth is large enough to matter";
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, KRV::Normal);
    // rfind with start position 0 can match at the beginning alone, which makes this a prefix
    // check.
    EXPECT_EQ(log.entries[0].text.rfind("\n  Radius: ", 0), 0u) << log.entries[0].text;
    EXPECT_NE(log.entries[0].text.find("  Ewaldsphere Edge: "), std::string::npos);
    EXPECT_NE(log.entries[0].text.find("  Accelerating Voltage: 0kV\n"), std::string::npos)
        << "the header's value is logged, not the replacement";
}

// The voltage has a fallback but the pixel size has none: it is a divisor in the radius, so 0 must
// end in null and one error.
TEST(ReflectionTransformation, EwaldSphereTransformRefusesAZeroPixelSize)
{
    auto data = makeTiltSeries(20, 20, {0.0f});
    data->header.highTension[0] = 200.0f;
    data->header.pixelsize[0] = 0.0f;
    Reflex2dVector list;
    list.push_back(Reflex2d(12.0, 10.0, 0));
    LogRecorder log;
    EXPECT_EQ(ReflectionTransformation::transformTo3DPositionsEwaldSphere(&list, data.get()), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 1);
}
