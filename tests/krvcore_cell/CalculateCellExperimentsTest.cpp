// Members of the cell determination that no step calls: lattice-fit score, base-vector refinement
// by multiples, cluster trimming and merging, line distances and the projection file.
#include "krvcore/cell/CalculateCellAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/cell/DiffVector.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include <algorithm>
#include <random>
#include <sstream>

// Opens the private members to the tests.
class CalculateCellAlgorithmExperiments {
public:
    // Built anew with each test's own instance of this class, so no state of the algorithm carries
    // over from one test to another.
    CalculateCellAlgorithm algorithm;

    double q(const double* h, double delta, double hmax) { return algorithm.q(h, delta, hmax); }
    double maximum(double a, double b) { return algorithm.maximum(a, b); }
    // The caller takes over the returned vector, which is why the tests wrap it in a unique_ptr.
    // The base to refine is chosen by which, counted from 1 for a to 3 for c.
    DiffVector3D* refineBaseVector(std::vector<DiffVector*>* v, DiffVector3D* a, DiffVector3D* b, DiffVector3D* c,
                                   int which, double tolerance)
    {
        return algorithm.refineBaseVector(v, a, b, c, which, tolerance);
    }
    void refineCell(std::vector<Cluster<Point<double>>*>* clusters, DiffVector3D* a, DiffVector3D* b, DiffVector3D* c)
    {
        algorithm.refineCell(clusters, a, b, c);
    }
    // The first cluster is the one being measured; the centres of the other two span the line.
    double getDistOfLine(Cluster<Point<double>>* c, Cluster<Point<double>>* a, Cluster<Point<double>>* b)
    {
        return algorithm.getDistOfLine(c, a, b);
    }
    void refineCluster(Cluster<Point<double>>* c, double fraction) { algorithm.refineCluster(c, fraction); }
    void postprocessing(std::vector<Cluster<Point<double>>*>* clusters)
    {
        algorithm.postprocessingDDSCclustering(clusters);
    }
    void findBasis(std::vector<std::pair<double, Point<double>*>>* candidates, std::vector<Point<double>*>* points,
                   Point<double>* a, Point<double>* b, Point<double>* c, double delta, double hmax)
    {
        algorithm.findBasis(candidates, points, a, b, c, delta, hmax);
    }
    bool projection(ReflexVector* reflexes, const double* direction, const std::string& name)
    {
        return algorithm.testCellDetectionWithReflections(reflexes, direction, name);
    }
    void fitLineForCluster(Cluster<Point<double>>* c, Point<double>* point, Point<double>* direction)
    {
        algorithm.fitLineForCluster(c, point, direction);
    }
    void projectClusterToLine(Cluster<Point<double>>* c) { algorithm.projectClusterToLine(c); }
    void projectAll(std::vector<Cluster<Point<double>>*>* clusters, int minSize)
    {
        algorithm.projectAllClusterToLinesAndWriteFiles(clusters, minSize);
    }
    void testRANSAC(Cluster<Point<double>>* c) { algorithm.testRANSAC(c); }
};

