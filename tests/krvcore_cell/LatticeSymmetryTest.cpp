#include "krvcore/cell/LatticeSymmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "CellTestSupport.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "support/LogRecorder.h"

namespace {

// The lattice of each reduced-cell type, written down independently of the library's
// table; the checks below prove each matrix against it from first principles.
struct Character {
    char sign;        // 'I': all of D, E, F positive; 'J': none positive (sign II)
    char family;      // c t o h m a, 'r' for rhombohedral
    char centring;    // P C I F R
};
const Character kCharacters[44] = {
    {'I', 'c', 'F'}, {'I', 'r', 'R'}, {'J', 'c', 'P'}, {'J', 'r', 'R'}, {'J', 'c', 'I'}, {'J', 't', 'I'},
    {'J', 't', 'I'}, {'J', 'o', 'I'}, {'I', 'r', 'R'}, {'I', 'm', 'C'}, {'J', 't', 'P'}, {'J', 'h', 'P'},
    {'J', 'o', 'C'}, {'J', 'm', 'C'}, {'J', 't', 'I'}, {'J', 'o', 'F'}, {'J', 'm', 'C'}, {'I', 't', 'I'},
    {'I', 'o', 'I'}, {'I', 'm', 'C'}, {'J', 't', 'P'}, {'J', 'h', 'P'}, {'J', 'o', 'C'}, {'J', 'r', 'R'},
    {'J', 'm', 'C'}, {'I', 'o', 'F'}, {'I', 'm', 'C'}, {'I', 'm', 'C'}, {'I', 'm', 'C'}, {'I', 'm', 'C'},
    {'I', 'a', 'P'}, {'J', 'o', 'P'}, {'J', 'm', 'P'}, {'J', 'm', 'P'}, {'J', 'm', 'P'}, {'J', 'o', 'C'},
    {'J', 'm', 'C'}, {'J', 'o', 'C'}, {'J', 'm', 'C'}, {'J', 'o', 'C'}, {'J', 'm', 'C'}, {'J', 'o', 'I'},
    {'J', 'm', 'I'}, {'J', 'a', 'P'},
};

LATTICE::BravaisTypes bravaisOf(const Character& ch)
{
    const std::string key{ch.family, ch.centring};
    if (key == "mI")
        return LATTICE::NoBravaisType;
    if (key == "rR")
        return LATTICE::hR;
    return LatticeSymmetry::toBravaisType(key);
}

int multiplicity(char centring)
{
    switch (centring) {
    case 'C':
    case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    default: return 1;
    }
}

// Lattice translations of a centring, in conventional fractional coordinates (R obverse).
bool isTranslation(char centring, const double v[3])
{
    double f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = v[i] - std::floor(v[i] + 1e-9);
    auto near = [&](double x, double y, double z) {
        return std::fabs(f[0] - x) < 1e-9 && std::fabs(f[1] - y) < 1e-9 && std::fabs(f[2] - z) < 1e-9;
    };
    if (near(0, 0, 0))
        return true;
    switch (centring) {
    case 'C': return near(0.5, 0.5, 0);
    case 'I': return near(0.5, 0.5, 0.5);
    case 'F': return near(0.5, 0.5, 0) || near(0.5, 0, 0.5) || near(0, 0.5, 0.5);
    case 'R': return near(2.0 / 3, 1.0 / 3, 1.0 / 3) || near(1.0 / 3, 2.0 / 3, 2.0 / 3);
    default: return false;
    }
}

// Metric shape of a conventional cell of the family (monoclinic with b unique, hexagonal
// axes for R), relative tolerance.
::testing::AssertionResult hasFamilyShape(char family, const UnitCell& cell, double rel)
{
    const double A = cell.getA(), B = cell.getB(), C = cell.getC();
    const double D = cell.getD(), E = cell.getE(), F = cell.getF();
    const double tol = rel * std::max({A, B, C});
    auto same = [tol](double x, double y) { return std::fabs(x - y) <= tol; };
    bool ok = true;
    switch (family) {
    case 'c': ok = same(A, B) && same(B, C) && same(D, 0) && same(E, 0) && same(F, 0); break;
    case 't': ok = same(A, B) && same(D, 0) && same(E, 0) && same(F, 0); break;
    case 'o': ok = same(D, 0) && same(E, 0) && same(F, 0); break;
    case 'h':
    case 'r': ok = same(A, B) && same(D, 0) && same(E, 0) && same(F, -A / 2); break;
    case 'm': ok = same(D, 0) && same(F, 0); break;
    default: break;
    }
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "family " << family << " metric A=" << A << " B=" << B << " C=" << C
                                         << " D=" << D << " E=" << E << " F=" << F;
}

TEST(LatticeSymmetry, EveryMatrixTakesTheReducedCellToItsCentredConventionalCell)
{
    LatticeSymmetry symmetry;
    for (int n = 1; n <= 44; ++n) {
        SCOPED_TRACE("type " + std::to_string(n));
        const Character& ch = kCharacters[n - 1];
        int T[3][3];
        symmetry.getTransformationMatrix(n, T);
        // The conventional cell holds as many lattice points as its centring has translations.
        EXPECT_EQ(det3(T), multiplicity(ch.centring));
        // Each reduced vector, in conventional coordinates, is a translation of the centring.
        const double Td[3][3] = {{double(T[0][0]), double(T[0][1]), double(T[0][2])},
                                 {double(T[1][0]), double(T[1][1]), double(T[1][2])},
                                 {double(T[2][0]), double(T[2][1]), double(T[2][2])}};
        for (int i = 0; i < 3; ++i) {
            const double unit[3] = {double(i == 0), double(i == 1), double(i == 2)};
            double x[3];
            coordinatesIn(Td, unit, x);
            EXPECT_TRUE(isTranslation(ch.centring, x)) << "reduced vector " << i << ": " << x[0] << " " << x[1]
                                                       << " " << x[2];
        }
    }
}

// A random Niggli-reduced metric of each type, from the conditions of the type; ranges keep
// the Buerger order and the special Niggli conditions (checked by hand per row).
struct Metric {
    double A, B, C, D, E, F;
};

Metric reducedMetricOfType(int n, std::mt19937& rng)
{
    auto u = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    double A = u(20, 30), B = u(40, 50), C = u(70, 90);
    if (n <= 8)
        B = C = A;
    else if (n <= 17)
        B = A;
    else if (n <= 25)
        C = B;
    const double h = A / 2;
    double t = 0, d = 0, e = 0;
    Metric m{A, B, C, 0, 0, 0};
    auto set = [&m](double D, double E, double F) {
        m.D = D;
        m.E = E;
        m.F = F;
    };
    switch (n) {
    case 1: set(h, h, h); break;
    case 2: t = u(0.05, 0.45) * A; set(t, t, t); break;
    case 3: set(0, 0, 0); break;
    case 4: t = -u(0.05, 0.3) * A; set(t, t, t); break;
    case 5: set(-A / 3, -A / 3, -A / 3); break;
    case 6: t = -u(0.26, 0.33) * A; set(t, t, -A - 2 * t); break;
    case 7: t = -u(0.34, 0.49) * A; set(-A - 2 * t, t, t); break;
    case 8: d = -u(0.2, 0.3) * A; e = -u(0.3, 0.33) * A; set(d, e, -A - d - e); break;
    case 9: set(h, h, h); break;
    case 10: t = u(0.05, 0.45) * A; set(t, t, u(0.05, 0.45) * A); break;
    case 11: set(0, 0, 0); break;
    case 12: set(0, 0, -A / 2); break;
    case 13: set(0, 0, -u(0.05, 0.45) * A); break;
    case 14: t = -u(0.05, 0.2) * A; set(t, t, -u(0.05, 0.2) * A); break;
    case 15: set(-A / 2, -A / 2, 0); break;
    case 16: t = -u(0.26, 0.45) * A; set(t, t, -A - 2 * t); break;
    case 17: d = -u(0.2, 0.3) * A; e = -u(0.3, 0.33) * A; set(d, e, -A - d - e); break;
    case 18: set(A / 4, h, h); break;
    case 19: set(A / 4 + u(0.05, 0.95) * (B / 2 - A / 4), h, h); break;
    case 20: t = u(0.05, 0.45) * A; set(u(0.05, 0.45) * B, t, t); break;
    case 21: set(0, 0, 0); break;
    case 22: set(-B / 2, 0, 0); break;
    case 23: set(-u(0.05, 0.45) * B, 0, 0); break;
    case 24: set(-(A + B) / 2 + 2 * A / 3, -A / 3, -A / 3); break;
    case 25: t = -u(0.05, 0.25) * A; set(-u(0.05, 0.45) * B, t, t); break;
    case 26: set(A / 4, h, h); break;
    case 27: set(A / 4 + u(0.05, 0.95) * (B / 2 - A / 4), h, h); break;
    case 28: d = u(0.05, 0.24) * A; set(d, h, 2 * d); break;
    case 29: d = u(0.05, 0.24) * A; set(d, 2 * d, h); break;
    case 30: e = u(0.05, 0.24) * A; set(B / 2, e, 2 * e); break;
    case 31: set(u(0.05, 0.45) * B, u(0.05, 0.45) * A, u(0.05, 0.45) * A); break;
    case 32: set(0, 0, 0); break;
    case 33: set(0, -u(0.05, 0.45) * A, 0); break;
    case 34: set(0, 0, -u(0.05, 0.45) * A); break;
    case 35: set(-u(0.05, 0.45) * B, 0, 0); break;
    case 36: set(0, -A / 2, 0); break;
    case 37: set(-u(0.05, 0.45) * B, -A / 2, 0); break;
    case 38: set(0, 0, -A / 2); break;
    case 39: set(-u(0.05, 0.45) * B, 0, -A / 2); break;
    case 40: set(-B / 2, 0, 0); break;
    case 41: set(-B / 2, -u(0.05, 0.45) * A, 0); break;
    case 42: set(-B / 2, -A / 2, 0); break;
    case 43: d = -B / 2 + u(0.05, 0.95) * A / 4; set(d, (B - A) / 2 + d, -B - 2 * d); break;
    case 44: set(-u(0.05, 0.3) * B, -u(0.05, 0.3) * A, -u(0.05, 0.3) * A); break;
    default: break;
    }
    return m;
}

TEST(LatticeSymmetry, EachTypeRanksItsOwnCellAtQualityZeroAndGivesItsConventionalCell)
{
    std::mt19937 rng(44);
    LatticeSymmetry symmetry;
    for (int n = 1; n <= 44; ++n) {
        for (int sample = 0; sample < 3; ++sample) {
            SCOPED_TRACE("type " + std::to_string(n) + " sample " + std::to_string(sample));
            const Character& ch = kCharacters[n - 1];
            const Metric m = reducedMetricOfType(n, rng);
            double rows[3][3];
            cellFromMetric(m.A, m.B, m.C, m.D, m.E, m.F, rows);
            UnitCell cell = cellOfRows(rows);
            ASSERT_EQ(cell.getType(), ch.sign == 'I' ? 1 : 2);

            UnitCell classified(cell);
            EXPECT_EQ(symmetry.determineReducedCellType(&classified), ch.sign == 'I' ? n : 0);

            Ranking r;
            symmetry.determineBravaisLattice(&cell, &r.results, &r.conventional);
            ASSERT_EQ(r.results.size(), 44u);
            ASSERT_EQ(r.conventional.size(), 44u);
            EXPECT_LE(r.results[n - 1]->first, 1e-9 * m.A);
            const UnitCell& best = *r.results[n - 1]->second;
            EXPECT_EQ(best.getCellCase(), n);
            EXPECT_EQ(best.getBravaisType(), bravaisOf(ch));
            const UnitCell& conv = *r.conventional[n - 1];
            EXPECT_FALSE(conv.isPrimitiv());
            EXPECT_EQ(conv.getCellCase(), n);
            EXPECT_TRUE(hasFamilyShape(ch.family, conv, 1e-9));
            EXPECT_NEAR(conv.getDeterminant(), multiplicity(ch.centring) * best.getDeterminant(),
                        1e-9 * std::fabs(best.getDeterminant()));
        }
    }
}

struct Lattice {
    const char* name;
    LATTICE::BravaisTypes type;
    char centring;
    double a, b, c, alpha, beta, gamma;  // conventional cell, R on hexagonal axes
};

// The fourteen Bravais lattices, by a conventional cell of each.
const Lattice kLattices[] = {
    {"cP", LATTICE::cP, 'P', 7, 7, 7, 90, 90, 90},       {"cI", LATTICE::cI, 'I', 6, 6, 6, 90, 90, 90},
    {"cF", LATTICE::cF, 'F', 10, 10, 10, 90, 90, 90},    {"tP", LATTICE::tP, 'P', 5, 5, 8, 90, 90, 90},
    {"tI", LATTICE::tI, 'I', 5, 5, 9, 90, 90, 90},       {"hP", LATTICE::hP, 'P', 6, 6, 9, 90, 90, 120},
    {"hR", LATTICE::hR, 'R', 7, 7, 15, 90, 90, 120},     {"oP", LATTICE::oP, 'P', 5, 7, 9, 90, 90, 90},
    {"oI", LATTICE::oI, 'I', 5, 7, 9, 90, 90, 90},       {"oC", LATTICE::oC, 'C', 5, 7, 9, 90, 90, 90},
    {"oF", LATTICE::oF, 'F', 5, 7, 9, 90, 90, 90},       {"mP", LATTICE::mP, 'P', 5, 7, 9, 90, 98, 90},
    {"mC", LATTICE::mC, 'C', 9, 6, 7, 90, 100, 90},      {"aP", LATTICE::aP, 'P', 5, 7, 9, 100, 95, 105},
};

// Primitive vectors (rows) in conventional coordinates.
void primitiveOf(char centring, double P[3][3])
{
    const double h = 0.5, t = 1.0 / 3.0;
    const double I[3][3] = {{-h, h, h}, {h, -h, h}, {h, h, -h}};
    const double F[3][3] = {{0, h, h}, {h, 0, h}, {h, h, 0}};
    const double C[3][3] = {{h, h, 0}, {-h, h, 0}, {0, 0, 1}};
    const double R[3][3] = {{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}};
    const double Pm[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double(*src)[3] = centring == 'I' ? I : centring == 'F' ? F : centring == 'C' ? C : centring == 'R' ? R : Pm;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            P[r][c] = src[r][c];
}

std::vector<double> sortedLengths(double a, double b, double c)
{
    std::vector<double> v{a, b, c};
    std::sort(v.begin(), v.end());
    return v;
}

// Angles up to the choice of sign of an axis.
std::vector<double> foldedAngles(double x, double y, double z)
{
    std::vector<double> v{std::min(x, 180 - x), std::min(y, 180 - y), std::min(z, 180 - z)};
    std::sort(v.begin(), v.end());
    return v;
}

TEST(LatticeSymmetry, FourteenBravaisLatticesAreFoundFromBadlyChosenBases)
{
    std::mt19937 rng(14);
    LatticeSymmetry symmetry;
    NiggliReduction niggli;
    for (const Lattice& L : kLattices) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(std::string(L.name) + " trial " + std::to_string(trial));
            double conventional[3][3], P[3][3], primitive[3][3], messy[3][3];
            cellFromParameters(L.a, L.b, L.c, L.alpha, L.beta, L.gamma, conventional);
            primitiveOf(L.centring, P);
            combineRows(P, conventional, primitive);
            int U[3][3];
            randomUnimodular(rng, U);
            ASSERT_EQ(std::fabs(det3(U)), 1.0);
            combineRows(U, primitive, messy);

            UnitCell cell = cellOfRows(messy);
            ASSERT_TRUE(niggli.niggliReduction(&cell, 0));
            Ranking r;
            symmetry.determineBravaisLattice(&cell, &r.results, &r.conventional);
            ASSERT_EQ(r.results.size(), 44u);
            const double tol = 1e-9 * cell.getA();

            int bestOrder = 0;
            for (auto* p : r.results)
                if (p->first <= tol)
                    bestOrder = std::max(bestOrder, holohedryOrder(p->second->getBravaisType()));
            EXPECT_EQ(bestOrder, holohedryOrder(L.type));
            int chosen = -1;
            for (int n = 0; n < 44; ++n) {
                const auto* p = r.results[n];
                if (p->first <= tol && holohedryOrder(p->second->getBravaisType()) == bestOrder) {
                    EXPECT_EQ(p->second->getBravaisType(), L.type) << "type " << n + 1;
                    if (chosen < 0)
                        chosen = n;
                }
            }
            ASSERT_GE(chosen, 0);

            const UnitCell& conv = *r.conventional[chosen];
            const std::vector<double> gotL =
                sortedLengths(conv.getLengthOfA(), conv.getLengthOfB(), conv.getLengthOfC());
            const std::vector<double> wantL = sortedLengths(L.a, L.b, L.c);
            const std::vector<double> gotA = foldedAngles(conv.getAlpha(), conv.getBeta(), conv.getGamma());
            const std::vector<double> wantA = foldedAngles(L.alpha, L.beta, L.gamma);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(gotL[i], wantL[i], 1e-9 * wantL[i]);
                EXPECT_NEAR(gotA[i], wantA[i], 1e-7);
            }
            // The same conventional lattice: its vectors are integer combinations of ours, det +-1.
            double out[3][3], M[3][3];
            conv.getBase(out[0], out[1], out[2]);
            for (int i = 0; i < 3; ++i) {
                coordinatesIn(conventional, out[i], M[i]);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(M[i][k], std::round(M[i][k]), 1e-7) << "vector " << i;
            }
            EXPECT_NEAR(std::fabs(det3(M)), 1.0, 1e-7);

            // The bases come in either hand; every cell reported is right-handed, so the chosen
            // setting has the hand of our conventional cell exactly when that one is right-handed.
            for (int n = 0; n < 44; ++n) {
                EXPECT_TRUE(r.results[n]->second->isRightHanded()) << "primitive cell of type " << n + 1;
                EXPECT_TRUE(r.conventional[n]->isRightHanded()) << "conventional cell of type " << n + 1;
            }
            EXPECT_NEAR(det3(M), cellOfRows(conventional).isRightHanded() ? 1.0 : -1.0, 1e-7);
        }
    }
}

