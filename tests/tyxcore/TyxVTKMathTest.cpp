/*
 * Checks the numeric routines of TyxVTKMath in two ways: against small cases worked out by hand,
 * and by properties such as residuals, orthogonality and recomposition on matrices drawn from
 * fixed seeds. The n x n routines take double**, which Matrix supplies, while the 3x3 routines
 * take plain arrays and are compared with the local mul3, det3 and expectOrthogonal. Many routines
 * write into their arguments, so a test keeps one untouched original for the residual and passes
 * copies. Tolerances cover rounding; exact comparison is kept for values that must come out bit
 * for bit, such as aliased against separate outputs.
 */
#include "tyxcore/math/TyxVTKMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <vector>

namespace {

// A square matrix behind row pointers, as the n x n routines take it.
struct Matrix {
    // Starts out as the zero matrix, which several tests rely on: they set only the diagonal or
    // the lower triangle. The rows point into the heap block of values, so values must keep its
    // size once the object is built. The product is formed in size_t, not int.
    explicit Matrix(int n_) : n(n_), values(size_t(n_) * n_, 0.0), rows(size_t(n_))
    {
        // Row i starts i * n elements into the row-major block: for n = 3, row 2 starts at element
        // 6.
        for (int i = 0; i < n; ++i)
            rows[size_t(i)] = values.data() + size_t(i) * n;
    }
    // Delegates first so that the copy gets row pointers into its own block, then copies the
    // numbers. A memberwise copy would leave rows pointing into the source, and factoring the copy
    // would destroy the original that the residual checks need.
    Matrix(const Matrix& o) : Matrix(o.n) { values = o.values; }
    double* operator[](int i) { return rows[size_t(i)]; }
    const double* operator[](int i) const { return rows[size_t(i)]; }
    // Non-const on purpose of use: a const Matrix, such as the reference A in the random tests,
    // cannot be handed to a routine that writes through double**.
    double** ptr() { return rows.data(); }
    int n;
    std::vector<double> values;
    std::vector<double*> rows;
};

// The generator is taken by reference so that successive calls continue one sequence. With a fixed
// seed the trials differ from each other but repeat from run to run.
Matrix randomMatrix(int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix m(n);
    for (double& v : m.values)
        v = u(rng);
    return m;
}

// Copies the upper triangle over the lower one, so the two halves are equal bit for bit and not
// just nearly symmetric. The generator still advances by n * n draws.
Matrix randomSymmetric(int n, std::mt19937& rng)
{
    Matrix m = randomMatrix(n, rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            m[i][j] = m[j][i];
    return m;
}

// Plain reference product for checking the library. C must not overlap A or B, because each entry
// is cleared and summed while the inputs are still being read.
void mul3(const double A[3][3], const double B[3][3], double C[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            C[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                C[i][j] += A[i][k] * B[k][j];
        }
}

// Expansion along the first row, kept independent of the library so that it can serve as the
// expected value.
double det3(const double A[3][3])
{
    return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
           A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
}

// Forms Q^T Q from the dot products of the columns and compares it with the identity. A reflection
// passes too, since the sign of the determinant is not looked at; tests that care about it check
// det3 themselves.
void expectOrthogonal(const double Q[3][3], double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += Q[k][i] * Q[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << i << "," << j;
        }
}

}  // namespace

TEST(TyxVTKMath, ConstantsAreTheDoubleValues)
{
    EXPECT_EQ(TyxVTKMath::DoublePi(), 3.141592653589793);
    EXPECT_EQ(TyxVTKMath::DoubleDegreesToRadians(), 0.017453292519943295);
    EXPECT_EQ(TyxVTKMath::DoubleRadiansToDegrees(), 57.29577951308232);
}

TEST(TyxVTKMath, RoundTakesHalvesAwayFromZero)
{
    struct Case { double x; int expected; };
    const Case cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {1.4999, 1},
                          {-1.5, -2}, {7.0, 7}, {-7.0, -7}, {0.0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TyxVTKMath::Round(c.x), c.expected) << c.x;
        // Most of these decimals have no exact float, so the float overload is compared with the
        // double overload on the already narrowed value, not on c.x itself.
        EXPECT_EQ(TyxVTKMath::Round(float(c.x)), TyxVTKMath::Round(double(float(c.x)))) << c.x;
    }
    // float widened to double before adding one half: 0.49999997f stays below one.
    EXPECT_EQ(TyxVTKMath::Round(0.49999997f), 0);
    // Out of range and NaN saturate instead of overflowing the conversion.
    EXPECT_EQ(TyxVTKMath::Round(1e300), 2147483647);
    // The smallest int is written as a difference because 2147483648 does not fit in an int, so
    // negating that literal would not give an int expression.
    EXPECT_EQ(TyxVTKMath::Round(-1e300), -2147483647 - 1);
    EXPECT_EQ(TyxVTKMath::Round(std::nan("")), 0);
}

TEST(TyxVTKMath, TruncateGoesTowardZeroAndSaturates)
{
    struct Case { double x; int expected; };
    // The cases near the limits sit on both sides of saturation: 2147483646.9 still truncates
    // normally to 2147483646, and -2147483648.5 truncates toward zero to the smallest int, which
    // is also the saturated value.
    const Case cases[] = {{2.9, 2},         {-2.9, -2},          {0.0, 0},
                          {-0.0, 0},        {2147483646.9, 2147483646}, {2147483647.0, 2147483647},
                          {1e300, 2147483647}, {-2147483648.0, -2147483647 - 1}, {-2147483648.5, -2147483647 - 1},
                          {-1e300, -2147483647 - 1}, {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TyxVTKMath::Truncate(c.x), c.expected) << c.x;
}

TEST(TyxVTKMath, FloorTable)
{
    struct Case { double x; int expected; };
    // Negative fractions separate floor from truncation: -2.5 must give -3, and even -1e-9 must
    // give -1. The largest magnitudes are 2^30 - 1 and -2^30, the range this test holds the
    // routine to.
    const Case cases[] = {{-0.5, -1}, {3.0, 3}, {2.999, 2}, {3.5, 3}, {2.9, 2}, {-3.0, -3}, {-2.5, -3},
                          {-3.1, -4}, {0.0, 0}, {-0.0, 0}, {1e-9, 0}, {-1e-9, -1}, {1073741823.0, 1073741823},
                          {-1073741824.0, -1073741824}, {123456.75, 123456}, {-123456.25, -123457}};
    for (const Case& c : cases)
        EXPECT_EQ(TyxVTKMath::Floor(c.x), c.expected) << c.x;
}

TEST(TyxVTKMath, FloorAgreesWithStdFloorBelowTwoToTheThirty)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> wide(-1073741823.0, 1073741823.0);
    std::uniform_real_distribution<double> narrow(-10.0, 10.0);
    for (int i = 0; i < 200000; ++i) {
        // Odd rounds draw from almost the whole range and even rounds from -10 to 10, where small
        // values and sign changes are frequent. ASSERT ends the test at the first mismatch instead
        // of printing up to 200000 failures.
        const double x = (i % 2) ? wide(rng) : narrow(rng);
        ASSERT_EQ(TyxVTKMath::Floor(x), int(std::floor(x))) << x;
    }
    for (int n = -1000; n <= 1000; ++n) {
        EXPECT_EQ(TyxVTKMath::Floor(n), n);
        EXPECT_EQ(TyxVTKMath::Floor(n + 0.5), n);
        EXPECT_EQ(TyxVTKMath::Floor(n - 0.1), n - 1);
        EXPECT_EQ(TyxVTKMath::Floor(n + 0.25), n);
        EXPECT_EQ(TyxVTKMath::Floor(n + 0.75), n);
    }
}

TEST(TyxVTKMath, VectorFunctions)
{
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {-4.0, 0.5, 2.0};
    EXPECT_DOUBLE_EQ(TyxVTKMath::Dot(a, b), -4.0 + 1.0 + 6.0);
    EXPECT_DOUBLE_EQ(TyxVTKMath::Dot2D(a, b), -4.0 + 1.0);
    EXPECT_DOUBLE_EQ(TyxVTKMath::Norm(a), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(TyxVTKMath::Norm2D(a), std::sqrt(5.0));
    const double five[5] = {1, 1, 1, 1, 2};
    EXPECT_DOUBLE_EQ(TyxVTKMath::Norm(five, 5), std::sqrt(8.0));
    // The result is the squared distance, without a root: the differences 5, 1.5 and 1 give 25 +
    // 2.25 + 1.
    EXPECT_DOUBLE_EQ(TyxVTKMath::Distance2BetweenPoints(a, b), 25.0 + 2.25 + 1.0);
    EXPECT_DOUBLE_EQ(TyxVTKMath::Determinant2x2(1, 2, 3, 4), -2.0);
    const double p[2] = {1, 3}, q[2] = {2, 4};
    EXPECT_DOUBLE_EQ(TyxVTKMath::Determinant2x2(p, q), 1 * 4 - 2 * 3);

    double c[3];
    TyxVTKMath::Cross(a, b, c);
    EXPECT_DOUBLE_EQ(c[0], 2.0 * 2.0 - 3.0 * 0.5);
    EXPECT_DOUBLE_EQ(c[1], 3.0 * -4.0 - 1.0 * 2.0);
    EXPECT_DOUBLE_EQ(c[2], 1.0 * 0.5 - 2.0 * -4.0);
    // The output may be one of the inputs.
    double aa[3] = {1.0, 2.0, 3.0};
    // With these inputs the product is (2.5, -14, 8.5). If the routine stored 2.5 in aa[0] before
    // computing the second component, that component would become 3 * -4 - 2.5 * 2 = -17, so the
    // inputs have to be read before they are overwritten.
    TyxVTKMath::Cross(aa, b, aa);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(aa[i], c[i]);
    double bb[3] = {-4.0, 0.5, 2.0};
    TyxVTKMath::Cross(a, bb, bb);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(bb[i], c[i]);
}

TEST(TyxVTKMath, NormalizeLeavesTheZeroVectorUnchanged)
{
    // Dividing by the zero length would fill the vector with NaN, and NaN compares unequal to 0.0,
    // so the loop below would catch it. The return value 0 tells the caller that there was no
    // direction to normalize.
    double zero[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(TyxVTKMath::Normalize(zero), 0.0);
    for (double v : zero)
        EXPECT_EQ(v, 0.0);
    double zero2[2] = {0.0, -0.0};
    EXPECT_EQ(TyxVTKMath::Normalize2D(zero2), 0.0);
    EXPECT_FALSE(std::isnan(zero2[0]) || std::isnan(zero2[1]));

    double v[3] = {3.0, 0.0, -4.0};
    // The return value is the length before scaling, here 5, and the vector itself is divided by
    // it in place.
    EXPECT_DOUBLE_EQ(TyxVTKMath::Normalize(v), 5.0);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[2], -0.8);
}

TEST(TyxVTKMath, DeterminantsOfThreeByThreeAgree)
{
    const double A[3][3] = {{2, -1, 0.5}, {1, 3, -2}, {0, 4, 1}};
    // Works out as 2 * 11 + 1 * 1 + 0.5 * 4 = 25. A transposed matrix has the same determinant, so
    // these checks do not tell rows from columns in the three argument forms.
    const double expected = det3(A);
    EXPECT_NEAR(TyxVTKMath::Determinant3x3(A), expected, 1e-12);
    // Columns u, v, w of the same matrix.
    const double u[3] = {A[0][0], A[1][0], A[2][0]};
    const double v[3] = {A[0][1], A[1][1], A[2][1]};
    const double w[3] = {A[0][2], A[1][2], A[2][2]};
    EXPECT_NEAR(TyxVTKMath::Determinant3x3(u, v, w), expected, 1e-12);
    EXPECT_NEAR(TyxVTKMath::Determinant3x3(u[0], u[1], u[2], v[0], v[1], v[2], w[0], w[1], w[2]), expected, 1e-12);
}

TEST(TyxVTKMath, PerpendicularsAreOrthonormal)
{
    // The inputs cover each axis and general directions with different dominant components. Apart
    // from the first they are not unit vectors, yet y and z must still come out with length 1.
    const double xs[][3] = {{1, 0, 0}, {0, 5, 0}, {0, 0, -2}, {1, 2, 3}, {-3, 0.1, 0.2}, {0.2, -0.1, 7}};
    for (const auto& x : xs) {
        for (double theta : {0.0, 0.3, -2.0}) {
            double y[3], z[3];
            TyxVTKMath::Perpendiculars(x, y, z, theta);
            EXPECT_NEAR(TyxVTKMath::Norm(y), 1.0, 1e-12);
            EXPECT_NEAR(TyxVTKMath::Norm(z), 1.0, 1e-12);
            EXPECT_NEAR(TyxVTKMath::Dot(x, y), 0.0, 1e-12);
            EXPECT_NEAR(TyxVTKMath::Dot(x, z), 0.0, 1e-12);
            EXPECT_NEAR(TyxVTKMath::Dot(y, z), 0.0, 1e-12);
            // theta turns the pair about x: the angle to the theta = 0 vector is theta.
            double y0[3];
            TyxVTKMath::Perpendiculars(x, y0, nullptr, 0.0);
            // Both vectors have length 1, so their dot product is the cosine of the angle between
            // them. The cosine is the same for theta and -theta, so the direction of the turn is
            // not pinned down here.
            EXPECT_NEAR(TyxVTKMath::Dot(y, y0), std::cos(theta), 1e-12);
        }
    }
    // A null output is skipped.
    double z[3] = {9, 9, 9};
    const double x[3] = {0, 0, 1};
    TyxVTKMath::Perpendiculars(x, nullptr, z, 0.0);
    EXPECT_NEAR(TyxVTKMath::Norm(z), 1.0, 1e-12);
}

TEST(TyxVTKMath, SolveAndInvertForSizesTwoToTwelve)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 2; n <= 12; ++n) {
        for (int trial = 0; trial < 5; ++trial) {
            // A stays const as the reference for every residual in this trial. The right-hand side
            // is built from a known solution, b = A * xTrue, so the solver's answer can be
            // compared directly.
            const Matrix A = randomMatrix(n, rng);
            std::vector<double> xTrue(static_cast<size_t>(n));
            for (double& v : xTrue)
                v = u(rng);
            std::vector<double> b(static_cast<size_t>(n), 0.0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    b[size_t(i)] += A[i][j] * xTrue[size_t(j)];

            Matrix work(A);
            // The solution replaces the right-hand side in b. That is why the product A * xTrue is
            // computed again into x further down, before the separate factor and solve steps.
            ASSERT_EQ(TyxVTKMath::SolveLinearSystem(work.ptr(), b.data(), n), 1) << n;
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(b[size_t(i)], xTrue[size_t(i)], 1e-8) << "n=" << n;

            Matrix factored(A), inverse(n);
            ASSERT_EQ(TyxVTKMath::InvertMatrix(factored.ptr(), inverse.ptr(), n), 1);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double s = 0.0;
                    for (int k = 0; k < n; ++k)
                        s += A[i][k] * inverse[k][j];
                    EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9) << "n=" << n;
                }

            // The caller-scratch variants give the same bits.
            Matrix factored2(A), inverse2(n);
            std::vector<int> index(static_cast<size_t>(n));
            std::vector<double> column(static_cast<size_t>(n));
            ASSERT_EQ(TyxVTKMath::InvertMatrix(factored2.ptr(), inverse2.ptr(), n, index.data(), column.data()), 1);
            EXPECT_EQ(inverse2.values, inverse.values);

            Matrix lu(A);
            std::vector<double> scale(static_cast<size_t>(n));
            // Factoring leaves the factors in lu and the row order in index, overwriting what the
            // inversion above left there. The solve needs exactly this pair, so neither may change
            // between the two calls.
            ASSERT_EQ(TyxVTKMath::LUFactorLinearSystem(lu.ptr(), index.data(), n, scale.data()), 1);
            std::vector<double> x(b.size());
            for (int i = 0; i < n; ++i) {
                x[size_t(i)] = 0.0;
                for (int j = 0; j < n; ++j)
                    x[size_t(i)] += A[i][j] * xTrue[size_t(j)];
            }
            TyxVTKMath::LUSolveLinearSystem(lu.ptr(), index.data(), x.data(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(x[size_t(i)], xTrue[size_t(i)], 1e-8);
        }
    }
}

TEST(TyxVTKMath, LUSolveSkipsLeadingZeroRightHandSides)
{
    // A lower-triangular system whose first right-hand sides are zero.
    Matrix A(3);
    // The expected solution follows by forward substitution: 2 * x0 = 0, then 4 * x1 = 0, then 5 *
    // x2 = 10, giving (0, 0, 2).
    A[0][0] = 2; A[1][0] = 1; A[1][1] = 4; A[2][0] = -1; A[2][1] = 3; A[2][2] = 5;
    Matrix lu(A);
    int index[3];
    ASSERT_EQ(TyxVTKMath::LUFactorLinearSystem(lu.ptr(), index, 3), 1);
    double x[3] = {0.0, 0.0, 10.0};
    TyxVTKMath::LUSolveLinearSystem(lu.ptr(), index, x, 3);
    EXPECT_NEAR(x[0], 0.0, 1e-14);
    EXPECT_NEAR(x[1], 0.0, 1e-14);
    EXPECT_NEAR(x[2], 2.0, 1e-14);
}

TEST(TyxVTKMath, SingularSystemsReportZero)
{
    // n = 2 with a zero determinant: x unchanged.
    Matrix A2(2);
    A2[0][0] = 1; A2[0][1] = 2; A2[1][0] = 2; A2[1][1] = 4;
    double x2[2] = {3.0, 4.0};
    EXPECT_EQ(TyxVTKMath::SolveLinearSystem(A2.ptr(), x2, 2), 0);
    EXPECT_EQ(x2[0], 3.0);
    EXPECT_EQ(x2[1], 4.0);

    Matrix A1(1);
    double x1[1] = {5.0};
    // A1 is still the zero matrix, so 0 * x = 5 has no solution. The failed call must leave x1 at
    // 5, because the next call solves 2 * x = 5 with the same array and expects 2.5.
    EXPECT_EQ(TyxVTKMath::SolveLinearSystem(A1.ptr(), x1, 1), 0);
    A1[0][0] = 2.0;
    EXPECT_EQ(TyxVTKMath::SolveLinearSystem(A1.ptr(), x1, 1), 1);
    EXPECT_EQ(x1[0], 2.5);

    // A zero row: InvertMatrix fails and leaves AI untouched.
    Matrix Z(4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            Z[i][j] = (i == 2) ? 0.0 : i + j + 1.0;
    Matrix AI(4);
    // The filler 7 makes any write into the output visible after the failed inversion.
    for (double& v : AI.values)
        v = 7.0;
    EXPECT_EQ(TyxVTKMath::InvertMatrix(Z.ptr(), AI.ptr(), 4), 0);
    for (double v : AI.values)
        EXPECT_EQ(v, 7.0);

    // Rank-deficient without a zero row: a pivot at or below 1e-12.
    Matrix R(3);
    // The second row is twice the first, so elimination leaves no usable pivot although no row is
    // zero.
    const double rows[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i][j] = rows[i][j];
    double x3[3] = {1, 2, 3};
    EXPECT_EQ(TyxVTKMath::SolveLinearSystem(R.ptr(), x3, 3), 0);

    // Large sizes take the heap scratch path and still detect singularity.
    Matrix big(12);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            big[i][j] = (i == 11) ? big[0][j] : std::sin(i * 12.0 + j);
    Matrix bigI(12);
    EXPECT_EQ(TyxVTKMath::InvertMatrix(big.ptr(), bigI.ptr(), 12), 0);
}

TEST(TyxVTKMath, JacobiEigenpairsSatisfyAvEqualsLambdaV)
{
    std::mt19937 rng(3);
    for (int n = 2; n <= 9; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            const Matrix A = randomSymmetric(n, rng);
            Matrix a(A), v(n);
            std::vector<double> w(static_cast<size_t>(n));
            ASSERT_EQ(TyxVTKMath::JacobiN(a.ptr(), n, w.data(), v.ptr()), 1);
            // Eigenvalues come out in decreasing order, and column j of v belongs to w[j]; the
            // checks below index v as v[row][j] for that reason.
            for (int j = 0; j + 1 < n; ++j)
                EXPECT_GE(w[size_t(j)], w[size_t(j + 1)]);
            for (int j = 0; j < n; ++j) {
                int nonNegative = 0;
                for (int i = 0; i < n; ++i) {
                    double av = 0.0;
                    for (int k = 0; k < n; ++k)
                        av += A[i][k] * v[k][j];
                    EXPECT_NEAR(av, w[size_t(j)] * v[i][j], 1e-10) << "n=" << n;
                    if (v[i][j] >= 0.0)
                        ++nonNegative;
                }
                // An eigenvector is fixed only up to its sign, so the routine has to choose one.
                // At least half of the components, rounded up, must be non-negative: 2 of 4, or 3
                // of 5. Negating a column that falls short of this satisfies it.
                EXPECT_GE(nonNegative, (n + 1) / 2) << "sign rule, column " << j;
                for (int l = 0; l < n; ++l) {
                    double dot = 0.0;
                    for (int i = 0; i < n; ++i)
                        dot += v[i][j] * v[i][l];
                    EXPECT_NEAR(dot, j == l ? 1.0 : 0.0, 1e-12);
                }
            }
            // Diagonal kept, lower triangle never touched.
            for (int i = 0; i < n; ++i) {
                // Compared exactly, because these entries must be left alone and not merely
                // restored. The entries above the diagonal are not compared, so callers should not
                // count on them after the call.
                EXPECT_EQ(a[i][i], A[i][i]);
                for (int j = 0; j < i; ++j)
                    EXPECT_EQ(a[i][j], A[i][j]);
            }
        }
    }
}

TEST(TyxVTKMath, JacobiOfADiagonalMatrixOnlySorts)
{
    Matrix a(4), v(4);
    const double diag[4] = {1.0, 5.0, 3.0, 5.0};
    for (int i = 0; i < 4; ++i)
        a[i][i] = diag[i];
    double w[4];
    ASSERT_EQ(TyxVTKMath::JacobiN(a.ptr(), 4, w, v.ptr()), 1);
    // Decreasing; of the two fives the later index (3) comes first.
    const double expectedW[4] = {5.0, 5.0, 3.0, 1.0};
    // Maps each sorted position to its original diagonal index: column 0 of v must be the unit
    // vector with its 1 in row 3, column 3 the one with its 1 in row 0. No rotation is needed, so
    // the values are compared exactly.
    const int expectedFrom[4] = {3, 1, 2, 0};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(w[j], expectedW[j]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i][j], i == expectedFrom[j] ? 1.0 : 0.0) << i << "," << j;
    }

    Matrix one(1), v1(1);
    one[0][0] = -2.5;
    double w1[1];
    ASSERT_EQ(TyxVTKMath::JacobiN(one.ptr(), 1, w1, v1.ptr()), 1);
    EXPECT_EQ(w1[0], -2.5);
    EXPECT_EQ(v1[0][0], 1.0);
}

