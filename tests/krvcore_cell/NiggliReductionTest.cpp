#include "krvcore/cell/NiggliReduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "CellTestSupport.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/cell/UnitCellTest.h"
#include "support/LogRecorder.h"

namespace {

struct Reduction {
    bool settled;
    std::string trace;
};

Reduction reduce(UnitCell& cell, int limit)
{
    testing::internal::CaptureStdout();
    const bool settled = NiggliReduction().niggliReduction(&cell, limit);
    return {settled, testing::internal::GetCapturedStdout()};
}

TEST(NiggliReduction, OrthorhombicExampleSwapsTheFirstTwoAxes)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 3};
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::oP);
    cell.setQualityIndex(0.0);
    cell.setCellCase(32);
    const Reduction run = reduce(cell, 0);
    EXPECT_TRUE(run.settled);
    double v[3][3];
    cell.getBase(v[0], v[1], v[2]);
    const double want[3][3] = {{0, -1, 0}, {-2, 0, 0}, {0, 0, -3}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v[i][k], want[i][k]);
    EXPECT_EQ(cell.getA(), 1.0);
    EXPECT_EQ(cell.getB(), 4.0);
    EXPECT_EQ(cell.getC(), 9.0);
    EXPECT_EQ(cell.getQualityIndex(), -1.0);
    EXPECT_EQ(cell.getCellCase(), 0);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::aP);

    const std::string& t = run.trace;
    EXPECT_NE(t.find("Cell parameter: \na = 2  b = 1  c = 3\nalpha = 90  beta = 90  gamma = 90\nNiggli reduction gestartet\n"),
              std::string::npos);
    EXPECT_NE(t.find("4  1  9  0  0  0\n"), std::string::npos);  // values line of the first pass
    // Step A4 leaves -|0| = -0 in the values it found zero.
    EXPECT_NE(t.find("Niggli reduction beendet\n1  4  9  -0  -0  -0\nJa ist Niggli-Zelle\nMatrix: \n0 -1 0\n-1 0 0\n0 0 -1\n"),
              std::string::npos);
    EXPECT_NE(t.find("Niggli-Cell parameter: \na = 1  b = 2  c = 3\n"), std::string::npos);
    EXPECT_NE(t.find("Burger-Zelle:\n"), std::string::npos);
}

TEST(NiggliReduction, ANiggliCellOnlyTakesASignMatrix)
{
    UnitCell cube;
    const Reduction run = reduce(cube, 0);
    EXPECT_TRUE(run.settled);
    EXPECT_TRUE(cube.isStandartCell());
    EXPECT_NE(run.trace.find("Matrix: \n1 0 0\n0 1 0\n0 0 1\n"), std::string::npos);

    // All acute with mixed order of sign: a = (1,0,0), b, c at 80 degrees: A3 flips nothing.
    double rows[3][3];
    cellFromParameters(1, 1.2, 1.4, 80, 85, 75, rows);
    UnitCell acute = cellOfRows(rows);
    reduce(acute, 0);
    double v[3][3];
    acute.getBase(v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v[i][k], rows[i][k]);
}

// Unreduced G6 of a cell, for comparing reductions.
void g6(const UnitCell& c, double out[6])
{
    out[0] = c.getA();
    out[1] = c.getB();
    out[2] = c.getC();
    out[3] = 2 * c.getD();
    out[4] = 2 * c.getE();
    out[5] = 2 * c.getF();
}

TEST(NiggliReduction, EquivalentBasesReduceToOneNiggliCell)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> len(4, 15), ang(60, 120);
    UnitCellTest conditions;
    int cells = 0;
    while (cells < 60) {
        double rows[3][3];
        cellFromParameters(len(rng), len(rng), len(rng), ang(rng), ang(rng), ang(rng), rows);
        if (!std::isfinite(rows[2][2]) || rows[2][2] < 1.0)
            continue;
        ++cells;
        UnitCell reference = cellOfRows(rows);
        ASSERT_TRUE(reduce(reference, 0).settled);
        double want[6];
        g6(reference, want);
        EXPECT_TRUE(conditions.isNiggliCell(&reference));
        for (int trial = 0; trial < 3; ++trial) {
            int U[3][3];
            randomUnimodular(rng, U, 5);
            double messy[3][3];
            combineRows(U, rows, messy);
            UnitCell cell = cellOfRows(messy);
            ASSERT_TRUE(reduce(cell, 0).settled);
            EXPECT_TRUE(conditions.isNiggliCell(&cell));
            double got[6];
            g6(cell, got);
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-6 * want[0]) << "G6 component " << i;
            // The reduced base is an integer combination of the given one with |det| = 1.
            double out[3][3], T[3][3];
            cell.getBase(out[0], out[1], out[2]);
            for (int i = 0; i < 3; ++i) {
                coordinatesIn(rows, out[i], T[i]);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(T[i][k], std::round(T[i][k]), 1e-6);
            }
            EXPECT_NEAR(std::fabs(det3(T)), 1.0, 1e-6);
        }
    }
}

