// The primary, main, Buerger and Niggli conditions of UnitCellTest.
#include "krvcore/cell/UnitCellTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/LogRecorder.h"
#include "krvcore/cell/UnitCell.h"

namespace {

// Checks four grades of cell reduction against a table of hand-evaluated answers. The same rows go
// first through the forms that take six metric values, then through the forms that take a cell
// built to have that metric. The value forms work with the tolerance loaded by the last cell
// passed to the same test object, so a cell has to be checked before rows near a border mean
// anything. This constant has to equal the tolerance a cell carries, because some rows are placed
// at fractions and multiples of it.
const double eps = 1e-5;

// The four answers are nested from weakest to strictest: in the table a true never follows a
// false. A row such as {true, true, false, false} therefore names the first condition that breaks.
struct Expect {
    bool primary, main, buerger, niggli;
};

// The row called "type II sum at -eps/2" shows how borders are placed: xi + eta + zeta + A + B =
// -1.5 - 0.75 - 0.75 - eps/2 + 1 + 2 = -eps/2, which the tolerance still accepts as zero. With -2
// eps in its place the main condition fails.
struct Row {
    const char* name;
    // A, B and C are squared lengths, not lengths: cellWithMetric takes their roots for the axes.
    double A, B, C, xi, eta, zeta;  // xi, eta, zeta already doubled
    Expect expect;
};

// Expected answers follow the definitions of a reduced cell (International Tables A, 9.2.2)
// evaluated by hand for each row.
const Row kRows[] = {
    {"unit cube", 1, 1, 1, 0, 0, 0, {true, true, true, true}},
    {"fcc primitive, type I", 2, 2, 2, 2, 2, 2, {true, true, true, true}},
    {"A slightly above B within eps", 1 + eps / 2, 1, 1, 0, 0, 0, {true, true, true, true}},
    {"A above B by 2 eps", 1 + 2 * eps, 1, 1, 0, 0, 0, {false, false, false, false}},
    {"C below B", 1, 2, 1.5, 0, 0, 0, {false, false, false, false}},
    {"|xi| above B", 1, 2, 3, -2.5, -0.1, -0.1, {false, false, false, false}},
    {"|eta| above A", 1, 2, 3, -0.1, -1.5, -0.1, {false, false, false, false}},
    {"mixed signs", 1, 2, 3, 0.5, -0.5, 0.5, {true, false, false, false}},
    {"type II sum at -eps/2", 1, 2, 3, -1.5, -0.75, -0.75 - eps / 2, {true, true, true, true}},
    {"type II sum at -2 eps", 1, 2, 3, -1.5, -0.75, -0.75 - 2 * eps, {true, false, false, false}},
    {"A = B and |xi| > |eta|", 1, 1, 2, -0.8, -0.2, -0.3, {true, true, false, false}},
    {"B = C and |eta| > |zeta|", 1, 2, 2, -0.1, -0.8, -0.3, {true, true, false, false}},
    {"xi = B and zeta > 2 eta", 2, 3, 4, 3, 0.5, 1.5, {true, true, true, false}},
    {"xi = B and zeta <= 2 eta", 2, 3, 4, 3, 1, 1.5, {true, true, true, true}},
    {"eta = A and zeta > 2 xi", 2, 3, 4, 0.5, 2, 1.5, {true, true, true, false}},
    {"zeta = A and eta > 2 xi", 2, 3, 4, 0.5, 1.5, 2, {true, true, true, false}},
    {"xi = -B and zeta != 0", 2, 3, 4, -3, -0.5, -0.5, {true, true, true, false}},
    {"eta = -A and zeta != 0", 2, 3, 4, -0.5, -2, -0.5, {true, true, true, false}},
    {"zeta = -A and eta != 0", 2, 3, 4, -0.5, -0.5, -2, {true, true, true, false}},
    {"zeta = -A and eta = 0", 2, 3, 4, -0.5, 0, -2, {true, true, true, true}},
    {"sum 0 and 2A + 2eta + zeta > 0", 2, 3, 4, -2.5, -1, -1.5, {true, true, true, false}},
    {"sum 0 and 2A + 2eta + zeta < 0", 2, 3, 4, -2.8, -1.9, -0.3, {true, true, true, true}},
    {"sum 0 with eta = -A and zeta != 0", 2, 3, 4, -1, -2, -2, {true, true, true, false}},
};

TEST(CellConditions, ValueFormsFollowTheTable)
{
    UnitCell standard;
    UnitCellTest test;
    test.fulfillPrimaryConditions(&standard);  // loads eps = 1e-5
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(test.fulfillPrimaryConditions(r.A, r.B, r.C, r.xi, r.eta, r.zeta, 0, 0), r.expect.primary);
        EXPECT_EQ(test.fulfillMainConditions(r.A, r.B, r.C, r.xi, r.eta, r.zeta, 0, 0), r.expect.main);
        EXPECT_EQ(test.isBurgerCell(r.A, r.B, r.C, r.xi, r.eta, r.zeta, 0, 0), r.expect.buerger);
        EXPECT_EQ(test.isNiggliCell(r.A, r.B, r.C, r.xi, r.eta, r.zeta, 0, 0), r.expect.niggli);
    }
}

