/*
 * Exercises PointSet with small clouds whose centre, bounds, moments and axes are known by hand or
 * from a separate eigen solver. The tests build their points in a PointSetList and hand the raw
 * pointers to the set, which keeps copies. Centre and bounds are read again after points are
 * added, deleted or replaced, and refused changes must leave the set as it was. Failed
 * constructions and the deletion of the last point are held to one shared empty state made of
 * sentinel values.
 */
#include "krvcore/cell/PointSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "support/LogRecorder.h"
#include "support/SymmetricEigen3.h"

namespace {

// The largest finite double, returned by the numeric getters where there is no value, except by
// getMin, which returns kSmallestNormal.
constexpr double kLargest = 1.7976931348623157e308;
// The smallest positive normal double, not the most negative one: a real minimum such as -5 lies
// below this sentinel.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// Owns the points handed to a set, so every test releases what it makes.
template <typename T>
struct PointSetList {
    template <typename V>
    void add(std::initializer_list<V> values)
    {
        const std::vector<T> v(values.begin(), values.end());
        owned.emplace_back(new Point<T>(v.data(), static_cast<unsigned char>(v.size())));
        raw.push_back(owned.back().get());
    }
    // Grown by add in step with raw. Reallocation moves the unique_ptrs, not the points, so the
    // addresses in raw stay valid as long as the list lives.
    std::vector<std::unique_ptr<Point<T>>> owned;
    std::vector<Point<T>*> raw;
};

// Index 0 is valid in a filled set, so the sentinels here show that the set is empty, not that the
// index is out of range.
void expectEmptyState(const PointSet<Point<double>>& set)
{
    EXPECT_EQ(set.getNumberOfPoints(), 0);
    EXPECT_EQ(set.getDimension(), 0);
    EXPECT_EQ(set.getCenterOfGrafity(0), kLargest);
    EXPECT_EQ(set.getMin(0), kSmallestNormal);
    EXPECT_EQ(set.getMax(0), kLargest);
    EXPECT_EQ(set.getMomentsOfInertia(0), kLargest);
    EXPECT_EQ(set.getMassCentroidAxis(0, 0), kLargest);
    EXPECT_EQ(set.getPointAt(0), nullptr);
    EXPECT_FALSE(set.isSpherical(3));
    Line<double> line;
    EXPECT_FALSE(set.getLine(&line));
}

}  // namespace

TEST(PointSet, CentreMomentsAndAxesMatchAPlainEigenDecomposition)
{
    std::mt19937 rng(1234);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int trial = 0; trial < 10; ++trial) {
        // An anisotropic, rotated, shifted cloud.
        PointSetList<double> list;
        const int n = 50 + 10 * trial;
        for (int k = 0; k < n; ++k) {
            // Spreads of 4, 2 and 0.5 keep the three moments well apart; with two nearly equal
            // moments their axes would be poorly determined and could not be compared.
            const double u = 4.0 * g(rng), v = 2.0 * g(rng), w = 0.5 * g(rng);
            list.add({u + 0.3 * v - 7.0, -0.3 * u + v + 0.2 * w + 2.0, 0.1 * u - 0.2 * v + w - 1.0});
        }
        PointSet<Point<double>> set(&list.raw);
        ASSERT_EQ(set.getNumberOfPoints(), n);

        double mean[3] = {0, 0, 0}, lo[3] = {kLargest, kLargest, kLargest}, hi[3] = {-kLargest, -kLargest, -kLargest};
        for (const Point<double>* p : list.raw)
            for (int i = 0; i < 3; ++i) {
                mean[i] += p->getData(i) / n;
                lo[i] = std::min(lo[i], p->getData(i));
                hi[i] = std::max(hi[i], p->getData(i));
            }
        // The reference divides by n, not n - 1, so the moments are population variances.
        double cov[3][3] = {};
        for (const Point<double>* p : list.raw)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    cov[i][j] += (p->getData(i) - mean[i]) * (p->getData(j) - mean[j]) / n;
        double values[3], vectors[3][3];
        testsupport::symmetricEigen3(cov, values, vectors);

        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(set.getCenterOfGrafity(i), mean[i], 1e-12);
            EXPECT_EQ(set.getMin(i), lo[i]);
            EXPECT_EQ(set.getMax(i), hi[i]);
            // Matched by index, so both sides must list the moments in the same order; the
            // tolerance scales with values[0].
            EXPECT_NEAR(set.getMomentsOfInertia(i), values[i], 1e-9 * values[0]);
        }
        for (int k = 0; k < 3; ++k) {
            double axis[3];
            set.getMassCentroidAxis(k, axis);
            double dot = 0.0;
            for (int i = 0; i < 3; ++i) {
                // Component i of axis k is element (i, k), so the set's axes are columns, while
                // the reference keeps its vectors in rows.
                EXPECT_EQ(axis[i], set.getMassCentroidAxis(i, k));
                dot += axis[i] * vectors[k][i];
            }
            // An eigenvector is fixed only up to its sign; for unit vectors |dot| = 1 means they
            // are parallel.
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << "axis " << k;
        }
    }
}

