// Cells built from first principles for the tests of the cell classes.
#pragma once

#include <cmath>

// Base vectors (as rows) of a cell with lengths a, b, c and angles in degrees: a along x,
// b in the xy plane.
inline void cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma,
                               double rows[3][3])
{
    const double d = std::acos(-1.0) / 180.0;
    const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
    const double sg = std::sin(gamma * d);
    rows[0][0] = a;
    rows[0][1] = 0;
    rows[0][2] = 0;
    rows[1][0] = b * cg;
    rows[1][1] = b * sg;
    rows[1][2] = 0;
    const double cx = c * cb;
    const double cy = c * (ca - cb * cg) / sg;
    rows[2][0] = cx;
    rows[2][1] = cy;
    rows[2][2] = std::sqrt(c * c - cx * cx - cy * cy);
}

// rows_out = M * rows_in: row r of M gives new vector r in the old ones.
inline void combineRows(const double M[3][3], const double in[3][3], double out[3][3])
{
    double t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            t[r][k] = M[r][0] * in[0][k] + M[r][1] * in[1][k] + M[r][2] * in[2][k];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r][k] = t[r][k];
}

inline double det3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Solves x * rows = v for the coordinates x of v in the basis given by rows (Cramer's rule).
inline void coordinatesIn(const double rows[3][3], const double v[3], double x[3])
{
    const double D = det3(rows);
    for (int i = 0; i < 3; ++i) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m[r][k] = r == i ? v[k] : rows[r][k];
        x[i] = det3(m) / D;
    }
}
