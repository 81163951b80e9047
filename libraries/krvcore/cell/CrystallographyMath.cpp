/*
 * Computes lengths, angles and normals for vectors given as coefficients of a crystal basis. Dot
 * products go through the metric matrix, so a caller with many products over one basis can build
 * it once and reuse it.
 */
#include "krvcore/cell/CrystallographyMath.h"

#include "krvcore/data/BasicMath.h"

void CrystallographyMath::MetricMatrix(const double a[3], const double b[3], const double c[3], double G[3][3])
{
    G[0][0] = BasicMath::Dot(a, a);
    G[0][1] = BasicMath::Dot(a, b);
    G[0][2] = BasicMath::Dot(a, c);
    G[1][1] = BasicMath::Dot(b, b);
    G[1][2] = BasicMath::Dot(b, c);
    G[2][2] = BasicMath::Dot(c, c);
    G[1][0] = G[0][1];
    G[2][0] = G[0][2];
    G[2][1] = G[1][2];
}

// For orthogonal base vectors of lengths 2, 3 and 4, G has the diagonal 4, 9, 16, and u = v = (1,
// 1, 0) gives 4 + 9 = 13.
double CrystallographyMath::CrystallDot(const double u[3], const double v[3], const double G[3][3])
{
    double w[3];
    BasicMath::MatrixVectorProduct(G, v, w);
    return BasicMath::Dot(u, w);
}

double CrystallographyMath::CrystallDot(const double u[3], const double v[3], const double a[3], const double b[3],
                                        const double c[3])
{
    double G[3][3];
    MetricMatrix(a, b, c, G);
    return CrystallDot(u, v, G);
}

void CrystallographyMath::CrystallCross(const double u[3], const double v[3], const double a[3], const double b[3],
                                        const double c[3], double out[3])
{
    // (u x v) in the basis: k_a (b x c) + k_b (c x a) + k_c (a x b), with k the coefficient cross product.
    const double ka = u[1] * v[2] - u[2] * v[1];
    const double kb = u[2] * v[0] - u[0] * v[2];
    const double kc = u[0] * v[1] - u[1] * v[0];
    double bc[3], ca[3], ab[3];
    BasicMath::Cross(b, c, bc);
    BasicMath::Cross(c, a, ca);
    BasicMath::Cross(a, b, ab);
    // With u = (1, 0, 0) and v = (0, 1, 0) only kc = 1 remains, giving a x b. The inputs are read
    // completely before out is written, so out may be one of them.
    for (int i = 0; i < 3; ++i)
        out[i] = ka * bc[i] + kb * ca[i] + kc * ab[i];
}