// The quality index of a metric for reduced-cell type n, written out by hand from the rule: the
// sign term, the two order terms, the reduction terms with Niggli's sum condition, the group term
// and one term per equation of the type's D, E, F column. The written rule charges the sum
// condition 2 (|D| + |E| + |F|) <= A + B to every type; it is a condition of all-obtuse cells
// only, so the library charges it to the sign-II types alone (sumForEveryType false).
double handQuality(const Metric& m, int n, bool sumForEveryType)
{
    const double A = m.A, B = m.B, C = m.C, D = m.D, E = m.E, F = m.F;
    const bool signI = kCharacters[n - 1].sign == 'I';
    double q = 0.0;
    for (double v : {D, E, F})
        q += signI ? (v <= 0 ? -v : 0.0) : (v > 0 ? v : 0.0);
    q += std::max(0.0, A - B) + std::max(0.0, B - C);
    q += std::max(0.0, 2 * std::fabs(D) - B) + std::max(0.0, 2 * std::fabs(E) - A) + std::max(0.0, 2 * std::fabs(F) - A);
    if (sumForEveryType || !signI)
        q += std::max(0.0, 2 * (std::fabs(D) + std::fabs(E) + std::fabs(F)) - (A + B));
    if (n <= 8)
        q += std::fabs(A - B) + std::fabs(B - C);
    else if (n <= 17)
        q += std::fabs(A - B);
    else if (n <= 25)
        q += std::fabs(B - C);
    const auto eq = [](double x, double y) { return std::fabs(x - y); };
    const double X = eq(2 * std::fabs(D + E + F), A + B);
    switch (n) {
    case 1: case 9: return q + eq(D, A / 2) + eq(E, A / 2) + eq(F, A / 2);
    case 2: case 4: return q + eq(E, D) + eq(F, D);
    case 3: case 11: case 21: case 32: return q + eq(D, 0) + eq(E, 0) + eq(F, 0);
    case 5: return q + eq(D, -A / 3) + eq(E, -A / 3) + eq(F, -A / 3);
    case 6: case 16: return q + eq(E, D) + X;
    case 7: return q + eq(F, E) + X;
    case 8: case 17: return q + X;
    case 10: case 14: return q + eq(E, D);
    case 12: case 38: return q + eq(D, 0) + eq(E, 0) + eq(F, -A / 2);
    case 13: case 34: return q + eq(D, 0) + eq(E, 0);
    case 15: return q + eq(D, -A / 2) + eq(E, -A / 2) + eq(F, 0);
    case 18: case 26: return q + eq(D, A / 4) + eq(E, A / 2) + eq(F, A / 2);
    case 19: case 27: return q + eq(E, A / 2) + eq(F, A / 2);
    case 20: case 25: return q + eq(F, E);
    case 22: case 40: return q + eq(D, -B / 2) + eq(E, 0) + eq(F, 0);
    case 23: case 35: return q + eq(E, 0) + eq(F, 0);
    case 24: return q + eq(E, -A / 3) + eq(F, -A / 3) + X;
    case 28: return q + eq(E, A / 2) + eq(F, 2 * D);
    case 29: return q + eq(E, 2 * D) + eq(F, A / 2);
    case 30: return q + eq(D, B / 2) + eq(F, 2 * E);
    case 33: return q + eq(D, 0) + eq(F, 0);
    case 36: return q + eq(D, 0) + eq(E, -A / 2) + eq(F, 0);
    case 37: return q + eq(E, -A / 2) + eq(F, 0);
    case 39: return q + eq(E, 0) + eq(F, -A / 2);
    case 41: return q + eq(D, -B / 2) + eq(F, 0);
    case 42: return q + eq(D, -B / 2) + eq(E, -A / 2) + eq(F, 0);
    case 43: return q + X + eq(std::fabs(2 * D + F), B);
    default: return q;  // 31 and 44: no equations
    }
}

