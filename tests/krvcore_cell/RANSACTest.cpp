/*
 * Tests line fitting by random sampling on clusters and grids, the plain fit without sampling, and
 * the covariance helper. Synthetic points come from fixed seeds, and fitted lines are compared
 * with references computed here independently: a principal axis, a cross-product distance and an
 * angle that ignores sign. Other cases fix how many trials a fit needs and what it returns and
 * logs when it cannot fit. The fits hand back raw pointers that the tests take into unique_ptr,
 * and a LogRecorder is created ahead of the call whose messages it should catch.
 */
#include "krvcore/cell/RANSAC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "ClusteringTestSupport.h"
#include "support/LogRecorder.h"
#include "support/SymmetricEigen3.h"

namespace {

using CP = ClusterPoint<double>;
// Passed as the distance threshold to make every point count as an inlier.
constexpr double kLargestRansacCoordinate = 1.7976931348623157e308;

struct Vec3 {
    double v[3];
};

// Principal-axis line of the points, from a plain covariance and its eigen-decomposition.
void principalAxis(const std::vector<Vec3>& pts, double centre[3], double axis[3])
{
    // The centre is the mean of the points, so the list must not be empty.
    for (int k = 0; k < 3; ++k) {
        centre[k] = 0.0;
        for (const Vec3& p : pts)
            centre[k] += p.v[k];
        centre[k] /= double(pts.size());
    }
    // The sums are not divided by the number of points; that would scale the eigenvalues but leave
    // the eigenvectors, the only part used, unchanged.
    double C[3][3] = {};
    for (const Vec3& p : pts)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                C[i][j] += (p.v[i] - centre[i]) * (p.v[j] - centre[j]);
    double values[3], vectors[3][3];
    testsupport::symmetricEigen3(C, values, vectors);
    // Relies on row 0 holding the eigenvector of the largest eigenvalue, the direction of greatest
    // spread.
    for (int k = 0; k < 3; ++k)
        axis[k] = vectors[0][k];
}

double angleBetweenDirections(const double* a, const double* b)
{
    double dot = 0, na = 0, nb = 0;
    for (int k = 0; k < 3; ++k) {
        dot += a[k] * b[k];
        na += a[k] * a[k];
        nb += b[k] * b[k];
    }
    // A line has no sense of direction, so fabs makes d and -d equal and the result lies between 0
    // and pi/2. The minimum stops rounding from pushing the argument of acos above 1. Neither
    // vector may be zero.
    return std::acos(std::min(1.0, std::fabs(dot) / std::sqrt(na * nb)));
}

// Distance of q from the line through p along d, computed plainly with a cross product.
double distanceToLine(const double* p, const double* d, const double* q)
{
    const double w[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // The length of w x d is |w| |d| sin(angle); dividing by |d| leaves the perpendicular
    // distance, so d need not have unit length but must not be zero.
    const double c[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) /
           std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void lineOf(const Line<double>& line, double p[3], double d[3])
{
    for (int k = 0; k < 3; ++k) {
        p[k] = line.getPoint(k);
        d[k] = line.getVec(k);
    }
}

// A line with noise of 0.05 across it and 30 % outliers in the surrounding box.
struct NoisyLine {
    std::vector<Vec3> inliers;
    PointList<Point<double>> all;
    PointList<CP> allAsClusterPoints;

    explicit NoisyLine(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::uniform_real_distribution<double> along(0.0, 20.0), box(0.0, 30.0);
        // v has unit length, (4 + 1 + 4) / 9 = 1, so t is a distance along the line. At t = 20 the
        // line reaches about (18.3, 12.7, 20.3), still inside the 0 to 30 box of the outliers.
        const double a[3] = {5, 6, 7}, v[3] = {2.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0};
        for (int i = 0; i < 200; ++i) {
            // Three of each ten indices become outliers: 60 of the 200 points, leaving 140
            // inliers.
            if (i % 10 < 3) {
                // Braces evaluate the three draws from left to right, so a seed gives the
                // coordinates in a fixed order.
                add({{box(rng), box(rng), box(rng)}}, false);
            } else {
                const double t = along(rng);
                add({{a[0] + t * v[0] + noise(rng), a[1] + t * v[1] + noise(rng), a[2] + t * v[2] + noise(rng)}},
                    true);
            }
        }
    }
    void add(const Vec3& p, bool inlier)
    {
        if (inlier)
            inliers.push_back(p);
        // Both lists get the same points, one in the type the cluster fit takes and one in the
        // type the grid fit takes.
        all.add(p.v[0], p.v[1], p.v[2]);
        allAsClusterPoints.add(p.v[0], p.v[1], p.v[2]);
    }
};

}  // namespace

TEST(RANSAC, ClusterFitRecoversASeededLineWithOutliers)
{
    for (unsigned seed : {3u, 4u, 5u}) {
        NoisyLine data(seed);
        Cluster<Point<double>> cluster(&data.all.raw, 0);
        double centre[3], axis[3];
        principalAxis(data.inliers, centre, axis);

        // The threshold 0.3 is six times the noise of 0.05, wide enough for the points along the
        // true line.
        std::unique_ptr<Line<double>> line(RANSAC(seed).fitLine(&cluster, 0.3, 1000, 2.0, 100));
        // An assertion and not an expectation, because the line is dereferenced next.
        ASSERT_NE(line, nullptr);
        double p[3], d[3];
        lineOf(*line, p, d);
        // The two-point line lies as close to the inlier fit as the noise allows.
        EXPECT_LT(angleBetweenDirections(d, axis), 0.03) << seed;
        EXPECT_LT(distanceToLine(p, d, centre), 0.15) << seed;
    }
}

TEST(RANSAC, GridFitRecoversASeededLineWithOutliers)
{
    NoisyLine data(11);
    auto grid = enclosingGrid(data.allAsClusterPoints.raw, 3);
    double centre[3], axis[3];
    principalAxis(data.inliers, centre, axis);
    // The last argument is the least number of inliers. The 60 outliers alone cannot reach 100,
    // while the 140 line points leave room for a candidate that misses some.
    std::unique_ptr<Line<double>> line(RANSAC(11).fitLine(grid.get(), 300, 0.3, 100.0));
    ASSERT_NE(line, nullptr);
    double p[3], d[3];
    lineOf(*line, p, d);
    EXPECT_LT(angleBetweenDirections(d, axis), 0.03);
    EXPECT_LT(distanceToLine(p, d, centre), 0.15);
}

TEST(RANSAC, GridFitWithEveryPointAnInlierTakesTheSmallestDistanceSum)
{
    // Four points: three on the x axis, one off it. Every candidate through two of the three
    // is the x axis with distance sum 2 (the off point); any other candidate has a larger sum.
    PointList<CP> list;
    list.add(1, 1, 1);
    list.add(3, 1, 1);
    list.add(6, 1, 1);
    list.add(4, 3, 1);
    auto grid = enclosingGrid(list.raw, 3);
    // With all four points as inliers the count cannot separate candidates, so the distance sum
    // decides. Three of the six possible pairs lie on the wanted line, and 200 iterations leave
    // ample chance to draw one.
    std::unique_ptr<Line<double>> line(RANSAC(5).fitLine(grid.get(), 200, kLargestRansacCoordinate, 2.0));
    double p[3], d[3];
    lineOf(*line, p, d);
    EXPECT_NEAR(angleBetweenDirections(d, std::array<double, 3>{1, 0, 0}.data()), 0.0, 1e-12);
    // Exact comparison works because the three points on the line share y = 1 and z = 1 without
    // rounding.
    EXPECT_EQ(p[1], 1.0);
    EXPECT_EQ(p[2], 1.0);
}

TEST(RANSAC, GridFitEdgeCases)
{
    PointList<CP> two;
    two.add(1, 1, 1);
    two.add(2, 2, 2);
    auto grid = enclosingGrid(two.raw, 3);
    {
        // No iterations: the default line.
        std::unique_ptr<Line<double>> line(RANSAC(1).fitLine(grid.get(), 0, 1.0, 2.0));
        ASSERT_NE(line, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(line->getPoint(k), 0.0);
            EXPECT_EQ(line->getVec(k), 1.0);
        }
    }
    {
        // minInliers above the point count: no candidate qualifies.
        std::unique_ptr<Line<double>> line(RANSAC(1).fitLine(grid.get(), 10, kLargestRansacCoordinate, 3.0));
        EXPECT_EQ(line->getPoint(0), 0.0);
        EXPECT_EQ(line->getVec(0), 1.0);
    }
    PointList<CP> one;
    one.add(1, 1, 1);
    auto single = enclosingGrid(one.raw, 3);
    LogRecorder log;
    // Too few points is an error with a null result, unlike the two cases above, which return the
    // default line.
    EXPECT_EQ(RANSAC(1).fitLine(single.get(), 10, 1.0, 1.0), nullptr);
    EXPECT_TRUE(log.contains("Not enough points given.", KRV::Error));
}

TEST(RANSAC, GridFitOnPlanarPointsCountsDistancesAsZero)
{
    PointList<CP> flat;
    flat.add2(1, 1);
    flat.add2(2, 5);
    flat.add2(7, 3);
    auto grid = enclosingGrid(flat.raw, 3);
    LogRecorder log;
    // All three points are required as inliers, yet the line through two of them misses the third
    // by at least 22 / sqrt(40), about 3.5, far above the threshold of 1.0. True distances could
    // therefore not satisfy the minimum.
    std::unique_ptr<Line<double>> line(RANSAC(2).fitLine(grid.get(), 3, 1.0, 3.0));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(log.contains("Dimension are not the same", KRV::Error));
    // The third component is 1.0, the value it also has in the default line.
    EXPECT_EQ(line->getVec(2), 1.0);
}

TEST(RANSAC, CollinearPointsNeedOneTrial)
{
    PointList<Point<double>> list;
    for (int i = 0; i < 12; ++i)
        list.add(1.0 + i, 2.0 - 2.0 * i, 0.5 * i);
    Cluster<Point<double>> cluster(&list.raw, 0);
    LogRecorder log;
    // With maxTrials 1 a second trial would end in the iteration message.
    std::unique_ptr<Line<double>> line(RANSAC(8).fitLine(&cluster, 1e-6, 1, 2.0, 100));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(log.contains("RANSAC reached the maximum number of iterations.", KRV::Debug));
    EXPECT_TRUE(log.contains("Line: ", KRV::Normal));
    double p[3], d[3];
    lineOf(*line, p, d);
    for (int i = 0; i < 12; ++i) {
        const double q[3] = {1.0 + i, 2.0 - 2.0 * i, 0.5 * i};
        EXPECT_LT(distanceToLine(p, d, q), 1e-9);
    }
}

TEST(RANSAC, TwoInliersOfAHundredNeed11510Trials)
{
    // Points in general position and a tiny threshold: every candidate holds just its own two
    // points, so w = 0.02 and N = log(1 - 0.99) / log(1 - 0.0004), truncated: 11510.
    const double expected = std::floor(std::log(1.0 - 0.99) / std::log(1.0 - 0.02 * 0.02));
    ASSERT_EQ(expected, 11510.0);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> box(0.0, 50.0);
    PointList<Point<double>> list;
    for (int i = 0; i < 100; ++i)
        list.add(box(rng), box(rng), box(rng));
    Cluster<Point<double>> cluster(&list.raw, 0);
    struct Case {
        int maxTrials;
        bool reachesMaximum;
    };
    // These limits sit on either side of the needed count: 11510 trials are just enough, while
    // 11509 is one short and must log the message.
    const Case cases[] = {{11510, false}, {11509, true}};
    for (const Case& c : cases) {
        LogRecorder log;
        // The same seed is used for both limits, so they differ in nothing but the maximum.
        std::unique_ptr<Line<double>> line(RANSAC(6).fitLine(&cluster, 1e-7, c.maxTrials, 2.0, 100));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(log.contains("RANSAC reached the maximum number of iterations.", KRV::Debug), c.reachesMaximum)
            << c.maxTrials;
    }
}

TEST(RANSAC, TinyInlierFractionsNeedMoreTrialsThanAnIntCounts)
{
    // 2 of 60000: N = log(0.01) / log(1 - 1.1e-9) is about 4.1e9, past the int range. The count
    // is clamped, so the fit runs to its maximum number of trials.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> box(0.0, 1000.0);
    PointList<Point<double>> list;
    for (int i = 0; i < 60000; ++i)
        list.add(box(rng), box(rng), box(rng));
    Cluster<Point<double>> cluster(&list.raw, 0);
    LogRecorder log;
    // A maximum of 2 keeps the test short. Converting 4.1e9 to int without clamping is undefined,
    // and a negative result could end the fit without the message.
    std::unique_ptr<Line<double>> line(RANSAC(3).fitLine(&cluster, 1e-7, 2, 2.0, 100));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(log.contains("RANSAC reached the maximum number of iterations.", KRV::Debug));
}

TEST(RANSAC, ClusterFitRefusals)
{
    PointList<Point<double>> same;
    // Five points at one place pass the count and dimension checks, so the refusal comes from
    // sampling, where no two distinct points exist.
    for (int i = 0; i < 5; ++i)
        same.add(2.0, 2.0, 2.0);
    Cluster<Point<double>> coincident(&same.raw, 0);
    PointList<Point<double>> one;
    one.add(1, 2, 3);
    Cluster<Point<double>> single(&one.raw, 0);
    const double x[1] = {4.0}, y[1] = {5.0};
    Point<double> p1(x, 1), p2(y, 1);
    // Holds addresses of the local points, which stay alive for the whole test.
    std::vector<Point<double>*> line1{&p1, &p2};
    Cluster<Point<double>> oneDimensional(&line1, 0);

    // One refused input with the text and severity it must log; coinciding points give a warning,
    // the others an error.
    struct Case {
        Cluster<Point<double>>* cluster;
        const char* message;
        KRV::MessageType type;
    };
    const Case cases[] = {
        {nullptr, "No data given to fit a line", KRV::Error},
        {&single, "Not enough points to fit a line.", KRV::Error},
        {&oneDimensional, "Dimension of the point must be bigger then 1 to fit a line.", KRV::Error},
        {&coincident, "Unable to select two not degenerated points to fit a line.", KRV::Warning},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        EXPECT_EQ(RANSAC(1).fitLine(c.cluster, 5.0, 1000, 2.0, 100), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message, c.type)) << c.message;
        // The closing trace message must appear on refusals too, not just after a successful fit.
        EXPECT_TRUE(log.contains("<< RANSAC::fitLine", KRV::Debug)) << c.message;
    }
}

TEST(RANSAC, LineWithoutSamplingIsThePrincipalAxisOfAllPoints)
{
    // More than 256 points: every one of them counts.
    std::mt19937 rng(21);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_real_distribution<double> along(-10.0, 10.0);
    std::vector<Vec3> pts;
    PointList<CP> list;
    for (int i = 0; i < 300; ++i) {
        const double t = along(rng);
        // The last points pull the axis away from (1, 2, 2): a fit of the first 44 would differ.
        const double bend = i >= 256 ? 3.0 * t : 0.0;
        Vec3 p{{1.0 + t + noise(rng), 2.0 * t + noise(rng), 2.0 * t + bend + noise(rng)}};
        pts.push_back(p);
        list.add(p.v[0], p.v[1], p.v[2]);
    }
    double centre[3], axis[3];
    principalAxis(pts, centre, axis);
    // No seed is needed, since this fit draws nothing at random; that is why it can be held to
    // 1e-9.
    std::unique_ptr<Line<double>> line(RANSAC().fitLineWithoutRANSAC(&list.raw));
    ASSERT_NE(line, nullptr);
    double p[3], d[3];
    lineOf(*line, p, d);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], centre[k], 1e-9);
    EXPECT_LT(angleBetweenDirections(d, axis), 1e-9);

    // One recorder spans the three refusals below, and the messages are checked together at the
    // end.
    LogRecorder log;
    EXPECT_EQ(RANSAC().fitLineWithoutRANSAC(nullptr), nullptr);
    // Borrows a point that list still owns.
    std::vector<CP*> onePoint{list.raw[0]};
    EXPECT_EQ(RANSAC().fitLineWithoutRANSAC(&onePoint), nullptr);
    PointList<CP> flat1;
    const double v1[1] = {1.0};
    // Two points are needed to get past the count check, so that the dimension is what fails.
    flat1.owned.push_back(std::make_unique<CP>(v1, 1));
    flat1.owned.push_back(std::make_unique<CP>(v1, 1));
    std::vector<CP*> oneDim{flat1.owned[0].get(), flat1.owned[1].get()};
    EXPECT_EQ(RANSAC().fitLineWithoutRANSAC(&oneDim), nullptr);
    EXPECT_TRUE(log.contains("No points given to fit a line.", KRV::Error));
    EXPECT_TRUE(log.contains("Not enough points given to fit a line.", KRV::Error));
    EXPECT_TRUE(log.contains("Dimension not big enough to fit a line.", KRV::Error));
}

