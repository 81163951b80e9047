// The six steps of the cell determination: the cut-offs, the grid, the clustering, the selection
// of three vectors, the reduced cell, the refinement, and the whole road on synthetic lattices.
#include "krvcore/cell/CalculateCellAlgorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClusteringTestSupport.h"
#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/DBSCAN.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "support/LogRecorder.h"

namespace {

using Vec = std::array<double, 3>;
using ClusterList = std::vector<Cluster<Point<double>>*>;

// One single-point cluster per vector: its centre is the vector.
struct OnePointClusters {
    ClusterList clusters;
    explicit OnePointClusters(const std::vector<Vec>& vectors)
    {
        int id = 0;
        for (const Vec& v : vectors) {
            Point<double> p(v.data(), 3);
            clusters.push_back(new Cluster<Point<double>>(&p, id++));
        }
    }
    // A cluster of several points whose centre is the given vector.
    void addSpread(const Vec& centre, int id)
    {
        std::vector<Point<double>> owned;
        for (int k = -1; k <= 1; k += 2) {
            const double v[3] = {centre[0] + 0.1 * k, centre[1], centre[2]};
            owned.emplace_back(v, 3);
        }
        std::vector<Point<double>*> pointers = {&owned[0], &owned[1]};
        clusters.push_back(new Cluster<Point<double>>(&pointers, id));
    }
    ~OnePointClusters()
    {
        for (auto* c : clusters)
            delete c;
    }
};

Vec coordinates(const ClusterPoint<double>& p)
{
    return {p.getData(0), p.getData(1), p.getData(2)};
}

ClusterPoint<double> point(const Vec& v)
{
    return ClusterPoint<double>(v.data(), 3);
}

struct Found {
    ClusterPoint<double> a, b, c;
    Found() : a(point({7, 7, 7})), b(point({7, 7, 7})), c(point({7, 7, 7})) {}
    std::vector<Vec> vectors() const { return {coordinates(a), coordinates(b), coordinates(c)}; }
};

const std::vector<Vec> kZero = {Vec{0, 0, 0}, Vec{0, 0, 0}, Vec{0, 0, 0}};

// ---------------------------------------------------------------------------------------------
// The selection of three vectors, through step four (cluster centres in, three vectors out).

TEST(CellSelection, TableOfTheRule)
{
    const struct {
        const char* what;
        std::vector<Vec> centres;
        std::vector<Vec> expected;
    } cases[] = {
        {"two clusters give zero vectors", {{10, 0, 0}, {0, 11, 0}}, kZero},
        {"no cluster at a usable angle", {{10, 0, 0}, {20, 0.5, 0}, {-10, 0, 0}}, kZero},
        {"v and -v never both: -v is at pi",
         {{10, 0, 0}, {-10.5, 0, 0}, {0, 12, 0}, {0, 0, 14}},
         {{10, 0, 0}, {0, 12, 0}, {0, 0, 14}}},
        // A left-handed triple is turned round as a whole: right-handed in the reflections' frame,
        // with the lengths and angles chosen.
        {"a shorter left-handed third beats a longer right-handed one, and the triple turns round",
         {{0, 0, 13}, {10, 0, 0}, {0, 0, -12}, {0, 11, 0}},
         {{-10, 0, 0}, {0, -11, 0}, {0, 0, 12}}},
        {"a left-handed third alone is taken, and the triple turns round",
         {{10, 0, 0}, {0, 11, 0}, {0, 0, -12}},
         {{-10, 0, 0}, {0, -11, 0}, {0, 0, 12}}},
        {"a longer third that spans enough volume beats a flat shorter one",
         {{10, 0, 0}, {0, 11, 0}, {-11.5, 5, 0.4}, {0, 0, 13}},
         {{10, 0, 0}, {0, 11, 0}, {0, 0, 13}}},
        {"only coplanar thirds find nothing", {{10, 0, 0}, {0, 11, 0}, {-12, 5, 0}, {0, -13, 0}}, kZero},
    };
    for (const auto& c : cases) {
        OnePointClusters centres(c.centres);
        Parameter param;
        CalculateCellAlgorithm algorithm;
        Found found;
        const double seconds =
            algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &centres.clusters, &found.a, &found.b,
                                                            &found.c);
        EXPECT_GE(seconds, 0.0) << c.what;
        EXPECT_EQ(found.vectors(), c.expected) << c.what;
        EXPECT_EQ(found.a.getDimension(), 3) << c.what;
    }
}

TEST(CellSelection, CoplanarCandidatesAreReportedAndStepFiveKeepsZeros)
{
    OnePointClusters centres({{10, 0, 0}, {0, 11, 0}, {-12, 5, 0}});
    Parameter param;
    CalculateCellAlgorithm algorithm;
    Found found;
    LogRecorder log;
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &centres.clusters, &found.a, &found.b,
                                                    &found.c);
    EXPECT_EQ(found.vectors(), kZero);
    EXPECT_TRUE(log.contains("No third vector spans a cell", KRV::Warning));

    Found reduced;
    algorithm.StepFive_CalculateNiggliCell(&param, &found.a, &found.b, &found.c, &reduced.a, &reduced.b, &reduced.c);
    EXPECT_EQ(reduced.vectors(), kZero);
}

TEST(CellSelection, StepFourUsesTheCentresOfGravity)
{
    OnePointClusters centres({{0, 11, 0}, {0, 0, 12}});
    centres.addSpread({10, 0, 0}, 2);
    Parameter param;
    CalculateCellAlgorithm algorithm;
    Found found;
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &centres.clusters, &found.a, &found.b,
                                                    &found.c);
    const std::vector<Vec> expected = {{10, 0, 0}, {0, 11, 0}, {0, 0, 12}};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(found.vectors()[v][k], expected[v][k], 1e-12);
}

TEST(CellSelection, NullInputsFindNothingWithoutACrash)
{
    Parameter param;
    CalculateCellAlgorithm algorithm;
    Found found;
    LogRecorder log;
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, nullptr, &found.a, &found.b, &found.c);
    EXPECT_EQ(found.vectors(), kZero);
    OnePointClusters centres({{10, 0, 0}, {0, 11, 0}, {0, 0, 12}});
    Found untouched;
    algorithm.StepFour_FindLinearIndependentVectors(nullptr, nullptr, &centres.clusters, &untouched.a,
                                                    &untouched.b, &untouched.c);
    EXPECT_EQ(untouched.vectors(), kZero);
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &centres.clusters, nullptr, nullptr, nullptr);
    algorithm.StepFive_CalculateNiggliCell(nullptr, &found.a, &found.b, &found.c, &found.a, &found.b, &found.c);
    algorithm.StepSix_Refinement(&centres.clusters, nullptr, nullptr, nullptr);
    EXPECT_GE(log.count(KRV::Error), 3);
}

// ---------------------------------------------------------------------------------------------
// Step five: the selection over i a + j b + k c, 0 <= i, j, k <= grid size.

