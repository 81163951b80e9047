/*
 * Checks the metric matrix, dot product and cross product of vectors given in crystal coordinates,
 * meaning coefficients of three base vectors a, b, c. Two tests use bases simple enough to give
 * exact results by hand. The third draws random oblique bases and compares each result with
 * ordinary Cartesian arithmetic, for which toCartesian and cross supply the reference values. The
 * dot product is exercised both with a ready metric matrix and with the base vectors themselves.
 */
#include "krvcore/cell/CrystallographyMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The result must not share storage with an input: c[0] is written before a[0] and b[0] are read
// for the other components.
void cross(const double a[3], const double b[3], double c[3])
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Cartesian form of crystal coordinates u in the basis a, b, c.
void toCartesian(const double u[3], const double a[3], const double b[3], const double c[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = u[0] * a[i] + u[1] * b[i] + u[2] * c[i];
}

}  // namespace

TEST(CrystallographyMath, OrthonormalBasisGivesTheOrdinaryProducts)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    double G[3][3];
    CrystallographyMath::MetricMatrix(x, y, z, G);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(G[i][j], i == j ? 1.0 : 0.0);
    const double u[3] = {1, -2, 3}, v[3] = {0.5, 4, -1};
    // The terms are 1 * 0.5, -2 * 4 and 3 * -1, giving -10.5. These values are exact in binary, so
    // equality needs no tolerance.
    EXPECT_EQ(CrystallographyMath::CrystallDot(u, v, G), 0.5 - 8 - 3);
    double out[3], expected[3];
    CrystallographyMath::CrystallCross(u, v, x, y, z, out);
    cross(u, v, expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], expected[i]);
}

TEST(CrystallographyMath, OrthorhombicBasis)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 4};
    double G[3][3];
    CrystallographyMath::MetricMatrix(a, b, c, G);
    EXPECT_EQ(G[0][0], 4.0);
    EXPECT_EQ(G[1][1], 9.0);
    EXPECT_EQ(G[2][2], 16.0);
    EXPECT_EQ(G[0][1], 0.0);
    const double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0};
    EXPECT_EQ(CrystallographyMath::CrystallDot(e1, e1, a, b, c), 4.0);
    double out[3];
    // The inputs are crystal coordinates but the result is Cartesian: a x b = (0, 0, 2 * 3).
    // Expressed in the basis it would be 6 / 4 = 1.5 along c.
    CrystallographyMath::CrystallCross(e1, e2, a, b, c, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 6.0);
}

TEST(CrystallographyMath, MetricIsBTransposeBAndItsDeterminantTheSquaredVolume)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 25; ++trial) {
        double a[3], b[3], c[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = u(rng);
            b[i] = u(rng);
            c[i] = u(rng);
        }
        double G[3][3];
        CrystallographyMath::MetricMatrix(a, b, c, G);
        // B has the base vectors as columns; G = B^T B.
        const double* cols[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k)
                    s += cols[i][k] * cols[j][k];
                EXPECT_NEAR(G[i][j], s, 1e-12);
                // Symmetry is required bit for bit, unlike the values themselves, which may differ
                // from the reference sum by rounding.
                EXPECT_EQ(G[i][j], G[j][i]);
            }
        double bc[3];
        cross(b, c, bc);
        const double volume = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
        const double detG = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                            G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                            G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
        // The tolerance grows with the squared volume, because rounding errors in the determinant
        // scale with its size; the added 1.0 keeps it usable for nearly flat bases.
        EXPECT_NEAR(detG, volume * volume, 1e-9 * (1.0 + volume * volume));

        // Dot and cross agree with the Cartesian forms of the vectors.
        double p[3], q[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = u(rng);
            q[i] = u(rng);
        }
        double pc[3], qc[3];
        toCartesian(p, a, b, c, pc);
        toCartesian(q, a, b, c, qc);
        EXPECT_NEAR(CrystallographyMath::CrystallDot(p, q, a, b, c), pc[0] * qc[0] + pc[1] * qc[1] + pc[2] * qc[2],
                    1e-10);
        // A vector's product with itself through the metric is its squared Cartesian length.
        EXPECT_NEAR(CrystallographyMath::CrystallDot(p, p, G), pc[0] * pc[0] + pc[1] * pc[1] + pc[2] * pc[2], 1e-10);
        double out[3], expected[3];
        CrystallographyMath::CrystallCross(p, q, a, b, c, out);
        cross(pc, qc, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-9);
    }
}
