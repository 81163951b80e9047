// Cells built from first principles for the tests of the cell classes.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"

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

// Base vectors (as rows) with the metric A = a.a, B, C, D = b.c, E = a.c, F = a.b
// (a Cholesky factor of the metric matrix).
inline void cellFromMetric(double A, double B, double C, double D, double E, double F, double rows[3][3])
{
    const double a0 = std::sqrt(A);
    const double b0 = F / a0, b1 = std::sqrt(B - b0 * b0);
    const double c0 = E / a0, c1 = (D - b0 * c0) / b1, c2 = std::sqrt(C - c0 * c0 - c1 * c1);
    const double m[3][3] = {{a0, 0, 0}, {b0, b1, 0}, {c0, c1, c2}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[r][k] = m[r][k];
}

inline UnitCell cellOfRows(const double rows[3][3])
{
    return UnitCell(rows[0], rows[1], rows[2], 1.0, true, true, LATTICE::aP);
}

// out = M * in, row by row: row r of M gives new vector r in the old ones.
template <typename T>
void combineRows(const T M[3][3], const double in[3][3], double out[3][3])
{
    double t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            t[r][k] = M[r][0] * in[0][k] + M[r][1] * in[1][k] + M[r][2] * in[2][k];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r][k] = t[r][k];
}

