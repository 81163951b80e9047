/*
 * Checks that a Point keeps its own coordinates through construction, resizing and copying, then
 * that the lengths, products, angles and comparisons computed from them are right. Expected
 * numbers are small enough to work out by hand. Several checks pin down what misuse gives: an
 * index out of range reads as 0, and operands of unequal dimension yield a fixed return value.
 * Printed text is read back through a LogRecorder, which has to exist before the point prints.
 */
#include "krvcore/cell/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/LogRecorder.h"

namespace {
// The largest finite double, which Dot and calcAngle return when the two dimensions differ.
constexpr double kLargestPointCoordinate = 1.7976931348623157e308;
// Taken from acos(-1.0) so that the exact comparison with a clamped angle of 180 degrees can hold
// to the last bit.
const double kPiForPoints = std::acos(-1.0);
}  // namespace

TEST(Point, ConstructionAndIndexedAccess)
{
    const double values[3] = {1.5, -2.0, 3.25};
    Point<double> p(values, 3);
    EXPECT_EQ(p.getDimension(), 3);
    EXPECT_EQ(p.getData(0), 1.5);
    EXPECT_EQ(p.getData(2), 3.25);
    EXPECT_EQ(p.getData(-1), 0.0);
    EXPECT_EQ(p.getData(3), 0.0);
    p.setData(9.0, 3);  // ignored
    p.setData(9.0, -1);  // ignored
    p.setData(7.0, 1);
    double out[3];
    p.getData(out);
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], 7.0);
    EXPECT_EQ(out[2], 3.25);

    // The dimension wraps as an 8-bit count: 258 - 256 = 2.
    Point<int> zeros(static_cast<unsigned short>(258));  // modulo 256
    EXPECT_EQ(zeros.getDimension(), 2);
    EXPECT_EQ(zeros.getData(1), 0);

    Point<float> empty;
    EXPECT_EQ(empty.getDimension(), 0);
    // The cast gives the null its pointer type, so the constructor taking a point pointer is
    // chosen; it must yield an empty point.
    Point<float> copyOfNull(static_cast<Point<float>*>(nullptr));
    EXPECT_EQ(copyOfNull.getDimension(), 0);
}

TEST(Point, SetDataAndDimension)
{
    const int a[2] = {1, 2};
    const int b[4] = {5, 6, 7, 8};
    Point<int> p(a, 2);
    // A new dimension of 0 is refused, and the old dimension and coordinates both stay.
    p.setDataAndDimension(b, 0);
    EXPECT_EQ(p.getDimension(), 2);
    EXPECT_EQ(p.getData(0), 1);
    p.setDataAndDimension(b, 4);
    EXPECT_EQ(p.getDimension(), 4);
    EXPECT_EQ(p.getData(3), 8);
    p.setDataAndDimension(a, 2);
    EXPECT_EQ(p.getDimension(), 2);
    EXPECT_EQ(p.getData(1), 2);
}

TEST(Point, CopiesAreDeep)
{
    const double v[2] = {1.0, 2.0};
    Point<double> p(v, 2);
    Point<double> copy(p);
    Point<double> fromPointer(&p);
    Point<double> assigned;
    assigned = p;
    // Changed only after the three copies exist, so any storage shared with p would show up as 99
    // in them.
    p.setData(99.0, 0);
    EXPECT_EQ(copy.getData(0), 1.0);
    EXPECT_EQ(fromPointer.getData(0), 1.0);
    EXPECT_EQ(assigned.getData(0), 1.0);
    EXPECT_EQ(assigned.getDimension(), 2);
    // Self-assignment must not release or overwrite the coordinates before they are read.
    assigned = assigned;
    EXPECT_EQ(assigned.getData(1), 2.0);
    Point<double> none;
    assigned = none;
    EXPECT_EQ(assigned.getDimension(), 0);
}