TEST(NiggliReduction, TheLimitStopsAnUnsettledRunAndReportsIt)
{
    // A long, thin basis of a cubic lattice takes many actions to reduce.
    const int U[3][3] = {{1, 7, 3}, {2, 15, 7}, {1, 8, 5}};
    ASSERT_EQ(std::fabs(det3(U)), 1.0);
    const double cube[3][3] = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    double messy[3][3];
    combineRows(U, cube, messy);

    UnitCell stopped = cellOfRows(messy);
    const Reduction early = reduce(stopped, 2);
    EXPECT_FALSE(early.settled);
    EXPECT_NE(early.trace.find("Nein ist leider keine Niggli-Zelle"), std::string::npos);
    EXPECT_NEAR(std::fabs(stopped.getDeterminant()), 125.0, 1e-9);  // a partial run is still unimodular

    for (int limit : {0, 1}) {  // both mean 1000
        UnitCell full = cellOfRows(messy);
        const Reduction run = reduce(full, limit);
        EXPECT_TRUE(run.settled);
        EXPECT_NEAR(full.getA(), 25.0, 1e-9);
        EXPECT_NEAR(full.getB(), 25.0, 1e-9);
        EXPECT_NEAR(full.getC(), 25.0, 1e-9);
        EXPECT_NE(run.trace.find("Ja ist Niggli-Zelle"), std::string::npos);
    }
}

