#include "krvcore/cell/DBSCAN.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ClusteringTestSupport.h"
#include "krvcore/cell/DensityCells.h"
#include "support/LogRecorder.h"
#include "support/ProgressRecorder.h"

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

namespace {

// The clustering exactly as the algorithm reads, on the grid's own neighbourhoods: the plain
// version that the near-linear one must match label for label.
bool plainExpand(Grid& grid, CP* point, short label, double eps, int minPts)
{
    std::vector<CP*> seeds;
    grid.getNeighborhood(point, eps, &seeds);
    if (int(seeds.size()) < minPts) {
        point->setClusterID(0);
        return false;
    }
    for (CP* s : seeds)
        s->setClusterID(label);
    seeds.erase(std::remove_if(seeds.begin(), seeds.end(), [point](CP* s) { return s->isEqual(point); }),
                seeds.end());
    std::vector<CP*> reached;
    for (std::size_t front = 0; front < seeds.size(); ++front) {
        grid.getNeighborhood(seeds[front], eps, &reached);
        if (int(reached.size()) < minPts)
            continue;
        for (CP* r : reached) {
            if (r->getClusterID() == -1) {
                seeds.push_back(r);
                r->setClusterID(label);
            } else if (r->getClusterID() == 0) {
                r->setClusterID(label);
            }
        }
    }
    return true;
}

std::vector<short> plainLabels(Grid& grid, double eps, int minPts)
{
    for (CP* p : *grid.getPoints())
        p->setClusterID(-1);
    short next = 1;
    for (CP* p : *grid.getPoints())
        if (p->getClusterID() == -1 && plainExpand(grid, p, next, eps, minPts))
            ++next;
    return labels(grid);
}

// Runs both on one grid and compares every label and both output lists, in order.
void expectSameAsPlain(Grid& grid, double eps, int minPts, const std::string& what)
{
    const std::vector<short> expected = plainLabels(grid, eps, minPts);
    ClusteringOutput out;
    DBSCAN().cluster(&grid, eps, minPts, &out.clusters, &out.noise);
    ASSERT_EQ(labels(grid), expected) << what;

    short last = 0;
    for (short id : expected)
        last = std::max(last, id);
    ASSERT_EQ(out.clusters.size(), std::size_t(last)) << what;
    std::size_t noiseAt = 0;
    std::vector<int> filled(out.clusters.size(), 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CP* p = grid.getPoint(int(i));
        if (expected[i] == 0) {
            ASSERT_LT(noiseAt, out.noise.size()) << what;
            EXPECT_TRUE(out.noise[noiseAt++]->isEqual(p)) << what;
        } else {
            const std::size_t k = std::size_t(expected[i] - 1);
            ASSERT_LT(filled[k], out.clusters[k]->getNumberOfPoints()) << what;
            EXPECT_TRUE(out.clusters[k]->getPointAt(filled[k]++)->isEqual(p)) << what;
        }
    }
    EXPECT_EQ(noiseAt, out.noise.size()) << what;
    for (std::size_t k = 0; k < out.clusters.size(); ++k) {
        EXPECT_EQ(out.clusters[k]->getClusterID(), int(k)) << what;
        EXPECT_EQ(filled[k], out.clusters[k]->getNumberOfPoints()) << what;
    }
}

// Reflections of an oblique lattice and the difference vectors of their pairs (half space):
// vectors pile up on the lattice vectors, as in the cell determination.
PointList<CP> latticeDifferences(unsigned seed, double jitter, int range)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, jitter);
    std::vector<std::array<double, 3>> refl;
    for (int h = -range; h <= range; ++h)
        for (int k = -range; k <= range; ++k)
            for (int l = -range; l <= range; ++l)
                refl.push_back({7.1 * h + 0.5 * k + 0.2 * l + noise(rng), 0.3 * h + 8.3 * k + 0.6 * l + noise(rng),
                                0.2 * h - 0.4 * k + 9.7 * l + noise(rng)});
    PointList<CP> list;
    for (std::size_t i = 0; i < refl.size(); ++i)
        for (std::size_t j = i + 1; j < refl.size(); ++j) {
            double d[3] = {refl[j][0] - refl[i][0], refl[j][1] - refl[i][1], refl[j][2] - refl[i][2]};
            if (d[0] < 0 || (d[0] == 0 && (d[1] < 0 || (d[1] == 0 && d[2] < 0))))
                for (double& x : d)
                    x = -x;
            list.add(d[0], d[1], d[2]);
        }
    return list;
}

}  // namespace

