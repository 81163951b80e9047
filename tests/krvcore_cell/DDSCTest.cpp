#include "krvcore/cell/DDSC.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ClusteringTestSupport.h"
#include "krvcore/cell/DBSCAN.h"
#include "support/LogRecorder.h"

namespace {

using DP = ClusterPointDDSC<double>;
using DdscGrid = CubicGrid<DP>;

// One large cube holds every point, so the grid keeps the order in which they were given.
std::unique_ptr<DdscGrid> oneCubeGrid(PointList<DP>& list)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {100, 100, 100};
    return std::make_unique<DdscGrid>(&list.raw, lo, hi, 100);
}

int clusterHolding(const ClusteringOutput& out, double x, double y, double z)
{
    const double v[3] = {x, y, z};
    Point<double> p(v, 3);
    for (const auto* c : out.clusters)
        for (int i = 0; i < c->getNumberOfPoints(); ++i)
            if (c->getPointAt(i)->isEqual(&p))
                return c->getClusterID();
    return -1;
}

}  // namespace

TEST(DDSC, BadParametersAreReplacedByTheDefaults)
{
    // 70 points within a radius 1 and, far off, 30 more: with eps 3 and minPts 60 the first
    // group is one cluster and the second is noise.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-0.55, 0.55);
    PointList<DP> list;
    for (int i = 0; i < 70; ++i)
        list.add(20 + u(rng), 20 + u(rng), 20 + u(rng));
    for (int i = 0; i < 30; ++i)
        list.add(60 + u(rng), 60 + u(rng), 60 + u(rng));
    auto grid = oneCubeGrid(list);
    LogRecorder log;
    ClusteringOutput out;
    DDSC().clustering(grid.get(), -1.0, 0, 0.5, &out.clusters, &out.noise);
    EXPECT_TRUE(log.contains("Parameter eps must be positiv. Use default parameter now.", KRV::Warning));
    EXPECT_TRUE(log.contains("Parameter minPts must be bigger then 1. Use default parameter now.", KRV::Warning));
    EXPECT_TRUE(log.contains("Parameter alpha must be bigger then 1. Use default parameter now.", KRV::Warning));
    ASSERT_EQ(out.clusters.size(), 1u);
    EXPECT_EQ(out.clusters[0]->getNumberOfPoints(), 70);
    EXPECT_EQ(out.noise.size(), 30u);
    EXPECT_TRUE(log.contains("fill cluster", KRV::Debug));
    // Every point examined carries its neighbourhood size: the whole first group.
    for (const DP* p : *grid->getPoints())
        EXPECT_EQ(p->getSizeOfNeighbourhood(), p->getData(0) < 40 ? 70 : 30);
}

TEST(DDSC, RefusalsLeaveTheOutputLists)
{
    PointList<DP> one;
    one.add(1, 1, 1);
    auto single = oneCubeGrid(one);
    PointList<DP> two;
    two.add(1, 1, 1);
    two.add(1.5, 1, 1);
    auto pair = oneCubeGrid(two);

    struct Case {
        DdscGrid* grid;
        bool nullClusters, nullNoise;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, false, false, "No data given for DDSC clustering."},
        {single.get(), false, false, "Not enough points given for DDSC clustering."},
        {pair.get(), true, false, "No cluster vector given for DDSC clustering."},
        {pair.get(), false, true, "No noise vector given for DDSC clustering."},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        ClusteringOutput out;
        const double v[3] = {9, 9, 9};
        out.noise.push_back(new ClusterPoint<double>(v, 3, 0));
        DDSC().clustering(c.grid, 1.0, 2, 2.0, c.nullClusters ? nullptr : &out.clusters,
                          c.nullNoise ? nullptr : &out.noise);
        EXPECT_TRUE(log.contains(c.message, KRV::Error)) << c.message;
        EXPECT_EQ(out.noise.size(), 1u) << c.message;
        EXPECT_TRUE(out.clusters.empty()) << c.message;
    }
}

TEST(DDSC, NoiseStartDoesNotUseALabel)
{
    PointList<DP> list;
    list.add(2, 2, 2);  // visited first, alone
    for (int i = 0; i < 5; ++i)
        list.add(20 + 0.2 * i, 20, 20);
    auto grid = oneCubeGrid(list);
    ClusteringOutput out;
    DDSC().clustering(grid.get(), 1.0, 3, 2.0, &out.clusters, &out.noise);
    ASSERT_EQ(out.noise.size(), 1u);
    EXPECT_EQ(out.noise[0]->getData(0), 2.0);
    ASSERT_EQ(out.clusters.size(), 1u);
    EXPECT_EQ(out.clusters[0]->getClusterID(), 0);
    EXPECT_EQ(out.clusters[0]->getNumberOfPoints(), 5);
}

