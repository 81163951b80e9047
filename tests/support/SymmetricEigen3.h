// A plain eigen-decomposition of a symmetric 3x3 matrix for tests: closed-form eigenvalues
// (Smith, Comm. ACM 4, 168 (1961)) and eigenvectors from cross products of the rows of A - lambda I.
#pragma once

#include <algorithm>
#include <cmath>

namespace testsupport {

// Eigenvalues in decreasing order; vectors[k] is the unit eigenvector of values[k].
inline void symmetricEigen3(const double A[3][3], double values[3], double vectors[3][3])
{
    const double p1 = A[0][1] * A[0][1] + A[0][2] * A[0][2] + A[1][2] * A[1][2];
    const double q = (A[0][0] + A[1][1] + A[2][2]) / 3.0;
    if (p1 == 0.0) {
        double d[3] = {A[0][0], A[1][1], A[2][2]};
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int a, int b) { return d[a] > d[b]; });
        for (int k = 0; k < 3; ++k) {
            values[k] = d[order[k]];
            for (int i = 0; i < 3; ++i)
                vectors[k][i] = i == order[k] ? 1.0 : 0.0;
        }
        return;
    }
    const double p2 = (A[0][0] - q) * (A[0][0] - q) + (A[1][1] - q) * (A[1][1] - q) +
                      (A[2][2] - q) * (A[2][2] - q) + 2.0 * p1;
    const double p = std::sqrt(p2 / 6.0);
    double B[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            B[i][j] = (A[i][j] - (i == j ? q : 0.0)) / p;
    const double detB = B[0][0] * (B[1][1] * B[2][2] - B[1][2] * B[2][1]) -
                        B[0][1] * (B[1][0] * B[2][2] - B[1][2] * B[2][0]) +
                        B[0][2] * (B[1][0] * B[2][1] - B[1][1] * B[2][0]);
    const double r = std::max(-1.0, std::min(1.0, detB / 2.0));
    const double phi = std::acos(r) / 3.0;
    const double pi = std::acos(-1.0);
    values[0] = q + 2.0 * p * std::cos(phi);
    values[2] = q + 2.0 * p * std::cos(phi + 2.0 * pi / 3.0);
    values[1] = 3.0 * q - values[0] - values[2];

    for (int k = 0; k < 3; ++k) {
        double M[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                M[i][j] = A[i][j] - (i == j ? values[k] : 0.0);
        // The longest cross product of two rows is the best-conditioned null vector.
        double best[3] = {0, 0, 0};
        double bestNorm = -1.0;
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pr : pairs) {
            const double* a = M[pr[0]];
            const double* b = M[pr[1]];
            const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (n > bestNorm) {
                bestNorm = n;
                for (int i = 0; i < 3; ++i)
                    best[i] = c[i] / n;
            }
        }
        for (int i = 0; i < 3; ++i)
            vectors[k][i] = best[i];
    }
}

}  // namespace testsupport