TEST(CellReduction, GridSizeBoundsTheCombinations)
{
    const ClusterPoint<double> a = point({10, 0, 0}), b = point({-25, 9, 0}), c = point({0, 0, 12});
    const struct {
        int grid;
        std::vector<Vec> expected;
    } cases[] = {
        // 2a + b = (-5, 9, 0) needs a coefficient of 2. Without it the triple is left-handed and
        // turned round.
        {1, {{-10, 0, 0}, {0, 0, -12}, {15, -9, 0}}},
        {2, {{10, 0, 0}, {-5, 9, 0}, {0, 0, 12}}},
        {0, kZero},
    };
    for (const auto& c_ : cases) {
        Parameter param;
        param.setGridSizeNiggliCell(c_.grid);
        CalculateCellAlgorithm algorithm;
        ClusterPoint<double> x(a), y(b), z(c);
        Found out;
        algorithm.StepFive_CalculateNiggliCell(&param, &x, &y, &z, &out.a, &out.b, &out.c);
        EXPECT_EQ(out.vectors(), c_.expected) << c_.grid;
        // The inputs stay as they were.
        EXPECT_EQ(coordinates(y), (Vec{-25, 9, 0}));
    }
}

TEST(CellReduction, PickedPointsWithTheDefaultSettings)
{
    CalculateCellAlgorithm algorithm;
    Found found;
    std::vector<ClusterPoint<double>> owned = {point({10, 0, 0}), point({0, 0, 12})};
    std::vector<ClusterPoint<double>*> points = {&owned[0], &owned[1]};
    algorithm.calculateNiggliCell2(&points, &found.a, &found.b, &found.c);
    EXPECT_EQ(found.vectors(), (std::vector<Vec>{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}));

    // First pass picks (10,0,0), (0,0,12), (-15,9,0); the second pass over their combinations
    // up to 5 finds (10,0,0) + (-15,9,0) = (-5, 9, 0), and (0, 0, 12) as the third.
    owned = {point({10, 0, 0}), point({0, 0, 12}), point({-15, 9, 0}), point({30, 0.5, 0})};
    points = {&owned[0], &owned[1], &owned[2], &owned[3]};
    algorithm.calculateNiggliCell2(&points, &found.a, &found.b, &found.c);
    EXPECT_EQ(found.vectors(), (std::vector<Vec>{{10, 0, 0}, {-5, 9, 0}, {0, 0, 12}}));
}

// ---------------------------------------------------------------------------------------------
// Step six.

TEST(CellRefinement, ExactMultiplesGiveTheVector)
{
    const Vec truth = {10, 0.5, -0.25};
    std::vector<Vec> centres;
    for (int m = 1; m <= 3; ++m)
        centres.push_back({m * truth[0], m * truth[1], m * truth[2]});
    centres.push_back({0, 20, 0});  // outside every cone
    OnePointClusters clusters(centres);
    ClusterPoint<double> a = point({9.7, 0.6, -0.1}), b = point({0, 19, 0.5}), c = point({0, 0, 30});
    CalculateCellAlgorithm algorithm;
    LogRecorder log;
    algorithm.StepSix_Refinement(&clusters.clusters, &a, &b, &c);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(coordinates(a)[k], truth[k], 1e-9);
    // b has one centre in its cone, c none: both keep their values.
    EXPECT_EQ(coordinates(b), (Vec{0, 19, 0.5}));
    EXPECT_EQ(coordinates(c), (Vec{0, 0, 30}));
    int warnings = 0;
    for (const auto& e : log.entries)
        warnings += e.text == "This directen can't be refined." ? 1 : 0;
    EXPECT_EQ(warnings, 2);
}

// Difference vectors in a half space hold a lattice vector's clusters on one side only; a cell
// vector turned round for its hand points to the other, and is refined along the clusters of its
// opposite. Over the whole space its own side is taken.
TEST(CellRefinement, AVectorWhoseClustersLieOnlyOppositeIsRefinedAlongThem)
{
    const Vec truth = {10, 0.5, -0.25};
    for (const bool wholeSpace : {false, true}) {
        SCOPED_TRACE(wholeSpace ? "whole space" : "half space");
        std::vector<Vec> centres;
        for (int m = 1; m <= 3; ++m) {
            centres.push_back({m * truth[0], m * truth[1], m * truth[2]});
            if (wholeSpace)
                centres.push_back({-m * truth[0], -m * truth[1], -m * truth[2]});
        }
        OnePointClusters clusters(centres);
        ClusterPoint<double> a = point({-9.7, -0.6, 0.1}), b = point({0, 19, 0.5}), c = point({0, 0, 30});
        CalculateCellAlgorithm algorithm;
        algorithm.StepSix_Refinement(&clusters.clusters, &a, &b, &c);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(coordinates(a)[k], -truth[k], 1e-9) << "component " << k;
    }
}

TEST(CellRefinement, CentresNearTheOriginGiveNoEstimate)
{
    // (4, 0, 0) has multiple 0 for a vector of length 10.5; only (20, 0, 0) / 2 counts.
    OnePointClusters clusters({{4, 0, 0}, {20, 0, 0}});
    ClusterPoint<double> a = point({10.5, 0, 0}), b = point({0, 10, 0}), c = point({0, 0, 10});
    CalculateCellAlgorithm algorithm;
    algorithm.StepSix_Refinement(&clusters.clusters, &a, &b, &c);
    EXPECT_NEAR(coordinates(a)[0], 10.0, 1e-12);
    EXPECT_NEAR(coordinates(a)[1], 0.0, 1e-12);
}

TEST(CellRefinement, CentresFarFromTheBestLineAreDropped)
{
    // Six centres on the line of a, one inside the cone (4.9 degrees) but 6 px off it.
    OnePointClusters clusters({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}, {60, 0, 0}, {69.9, 6, 0}});
    ClusterPoint<double> a = point({10.2, 0, 0}), b = point({0, 10, 0}), c = point({0, 0, 10});
    CalculateCellAlgorithm algorithm;
    algorithm.StepSix_Refinement(&clusters.clusters, &a, &b, &c);
    EXPECT_NEAR(coordinates(a)[0], 10.0, 1e-9);
    EXPECT_NEAR(coordinates(a)[1], 0.0, 1e-9);
}

TEST(CellRefinement, WithoutClustersNothingChanges)
{
    ClusterPoint<double> a = point({10.5, 0, 0}), b = point({0, 10, 0}), c = point({0, 0, 10});
    CalculateCellAlgorithm algorithm;
    LogRecorder log;
    ClusterList none;
    algorithm.StepSix_Refinement(&none, &a, &b, &c);
    algorithm.StepSix_Refinement(nullptr, &a, &b, &c);
    EXPECT_EQ(coordinates(a), (Vec{10.5, 0, 0}));
    EXPECT_TRUE(log.contains("No clusters loaded during the refinement of the cell.", KRV::Error));
}