// A flat base spans a plane: reducing it would shrink its vectors towards zero without end
// (and multiply the step matrices beyond the int range), so it is refused untouched.
TEST(NiggliReduction, FlatOrNonFiniteCellsAreRefusedUnchanged)
{
    const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), nan = std::nan("");
    struct Case {
        const char* name;
        double rows[3][3];
    };
    const Case cases[] = {
        {"collinear a and b, irrational ratio", {{1, 0, 0}, {r2, 0, 0}, {0, 0, 1}}},
        {"c in the plane of a and b", {{1, 0, 0}, {0, 1, 0}, {r2, r3, 0}}},
        {"zero vector", {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
        {"c off the plane by 1e-12", {{10, 0, 0}, {0, 10, 0}, {3, 4, 1e-12}}},
        {"not a number", {{1, 0, 0}, {0, 1, 0}, {0, nan, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitCell cell = cellOfRows(c.rows);
        LogRecorder log;
        const Reduction run = reduce(cell, 0);
        EXPECT_FALSE(run.settled);
        EXPECT_TRUE(log.contains("ERROR: Niggli reduction: the cell has no volume", KRV::Error));
        double v[3][3];
        cell.getBase(v[0], v[1], v[2]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                if (std::isnan(c.rows[i][k]))
                    EXPECT_TRUE(std::isnan(v[i][k]));
                else
                    EXPECT_EQ(v[i][k], c.rows[i][k]);
            }
    }
    LogRecorder log;
    EXPECT_FALSE(NiggliReduction().niggliReduction(nullptr, 0));
    EXPECT_TRUE(log.contains("ERROR: Niggli reduction: no cell given.", KRV::Error));
}

// The reduction on the boundaries of the Niggli conditions, where the tie rules of Krivy & Gruber
// choose between two equivalent cells. Each input is a cell (G6 = A, B, C, xi, eta, zeta, xi = 2 b.c)
// that breaks exactly one tie rule; its Niggli cell was worked out by hand from the step that rule
// belongs to, followed by the sign step. A tie rule left out, or one that fires on an equality it
// should pass, gives another cell, or no settled one.
TEST(NiggliReduction, TieRulesOnTheBoundariesGiveTheHandComputedCell)
{
    struct Case {
        const char* rule;
        double input[6];
        double niggli[6];
    };
    const Case cases[] = {
        // Step 1 tie: A = B with |xi| > |eta| -> a and b exchanged (A1), then A3.
        {"A = B, |xi| > |eta|", {4, 4, 9, 3, 2, 1}, {4, 4, 9, 2, 3, 1}},
        // Equal lengths with |xi| = |eta|: nothing to exchange; A3 alone.
        {"A = B, |xi| = |eta| (D = E)", {4, 4, 9, 2, 2, 1}, {4, 4, 9, 2, 2, 1}},
        // Step 2 tie: B = C with |eta| > |zeta| -> A2; then A3.
        {"B = C, |eta| > |zeta|", {1, 4, 4, 1, 0.8, 0.5}, {1, 4, 4, 1, 0.5, 0.8}},
        {"B = C, |eta| = |zeta|", {1, 4, 4, 1, 0.6, 0.6}, {1, 4, 4, 1, 0.6, 0.6}},
        // Step 5 ties. xi = B, 2 eta < zeta: A5 gives (1, 2, 3, -2, -0.5, 0.8), A3 the signs.
        {"xi = B, 2 eta < zeta", {1, 2, 3, 2, 0.3, 0.8}, {1, 2, 3, 2, 0.5, 0.8}},
        // xi = -B, zeta < 0: A5 gives (1, 2, 3, 2, -0.8, -0.5), A3 the signs.
        {"xi = -B, zeta < 0", {1, 2, 3, -2, -0.3, -0.5}, {1, 2, 3, 2, 0.8, 0.5}},
        // Step 6 ties. eta = A, 2 xi < zeta: A6 gives (1, 2, 3, -0.5, -1, 0.8).
        {"eta = A, 2 xi < zeta", {1, 2, 3, 0.3, 1, 0.8}, {1, 2, 3, 0.5, 1, 0.8}},
        // eta = -A, zeta < 0: A6 gives (1, 2, 3, -0.8, 1, -0.5).
        {"eta = -A, zeta < 0", {1, 2, 3, -0.3, -1, -0.5}, {1, 2, 3, 0.8, 1, 0.5}},
        // Step 7 ties. zeta = A, 2 xi < eta: A7 gives (1, 2, 3, -0.5, 0.8, -1).
        {"zeta = A, 2 xi < eta", {1, 2, 3, 0.3, 0.8, 1}, {1, 2, 3, 0.5, 0.8, 1}},
        // zeta = -A, eta < 0: A7 gives (1, 2, 3, -0.8, -0.5, 1).
        {"zeta = -A, eta < 0", {1, 2, 3, -0.3, -0.5, -1}, {1, 2, 3, 0.8, 0.5, 1}},
        // Step 8 tie: xi + eta + zeta + A + B = 0 with 2A + 2eta + zeta = 0.4 > 0: A8 gives
        // (1, 2, 3, 1.4, 0.8, -0.8), A4 the signs; there 2A + 2eta + zeta = -0.4 and it settles.
        {"sum 0, 2A + 2eta + zeta > 0", {1, 2, 3, -1.8, -0.4, -0.8}, {1, 2, 3, -1.4, -0.8, -0.8}},
        // Right angles (xi = eta = zeta = 0 within eps) belong to both sign types: A4 takes them.
        {"three right angles", {1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}},
        // One right angle, an acute and an obtuse one: A4 turns the acute one obtuse.
        {"one right angle", {1, 2, 3, 0, -0.4, 0.6}, {1, 2, 3, 0, -0.4, -0.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        double rows[3][3];
        cellFromMetric(c.input[0], c.input[1], c.input[2], c.input[3] / 2, c.input[4] / 2, c.input[5] / 2, rows);
        UnitCell cell = cellOfRows(rows);
        const Reduction run = reduce(cell, 0);
        ASSERT_TRUE(run.settled);
        double got[6];
        g6(cell, got);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], c.niggli[i], 1e-9) << "G6 component " << i;
        EXPECT_TRUE(UnitCellTest().isNiggliCell(&cell));
        // The sign steps choose the matrix of determinant +1: the base keeps its hand.
        EXPECT_GT(cell.getDeterminant() * det3(rows), 0.0);
    }
}

// A thin but proper cell (volume 7e-4 of the product of its lengths) still reduces.
TEST(NiggliReduction, ThinCellIsStillReduced)
{
    const double rows[3][3] = {{10, 0, 0}, {10 * std::sqrt(2.0), 0.01, 0}, {0, 0, 10}};
    UnitCell cell = cellOfRows(rows);
    ASSERT_TRUE(reduce(cell, 0).settled);
    EXPECT_TRUE(UnitCellTest().isNiggliCell(&cell));
    EXPECT_NEAR(std::fabs(cell.getDeterminant()), 1.0, 1e-9);
    EXPECT_LT(cell.getA(), 1.0);  // the two short vectors of the thin plane come first
}

}  // namespace