Metric metricOf(const UnitCell& c)
{
    return {c.getA(), c.getB(), c.getC(), c.getD(), c.getE(), c.getF()};
}

// The ranking as the written rule has it, each candidate cell taken as the normalisation leaves
// it: the lowest hand-computed quality of each type.
std::vector<double> plainRanking(const UnitCell& given)
{
    UnitCell cell(given);
    cell.normalize();
    const int volume0 = cell.getVolume();
    double rows[3][3];
    cell.getBase(rows[0], rows[1], rows[2]);
    std::vector<std::array<double, 3>> vectors;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                std::array<double, 3> v;
                for (int r = 0; r < 3; ++r)
                    v[r] = i * rows[0][r] + j * rows[1][r] + k * rows[2][r];
                const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                if (std::fabs(s - cell.getA()) <= 0.02 * cell.getA() || std::fabs(s - cell.getB()) <= 0.02 * cell.getB() ||
                    std::fabs(s - cell.getC()) <= 0.02 * cell.getC())
                    vectors.push_back(v);
            }
    std::vector<double> best(44, 1e300);
    for (std::size_t i = 0; i < vectors.size(); ++i)
        for (std::size_t j = i + 1; j < vectors.size(); ++j)
            for (std::size_t k = j + 1; k < vectors.size(); ++k) {
                UnitCell candidate(vectors[i].data(), vectors[j].data(), vectors[k].data(), 1.0, true, true,
                                   LATTICE::aP);
                if (candidate.eq(candidate.getDeterminant(), 0.0) ||
                    std::abs(candidate.getVolume() - volume0) > 0.02 * volume0)
                    continue;
                candidate.normalize();
                for (int n = 1; n <= 44; ++n)
                    best[n - 1] = std::min(best[n - 1], handQuality(metricOf(candidate), n, false));
            }
    return best;
}

