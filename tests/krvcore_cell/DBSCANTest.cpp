#include "krvcore/cell/DBSCAN.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ClusteringTestSupport.h"
#include "support/LogRecorder.h"

namespace {

using CP = ClusterPoint<double>;
using Grid = CubicGrid<CP>;
using Key = std::array<double, 3>;

Key keyOf(const Point<double>* p)
{
    return {p->getData(0), p->getData(1), p->getData(2)};
}

// Textbook DBSCAN on brute-force neighbourhoods (distance strictly below eps, the point
// itself included): core points, the clusters as connected components of core points,
// and the noise points (neither core nor within eps of a core point).
struct Reference {
    std::vector<Key> points;
    std::vector<bool> core;
    std::vector<int> component;  // of core points, -1 otherwise
    std::set<Key> noise;

    Reference(const std::vector<CP*>& given, double eps, int minPts)
    {
        for (const CP* p : given)
            points.push_back(keyOf(p));
        const std::size_t n = points.size();
        std::vector<std::vector<std::size_t>> near(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (distance3(points[i].data(), points[j].data(), 3) < eps)
                    near[i].push_back(j);
        core.assign(n, false);
        for (std::size_t i = 0; i < n; ++i)
            core[i] = int(near[i].size()) >= minPts;
        component.assign(n, -1);
        int next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!core[i] || component[i] >= 0)
                continue;
            std::vector<std::size_t> stack{i};
            component[i] = next;
            while (!stack.empty()) {
                const std::size_t c = stack.back();
                stack.pop_back();
                for (std::size_t j : near[c])
                    if (core[j] && component[j] < 0) {
                        component[j] = next;
                        stack.push_back(j);
                    }
            }
            ++next;
        }
        for (std::size_t i = 0; i < n; ++i) {
            bool reached = core[i];
            for (std::size_t j : near[i])
                reached = reached || core[j];
            if (!reached)
                noise.insert(points[i]);
        }
    }

    int componentOf(const Key& k) const
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i] == k)
                return core[i] ? component[i] : -1;
        return -2;
    }
};

// Seeded blobs in the positive octant with scattered noise, coordinates distinct.
PointList<CP> blobsWithNoise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> spread(0.0, 0.6);
    std::uniform_real_distribution<double> box(0.0, 40.0);
    PointList<CP> list;
    const double centres[4][3] = {{8, 8, 8}, {30, 10, 20}, {12, 30, 30}, {13.5, 8, 8}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 40; ++i)
            list.add(centres[c][0] + spread(rng), centres[c][1] + spread(rng), centres[c][2] + spread(rng));
    for (int i = 0; i < 60; ++i)
        list.add(box(rng), box(rng), box(rng));
    return list;
}

// Keeps only the errors: the many clusters of a large run log a trace line each.
struct ErrorRecorder : KRVLogObserver {
    ErrorRecorder() { KRVLogger::getInstance()->registerObserver(this); }
    ~ErrorRecorder() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType) override
    {
        if (type == KRV::Error)
            errors.push_back(text);
    }
    std::vector<std::string> errors;
};

std::vector<short> labels(Grid& grid)
{
    std::vector<short> out;
    for (const CP* p : *grid.getPoints())
        out.push_back(p->getClusterID());
    return out;
}

}  // namespace

