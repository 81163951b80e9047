/*
 * Reduces a unit cell to its Niggli form by repeating small changes of basis until no reduction
 * condition is violated. The work is done on six scalars, A, B, C, xi, eta and zeta, while an
 * integer matrix accumulates the same changes; the cell itself is transformed once, at the end.
 * Both live in one static State shared by all calls, so init() must run before any step and two
 * reductions must not overlap. Each action first multiplies its matrix in through update() and
 * changes the scalars only if that succeeded, which keeps the two in agreement.
 */
#include "krvcore/cell/NiggliReduction.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>

#include "krvcore/cell/FlatCell.h"
#include "krvcore/cell/Tolerance.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/cell/UnitCellTest.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
struct State {
    // Counts successful matrix multiplications, not passes: a pass that fixes the signs and then
    // shortens c adds two.
    int actions = 0;
    int limit = 1000;
    double eps = 1e-5;
    double A = 0, B = 0, C = 0;
    double xi = 0, eta = 0, zeta = 0;  // 2b.c, 2a.c, 2a.b
    int transformation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Decides whether a pass ends after step 1; trace() prints whatever its value.
    bool verbose = true;
    // Set when the transformation would leave the int range: the loop stops unsettled.
    bool overflow = false;
};

State& state()
{
    static State s;
    return s;
}

void trace(const std::string& line)
{
    std::cout << line << "\n";
}

std::string valuesLine()
{
    const State& s = state();
    return numberToString(s.A) + "  " + numberToString(s.B) + "  " + numberToString(s.C) + "  " +
           numberToString(s.xi) + "  " + numberToString(s.eta) + "  " + numberToString(s.zeta);
}

// Recovers the angles from the doubled products: xi = 2bc cos(alpha), so with b = 2, c = 3 and xi
// = 6 the cosine is 6 / 12 = 0.5 and alpha is 60 degrees.
void traceLengthsAndAngles()
{
    const State& s = state();
    const double a = std::sqrt(s.A), b = std::sqrt(s.B), c = std::sqrt(s.C);
    trace("a = " + numberToString(a) + "  b = " + numberToString(b) + "  c = " + numberToString(c));
    const double toDegrees = BasicMath::DoubleRadiansToDegrees();
    trace("alpha = " + numberToString(std::acos(s.xi / (2 * b * c)) * toDegrees) +
          "  beta = " + numberToString(std::acos(s.eta / (2 * a * c)) * toDegrees) +
          "  gamma = " + numberToString(std::acos(s.zeta / (2 * a * b)) * toDegrees));
}

void traceValues()
{
    const State& s = state();
    if (UnitCellTest().isBurgerCell(s.A, s.B, s.C, s.xi, s.eta, s.zeta, 1.0, 1e-5))
        trace("Burger-Zelle:");
    trace(valuesLine());
}

// Zero counts as negative, so the result is always usable as a factor.
int signOf(double v)
{
    return v > 0 ? 1 : -1;
}
}  // namespace

void NiggliReduction::init(UnitCell* cell, int maxIterations)
{
    State& s = state();
    s.actions = 0;
    s.overflow = false;
    // A limit below 2 selects 1000. Even a cell that is already reduced uses one action, because
    // steps 3 and 4 multiply in a sign matrix when there is nothing to flip.
    s.limit = maxIterations < 2 ? 1000 : maxIterations;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s.transformation[r][c] = r == c ? 1 : 0;
    s.eps = cell->getEps();
    s.A = cell->getA();
    s.B = cell->getB();
    s.C = cell->getC();
    // The cell's products are doubled to match the 2b.c, 2a.c, 2a.b convention of the formulas
    // below.
    s.xi = 2 * cell->getD();
    s.eta = 2 * cell->getE();
    s.zeta = 2 * cell->getF();
}