// The type a crystallographer reads from a ranking: the most symmetric among those whose quality
// lies within the allowance of the lowest. Several types of the same symmetry must agree.
LATTICE::BravaisTypes readType(const std::vector<double>& quality, double allowance)
{
    const double lowest = *std::min_element(quality.begin(), quality.end());
    int bestOrder = 0;
    LATTICE::BravaisTypes type = LATTICE::NoBravaisType;
    for (int n = 1; n <= 44; ++n) {
        const LATTICE::BravaisTypes t = bravaisOf(kCharacters[n - 1]);
        if (quality[n - 1] > lowest + allowance || t == LATTICE::NoBravaisType)
            continue;
        if (holohedryOrder(t) > bestOrder) {
            bestOrder = holohedryOrder(t);
            type = t;
        } else if (holohedryOrder(t) == bestOrder && t != type) {
            type = LATTICE::NoBravaisType;  // two lattices of one symmetry fit: no answer
        }
    }
    return type;
}

TEST(LatticeSymmetry, FourteenBravaisLatticesFromMeasuredCells)
{
    // Each lattice in three random bases and orientations, exact and as measured: lengths off by up
    // to 0.5 %, angles by up to 0.8 degrees. The most symmetric type within 0.08 mean(A, B, C) of
    // the lowest quality must be the true one. Exact cells rank as the written rule ranks them;
    // measured ones never worse.
    std::mt19937 rng(1417);
    std::uniform_real_distribution<double> length(-0.005, 0.005), angle(-0.8, 0.8);
    LatticeSymmetry symmetry;
    int plainMisses = 0;
    for (const Lattice& L : kLattices) {
        for (int basis = 0; basis < 3; ++basis) {
            int U[3][3];
            randomUnimodular(rng, U);
            double R[3][3];
            rotationFromSeed(std::uint32_t(rng()), R);
            const double f[3] = {1 + length(rng), 1 + length(rng), 1 + length(rng)};
            const double d[3] = {angle(rng), angle(rng), angle(rng)};
            for (const bool measured : {false, true}) {
                SCOPED_TRACE(std::string(L.name) + " basis " + std::to_string(basis) + (measured ? " measured" : " exact"));
                double conventional[3][3], P[3][3], primitive[3][3], messy[3][3], turned[3][3];
                if (measured)
                    cellFromParameters(L.a * f[0], L.b * f[1], L.c * f[2], L.alpha + d[0], L.beta + d[1],
                                       L.gamma + d[2], conventional);
                else
                    cellFromParameters(L.a, L.b, L.c, L.alpha, L.beta, L.gamma, conventional);
                primitiveOf(L.centring, P);
                combineRows(P, conventional, primitive);
                combineRows(U, primitive, messy);
                rotateRows(R, messy, turned);
                UnitCell cell = cellOfRows(turned);
                ASSERT_TRUE(NiggliReduction().niggliReduction(&cell, 0));
                const double allowance = 0.08 * (cell.getA() + cell.getB() + cell.getC()) / 3.0;

                UnitCell ranked(cell);
                Ranking r;
                symmetry.determineBravaisLattice(&ranked, &r.results, &r.conventional);
                ASSERT_EQ(r.results.size(), 44u);
                std::vector<double> quality;
                for (int n = 1; n <= 44; ++n) {
                    const auto* entry = r.results[n - 1];
                    quality.push_back(entry->first);
                    // The reported cell is the one measured: its hand-computed quality is the entry's.
                    EXPECT_NEAR(handQuality(metricOf(*entry->second), n, false), entry->first, 1e-9 * allowance)
                        << "type " << n;
                }
                EXPECT_EQ(readType(quality, allowance), L.type);

                const std::vector<double> plain = plainRanking(cell);
                for (int n = 1; n <= 44; ++n) {
                    if (measured)
                        EXPECT_LE(quality[n - 1], plain[n - 1] + 1e-9 * allowance) << "type " << n;
                    else
                        EXPECT_NEAR(quality[n - 1], plain[n - 1], 1e-9 * allowance) << "type " << n;
                }
                if (measured && readType(plain, allowance) != L.type)
                    ++plainMisses;
            }
        }
    }
    // Without the other sign form, measured right angles misrank some of these lattices; the table
    // holds such rows.
    EXPECT_GT(plainMisses, 0);
}

