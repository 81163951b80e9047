/*
 * Pins the numeric behaviour of the static BasicMath helpers for angles, 3-vectors, 3 x 3
 * matrices, zero tests and rounding to int. Vector and matrix results arrive in arrays that the
 * caller passes as the last argument. Two local helpers give independent references: leibniz
 * supplies determinants and the scale for tolerances, and expectIdentity multiplies a matrix by
 * its computed inverse. The random cases use fixed seeds, so a failure repeats on the next run.
 */
#include "krvcore/data/BasicMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

namespace {

// The arc cosine of -1 is pi to double precision, which avoids both a typed literal and the
// non-standard M_PI.
const double kPi = std::acos(-1.0);

// Leibniz expansion, independent of the cofactor form under test.
double leibniz(const double m[3][3])
{
    // The three even permutations are added and the three odd ones subtracted.
    return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
           m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

// Forms a * b and compares it with the identity. One call covers one order of the factors, so
// callers run it both ways round.
void expectIdentity(const double a[3][3], const double b[3][3], double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[i][k] * b[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << "element " << i << "," << j;
        }
}

TEST(BasicMathTest, ConstantsAndAngleConversions)
{
    EXPECT_DOUBLE_EQ(BasicMath::DoublePi(), kPi);
    EXPECT_DOUBLE_EQ(BasicMath::DoubleRadiansToDegrees(), 180.0 / kPi);
    EXPECT_DOUBLE_EQ(BasicMath::DoubleDegreesToRadians(), kPi / 180.0);
    EXPECT_DOUBLE_EQ(BasicMath::ConvertAngleFromRadianToDegree(kPi / 2), 90.0);
    EXPECT_DOUBLE_EQ(BasicMath::ConvertAngleFromDegreeToRadian(-120.0), -2.0 * kPi / 3.0);
}

TEST(BasicMathTest, DotCrossAndNorm)
{
    const double a[3] = {1, 2, 3}, b[3] = {-4, 5, 0.5};
    EXPECT_DOUBLE_EQ(BasicMath::Dot(a, b), -4 + 10 + 1.5);
    double c[3];
    BasicMath::Cross(a, b, c);
    // The components are -14, -12.5 and 13. Dotted with a they give -14 - 25 + 39 = 0, as the
    // perpendicular check expects.
    EXPECT_DOUBLE_EQ(c[0], 2 * 0.5 - 3 * 5);
    EXPECT_DOUBLE_EQ(c[1], 3 * -4 - 1 * 0.5);
    EXPECT_DOUBLE_EQ(c[2], 1 * 5 - 2 * -4);
    // The cross product is perpendicular to both factors.
    EXPECT_NEAR(BasicMath::Dot(c, a), 0.0, 1e-12);
    EXPECT_NEAR(BasicMath::Dot(c, b), 0.0, 1e-12);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    // x cross y must be +z, which fixes the handedness; swapped factors would give -1 in the last
    // component.
    BasicMath::Cross(x, y, c);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 1.0);

    const double v[3] = {2, -3, 6};
    EXPECT_DOUBLE_EQ(BasicMath::Norm(v), 7.0);
    EXPECT_DOUBLE_EQ(BasicMath::Norm(2, -3, 6), 7.0);
}

TEST(BasicMathTest, ScaleVectorKeepsDirection)
{
    const double v[3] = {3, 4, 0};
    double out[3];
    // The second argument is the new length, not a factor: v has length 5, so a length of 10
    // doubles each component.
    BasicMath::scaleVector(v, 10.0, out);
    EXPECT_DOUBLE_EQ(out[0], 6.0);
    EXPECT_DOUBLE_EQ(out[1], 8.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
    // A negative length reverses the vector: -1 / 5 = -0.2, so 3 becomes -0.6 and 4 becomes -0.8.
    BasicMath::scaleVector(v, -1.0, out);
    EXPECT_DOUBLE_EQ(out[0], -0.6);
    EXPECT_DOUBLE_EQ(out[1], -0.8);
}

TEST(BasicMathTest, AngleBetweenVectors)
{
    struct Row {
        double a[3], b[3], expected;
    };
    // In the third row b has length 2 and the dot product is -1, so the cosine is -0.5 and the
    // angle 120 degrees. The lengths differ from 1 on purpose, as a missing normalisation would
    // show.
    const Row rows[] = {
        {{1, 0, 0}, {0, 2, 0}, kPi / 2},
        {{1, 1, 0}, {1, 0, 0}, kPi / 4},
        {{1, 0, 0}, {-1, 1.7320508075688772, 0}, 2 * kPi / 3},
        {{0, 0, 3}, {0, 0, -0.5}, kPi},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(BasicMath::CalcAngleBetweenAandB(r.a, r.b), r.expected, 1e-12);
        EXPECT_NEAR(BasicMath::CalcAngleBetweenAandB(r.a[0], r.a[1], r.a[2], r.b[0], r.b[1], r.b[2]),
                    r.expected, 1e-12);
    }
}

TEST(BasicMathTest, ParallelVectorsGiveZeroOrPiNotNaN)
{
    // Rounding makes the cosine of these pairs exceed 1 in magnitude; unclamped it is NaN.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1e3, 1e3);
    // The factor stays positive, so b points along a and c, its negative, points the opposite way.
    std::uniform_real_distribution<double> s(0.01, 100.0);
    for (int i = 0; i < 2000; ++i) {
        const double a[3] = {d(rng), d(rng), d(rng)};
        const double k = s(rng);
        const double b[3] = {a[0] * k, a[1] * k, a[2] * k};
        const double c[3] = {-b[0], -b[1], -b[2]};
        const double same = BasicMath::CalcAngleBetweenAandB(a, b);
        const double opposite = BasicMath::CalcAngleBetweenAandB(a, c);
        ASSERT_FALSE(std::isnan(same));
        ASSERT_FALSE(std::isnan(opposite));
        // The arc cosine is steep near 1 and -1: an error of 1e-16 in the cosine already moves the
        // angle by about 1.4e-8. The 1e-12 used for the other angles would be too tight here.
        EXPECT_NEAR(same, 0.0, 1e-7);
        EXPECT_NEAR(opposite, kPi, 1e-7);
    }
    const double a[3] = {0.1, 0.2, 0.3};
    EXPECT_EQ(BasicMath::CalcAngleBetweenAandB(a, a), 0.0);
}

// A zero vector has no direction, so the angle is undefined. The clamping that parallel vectors
// need must not turn this NaN into a valid-looking angle.
TEST(BasicMathTest, ZeroVectorAngleIsNaN)
{
    const double zero[3] = {0, 0, 0}, x[3] = {1, 0, 0};
    EXPECT_TRUE(std::isnan(BasicMath::CalcAngleBetweenAandB(zero, x)));
    EXPECT_TRUE(std::isnan(BasicMath::CalcAngleBetweenAandB(x, zero)));
    EXPECT_TRUE(std::isnan(BasicMath::CalcAngleBetweenAandB(0, 0, 0, 0, 0, 0)));
}

TEST(BasicMathTest, DeterminantOfRowsAndMatrix)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    EXPECT_EQ(BasicMath::Determinant(x, y, z), 1.0);
    // Swapping two rows flips the sign, and a repeated row gives exactly 0.
    EXPECT_EQ(BasicMath::Determinant(x, z, y), -1.0);
    EXPECT_EQ(BasicMath::Determinant(x, x, z), 0.0);

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-5, 5);
    for (int n = 0; n < 200; ++n) {
        double m[3][3];
        for (auto& row : m)
            for (double& e : row)
                e = d(rng);
        // Entries stay within 5 in magnitude, so each product is at most 125 and rounding stays
        // far below this absolute tolerance.
        EXPECT_NEAR(BasicMath::Determinant(m), leibniz(m), 1e-10);
        EXPECT_NEAR(BasicMath::Determinant(m[0], m[1], m[2]), leibniz(m), 1e-10);
    }
}