// Multiplies the step matrix in from the right, so the columns of the transformation are the
// current a, b, c in terms of the starting vectors. A third column of (0, -1, 1), for example,
// means c - b.
bool NiggliReduction::update(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33)
{
    State& s = state();
    const int m[3][3] = {{m11, m12, m13}, {m21, m22, m23}, {m31, m32, m33}};
    // The step matrices hold 0, 1, 2 in magnitude, so 64 bits hold every product of int entries.
    std::int64_t product[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            product[i][j] = std::int64_t(s.transformation[i][0]) * m[0][j] +
                            std::int64_t(s.transformation[i][1]) * m[1][j] +
                            std::int64_t(s.transformation[i][2]) * m[2][j];
            // Checked for all nine entries before any is stored, so on failure the transformation
            // is still the last one that fitted and still matches the scalars.
            if (product[i][j] > INT_MAX || product[i][j] < INT_MIN) {
                s.overflow = true;
                return false;
            }
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.transformation[i][j] = static_cast<int>(product[i][j]);
    ++s.actions;
    return true;
}

bool NiggliReduction::eq(double x, double y)
{
    return Tolerance::equal(x, y, state().eps);
}

bool NiggliReduction::lt(double x, double y)
{
    return Tolerance::less(x, y, state().eps);
}

bool NiggliReduction::gt(double x, double y)
{
    return Tolerance::greater(x, y, state().eps);
}

// Exchanges a and b. All three vectors are also negated, which leaves every scalar product alone
// but brings the determinant back to +1, so the cell keeps its handedness.
bool NiggliReduction::a1_action()
{
    State& s = state();
    if (!update(0, -1, 0, -1, 0, 0, 0, 0, -1))
        return false;
    std::swap(s.A, s.B);
    std::swap(s.xi, s.eta);
    return true;
}

// Exchanges b and c, negating all three vectors for the same reason as in a1_action().
bool NiggliReduction::a2_action()
{
    State& s = state();
    if (!update(-1, 0, 0, 0, 0, -1, 0, -1, 0))
        return false;
    std::swap(s.B, s.C);
    std::swap(s.eta, s.zeta);
    return true;
}

// Makes all three products positive by turning vectors round. With xi = -2, eta = -3, zeta = 4 the
// factors are -1, -1, 1: a and b are negated, so xi and eta change sign and zeta does not. This
// relies on multTest() having found an even number of negative values; the thresholds here must
// stay the same as there, or the determinant could become -1.
bool NiggliReduction::a3_action()
{
    State& s = state();
    const int i = s.xi < -s.eps ? -1 : 1;
    const int j = s.eta < -s.eps ? -1 : 1;
    const int k = s.zeta < -s.eps ? -1 : 1;
    if (!update(i, 0, 0, 0, j, 0, 0, 0, k))
        return false;
    s.xi = std::fabs(s.xi);
    s.eta = std::fabs(s.eta);
    s.zeta = std::fabs(s.zeta);
    return true;
}

// Makes all three products zero or negative. A vector is turned round where its opposite product
// is positive, and a product within eps of zero is remembered as the one whose factor may be
// chosen freely.
bool NiggliReduction::a4_action()
{
    State& s = state();
    int f[3] = {1, 1, 1};
    int marked = -1;
    const double values[3] = {s.xi, s.eta, s.zeta};
    for (int n = 0; n < 3; ++n) {
        if (values[n] - s.eps > 0)
            f[n] = -1;
        else if (values[n] >= -s.eps)
            marked = n;
    }
    // An odd number of flips would mirror the cell, so the free factor takes one more. With xi =
    // 3, eta = -2, zeta = 0 the factors -1, 1, 1 become -1, 1, -1, giving xi = -3, eta = -2. After
    // multTest() has returned false, an odd count of positive values comes with a near-zero one,
    // so marked is set.
    if (f[0] * f[1] * f[2] < 0 && marked >= 0)
        f[marked] = -1;
    if (!update(f[0], 0, 0, 0, f[1], 0, 0, 0, f[2]))
        return false;
    s.xi = -std::fabs(s.xi);
    s.eta = -std::fabs(s.eta);
    s.zeta = -std::fabs(s.zeta);
    return true;
}

// Replaces c by c - sign * b, which shortens c when |xi| > B. With B = 4, C = 9, xi = 6, the new C
// is 4 + 9 - 6 = 7 and xi becomes 6 - 8 = -2.
bool NiggliReduction::a5_action()
{
    State& s = state();
    const int sign = signOf(s.xi);
    if (!update(1, 0, 0, 0, 1, -sign, 0, 0, 1))
        return false;
    // The old values are copied first because the new ones depend on each other's previous state.
    const double B = s.B, C = s.C, xi = s.xi, eta = s.eta, zeta = s.zeta;
    s.C = B + C - sign * xi;
    s.xi = xi - 2 * sign * B;
    s.eta = eta - sign * zeta;
    // Unlike in a1 to a4, true here reports a squared length that is no longer positive, not that
    // the action was applied; step() does not read it.
    return s.C <= 0;
}

// The counterpart of a5_action() for eta: c becomes c - sign * a, so B and zeta stay unchanged.
bool NiggliReduction::a6_action()
{
    State& s = state();
    const int sign = signOf(s.eta);
    if (!update(1, 0, -sign, 0, 1, 0, 0, 0, 1))
        return false;
    const double A = s.A, C = s.C, xi = s.xi, eta = s.eta, zeta = s.zeta;
    s.C = A + C - sign * eta;
    s.xi = xi - sign * zeta;
    s.eta = eta - 2 * sign * A;
    return s.C <= 0;
}

// The counterpart for zeta: b becomes b - sign * a, so C and eta stay unchanged.
bool NiggliReduction::a7_action()
{
    State& s = state();
    const int sign = signOf(s.zeta);
    if (!update(1, -sign, 0, 0, 1, 0, 0, 0, 1))
        return false;
    const double A = s.A, B = s.B, xi = s.xi, eta = s.eta, zeta = s.zeta;
    s.B = A + B - sign * zeta;
    s.xi = xi - sign * eta;
    s.zeta = zeta - 2 * sign * A;
    return s.B <= 0;
}

// Replaces c by a + b + c, so C changes by exactly the sum tested in step 8. With A = B = 4, C = 5
// and xi = eta = zeta = -3 the sum is -1: C drops to 4, and xi and eta become 8 - 3 - 3 = 2.
bool NiggliReduction::a8_action()
{
    State& s = state();
    if (!update(1, 0, 1, 0, 1, 1, 0, 0, 1))
        return false;
    const double A = s.A, B = s.B, C = s.C, xi = s.xi, eta = s.eta, zeta = s.zeta;
    s.C = A + B + C + xi + eta + zeta;
    s.xi = 2 * B + xi + zeta;
    s.eta = 2 * A + eta + zeta;
    return s.C <= 0;
}

// True when the product of the signs of xi, eta, zeta is positive (step 3 of Krivy & Gruber).
bool NiggliReduction::multTest()
{
    // Values within eps of zero count as neither sign. The product is positive for three positive
    // values, or for one positive and two clearly negative ones; a single near-zero value
    // therefore sends the cell to a4_action().
    const State& s = state();
    int positive = 0, zero = 0;
    for (double v : {s.xi, s.eta, s.zeta}) {
        if (v - s.eps > 0)
            ++positive;
        else if (v >= -s.eps)
            ++zero;
    }
    return positive == 3 || (positive == 1 && zero == 0);
}

// Steps 1 to 4 of Krivy & Gruber (1976), which both a reduction pass and a normalisation begin with.
bool NiggliReduction::orderLengthsAndSigns(bool endAfterA1)
{
    // A reference to the shared state, so the step 2 test sees the values as a1_action() left
    // them.
    const State& s = state();
    // Step 1: A <= B, and |xi| <= |eta| where A = B.
    if (gt(s.A, s.B) || (eq(s.A, s.B) && gt(std::fabs(s.xi), std::fabs(s.eta)))) {
        a1_action();
        if (endAfterA1)
            return true;
    }
    // Step 2: B <= C, and |eta| <= |zeta| where B = C; then from step 1 again.
    if (gt(s.B, s.C) || (eq(s.B, s.C) && gt(std::fabs(s.eta), std::fabs(s.zeta)))) {
        a2_action();
        return true;
    }
    // Step 3: xi, eta, zeta all positive (product of signs positive); step 4: none positive.
    if (multTest())
        a3_action();
    else
        a4_action();
    return false;
}

// Applies only the ordering and sign steps, with no shortening. True means b and c were exchanged
// and a further call is needed, since A <= B may no longer hold and the signs have not been
// treated yet.
bool NiggliReduction::normalizeStep()
{
    trace("n  " + valuesLine());
    return orderLengthsAndSigns(false);
}

bool NiggliReduction::normalize()
{
    return normalizeStep();
}

// One pass of the eight steps of Krivy & Gruber (1976); true asks for another pass.
bool NiggliReduction::step()
{
    const State& s = state();
    traceValues();
    // With the verbose switch on, a pass ends after step 1 too.
    if (orderLengthsAndSigns(s.verbose))
        return true;
    traceValues();
    // Step 5: |xi| <= B, with the tie rules for xi = B and xi = -B.
    if (gt(std::fabs(s.xi), s.B) || (eq(s.xi, s.B) && lt(2 * s.eta, s.zeta)) || (eq(s.xi, -s.B) && lt(s.zeta, 0))) {
        a5_action();
        return true;
    }
    // Step 6: |eta| <= A, with the tie rules for eta = A and eta = -A.
    if (gt(std::fabs(s.eta), s.A) || (eq(s.eta, s.A) && lt(2 * s.xi, s.zeta)) ||
        (eq(s.eta, -s.A) && lt(s.zeta, 0))) {
        a6_action();
        return true;
    }
    // Step 7: |zeta| <= A, with the tie rules for zeta = A and zeta = -A.
    if (gt(std::fabs(s.zeta), s.A) || (eq(s.zeta, s.A) && lt(2 * s.xi, s.eta)) ||
        (eq(s.zeta, -s.A) && lt(s.eta, 0))) {
        a7_action();
        return true;
    }
    // Step 8: xi + eta + zeta + A + B >= 0, with the tie rule where the sum is 0.
    const double sum = s.xi + s.eta + s.zeta + s.A + s.B;
    if (lt(sum, 0) || (eq(sum, 0) && gt(2 * s.A + 2 * s.eta + s.zeta, 0))) {
        a8_action();
        return true;
    }
    return false;
}

// Returns true only if a pass found nothing left to change. A null cell or one without volume is
// refused before anything is modified, but when the action limit or an overflow ends the loop the
// cell has still been transformed as far as the reduction got.
bool NiggliReduction::niggliReduction(UnitCell* cell, int maxIterations)
{
    if (!cell) {
        KRVLogger::getInstance()->log("ERROR: Niggli reduction: no cell given.", KRV::Error, KRV::Information);
        return false;
    }
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    if (!spansACell(a, b, c)) {
        KRVLogger::getInstance()->log("ERROR: Niggli reduction: the cell has no volume (its base vectors are "
                                      "linearly dependent or not finite); there is no Niggli cell.",
                                      KRV::Error, KRV::Information);
        return false;
    }
    init(cell, maxIterations);
    const State& s = state();
    trace(" ");
    trace(" ");
    cell->printOrientationMatrix();
    cell->printParameter();
    trace("Cell parameter: ");
    traceLengthsAndAngles();
    trace("Niggli reduction gestartet");

    bool unsettled = true;
    // s refers to the shared state, so changes made inside step() are seen by these conditions.
    while (unsettled && s.actions < s.limit && !s.overflow)
        unsettled = step();

    // Applied once with the accumulated matrix; until here the cell still holds its starting base
    // vectors.
    cell->transform(s.transformation);

    trace("Niggli reduction beendet");
    trace(valuesLine());
    trace(UnitCellTest().isNiggliCell(s.A, s.B, s.C, s.xi, s.eta, s.zeta, 1.0, 1e-5)
              ? "Ja ist Niggli-Zelle"
              : "Nein ist leider keine Niggli-Zelle");
    trace("Matrix: ");
    for (const auto& row : s.transformation)
        trace(numberToString(row[0]) + " " + numberToString(row[1]) + " " + numberToString(row[2]));
    trace("Niggli-Cell parameter: ");
    traceLengthsAndAngles();
    cell->printOrientationMatrix();
    cell->printParameter();
    trace(" ");
    trace(" ");
    std::cout.flush();
    return !unsettled;
}