TEST(LatticeSymmetry, TetragonalICellTwoPercentFromCubicFHasTheQualityOfItsMetric)
{
    // tI with c / a = 12.4 / 8.6 = 1.442 where cF has sqrt(2) = 1.414: its acute primitive cell
    // has lengths 8.60, 8.68, 8.68 and angles of 59.4, 60.3, 60.3 degrees, within 1 % and 0.7
    // degrees of the cF cell's.
    double conventional[3][3], P[3][3], primitive[3][3];
    cellFromParameters(8.6, 8.6, 12.4, 90, 90, 90, conventional);
    primitiveOf('I', P);
    combineRows(P, conventional, primitive);
    UnitCell cell = cellOfRows(primitive);
    ASSERT_TRUE(NiggliReduction().niggliReduction(&cell, 0));
    Ranking r;
    LatticeSymmetry().determineBravaisLattice(&cell, &r.results, nullptr);
    ASSERT_EQ(r.results.size(), 44u);

    const UnitCell& cubicF = *r.results[0]->second;
    const Metric m = metricOf(cubicF);
    // By hand, every term that is not zero: |2D| - B, |A - B|, |D - A/2|: each B - A = 1.46.
    EXPECT_NEAR(m.A, 73.96, 1e-9);
    EXPECT_NEAR(m.B, 75.42, 1e-9);
    EXPECT_NEAR(m.D, 38.44, 1e-9);
    const double byHand = (2 * m.D - m.B) + (m.B - m.A) + (m.D - m.A / 2);
    EXPECT_NEAR(r.results[0]->first, byHand, 1e-9);
    EXPECT_NEAR(r.results[0]->first, 4.38, 1e-9);
    EXPECT_NEAR(handQuality(m, 1, false), r.results[0]->first, 1e-9);
    // The rule as written adds 2 (|D| + |E| + |F|) - (A + B) = B to an all-acute cell ...
    EXPECT_NEAR(handQuality(m, 1, true), byHand + m.B, 1e-9);
    // ... which it adds to a perfect cF cell as well: its own type would cost it A.
    const Metric perfect{50, 50, 50, 25, 25, 25};
    EXPECT_EQ(handQuality(perfect, 1, false), 0.0);
    EXPECT_EQ(handQuality(perfect, 1, true), 50.0);
    // Its own type fits exactly.
    EXPECT_NEAR(r.results[14]->first, 0.0, 1e-9);
    EXPECT_EQ(r.results[14]->second->getBravaisType(), LATTICE::tI);
}

