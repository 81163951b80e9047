// Metric matrix of a crystal basis, and dot and cross products of vectors in crystal coordinates.
#pragma once

#include "tyxcore/TyxExport.h"

// A basis is three Cartesian 3-vectors a, b, c; a vector in crystal coordinates (ua, ub, uc)
// means ua a + ub b + uc c. G[i][j] is the dot product of base vectors i and j.
class KRV_EXPORT CrystallographyMath {
public:
    static void MetricMatrix(const double a[3], const double b[3], const double c[3], double G[3][3]);
    // u . G . v
    static double CrystallDot(const double u[3], const double v[3], const double G[3][3]);
    static double CrystallDot(const double u[3], const double v[3], const double a[3], const double b[3],
                              const double c[3]);
    // The cross product of u and v as a Cartesian vector.
    static void CrystallCross(const double u[3], const double v[3], const double a[3], const double b[3],
                              const double c[3], double out[3]);
};