TEST(CellRefinement, ALengthWindowThatLeavesAVectorFewerThanTwoClustersKeepsItWithOneOrdinaryLine)
{
    // Lower limit 10 px, radius 3: a centre within 3 px of it lost its inner points and is left
    // out. The vectors are formed up to the radius beyond the upper limit: a centre within that
    // limit is whole and takes part, one beyond it is left out.
    const double d = 12.0 / std::sqrt(3.0), e = 27.0 / std::sqrt(3.0);
    const std::vector<Vec> wholeBAndC = {{0, 13.2, 0.1}, {0, 19.8, 0.15}, {0, 0, 14}, {0, 0, 21}};
    const auto with = [&](std::vector<Vec> centres) {
        centres.insert(centres.end(), wholeBAndC.begin(), wholeBAndC.end());
        return centres;
    };
    struct Case {
        const char* name;
        double upper;
        std::vector<Vec> centres;
        Vec a, b, c;              // step five's vectors
        Vec refinedA, refinedB;   // a and b after the step
        const char* line;         // the one line that says why a vector stays unrefined, if any
    };
    const Case cases[] = {
        {"every cluster at the lower limit", 26.0,
         {{d, d, d}, {d, -d, -d}, {-d, d, -d}, {-d, -d, d}},
         {d, d, d}, {d, -d, -d}, {-d, d, -d}, {d, d, d}, {d, -d, -d},
         "no cluster lies inside the length window"},
        {"every cluster beyond the upper limit", 26.0,
         {{e, e, e}, {e, -e, -e}, {-e, e, -e}, {-e, -e, e}},
         {e, e, e}, {e, -e, -e}, {-e, e, -e}, {e, e, e}, {e, -e, -e},
         "no cluster lies inside the length window"},
        {"a's clusters at the lower limit and beyond the upper one", 26.0,
         with({{12, 0, 0}, {27, 0, 0}}),
         {12.2, 0, 0}, {0, 6.5, 0}, {0, 0, 7}, {12.2, 0, 0}, {0, 6.6, 0.05},
         "the a-direction stays unrefined"},
        // A row at 12, 18 and 24 px: exactly one of a's clusters lies inside.
        {"a's row with one cluster inside", 22.0,
         with({{12, 0, 0}, {18, 0, 0}, {24, 0, 0}}),
         {6.1, 0, 0}, {0, 6.5, 0}, {0, 0, 7}, {6.1, 0, 0}, {0, 6.6, 0.05},
         "the a-direction stays unrefined"},
        // The same row, 24 px within the radius of the upper limit but whole: a from 18 and 24 px.
        {"a's row with two clusters inside", 26.0,
         with({{12.3, 0, 0}, {18, 0, 0}, {24, 0, 0}}),
         {6.1, 0, 0}, {0, 6.5, 0}, {0, 0, 7}, {6, 0, 0}, {0, 6.6, 0.05},
         nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Parameter param;
        param.setMinLength(10.0);
        param.setMaxLength(t.upper);
        param.setDBSCANEps(3.0);
        OnePointClusters clusters(t.centres);
        ClusterPoint<double> a = point(t.a), b = point(t.b), c = point(t.c);
        CalculateCellAlgorithm algorithm;
        LogRecorder log;
        algorithm.StepSix_Refinement(&param, &clusters.clusters, &a, &b, &c);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(coordinates(a)[k], t.refinedA[k], 1e-9);
            EXPECT_NEAR(coordinates(b)[k], t.refinedB[k], 1e-9);
        }
        int why = 0;
        for (const auto& entry : log.entries)
            why += entry.text.find("unrefined") != std::string::npos ? 1 : 0;
        EXPECT_EQ(why, t.line ? 1 : 0);
        if (t.line) {
            EXPECT_TRUE(log.contains(t.line, KRV::Normal));
        }
        EXPECT_EQ(log.count(KRV::Error), 0);
        EXPECT_EQ(log.count(KRV::Warning), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Steps one to three.

ReflexVector* reflexesAt(const std::vector<Vec>& centres)
{
    auto* list = new ReflexVector();
    for (const Vec& c : centres)
        list->push_back(new Reflex(c[0], c[1], c[2]));
    return list;
}

TEST(CellStepOne, CutOffsAroundTheTruncatedCentre)
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(513, 64, 64));
    ASSERT_TRUE(data);
    // The centre is (256, 32, 32): 513 / 2 truncated.
    const std::vector<Vec> centres = {{256, 32, 32}, {281, 32, 32}, {256, 56.9, 32}, {356, 32, 32}, {456.5, 32, 32}};
    const struct {
        bool cut, limit;
        std::vector<double> keptX;
    } cases[] = {
        {false, false, {256, 281, 256, 356, 456.5}},
        {true, false, {281, 356, 456.5}},            // a distance of exactly 25 stays
        {false, true, {256, 281, 256, 356}},         // within 200 of the centre
        {true, true, {281, 356}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ReflexVector> list(reflexesAt(centres));
        Parameter param;
        param.setCutOffZeroBeam(c.cut);
        param.setMinDistToZeroBeam(25);
        param.setLimitResolution(c.limit);
        param.setLimitOfResolution(200);
        CalculateCellAlgorithm algorithm;
        LogRecorder log;
        const double seconds = algorithm.StepOne_CutOfZeroBeam(list.get(), data.get(), &param);
        EXPECT_EQ(seconds, std::floor(seconds));
        EXPECT_GE(seconds, 0.0);
        std::vector<double> kept;
        for (Reflex* r : *list)
            kept.push_back(r->getCenterInX());
        EXPECT_EQ(kept, c.keptX) << c.cut << c.limit;
        EXPECT_TRUE(log.contains("New number of reflections " + std::to_string(c.keptX.size()) + "\n", KRV::Normal));
    }
}

TEST(CellStepOne, MissingInputs)
{
    CalculateCellAlgorithm algorithm;
    Parameter param;
    LogRecorder log;
    EXPECT_EQ(algorithm.StepOne_CutOfZeroBeam(nullptr, nullptr, &param), -1.0);
    EXPECT_TRUE(log.contains("No reflections founded.", KRV::Error));

    // With a flag set the data set is needed; with both off it is not.
    std::unique_ptr<ReflexVector> list(reflexesAt({{1, 2, 3}}));
    param.setCutOffZeroBeam(true);
    EXPECT_EQ(algorithm.StepOne_CutOfZeroBeam(list.get(), nullptr, &param), -1.0);
    param.setCutOffZeroBeam(false);
    param.setLimitResolution(false);
    EXPECT_GE(algorithm.StepOne_CutOfZeroBeam(list.get(), nullptr, &param), 0.0);
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(algorithm.StepOne_CutOfZeroBeam(list.get(), nullptr, nullptr), -1.0);
}

TEST(CellStepTwo, GridOfTheAcceptedVectorsAndTheChangeFlags)
{
    // Pairs: (5,0,0) and its multiples; lengths 5, 10, 15 with the window (3, 30).
    std::unique_ptr<ReflexVector> list(reflexesAt({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {100, 0, 0}}));
    const struct {
        bool half;
        int points;
    } cases[] = {{true, 6}, {false, 12}};
    for (const auto& c : cases) {
        Parameter param;
        param.setUseHaldDiffVectorSpace(c.half);
        param.setClusterOptionsChanged(false);
        param.setCellOptionsChanged(false);
        CalculateCellAlgorithm algorithm;
        double seconds = -7.0;
        std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
            algorithm.StepTwo_CalcDiffVectors(&param, list.get(), &seconds));
        ASSERT_TRUE(grid) << c.half;
        EXPECT_EQ(grid->getNumberOfPoints(), c.points);
        EXPECT_GE(seconds, 0.0);
        EXPECT_FALSE(param.getDiffVectorOptionsChanged());
        EXPECT_TRUE(param.getClusterOptionsChanged());
        EXPECT_TRUE(param.getCellOptionsChanged());
        for (int i = 0; i < grid->getNumberOfPoints(); ++i)
            EXPECT_EQ(grid->getPoint(i)->getClusterID(), -1);
    }
}

TEST(CellStepTwo, NothingToWorkOnLeavesTheParameterAlone)
{
    const std::vector<std::vector<Vec>> lists = {{{1, 2, 3}}, {}, {{0, 0, 0}, {100, 0, 0}}};
    for (const auto& centres : lists) {
        std::unique_ptr<ReflexVector> list(reflexesAt(centres));
        Parameter param;
        param.setClusterOptionsChanged(false);
        param.setCellOptionsChanged(false);
        const bool diffBefore = param.getDiffVectorOptionsChanged();
        CalculateCellAlgorithm algorithm;
        LogRecorder log;
        double seconds = -7.0;
        EXPECT_EQ(algorithm.StepTwo_CalcDiffVectors(&param, list.get(), &seconds), nullptr);
        EXPECT_TRUE(log.contains("Calculate diff vectors failed.", KRV::Error));
        EXPECT_EQ(seconds, -7.0);
        EXPECT_EQ(param.getDiffVectorOptionsChanged(), diffBefore);
        EXPECT_FALSE(param.getClusterOptionsChanged());
        EXPECT_FALSE(param.getCellOptionsChanged());
    }
    CalculateCellAlgorithm algorithm;
    Parameter param;
    EXPECT_EQ(algorithm.StepTwo_CalcDiffVectors(&param, nullptr, nullptr), nullptr);
    std::unique_ptr<ReflexVector> list(reflexesAt({{0, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(algorithm.StepTwo_CalcDiffVectors(nullptr, list.get(), nullptr), nullptr);
}

std::unique_ptr<CubicGrid<ClusterPoint<double>>> gridOf(const std::vector<Vec>& vectors)
{
    std::vector<std::unique_ptr<ClusterPoint<double>>> owned;
    std::vector<ClusterPoint<double>*> pointers;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const Vec& v : vectors) {
        owned.push_back(std::make_unique<ClusterPoint<double>>(v.data(), 3));
        pointers.push_back(owned.back().get());
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    return std::make_unique<CubicGrid<ClusterPoint<double>>>(&pointers, lo, hi, 3);
}

// 30 points around each centre, each coordinate moved by up to +-0.4 px.
std::vector<Vec> blobsAround(const std::vector<Vec>& centres, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<Vec> vectors;
    for (const Vec& c : centres)
        for (int i = 0; i < 30; ++i)
            vectors.push_back({c[0] + jitter(random), c[1] + jitter(random), c[2] + jitter(random)});
    return vectors;
}

TEST(CellStepThree, BlobsBecomeClustersAndScatteredPointsNoise)
{
    const std::vector<Vec> blobCentres = {{10, 0, 0}, {0, 12, 0}, {3, 4, 14}};
    std::vector<Vec> vectors = blobsAround(blobCentres, 11);
    // Noise: 25 points 6 px from each other, far from the blobs and within the maximum length.
    for (int i = 0; i < 25; ++i)
        vectors.push_back({-12.0 + 6.0 * (i % 5), -12.0 + 6.0 * (i / 5), -20.0});
    auto grid = gridOf(vectors);

    Parameter param;
    param.setClusterOptionsChanged(false);
    param.setCellOptionsChanged(false);
    CalculateCellAlgorithm algorithm;
    ClusteringOutput results;
    const double seconds = algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise);
    EXPECT_GE(seconds, 0.0);
    ASSERT_EQ(results.clusters.size(), 3u);
    EXPECT_EQ(results.noise.size(), 25u);
    // Cluster numbers follow the grid's order; every blob has its own cluster.
    for (const Vec& centre : blobCentres) {
        int matches = 0;
        for (const auto* cluster : results.clusters) {
            bool near = cluster->getNumberOfPoints() == 30;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(cluster->getCenterOfGrafity(k) - centre[k]) < 0.2;
            matches += near ? 1 : 0;
        }
        EXPECT_EQ(matches, 1) << centre[0] << " " << centre[1] << " " << centre[2];
    }
    EXPECT_FALSE(param.getClusterOptionsChanged());
    EXPECT_TRUE(param.getCellOptionsChanged());
}

TEST(CellStepThree, OnlyWhatLiesWithinTheMaximumLengthStays)
{
    // Maximum length 30 px, radius 3 px: step two forms vectors up to 33 px. Blobs of 30 points
    // (+-0.4 px) at 10 px, at 30.1 px (a lattice vector at the limit whose centre fell a little
    // beyond it) and at 31 px; single points at 20 px and at 32 px.
    std::vector<Vec> vectors = blobsAround({{10, 0, 0}, {0, 30.1, 0}, {0, 0, 31}}, 5);
    vectors.push_back({-20, 0, 0});
    vectors.push_back({0, -32, 0});
    auto grid = gridOf(vectors);

    Parameter param;
    ASSERT_EQ(param.getMaxLength(), 30.0);
    ASSERT_EQ(CalculateCellAlgorithm::longestDiffVectorFormed(param), 33.0);
    CalculateCellAlgorithm algorithm;
    ClusteringOutput results;
    LogRecorder log;
    ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
    ASSERT_EQ(results.clusters.size(), 2u);
    EXPECT_NEAR(results.clusters[0]->getCenterOfGrafity(0), 10.0, 0.2);
    EXPECT_NEAR(results.clusters[1]->getCenterOfGrafity(1), 30.1, 0.2);
    EXPECT_EQ(results.clusters[1]->getNumberOfPoints(), 30);
    ASSERT_EQ(results.noise.size(), 1u);
    EXPECT_EQ(results.noise[0]->getData(0), -20.0);
    EXPECT_TRUE(log.contains("lies beyond the maximum length", KRV::Debug));
    // The grid's labels name only the clusters of the list.
    int labelledNoise = 0;
    for (int i = 0; i < grid->getNumberOfPoints(); ++i) {
        const int label = grid->getPoint(i)->getClusterID();
        if (label == 0) {
            ++labelledNoise;
            continue;
        }
        EXPECT_TRUE(label == results.clusters[0]->getClusterID() + 1 ||
                    label == results.clusters[1]->getClusterID() + 1)
            << label;
    }
    EXPECT_EQ(labelledNoise, 32);
}

// The half space turns every difference vector so that its first component is positive: a
// lattice vector whose first component lies near zero is split between v and -v.
Vec intoHalfSpace(Vec v)
{
    for (double x : v) {
        if (x > 0)
            return v;
        if (x < 0)
            return {-v[0], -v[1], -v[2]};
    }
    return v;
}

TEST(CellStepThree, ClustersSplitByTheHalfSpaceAreJoinedOnlyInTheHalfSpace)
{
    // 150 samples of v = (0.3, 10, 4) spread by +-1.2 px across the plane x = 0 (about a third
    // fall behind it), and a blob at (8, 0, 0) that nothing mirrors.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> across(-1.2, 1.2), along(-0.3, 0.3);
    const Vec v = {0.3, 10.0, 4.0};
    std::vector<Vec> samples, vectors;
    Vec sampleSum = {0, 0, 0};
    for (int i = 0; i < 150; ++i) {
        const Vec s = {v[0] + across(random), v[1] + along(random), v[2] + along(random)};
        samples.push_back(s);
        for (int k = 0; k < 3; ++k)
            sampleSum[k] += s[k];
        vectors.push_back(intoHalfSpace(s));
    }
    for (int i = 0; i < 40; ++i)
        vectors.push_back({8.0 + along(random), along(random), along(random)});
    const long behind = std::count_if(samples.begin(), samples.end(), [](const Vec& s) { return s[0] < 0; });
    ASSERT_GE(behind, 30);  // enough for a cluster of its own (minimum 20 points)

    for (const bool halfSpace : {true, false}) {
        SCOPED_TRACE(halfSpace ? "half space" : "whole space");
        auto grid = gridOf(vectors);
        Parameter param;
        param.setUseHaldDiffVectorSpace(halfSpace);
        CalculateCellAlgorithm algorithm;
        ClusteringOutput results;
        LogRecorder log;
        ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
        const auto joins = std::count_if(log.entries.begin(), log.entries.end(), [](const LogRecorder::Entry& e) {
            return e.type == KRV::Debug && e.text.find("across the half space; joined.") != std::string::npos;
        });
        if (!halfSpace) {
            // The flag only says how the vectors were made: the clusters stay as DBSCAN found them.
            EXPECT_EQ(results.clusters.size(), 3u);
            EXPECT_EQ(joins, 0);
            continue;
        }
        ASSERT_EQ(results.clusters.size(), 2u);
        EXPECT_EQ(joins, 1);
        const Cluster<Point<double>>* whole = nullptr;
        for (const auto* c : results.clusters)
            if (c->getNumberOfPoints() == 150)
                whole = c;
        ASSERT_NE(whole, nullptr);
        // Every sample back where it was measured: the centre is their mean, not a truncated one.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(whole->getCenterOfGrafity(k), sampleSum[k] / 150.0, 1e-12) << k;
        // The grid's labels follow: the fragment's points carry the label of the cluster they joined.
        int labelled = 0;
        for (const ClusterPoint<double>* p : *grid->getPoints())
            labelled += p->getClusterID() == whole->getClusterID() + 1 ? 1 : 0;
        EXPECT_EQ(labelled, 150);
    }
}

// Dense blobs of difference vectors at lattice vectors, and thin lines of scattered vectors that
// reach the minimum points (about 24 within the radius) and would chain blobs into one cluster.
struct BridgedVectors {
    std::vector<Vec> vectors;

    void blob(const Vec& centre, std::mt19937& random)
    {
        std::uniform_real_distribution<double> jitter(-0.4, 0.4);
        for (int i = 0; i < 400; ++i)
            vectors.push_back({centre[0] + jitter(random), centre[1] + jitter(random), centre[2] + jitter(random)});
    }
    void line(const Vec& from, const Vec& to)
    {
        const double length = std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                                        (to[2] - from[2]) * (to[2] - from[2]));
        const int steps = int(length / 0.25);
        for (int i = 1; i < steps; ++i) {
            const double t = double(i) / steps;
            vectors.push_back({from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
                               from[2] + t * (to[2] - from[2])});
        }
    }
};

// The centres and sizes of a clustering, in list order.
std::vector<std::pair<Vec, int>> summary(const ClusterList& clusters)
{
    std::vector<std::pair<Vec, int>> out;
    for (const auto* c : clusters) {
        Vec centre;
        c->getCenterOfGrafity(centre.data());
        out.emplace_back(centre, c->getNumberOfPoints());
    }
    return out;
}

TEST(CellStepThree, ClustersChainedByScatteredVectorsAreClusteredApart)
{
    // Three lattice vectors; a line of scattered vectors runs from a to b (in a large series the
    // vectors between neighbouring lattice vectors pile up like this), so that DBSCAN with the
    // default radius and minimum points makes one cluster of a, b and the line.
    const Vec a = {12, 1, 0}, b = {-1, 15, 2}, c = {1, 2, 18};
    std::mt19937 random(3);
    BridgedVectors input;
    for (const Vec& v : {a, b, c})
        input.blob(v, random);
    input.line(a, b);
    auto grid = gridOf(input.vectors);

    Parameter param;
    CalculateCellAlgorithm algorithm;
    ClusteringOutput results;
    LogRecorder log;
    ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
    EXPECT_TRUE(log.contains("The clusters ran together", KRV::Warning));
    ASSERT_EQ(results.clusters.size(), 3u);
    std::size_t members = results.noise.size();
    for (const auto* cluster : results.clusters)
        members += std::size_t(cluster->getNumberOfPoints());
    EXPECT_EQ(members, input.vectors.size());
    // The grid's labels are those of the clusters delivered.
    for (const auto* cluster : results.clusters) {
        int labelled = 0;
        for (const ClusterPoint<double>* p : *grid->getPoints())
            labelled += p->getClusterID() == cluster->getClusterID() + 1 ? 1 : 0;
        EXPECT_EQ(labelled, cluster->getNumberOfPoints());
    }

    // The cell follows: each blob keeps the few line vectors next to it, which moves its
    // centre by less than 0.3 px.
    const double zero[3] = {0, 0, 0};
    ClusterPoint<double> found[3] = {{zero, 3}, {zero, 3}, {zero, 3}};
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &results.clusters, &found[0], &found[1],
                                                    &found[2]);
    const Vec* expected[3] = {&a, &b, &c};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(found[v].getData(k), (*expected[v])[k], 0.3) << "vector " << v << " component " << k;
}

TEST(CellStepThree, CompactOrInseparableClustersAreThoseOfOneDBSCANRun)
{
    std::mt19937 random(8);
    BridgedVectors compact, inseparable;
    for (const Vec& v : {Vec{12, 1, 0}, Vec{-1, 15, 2}, Vec{1, 2, 18}})
        compact.blob(v, random);
    // A line alone: twice the minimum points leave no cluster, so the first clustering stays.
    inseparable.line({12, 1, 0}, {1, 2, 25});
    const struct {
        const char* what;
        const std::vector<Vec>* vectors;
        bool ranTogether;
    } cases[] = {{"compact blobs", &compact.vectors, false}, {"one line", &inseparable.vectors, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parameter param;
        auto plainGrid = gridOf(*c.vectors);
        ClusteringOutput plain;
        DBSCAN().cluster(plainGrid.get(), param.getDBSCANEps(), param.getDBSCANMinPts(), &plain.clusters,
                         &plain.noise);
        ASSERT_FALSE(plain.clusters.empty());

        auto grid = gridOf(*c.vectors);
        CalculateCellAlgorithm algorithm;
        ClusteringOutput results;
        LogRecorder log;
        ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
        EXPECT_EQ(log.contains("The clusters ran together", KRV::Warning), c.ranTogether);
        EXPECT_EQ(summary(results.clusters), summary(plain.clusters));
        EXPECT_EQ(results.noise.size(), plain.noise.size());
        const auto& labels = *grid->getPoints();
        const auto& plainLabels = *plainGrid->getPoints();
        ASSERT_EQ(labels.size(), plainLabels.size());
        for (std::size_t i = 0; i < labels.size(); ++i)
            ASSERT_EQ(labels[i]->getClusterID(), plainLabels[i]->getClusterID()) << "point " << i;
    }
}

TEST(CellStepThree, NothingFoundGivesMinusOne)
{
    auto grid = gridOf({{10, 0, 0}, {0, 10, 0}});
    const struct {
        const char* what;
        bool dbscan;
        bool withGrid;
    } cases[] = {{"DBSCAN off", false, true}, {"too few points", true, true}, {"no grid", true, false}};
    for (const auto& c : cases) {
        Parameter param;
        param.setUseDBSCAN(c.dbscan);
        param.setCellOptionsChanged(false);
        CalculateCellAlgorithm algorithm;
        ClusteringOutput results;
        LogRecorder log;
        EXPECT_EQ(algorithm.StepThree_Clustering(&param, c.withGrid ? grid.get() : nullptr, &results.clusters,
                                                 &results.noise),
                  -1.0)
            << c.what;
        EXPECT_TRUE(log.contains("No cluster centers found.", KRV::Warning)) << c.what;
        EXPECT_TRUE(param.getCellOptionsChanged()) << c.what;
        EXPECT_TRUE(results.clusters.empty()) << c.what;
    }
    CalculateCellAlgorithm algorithm;
    ClusteringOutput results;
    EXPECT_EQ(algorithm.StepThree_Clustering(nullptr, grid.get(), &results.clusters, &results.noise), -1.0);
}

// ---------------------------------------------------------------------------------------------
// Steps one to six on reflections of known reciprocal lattices in random orientations.

// Rows of the basis from lengths and angles in degrees (a along x, b in the xy plane).
std::array<Vec, 3> basis(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double d = std::acos(-1.0) / 180.0;
    const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
    const double sg = std::sin(gamma * d);
    const double cy = c * (ca - cb * cg) / sg;
    return {Vec{a, 0, 0}, Vec{b * cg, b * sg, 0},
            Vec{c * cb, cy, std::sqrt(c * c - c * cb * c * cb - cy * cy)}};
}

// A uniformly random rotation from a random unit quaternion.
std::array<Vec, 3> rotated(const std::array<Vec, 3>& rows, std::mt19937& random)
{
    std::normal_distribution<double> n(0.0, 1.0);
    double q[4];
    double norm = 0.0;
    for (double& x : q) {
        x = n(random);
        norm += x * x;
    }
    norm = std::sqrt(norm);
    for (double& x : q)
        x /= norm;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    std::array<Vec, 3> out;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            out[r][i] = R[i][0] * rows[r][0] + R[i][1] * rows[r][1] + R[i][2] * rows[r][2];
    return out;
}

double determinantOfRows(const std::array<Vec, 3>& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// x with x * M = v for the rows of M (Cramer's rule): the coefficients of v in the basis.
Vec coefficients(const Vec& v, const std::array<Vec, 3>& m)
{
    const double d = determinantOfRows(m);
    Vec out;
    for (int r = 0; r < 3; ++r) {
        std::array<Vec, 3> t = m;
        t[r] = v;
        out[r] = determinantOfRows(t) / d;
    }
    return out;
}

// The lattice points of rows within radius of the origin (indices up to 12), the origin included.
std::vector<Vec> latticePoints(const std::array<Vec, 3>& rows, double radius)
{
    std::vector<Vec> points;
    const int n = 12;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l) {
                Vec p;
                for (int i = 0; i < 3; ++i)
                    p[i] = h * rows[0][i] + k * rows[1][i] + l * rows[2][i];
                if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) <= radius)
                    points.push_back(p);
            }
    return points;
}

// Lattice points within a sphere around the centre of a 64^3 volume, each coordinate moved by up to
// +-spread px.
ReflexVector* reflexesOf(const std::array<Vec, 3>& rows, double radius, double spread, std::mt19937& random)
{
    std::uniform_real_distribution<double> jitter(-spread, spread);
    auto* list = new ReflexVector();
    for (const Vec& p : latticePoints(rows, radius))
        list->push_back(new Reflex(32 + p[0] + jitter(random), 32 + p[1] + jitter(random), 32 + p[2] + jitter(random)));
    return list;
}

// Steps one to six on the reflections, the volume given to step one and, when tiltCover is set,
// to step two; the refined vectors of step six.
Found stepsOneToSix(ReflexVector& reflexes, TyxMRCData& volume, bool tiltCover)
{
    Parameter param;
    CalculateCellAlgorithm algorithm;
    EXPECT_GE(algorithm.StepOne_CutOfZeroBeam(&reflexes, &volume, &param), 0.0);
    double seconds = -1.0;
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
        algorithm.StepTwo_CalcDiffVectors(&param, &reflexes, &seconds, tiltCover ? &volume : nullptr));
    Found five;
    if (!grid) {
        ADD_FAILURE() << "no difference vectors";
        return five;
    }
    ClusteringOutput results;
    EXPECT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
    Found four;
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &results.clusters, &four.a, &four.b, &four.c);
    algorithm.StepFive_CalculateNiggliCell(&param, &four.a, &four.b, &four.c, &five.a, &five.b, &five.c);
    algorithm.StepSix_Refinement(&param, &results.clusters, &five.a, &five.b, &five.c);
    return five;
}

