/*
 * Checks a parametric line, a base point plus a direction vector, in float and double and in
 * several dimensions. The tests build lines from raw arrays, from points or by default, project
 * points onto them and compare the foot, the distance, the copies and the logged messages with
 * expected values. Failures show up as null, false or 0.0, with some also checked through a log
 * recorder that must exist before the call whose message is wanted. Many comparisons are exact, so
 * a change in rounding or summation order can break them.
 */
#include "krvcore/cell/Line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "support/LogRecorder.h"

TEST(Line, DefaultLineAndFootOfThePerpendicular)
{
    // The default is three-dimensional, through the origin with direction (1, 1, 1).
    Line<double> line;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line.getPoint(i), 0.0);
        EXPECT_EQ(line.getVec(i), 1.0);
    }
    // An index outside 0..2 reads as 0.0; for the direction this differs from the stored 1.0, so
    // the bounds check is really exercised.
    EXPECT_EQ(line.getPoint(3), 0.0);
    EXPECT_EQ(line.getVec(-1), 0.0);

    const double p[3] = {3, 0, 0};
    Point<double> pt(p, 3);
    // The caller owns the returned point, hence the unique_ptr. Here t = (3 + 0 + 0) / 3 = 1,
    // which gives the foot (1, 1, 1) and the offset (2, -1, -1) with length sqrt(6).
    std::unique_ptr<Point<double>> foot(line.getFootOfAPerpendicular(&pt));
    ASSERT_TRUE(foot);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(foot->getData(i), 1.0);
    EXPECT_DOUBLE_EQ(line.getDistTo(&pt), std::sqrt(6.0));

    // A point on the line is its own foot.
    const double on[3] = {-2.5, -2.5, -2.5};
    Point<double> onLine(on, 3);
    std::unique_ptr<Point<double>> self(line.getFootOfAPerpendicular(&onLine));
    EXPECT_TRUE(self->isEqual(&onLine));
    EXPECT_EQ(line.getDistTo(&onLine), 0.0);
}

TEST(Line, FloatFootUsesSinglePrecisionSums)
{
    const float a[3] = {0.1f, 0.2f, 0.3f}, v[3] = {1.7f, -0.3f, 2.9f}, p[3] = {5.5f, -3.25f, 1.125f};
    Line<float> line(a, v, 3);
    Point<float> pt(p, 3);
    std::unique_ptr<Point<float>> foot(line.getFootOfAPerpendicular(&pt));
    ASSERT_TRUE(foot);
    // Both sums and the quotient stay in float, while the final a + t * v is done in double and
    // rounded once. Accumulating in double could change the last bit and fail the exact
    // comparison.
    float num = 0.0f, den = 0.0f;
    for (int i = 0; i < 3; ++i) {
        num += v[i] * (p[i] - a[i]);
        den += v[i] * v[i];
    }
    const float t = num / den;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(foot->getData(i), float(double(a[i]) + double(t) * double(v[i])));
}

TEST(Line, ConstructionFailuresLeaveAnEmptyLine)
{
    LogRecorder log;
    Line<float> zero(0);
    EXPECT_TRUE(log.contains("Dimension 0 not valid.", KRV::Error));
    EXPECT_EQ(zero.getPoint(0), 0.0f);
    EXPECT_EQ(zero.getPoint(), nullptr);
    const float v[2] = {1, 2};
    Point<float> p(v, 2);
    EXPECT_FALSE(zero.setPoint(&p));
    EXPECT_FALSE(zero.setVec(&p));
    Point<float> none;
    EXPECT_FALSE(zero.setPoint(&none));
    EXPECT_EQ(zero.getFootOfAPerpendicular(&none), nullptr);
    // 0.0 is also the distance of a point on the line, so the value alone doesn't tell a caller
    // that the call failed.
    EXPECT_EQ(zero.getDistTo(&p), 0.0);

    const double a[2] = {1, 2}, b[3] = {1, 2, 3};
    Point<double> p2(a, 2), p3(b, 3);
    Line<double> mismatch(&p2, &p3);
    EXPECT_TRUE(log.contains("Point and vec must be of the same dimension.", KRV::Error));
    EXPECT_EQ(mismatch.getVec(), nullptr);
    EXPECT_EQ(mismatch.getVec(0), 0.0);
}