TEST(LatticeSymmetry, AcuteCubicFPrimitiveCellIsNotPenalised)
{
    // Primitive cell of cF with a = 10: A = B = C = 50, D = E = F = 25, all angles 60 degrees.
    const double a[3] = {0, 5, 5}, b[3] = {5, 0, 5}, c[3] = {5, 5, 0};
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::aP);
    Ranking r;
    LatticeSymmetry().determineBravaisLattice(&cell, &r.results, &r.conventional);
    ASSERT_EQ(r.results.size(), 44u);
    EXPECT_NEAR(r.results[0]->first, 0.0, 1e-9);
    EXPECT_EQ(r.results[0]->second->getBravaisType(), LATTICE::cF);
    EXPECT_NEAR(r.conventional[0]->getLengthOfA(), 10.0, 1e-12);
    EXPECT_NEAR(r.conventional[0]->getVolume(), 1000, 1);
}

TEST(LatticeSymmetry, ExactClassification)
{
    LatticeSymmetry symmetry;
    const double a[3] = {0, 1, 1}, b[3] = {1, 0, 1}, c[3] = {1, 1, 0};
    UnitCell fcc(a, b, c, 1.0, true, true, LATTICE::aP);
    EXPECT_EQ(symmetry.determineReducedCellType(&fcc), 1);
    EXPECT_EQ(symmetry.getBravaisType(&fcc), LATTICE::cF);

    UnitCell cube;
    EXPECT_EQ(symmetry.determineReducedCellType(&cube), 0);  // type II is not classified
    EXPECT_EQ(symmetry.getBravaisType(&cube), LATTICE::NoBravaisType);

    // Mixed signs (type 0) are refused before any normalisation.
    const double m1[3] = {1, 0, 0}, m2[3] = {0.3, 1, 0}, m3[3] = {-0.2, 0, 1};
    UnitCell mixed(m1, m2, m3, 1.0, true, true, LATTICE::aP);
    EXPECT_EQ(symmetry.determineReducedCellType(&mixed), 0);

    // A reduced triclinic cell given in the order c, a, b fails the main conditions and is
    // normalised in place first.
    double rows[3][3];
    cellFromMetric(4, 5, 6, 1, 0.5, 0.8, rows);
    UnitCell unordered(rows[2], rows[0], rows[1], 1.0, true, true, LATTICE::aP);
    EXPECT_EQ(symmetry.determineReducedCellType(&unordered), 31);
    EXPECT_LE(unordered.getA(), unordered.getB());
    EXPECT_LE(unordered.getB(), unordered.getC());
}

