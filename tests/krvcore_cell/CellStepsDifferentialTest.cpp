// Steps two and three of the cell determination against the plain road they replace: the
// difference vectors as a list of points, copied into a grid, clustered. Same vectors, same grid
// order, same clusters and noise, same cell, on random, tied and piled-up reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClusteringTestSupport.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/DBSCAN.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/ProgressRecorder.h"

namespace {

using Grid = CubicGrid<ClusterPoint<double>>;
using Vec = std::array<double, 3>;

// The plain road: the list of new points up to the length step two forms them to, a grid that
// copies them, the list released.
std::unique_ptr<Grid> plainStepTwo(Parameter& param, ReflexVector& reflexes)
{
    double minCorner[3] = {0, 0, 0}, maxCorner[3] = {0, 0, 0};
    Parameter formed = param;
    formed.setMaxLength(CalculateCellAlgorithm::longestDiffVectorFormed(param));
    CalculateDiffVectors calculator;
    std::unique_ptr<std::vector<ClusterPoint<double>*>> list(
        calculator.calculateDiffVectors(&reflexes, &formed, minCorner, maxCorner, param.useHalfDiffVectorSpace()));
    if (!list || list->empty())
        return nullptr;
    auto grid = std::make_unique<Grid>(list.get(), minCorner, maxCorner, 3);
    for (auto* p : *list)
        delete p;
    return grid;
}

ReflexVector* differentialReflexesAt(const std::vector<Vec>& centres)
{
    auto* list = new ReflexVector();
    for (const Vec& c : centres)
        list->push_back(new Reflex(c[0], c[1], c[2]));
    return list;
}

// A jittered oblique lattice inside a sphere; one several upper lengths wide leaves most pairs
// beyond them, which step two then never looks at.
std::vector<Vec> latticeInSphere(unsigned seed, double jitter, double radius = 48)
{
    const int reach = int(radius / 8);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    std::vector<Vec> out;
    const Vec a = {9.1, 0.7, 0.4}, b = {-1.2, 10.3, 0.9}, c = {0.8, -0.6, 11.7};
    for (int h = -reach; h <= reach; ++h)
        for (int k = -reach; k <= reach; ++k)
            for (int l = -reach; l <= reach; ++l) {
                Vec p;
                for (int i = 0; i < 3; ++i)
                    p[i] = 64 + h * a[i] + k * b[i] + l * c[i] + off(random);
                if (std::hypot(p[0] - 64, p[1] - 64, p[2] - 64) < radius)
                    out.push_back(p);
            }
    return out;
}

std::vector<Vec> randomVectors(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0.0, 60.0);
    std::vector<Vec> out(600);
    for (Vec& v : out)
        v = {at(random), at(random), at(random)};
    return out;
}

// Whole-pixel centres on a coarse lattice, several reflections at one place: equal vectors,
// vectors of length exactly at the limits, vectors on the half-space plane.
std::vector<Vec> tiedVectors()
{
    std::vector<Vec> out;
    for (int x = 0; x <= 30; x += 6)
        for (int y = 0; y <= 30; y += 5)
            for (int z = 0; z <= 24; z += 8) {
                out.push_back({double(x), double(y), double(z)});
                if ((x + y + z) % 3 == 0)
                    out.push_back({double(x), double(y), double(z)});
            }
    return out;
}

// A few places holding many reflections each: the difference vectors pile up on a few points.
std::vector<Vec> piledUpVectors()
{
    std::vector<Vec> out;
    const Vec places[] = {{0, 0, 0}, {10, 0, 0}, {0, 12, 0}, {0, 0, 14}, {10, 12, 14}};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> off(-0.2, 0.2);
    for (const Vec& p : places)
        for (int n = 0; n < 60; ++n)
            out.push_back({p[0] + off(random), p[1] + off(random), p[2] + off(random)});
    return out;
}

struct StepsInput {
    const char* name;
    std::function<std::vector<Vec>()> centres;
    bool halfSpace;
};

Parameter parameterFor(const StepsInput& input)
{
    Parameter param;
    param.setUseHaldDiffVectorSpace(input.halfSpace);
    // Whole-number limits: the tied centres give vectors of exactly 5 px and of exactly the 24 px
    // that the vectors are formed up to (the maximum length plus the radius 3 px).
    param.setMinLength(5.0);
    param.setMaxLength(21.0);
    return param;
}