TEST(PointSet, CollinearPointsFormALine)
{
    PointSetList<double> list;
    list.add({0.0, 0.0, 0.0});
    list.add({1.0, 0.0, 0.0});
    list.add({2.0, 0.0, 0.0});
    PointSet<Point<double>> set(&list.raw);
    EXPECT_EQ(set.getCenterOfGrafity(0), 1.0);
    // The offsets from the centre are -1, 0 and 1, so the mean square is 2 / 3.
    EXPECT_NEAR(set.getMomentsOfInertia(0), 2.0 / 3.0, 1e-15);
    EXPECT_EQ(set.getMomentsOfInertia(1), 0.0);
    EXPECT_EQ(set.getMomentsOfInertia(2), 0.0);
    EXPECT_NEAR(std::fabs(set.getMassCentroidAxis(0, 0)), 1.0, 1e-15);
    // The second moment is 0, so the ratio is infinite and exceeds even k = 1000.
    for (int k : {1, 2, 3, 10, 1000})
        EXPECT_FALSE(set.isSpherical(k)) << k;

    Line<double> line;
    ASSERT_TRUE(set.getLine(&line));
    EXPECT_EQ(line.getPoint(0), 1.0);
    EXPECT_EQ(line.getPoint(1), 0.0);
    EXPECT_NEAR(std::fabs(line.getVec(0)), 1.0, 1e-15);
    EXPECT_EQ(line.getVec(1), 0.0);
    EXPECT_FALSE(set.getLine(nullptr));
}