namespace {

// The points and the pointer list are both local and die on return, so callers rely on the Cluster
// constructor making its own copies of the points.
std::unique_ptr<Cluster<Point<double>>> clusterOf(const std::vector<std::vector<double>>& coordinates, int id)
{
    std::vector<Point<double>> owned;
    for (const auto& c : coordinates)
        owned.emplace_back(c.data(), static_cast<unsigned char>(c.size()));
    // Addresses are taken only once owned is complete, because a growing vector moves its elements
    // and would leave earlier pointers dangling.
    std::vector<Point<double>*> pointers;
    for (Point<double>& p : owned)
        pointers.push_back(&p);
    return std::make_unique<Cluster<Point<double>>>(&pointers, id);
}

// The score is 1 for indices on whole numbers and falls as exp(-2 * e * e), where e is what
// remains of the error after the tolerance. For 1.3 the error 0.3 less 0.1 leaves 0.2, so about
// 0.923 is expected. In the last case -4.95 is 0.05 off -5, inside the tolerance, and its size
// stays below hmax, so nothing is deducted.
TEST(CellExperiments, LatticeFitScore)
{
    CalculateCellAlgorithmExperiments x;
    const struct {
        std::vector<double> h;
        double expected;
    } cases[] = {
        {{1, 2, -3}, 1.0},
        {{1.3, 0, 0}, std::exp(-2 * 0.2 * 0.2)},  // 0.3 off a whole number, 0.1 tolerated
        {{7, 0, 0}, std::exp(-2 * 2.0 * 2.0)},    // two above hmax
        {{-0.6, 0, 0}, std::exp(-2 * 0.3 * 0.3)}, // nearest whole number -1
        {{-3, -4.95, 0}, 1.0},
    };
    // The first index is added to the failure message to show which case broke.
    for (const auto& c : cases)
        EXPECT_NEAR(x.q(c.h.data(), 0.1, 5.0), c.expected, 1e-12) << c.h[0];
    EXPECT_EQ(x.maximum(2, 3), 3);
    EXPECT_EQ(x.maximum(3, 2), 3);
}

TEST(CellExperiments, BaseVectorFromItsMultiples)
{
    CalculateCellAlgorithmExperiments x;
    DiffVector3D v0(0, 0, 0), v1(10.1, 0, 0), v2(19.9, 0, 0);
    std::vector<DiffVector*> vectors = {&v0, &v1, &v2};
    DiffVector3D a(10, 0, 0), b(0, 10, 0), c(0, 0, 10);
    // The call prints to stdout. Each capture has to be closed with GetCapturedStdout before the
    // next one starts, since gtest allows only one at a time.
    testing::internal::CaptureStdout();
    // m = 1: 10.1 and 9.8 give 9.95; m = 2: 19.9 / 2 = 9.95.
    std::unique_ptr<DiffVector3D> refined(x.refineBaseVector(&vectors, &a, &b, &c, 1, 0.5));
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 10), "Anzahl: 2\n");
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_TRUE(refined);
    EXPECT_NEAR(refined->getValue(0), 9.95, 1e-12);

    // No multiple gives an estimate: the base itself, not a division by zero.
    testing::internal::CaptureStdout();
    // Base 2 is b, which lies along y, so the check below reads component 1.
    std::unique_ptr<DiffVector3D> same(x.refineBaseVector(&vectors, &a, &b, &c, 2, 0.0));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(same);
    EXPECT_EQ(same->getValue(1), 10.0);
    // There are only three base vectors, so 4 is out of range and gives a null pointer instead of
    // a vector to own.
    EXPECT_EQ(x.refineBaseVector(&vectors, &a, &b, &c, 4, 0.5), nullptr);

    // refineCell passes a tolerance of 0: the vectors stay.
    auto one = clusterOf({{10, 0, 0}}, 0), two = clusterOf({{20, 0, 0}}, 1);
    // The list only borrows the clusters; one and two keep ownership and must outlive the call.
    std::vector<Cluster<Point<double>>*> clusters = {one.get(), two.get()};
    testing::internal::CaptureStdout();
    x.refineCell(&clusters, &a, &b, &c);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(a.getValue(0), 10.0);
    EXPECT_EQ(c.getValue(2), 10.0);
}

// The two centres span the x axis. The points lie 1 and 2 away from it, and the result is the sum
// 3, not the mean or the maximum. The second point, at x = 5, lies beyond both centres, so the
// distance is to the endless line and not to the segment between them.
TEST(CellExperiments, DistancesFromTheLineOfTwoCentres)
{
    CalculateCellAlgorithmExperiments x;
    auto points = clusterOf({{0, 1, 0}, {5, -2, 0}}, 0);
    auto origin = clusterOf({{0, 0, 0}}, 1);
    auto along = clusterOf({{1, 0, 0}}, 2);
    EXPECT_DOUBLE_EQ(x.getDistOfLine(points.get(), origin.get(), along.get()), 3.0);
}

TEST(CellExperiments, TrimmingDropsTheFarthestPoints)
{
    CalculateCellAlgorithmExperiments x;
    // With only four points the cluster is left whole, although half of it was to go and 30 is a
    // clear outlier.
    auto small = clusterOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {30, 0, 0}}, 0);
    x.refineCluster(small.get(), 0.5);
    EXPECT_EQ(small->getNumberOfPoints(), 4);

    // Ten points; a quarter is 2.5, so the two farthest from the centre go.
    std::vector<std::vector<double>> line;
    // The mean of these values is 0.9, because 9 pulls it away from 0. The farthest are therefore
    // 9 at 8.1 and -4 at 4.9, ahead of -3 at 3.9 and 4 at 3.1. Around a centre of 0, 4 and -4
    // would tie.
    for (double v : {0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 4.0, -4.0, 9.0})
        line.push_back({v, 0, 0});
    auto big = clusterOf(line, 1);
    x.refineCluster(big.get(), 0.25);
    ASSERT_EQ(big->getNumberOfPoints(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(big->getPointAt(i)->getData(0), 9.0);
        EXPECT_NE(big->getPointAt(i)->getData(0), -4.0);
    }
}

