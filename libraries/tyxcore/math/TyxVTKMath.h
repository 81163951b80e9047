// Dense numeric routines: 3-vectors, rounding, LU, Jacobi eigenvalues, least squares,
// polynomial roots and a family of 3x3 matrix routines (products, LU, quaternions, SVD).
#pragma once

#include "tyxcore/TyxExport.h"

// Matrices of the n x n routines are arrays of n row pointers; those of the 3x3 family
// are double[3][3]; both are indexed [row][column]. Quaternions are (w, x, y, z).
class TYX_EXPORT TyxVTKMath {
public:
    static double DoublePi() { return 3.141592653589793; }
    static double DoubleDegreesToRadians() { return 0.017453292519943295; }
    static double DoubleRadiansToDegrees() { return 57.29577951308232; }

    // Halves away from zero. Values beyond the int range saturate, NaN gives 0.
    static int Round(float f);
    static int Round(double f);
    // Toward zero. Values beyond the int range saturate, NaN gives 0.
    static int Truncate(double f);
    // floor(x) for |x| < 2^30, by placing 2x in the low mantissa bits of a shifted sum.
    static int Floor(double x);

    static double Dot(const double x[3], const double y[3]);
    static double Dot2D(const double x[2], const double y[2]);
    static double Norm(const double x[3]);
    static double Norm2D(const double x[2]);
    static double Norm(const double* x, int n);
    // Return the length; the vector is divided by it only when it is not 0.
    static double Normalize(double v[3]);
    static double Normalize2D(double v[2]);
    // c may be a or b: the result is computed before it is stored.
    static void Cross(const double a[3], const double b[3], double c[3]);
    static double Distance2BetweenPoints(const double x[3], const double y[3]);

    static double Determinant2x2(double a, double b, double c, double d);
    static double Determinant2x2(const double c1[2], const double c2[2]);
    // Determinant of the matrix with the columns u, v, w.
    static double Determinant3x3(const double u[3], const double v[3], const double w[3]);
    static double Determinant3x3(double a1, double a2, double a3, double b1, double b2, double b3,
                                 double c1, double c2, double c3);
    static double Determinant3x3(const double A[3][3]);

    // Two unit vectors perpendicular to x and to each other, turned by theta about x.
    // A null y or z is skipped.
    static void Perpendiculars(const double x[3], double y[3], double z[3], double theta);

    // Crout LU with implicit scaling and partial pivoting; 0 when A is singular.
    static int LUFactorLinearSystem(double** A, int* index, int size);
    static int LUFactorLinearSystem(double** A, int* index, int size, double* tmpSize);
    static void LUSolveLinearSystem(double** A, int* index, double* x, int size);
    static int SolveLinearSystem(double** A, double* x, int size);
    static int InvertMatrix(double** A, double** AI, int size);
    static int InvertMatrix(double** A, double** AI, int size, int* tmp1Size, double* tmp2Size);

    // Cyclic Jacobi for a symmetric matrix: eigenvalues in decreasing order, eigenvectors
    // as the columns of v. Reads the diagonal and upper triangle only. 0 when not converged.
    static int JacobiN(double** a, int n, double* w, double** v);
    static int Jacobi(double** a, double* w, double** v);

    static int SolveHomogeneousLeastSquares(int numberOfSamples, double** xt, int xOrder, double** mt);
    static int SolveLeastSquares(int numberOfSamples, double** xt, int xOrder, double** yt, int yOrder,
                                 double** mt, int checkHomogeneous = 1);

    // Return codes: number of roots, -1 every t solves, -2 no real root, -3 one real
    // root and a complex pair (r2 + i r3).
    static int SolveLinear(double c0, double c1, double* r1, int* num_roots);
    static int SolveQuadratic(double c0, double c1, double c2, double* r1, double* r2, int* num_roots);
    static int SolveCubic(double c0, double c1, double c2, double c3, double* r1, double* r2, double* r3,
                          int* num_roots);
    // The same into a static array per routine {num, roots..., code}; overwritten by the
    // next call, not re-entrant.
    static double* SolveLinear(double c0, double c1);
    static double* SolveQuadratic(double c0, double c1, double c2);
    static double* SolveCubic(double c0, double c1, double c2, double c3);

    static void Identity3x3(double A[3][3]);
    // Outputs may alias the inputs.
    static void Transpose3x3(const double A[3][3], double AT[3][3]);
    static void Multiply3x3(const double A[3][3], const double in[3], double out[3]);
    static void Multiply3x3(const double A[3][3], const double B[3][3], double C[3][3]);
    // No singularity test: the diagonal holds reciprocal pivots.
    static void LUFactor3x3(double A[3][3], int index[3]);
    static void LUSolve3x3(const double A[3][3], const int index[3], double x[3]);
    static void LinearSolve3x3(const double A[3][3], const double x[3], double y[3]);
    static void Invert3x3(const double A[3][3], double AI[3][3]);
    static void QuaternionToMatrix3x3(const double quat[4], double A[3][3]);
    static void Matrix3x3ToQuaternion(const double A[3][3], double quat[4]);
    static void Orthogonalize3x3(const double A[3][3], double B[3][3]);
    static void Diagonalize3x3(const double A[3][3], double w[3], double V[3][3]);
    static void SingularValueDecomposition3x3(const double A[3][3], double U[3][3], double w[3],
                                              double VT[3][3]);

protected:
    TyxVTKMath() {}
    ~TyxVTKMath() {}
};