TEST(TyxVTKMath, JacobiThreeIsJacobiN)
{
    std::mt19937 rng(11);
    const Matrix A = randomSymmetric(3, rng);
    Matrix a1(A), a2(A), v1(3), v2(3);
    double w1[3], w2[3];
    TyxVTKMath::Jacobi(a1.ptr(), w1, v1.ptr());
    TyxVTKMath::JacobiN(a2.ptr(), 3, w2, v2.ptr());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w1[i], w2[i]);
    EXPECT_EQ(v1.values, v2.values);
}

TEST(TyxVTKMath, LeastSquaresRecoversAnExactLinearModel)
{
    // y = 2 x0 - 3 x1 + 0.5 * 1 (third column constant), and a second output 4 x1.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    const int samples = 20;
    std::vector<double> xs(samples * 3), ys(samples * 2);
    std::vector<double*> xt(samples), yt(samples);
    for (int k = 0; k < samples; ++k) {
        // The samples are stored contiguously, three inputs and two outputs per row, and the
        // routine sees them through row pointers. The vectors are sized beforehand and must not
        // grow afterwards.
        xt[size_t(k)] = &xs[size_t(k) * 3];
        yt[size_t(k)] = &ys[size_t(k) * 2];
        xt[size_t(k)][0] = u(rng);
        xt[size_t(k)][1] = u(rng);
        xt[size_t(k)][2] = 1.0;
        yt[size_t(k)][0] = 2 * xt[size_t(k)][0] - 3 * xt[size_t(k)][1] + 0.5;
        yt[size_t(k)][1] = 4 * xt[size_t(k)][1];
    }
    double ms[6];
    // The result has one row per input and one column per output: mt[i][j] is the weight of input
    // i in output j. So the first model reads down column 0 as 2, -3, 0.5, and the second reads
    // down column 1 as 0, 4, 0.
    double* mt[3] = {ms, ms + 2, ms + 4};
    ASSERT_EQ(TyxVTKMath::SolveLeastSquares(samples, xt.data(), 3, yt.data(), 2, mt), 1);
    EXPECT_NEAR(mt[0][0], 2.0, 1e-10);
    EXPECT_NEAR(mt[1][0], -3.0, 1e-10);
    EXPECT_NEAR(mt[2][0], 0.5, 1e-10);
    EXPECT_NEAR(mt[0][1], 0.0, 1e-10);
    EXPECT_NEAR(mt[1][1], 4.0, 1e-10);
    EXPECT_NEAR(mt[2][1], 0.0, 1e-10);

    // Fewer samples than unknowns: 0, nothing written.
    ms[0] = 99.0;
    EXPECT_EQ(TyxVTKMath::SolveLeastSquares(2, xt.data(), 3, yt.data(), 2, mt), 0);
    EXPECT_EQ(ms[0], 99.0);
}