TEST(CellExperiments, MergingTakesLaterClustersOfOtherIds)
{
    CalculateCellAlgorithmExperiments x;
    // Ownership goes to the raw pointers because the call takes clusters out of the list. The test
    // deletes only those still in it afterwards.
    std::vector<Cluster<Point<double>>*> clusters = {clusterOf({{0, 0, 0}}, 0).release(),
                                                     clusterOf({{1, 0, 0}}, 1).release(),
                                                     clusterOf({{2, 0, 0}}, 0).release(),
                                                     clusterOf({{3, 0, 0}, {4, 0, 0}}, 2).release()};
    // The first cluster, id 0, takes in ids 1 and 2 and grows to 1 + 1 + 2 = 4 points. The third
    // entry shares its id and is passed over, so it survives as the second cluster with its point
    // at x = 2.
    x.postprocessing(&clusters);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0]->getNumberOfPoints(), 4);
    EXPECT_EQ(clusters[1]->getPointAt(0)->getData(0), 2.0);
    for (auto* c : clusters)
        delete c;
}

TEST(CellExperiments, BasisThatIndexesThePointsBest)
{
    CalculateCellAlgorithmExperiments x;
    std::vector<Point<double>> owned;
    // The first and last directions are parallel, so only two triples span space: y and z with
    // either the half or the full x vector. The full one has to win, and it comes out in candidate
    // order as y, z, x.
    const std::vector<std::vector<double>> directions = {{0.5, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (const auto& d : directions)
        owned.emplace_back(d.data(), 3);
    // All candidates carry the same score of 0, so the scores give no preference among them.
    std::vector<std::pair<double, Point<double>*>> candidates;
    for (Point<double>& p : owned)
        candidates.emplace_back(0.0, &p);
    std::vector<Point<double>> lattice;
    // Fifteen points with whole coordinates of size 2 at most, well inside the hmax of 5 when
    // indexed by the unit axes.
    for (int i = -2; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j) {
            const double v[3] = {static_cast<double>(i), static_cast<double>(j), 1.0};
            lattice.emplace_back(v, 3);
        }
    std::vector<Point<double>*> points;
    for (Point<double>& p : lattice)
        points.push_back(&p);
    Point<double> a, b, c;
    x.findBasis(&candidates, &points, &a, &b, &c, 0.05, 5.0);
    EXPECT_EQ(a.getData(1), 1.0);
    EXPECT_EQ(b.getData(2), 1.0);
    EXPECT_EQ(c.getData(0), 1.0);
}

TEST(CellExperiments, ProjectionOfReflectionsOntoADirection)
{
    CalculateCellAlgorithmExperiments x;
    ScratchDir dir;
    ReflexVector reflexes;
    reflexes.push_back(new Reflex(3, 4, 0));
    reflexes.push_back(new Reflex(0, 0, -2.5));
    // The length of 2 shows that the direction is normalised: for the second reflection the
    // product is -5, divided by 2 gives -2.5, and the file holds its absolute value. The first
    // reflection is perpendicular and gives 0.
    const double direction[3] = {0, 0, 2};
    ASSERT_TRUE(x.projection(&reflexes, direction, dir.file("projection.dat")));
    EXPECT_EQ(ScratchDir::read(dir.file("projection.dat")), "0\n2.5\n");
    // The parent directory does not exist, so the file cannot be opened and the failure is
    // reported through the return value.
    EXPECT_FALSE(x.projection(&reflexes, direction, dir.file("missing/projection.dat")));
}

// Two blobs of 30 points each around (10, 0, 0) and (20, 0, 0).
std::unique_ptr<Cluster<Point<double>>> twoBlobs(int blobs)
{
    // The fixed seed makes runs repeatable, but the standard leaves the algorithm of
    // uniform_real_distribution to the library. Checks on these points therefore use tolerances
    // instead of exact coordinates.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<std::vector<double>> coordinates;
    for (int b = 1; b <= blobs; ++b)
        for (int i = 0; i < 30; ++i)
            coordinates.push_back({10.0 * b + jitter(random), jitter(random), jitter(random)});
    // The id 7 reappears in the expected messages and in the names of the output files.
    return clusterOf(coordinates, 7);
}

std::vector<double> numbersIn(const std::string& text)
{
    std::istringstream in(text);
    // Keeps the decimal point readable whatever the global locale is. Reading stops at the end or
    // at the first text that is not a number.
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

TEST(CellExperiments, LineThroughTwoSubClustersAndTheProjectionFiles)
{
    CalculateCellAlgorithmExperiments x;
    ScratchDir dir;
    // The output files are written under relative names, so the working directory has to be the
    // scratch directory. Being declared after dir, this object is destroyed before it.
    ScopedWorkingDirectory here(dir.path());
    auto cluster = twoBlobs(2);
    Point<double> point, direction;
    testing::internal::CaptureStdout();
    x.fitLineForCluster(cluster.get(), &point, &direction);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Linien Fittung fuer Cluster 7 gestartet...\nLinien Fittung fuer Cluster 7 beendet\n");
    ASSERT_EQ(point.getDimension(), 3);
    // The line starts at either blob centre, 10 or 20, as the order of the sub-clusters is left
    // open; both are 5 away from 15. For the same reason only the size of the direction is
    // checked, which is the unnormalised step of about 10 between the centres.
    EXPECT_NEAR(std::abs(point.getData(0) - 15.0), 5.0, 0.2);
    EXPECT_NEAR(std::abs(direction.getData(0)), 10.0, 0.2);
    EXPECT_NEAR(direction.getData(1), 0.0, 0.2);
    // Two points with three coordinates each.
    EXPECT_EQ(numbersIn(ScratchDir::read(dir.file("Cluster7GenerateLinePoints.dat"))).size(), 6u);

    testing::internal::CaptureStdout();
    x.projectClusterToLine(cluster.get());
    testing::internal::GetCapturedStdout();
    const std::vector<double> distances = numbersIn(ScratchDir::read(dir.file("Cluster7OnLine.dat")));
    ASSERT_EQ(distances.size(), 60u);
    EXPECT_EQ(*std::min_element(distances.begin(), distances.end()), 0.0);
    // Distances count from the outermost point at one end, hence the minimum of exactly 0. With a
    // jitter of 0.3 either way the extent along x lies between 9.4 and 10.6.
    EXPECT_NEAR(*std::max_element(distances.begin(), distances.end()), 10.0, 0.7);
    // The unprojected file keeps all three coordinates of the 60 points.
    EXPECT_EQ(numbersIn(ScratchDir::read(dir.file("Cluster7OnLineNotProjected.dat"))).size(), 180u);
    const std::vector<double> begin = numbersIn(ScratchDir::read(dir.file("Cluster7BeginPoint.dat")));
    ASSERT_EQ(begin.size(), 3u);
    // The begin point is the low end of the blob at 10, where the jitter reaches down to 9.7.
    EXPECT_NEAR(begin[0], 9.7, 0.05);
}

// A line needs two sub-cluster centres. With one blob the fit returns a default point and
// direction, and neither call writes a file.
TEST(CellExperiments, OneSubClusterGivesTheFallbackLineAndNoFiles)
{
    CalculateCellAlgorithmExperiments x;
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    auto cluster = twoBlobs(1);
    Point<double> point, direction;
    testing::internal::CaptureStdout();
    x.fitLineForCluster(cluster.get(), &point, &direction);
    x.projectClusterToLine(cluster.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(point.getData(0), 0.0);
    EXPECT_EQ(direction.getData(0), 1.0);
    EXPECT_EQ(direction.getData(2), 1.0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CellExperiments, RansacDiagnosticsLogTheirLines)
{
    CalculateCellAlgorithmExperiments x;
    auto big = twoBlobs(2);
    auto small = clusterOf({{1, 2, 3}}, 1);
    std::vector<Cluster<Point<double>>*> clusters = {small.get(), big.get()};
    LogRecorder log;
    testing::internal::CaptureStdout();
    // The minimum size equals the 60 points of the big cluster, which puts it exactly on the
    // limit; the other cluster has a single point.
    x.projectAll(&clusters, 60);
    x.testRANSAC(small.get());
    // A null cluster has to end in a logged error, not in a dereference.
    x.testRANSAC(nullptr);
    testing::internal::GetCapturedStdout();
    int lines = 0;
    for (const auto& e : log.entries)
        lines += e.text == "Line: " ? 1 : 0;
    // The grid fit of testRANSAC, the cluster fit itself and the diagnostics after it.
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(log.contains("Not enough points to start RANSAC", KRV::Error));
    EXPECT_TRUE(log.contains("No cluster given.", KRV::Error));
}

TEST(CalculateCellExperiments, ProjectionFileOnAFullDiskLeavesThePreviousFile)
{
    CalculateCellAlgorithmExperiments experiments;
    ReflexVector reflexes;
    for (int i = 0; i < 50; ++i)
        reflexes.push_back(new Reflex(i, 2.0 * i, 3.0));
    // Along x the projections are simply the values of i, 0 to 49.
    const double direction[3] = {1, 0, 0};
    ScratchDir dir;
    // The name given here must match the one the callback writes, as the helper compares that file
    // with its earlier content.
    FullDisk::expectPreviousFileKept("a projection file", dir, "projection.dat", [&] {
        return experiments.projection(&reflexes, direction, dir.file("projection.dat"));
    });
}

}  // namespace