template <typename T>
double det3(const T m[3][3])
{
    return double(m[0][0]) * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           double(m[0][1]) * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           double(m[0][2]) * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The coordinates x of v in the basis given by rows (x * rows = v), by Cramer's rule.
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

// A rotation, the same on every platform: from a unit quaternion drawn from the raw output of a
// seeded engine.
inline void rotationFromSeed(std::uint32_t seed, double R[3][3])
{
    std::mt19937 random(seed);
    double q[4], norm = 0.0;
    for (double& x : q) {
        x = double(random()) / 4294967296.0 - 0.5;
        norm += x * x;
    }
    norm = std::sqrt(norm);
    const double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R[r][c] = m[r][c];
}

// Each row turned by R.
inline void rotateRows(const double R[3][3], const double in[3][3], double out[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            out[r][i] = R[i][0] * in[r][0] + R[i][1] * in[r][1] + R[i][2] * in[r][2];
}

// A random integer matrix of determinant +-1 from row shears, swaps and sign flips.
inline void randomUnimodular(std::mt19937& rng, int U[3][3], int shears = 6)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            U[r][c] = r == c ? 1 : 0;
    std::uniform_int_distribution<int> row(0, 2), coin(0, 1);
    for (int n = 0; n < shears; ++n) {
        const int i = row(rng);
        int j = row(rng);
        if (j == i)
            j = (i + 1) % 3;
        const int s = coin(rng) ? 1 : -1;
        for (int c = 0; c < 3; ++c)
            U[i][c] += s * U[j][c];
    }
    if (coin(rng))
        for (int c = 0; c < 3; ++c)
            std::swap(U[0][c], U[2][c]);
    if (coin(rng))
        for (int c = 0; c < 3; ++c)
            U[1][c] = -U[1][c];
}

// The output of LatticeSymmetry::determineBravaisLattice, released with it.
struct Ranking {
    std::vector<std::pair<double, UnitCell*>*> results;
    std::vector<UnitCell*> conventional;
    Ranking() = default;
    Ranking(const Ranking&) = delete;
    Ranking& operator=(const Ranking&) = delete;
    ~Ranking()
    {
        for (auto* p : results) {
            delete p->second;
            delete p;
        }
        for (UnitCell* c : conventional)
            delete c;
    }
};

// Order of the lattice point group: cubic 48, hexagonal 24, tetragonal 16, rhombohedral 12,
// orthorhombic 8, monoclinic 4, triclinic 2. The type a crystallographer reads from a ranking is
// the one of the highest order among those that fit within the noise of the cell.
inline int holohedryOrder(LATTICE::BravaisTypes t)
{
    switch (t) {
    case LATTICE::cP:
    case LATTICE::cI:
    case LATTICE::cF: return 48;
    case LATTICE::hP: return 24;
    case LATTICE::tP:
    case LATTICE::tI: return 16;
    case LATTICE::hR: return 12;
    case LATTICE::oP:
    case LATTICE::oI:
    case LATTICE::oC:
    case LATTICE::oF: return 8;
    case LATTICE::aP: return 2;
    default: return 4;  // mP, mC and monoclinic I
    }
}

// Rows d_i with d_i . v_j = 1 for i = j and 0 otherwise: the dual base, unit-free.
inline void dualRows(const double v[3][3], double d[3][3])
{
    const double volume = BasicMath::Determinant(v[0], v[1], v[2]);
    BasicMath::Cross(v[1], v[2], d[0]);
    BasicMath::Cross(v[2], v[0], d[1]);
    BasicMath::Cross(v[0], v[1], d[2]);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            d[i][k] /= volume;
}

// The reflection conditions of the centrings on the indices of the conventional cell: the points of
// the reciprocal conventional cell that belong to the reciprocal lattice.
inline bool bodyCentred(long h, long k, long l) { return (h + k + l) % 2 == 0; }
inline bool cCentred(long h, long k, long) { return (h + k) % 2 == 0; }
inline bool faceCentred(long h, long k, long l) { return (h + k) % 2 == 0 && (k + l) % 2 == 0; }
inline bool rhombohedralObverse(long h, long k, long l) { return (-h + k + l) % 3 == 0; }

struct CentredLattice {
    const char* name;
    int cellCase;
    LATTICE::BravaisTypes type;          // of the real lattice
    int multiplicity;                    // lattice points per conventional cell
    double a, b, c, alpha, beta, gamma;  // the conventional real cell
    bool (*condition)(long, long, long);
};

// One lattice character of every centred Bravais type.
inline const std::vector<CentredLattice>& centredLattices()
{
    static const std::vector<CentredLattice> lattices = {
        {"oC", 13, LATTICE::oC, 2, 4, 6, 5, 90, 90, 90, cCentred},
        {"oI", 19, LATTICE::oI, 2, 4, 6, 5, 90, 90, 90, bodyCentred},
        {"oF", 26, LATTICE::oF, 4, 4, 6, 5, 90, 90, 90, faceCentred},
        {"tI", 18, LATTICE::tI, 2, 4, 4, 7, 90, 90, 90, bodyCentred},
        {"cI", 5, LATTICE::cI, 2, 5, 5, 5, 90, 90, 90, bodyCentred},
        {"cF", 1, LATTICE::cF, 4, 5, 5, 5, 90, 90, 90, faceCentred},
        {"hR", 9, LATTICE::hR, 3, 5, 5, 13, 90, 90, 120, rhombohedralObverse},
        {"mC", 10, LATTICE::mC, 2, 7, 5, 6, 90, 104, 90, cCentred},
    };
    return lattices;
}

// A centred lattice and its reciprocal as rows, unit-free: the real conventional cell, the reduced
// real cell of its lattice character (reduced = T^-1 conventional, row r of T giving conventional
// vector r in the reduced ones), and their duals times reciprocalScale (pixels per reciprocal
// Angstrom, say). The dual of the conventional cell is the base of the cell that the list of
// conventional cells sends; the dual of the reduced cell spans the reciprocal lattice.
struct SentLattice {
    double conventional[3][3], reduced[3][3];
    double reciprocalConventional[3][3], reciprocalReduced[3][3];
};

inline SentLattice sentLattice(const CentredLattice& t, double reciprocalScale = 1.0)
{
    SentLattice l;
    cellFromParameters(t.a, t.b, t.c, t.alpha, t.beta, t.gamma, l.conventional);
    int T[3][3];
    LatticeSymmetry().getTransformationMatrix(t.cellCase, T);
    double Td[3][3], Tinverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            Td[r][k] = T[r][k];
    BasicMath::Invert(Td, Tinverse);  // every matrix of the table has a determinant of 1 to 4
    combineRows(Tinverse, l.conventional, l.reduced);
    dualRows(l.conventional, l.reciprocalConventional);
    dualRows(l.reduced, l.reciprocalReduced);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            l.reciprocalConventional[r][k] *= reciprocalScale;
            l.reciprocalReduced[r][k] *= reciprocalScale;
        }
    return l;
}

// The Bravais type of the reciprocal lattice, which a reciprocal cell carries.
inline LATTICE::BravaisTypes reciprocalType(LATTICE::BravaisTypes real)
{
    switch (real) {
    case LATTICE::cI: return LATTICE::cF;
    case LATTICE::cF: return LATTICE::cI;
    case LATTICE::oI: return LATTICE::oF;
    case LATTICE::oF: return LATTICE::oI;
    default: return real;
    }
}