TEST(DBSCAN, NearLinearLabelsEqualThePlainExpansion)
{
    struct Case {
        const char* what;
        std::function<PointList<CP>()> make;
        int edge;
        double eps;
        int minPts;
    };
    const auto uniform = [](unsigned seed, int n, double size) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, size);
        PointList<CP> list;
        for (int i = 0; i < n; ++i)
            list.add(u(rng), u(rng), u(rng));
        return list;
    };
    // Points on a cubic lattice of spacing eps: every distance a tie at exactly eps, or
    // sqrt(2) eps, nothing below eps but the point itself and its duplicates.
    const auto ties = [](double spacing, int copies) {
        PointList<CP> list;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y)
                for (int z = 0; z < 6; ++z)
                    for (int c = 0; c < copies; ++c)
                        list.add(x * spacing, y * spacing, z * spacing);
        return list;
    };
    // Plateaus: many exact duplicates of a few positions, some of them fewer than minPts.
    const auto plateaus = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 12.0);
        std::uniform_int_distribution<int> copies(1, 30);
        PointList<CP> list;
        for (int k = 0; k < 40; ++k) {
            const double x = u(rng), y = u(rng), z = u(rng);
            for (int c = copies(rng); c > 0; --c)
                list.add(x, y, z);
        }
        return list;
    };
    // Points on the faces of the fine cells and of the grid's cubes.
    const auto onEdges = [](double step) {
        PointList<CP> list;
        for (int x = 0; x < 14; ++x)
            for (int y = 0; y < 5; ++y)
                for (int z = 0; z < 5; ++z)
                    list.add(x * step, y * step, z * step);
        return list;
    };
    const Case cases[] = {
        {"uniform sparse", [&] { return uniform(1, 1500, 40.0); }, 3, 3.0, 4},
        {"uniform dense", [&] { return uniform(2, 3000, 15.0); }, 3, 1.5, 10},
        {"uniform, eps above the edge", [&] { return uniform(3, 2000, 20.0); }, 2, 3.7, 8},
        {"uniform, eps below the edge", [&] { return uniform(4, 2000, 20.0); }, 8, 1.1, 3},
        {"uniform, minPts 1", [&] { return uniform(5, 800, 20.0); }, 3, 1.0, 1},
        {"uniform, minPts above every count", [&] { return uniform(6, 800, 10.0); }, 3, 2.0, 500},
        {"lattice piles, defaults", [] { return latticeDifferences(7, 0.3, 3); }, 3, 3.0, 20},
        {"lattice piles, small minPts", [] { return latticeDifferences(8, 0.4, 3); }, 3, 3.0, 4},
        {"lattice piles, exact positions", [] { return latticeDifferences(9, 0.0, 2); }, 3, 3.0, 10},
        // As the clustering again with doubled minimum points has it: many points fall short of
        // minPts by a few neighbours, or reach it only with the last ones.
        {"lattice piles, minPts near the counts", [] { return latticeDifferences(7, 0.3, 3); }, 3, 3.0, 160},
        {"uniform dense, minPts near the counts", [&] { return uniform(2, 3000, 15.0); }, 3, 1.5, 13},
        {"ties at exactly eps", [&] { return ties(1.5, 1); }, 3, 1.5, 1},
        {"ties with duplicates", [&] { return ties(1.5, 3); }, 3, 1.5, 3},
        {"ties on the edge", [&] { return ties(3.0, 2); }, 3, 3.0, 2},
        {"plateaus", [&] { return plateaus(10); }, 3, 1.0, 12},
        {"plateaus, wide", [&] { return plateaus(11); }, 3, 4.0, 40},
        {"fine-cell faces", [&] { return onEdges(3.0 / std::sqrt(3.0)); }, 3, 3.0, 7},
        {"cube faces", [&] { return onEdges(1.0); }, 1, 1.0000000000000002, 6},
        {"half cell faces", [&] { return onEdges(0.5 * 2.0 / std::sqrt(3.0)); }, 3, 2.0, 9},
    };
    for (const Case& c : cases) {
        PointList<CP> list = c.make();
        auto grid = enclosingGrid(list.raw, c.edge);
        expectSameAsPlain(*grid, c.eps, c.minPts, c.what);
    }
}