TEST(DDSC, HalfRadiusNeighboursOfACoreStartJoinWhateverTheyWere)
{
    // X is visited first and has only P within eps: noise. P, visited next, is a core point
    // (its dense side lies away from X), and X within eps / 2 of P joins P's cluster. The
    // dense points lie beyond eps / 2 of P and are reached from no seed of it: they start a
    // cluster of their own.
    PointList<DP> list;
    list.add(10.0, 10, 10);  // X
    list.add(10.4, 10, 10);  // P, 0.4 from X
    for (int i = 0; i < 6; ++i)
        list.add(11.05 + 0.05 * i, 10, 10);  // 0.65 .. 0.9 from P, 1.05 .. 1.3 from X
    auto grid = oneCubeGrid(list);
    ClusteringOutput out;
    DDSC().clustering(grid.get(), 1.0, 4, 2.0, &out.clusters, &out.noise);
    EXPECT_TRUE(out.noise.empty());
    ASSERT_EQ(out.clusters.size(), 2u);
    EXPECT_EQ(clusterHolding(out, 10.0, 10, 10), 0);
    EXPECT_EQ(clusterHolding(out, 10.4, 10, 10), 0);
    EXPECT_EQ(out.clusters[0]->getNumberOfPoints(), 2);
    EXPECT_EQ(clusterHolding(out, 11.05, 10, 10), 1);
    EXPECT_EQ(grid->getPoint(0)->getSizeOfNeighbourhood(), 2);  // X was measured, then relabelled
}

TEST(DDSC, ADensityStepEndsTheGrowthThatDBSCANWouldContinue)
{
    // A dense run (spacing 0.1) followed by a sparse run (spacing 0.4) on one line. Each
    // sparse point has 5 points within eps 1, so DBSCAN with minPts 3 joins everything. In
    // DDSC the homogeneity test stops the dense cluster at the step: the far sparse points
    // form a cluster of their own.
    PointList<DP> dense;
    PointList<ClusterPoint<double>> same;
    auto add = [&](double x) {
        dense.add(x, 10, 10);
        same.add(x, 10, 10);
    };
    for (int i = 0; i <= 40; ++i)
        add(10.0 + 0.1 * i);  // 10 .. 14
    for (int i = 1; i <= 25; ++i)
        add(14.0 + 0.4 * i);  // 14.4 .. 24
    auto grid = oneCubeGrid(dense);
    const double lo[3] = {0, 0, 0}, hi[3] = {100, 100, 100};
    CubicGrid<ClusterPoint<double>> dbscanGrid(&same.raw, lo, hi, 100);

    ClusteringOutput db;
    DBSCAN().cluster(&dbscanGrid, 1.0, 3, &db.clusters, &db.noise);
    ASSERT_EQ(db.clusters.size(), 1u);

    ClusteringOutput out;
    DDSC().clustering(grid.get(), 1.0, 3, 2.0, &out.clusters, &out.noise);
    EXPECT_TRUE(out.noise.empty());
    ASSERT_GE(out.clusters.size(), 2u);
    const int denseCluster = clusterHolding(out, 12.0, 10, 10);
    EXPECT_EQ(clusterHolding(out, 10.0, 10, 10), denseCluster);
    EXPECT_EQ(clusterHolding(out, 14.0, 10, 10), denseCluster);
    EXPECT_NE(clusterHolding(out, 24.0, 10, 10), denseCluster);
    EXPECT_NE(clusterHolding(out, 20.0, 10, 10), denseCluster);
}

TEST(DDSC, UniformDensityGrowsOneCluster)
{
    // A cubic lattice of spacing 0.5, 8 x 8 x 8 points: every neighbourhood holds points of
    // similar density, so one cluster takes them all.
    PointList<DP> list;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                list.add(5 + 0.5 * i, 5 + 0.5 * j, 5 + 0.5 * k);
    auto grid = oneCubeGrid(list);
    ClusteringOutput out;
    DDSC().clustering(grid.get(), 1.2, 5, 2.0, &out.clusters, &out.noise);
    EXPECT_TRUE(out.noise.empty());
    ASSERT_EQ(out.clusters.size(), 1u);
    EXPECT_EQ(out.clusters[0]->getNumberOfPoints(), 512);
}