// The vectors found must be a basis of the lattice of rows (whole coefficients within 0.05,
// determinant +-1), each within tolerance px of its lattice vector.
void expectLatticeBasis(const std::vector<Vec>& found, const std::array<Vec, 3>& rows, double tolerance,
                        const std::string& where)
{
    std::array<Vec, 3> whole;
    for (int v = 0; v < 3; ++v) {
        const Vec x = coefficients(found[v], rows);
        for (int k = 0; k < 3; ++k) {
            whole[v][k] = std::round(x[k]);
            EXPECT_NEAR(x[k], whole[v][k], 0.05) << where << " vector " << v;
        }
    }
    EXPECT_EQ(std::abs(determinantOfRows(whole)), 1.0) << where;
    // Right-handed in the reflections' frame, whatever hand the lattice's own basis has.
    EXPECT_GT(determinantOfRows({found[0], found[1], found[2]}), 0.0) << where;
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i) {
            const double exact = whole[v][0] * rows[0][i] + whole[v][1] * rows[1][i] + whole[v][2] * rows[2][i];
            EXPECT_NEAR(found[v][i], exact, tolerance) << where << " vector " << v << " component " << i;
        }
}

// Steps one to six on the jittered lattice points of rows: the three vectors found must be a basis
// of the lattice (whole coefficients, determinant +-1) and lie within tolerance px of those
// lattice vectors.
void runAllSteps(const std::array<Vec, 3>& rows, std::mt19937& random, double spread, double tolerance,
                 unsigned seed)
{
    std::unique_ptr<ReflexVector> reflexes(reflexesOf(rows, 50.0, spread, random));
    ASSERT_GT(reflexes->size(), 150u);
    ASSERT_LT(reflexes->size(), 700u);
    // Step one cuts the default 25 px around the centre (32, 32, 32) of the data set.
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(64, 64, 64));
    ASSERT_TRUE(data);
    expectLatticeBasis(stepsOneToSix(*reflexes, *data, false).vectors(), rows, tolerance,
                       "seed " + std::to_string(seed));
}

