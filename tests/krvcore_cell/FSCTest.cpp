/*
 * Exercises FSC clustering on small point lists whose centres are known beforehand. With raw
 * arrays the caller first lets getBounding derive the minimum and maximum of each axis, then hands
 * these bounds to clustering with one radius per axis; the DiffVector overload takes no bounds. A
 * returned list and its elements belong to the caller, while refused parameters give a null
 * pointer.
 */
#include "krvcore/cell/FSC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ProgressRecorder.h"

namespace {

// Input points in two parallel lists: owned frees the arrays, raw is the pointer list that FSC
// takes. Growth of owned moves only the smart pointers, so addresses already in raw stay valid.
struct Arrays {
    std::vector<std::unique_ptr<double[]>> owned;
    std::vector<double*> raw;
    void add(double x, double y, double z)
    {
        owned.push_back(std::unique_ptr<double[]>(new double[3]{x, y, z}));
        raw.push_back(owned.back().get());
    }
};

void releaseArrays(std::vector<double*>* list)
{
    if (!list)
        return;
    for (double* a : *list)
        delete[] a;
    delete list;
}
using Result = std::unique_ptr<std::vector<double*>, void (*)(std::vector<double*>*)>;

}  // namespace

TEST(FSC, BoundingStartsFromTheDataAndWidensFlatAxes)
{
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> points;
        double lo[3], hi[3];
    };
    // A flat axis is widened on both sides by (value + 1) * 0.0001: 0.0006 at 5, 0.2501 at 2500.
    const double w5 = (5.0 + 1.0) * 0.0001, w1000 = (2500.0 + 1.0) * 0.0001;
    const Case cases[] = {
        {"ordinary", {{1, 2, 3}, {-4, 5, 0.5}}, {-4, 2, 0.5}, {1, 5, 3}},
        {"beyond 1000", {{2000, -3000, 2500}, {3000, -2000, 2500}}, {2000, -3000, 2500 - w1000},
         {3000, -2000, 2500 + w1000}},
        {"one flat axis", {{0, 5, 1}, {2, 5, 3}}, {0, 5 - w5, 1}, {2, 5 + w5, 3}},
        {"empty", {}, {1000, 1000, 1000}, {-1000, -1000, -1000}},
    };
    for (const Case& c : cases) {
        Arrays a;
        for (const auto& p : c.points)
            a.add(p[0], p[1], p[2]);
        double bounds[2][3];
        // Fills bounds[0] with the minima and bounds[1] with the maxima. For the empty list they
        // come out inverted, 1000 above -1000, which clustering refuses in the next test.
        FSC().getBounding(&a.raw, bounds);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(bounds[0][k], c.lo[k]) << c.what << ' ' << k;
            EXPECT_DOUBLE_EQ(bounds[1][k], c.hi[k]) << c.what << ' ' << k;
        }
    }
}