// A cell with metric A, B, C, D = xi/2, E = eta/2, F = zeta/2 built from a Cholesky factor.
UnitCell cellWithMetric(double A, double B, double C, double D, double E, double F)
{
    // The first axis lies along x and the second in the xy plane, so the products fix one
    // component after another: a0 * b0 = F, a0 * c0 = E and b0 * c0 + b1 * c1 = D. For A = B = C =
    // 2 and D = E = F = 1 this gives a0 = 1.414, b0 = 0.707, b1 = 1.225, c0 = 0.707, c1 = 0.408
    // and c2 = 1.155.
    const double a0 = std::sqrt(A);
    const double b0 = F / a0, b1 = std::sqrt(B - b0 * b0);
    const double c0 = E / a0, c1 = (D - b0 * c0) / b1, c2 = std::sqrt(C - c0 * c0 - c1 * c1);
    const double a[3] = {a0, 0, 0}, b[3] = {b0, b1, 0}, c[3] = {c0, c1, c2};
    return UnitCell(a, b, c, 1.0, true, true, LATTICE::aP);
}

TEST(CellConditions, CellFormsAgreeWithTheValueForms)
{
    UnitCellTest test;
    for (const Row& r : kRows) {
        // A * B - F * F is the squared area spanned by a and b. Unless it is positive, b1 is zero
        // or NaN and the division for c1 has no usable result.
        if (r.A * r.B - r.zeta * r.zeta / 4 <= 0 || r.C <= 0)
            continue;
        UnitCell cell = cellWithMetric(r.A, r.B, r.C, r.xi / 2, r.eta / 2, r.zeta / 2);
        // The negated comparison also skips a NaN volume, which arises when the three products fit
        // no real cell and the root for c2 is taken of a negative number.
        if (!(cell.getVolume() >= 0) || std::isnan(cell.getC()))
            continue;
        // Rounding of the built metric is far below eps except on the exact borders.
        if (std::string(r.name).find("eps") != std::string::npos)
            continue;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(test.fulfillPrimaryConditions(&cell), r.expect.primary);
        EXPECT_EQ(test.fulfillMainConditions(&cell), r.expect.main);
        EXPECT_EQ(test.isBurgerCell(&cell), r.expect.buerger);
        EXPECT_EQ(test.isNiggliCell(&cell), r.expect.niggli);
    }
}

TEST(CellConditions, PrimaryAndMainValueFormsAreNotCrossed)
{
    // No cell is loaded here, which does no harm because the values lie far from the borders of
    // both conditions, compared with any small tolerance.
    UnitCellTest test;
    // Primary conditions hold, but mixed signs (type 0) fail the main test.
    EXPECT_TRUE(test.fulfillPrimaryConditions(1, 2, 3, 0.5, -0.5, 0.5, 0, 0));
    // The arguments are the same as in the call above but the answer differs, so two forms that
    // were swapped or shared one body would show.
    EXPECT_FALSE(test.fulfillMainConditions(1, 2, 3, 0.5, -0.5, 0.5, 0, 0));
}

TEST(CellConditions, ValueFormsKeepTheToleranceOfTheLastLoadedCell)
{
    UnitCellTest test;
    UnitCell cube;
    test.fulfillPrimaryConditions(&cube);
    // Default tolerance: A = B + 0.5e-4 fails B >= A - eps.
    EXPECT_FALSE(test.fulfillPrimaryConditions(1.00005, 1, 1, 0, 0, 0, 1.0, 1e-3));
    // The seventh and eighth arguments do not change the tolerance, and each cell
    // carries 1e-5, so the value form keeps failing.
    EXPECT_FALSE(test.fulfillPrimaryConditions(1.00005, 1, 1, 0, 0, 0, 1.0, 1.0));
    // A exceeds B by 5e-6, half of the loaded 1e-5, so this passes where an excess of 5e-5 failed.
    // The two calls together bracket the tolerance in use.
    EXPECT_TRUE(test.fulfillPrimaryConditions(1.000005, 1, 1, 0, 0, 0, 1.0, 1.0));
}

TEST(CellConditions, ReportLogsFourLines)
{
    UnitCellTest test;
    {
        LogRecorder log;
        UnitCell cube;
        test.testCell(&cube);
        // All four sentences arrive as one log entry with line breaks inside it, not as four
        // entries.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text,
                  "Cell fulfills the primary conditions.\nCell fulfills the main conditions.\n"
                  "Cell is a burger cell.\nCell is a niggli cell.\n");
        EXPECT_EQ(log.entries[0].type, KRV::Normal);
    }
    {
        LogRecorder log;
        // The squared lengths are 4, 1 and 9, so A is above B. That breaks the primary condition
        // and with it the three stricter ones.
        const double a[3] = {2, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 3};
        UnitCell cell(a, b, c, 1.0, true, true, LATTICE::aP);
        test.testCell(&cell);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text,
                  "Cell does not fulfill the primary conditions.\nCell does not fulfill the main conditions.\n"
                  "Cell is no burger cell.\nCell is no niggli cell.\n");
    }
}

}  // namespace
