/*
 * Judges the six metric values of a cell by four sets of conditions, each stricter than the one
 * before. A public test first loads the shared values and then runs its private test, which calls
 * the next weaker one: niggliTest calls burgerTest, that calls mainTest, and that calls
 * primaryTest. The first failure therefore ends the chain. Loading from a UnitCell also sets the
 * tolerance, while loading six numbers leaves it alone.
 */
#include "krvcore/cell/UnitCellTest.h"

#include <cmath>
#include <string>

#include "krvcore/cell/Tolerance.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"

namespace {
struct Values {
    // This tolerance applies until the first cell is loaded.
    double eps = 1e-5;
    double A = 0, B = 0, C = 0, xi = 0, eta = 0, zeta = 0;
};
Values& shared()
{
    static Values values;
    return values;
}
}  // namespace

void UnitCellTest::init(UnitCell* cell)
{
    Values& v = shared();
    v.eps = cell->getEps();
    // The cell holds the plain dot products, so they are doubled here: D = 0.5 is stored as xi =
    // 1.
    setValues(cell->getA(), cell->getB(), cell->getC(), 2 * cell->getD(), 2 * cell->getE(), 2 * cell->getF());
}

void UnitCellTest::setValues(double A, double B, double C, double xi, double eta, double zeta)
{
    Values& v = shared();
    v.A = A;
    v.B = B;
    v.C = C;
    v.xi = xi;
    v.eta = eta;
    v.zeta = zeta;
}

bool UnitCellTest::eq(double x, double y)
{
    return Tolerance::equal(x, y, shared().eps);
}

bool UnitCellTest::lt(double x, double y)
{
    return Tolerance::less(x, y, shared().eps);
}

bool UnitCellTest::gt(double x, double y)
{
    return Tolerance::greater(x, y, shared().eps);
}

bool UnitCellTest::primaryTest()
{
    const Values& v = shared();
    // Every bound is widened by eps, so a value on its limit passes despite rounding. With eps =
    // 0.01 and B = 4, xi = 4.005 still passes because 3.995 <= 4.
    return v.B >= v.A - v.eps && v.B - v.eps <= v.C && std::fabs(v.xi) - v.eps <= v.B &&
           std::fabs(v.eta) - v.eps <= v.A && std::fabs(v.zeta) - v.eps <= v.A;
}

int UnitCellTest::getType()
{
    const Values& v = shared();
    // A value within eps of zero does not count as positive. Thus 3, 2, 0 gives two positives and
    // type 0, while 0, -1, -2 gives type 2.
    const int positives = (v.xi - v.eps > 0) + (v.eta - v.eps > 0) + (v.zeta - v.eps > 0);
    return positives == 3 ? 1 : positives == 0 ? 2 : 0;
}

bool UnitCellTest::mainTest()
{
    const Values& v = shared();
    if (!primaryTest())
        return false;
    const int type = getType();
    if (type == 0)
        return false;
    // Type 1 needs nothing more. For type 2 the sum must not fall below zero: A = B = 4 with -4,
    // -4, 0 just passes, with -4, -4, -1 it fails.
    return type != 2 || v.xi + v.eta + v.zeta + v.A + v.B >= -v.eps;
}

bool UnitCellTest::burgerTest()
{
    const Values& v = shared();
    if (!mainTest())
        return false;
    // With A equal to B, swapping the two axes keeps the length order, so the size of xi against
    // eta decides between the two settings. The next test does the same for B and C.
    if (eq(v.A, v.B) && !(std::fabs(v.xi) - v.eps <= std::fabs(v.eta)))
        return false;
    if (eq(v.B, v.C) && !(std::fabs(v.eta) - v.eps <= std::fabs(v.zeta)))
        return false;
    return true;
}

// The special-position conditions of a Niggli-reduced cell (International Tables A, 9.2.2).
bool UnitCellTest::niggliTest()
{
    const Values& v = shared();
    if (!burgerTest())
        return false;
    // Here and in the next two tests a positive value sits at its upper limit. With xi = B = 5,
    // eta = 1 and zeta = 3 the cell fails, since 3 > 2.
    if (eq(v.xi, v.B) && !(v.zeta - v.eps <= 2 * v.eta))
        return false;
    if (eq(v.eta, v.A) && !(v.zeta - v.eps <= 2 * v.xi))
        return false;
    if (eq(v.zeta, v.A) && !(v.eta - v.eps <= 2 * v.xi))
        return false;
    if (eq(v.xi, -v.B) && !eq(v.zeta, 0))
        return false;
    if (eq(v.eta, -v.A) && !eq(v.zeta, 0))
        return false;
    if (eq(v.zeta, -v.A) && !eq(v.eta, 0))
        return false;
    // Applies when the sum tested in mainTest is at its limit of zero. A = 4, B = 5 with -4, -2,
    // -3 sums to 0, but 8 - 4 - 3 = 1 is positive, so the cell fails.
    if (eq(v.xi + v.eta + v.zeta + v.A + v.B, 0) && gt(2 * v.A + 2 * v.eta + v.zeta, 0))
        return false;
    return true;
}

bool UnitCellTest::fulfillPrimaryConditions(UnitCell* cell)
{
    init(cell);
    return primaryTest();
}

bool UnitCellTest::fulfillMainConditions(UnitCell* cell)
{
    init(cell);
    return mainTest();
}

bool UnitCellTest::isBurgerCell(UnitCell* cell)
{
    init(cell);
    return burgerTest();
}

bool UnitCellTest::isNiggliCell(UnitCell* cell)
{
    init(cell);
    return niggliTest();
}

bool UnitCellTest::fulfillPrimaryConditions(double A, double B, double C, double xi, double eta, double zeta,
                                            double, double)
{
    setValues(A, B, C, xi, eta, zeta);
    return primaryTest();
}

bool UnitCellTest::fulfillMainConditions(double A, double B, double C, double xi, double eta, double zeta,
                                         double, double)
{
    setValues(A, B, C, xi, eta, zeta);
    return mainTest();
}

bool UnitCellTest::isBurgerCell(double A, double B, double C, double xi, double eta, double zeta, double,
                                double)
{
    setValues(A, B, C, xi, eta, zeta);
    return burgerTest();
}

bool UnitCellTest::isNiggliCell(double A, double B, double C, double xi, double eta, double zeta, double,
                                double)
{
    setValues(A, B, C, xi, eta, zeta);
    return niggliTest();
}

void UnitCellTest::testCell(UnitCell* cell)
{
    // One load serves all four tests, because none of them changes the shared values. As the tests
    // are nested, a negative line is followed by negative lines only.
    init(cell);
    std::string text;
    text += primaryTest() ? "Cell fulfills the primary conditions.\n" : "Cell does not fulfill the primary conditions.\n";
    text += mainTest() ? "Cell fulfills the main conditions.\n" : "Cell does not fulfill the main conditions.\n";
    text += burgerTest() ? "Cell is a burger cell.\n" : "Cell is no burger cell.\n";
    text += niggliTest() ? "Cell is a niggli cell.\n" : "Cell is no niggli cell.\n";
    KRVLogger::getInstance()->log(text, KRV::Normal, KRV::Information);
}