TEST(LatticeSymmetry, CubicPRankingAndTheRefusals)
{
    UnitCell cube;
    Ranking r;
    LatticeSymmetry().determineBravaisLattice(&cube, &r.results, nullptr);
    ASSERT_EQ(r.results.size(), 44u);
    EXPECT_EQ(r.results[2]->first, 0.0);
    EXPECT_EQ(r.results[2]->second->getBravaisType(), LATTICE::cP);
    EXPECT_EQ(r.results[2]->second->getCellCase(), 3);
    EXPECT_EQ(r.results[42]->second->getBravaisType(), LATTICE::NoBravaisType);
    for (int n = 0; n < 44; ++n)
        EXPECT_EQ(r.results[n]->second->getCellCase(), n + 1);

    // A flat cell: every triple has volume 0, so no candidate cell; the lists stay untouched.
    LogRecorder log;
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 1, 0};
    UnitCell flat(a, b, c, 1.0, true, true, LATTICE::aP);
    Ranking keep;
    UnitCell* marker = new UnitCell;
    keep.results.push_back(new std::pair<double, UnitCell*>(7.0, marker));
    LatticeSymmetry().determineBravaisLattice(&flat, &keep.results, &keep.conventional);
    ASSERT_EQ(keep.results.size(), 1u);
    EXPECT_EQ(keep.results[0]->second, marker);
    EXPECT_TRUE(log.contains("Not enought cells found during determination of the lattice symmetry", KRV::Warning));

    // Missing arguments are refused with an error instead of a crash.
    LogRecorder refusals;
    LatticeSymmetry().determineBravaisLattice(nullptr, &keep.results, nullptr);
    LatticeSymmetry().determineBravaisLattice(&cube, nullptr, &keep.conventional);
    EXPECT_EQ(refusals.count(KRV::Error), 2);
    ASSERT_EQ(keep.results.size(), 1u);
    EXPECT_EQ(keep.results[0]->second, marker);
}