TEST(RANSAC, CovarianceTable)
{
    const double a[3] = {1, 2, 3}, b[3] = {2, 4, 6}, c[3] = {5, 1, 3}, shortVar[2] = {1, 2};
    // Here a variable is one point and its coordinates are the samples, so covariance needs equal
    // dimensions. For a and b it is ((-1)(-2) + 0 + (1)(2)) / 2 = 2, with divisor n - 1.
    std::vector<CP> vars{CP(a, 3), CP(b, 3), CP(c, 3), CP(shortVar, 2)};
    // Sample covariances by hand: means 2, 4, 3.
    struct Row {
        int i, j;
        double expected;
        const char* error;
    };
    const Row rows[] = {
        {0, 1, 2.0, nullptr},
        {1, 0, 2.0, nullptr},
        {0, 0, 1.0, nullptr},
        {1, 1, 4.0, nullptr},
        {2, 2, 4.0, nullptr},  // (4 + 4 + 0) / 2
        {0, 2, -1.0, nullptr},  // ((-1)(2) + 0 + (1)(0)) / 2
        {-1, 0, 0.0, "Covarianz can't be compute. Index i is wrong."},
        {0, 4, 0.0, "Covarianz can't be compute. Index j is wrong."},
        {0, 3, 0.0, "Covarainz can't be compute because the dimensions of the variable are not the same."},
    };
    for (const Row& r : rows) {
        LogRecorder log;
        // Refused rows also return 0.0, so only the log tells them from a true covariance of zero.
        EXPECT_DOUBLE_EQ(RANSAC().calcCov(&vars, r.i, r.j), r.expected) << r.i << ' ' << r.j;
        if (r.error)
            EXPECT_TRUE(log.contains(r.error, KRV::Error)) << r.error;
        else
            EXPECT_EQ(log.count(KRV::Error), 0);
    }
    LogRecorder log;
    EXPECT_EQ(RANSAC().calcCov(nullptr, 0, 0), 0.0);
    EXPECT_TRUE(log.contains("Covarianz can't be compute becaus no varibales given.", KRV::Error));
}
