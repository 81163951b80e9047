/*
 * Does the small vector and matrix arithmetic that the cell code builds on, without keeping any
 * state. Angles, determinants and inverses are put together from Dot, Norm and Cross. The matrix
 * functions collect their result in a local array and copy it out last, so the output may be the
 * same array as an input.
 */
#include "krvcore/data/BasicMath.h"

#include <cmath>

#include "tyxcore/math/TyxVTKMath.h"

double BasicMath::Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void BasicMath::Cross(const double* a, const double* b, double* out)
{
    TyxVTKMath::Cross(a, b, out);
}

double BasicMath::Norm(const double* v)
{
    return std::sqrt(Dot(v, v));
}

double BasicMath::Norm(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

void BasicMath::scaleVector(const double* v, double length, double* out)
{
    // The length is taken before out is written, so out may be v itself. For v = (3, 0, 4) and
    // length 10, n is 5 and the result (6, 0, 8). A zero vector gives NaN.
    const double n = Norm(v);
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] / n * length;
}

double BasicMath::CalcAngleBetweenAandB(const double* a, const double* b)
{
    double c = Dot(a, b) / (Norm(a) * Norm(b));
    // Comparisons are false for NaN, so a zero vector keeps its NaN.
    if (c > 1.0)
        c = 1.0;
    if (c < -1.0)
        c = -1.0;
    return std::acos(c);
}

double BasicMath::CalcAngleBetweenAandB(double ax, double ay, double az, double bx, double by, double bz)
{
    const double a[3] = {ax, ay, az};
    const double b[3] = {bx, by, bz};
    return CalcAngleBetweenAandB(a, b);
}

double BasicMath::Determinant(const double m[3][3])
{
    return Determinant(m[0], m[1], m[2]);
}

double BasicMath::Determinant(const double* a, const double* b, const double* c)
{
    double bc[3];
    Cross(b, c, bc);
    return Dot(a, bc);
}

void BasicMath::Transpose(const double m[3][3], double out[3][3])
{
    // Without this buffer an in-place call would overwrite m[0][1] before it is read for the
    // mirrored element.
    double t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[c][r] = m[r][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = t[r][c];
}

bool BasicMath::Invert(const double m[3][3], double out[3][3])
{
    // Hadamard's inequality bounds |det| by the product of the column lengths; a determinant that
    // small beside its bound is rounding noise of a flat matrix.
    constexpr double kSingular = 1e-12;
    const double det = Determinant(m);
    const double bound = Norm(m[0][0], m[1][0], m[2][0]) * Norm(m[0][1], m[1][1], m[2][1]) *
                         Norm(m[0][2], m[1][2], m[2][2]);
    // The negated form also rejects NaN, for which the comparison is false, and a zero matrix,
    // where 0 > 0 fails. A diagonal of three 1e-3 passes: its determinant 1e-9 equals its bound.
    if (!(std::fabs(det) > kSingular * bound))
        return false;
    // Adjugate: column c of the inverse is the cross product of the other two rows.
    double adj[3][3];
    for (int c = 0; c < 3; ++c) {
        double col[3];
        // Taking the rows in cyclic order gives the cofactor signs without a separate step. For
        // the diagonal 2, 4, 5 column 0 is (20, 0, 0), and dividing by the determinant 40 gives
        // 0.5.
        Cross(m[(c + 1) % 3], m[(c + 2) % 3], col);
        for (int r = 0; r < 3; ++r)
            adj[r][c] = col[r];
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = adj[r][c] / det;
    return true;
}

void BasicMath::MatrixVectorProduct(const double m[3][3], const double* v, double* out)
{
    double t[3];
    for (int r = 0; r < 3; ++r)
        t[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    for (int r = 0; r < 3; ++r)
        out[r] = t[r];
}

void BasicMath::VectorMatrixProduct(const double* v, const double m[3][3], double* out)
{
    // Here v is a row on the left, which equals multiplying the transpose of m by v as a column.
    double t[3];
    for (int c = 0; c < 3; ++c)
        t[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
    for (int c = 0; c < 3; ++c)
        out[c] = t[c];
}

void BasicMath::MatrixProduct(const double A[3][3], const double B[3][3], double C[3][3])
{
    // UnitCell passes its base as both A and C, so writing straight into C would spoil elements
    // still to be read.
    double t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            C[i][j] = t[i][j];
}

void BasicMath::MatrixProduct(const double A[3][3], const int B[3][3], double C[3][3])
{
    double b[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[i][j] = static_cast<double>(B[i][j]);
    MatrixProduct(A, b, C);
}

bool BasicMath::isZero(double v, double eps)
{
    // NaN compares false and so does not count as zero; with eps = 0 not even 0 does.
    return std::fabs(v) < eps;
}

bool BasicMath::isZero(const double* v, double eps)
{
    // Tests components, not length: three components of 0.9e-6 pass at 1e-6 although the norm is
    // about 1.56e-6.
    return isZero(v[0], eps) && isZero(v[1], eps) && isZero(v[2], eps);
}

int BasicMath::round(double x)
{
    return TyxVTKMath::Round(x);
}