TEST(DBSCAN, NearLinearLabelsEqualThePlainExpansionOnUnusualGrids)
{
    // Two dimensions.
    {
        std::mt19937 rng(12);
        std::uniform_real_distribution<double> u(0.0, 30.0);
        PointList<CP> list;
        for (int i = 0; i < 1500; ++i)
            list.add2(u(rng), u(rng));
        auto grid = enclosingGrid(list.raw, 3);
        expectSameAsPlain(*grid, 1.2, 5, "two dimensions");
    }
    // Far from the origin with a small eps: the cells widen and are searched point by point.
    {
        std::mt19937 rng(13);
        std::normal_distribution<double> spread(0.0, 0.4);
        PointList<CP> list;
        for (int b = 0; b < 6; ++b)
            for (int i = 0; i < 60; ++i)
                list.add(4.0e7 + b * 1.5 + spread(rng), 4.0e7 + spread(rng), 4.0e7 + b * 0.7 + spread(rng));
        auto grid = enclosingGrid(list.raw, 1000000);
        expectSameAsPlain(*grid, 0.5, 5, "far from the origin");
    }
    // A point at minus infinity lies in the first cube but is near nothing, not even itself.
    {
        PointList<CP> list = latticeDifferences(14, 0.3, 2);
        list.add(-std::numeric_limits<double>::infinity(), 1.0, 1.0);
        const double lo[3] = {-10.0, -40.0, -40.0}, hi[3] = {40.0, 40.0, 40.0};
        Grid grid(&list.raw, lo, hi, 3);
        ASSERT_EQ(grid.getNumberOfPointsInCubes(), grid.getNumberOfPoints());
        expectSameAsPlain(grid, 3.0, 5, "minus infinity");
    }
    // Points outside the cubes (the grid's corners leave out the origin): only their own
    // neighbourhoods find anything, and the plain expansion runs.
    {
        std::mt19937 rng(15);
        std::uniform_real_distribution<double> u(100.0, 110.0);
        PointList<CP> list;
        for (int i = 0; i < 400; ++i)
            list.add(u(rng), u(rng), u(rng));
        Grid grid(&list.raw, 3);
        ASSERT_LT(grid.getNumberOfPointsInCubes(), grid.getNumberOfPoints());
        expectSameAsPlain(grid, 2.0, 4, "points outside the cubes");
    }
}

TEST(DBSCAN, ContestedBorderPointEndsWhereTheLaterStartReachesIt)
{
    // On a line, eps 1, minPts 4: cluster A (cube 0) reaches the border point b = 2.5 first
    // through its core point 1.6. Cluster B (cube 1) starts from its first point in grid order;
    // when that start neighbours b, its expansion takes b over, otherwise b stays with A.
    struct Case {
        double firstOfB;
        int clusterOfB;
    };
    const Case cases[] = {{3.2, 1}, {3.6, 0}};
    for (const Case& c : cases) {
        PointList<CP> list;
        for (double x : {0.5, 0.8, 1.0, 1.3, 1.6, 2.5})
            list.add(x, 0.5, 0.5);
        list.add(c.firstOfB, 0.5, 0.5);
        for (double x : {3.2, 3.6, 3.7, 3.75, 4.0})
            if (x != c.firstOfB)
                list.add(x, 0.5, 0.5);
        auto grid = enclosingGrid(list.raw, 3);
        expectSameAsPlain(*grid, 1.0, 4, "contested border");
        ClusteringOutput out;
        DBSCAN().cluster(grid.get(), 1.0, 4, &out.clusters, &out.noise);
        ASSERT_EQ(out.clusters.size(), 2u);
        int found = -1;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < out.clusters[std::size_t(k)]->getNumberOfPoints(); ++i)
                if (out.clusters[std::size_t(k)]->getPointAt(i)->getData(0) == 2.5)
                    found = k;
        EXPECT_EQ(found, c.clusterOfB) << c.firstOfB;
    }
}

// The clustering tells how far it is from inside its passes, on the fine cells and on the plain
// expansion alike, and gives the labels, clusters and noise it gives unwatched.
TEST(DBSCAN, ReportsFromInsideAndClustersTheSame)
{
    struct Case {
        const char* name;
        std::function<PointList<CP>()> points;
        bool enclosing;  // the grid encloses the origin: the fine cells cover it
        double eps;
        int minPts;
    };
    const Case cases[] = {
        {"lattice piles on the fine cells", [] { return latticeDifferences(17, 0.3, 3); }, true, 3.0, 10},
        {"points outside the cubes, plain expansion",
         [] {
             std::mt19937 rng(18);
             std::uniform_real_distribution<double> u(100.0, 112.0);
             PointList<CP> list;
             for (int i = 0; i < 5000; ++i)
                 list.add(u(rng), u(rng), u(rng));
             return list;
         },
         false, 2.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointList<CP> list = c.points();
        std::unique_ptr<Grid> grid = c.enclosing ? enclosingGrid(list.raw, 3) : std::make_unique<Grid>(&list.raw, 3);
        ASSERT_EQ(DensityCells::covers(*grid), c.enclosing);
        DBSCAN dbscan;
        ClusteringOutput unwatched, watched;
        dbscan.cluster(grid.get(), c.eps, c.minPts, &unwatched.clusters, &unwatched.noise);
        const std::vector<short> unwatchedLabels = labels(*grid);
        WorkRecorder work;
        dbscan.cluster(grid.get(), c.eps, c.minPts, &watched.clusters, &watched.noise, work.report());
        EXPECT_TRUE(work.risesToTheWhole());
        EXPECT_GE(work.inside(), 3);
        EXPECT_EQ(labels(*grid), unwatchedLabels);
        ASSERT_EQ(watched.clusters.size(), unwatched.clusters.size());
        for (std::size_t k = 0; k < unwatched.clusters.size(); ++k)
            EXPECT_EQ(watched.clusters[k]->getNumberOfPoints(), unwatched.clusters[k]->getNumberOfPoints());
        EXPECT_EQ(watched.noise.size(), unwatched.noise.size());
    }
}