// The same in a random orientation, with +-0.2 px of jitter.
void runAllSteps(const std::array<Vec, 3>& truth, unsigned seed)
{
    std::mt19937 random(seed);
    const std::array<Vec, 3> rows = rotated(truth, random);
    runAllSteps(rows, random, 0.2, 0.1, seed);
}

TEST(CellDetermination, TriclinicLatticeInRandomOrientations)
{
    // Orientations 8 and 9 are among those where choosing the third vector by its signed
    // determinant gives a cell of the wrong volume.
    const auto truth = basis(9.0, 11.5, 14.0, 78.0, 104.0, 97.0);
    for (unsigned seed = 1; seed <= 10; ++seed)
        runAllSteps(truth, seed);
}

TEST(CellDetermination, MonoclinicLatticeInRandomOrientations)
{
    const auto truth = basis(10.0, 13.0, 16.5, 90.0, 107.0, 90.0);
    for (unsigned seed = 101; seed <= 106; ++seed)
        runAllSteps(truth, seed);
}

TEST(CellDetermination, BasisVectorBesideTheHalfSpacePlane)
{
    // a lies 0.4 px in front of the plane x = 0 that bounds the half space; with +-0.5 px on every
    // reflection about a fifth of its difference vectors fall behind the plane and are turned
    // round. The fragment they form lies up to a pixel off -a and is shorter than the rest of a.
    const std::array<Vec, 3> rows = {Vec{0.4, 10.0, 1.5}, Vec{11.5, 1.0, -2.0}, Vec{2.0, -1.5, 13.0}};
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::mt19937 random(seed);
        runAllSteps(rows, random, 0.5, 0.1, seed);
    }
}