TEST(DBSCAN, BlobsAndNoiseAgreeWithAPlainReference)
{
    struct Case {
        unsigned seed;
        double eps;
        int minPts;
    };
    const Case cases[] = {{1, 1.5, 5}, {2, 2.0, 4}, {3, 1.2, 8}, {4, 3.0, 3}};
    for (const Case& c : cases) {
        PointList<CP> list = blobsWithNoise(c.seed);
        auto gridOwner = enclosingGrid(list.raw, 3);
        Grid& grid = *gridOwner;
        const Reference ref(*grid.getPoints(), c.eps, c.minPts);
        ClusteringOutput out;
        DBSCAN().cluster(&grid, c.eps, c.minPts, &out.clusters, &out.noise);

        std::set<Key> noise;
        for (const CP* p : out.noise) {
            EXPECT_EQ(p->getClusterID(), 0);
            noise.insert(keyOf(p));
        }
        EXPECT_EQ(noise, ref.noise) << c.seed;

        // Each cluster: ids 0, 1, ...; its core points one reference component; each border
        // point within eps of a core point of the same cluster.
        std::set<int> componentsSeen;
        std::size_t pointsInClusters = 0;
        for (std::size_t k = 0; k < out.clusters.size(); ++k) {
            const Cluster<Point<double>>* cl = out.clusters[k];
            EXPECT_EQ(cl->getClusterID(), int(k));
            std::set<int> components;
            std::vector<Key> cores, borders;
            for (int i = 0; i < cl->getNumberOfPoints(); ++i) {
                const Key key = keyOf(cl->getPointAt(i));
                const int comp = ref.componentOf(key);
                ASSERT_NE(comp, -2);
                if (comp >= 0) {
                    components.insert(comp);
                    cores.push_back(key);
                } else {
                    borders.push_back(key);
                }
            }
            pointsInClusters += std::size_t(cl->getNumberOfPoints());
            ASSERT_EQ(components.size(), 1u) << "cluster " << k;
            EXPECT_TRUE(componentsSeen.insert(*components.begin()).second);
            for (const Key& b : borders) {
                bool adjacent = false;
                for (const Key& core : cores)
                    adjacent = adjacent || distance3(b.data(), core.data(), 3) < c.eps;
                EXPECT_TRUE(adjacent);
            }
        }
        int referenceComponents = 0;
        for (int comp : ref.component)
            referenceComponents = std::max(referenceComponents, comp + 1);
        EXPECT_EQ(int(componentsSeen.size()), referenceComponents) << c.seed;
        EXPECT_EQ(pointsInClusters + out.noise.size(), list.raw.size());
        for (short id : labels(grid))
            EXPECT_GE(id, 0);
    }
}

TEST(DBSCAN, FivePointsOnALine)
{
    struct Case {
        int minPts;
        std::size_t clusters;
        std::size_t noise;
    };
    // eps 1.5: the ends see two points, the inner three see three.
    const Case cases[] = {{1, 1, 0}, {3, 1, 0}, {4, 0, 5}};
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            PointList<CP> list;
            for (int i = 0; i < 5; ++i)
                list.add(reversed ? 4.0 - i : double(i), 0.0, 0.0);
            auto gridOwner = enclosingGrid(list.raw, 3);
            Grid& grid = *gridOwner;
            ClusteringOutput out;
            DBSCAN().cluster(&grid, 1.5, c.minPts, &out.clusters, &out.noise);
            ASSERT_EQ(out.clusters.size(), c.clusters) << c.minPts;
            ASSERT_EQ(out.noise.size(), c.noise) << c.minPts;
            if (c.clusters == 1) {
                EXPECT_EQ(out.clusters[0]->getClusterID(), 0);
                EXPECT_EQ(out.clusters[0]->getNumberOfPoints(), 5);
            }
            for (const CP* p : out.noise)
                EXPECT_EQ(p->getClusterID(), 0);
        }
    }
}

