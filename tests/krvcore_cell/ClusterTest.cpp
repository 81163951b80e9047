/*
 * Tests points that carry a cluster id, and clusters that can be trimmed by dropping a fraction of
 * their outlying points. The trimming tests first assert what isSpherical() answers, because
 * compact clusters are measured from their centre and elongated ones from their line. Points owns
 * the coordinates and lends raw pointers to the clusters, and coordinatesOf() copies a result back
 * out as plain vectors for comparison. Where messages are checked, a LogRecorder has to exist
 * before the call that writes them.
 */
#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/ClusterPointDDSC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "support/LogRecorder.h"

namespace {

// Keeps the points alive for as long as a test uses raw. Each point sits at its own heap address,
// so the pointers in raw stay valid while both vectors grow. The two vectors correspond by index,
// which is why both overloads of add() append to each.
struct Points {
    void add(double x, double y, double z)
    {
        const double v[3] = {x, y, z};
        owned.emplace_back(new Point<double>(v, 3));
        raw.push_back(owned.back().get());
    }
    void add(const std::vector<double>& v)
    {
        // The dimension is passed as an unsigned char, so the cast would wrap for a vector of more
        // than 255 coordinates.
        owned.emplace_back(new Point<double>(v.data(), static_cast<unsigned char>(v.size())));
        raw.push_back(owned.back().get());
    }
    std::vector<std::unique_ptr<Point<double>>> owned;
    std::vector<Point<double>*> raw;
};

// Returns copies in the cluster's current order, so a caller can check the order as well as the
// set of points, and a list taken earlier is not affected by a later refinement.
std::vector<std::vector<double>> coordinatesOf(const Cluster<Point<double>>& c)
{
    std::vector<std::vector<double>> out;
    for (int i = 0; i < c.getNumberOfPoints(); ++i) {
        std::vector<double> v;
        for (int k = 0; k < c.getPointAt(i)->getDimension(); ++k)
            v.push_back(c.getPointAt(i)->getData(k));
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(ClusterPoint, DefaultsAndCopies)
{
    ClusterPoint<double> p;
    EXPECT_EQ(p.getDimension(), 0);
    EXPECT_EQ(p.getClusterID(), -1);
    ClusterPointDDSC<float> d;
    EXPECT_EQ(d.getDimension(), 0);
    EXPECT_EQ(d.getClusterID(), -1);
    EXPECT_EQ(d.getSizeOfNeighbourhood(), -1);

    // Given a dimension and an id but no data, the coordinates start at zero.
    ClusterPoint<int> zero(static_cast<unsigned char>(3), short(4));
    EXPECT_EQ(zero.getDimension(), 3);
    EXPECT_EQ(zero.getData(2), 0);
    EXPECT_EQ(zero.getClusterID(), 4);

    const double v[2] = {1.5, -2};
    ClusterPoint<double> a(v, 2, 7);
    // The copy takes over the id 7 and is independent from then on. A point accepts a negative id
    // such as -300, whereas Cluster::setClusterID() ignores one.
    ClusterPoint<double> b(&a);
    a.setClusterID(-300);
    EXPECT_EQ(a.getClusterID(), -300);
    EXPECT_EQ(b.getClusterID(), 7);
    EXPECT_EQ(b.getData(0), 1.5);
}

TEST(ClusterPoint, DDSCCopyKeepsTheSixteenBitSize)
{
    const double v[3] = {1, 2, 3};
    // 70000 does not fit into 16 bits and leaves 70000 - 65536 = 4464. The stored number is
    // signed, so 40000 reads back as -25536 further down.
    ClusterPointDDSC<double> a(v, 3, 2, 70000);
    EXPECT_EQ(a.getSizeOfNeighbourhood(), 4464);
    ClusterPointDDSC<double> b(&a);
    EXPECT_EQ(b.getSizeOfNeighbourhood(), 4464);
    EXPECT_EQ(b.getClusterID(), 2);
    a.setSizeOfNeighbourhood(40000);
    EXPECT_EQ(a.getSizeOfNeighbourhood(), 40000 - 65536);
}

TEST(ClusterPoint, DDSCDistanceOrder)
{
    // p1 and p2 both lie 5 from the origin, p3 lies 1 from it. A comparison used for sorting must
    // be strict, so the equal pair has to answer false both ways round.
    const double o[3] = {0, 0, 0}, p1[3] = {3, 4, 0}, p2[3] = {0, 0, 5}, p3[3] = {1, 0, 0};
    ClusterPointDDSC<double> a(p1, 3), b(p2, 3), c(p3, 3);
    Point<double> origin(o, 3);
    a.setDistToCurrentPoint(&origin);
    b.setDistToCurrentPoint(&origin);
    c.setDistToCurrentPoint(&origin);
    EXPECT_EQ(a.getDistToCurrentPoint(), 5.0);
    EXPECT_FALSE(ClusterPointDDSC<double>::sortFunction(&a, &b));
    EXPECT_FALSE(ClusterPointDDSC<double>::sortFunction(&b, &a));
    EXPECT_TRUE(ClusterPointDDSC<double>::sortFunction(&c, &a));
    EXPECT_FALSE(ClusterPointDDSC<double>::sortFunction(&a, &c));
    // Measuring against a point of another dimension gives 0.0, which replaces the 5.0 from
    // before.
    Point<double> flat(o, 2);
    a.setDistToCurrentPoint(&flat);
    EXPECT_EQ(a.getDistToCurrentPoint(), 0.0);
}

TEST(ClusterPoint, PrintTexts)
{
    LogRecorder log;
    const double v[2] = {1, 2.5};
    ClusterPoint<double> p(v, 2, 3);
    p.print();
    ClusterPointDDSC<double> d(v, 2, 0, 12);
    d.print();
    // ASSERT rather than EXPECT, because the entries are indexed next.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].text, "( 1, 2.5 ) - clusterID = 3");
    EXPECT_EQ(log.entries[1].text, "( 1, 2.5 ) - clusterID = 0 - nSize = 12");
}

TEST(Cluster, NegativeIdsBecomeZeroOrAreIgnored)
{
    Points pts;
    pts.add(1, 2, 3);
    LogRecorder log;
    Cluster<Point<double>> c(&pts.raw, -5);
    EXPECT_EQ(c.getClusterID(), 0);
    EXPECT_EQ(log.count(KRV::Warning), 1);
    EXPECT_TRUE(log.contains("ClusterID has to be positiv. Use now clusterID 0.", KRV::Warning));
    EXPECT_TRUE(log.contains(">> Constructor Cluster", KRV::Debug));
    c.setClusterID(4);
    // The constructor turns a negative id into 0, while the setter ignores it and keeps the
    // previous id.
    c.setClusterID(-5);
    EXPECT_EQ(c.getClusterID(), 4);

    Cluster<Point<double>> single(pts.raw[0], 9);
    EXPECT_EQ(single.getClusterID(), 9);
    EXPECT_EQ(single.getNumberOfPoints(), 1);
}

TEST(Cluster, RefineRefusesFractionsOutsideTheUnitInterval)
{
    Points pts;
    for (int i = 0; i < 5; ++i)
        pts.add(i, i % 2, 0.5 * i);
    Cluster<Point<double>> c(&pts.raw, 1);
    // 1.0 would leave no points, and so lies outside the range while 0.0 lies inside. NaN compares
    // false with any bound, so a check written as f < 0 || f >= 1 would let it through.
    for (double f : {1.0, -0.1, 1.5, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(c.refineCluster(f)) << f;
        EXPECT_EQ(c.getNumberOfPoints(), 5);
    }
}

TEST(Cluster, CompactClusterDropsThePointsFarthestFromTheCentre)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Points pts;
    for (int i = 0; i < 20; ++i)
        pts.add(u(rng), u(rng), u(rng));
    Cluster<Point<double>> c(&pts.raw, 1);
    ASSERT_TRUE(c.isSpherical(10));
    double centre[3];
    // The centre is read before any refinement. The first call below drops nothing, so this centre
    // and the one expected order also serve the second call.
    c.getCenterOfGrafity(centre);

    std::vector<std::pair<double, std::vector<double>>> expected;
    for (const Point<double>* p : pts.raw) {
        const double d = std::sqrt(std::pow(p->getData(0) - centre[0], 2) + std::pow(p->getData(1) - centre[1], 2) +
                                   std::pow(p->getData(2) - centre[2], 2));
        expected.push_back({d, {p->getData(0), p->getData(1), p->getData(2)}});
    }
    // Pairs compare by distance first and by coordinates on a tie.
    std::sort(expected.begin(), expected.end());

    // 0.0 drops nothing but orders the points by increasing distance.
    ASSERT_TRUE(c.refineCluster(0.0));
    auto kept = coordinatesOf(c);
    ASSERT_EQ(kept.size(), 20u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], expected[i].second) << i;

    // 0.15 of 20 points drops the 3 farthest.
    ASSERT_TRUE(c.refineCluster(0.15));
    kept = coordinatesOf(c);
    ASSERT_EQ(kept.size(), 17u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], expected[i].second) << i;
}

TEST(Cluster, ElongatedClusterDropsThePointsFarthestFromItsLine)
{
    // Along x from -10 to 10, slightly off the axis; the outliers lie near the centre
    // but off the line, the ends of the line far from the centre but on it.
    Points pts;
    // (i % 3) - 1 runs through -1, 0, 1, so y is -0.01 at i = 0 and 0.01 at i = 20. The checks at
    // the end look for exactly these two points.
    for (int i = 0; i <= 20; ++i)
        pts.add(i - 10.0, 0.01 * ((i % 3) - 1), 0.0);
    pts.add(0.5, 2.0, 0.0);
    pts.add(-0.5, 0.0, -1.5);
    Cluster<Point<double>> c(&pts.raw, 2);
    ASSERT_FALSE(c.isSpherical(10));
    // 0.05 x 23 = 1.15 comes to one point. Measured from the centre, an end of the line about 10
    // away would go first; measured from the line, it is the point at y = 2.
    ASSERT_TRUE(c.refineCluster(0.05));  // 23 points: drop 1
    ASSERT_EQ(c.getNumberOfPoints(), 22);
    auto kept = coordinatesOf(c);
    for (const auto& v : kept)
        EXPECT_FALSE(v[1] == 2.0) << "the point 2.0 off the line goes first";
    // The far ends of the line are kept.
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::vector<double>{-10.0, -0.01, 0.0}), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::vector<double>{10.0, 0.01, 0.0}), kept.end());
}