// Which reflections a volume's tilt range covers: the reconstruction makes the depth sin(highest
// tilt) times the width and puts the tilt axis at (width / 2, (depth - 1) / 2).
TEST(CellStepTwo, TiltCoverOfAReconstructedVolume)
{
    std::unique_ptr<TyxMRCData> volume(TyxMRCData::Create3D(512, 512, 444));
    const CalculateDiffVectors::TiltCover cover = CalculateDiffVectors::tiltCoverOf(*volume);
    EXPECT_EQ(cover.cx, 256.0);
    EXPECT_EQ(cover.cz, 221.5);
    EXPECT_NEAR(cover.maxTiltDegrees, 60.1, 0.05);
    const double edge = CalculateDiffVectors::kTiltEdgeDegrees;
    const struct {
        double angle;  // of the centre from the x axis, in the x-z plane
        bool inside;
    } cases[] = {{0, true}, {45, true}, {58.9, true}, {59.2, false}, {60.1, false}, {75, false}, {90, false}};
    for (const auto& c : cases)
        for (double side : {1.0, -1.0})
            for (double up : {1.0, -1.0}) {
                const double t = c.angle * 3.141592653589793 / 180.0;
                const CalculateDiffVectors::Centre centre = {cover.cx + side * 100.0 * std::cos(t), 77.0,
                                                             cover.cz + up * 100.0 * std::sin(t)};
                EXPECT_EQ(CalculateDiffVectors::wellInside(cover, centre, edge), c.inside)
                    << c.angle << " degrees, " << side << " " << up;
            }
    // A cube is no reconstruction of a limited tilt range: everything but its vertical lies inside.
    std::unique_ptr<TyxMRCData> cube(TyxMRCData::Create3D(64, 64, 64));
    EXPECT_NEAR(CalculateDiffVectors::tiltCoverOf(*cube).maxTiltDegrees, 90.0, 1e-9);
}