TEST(FSC, RefusesRadiiAndBoundsOutOfRange)
{
    Arrays a;
    a.add(1, 1, 1);
    a.add(2, 3, 4);
    double bounds[2][3];
    FSC fsc;
    fsc.getBounding(&a.raw, bounds);
    // NaN compares false with every number, so a check for radius <= 0 or >= 1 alone would let it
    // pass.
    const double nan = std::nan("");
    struct Case {
        double radii[3];
        bool emptyList;
        const char* message;
    };
    const Case cases[] = {
        {{1.0, 0.5, 0.5}, false, "Parameter radius nicht zulaessig"},
        {{0.5, 0.0, 0.5}, false, "Parameter radius nicht zulaessig"},
        {{0.5, 0.5, nan}, false, "Parameter radius nicht zulaessig"},
        {{0.5, 0.5, 0.5}, true, "Parameter bounds nicht zulaessig"},
    };
    for (const Case& c : cases) {
        Arrays none;
        double emptyBounds[2][3];
        fsc.getBounding(&none.raw, emptyBounds);
        double radii[3] = {c.radii[0], c.radii[1], c.radii[2]};
        testing::internal::CaptureStdout();
        std::vector<double*>* got =
            fsc.clustering(c.emptyList ? &none.raw : &a.raw, radii, c.emptyList ? emptyBounds : bounds, nullptr,
                           nullptr);
        // Ends the capture before the expectations run, so that a failure message reaches the real
        // output, and frees gtest's single stdout capture for the next case.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, nullptr) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(FSC, SinglePointIsItsOwnCentre)
{
    Arrays a;
    a.add(3.0, -7.0, 12.5);
    FSC fsc;
    double bounds[2][3];
    // All three axes are flat here. The widening keeps max - min above zero: x = 3 gets 3 +-
    // 0.0004, a range of 0.0008.
    fsc.getBounding(&a.raw, bounds);
    double radii[3] = {0.5, 0.5, 0.5};
    Result centres(fsc.clustering(&a.raw, radii, bounds, nullptr, nullptr), releaseArrays);
    ASSERT_NE(centres, nullptr);
    ASSERT_EQ(centres->size(), 1u);
    EXPECT_NEAR((*centres)[0][0], 3.0, 1e-12);
    EXPECT_NEAR((*centres)[0][1], -7.0, 1e-12);
    EXPECT_NEAR((*centres)[0][2], 12.5, 1e-12);
}

TEST(FSC, TwoDistantPointsAreBothCentresFirstOneFirst)
{
    Arrays a;
    a.add(10, 20, 30);
    a.add(0, 0, 0);
    FSC fsc;
    double bounds[2][3];
    fsc.getBounding(&a.raw, bounds);
    double radii[3] = {0.5, 0.5, 0.5};
    double options[3] = {1.25, 0.5, 0.15};
    double sigmas[3];
    Result centres(fsc.clustering(&a.raw, radii, bounds, options, sigmas), releaseArrays);
    ASSERT_EQ(centres->size(), 2u);
    for (int k = 0; k < 3; ++k) {
        // Exact equality: an isolated point comes back with its own coordinates, in input order,
        // although (0, 0, 0) would sort first.
        EXPECT_EQ((*centres)[0][k], a.raw[0][k]);
        EXPECT_EQ((*centres)[1][k], a.raw[1][k]);
    }
    // sigma = r (max - min) / sqrt 8
    EXPECT_DOUBLE_EQ(sigmas[0], 0.5 * 10.0 / std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(sigmas[1], 0.5 * 20.0 / std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(sigmas[2], 0.5 * 30.0 / std::sqrt(8.0));
}

TEST(FSC, BlobsGiveOneCentreEachAndReportTwoPhases)
{
    // Three tight blobs far apart, beyond the old fixed box of +-1000.
    std::mt19937 rng(5);
    // The seed is fixed, but the standard leaves the algorithm of normal_distribution open, so the
    // points may differ between libraries; the check of the centres allows for this with a
    // distance tolerance.
    std::normal_distribution<double> spread(0.0, 1.0);
    const double truth[3][3] = {{1500, 1500, 1500}, {1600, 1520, 1480}, {1540, 1620, 1560}};
    std::vector<DiffVector*> vectors;
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 60; ++i)
            vectors.push_back(
                new DiffVector3D(truth[b][0] + spread(rng), truth[b][1] + spread(rng), truth[b][2] + spread(rng)));
    FSC fsc;
    ProgressRecorder progress;
    fsc.registerObserver(&progress);
    double radii[3] = {0.2, 0.2, 0.2};
    std::unique_ptr<std::vector<DiffVector*>> centres(fsc.clustering(&vectors, radii, nullptr, nullptr));
    ASSERT_NE(centres, nullptr);
    EXPECT_EQ(centres->size(), 3u);
    for (const auto& t : truth) {
        int near = 0;
        for (const DiffVector* c : *centres) {
            EXPECT_EQ(c->getDimension(), 3);
            const double d = std::sqrt(std::pow(c->getValue(0) - t[0], 2) + std::pow(c->getValue(1) - t[1], 2) +
                                       std::pow(c->getValue(2) - t[2], 2));
            near += d < 3.0 ? 1 : 0;
        }
        // With three centres in total, exactly one within 3.0 of each true position rules out both
        // a doubled and a missing blob.
        EXPECT_EQ(near, 1);
    }
    ASSERT_EQ(progress.labels.size(), 2u);
    EXPECT_EQ(progress.labels[0], "FSC - Phase 1 of 2");
    EXPECT_EQ(progress.labels[1], "FSC - Phase 2 of 2");
    // Phase 1 of 180 points: step 1, one step per point (interval 180 / 100 = 1), then 100;
    // phase 2 starts at 1 again and ends at 100.
    ASSERT_GE(progress.updates.size(), 184u);
    EXPECT_EQ(progress.updates[0], 1);
    EXPECT_EQ(progress.updates[1], 1);
    // Steps count points divided by the integer interval, not percent, so the last one, 180 / 1,
    // exceeds 100 before the closing 100.
    EXPECT_EQ(progress.updates[180], 180);
    EXPECT_EQ(progress.updates[181], 100);
    EXPECT_EQ(progress.updates[182], 1);
    EXPECT_EQ(progress.updates.back(), 100);

    // Refused parameters give no list.
    std::vector<DiffVector*> none;
    double badRadii[3] = {0.0, 0.2, 0.2};
    testing::internal::CaptureStdout();
    std::vector<DiffVector*>* fromNone = fsc.clustering(&none, radii, nullptr, nullptr);
    std::vector<DiffVector*>* fromBadRadii = fsc.clustering(&vectors, badRadii, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fromNone, nullptr);
    EXPECT_EQ(fromBadRadii, nullptr);

    // The unique_ptr frees only the vector. Centres are objects separate from the input vectors,
    // so both sets are deleted.
    for (DiffVector* c : *centres)
        delete c;
    for (DiffVector* v : vectors)
        delete v;
}