TEST(PointSet, ShapeTestsOnTheMomentRatio)
{
    // Diagonal covariance (2.5, 0.25): a ratio of exactly 10.
    PointSetList<double> list;
    // The x squares sum to 20 and the y squares to 2; the two points at the origin bring the count
    // to 8, which gives 2.5 and 0.25 exactly and lets the ratio be compared with ==.
    for (auto xy : {std::pair<double, double>{3, 0}, {-3, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}, {0, 0}})
        list.add({xy.first, xy.second});
    PointSet<Point<double>> ten(&list.raw);
    ASSERT_EQ(ten.getMomentsOfInertia(0) / ten.getMomentsOfInertia(1), 10.0);
    Line<double> line(2);
    EXPECT_FALSE(ten.getLine(&line));  // exactly 10 is not elongated enough
    // The limit k is inclusive: a ratio equal to it still passes.
    EXPECT_TRUE(ten.isSpherical(10));
    EXPECT_FALSE(ten.isSpherical(9));

    // Ratio 2.25: spherical for k = 3, not for k = 1 or 2.
    PointSetList<double> l2;
    // The moments are 18 / 4 = 4.5 and 8 / 4 = 2.
    for (auto xy : {std::pair<double, double>{3, 0}, {-3, 0}, {0, 2}, {0, -2}})
        l2.add({xy.first, xy.second});
    PointSet<Point<double>> mild(&l2.raw);
    EXPECT_TRUE(mild.isSpherical(3));
    EXPECT_FALSE(mild.isSpherical(2));
    EXPECT_FALSE(mild.isSpherical(1));
    EXPECT_FALSE(mild.isSpherical(0));

    // Ratio 1: spherical for k = 1.
    PointSetList<double> l1;
    for (auto xy : {std::pair<double, double>{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        l1.add({xy.first, xy.second});
    PointSet<Point<double>> round(&l1.raw);
    EXPECT_TRUE(round.isSpherical(1));

    // One point: both moments 0, the ratio is not a number and passes.
    PointSet<Point<double>> single(list.raw[0]);
    EXPECT_TRUE(single.isSpherical(1));
    EXPECT_FALSE(single.getLine(&line));
}

TEST(PointSet, OutOfRangeIndicesGiveTheSentinels)
{
    PointSetList<double> list;
    list.add({1.0, 2.0, 3.0});
    list.add({-1.0, 0.0, 5.0});
    PointSet<Point<double>> set(&list.raw);
    EXPECT_EQ(set.getMin(5), kSmallestNormal);
    EXPECT_EQ(set.getMax(5), kLargest);
    EXPECT_EQ(set.getMin(-1), kSmallestNormal);
    EXPECT_EQ(set.getCenterOfGrafity(3), kLargest);
    EXPECT_EQ(set.getMomentsOfInertia(-1), kLargest);
    EXPECT_EQ(set.getMassCentroidAxis(0, 3), kLargest);
    EXPECT_EQ(set.getMassCentroidAxis(3, 0), kLargest);
    double axis[3];
    // Axis 7 does not exist, and the whole array is filled with the sentinel instead of being left
    // unset.
    set.getMassCentroidAxis(7, axis);
    for (double a : axis)
        EXPECT_EQ(a, kLargest);
    EXPECT_EQ(set.getPointAt(2), nullptr);
    EXPECT_EQ(set.getPointAt(-1), nullptr);
    ASSERT_NE(set.getPointAt(1), nullptr);
    EXPECT_NE(set.getPointAt(1), list.raw[1]);  // the set holds a copy
    EXPECT_TRUE(set.getPointAt(1)->isEqual(list.raw[1]));
    EXPECT_TRUE(set.isNear(nullptr));
}

TEST(PointSet, AddAndDeleteKeepCentreAndBounds)
{
    PointSetList<double> list;
    list.add({0.0, 0.0});
    list.add({2.0, 4.0});
    PointSet<Point<double>> set(&list.raw);
    PointSetList<double> extra;
    extra.add({4.0, 8.0});
    extra.add({9.0, 9.0});
    extra.add({1.0, 2.0, 3.0});

    ASSERT_TRUE(set.addPoint(extra.raw[0]));
    EXPECT_EQ(set.getCenterOfGrafity(0), 2.0);
    EXPECT_EQ(set.getCenterOfGrafity(1), 4.0);
    EXPECT_EQ(set.getMax(0), 4.0);
    EXPECT_EQ(set.getMax(1), 8.0);

    // Points are matched by value: the set holds copies, so extra.raw[0] is not an address it
    // stores. The deleted point held both maxima, which must fall back from 4 and 8 to 2 and 4.
    ASSERT_TRUE(set.deletePoint(extra.raw[0]));
    EXPECT_EQ(set.getCenterOfGrafity(0), 1.0);
    EXPECT_EQ(set.getCenterOfGrafity(1), 2.0);
    EXPECT_EQ(set.getMax(0), 2.0);
    EXPECT_EQ(set.getMax(1), 4.0);

    // (9, 9) is not in the set and the 3-D point has the wrong dimension; the refused calls change
    // neither count nor centre.
    EXPECT_FALSE(set.deletePoint(extra.raw[1]));
    EXPECT_FALSE(set.deletePoint(extra.raw[2]));
    EXPECT_FALSE(set.addPoint(extra.raw[2]));
    EXPECT_FALSE(set.addPoint(nullptr));
    EXPECT_FALSE(set.deletePoint(nullptr));
    EXPECT_EQ(set.getNumberOfPoints(), 2);
    EXPECT_EQ(set.getCenterOfGrafity(0), 1.0);

    // Deleting the holder of a minimum rescans it from the rest.
    ASSERT_TRUE(set.deletePoint(list.raw[0]));
    EXPECT_EQ(set.getMin(0), 2.0);
    EXPECT_EQ(set.getMin(1), 4.0);
}

TEST(PointSet, AllNegativeCoordinatesReportTheLargestAsMaximum)
{
    PointSetList<double> list;
    list.add({-5.0});
    list.add({-2.0});
    list.add({-9.0});
    PointSet<Point<double>> set(&list.raw);
    // A scan for the maximum that started from kSmallestNormal would stay there, since no
    // coordinate here exceeds a positive number.
    EXPECT_EQ(set.getMax(0), -2.0);
    EXPECT_EQ(set.getMin(0), -9.0);
}

TEST(PointSet, DeletingTheLastPointLeavesTheEmptyState)
{
    PointSetList<double> list;
    list.add({1.0, 2.0, 3.0});
    PointSet<Point<double>> set(list.raw[0]);
    ASSERT_TRUE(set.deletePoint(list.raw[0]));
    expectEmptyState(set);
    // The empty set starts again from the next point.
    list.add({4.0, 5.0});
    // The dimension went back to 0 with the last point, so a 2-D point is accepted where 3-D ones
    // were held before.
    ASSERT_TRUE(set.addPoint(list.raw[1]));
    EXPECT_EQ(set.getDimension(), 2);
    EXPECT_EQ(set.getCenterOfGrafity(1), 5.0);
    EXPECT_EQ(set.getMin(0), 4.0);
}

TEST(PointSet, FailedConstructionsLeaveTheEmptyState)
{
    LogRecorder log;
    // The cast picks the constructor for a single point; a set can also be built from a pointer to
    // a vector, so a bare nullptr would be ambiguous.
    PointSet<Point<double>> fromNull(static_cast<Point<double>*>(nullptr));
    expectEmptyState(fromNull);
    EXPECT_TRUE(log.contains("No points given.", KRV::Error));

    std::vector<Point<double>*> none;
    PointSet<Point<double>> fromEmpty(&none);
    expectEmptyState(fromEmpty);

    PointSetList<double> mixed;
    mixed.add({1.0, 2.0});
    mixed.add({1.0, 2.0, 3.0});
    // Cleared so that the constructor's trace message looked for below cannot come from the two
    // sets built before.
    log.entries.clear();
    PointSet<Point<double>> fromMixed(&mixed.raw);
    expectEmptyState(fromMixed);
    EXPECT_TRUE(log.contains("Not all points are of the same dimension.", KRV::Error));
    EXPECT_TRUE(log.contains(">> Constructor PointSet", KRV::Debug));
}

TEST(PointSet, SetNewPointsReplacesOrRefuses)
{
    PointSetList<double> list;
    list.add({0.0, 0.0});
    list.add({2.0, 2.0});
    PointSet<Point<double>> set(&list.raw);

    LogRecorder log;
    PointSetList<double> mixed;
    mixed.add({1.0});
    mixed.add({1.0, 2.0});
    EXPECT_FALSE(set.setNewPoints(&mixed.raw));
    EXPECT_FALSE(set.setNewPoints(nullptr));
    EXPECT_TRUE(log.contains("No points given.", KRV::Error));
    EXPECT_EQ(set.getNumberOfPoints(), 2);
    EXPECT_EQ(set.getCenterOfGrafity(0), 1.0);

    PointSetList<double> fresh;
    fresh.add({-1.0, 5.0, 7.0});
    fresh.add({1.0, 5.0, 9.0});
    ASSERT_TRUE(set.setNewPoints(&fresh.raw));
    EXPECT_EQ(set.getDimension(), 3);
    EXPECT_EQ(set.getNumberOfPoints(), 2);
    EXPECT_EQ(set.getCenterOfGrafity(2), 8.0);
    EXPECT_EQ(set.getMin(0), -1.0);

    // The set's own points may be handed back to it.
    std::vector<Point<double>*> own = {set.getPointAt(1)};
    // The pointer leads to a copy inside the set, (1, 5, 9), so the new copy has to be made before
    // the old points are released.
    ASSERT_TRUE(set.setNewPoints(&own));
    EXPECT_EQ(set.getNumberOfPoints(), 1);
    EXPECT_EQ(set.getCenterOfGrafity(0), 1.0);
}

TEST(PointSet, IntCentresTruncateTowardZero)
{
    PointSetList<int> list;
    list.add({-1, 2});
    list.add({-2, 3});
    PointSet<Point<int>> set(&list.raw);
    EXPECT_EQ(set.getCenterOfGrafity(0), -1.5);
    const int init[2] = {7, 7};
    Point<int> out(init, 2);
    // The centre (-1.5, 2.5) becomes (-1, 2) in an int point; rounding down would give -2 for the
    // first.
    set.getCenterOfGrafity(&out);
    EXPECT_EQ(out.getData(0), -1);
    EXPECT_EQ(out.getData(1), 2);
    Point<int> wrong(static_cast<unsigned short>(3));
    // A point of another dimension than the set's is left as it was, here at zero.
    set.getCenterOfGrafity(&wrong);
    EXPECT_EQ(wrong.getData(0), 0);
    double centre[2];
    set.getCenterOfGrafity(centre);
    EXPECT_EQ(centre[1], 2.5);
}

TEST(PointSet, CopiesAreDeep)
{
    PointSetList<float> list;
    list.add({1.0f, 2.0f});
    list.add({3.0f, 6.0f});
    PointSet<Point<float>> set(&list.raw);
    PointSet<Point<float>> copy(set);
    PointSet<Point<float>> assigned(list.raw[0]);
    // The target already holds a point, so the assignment has to replace its contents, not add to
    // them.
    assigned = set;
    // Changing the source afterwards shows whether the copies share its points: both must still
    // count 2.
    set.addPoint(list.raw[1]);
    EXPECT_EQ(copy.getNumberOfPoints(), 2);
    EXPECT_EQ(assigned.getNumberOfPoints(), 2);
    EXPECT_NE(copy.getPointAt(0), set.getPointAt(0));
    EXPECT_EQ(copy.getCenterOfGrafity(1), 4.0);
    EXPECT_EQ(assigned.getMomentsOfInertia(0), copy.getMomentsOfInertia(0));
}

TEST(PointSet, PrintSummary)
{
    PointSetList<double> list;
    list.add({1.0, 0.0});
    list.add({-1.0, 0.0});
    PointSet<Point<double>> set(&list.raw);
    LogRecorder log;
    set.print();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, KRV::Debug);
    EXPECT_EQ(log.entries[0].debugType, KRV::Information);
    // The whole summary is one log entry. Offsets of -1 and 1 in x over two points give the moment
    // 1; y does not vary, so its moment is 0 and the axes stay the coordinate axes.
    EXPECT_EQ(log.entries[0].text,
              "PointSet:\n"
              "Number of Points = 2\n"
              "Center of grafity  = (0 0)\n"
              "Minimum values = (-1 0)\n"
              "Maximum values = (1 0)\n"
              "Moments of inertia = (1 0)\n"
              "Mass centroid axis: \n"
              "(1 0)\n"
              "(0 1)\n");
}