void expectSameGrid(Grid& plain, Grid& fast)
{
    ASSERT_EQ(fast.getNumberOfPoints(), plain.getNumberOfPoints());
    ASSERT_EQ(fast.getNumberOfCubes(), plain.getNumberOfCubes());
    EXPECT_EQ(fast.getNumberOfPointsInCubes(), plain.getNumberOfPointsInCubes());
    EXPECT_EQ(fast.getDimension(), plain.getDimension());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fast.getCubesPerDimension(i), plain.getCubesPerDimension(i));
    for (int c = 0; c < plain.getNumberOfCubes(); ++c) {
        ASSERT_EQ(fast.getCube(c)->getStartIdx(), plain.getCube(c)->getStartIdx()) << "cube " << c;
        ASSERT_EQ(fast.getCube(c)->getNumberOfPoints(), plain.getCube(c)->getNumberOfPoints()) << "cube " << c;
    }
    for (int k = 0; k < plain.getNumberOfPoints(); ++k) {
        ASSERT_EQ(fast.getPoint(k)->getDimension(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(fast.getPoint(k)->getData(i), plain.getPoint(k)->getData(i)) << "point " << k;
        ASSERT_EQ(fast.getPoint(k)->getClusterID(), plain.getPoint(k)->getClusterID()) << "point " << k;
    }
}

void expectSameClusters(const ClusteringOutput& plain, const ClusteringOutput& fast)
{
    ASSERT_EQ(fast.clusters.size(), plain.clusters.size());
    for (std::size_t c = 0; c < plain.clusters.size(); ++c) {
        const auto* p = plain.clusters[c];
        const auto* f = fast.clusters[c];
        EXPECT_EQ(f->getClusterID(), p->getClusterID());
        ASSERT_EQ(f->getNumberOfPoints(), p->getNumberOfPoints()) << "cluster " << c;
        for (int k = 0; k < p->getNumberOfPoints(); ++k)
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(f->getPointAt(k)->getData(i), p->getPointAt(k)->getData(i)) << "cluster " << c;
    }
    ASSERT_EQ(fast.noise.size(), plain.noise.size());
    for (std::size_t k = 0; k < plain.noise.size(); ++k)
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(fast.noise[k]->getData(i), plain.noise[k]->getData(i));
}

TEST(CellStepsTwoAndThree, GiveWhatTheListOfPointsGave)
{
    const StepsInput inputs[] = {
        {"lattice, half space", [] { return latticeInSphere(3, 0.4); }, true},
        {"lattice, full space", [] { return latticeInSphere(4, 0.4); }, false},
        {"wide lattice, half space", [] { return latticeInSphere(6, 0.4, 110); }, true},
        {"wide lattice, full space", [] { return latticeInSphere(7, 0.4, 110); }, false},
        {"random cloud", [] { return randomVectors(11); }, true},
        {"tied whole-pixel centres", tiedVectors, true},
        {"tied whole-pixel centres, full space", tiedVectors, false},
        {"piled up", piledUpVectors, true},
    };
    for (const StepsInput& input : inputs) {
        SCOPED_TRACE(input.name);
        std::unique_ptr<ReflexVector> reflexes(differentialReflexesAt(input.centres()));
        Parameter param = parameterFor(input);

        std::unique_ptr<Grid> plain = plainStepTwo(param, *reflexes);
        ASSERT_TRUE(plain);
        CalculateCellAlgorithm algorithm;
        std::unique_ptr<Grid> fast(algorithm.StepTwo_CalcDiffVectors(&param, reflexes.get(), nullptr));
        ASSERT_TRUE(fast);
        expectSameGrid(*plain, *fast);

        ClusteringOutput plainClusters, fastClusters;
        const double plainSeconds =
            algorithm.StepThree_Clustering(&param, plain.get(), &plainClusters.clusters, &plainClusters.noise);
        const double fastSeconds =
            algorithm.StepThree_Clustering(&param, fast.get(), &fastClusters.clusters, &fastClusters.noise);
        EXPECT_EQ(fastSeconds < 0, plainSeconds < 0);
        expectSameGrid(*plain, *fast);  // the labels too
        expectSameClusters(plainClusters, fastClusters);

        ClusterPoint<double> a[2], b[2], c[2];
        for (int road = 0; road < 2; ++road) {
            auto& clusters = road == 0 ? plainClusters.clusters : fastClusters.clusters;
            ClusterPoint<double> x(3, -1), y(3, -1), z(3, -1);
            algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &clusters, &x, &y, &z);
            a[road] = ClusterPoint<double>(3, -1);
            b[road] = ClusterPoint<double>(3, -1);
            c[road] = ClusterPoint<double>(3, -1);
            algorithm.StepFive_CalculateNiggliCell(&param, &x, &y, &z, &a[road], &b[road], &c[road]);
            algorithm.StepSix_Refinement(&param, &clusters, &a[road], &b[road], &c[road]);
        }
        EXPECT_TRUE(a[1].isEqual(&a[0]) && b[1].isEqual(&b[0]) && c[1].isEqual(&c[0])) << "the same cell";
    }
}