TEST(BasicMathTest, TransposeAndProducts)
{
    const double m[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    double t[3][3];
    BasicMath::Transpose(m, t);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t[c][r], m[r][c]);

    const double v[3] = {1, -1, 2};
    double out[3];
    // Small integers are exact in a double, so these products are compared with EXPECT_EQ.
    BasicMath::MatrixVectorProduct(m, v, out);  // rows dotted with v
    EXPECT_EQ(out[0], 1 - 2 + 6);
    EXPECT_EQ(out[1], 4 - 5 + 12);
    EXPECT_EQ(out[2], 7 - 8 + 20);
    BasicMath::VectorMatrixProduct(v, m, out);  // v dotted with the columns
    EXPECT_EQ(out[0], 1 - 4 + 14);
    EXPECT_EQ(out[1], 2 - 5 + 16);
    EXPECT_EQ(out[2], 3 - 6 + 20);

    // Hand-computed product of two non-symmetric matrices (order matters).
    const double b[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    double p[3][3];
    // Multiplying by b on the right cycles the columns of m, so the first row 1, 2, 3 becomes 3,
    // 1, 2. The reverse order would move rows instead and put 4, 5, 6 first.
    BasicMath::MatrixProduct(m, b, p);
    const double expected[3][3] = {{3, 1, 2}, {6, 4, 5}, {10, 7, 8}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p[r][c], expected[r][c]);

    // The overload with an integer second factor must give the same result as the double one.
    const int bi[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    double pi[3][3];
    BasicMath::MatrixProduct(m, bi, pi);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pi[r][c], expected[r][c]);
}

TEST(BasicMathTest, InverseTimesMatrixIsIdentity)
{
    const double cases[][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},                        // permutation
        {{2, 0, 0}, {0, -3, 0}, {0, 0, 0.5}},                     // negative determinant
        {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}},                        // textbook, det 1
        {{10, 0.1, -3}, {0.2, 7, 1}, {-4, 2, 9}},                 // general
        {{1, 1, 1}, {1, 1.01, 1}, {1, 1, 1.01}},                  // ill-conditioned, det 1e-4
        {{1e-2, 0, 0}, {0, 1e-2, 0}, {0, 0, 2e-2}},               // det 2e-6
        {{0, 1, -1}, {-1, 0, 1}, {1, 1, 0}},                      // unimodular integer matrix, det 2
    };
    for (const auto& m : cases) {
        double inv[3][3];
        ASSERT_TRUE(BasicMath::Invert(m, inv)) << "det " << leibniz(m);
        // Rounding errors grow as the determinant shrinks, so the tolerance is divided by it: 1e-4
        // allows 1e-5, and 2e-6 allows 5e-4. Determinants of magnitude 1 or more keep 1e-9.
        const double tol = 1e-9 / std::min(1.0, std::fabs(leibniz(m)));
        expectIdentity(inv, m, tol);
        expectIdentity(m, inv, tol);
    }
    const double a[3][3] = {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}};
    double inv[3][3];
    ASSERT_TRUE(BasicMath::Invert(a, inv));
    // The determinant is 1, so the inverse equals the transposed cofactor matrix and has integer
    // entries.
    const double expected[3][3] = {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(inv[r][c], expected[r][c], 1e-12);
}