// A lattice as a reconstruction from tilts of -60 to 60 degrees shows it: a lattice point beyond
// the highest tilt but within 2.5 px of its plane shows only in the last patterns and lands on
// that plane; points farther beyond are not seen. Given the volume, step two leaves the moved
// points out and the cell is the lattice's; without it they pulled the cluster centres off by some
// hundredths of a pixel, which at high indices is a wrong index.
TEST(CellStepTwo, ReflectionsAtTheEdgeOfTheTiltRangeTakeNoPart)
{
    std::mt19937 random(11);
    const std::array<Vec, 3> rows = {Vec{10.2, 5.1, 3.9}, Vec{-6.6, 12.8, 3.3}, Vec{-6.5, -7.8, 15.1}};
    const int width = 200;
    const int depth = int(std::ceil(std::sin(60.0 * 3.141592653589793 / 180.0) * width));
    std::unique_ptr<TyxMRCData> volume(TyxMRCData::Create3D(unsigned(width), unsigned(width), unsigned(depth)));
    const CalculateDiffVectors::TiltCover cover = CalculateDiffVectors::tiltCoverOf(*volume);
    const double centre[3] = {cover.cx, double(width / 2), cover.cz};
    const double tilt = 60.0 * 3.141592653589793 / 180.0;
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    ReflexVector reflexes;
    std::size_t moved = 0;
    for (Vec p : latticePoints(rows, 85.0)) {
        if (std::atan2(std::fabs(p[2]), std::fabs(p[0])) > tilt) {
            // The edge plane on the point's side, and the point's distance from it.
            const double t = p[0] * p[2] >= 0.0 ? tilt : -tilt;
            const Vec in = {std::cos(t) * (p[0] >= 0.0 ? 1.0 : -1.0), 0.0, std::sin(t) * (p[0] >= 0.0 ? 1.0 : -1.0)};
            const double u = p[0] * in[0] + p[2] * in[2];
            const double off = std::hypot(p[0] - u * in[0], p[2] - u * in[2]);
            if (off > 2.5)
                continue;
            p[0] = u * in[0];
            p[2] = u * in[2];
            ++moved;
        }
        reflexes.push_back(new Reflex(centre[0] + p[0] + jitter(random), centre[1] + p[1] + jitter(random),
                                      centre[2] + p[2] + jitter(random)));
    }
    ASSERT_GT(moved, 20u);
    // The reflections at the edge or beyond it, far from the zero beam that step one cuts.
    const auto atTheEdge = [&] {
        std::size_t n = 0;
        for (const Reflex* r : reflexes) {
            const CalculateDiffVectors::Centre c = {r->getCenter(0, 2), r->getCenter(1, 2), r->getCenter(2, 2)};
            const double fromBeam = std::hypot(c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]);
            n += fromBeam > 30.0 && !CalculateDiffVectors::wellInside(cover, c, CalculateDiffVectors::kTiltEdgeDegrees);
        }
        return n;
    };
    const std::size_t edgeBefore = atTheEdge();
    ASSERT_GT(edgeBefore, 20u);

    LogRecorder log;
    const Found found = stepsOneToSix(reflexes, *volume, true);
    EXPECT_TRUE(log.contains("at the edge of the tilt range", KRV::Normal));
    // A basis of the lattice, each vector within 0.01 px of its lattice vector.
    expectLatticeBasis(found.vectors(), rows, 0.01, "with the tilt cover");
    // They stay in the list for the indexing.
    EXPECT_EQ(atTheEdge(), edgeBefore);
}

TEST(CellDetermination, AClusterCutByALengthLimitDoesNotMoveTheVector)
{
    // a* = 13.42 px. A limit that cuts a cluster of its multiples leaves only one side of that
    // cluster's difference vectors, and its centre lies off the multiple. With an upper limit of
    // 26 px, 2a* (26.84 px) kept only its short tail when the vectors stopped at the limit: its
    // centre lay some 1.2 px short, which made a* about 0.3 px short. The vectors now go on for the
    // clustering radius beyond the limit, and the whole cluster of 2a*, beyond it, is no candidate.
    // With a lower limit of 13.3 px, a* itself keeps only its long side and its centre lies 0.5 px
    // long; refined with it beside the whole clusters of 2a* and 3a*, a* came out about 0.16 px long.
    struct Case {
        const char* name;
        double lower, upper;
        int cutMultiple;
        bool clusterStays;       // whether the clustering keeps the cluster at that multiple
        const char* leftOut;     // the Debug line that leaves it out
    };
    const Case cases[] = {
        {"2a* beyond the upper limit", 3.0, 26.0, 2, false, "lies beyond the maximum length"},
        {"lower limit cuts a*, 2a* and 3a* whole", 13.3, 45.0, 1, true, "left out of the refinement"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::mt19937 random(7);
        const std::array<Vec, 3> rows = rotated(basis(13.42, 17.9, 19.6, 90.0, 101.0, 90.0), random);
        std::unique_ptr<ReflexVector> reflexes(reflexesOf(rows, 75.0, 0.9, random));
        ASSERT_GT(reflexes->size(), 300u);
        Parameter param;
        param.setMinLength(t.lower);
        param.setMaxLength(t.upper);
        CalculateCellAlgorithm algorithm;
        LogRecorder log;
        double seconds = -1.0;
        std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
            algorithm.StepTwo_CalcDiffVectors(&param, reflexes.get(), &seconds));
        ASSERT_TRUE(grid);
        ClusteringOutput results;
        ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
        const Vec cut = {t.cutMultiple * rows[0][0], t.cutMultiple * rows[0][1], t.cutMultiple * rows[0][2]};
        const double radius = param.getDBSCANEps();
        bool cutClusterFound = false;
        for (const auto* cluster : results.clusters) {
            Vec centre;
            cluster->getCenterOfGrafity(centre.data());
            double fromCut = 0.0, fromMinusCut = 0.0;
            for (int i = 0; i < 3; ++i) {
                fromCut += (centre[i] - cut[i]) * (centre[i] - cut[i]);
                fromMinusCut += (centre[i] + cut[i]) * (centre[i] + cut[i]);
            }
            cutClusterFound |= std::min(fromCut, fromMinusCut) < radius * radius;
        }
        EXPECT_EQ(cutClusterFound, t.clusterStays);

        Found four;
        algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &results.clusters, &four.a, &four.b,
                                                        &four.c);
        Found five;
        algorithm.StepFive_CalculateNiggliCell(&param, &four.a, &four.b, &four.c, &five.a, &five.b, &five.c);
        algorithm.StepSix_Refinement(&param, &results.clusters, &five.a, &five.b, &five.c);
        EXPECT_TRUE(log.contains(t.leftOut, KRV::Debug));

        // The vector along a* (either sign) lies within 0.1 px of it.
        bool alongA = false;
        for (const Vec& v : five.vectors()) {
            double plus = 0.0, minus = 0.0;
            for (int i = 0; i < 3; ++i) {
                plus += (v[i] - rows[0][i]) * (v[i] - rows[0][i]);
                minus += (v[i] + rows[0][i]) * (v[i] + rows[0][i]);
            }
            const double off = std::sqrt(std::min(plus, minus));
            if (off < 1.5) {
                alongA = true;
                EXPECT_LT(off, 0.1);
            }
        }
        EXPECT_TRUE(alongA) << "the cell must hold a*";
    }
}