TEST(CellStepsTwoAndThree, AGridFromCoordinatesLaysOutPointsOutsideItAsTheListDid)
{
    // Two vectors beyond the maximum corner fall into no cube and follow the others in their order.
    const std::vector<Vec> coordinates = {{1, 1, 1}, {50, 0, 0}, {4, 2, 1}, {0, 60, 0}, {2, 2, 2}};
    PointList<ClusterPoint<double>> list;
    for (const Vec& v : coordinates)
        list.add(v[0], v[1], v[2]);
    const double minCorner[3] = {0, 0, 0}, maxCorner[3] = {9, 9, 9};
    KRVLogger::getInstance();  // its first construction writes to standard output too
    testing::internal::CaptureStdout();
    Grid plain(&list.raw, minCorner, maxCorner, 3);
    Grid fast(coordinates, minCorner, maxCorner, 3);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "== -1\n== -1\n== -1\n== -1\n");
    expectSameGrid(plain, fast);
    EXPECT_EQ(fast.getNumberOfPointsInCubes(), 3);
}

}  // namespace

// The progress of steps two and three comes from inside their loops (the pairs, the grid, the
// clustering), rises to the end, and changes nothing of what they give.
TEST(CellStepsTwoAndThree, ReportFromInsideTheirLoopsAndGiveWhatTheyGaveWithout)
{
    const StepsInput inputs[] = {
        {"lattice, half space", [] { return latticeInSphere(3, 0.4); }, true},
        {"lattice, full space", [] { return latticeInSphere(4, 0.4); }, false},
        {"piled up", piledUpVectors, true},
    };
    const auto expectRisingFromInside = [](const ProgressRecorder& progress, long least) {
        EXPECT_EQ(progress.labels, std::vector<std::string>{" "});
        EXPECT_EQ(progress.steps(), CalculateCellAlgorithm::kProgressSteps);
        ASSERT_FALSE(progress.updates.empty());
        EXPECT_EQ(progress.updates.back(), CalculateCellAlgorithm::kProgressSteps);
        EXPECT_TRUE(std::is_sorted(progress.updates.begin(), progress.updates.end()) &&
                    std::adjacent_find(progress.updates.begin(), progress.updates.end()) == progress.updates.end())
            << "each step once, rising";
        EXPECT_GE(long(progress.updates.size()), least);
    };
    for (const StepsInput& input : inputs) {
        SCOPED_TRACE(input.name);
        std::unique_ptr<ReflexVector> reflexes(differentialReflexesAt(input.centres()));
        Parameter param = parameterFor(input);

        CalculateCellAlgorithm unobserved;
        std::unique_ptr<Grid> without(unobserved.StepTwo_CalcDiffVectors(&param, reflexes.get(), nullptr));
        ASSERT_TRUE(without);
        ClusteringOutput withoutClusters;
        unobserved.StepThree_Clustering(&param, without.get(), &withoutClusters.clusters, &withoutClusters.noise);

        CalculateCellAlgorithm observed;
        ProgressRecorder pairsAndGrid;
        observed.registerObserver(&pairsAndGrid);
        std::unique_ptr<Grid> with(observed.StepTwo_CalcDiffVectors(&param, reflexes.get(), nullptr));
        ASSERT_TRUE(with);
        expectRisingFromInside(pairsAndGrid, 50);
        ProgressRecorder clustering;
        observed.registerObserver(&clustering);
        ClusteringOutput withClusters;
        observed.StepThree_Clustering(&param, with.get(), &withClusters.clusters, &withClusters.noise);
        expectRisingFromInside(clustering, 10);

        expectSameGrid(*without, *with);
        expectSameClusters(withoutClusters, withClusters);
    }
}