TEST(BasicMathTest, SingularMatricesLeaveTheOutputUntouched)
{
    const double cases[][3][3] = {
        {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}},      // dependent rows
        {{1, 0, 1}, {0, 1, 1}, {0, 0, 1e-13}},  // third column 1e-13 beside the plane of the others
        {{1e-8, 0, 1e-8}, {0, 1e-8, 1e-8}, {0, 0, 1e-21}},  // the same, a hundred million times smaller
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},      // a zero column
        {{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{INFINITY, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& m : cases) {
        double out[3][3];
        // The marker 42 is not a result of any case, so a partial write before the failure is
        // noticed would show up below.
        for (auto& row : out)
            for (double& e : row)
                e = 42.0;
        EXPECT_FALSE(BasicMath::Invert(m, out));
        for (auto& row : out)
            for (double e : row)
                EXPECT_EQ(e, 42.0);
    }
    // Singular is relative to the size of the matrix: a short but independent column inverts.
    const double shortColumn[3][3] = {{1e-6, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double out[3][3];
    // The determinant is only 1e-6, yet the columns are mutually perpendicular, so a fixed limit
    // on the determinant would be the wrong test.
    ASSERT_TRUE(BasicMath::Invert(shortColumn, out));
    EXPECT_DOUBLE_EQ(out[0][0], 1e6);
}

TEST(BasicMathTest, ReciprocalBasisOfALargeCellInverts)
{
    // A cubic cell of 100 Å: its reciprocal basis in 1/Å has the determinant 1e-6, turned into a
    // general orientation.
    const double c = std::cos(0.3), s = std::sin(0.3);
    // This is a turn by 0.3 rad about z followed by one about x. It is orthogonal with determinant
    // 1, so its transpose is its inverse and the factor 0.01 alone sets the determinant to 0.01^3.
    const double R[3][3] = {{c, -s, 0}, {s * c, c * c, -s}, {s * s, c * s, c}};
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r][k] = 0.01 * R[r][k];
    // Confirms the premise first, so that a mistake in R is not taken for a failure of Invert.
    ASSERT_NEAR(std::fabs(leibniz(m)), 1e-6, 1e-18);
    double inv[3][3];
    ASSERT_TRUE(BasicMath::Invert(m, inv));
    // The inverse of 0.01 R is 100 R^T.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(inv[r][k], 100.0 * R[k][r], 1e-11);
    // A 1000 Å cell too (determinant 1e-9).
    const double tiny[3][3] = {{1e-3, 0, 0}, {0, 1e-3, 0}, {0, 0, 1e-3}};
    ASSERT_TRUE(BasicMath::Invert(tiny, inv));
    EXPECT_DOUBLE_EQ(inv[1][1], 1000.0);
}

TEST(BasicMathTest, ZeroTestsAreStrict)
{
    struct Row {
        double v, eps;
        bool zero;
    };
    // A magnitude equal to eps does not count as zero, only a smaller one does. NaN fails every
    // ordered comparison and so is not zero either.
    const Row rows[] = {
        {1e-6, 1e-6, false}, {9.99e-7, 1e-6, true}, {-5e-7, 1e-6, true}, {-1e-6, 1e-6, false},
        {0.0, 1e-6, true},   {0.05, 0.1, true},     {0.1, 0.1, false},   {NAN, 1e-6, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BasicMath::isZero(r.v, r.eps), r.zero) << r.v << " eps " << r.eps;
        // Rows with eps 1e-6 also run the overloads without eps, which pins their default to that
        // value.
        if (r.eps == 1e-6) {
            EXPECT_EQ(BasicMath::isZero(r.v), r.zero) << r.v;
        }
        // The value sits between two zeros, so the middle component alone decides the result.
        const double vec[3] = {0.0, r.v, 0.0};
        EXPECT_EQ(BasicMath::isZero(vec, r.eps), r.zero);
        if (r.eps == 1e-6) {
            EXPECT_EQ(BasicMath::isZero(vec), r.zero);
        }
    }
    // The third component, 2e-6, exceeds the default of 1e-6, so the two smaller ones cannot make
    // the vector zero; an eps of 3e-6 covers it.
    const double v[3] = {5e-7, -5e-7, 2e-6};
    EXPECT_FALSE(BasicMath::isZero(v));
    EXPECT_TRUE(BasicMath::isZero(v, 3e-6));
}

TEST(BasicMathTest, RoundHalvesAwayFromZero)
{
    struct Row {
        double x;
        int expected;
    };
    // The last row covers input that a plain cast could not handle, since converting NaN or an
    // out-of-range double to int is undefined: NaN gives 0, and 1e300 saturates at the int limits.
    // 2147483647.0 is the largest int itself and must come through unchanged.
    const Row rows[] = {
        {2.5, 3},   {-2.5, -3}, {-0.4, 0},         {0.4, 0},          {0.5, 1},
        {-0.5, -1}, {1.49, 1},  {-1.51, -2},       {7.0, 7},          {-7.0, -7},
        {NAN, 0},   {1e300, INT_MAX},              {-1e300, INT_MIN}, {2147483647.0, INT_MAX},
    };
    for (const Row& r : rows)
        EXPECT_EQ(BasicMath::round(r.x), r.expected) << r.x;
}

}  // namespace