// The options the program gives a new data set of this width (and height and depth), as its
// data-set registry derives them.
Parameter defaultsOfASeries(double width)
{
    Parameter param;
    const double limitOfResolution = std::floor(0.5 * std::sqrt(3.0 * width * width) + 0.5);
    param.initDefaultValues(std::floor(0.05 * width + 0.5), limitOfResolution, 5, 100000, 25.0, 2.0,
                            std::floor(0.1 * width + 0.5), 3.0, 20.0);
    param.setDefaultFindPeaksValues();
    param.setDefaultDetermineCellValues();
    return param;
}

// Angle between two vectors in degrees.
double degreesBetween(const Vec& u, const Vec& v)
{
    double dot = 0.0, uu = 0.0, vv = 0.0;
    for (int i = 0; i < 3; ++i) {
        dot += u[i] * v[i];
        uu += u[i] * u[i];
        vv += v[i] * v[i];
    }
    return std::acos(std::max(-1.0, std::min(1.0, dot / std::sqrt(uu * vv)))) * 180.0 / std::acos(-1.0);
}

double lengthOf(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(CellDetermination, CellVectorsAtTheLongestLengthComeOutAsWellAsTheOthers)
{
    // A 256-pixel series: difference vectors up to 26 px, clustering radius 3 px. The crystals of
    // the measured series whose longest cell vector lay at that limit: an oP crystal (4.85 x 9.1 x
    // 11.3 A, a* the longest) and an oF crystal (5.9 x 10.3 x 14.1 A, whose reduced reciprocal cell
    // is 2c*, 2b* and (111)*, the last the longest), scaled so that their longest cell vector lies at
    // 0.9, 0.98 and 1.0 times the limit. Reflection centres scatter by 0.35 px per coordinate, as
    // measured ones do.
    const Parameter defaults = defaultsOfASeries(256.0);
    ASSERT_EQ(defaults.getMaxLength(), 26.0);
    ASSERT_EQ(defaults.getDBSCANEps(), 3.0);
    const double oPa = 1 / 4.85, oPb = 1 / 9.1, oPc = 1 / 11.3;
    const double oFa = 1 / 5.9, oFb = 1 / 10.3, oFc = 1 / 14.1;
    const struct {
        const char* name;
        std::array<Vec, 3> reduced;  // in 1/A, the longest last
    } crystals[] = {
        {"oP", {Vec{0, 0, oPc}, Vec{0, oPb, 0}, Vec{oPa, 0, 0}}},
        {"oF", {Vec{0, 0, 2 * oFc}, Vec{0, 2 * oFb, 0}, Vec{oFa, oFb, oFc}}},
    };
    for (const auto& crystal : crystals)
        for (const double share : {0.9, 0.98, 1.0})
            for (unsigned seed = 1; seed <= 2; ++seed) {
                const std::string where = std::string(crystal.name) + " at " + std::to_string(share) +
                                          " of the limit, orientation " + std::to_string(seed);
                SCOPED_TRACE(where);
                const double scale = share * defaults.getMaxLength() / lengthOf(crystal.reduced[2]);
                std::array<Vec, 3> planted;
                for (int r = 0; r < 3; ++r)
                    for (int i = 0; i < 3; ++i)
                        planted[r][i] = scale * crystal.reduced[r][i];
                std::mt19937 random(seed);
                const std::array<Vec, 3> rows = rotated(planted, random);
                std::normal_distribution<double> scatter(0.0, 0.35);
                ReflexVector reflexes;
                for (const Vec& p : latticePoints(rows, 100.0))
                    reflexes.push_back(new Reflex(128 + p[0] + scatter(random), 128 + p[1] + scatter(random),
                                                  128 + p[2] + scatter(random)));

                // Steps two to six as the program's driver runs them.
                Parameter param = defaults;
                CalculateCellAlgorithm algorithm;
                double seconds = -1.0;
                std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
                    algorithm.StepTwo_CalcDiffVectors(&param, &reflexes, &seconds));
                ASSERT_TRUE(grid);
                ClusteringOutput results;
                ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &results.clusters, &results.noise), 0.0);
                Found four, five;
                algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &results.clusters, &four.a, &four.b,
                                                                &four.c);
                algorithm.StepFive_CalculateNiggliCell(&param, &four.a, &four.b, &four.c, &five.a, &five.b, &five.c);
                algorithm.StepSix_Refinement(&param, &results.clusters, &five.a, &five.b, &five.c);

                // A basis of the planted lattice whose lengths lie within 0.3 % and whose angles lie
                // within 0.3 degrees of those of the lattice vectors it stands for.
                const std::vector<Vec> found = five.vectors();
                std::array<Vec, 3> exact, whole;
                for (int v = 0; v < 3; ++v) {
                    const Vec x = coefficients(found[v], rows);
                    for (int k = 0; k < 3; ++k) {
                        whole[v][k] = std::round(x[k]);
                        ASSERT_NEAR(x[k], whole[v][k], 0.1) << "vector " << v;
                    }
                    for (int i = 0; i < 3; ++i)
                        exact[v][i] = whole[v][0] * rows[0][i] + whole[v][1] * rows[1][i] + whole[v][2] * rows[2][i];
                }
                ASSERT_EQ(std::abs(determinantOfRows(whole)), 1.0);
                for (int v = 0; v < 3; ++v) {
                    EXPECT_NEAR(lengthOf(found[v]) / lengthOf(exact[v]), 1.0, 0.003) << "vector " << v;
                    const int w = (v + 1) % 3;
                    EXPECT_NEAR(degreesBetween(found[v], found[w]), degreesBetween(exact[v], exact[w]), 0.3)
                        << "vectors " << v << " and " << w;
                }
                // The longest cell vector is the one at the limit.
                double longest = 0.0;
                for (const Vec& e : exact)
                    longest = std::max(longest, lengthOf(e));
                EXPECT_NEAR(longest, share * defaults.getMaxLength(), 1e-6);
            }
}

}  // namespace