TEST(TyxVTKMath, HomogeneousLeastSquaresFindsThePlaneNormal)
{
    // Points on the plane x - 2y + 2z = 0: the unit normal (1, -2, 2)/3 up to sign.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    const int samples = 12;
    std::vector<double> xs(samples * 3);
    std::vector<double*> xt(samples);
    for (int k = 0; k < samples; ++k) {
        double* r = &xs[size_t(k) * 3];
        xt[size_t(k)] = r;
        const double s = u(rng), t = u(rng);
        // Two in-plane directions (2, 1, 0) and (0, 1, 1).
        r[0] = 2 * s;
        r[1] = s + t;
        r[2] = t;
    }
    double m[3];
    double* mt[3] = {m, m + 1, m + 2};
    ASSERT_EQ(TyxVTKMath::SolveHomogeneousLeastSquares(samples, xt.data(), 3, mt), 1);
    // The homogeneous problem determines the vector only up to its sign, so the sign of the first
    // component, whose size is 1/3, is used to line it up with the expected normal.
    const double sign = m[0] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * m[0], 1.0 / 3.0, 1e-10);
    EXPECT_NEAR(sign * m[1], -2.0 / 3.0, 1e-10);
    EXPECT_NEAR(sign * m[2], 2.0 / 3.0, 1e-10);

    // All-zero y with one output takes the homogeneous path.
    std::vector<double> zeros(samples, 0.0);
    std::vector<double*> yt(samples);
    for (int k = 0; k < samples; ++k)
        yt[size_t(k)] = &zeros[size_t(k)];
    double m2[3];
    double* mt2[3] = {m2, m2 + 1, m2 + 2};
    ASSERT_EQ(TyxVTKMath::SolveLeastSquares(samples, xt.data(), 3, yt.data(), 1, mt2), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m2[i], m[i]);

    EXPECT_EQ(TyxVTKMath::SolveHomogeneousLeastSquares(2, xt.data(), 3, mt), 0);
}