TEST(Line, SettersCheckTheDimension)
{
    const double a[2] = {1, 2}, b[2] = {0, 1}, c[3] = {1, 2, 3};
    Point<double> pa(a, 2), pb(b, 2), pc(c, 3);
    Line<double> line(&pa, &pb);
    pa.setData(100.0, 0);  // the line holds its own copy
    EXPECT_EQ(line.getPoint(0), 1.0);
    EXPECT_FALSE(line.setPoint(&pc));
    EXPECT_FALSE(line.setVec(nullptr));
    EXPECT_TRUE(line.setPoint(&pa));
    EXPECT_EQ(line.getPoint(0), 100.0);

    LogRecorder log;
    EXPECT_EQ(line.getFootOfAPerpendicular(&pc), nullptr);
    EXPECT_TRUE(log.contains("Dimension are not the same", KRV::Error));
    EXPECT_EQ(line.getDistTo(&pc), 0.0);
}

// The distance is computed without building the foot as a point; it must equal the plain
// route through getFootOfAPerpendicular and distTo bit for bit, in single and double precision.
template <typename T>
void expectDistanceEqualsThePlainRoute(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    for (int dim : {2, 3, 5}) {
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<T> a(static_cast<size_t>(dim)), v(static_cast<size_t>(dim)), q(static_cast<size_t>(dim));
            for (int k = 0; k < dim; ++k) {
                a[size_t(k)] = T(u(rng));
                v[size_t(k)] = T(u(rng));
                q[size_t(k)] = T(u(rng));
            }
            Line<T> line(a.data(), v.data(), dim);
            Point<T> p(q.data(), static_cast<unsigned char>(dim));
            std::unique_ptr<Point<T>> foot(line.getFootOfAPerpendicular(&p));
            // A failed ASSERT returns only from this helper, so the caller still goes on to its
            // next instantiation.
            ASSERT_NE(foot, nullptr);
            EXPECT_EQ(line.getDistTo(&p), p.distTo(foot.get())) << dim << ' ' << trial;
        }
    }
}

TEST(Line, DistanceEqualsTheDistanceToTheFoot)
{
    expectDistanceEqualsThePlainRoute<double>(31);
    expectDistanceEqualsThePlainRoute<float>(32);
}

TEST(Line, EqualityComparesStoredValues)
{
    const double p[2] = {1, 2}, v[2] = {3, 4}, v2[2] = {6, 8};
    Line<double> a(p, v, 2);
    Line<double> b(p, v, 2);
    // Same geometric line, but the direction is doubled; equality doesn't normalise, so these
    // differ.
    Line<double> scaled(p, v2, 2);
    EXPECT_TRUE(a.equalTo(&b));
    EXPECT_FALSE(a.equalTo(&scaled));
    Line<double> empty(0);
    // An empty receiver has no coordinates to compare, so it equals even a two-dimensional line.
    EXPECT_TRUE(empty.equalTo(&a));
    Line<double> three;
    EXPECT_FALSE(a.equalTo(&three));  // a's second point coordinate 2 vs 0

    // Copies are deep.
    Line<double> copy(a);
    // Starting with five dimensions makes the assignment replace a differently sized line.
    Line<double> assigned(5);
    assigned = a;
    const double q[2] = {9, 9};
    Point<double> pq(q, 2);
    a.setPoint(&pq);
    EXPECT_EQ(copy.getPoint(0), 1.0);
    EXPECT_EQ(assigned.getPoint(0), 1.0);
    EXPECT_TRUE(copy.equalTo(&assigned));
}

TEST(Line, PrintLogsThreeMessages)
{
    Line<double> line(2);
    // Recording starts after construction, so the exact count covers print() alone.
    LogRecorder log;
    line.print();
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].text, "Line: ");
    EXPECT_EQ(log.entries[1].text, "( 0, 0 )");
    EXPECT_EQ(log.entries[2].text, "( 1, 1 )");
}