// Up to three coordinates live in the point itself, more on the heap: every change of dimension
// between the two, and every copy of either, keeps the values and leaves the other point alone.
TEST(Point, CoordinatesKeepTheirValuesWhereverTheyLive)
{
    const double values[6] = {1.5, -2.0, 3.25, 4.0, -5.5, 6.0};
    // Starting from dimension 1, the sequence crosses the limit of three in both directions and
    // also repeats 3 and 4, where the dimension stays the same.
    const unsigned char steps[] = {3, 5, 2, 1, 6, 3, 3, 4, 4, 2};
    Point<double> p(values, 1);
    for (const unsigned char dim : steps) {
        SCOPED_TRACE(int(dim));
        // Takes the last dim values, so a change of dimension also shifts the contents: dim 5
        // starts at -2.0, dim 2 at -5.5. Coordinates left over from the step before would be
        // noticed.
        p.setDataAndDimension(values + (6 - dim), dim);
        ASSERT_EQ(p.getDimension(), dim);
        for (int i = 0; i < dim; ++i)
            EXPECT_EQ(p.getData(i), values[6 - dim + i]);
        Point<double> copy(p);
        // The target starts with another dimension than p. For dim 3 it goes from five coordinates
        // on the heap to three in the point; for dim 4 to 6 it goes the other way.
        Point<double> assigned(values, dim == 3 ? 5 : 3);
        assigned = p;
        std::vector<Point<double>> moved(1, p);
        moved.resize(40, p);  // copies again as the vector grows
        p.setData(100.0, 0);
        for (const Point<double>* q : {&copy, &assigned, &moved.front(), &moved.back()}) {
            ASSERT_EQ(q->getDimension(), dim);
            for (int i = 0; i < dim; ++i)
                EXPECT_EQ(q->getData(i), values[6 - dim + i]);
        }
        EXPECT_EQ(p.getData(0), 100.0);
    }
    Point<double> none;
    p = none;
    EXPECT_EQ(p.getDimension(), 0);
    // A point emptied by assignment must accept coordinates again.
    p.setDataAndDimension(values, 2);
    EXPECT_EQ(p.getData(1), -2.0);
    // Dimensions 5 and 3 cover zero filling on the heap and inside the point.
    Point<int> zeros(static_cast<unsigned short>(5)), small(static_cast<unsigned short>(3));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zeros.getData(i), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(small.getData(i), 0);
}

TEST(Point, LengthsDistancesAndDotProducts)
{
    const int v34[2] = {3, 4};
    Point<int> p(v34, 2);
    EXPECT_EQ(p.getLength(), 5.0);
    EXPECT_EQ(p.getSquareLength(), 25.0);

    const double a[3] = {1, 2, 3}, b[3] = {4, -2, 0.5};
    Point<double> pa(a, 3), pb(b, 3);
    EXPECT_DOUBLE_EQ(pa.distTo(&pb), std::sqrt(9.0 + 16.0 + 6.25));
    EXPECT_DOUBLE_EQ(pa.Dot(&pb), 4 - 4 + 1.5);
    EXPECT_DOUBLE_EQ(pa.distTo(b, 3), pa.distTo(&pb));
    // The count passed with the array must match the dimension; 2 against 3 gives 0.0, the same
    // result as for coinciding points.
    EXPECT_EQ(pa.distTo(b, 2), 0.0);

    Point<double> two(a, 2);
    EXPECT_EQ(pa.distTo(&two), 0.0);
    EXPECT_EQ(pa.Dot(&two), kLargestPointCoordinate);
    EXPECT_EQ(pa.calcAngle(&two), kLargestPointCoordinate);
}

TEST(Point, IntProductsDoNotWrapAt32Bits)
{
    // Results the 32-bit products would wrap, computed exactly.
    const int big[2] = {50000, 50000};
    // 50000 squared is 2.5e9, already above the int maximum of 2147483647 before the two squares
    // are added.
    Point<int> p(big, 2);
    EXPECT_EQ(p.getSquareLength(), 5.0e9);
    EXPECT_EQ(p.getLength(), std::sqrt(5.0e9));
    EXPECT_EQ(p.Dot(&p), 5.0e9);

    const int far1[1] = {-2000000000}, far2[1] = {2000000000};
    Point<int> q1(far1, 1), q2(far2, 1);
    // The difference itself, 4e9, does not fit an int, so widening has to happen before the
    // subtraction and not just before the squaring.
    EXPECT_EQ(q1.distTo(&q2), 4.0e9);
    EXPECT_EQ(q1.Dot(&q2), -4.0e18);
    // The smallest int is written as a subtraction because 2147483648 on its own is not an int
    // literal. The squares add up to 2^63 - 2^32 + 1, just inside the signed 64-bit range.
    const int extremes[2] = {-2147483647 - 1, 2147483647};
    Point<int> e(extremes, 2);
    EXPECT_EQ(e.getSquareLength(), 2147483648.0 * 2147483648.0 + 2147483647.0 * 2147483647.0);

    // Small values are unchanged.
    const int s1[3] = {1, -2, 3}, s2[3] = {-4, 5, 6};
    Point<int> a(s1, 3), b(s2, 3);
    EXPECT_EQ(a.Dot(&b), -4 - 10 + 18);
    EXPECT_EQ(a.distTo(&b), std::sqrt(25.0 + 49.0 + 9.0));
}