TEST(TyxVTKMath, PolynomialRootsTable)
{
    // The value -7 is neither a root nor a status used here, so an output that a call should have
    // set cannot match by accident on its first use.
    double r1 = -7, r2 = -7, r3 = -7;
    int num = -7;

    // Coefficients run from the highest power down, so this is 0 * t + 0 = 0, true for every t and
    // reported as -1. With 0 * t + 1 = 0 there is no solution and the status is 0; num is 0 in
    // both cases, so only the status tells them apart.
    EXPECT_EQ(TyxVTKMath::SolveLinear(0, 0, &r1, &num), -1);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(TyxVTKMath::SolveLinear(0, 1, &r1, &num), 0);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(TyxVTKMath::SolveLinear(2, -3, &r1, &num), 1);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(r1, 1.5);

    // A double root counts once in num but is stored in both r1 and r2. The status equals num for
    // real roots, while -2 below marks a complex pair, for which num is 0.
    EXPECT_EQ(TyxVTKMath::SolveQuadratic(1, -2, 1, &r1, &r2, &num), 1);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(r1, 1.0);
    EXPECT_EQ(r2, 1.0);
    EXPECT_EQ(TyxVTKMath::SolveQuadratic(1, 0, 1, &r1, &r2, &num), -2);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(TyxVTKMath::SolveQuadratic(1, -3, 2, &r1, &r2, &num), 2);
    EXPECT_EQ(num, 2);
    // min and max keep this check independent of the order in which the two roots are returned.
    EXPECT_EQ(std::min(r1, r2), 1.0);
    EXPECT_EQ(std::max(r1, r2), 2.0);
    // c0 = 0 falls back to the linear case.
    EXPECT_EQ(TyxVTKMath::SolveQuadratic(0, 4, 2, &r1, &r2, &num), 1);
    EXPECT_EQ(r1, -0.5);
    EXPECT_EQ(TyxVTKMath::SolveQuadratic(1, 0, 0, &r1, &r2, &num), 1);
    EXPECT_EQ(r1, 0.0);
    EXPECT_EQ(r2, 0.0);

    // The polynomial is (t - 1)(t - 2)(t - 3), and the roots are expected in the order 1, 3, 2:
    // they are not sorted.
    EXPECT_EQ(TyxVTKMath::SolveCubic(1, -6, 11, -6, &r1, &r2, &r3, &num), 3);
    EXPECT_EQ(num, 3);
    EXPECT_NEAR(r1, 1.0, 1e-14);
    EXPECT_NEAR(r2, 3.0, 1e-11);
    EXPECT_NEAR(r3, 2.0, 1e-11);
    EXPECT_NE(r2, 3.0);  // the shortened constant for 2 pi shows in the last digits

    // t^3 = 1 has one real root and a complex pair, which the status -3 signals. r1 is the real
    // root, and r2 and r3 hold the real part -1/2 and the imaginary part sqrt(3)/2 of the pair, so
    // r2 and r3 must not be read as roots without checking the status.
    EXPECT_EQ(TyxVTKMath::SolveCubic(1, 0, 0, -1, &r1, &r2, &r3, &num), -3);
    EXPECT_EQ(num, 1);
    EXPECT_NEAR(r1, 1.0, 1e-7);
    EXPECT_NEAR(r2, -0.5, 1e-7);
    EXPECT_NEAR(r3, std::sqrt(3.0) / 2.0, 1e-7);

    // (t - 2)^3: a triple root.
    EXPECT_EQ(TyxVTKMath::SolveCubic(1, -6, 12, -8, &r1, &r2, &r3, &num), 1);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(r1, 2.0);
    EXPECT_EQ(r3, 2.0);

    // c0 = 0 falls back to the quadratic case.
    EXPECT_EQ(TyxVTKMath::SolveCubic(0, 1, -3, 2, &r1, &r2, &r3, &num), 2);
}