TEST(LatticeSymmetry, TextsAndNames)
{
    EXPECT_EQ(LatticeSymmetry::toBravaisType("oC"), LATTICE::oC);
    EXPECT_EQ(LatticeSymmetry::toBravaisType("no Bravais Type"), LATTICE::NoBravaisType);
    EXPECT_EQ(LatticeSymmetry::toBravaisType("oc"), LATTICE::NoBravaisType);
    EXPECT_EQ(LatticeSymmetry::toStr(static_cast<LATTICE::BravaisTypes>(15)), "error Bravais Type");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::hR), "hR");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::NoBravaisType), "no Bravais Type");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::R), "R");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::NoCenteringType), "no Centering Type");
    EXPECT_EQ(LatticeSymmetry::toStr(static_cast<LATTICE::CenteringType>(6)), "error Centering Type");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::Rhombohedral), "Rhombohedral");
    EXPECT_EQ(LatticeSymmetry::toStr(LATTICE::NoLatticeSymmetry), "no Lattice Symmetry");
    EXPECT_EQ(LatticeSymmetry::toStr(static_cast<LATTICE::LatticeSymmetry>(8)), "error Lattice Symmetry");
    for (int t = 1; t <= 14; ++t)
        EXPECT_EQ(LatticeSymmetry::toBravaisType(LatticeSymmetry::toStr(static_cast<LATTICE::BravaisTypes>(t))), t);
    EXPECT_EQ(LatticeSymmetry().getAllPossibleLatticeSymmetries(nullptr, 0), nullptr);
}

TEST(LatticeSymmetry, MatrixOutsideTheTableIsRefused)
{
    LogRecorder log;
    int T[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    LatticeSymmetry().getTransformationMatrix(45, T);
    LatticeSymmetry().getTransformationMatrix(0, T);
    for (auto& row : T)
        for (int v : row)
            EXPECT_EQ(v, 7);
    EXPECT_EQ(log.count(KRV::Warning), 2);
    EXPECT_TRUE(log.contains("Cell type has to be between 1 and 44", KRV::Warning));
}

TEST(LatticeSymmetry, PrintedTableListsMatricesAndNames)
{
    LogRecorder log;
    LatticeSymmetry().printAllForTesting();
    ASSERT_EQ(log.entries.size(), 1u);
    const std::string& text = log.entries[0].text;
    EXPECT_EQ(text.rfind(" \n \nLATTICE SYMMETRY ANGABEN TEST\n \n \n- Transformationsmatrizen:\n \n", 0), 0u);
    EXPECT_NE(text.find(" \nNr.: 1\n1 -1 1\n1 1 -1\n-1 1 1\n \n"), std::string::npos);
    EXPECT_NE(text.find(" \nNr.: 43\n-1 0 0\n-1 -1 -2\n0 -1 0\n \n"), std::string::npos);
    EXPECT_NE(text.find("- Bravais types \n"), std::string::npos);
    EXPECT_NE(text.find(" \nNr.: 43   no Bravais Type\n"), std::string::npos);
    EXPECT_NE(text.find(" \nNr.: 24   Rhombohedral\n"), std::string::npos);
    EXPECT_NE(text.find(" \nNr.: 16   F\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), " \n \n");
}

}  // namespace