// A cluster grows through a point that has exactly minPts neighbours (itself included) when the
// expansion reaches it: that point is a core point, and what lies only within its reach joins the
// cluster. With one neighbour fewer it is a border point and the growth stops there.
TEST(DBSCAN, APointWithExactlyMinPtsNeighboursCarriesTheClusterOn)
{
    // eps 1.3, minPts 4, on a line: a head of four points 0.5 apart (its inner three are core
    // points), then P 1.2 after it with E 1.2 beyond it and Q beside it (0.6 off the line, 1.34 from
    // the head and from E). P sees the head's last point, itself, E and Q: exactly 4. E and Q see
    // two points each, so only P can bring them into the cluster.
    struct Case {
        const char* what;
        bool withQ;
        std::set<Key> cluster;
        std::set<Key> noise;
    };
    // (The grid is laid from the origin: the line runs at y = z = 2.)
    const Key h0{0.5, 2, 2}, h1{1, 2, 2}, h2{1.5, 2, 2}, h3{2, 2, 2}, P{3.2, 2, 2}, E{4.4, 2, 2}, Q{3.2, 2.6, 2};
    const Case cases[] = {
        {"P with exactly minPts neighbours", true, {h0, h1, h2, h3, P, E, Q}, {}},
        {"P with one neighbour fewer", false, {h0, h1, h2, h3, P}, {E}},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed order" : ""));
            std::vector<Key> keys = {h0, h1, h2, h3, P, E};
            if (c.withQ)
                keys.push_back(Q);
            if (reversed)
                std::reverse(keys.begin(), keys.end());
            PointList<CP> list;
            for (const Key& k : keys)
                list.add(k[0], k[1], k[2]);
            auto gridOwner = enclosingGrid(list.raw, 3);
            ClusteringOutput out;
            DBSCAN().cluster(gridOwner.get(), 1.3, 4, &out.clusters, &out.noise);
            ASSERT_EQ(out.clusters.size(), 1u);
            std::set<Key> members, noise;
            for (int i = 0; i < out.clusters[0]->getNumberOfPoints(); ++i)
                members.insert(keyOf(out.clusters[0]->getPointAt(i)));
            for (const CP* p : out.noise)
                noise.insert(keyOf(p));
            EXPECT_EQ(members, c.cluster);
            EXPECT_EQ(noise, c.noise);
        }
    }
}

TEST(DBSCAN, MinPtsOneMakesIsolatedPointsClustersOfOne)
{
    PointList<CP> list;
    list.add(1, 1, 1);
    list.add(10, 1, 1);
    list.add(10.5, 1, 1);
    auto gridOwner = enclosingGrid(list.raw, 3);
    Grid& grid = *gridOwner;
    ClusteringOutput out;
    DBSCAN().cluster(&grid, 1.0, 1, &out.clusters, &out.noise);
    EXPECT_TRUE(out.noise.empty());
    ASSERT_EQ(out.clusters.size(), 2u);
    EXPECT_EQ(out.clusters[0]->getNumberOfPoints() + out.clusters[1]->getNumberOfPoints(), 3);
}

TEST(DBSCAN, DistanceOfExactlyEpsIsNoNeighbour)
{
    struct Case {
        double gap;
        std::size_t clusters;
    };
    const Case cases[] = {{1.0, 0}, {0.999999, 1}};
    for (const Case& c : cases) {
        PointList<CP> list;
        list.add(2.0, 2.0, 2.0);
        list.add(2.0, 2.0 + c.gap, 2.0);
        auto gridOwner = enclosingGrid(list.raw, 3);
        Grid& grid = *gridOwner;
        ClusteringOutput out;
        DBSCAN().cluster(&grid, 1.0, 2, &out.clusters, &out.noise);
        EXPECT_EQ(out.clusters.size(), c.clusters) << c.gap;
        EXPECT_EQ(out.noise.size(), 2 - 2 * c.clusters) << c.gap;
    }
}

TEST(DBSCAN, BadParametersLeaveEverythingUntouched)
{
    PointList<CP> list;
    list.add(1, 1, 1);
    list.add(1.5, 1, 1);
    auto gridOwner = enclosingGrid(list.raw, 3);
    Grid& grid = *gridOwner;
    grid.getPoint(0)->setClusterID(7);
    PointList<CP> none;
    Grid empty(&none.raw, 3);  // no points: no cubes

    struct Case {
        const char* what;
        Grid* grid;
        double eps;
        int minPts;
        bool nullClusters;
        bool nullNoise;
    };
    const Case cases[] = {
        {"eps 0", &grid, 0.0, 2, false, false},
        {"eps negative", &grid, -1.0, 2, false, false},
        {"eps NaN", &grid, std::numeric_limits<double>::quiet_NaN(), 2, false, false},
        {"minPts 0", &grid, 1.0, 0, false, false},
        {"null grid", nullptr, 1.0, 2, false, false},
        {"empty grid", &empty, 1.0, 2, false, false},
        {"null clusters", &grid, 1.0, 2, true, false},
        {"null noise", &grid, 1.0, 2, false, true},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        ClusteringOutput out;
        const double v[3] = {9, 9, 9};
        out.noise.push_back(new CP(v, 3, 0));
        out.clusters.push_back(new Cluster<Point<double>>(out.noise[0], 3));
        DBSCAN().cluster(c.grid, c.eps, c.minPts, c.nullClusters ? nullptr : &out.clusters,
                         c.nullNoise ? nullptr : &out.noise);
        EXPECT_TRUE(log.contains("Parameter for DBSCAN are not correct.", KRV::Error)) << c.what;
        ASSERT_EQ(out.noise.size(), 1u) << c.what;
        ASSERT_EQ(out.clusters.size(), 1u) << c.what;
        EXPECT_EQ(out.clusters[0]->getClusterID(), 3);
        EXPECT_EQ(grid.getPoint(0)->getClusterID(), 7) << c.what;
    }
}