TEST(TyxVTKMath, PolynomialArrayFormsMirrorTheOutputArguments)
{
    // The array holds the number of roots, then the roots, then the status, so the status is at
    // index 2, 3 or 4 for the linear, quadratic and cubic forms. Each array is read before the
    // same routine is called again, so the test does not depend on an earlier result outliving a
    // later call.
    const double* lin = TyxVTKMath::SolveLinear(4, 2);
    EXPECT_EQ(lin[0], 1.0);
    EXPECT_EQ(lin[1], -0.5);
    EXPECT_EQ(lin[2], 1.0);
    EXPECT_EQ(TyxVTKMath::SolveLinear(0, 0)[2], -1.0);

    const double* quad = TyxVTKMath::SolveQuadratic(1, 0, 1);
    EXPECT_EQ(quad[0], 0.0);
    EXPECT_EQ(quad[3], -2.0);
    quad = TyxVTKMath::SolveQuadratic(1, -3, 2);
    EXPECT_EQ(quad[0], 2.0);
    EXPECT_EQ(quad[3], 2.0);

    const double* cubic = TyxVTKMath::SolveCubic(1, -6, 11, -6);
    EXPECT_EQ(cubic[0], 3.0);
    EXPECT_NEAR(cubic[1], 1.0, 1e-14);
    EXPECT_NEAR(cubic[2], 3.0, 1e-11);
    EXPECT_NEAR(cubic[3], 2.0, 1e-11);
    EXPECT_EQ(cubic[4], 3.0);
    EXPECT_EQ(TyxVTKMath::SolveCubic(1, 0, 0, -1)[4], -3.0);
}

