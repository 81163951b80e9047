// 3-vector and 3x3 matrix functions for cell vectors, orientation matrices and angles.
#pragma once

#include "tyxcore/TyxExport.h"

// Vectors are three doubles; matrices are three rows of three doubles, element [r][c]
// being row r, column c. Outputs are written, inputs never changed; nothing allocates.
class KRV_EXPORT BasicMath {
public:
    static double DoublePi() { return 3.141592653589793; }
    static double DoubleRadiansToDegrees() { return 57.29577951308232; }
    static double DoubleDegreesToRadians() { return 0.017453292519943295; }
    static double ConvertAngleFromRadianToDegree(double a) { return a * DoubleRadiansToDegrees(); }
    static double ConvertAngleFromDegreeToRadian(double a) { return a * DoubleDegreesToRadians(); }

    static double Dot(const double* a, const double* b);
    static void Cross(const double* a, const double* b, double* out);
    static double Norm(const double* v);
    static double Norm(double x, double y, double z);
    // The direction of v with the given length.
    static void scaleVector(const double* v, double length, double* out);
    // Radians. The cosine is clamped to [-1, 1] so that (anti)parallel vectors give
    // 0 or pi despite rounding; a zero vector gives NaN.
    static double CalcAngleBetweenAandB(const double* a, const double* b);
    static double CalcAngleBetweenAandB(double ax, double ay, double az, double bx, double by, double bz);

    static double Determinant(const double m[3][3]);
    // Determinant of the matrix with rows a, b, c: a . (b x c).
    static double Determinant(const double* a, const double* b, const double* c);
    static void Transpose(const double m[3][3], double out[3][3]);
    // False, with out untouched, when m is singular: |det m| <= 1e-12 times the product of the
    // lengths of its columns (the largest |det| those columns can have), or not a number. The
    // test is relative, so a cell in 1/Å inverts as well as the same cell in pixels.
    static bool Invert(const double m[3][3], double out[3][3]);
    static void MatrixVectorProduct(const double m[3][3], const double* v, double* out);
    static void VectorMatrixProduct(const double* v, const double m[3][3], double* out);
    static void MatrixProduct(const double A[3][3], const double B[3][3], double C[3][3]);
    static void MatrixProduct(const double A[3][3], const int B[3][3], double C[3][3]);

    // Strict: a magnitude equal to the tolerance is not zero.
    static bool isZero(double v) { return isZero(v, 1e-6); }
    static bool isZero(double v, double eps);
    static bool isZero(const double* v) { return isZero(v, 1e-6); }
    static bool isZero(const double* v, double eps);

    // Halves round away from zero. NaN gives 0 and values beyond the int range
    // saturate, so that no input makes the conversion undefined.
    static int round(double x);
};