TEST(DBSCAN, RerunGivesTheSameResult)
{
    PointList<CP> list = blobsWithNoise(9);
    auto gridOwner = enclosingGrid(list.raw, 3);
    Grid& grid = *gridOwner;
    ClusteringOutput first, second;
    DBSCAN().cluster(&grid, 1.5, 5, &first.clusters, &first.noise);
    const std::vector<short> firstLabels = labels(grid);
    // Labels left by another run must not leak into the next.
    for (CP* p : *grid.getPoints())
        p->setClusterID(3);
    DBSCAN().cluster(&grid, 1.5, 5, &second.clusters, &second.noise);
    EXPECT_EQ(labels(grid), firstLabels);
    ASSERT_EQ(first.clusters.size(), second.clusters.size());
    ASSERT_EQ(first.noise.size(), second.noise.size());
    for (std::size_t k = 0; k < first.clusters.size(); ++k) {
        ASSERT_EQ(first.clusters[k]->getNumberOfPoints(), second.clusters[k]->getNumberOfPoints());
        for (int i = 0; i < first.clusters[k]->getNumberOfPoints(); ++i)
            EXPECT_TRUE(first.clusters[k]->getPointAt(i)->isEqual(second.clusters[k]->getPointAt(i)));
    }
    for (std::size_t i = 0; i < first.noise.size(); ++i)
        EXPECT_TRUE(first.noise[i]->isEqual(second.noise[i]));
}

TEST(DBSCAN, MoreClustersThanLabelsFailWithEmptyLists)
{
    // Pairs of points 0.5 apart on a lattice of spacing 4: with eps 1 and minPts 2 each pair is
    // a cluster of its own. Points that stay noise after the last label need no label.
    struct Case {
        int pairs;
        bool fails;
    };
    const Case cases[] = {{32767, false}, {32768, true}};
    for (const Case& c : cases) {
        PointList<CP> list;
        for (int i = 0; i < c.pairs; ++i) {
            const double x = 4.0 * (i % 32), y = 4.0 * ((i / 32) % 32), z = 4.0 * (i / 1024);
            list.add(x, y, z);
            list.add(x + 0.5, y, z);
        }
        list.add(0.0, 0.0, 200.0);  // noise, visited last (largest z)
        auto gridOwner = enclosingGrid(list.raw, 4);
        Grid& grid = *gridOwner;
        ErrorRecorder log;
        ClusteringOutput out;
        DBSCAN().cluster(&grid, 1.0, 2, &out.clusters, &out.noise);
        if (c.fails) {
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].find("32767"), std::string::npos);
            EXPECT_TRUE(out.clusters.empty());
            EXPECT_TRUE(out.noise.empty());
        } else {
            EXPECT_TRUE(log.errors.empty());
            ASSERT_EQ(out.clusters.size(), std::size_t(c.pairs));
            EXPECT_EQ(out.clusters.back()->getClusterID(), 32766);
            ASSERT_EQ(out.noise.size(), 1u);
            EXPECT_EQ(out.noise[0]->getData(2), 200.0);
        }
    }
}