TEST(TyxVTKMath, ThreeByThreeRoutinesAllowAliasedOutputs)
{
    const double A[3][3] = {{1, 2, 0}, {-1, 3, 4}, {2, 0.5, -2}};
    const double B[3][3] = {{0, 1, 5}, {2, -2, 1}, {3, 1, 1}};
    double AB[3][3];
    mul3(A, B, AB);

    double C[3][3];
    TyxVTKMath::Multiply3x3(A, B, C);
    double X[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &X[0][0]);
    // The first product row is (4, -3, 7). Storing 4 in X[0][0] too early would turn the next
    // entry into 4 * 1 + 2 * -2 = 0 instead of -3. The aliased results are compared exactly with
    // the separate output C, while C itself is allowed a few units of rounding against mul3.
    TyxVTKMath::Multiply3x3(X, B, X);
    double Y[3][3];
    std::copy(&B[0][0], &B[0][0] + 9, &Y[0][0]);
    TyxVTKMath::Multiply3x3(A, Y, Y);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(C[i][j], AB[i][j]);
            EXPECT_EQ(X[i][j], C[i][j]);
            EXPECT_EQ(Y[i][j], C[i][j]);
        }

    double v[3] = {1, -2, 0.5};
    const double Av[3] = {1 - 4, -1 - 6 + 2, 2 - 1 - 1};
    TyxVTKMath::Multiply3x3(A, v, v);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(v[i], Av[i]);

    double T[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &T[0][0]);
    TyxVTKMath::Transpose3x3(T, T);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(T[i][j], A[j][i]);

    double I[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &I[0][0]);
    // The inverse replaces its input, so the residual uses A, which is still intact. Its
    // determinant is 4, well away from singular.
    TyxVTKMath::Invert3x3(I, I);
    double P[3][3];
    mul3(A, I, P);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(P[i][j], i == j ? 1.0 : 0.0, 1e-12);

    double id[3][3];
    TyxVTKMath::Identity3x3(id);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(id[i][j], i == j ? 1.0 : 0.0);
}