TEST(Point, MultiplyAndNormalize)
{
    const int v[2] = {3, -3};
    Point<int> p(v, 2);
    // 1.5 and -1.5 are cut toward zero, giving 1 and -1; rounding down would give -2 for the
    // second.
    p.multiply(0.5);
    EXPECT_EQ(p.getData(0), 1);
    EXPECT_EQ(p.getData(1), -1);

    const int v34[2] = {3, 4};
    Point<int> q(v34, 2);
    // The unit vector (0.6, 0.8) truncates to (0, 0), so normalizing an int point can lose its
    // direction entirely. Only vectors along an axis, such as the next one, keep it.
    q.normalize();
    EXPECT_EQ(q.getData(0), 0);
    EXPECT_EQ(q.getData(1), 0);
    const int axis[2] = {0, -7};
    Point<int> r(axis, 2);
    r.normalize();
    EXPECT_EQ(r.getData(1), -1);

    const double d[3] = {3.0, 0.0, 4.0};
    Point<double> pd(d, 3);
    pd.normalize();
    EXPECT_DOUBLE_EQ(pd.getData(0), 0.6);
    EXPECT_DOUBLE_EQ(pd.getData(2), 0.8);

    // A zero vector stays zero, for every coordinate type.
    const double zd[3] = {0.0, 0.0, 0.0};
    Point<double> z(zd, 3);
    z.normalize();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(z.getData(i), 0.0);
    const float zf[2] = {0.0f, 0.0f};
    Point<float> zfp(zf, 2);
    zfp.normalize();
    // Dividing by the zero length would give 0/0, which is NaN.
    EXPECT_FALSE(std::isnan(zfp.getData(0)));
    Point<int> zi(static_cast<unsigned short>(3));
    zi.normalize();
    EXPECT_EQ(zi.getData(2), 0);
}

TEST(Point, AnglesAreClampedToTheCosineRange)
{
    struct Case { double a[2]; double b[2]; double expected; };
    const Case cases[] = {
        {{1, 0}, {2, 0}, 0.0},
        {{1, 0}, {-1, 0}, kPiForPoints},
        {{1, 0}, {0, 3}, kPiForPoints / 2},
        {{1, 1}, {1, 0}, kPiForPoints / 4},
    };
    for (const Case& c : cases) {
        Point<double> a(c.a, 2), b(c.b, 2);
        EXPECT_NEAR(a.calcAngle(&b), c.expected, 1e-15);
    }
    // Equal vectors whose cosine rounds just above 1 give exactly 0.
    const double v[3] = {0.1, 0.7, 1.3};
    // Without clamping, acos of a value slightly above 1 would be NaN; the negated vector below
    // tests the same at -1.
    Point<double> p(v, 3), q(v, 3);
    EXPECT_EQ(p.calcAngle(&q), 0.0);
    const double w[3] = {-0.1, -0.7, -1.3};
    Point<double> r(w, 3);
    EXPECT_EQ(p.calcAngle(&r), kPiForPoints);
}

TEST(Point, IsEqualIsExact)
{
    const double a[2] = {1.0, 2.0}, b[2] = {1.0, 2.0000001};
    // The shorter point agrees in its one coordinate, so only the dimension can tell it apart.
    Point<double> pa(a, 2), pb(b, 2), pa2(a, 2), shorter(a, 1);
    EXPECT_TRUE(pa.isEqual(&pa2));
    EXPECT_FALSE(pa.isEqual(&pb));
    EXPECT_FALSE(pa.isEqual(&shorter));
    EXPECT_FALSE(pa.isEqual(nullptr));
    Point<double> e1, e2;
    EXPECT_TRUE(e1.isEqual(&e2));
}

TEST(Point, PrintTexts)
{
    LogRecorder log;
    const double v[2] = {1, 2.5};
    Point<double> p(v, 2);
    p.print();
    p.printOnlyCoefficients();
    const int v34[2] = {3, 4};
    Point<int> q(v34, 2);
    q.printCoefficientsWithLength();
    // Stops the test here if an entry is missing, since the lines below index into the list.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].text, "( 1, 2.5 )");
    EXPECT_EQ(log.entries[0].type, KRV::Normal);
    EXPECT_EQ(log.entries[0].debugType, KRV::Information);
    EXPECT_EQ(log.entries[1].text, "( 1, 2.5 )");
    EXPECT_EQ(log.entries[2].text, "( 3, 4 ) - length = 5");
}