TEST(Cluster, ElongatedClusterOfAnotherDimensionKeepsItsPoints)
{
    for (int dim : {2, 4}) {
        Points pts;
        for (int i = 0; i < 10; ++i) {
            std::vector<double> v(size_t(dim), 0.0);
            v[0] = i;
            v[1] = 0.001 * (i % 2);
            pts.add(v);
        }
        Cluster<Point<double>> c(&pts.raw, 1);
        ASSERT_FALSE(c.isSpherical(10));
        LogRecorder log;
        // The fraction would drop 5 of the 10 points, but an elongated cluster of dimension 2 or 4
        // is left whole. The call logs an error and still returns true, so a caller cannot tell
        // from the result that nothing was dropped.
        EXPECT_TRUE(c.refineCluster(0.5));
        EXPECT_EQ(c.getNumberOfPoints(), 10);
        EXPECT_TRUE(log.contains("No points given.", KRV::Error)) << dim;
    }
}

TEST(Cluster, IntClustersRefineOnTheirDoubleCoordinates)
{
    std::vector<std::unique_ptr<Point<int>>> owned;
    std::vector<Point<int>*> raw;
    const int coords[][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-2, 0, 0}, {0, -2, 0}, {0, 0, -2}, {3, 3, 3}};
    for (const auto& c : coords) {
        owned.emplace_back(new Point<int>(c, 3));
        raw.push_back(owned.back().get());
    }
    Cluster<Point<int>> c(&raw, 0);
    ASSERT_TRUE(c.isSpherical(10));  // moments 3.95 and 1.0
    // The mean is (0.375, 0.375, 0.375), which integer coordinates could not hold. The origin lies
    // about 0.65 from it and comes first; (3, 3, 3) lies about 4.55 away and is dropped.
    ASSERT_TRUE(c.refineCluster(0.125));  // 8 points: drop 1
    ASSERT_EQ(c.getNumberOfPoints(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(c.getPointAt(i)->getData(0) == 3);
    EXPECT_TRUE(c.getPointAt(0)->isEqual(raw[0]));  // nearest the centre comes first
}

TEST(Cluster, CopiesAreDeep)
{
    Points pts;
    pts.add(1, 2, 3);
    pts.add(3, 2, 1);
    Cluster<Point<double>> c(&pts.raw, 3);
    Cluster<Point<double>> copy(c);
    // The original grows after the copy was made, so a shared point list would show up as a count
    // of 3 in the copy.
    c.addPoint(pts.raw[0]);
    EXPECT_EQ(copy.getNumberOfPoints(), 2);
    EXPECT_EQ(copy.getClusterID(), 3);
    EXPECT_NE(copy.getPointAt(0), c.getPointAt(0));
}