TEST(TyxVTKMath, LinearSolve3x3LeavesAUnchanged)
{
    // A first pivot in the last row exercises the row exchanges.
    const double A[3][3] = {{0.1, 1, 2}, {0.2, -3, 1}, {5, 1, 1}};
    double Acopy[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &Acopy[0][0]);
    const double x[3] = {1, 2, 3};
    double y[3];
    // The solve gets Acopy and the residual uses A, so a change to the argument shows up in the
    // comparison below instead of spoiling the check.
    TyxVTKMath::LinearSolve3x3(Acopy, x, y);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(A[i][0] * y[0] + A[i][1] * y[1] + A[i][2] * y[2], x[i], 1e-12);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Acopy[i][j], A[i][j]);
    }
    // LUFactor3x3 keeps the reciprocal pivots on the diagonal.
    double lu[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &lu[0][0]);
    int index[3];
    TyxVTKMath::LUFactor3x3(lu, index);
    // The largest entry of the first column is the 5 in row 2, so that row is exchanged into first
    // place and the stored diagonal entry is 1/5 rather than 5.
    EXPECT_EQ(index[0], 2);
    EXPECT_EQ(lu[0][0], 1.0 / 5.0);
    double z[3] = {1, 2, 3};
    TyxVTKMath::LUSolve3x3(lu, index, z);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(z[i], y[i], 1e-14);
}

TEST(TyxVTKMath, QuaternionRoundTrip)
{
    // Rotation by 90 degrees about z: w = cos 45, z = sin 45.
    const double h = std::sqrt(0.5);
    const double q[4] = {h, 0, 0, h};
    double R[3][3];
    // The components are ordered w, x, y, z. With h * h = 0.5 the x axis is carried to the y axis,
    // which is the first column (0, 1, 0) of the expected matrix.
    TyxVTKMath::QuaternionToMatrix3x3(q, R);
    const double expected[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(R[i][j], expected[i][j], 1e-15);

    // A quaternion of length 2 scales the rotation by 2.
    const double q2[4] = {2 * h, 0, 0, 2 * h};
    double R2[3][3];
    TyxVTKMath::QuaternionToMatrix3x3(q2, R2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(R2[i][j], 2 * expected[i][j], 1e-15);

    double back[4];
    TyxVTKMath::Matrix3x3ToQuaternion(R, back);
    // q and -q describe the same rotation, so the result is brought to a non-negative w before
    // comparing; q[0] is about 0.707, far from the point where that choice would be unstable.
    const double sign = back[0] >= 0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sign * back[i], q[i], 1e-12);
}

TEST(TyxVTKMath, OrthogonalizeKeepsTheDeterminantSign)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        double A[3][3];
        for (auto& row : A)
            for (double& x : row)
                x = u(rng);
        double B[3][3];
        TyxVTKMath::Orthogonalize3x3(A, B);
        expectOrthogonal(B, 1e-12);
        // A may have a negative determinant, and then B must be a reflection with determinant -1,
        // not a rotation. The next check therefore looks at the absolute value.
        EXPECT_EQ(det3(B) > 0, det3(A) > 0);
        EXPECT_NEAR(std::fabs(det3(B)), 1.0, 1e-12);
        // B is the nearest orthogonal matrix: B^T A is symmetric (polar decomposition).
        double Bt[3][3], S[3][3];
        TyxVTKMath::Transpose3x3(B, Bt);
        mul3(Bt, A, S);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_NEAR(S[i][j], S[j][i], 1e-10);
    }
}

TEST(TyxVTKMath, DiagonalizeThreeByThree)
{
    const double scaled[3][3] = {{2.5, 0, 0}, {0, 2.5, 0}, {0, 0, 2.5}};
    double w[3], V[3][3];
    // Any vector is an eigenvector of a multiple of the identity, so the expected answer is a
    // convention: the identity itself, exactly.
    TyxVTKMath::Diagonalize3x3(scaled, w, V);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i], 2.5);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(V[i][j], i == j ? 1.0 : 0.0);
    }

    std::mt19937 rng(17);
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix M = randomSymmetric(3, rng);
        double A[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                A[i][j] = M[i][j];
        TyxVTKMath::Diagonalize3x3(A, w, V);
        expectOrthogonal(V, 1e-12);
        // V must be a proper rotation, which expectOrthogonal alone does not show.
        EXPECT_GT(det3(V), 0.0);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const double av = A[i][0] * V[0][j] + A[i][1] * V[1][j] + A[i][2] * V[2][j];
                EXPECT_NEAR(av, w[j] * V[i][j], 1e-10);
            }
        // The first eigenvector has the largest x component, non-negative on the diagonal.
        EXPECT_GE(std::fabs(V[0][0]), std::fabs(V[0][1]));
        EXPECT_GE(std::fabs(V[0][0]), std::fabs(V[0][2]));
        EXPECT_GE(V[0][0], 0.0);
        EXPECT_GE(V[1][1], 0.0);
    }

    // Two equal eigenvalues: diag(1, 3, 3) rotated stays an eigen-decomposition.
    const double twoEqual[3][3] = {{3, 0, 0}, {0, 1, 0}, {0, 0, 3}};
    TyxVTKMath::Diagonalize3x3(twoEqual, w, V);
    expectOrthogonal(V, 1e-12);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double av = twoEqual[i][0] * V[0][j] + twoEqual[i][1] * V[1][j] + twoEqual[i][2] * V[2][j];
            EXPECT_NEAR(av, w[j] * V[i][j], 1e-12);
        }
    // The single eigenvalue sits at the axis of its vector.
    EXPECT_EQ(w[1], 1.0);
}

TEST(TyxVTKMath, SingularValueDecompositionRecomposes)
{
    // Its determinant is -15 - 16 = -31. It is used as trial 0, so a matrix with a negative
    // determinant is covered whatever the random draws give.
    const double negative[3][3] = {{0, -1, 4}, {1, 2, 3}, {5, 6, 0}};
    ASSERT_LT(det3(negative), 0.0);
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 21; ++trial) {
        double A[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                A[i][j] = trial == 0 ? negative[i][j] : u(rng);
        double U[3][3], w[3], VT[3][3];
        TyxVTKMath::SingularValueDecomposition3x3(A, U, w, VT);
        expectOrthogonal(U, 1e-11);
        double V[3][3];
        TyxVTKMath::Transpose3x3(VT, V);
        expectOrthogonal(V, 1e-11);
        double UW[3][3], R[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                UW[i][j] = U[i][j] * w[j];
        mul3(UW, VT, R);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(R[i][j], A[i][j], 1e-10) << "trial " << trial;
        // A negative determinant shows in the signs of w.
        EXPECT_EQ(det3(A) < 0, w[0] * w[1] * w[2] * det3(U) * det3(VT) < 0);

        // The input may be one of the outputs.
        double A2[3][3], w2[3], VT2[3][3];
        std::copy(&A[0][0], &A[0][0] + 9, &A2[0][0]);
        // Here the input array also receives U, and in the next block it receives VT. Copies are
        // passed because A is still needed, and the results must match the separate outputs bit
        // for bit, so the input may not be read again after an output has been stored.
        TyxVTKMath::SingularValueDecomposition3x3(A2, A2, w2, VT2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w2[i], w[i]);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(A2[i][j], U[i][j]);
        }
        double A3[3][3], U3[3][3], w3[3];
        std::copy(&A[0][0], &A[0][0] + 9, &A3[0][0]);
        TyxVTKMath::SingularValueDecomposition3x3(A3, U3, w3, A3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(A3[i][j], VT[i][j]);
    }
}
