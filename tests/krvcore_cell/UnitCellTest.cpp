/*
 * Tests a lattice cell that holds three base vectors together with a pixel size, real and
 * primitive flags, a Bravais type and a fit, made up of a quality index and a cell case. Lengths,
 * angles, sign type and volume are expected to follow from the base, and an accepted edit of the
 * base is expected to drop the fit. The tests on handedness build cells through CellFrame, which
 * exchanges x and y, while the others pass vectors straight to the constructor. Reciprocal cells
 * and grid points come back on the heap, and the tests free them.
 */
#include "krvcore/cell/UnitCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "CellTestSupport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "support/LogRecorder.h"
#include "krvcore/cell/UnitConverter.h"
#include "krvcore/data/BasicMath.h"

namespace {

// Fixes the arguments that do not matter to the metric, so a test states only the vectors. The
// cells it builds are primitive, of type aP and, unless real is passed, reciprocal.
UnitCell cellOf(const double a[3], const double b[3], const double c[3], bool real = false)
{
    return UnitCell(a, b, c, 1e8, real, true, LATTICE::aP);
}

// The other tests lean on these defaults: a quality index of -1.0, a cell case of 0 and type aP
// are also the state expected after an edit of the base. The sign type is 2 because b.c, a.c and
// a.b are all zero, so none counts as positive.
TEST(UnitCell, DefaultIsTheUnitCube)
{
    UnitCell cell;
    EXPECT_TRUE(cell.isStandartCell());
    EXPECT_EQ(cell.getVolume(), 1);
    EXPECT_EQ(cell.getType(), 2);
    EXPECT_EQ(cell.getQualityIndex(), -1.0);
    EXPECT_EQ(cell.getCellCase(), 0);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::aP);
    // Held in the cell frame, the identity is the mirror of the reflections' x, y, z.
    EXPECT_FALSE(cell.isRightHanded());
    EXPECT_EQ(cell.getDeterminant(), 1.0);
    EXPECT_FALSE(cell.isRealCell());
    EXPECT_TRUE(cell.isPrimitiv());
    EXPECT_EQ(cell.getPixelsize(), 1.0);
    EXPECT_EQ(cell.getEps(), 1e-5);
}

// getA(), getB() and getC() return squared lengths, getD(), getE() and getF() the plain dot
// products. For b = (1, 2, 0) getB() is 1 + 4 = 5, and getLengthOfB() takes the root. The base is
// triangular, so its determinant is the product of the diagonal, 3 * 2 * 4 = 24.
TEST(UnitCell, MetricLengthsAnglesAndVolumeOfAGeneralCell)
{
    // a, b, c with hand-computed dot products.
    const double a[3] = {3, 0, 0}, b[3] = {1, 2, 0}, c[3] = {0, 1, 4};
    UnitCell cell(a, b, c, 2.5, true, false, LATTICE::mC);
    EXPECT_EQ(cell.getA(), 9.0);
    EXPECT_EQ(cell.getB(), 5.0);
    EXPECT_EQ(cell.getC(), 17.0);
    EXPECT_EQ(cell.getD(), 2.0);  // b.c
    EXPECT_EQ(cell.getE(), 0.0);  // a.c
    EXPECT_EQ(cell.getF(), 3.0);  // a.b
    EXPECT_EQ(cell.getType(), 0);  // mixed: E is not positive
    EXPECT_DOUBLE_EQ(cell.getDeterminant(), 24.0);
    EXPECT_EQ(cell.getVolume(), 24);
    EXPECT_DOUBLE_EQ(cell.getLengthOfB(), std::sqrt(5.0));
    // Alpha lies between b and c, beta between a and c, gamma between a and b. The cosine is the
    // dot product over the two lengths, so alpha comes from D = 2 and the squared lengths 5 and
    // 17, and E = 0 makes beta 90 degrees.
    EXPECT_NEAR(cell.getAlpha(), std::acos(2.0 / std::sqrt(5.0 * 17.0)) * 180 / M_PI, 1e-12);
    EXPECT_NEAR(cell.getBeta(), 90.0, 1e-12);
    EXPECT_NEAR(cell.getGamma(), std::acos(3.0 / (3 * std::sqrt(5.0))) * 180 / M_PI, 1e-12);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::mC);
    EXPECT_TRUE(cell.isRealCell());
    EXPECT_FALSE(cell.isPrimitiv());
    double out[3];
    cell.get_b(out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 0.0);

    // The determinant keeps its sign while the volume does not: 3 * 2 * -4 = -24 becomes a volume
    // of 24. Code that needs the hand therefore cannot take it from getVolume().
    const double left[3] = {0, 0, -4};
    UnitCell mirrored = cellOf(a, b, left);
    EXPECT_DOUBLE_EQ(mirrored.getDeterminant(), -24.0);
    EXPECT_EQ(mirrored.getVolume(), 24);
}

// The hand is that of the lattice among the reflections: the base taken out of the cell frame,
// whose exchange of x and y is a mirror. A cell found right-handed there passes; its mirror, and a
// flat cell, do not.
TEST(UnitCell, TheHandIsJudgedInTheReflectionsFrame)
{
    // One reversed vector or one exchange of two vectors flips the hand, and reversing all three
    // flips it as well, since (-1)^3 is -1. In the flat case c = a + b, so the determinant is 0
    // and belongs to neither hand.
    const struct {
        const char* name;
        double a[3], b[3], c[3];  // in the reflections' frame
        bool rightHanded;
    } cases[] = {
        {"x, y, z", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true},
        {"oblique, right-handed", {10, 0.5, 0}, {0.25, 12, 0}, {1, 2, 14}, true},
        {"c reversed", {10, 0.5, 0}, {0.25, 12, 0}, {-1, -2, -14}, false},
        {"a and b exchanged", {0.25, 12, 0}, {10, 0.5, 0}, {1, 2, 14}, false},
        {"all three reversed", {-10, -0.5, 0}, {-0.25, -12, 0}, {-1, -2, -14}, false},
        {"flat", {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const UnitCell held = CellFrame::cellFromDifferenceVectors(t.a, t.b, t.c, 1e8, false, true);
        EXPECT_EQ(held.isRightHanded(), t.rightHanded);
        // Held in the cell frame the base is mirrored: its own determinant has the other sign.
        EXPECT_EQ(held.getDeterminant() < 0.0, t.rightHanded) << held.getDeterminant();
    }
}

// Turning a cell right-handed takes -a, -b, -c: nothing a user reads of the cell changes.
TEST(UnitCell, TurningRightHandedNegatesTheBaseAndKeepsMetricFlagsAndFit)
{
    // In the reflections' frame these vectors have the determinant 10 * (12 * -14) + 0.5 * 3.5 =
    // -1678.25, so the cell starts left-handed.
    const double a[3] = {10, 0.5, 0}, b[3] = {0.25, 12, 0}, c[3] = {-1, -2, -14};
    UnitCell left = CellFrame::cellFromDifferenceVectors(a, b, c, 1.7e8, true, false);
    left.setBravaisType(LATTICE::mC);
    left.setQualityIndex(0.75);
    left.setCellCase(10);
    // Stops the test if the cell is not left-handed to begin with, because turnRightHanded() would
    // then leave the base alone and the sign comparison below would say nothing about the turn.
    ASSERT_FALSE(left.isRightHanded());
    UnitCell turned(left);
    turned.turnRightHanded();
    EXPECT_TRUE(turned.isRightHanded());
    double before[3][3], after[3][3];
    left.getBase(before[0], before[1], before[2]);
    turned.getBase(after[0], after[1], after[2]);
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[v][k], -before[v][k]) << "vector " << v << " component " << k;
    // Exact equality is fair here: negating a double loses nothing, and in each dot product the
    // two minus signs cancel.
    EXPECT_EQ(turned.getA(), left.getA());
    EXPECT_EQ(turned.getD(), left.getD());
    EXPECT_EQ(turned.getE(), left.getE());
    EXPECT_EQ(turned.getF(), left.getF());
    EXPECT_EQ(turned.getType(), left.getType());
    EXPECT_EQ(turned.getVolume(), left.getVolume());
    EXPECT_EQ(turned.getBravaisType(), LATTICE::mC);
    EXPECT_EQ(turned.getQualityIndex(), 0.75);
    EXPECT_EQ(turned.getCellCase(), 10);
    EXPECT_TRUE(turned.isRealCell());
    EXPECT_FALSE(turned.isPrimitiv());
    EXPECT_EQ(turned.getPixelsize(), 1.7e8);

    // A right-handed cell stays as it is.
    UnitCell right(turned);
    // The second call has to be a no-op. If it negated the base regardless, it would undo the
    // first turn and leave the cell left-handed again.
    right.turnRightHanded();
    EXPECT_TRUE(right.equal(&turned));
}

// The type is 1 when D, E and F all count as positive, 2 when none does and 0 for a mixture. A
// value counts once its double exceeds eps, so zeros fall in with the negative values and give
// type 2.
TEST(UnitCell, SignTypeCountsDoubledValuesAboveEps)
{
    const double eps = 1e-5;
    struct Row {
        double D, E, F;
        int type;
    };
    // The metric is set through vectors: a, b along x, y and c chosen to produce D, E, F.
    const Row rows[] = {
        {eps / 4, 0.5, 0.5, 0},  // 2D = eps/2 is not positive
        {0.5, 0.5, 0.5, 1},
        {-0.5, -0.5, -0.5, 2},
        {0.0, 0.0, 0.0, 2},
        {0.5, -0.5, 0.5, 0},
    };
    for (const Row& r : rows) {
        // a = (1,0,0), b = (F, 1, 0), c = (E, D - F*E, 5) give a.b = F, a.c = E, b.c = D.
        const double a[3] = {1, 0, 0}, b[3] = {r.F, 1, 0}, c[3] = {r.E, r.D - r.F * r.E, 5};
        UnitCell cell = cellOf(a, b, c);
        // A tolerance is needed because F*E is subtracted and then added back, which can round in
        // the last digits when D is as small as eps / 4.
        EXPECT_NEAR(cell.getD(), r.D, 1e-15);
        EXPECT_EQ(cell.getType(), r.type) << r.D << " " << r.E << " " << r.F;
    }
}

// A difference below eps makes two values equal and neither greater nor less. The probes sit at
// half and at twice eps, well away from the border, where rounding of y + eps could decide either
// way.
TEST(UnitCell, ToleranceComparisons)
{
    UnitCell cell;
    const double y = 1.0, eps = cell.getEps();
    EXPECT_TRUE(cell.eq(y + eps / 2, y));
    EXPECT_FALSE(cell.eq(y + 2 * eps, y));
    EXPECT_TRUE(cell.gt(y + 2 * eps, y));
    EXPECT_FALSE(cell.gt(y + eps / 2, y));
    EXPECT_TRUE(cell.lt(y - 2 * eps, y));
    EXPECT_FALSE(cell.lt(y - eps / 2, y));
}

// The fit describes one particular base, so an accepted edit must clear it and a rejected one must
// leave both base and fit alone. The order of steps matters: each edit acts on what the previous
// one left.
TEST(UnitCell, EditingTheBaseResetsTheFitAndIgnoresZeroInput)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 4};
    UnitCell cell = cellOf(a, b, c);
    // Puts in values that differ from the defaults, so that a reset shows. It is called again
    // before the scaling because set_b() has already cleared the fit by then.
    auto fit = [&] {
        cell.setQualityIndex(0.25);
        cell.setCellCase(32);
        cell.setBravaisType(LATTICE::oP);
    };
    fit();
    double zero[3] = {0, 0, 0};
    cell.set_b(zero);
    EXPECT_EQ(cell.getB(), 9.0);
    EXPECT_EQ(cell.getQualityIndex(), 0.25);
    EXPECT_EQ(cell.getCellCase(), 32);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::oP);
    // A factor or a length of zero would collapse an axis and make the cell flat, so both calls
    // are ignored and the case 32 survives.
    cell.scaleC(0.0);
    cell.scaleAtoLength(0.0);
    EXPECT_EQ(cell.getCellCase(), 32);

    double b2[3] = {0, 5, 0};
    cell.set_b(b2);
    EXPECT_EQ(cell.getB(), 25.0);
    EXPECT_EQ(cell.getQualityIndex(), -1.0);
    EXPECT_EQ(cell.getCellCase(), 0);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::aP);

    fit();
    // A negative length is allowed and reverses the axis: a = (2, 0, 0) is scaled by -3 to (-6, 0,
    // 0).
    cell.scaleAtoLength(-6.0);
    double out[3];
    cell.get_a(out);
    EXPECT_DOUBLE_EQ(out[0], -6.0);
    EXPECT_EQ(cell.getCellCase(), 0);
    // Halving c takes it from 4 to 2, so its squared length is 4. With a = -6 and b = 5 the
    // determinant is -60, and the volume is expected without the sign.
    cell.scaleC(0.5);
    EXPECT_DOUBLE_EQ(cell.getC(), 4.0);
    EXPECT_EQ(cell.getVolume(), 60);

    // A negative index is refused and the earlier 2.0 stays.
    cell.setQualityIndex(2.0);
    cell.setQualityIndex(-0.5);
    EXPECT_EQ(cell.getQualityIndex(), 2.0);
    cell.setCellCase(45);
    cell.setCellCase(0);
    EXPECT_EQ(cell.getCellCase(), 0);
}

// Copying by constructor, by setNewCell() and by assignment has to bring the fit along with the
// base. setNewBase() is the contrast: it takes over vectors and flags, keeps the pixel size and
// clears the fit.
TEST(UnitCell, CopiesAndComparisons)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {1, 0, 4};
    UnitCell cell(a, b, c, 7.0, true, false, LATTICE::mC);
    cell.setQualityIndex(0.5);
    cell.setCellCase(14);
    UnitCell copy(&cell);
    EXPECT_TRUE(copy.equal(&cell));
    EXPECT_EQ(copy.getQualityIndex(), 0.5);
    EXPECT_EQ(copy.getCellCase(), 14);
    EXPECT_EQ(copy.getBravaisType(), LATTICE::mC);
    EXPECT_EQ(copy.getPixelsize(), 7.0);

    UnitCell other;
    other.setNewCell(&cell);
    EXPECT_TRUE(other.equal(&cell));
    EXPECT_EQ(other.getCellCase(), 14);
    EXPECT_TRUE(other.isRealCell());
    // A cell given itself keeps its fit, as the cell editor does with the cell it changed in place.
    other.setNewCell(&other);
    EXPECT_TRUE(other.equal(&cell));
    EXPECT_EQ(other.getCellCase(), 14);
    EXPECT_EQ(other.getQualityIndex(), 0.5);
    EXPECT_EQ(other.getBravaisType(), LATTICE::mC);

    UnitCell assigned;
    assigned = cell;
    EXPECT_TRUE(assigned.equal(&cell));
    EXPECT_EQ(assigned.getQualityIndex(), 0.5);

    // The vectors are the same and just the flag that was true has changed, so equal() must look
    // at the flags as well as the base.
    other.setNewBase(a, b, c, false, false);  // flags differ
    EXPECT_FALSE(other.equal(&cell));
    EXPECT_EQ(other.getPixelsize(), 7.0);
    EXPECT_EQ(other.getCellCase(), 0);

    UnitCell worse(&cell);
    worse.setQualityIndex(0.7);
    // The lower index sorts first. Equal indices must give false in either order, as a standard
    // sort needs a strict ordering; cell and copy both have 0.5.
    EXPECT_TRUE(UnitCell::compareByQualityIndex(&cell, &worse));
    EXPECT_FALSE(UnitCell::compareByQualityIndex(&worse, &cell));
    EXPECT_FALSE(UnitCell::compareByQualityIndex(&cell, &copy));
}

// The reciprocal base is the dual base multiplied by scale. The dual of a base multiplied by scale
// is the dual divided by scale, so the factor cancels on the second pass and the first base
// returns.
TEST(UnitCell, ReciprocalOfTheReciprocalIsTheOriginalForEitherHand)
{
    const double p = 1.7e8;
    const double scale = 1e10 / p;  // a* . a = 1 in the cell's units: the other unit carries 1e10 / p
    struct Case {
        const char* name;
        bool realCell;
        double rows[3][3];
    };
    // The names go by the sign of the determinant of the rows as written here. The loop only asks
    // that a cell and its reciprocal give the same answer to isRightHanded().
    const Case cases[] = {
        {"right-handed real", true, {{5.1, 0.3, -0.2}, {-1.2, 7.4, 0.5}, {0.8, 1.1, 9.3}}},
        // The cell frame's exchange of x and y turns the hand, as a sent cell has it.
        {"left-handed real, x and y exchanged", true, {{0.3, 5.1, -0.2}, {7.4, -1.2, 0.5}, {1.1, 0.8, 9.3}}},
        {"left-handed real, c reversed", true, {{5.1, 0.3, -0.2}, {-1.2, 7.4, 0.5}, {-0.8, -1.1, -9.3}}},
        {"right-handed reciprocal", false, {{18.1, 0.4, 1.0}, {-0.7, 22.3, 0.2}, {2.1, -1.3, 30.5}}},
        {"left-handed reciprocal", false, {{0.4, 18.1, 1.0}, {22.3, -0.7, 0.2}, {-1.3, 2.1, 30.5}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        UnitCell cell(t.rows[0], t.rows[1], t.rows[2], p, t.realCell, true, LATTICE::oF);
        cell.setQualityIndex(0.125);
        cell.setCellCase(26);
        // The caller owns the returned cell, hence the unique_ptr; the same holds for the way
        // back.
        std::unique_ptr<UnitCell> reci(cell.getReciprocalCell());
        EXPECT_EQ(reci->isRealCell(), !t.realCell);
        EXPECT_EQ(reci->getBravaisType(), LATTICE::oI);
        EXPECT_EQ(reci->getQualityIndex(), 0.125);
        EXPECT_EQ(reci->getCellCase(), 26);
        EXPECT_EQ(reci->isRightHanded(), cell.isRightHanded());
        double duals[3][3];
        reci->getBase(duals[0], duals[1], duals[2]);
        // Each dual vector gives 1 with its own partner and 0 with the other two. The sign counts:
        // cross products divided by an absolute volume would give -1 on the diagonal for a
        // left-handed base.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(BasicMath::Dot(duals[i], t.rows[j]) / scale, i == j ? 1.0 : 0.0, 1e-12)
                    << "vector " << i << " against " << j;

        std::unique_ptr<UnitCell> back(reci->getReciprocalCell());
        EXPECT_EQ(back->isRealCell(), t.realCell);
        EXPECT_EQ(back->getBravaisType(), LATTICE::oF);
        double out[3][3];
        back->getBase(out[0], out[1], out[2]);
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[v][i], t.rows[v][i], 1e-12 * std::fabs(t.rows[2][2])) << "vector " << v;
    }
}

// Body and face centring change places in the reciprocal lattice, while hR and mC keep their
// letters. The last row expects a cast number to end as NoBravaisType and not to be passed
// through.
TEST(UnitCell, ReciprocalCarriesTheBravaisTypeOfTheReciprocalLattice)
{
    struct Row {
        LATTICE::BravaisTypes from, to;
    };
    const Row rows[] = {{LATTICE::cI, LATTICE::cF}, {LATTICE::cF, LATTICE::cI}, {LATTICE::oI, LATTICE::oF},
                        {LATTICE::oF, LATTICE::oI}, {LATTICE::hR, LATTICE::hR}, {LATTICE::mC, LATTICE::mC},
                        {LATTICE::NoBravaisType, LATTICE::NoBravaisType},
                        {static_cast<LATTICE::BravaisTypes>(15), LATTICE::NoBravaisType}};
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.2, 0}, c[3] = {0, 0, 0.4};
    for (const Row& r : rows) {
        UnitCell cell(a, b, c, 2e9, false, false, r.from);
        UnitCell* reci = cell.getReciprocalCell();
        EXPECT_EQ(reci->getBravaisType(), r.to) << r.from;
        EXPECT_TRUE(reci->isRealCell());
        EXPECT_FALSE(reci->isPrimitiv());
        EXPECT_EQ(reci->getPixelsize(), 2e9);
        // No fit was set on the source cell, so the reciprocal must carry the unset values and not
        // make up a fit.
        EXPECT_EQ(reci->getQualityIndex(), -1.0);
        EXPECT_EQ(reci->getCellCase(), 0);
        // 1/0.1 pixel of 2e9 1/m is 10 / 2e9 m = 50 Angstrom.
        EXPECT_NEAR(reci->getLengthOfA(), UnitConverter::convertPixelToAngstrom(2e9, 0.1), 1e-9);
        EXPECT_NEAR(reci->getLengthOfA(), 50.0, 1e-9);
        // By the same conversion 1/0.4 = 2.5 pixels of 2e9 1/m are 1.25e-9 m, which is 12.5
        // Angstrom.
        EXPECT_NEAR(reci->getLengthOfC(), 12.5, 1e-9);
        delete reci;
    }
}

// The first c lies in the plane of a and b, the second has no length, so the determinant is 0 in
// both. Callers still get a cell they can read and must delete, with its real flag switched as
// usual.
TEST(UnitCell, ReciprocalOfAFlatCellIsAZeroCellWithAnError)
{
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, flat[3] = {1, 1, 0}, zero[3] = {0, 0, 0};
    for (const double* c : {flat, zero}) {
        // The recorder has to exist before the call it listens to. A new one for each c keeps the
        // first cell's error from standing in for a missing second one.
        LogRecorder log;
        UnitCell cell = cellOf(a, b, c);
        UnitCell* reci = cell.getReciprocalCell();
        ASSERT_NE(reci, nullptr);
        double v[3][3];
        reci->getBase(v[0], v[1], v[2]);
        // A division by the zero volume would leave infinities or NaN here, and neither compares
        // equal to 0.
        for (auto& row : v)
            for (double x : row)
                EXPECT_EQ(x, 0.0);
        EXPECT_EQ(reci->getVolume(), 0);
        EXPECT_TRUE(reci->isRealCell());
        EXPECT_TRUE(log.contains("volume 0", KRV::Error) || log.contains("no volume", KRV::Error));
        delete reci;
    }
}

// Independent count of the kept points of a reciprocal conventional cell: the reflection conditions
// of the real lattice written out per centring. The cell carries the reciprocal lattice's type, so
// that cI marks a face-centred and cF a body-centred real lattice.
int expectedGridCount(LATTICE::BravaisTypes reciprocalLattice, int e)
{
    int count = 0;
    for (int i = -e; i <= e; ++i)
        for (int j = -e; j <= e; ++j)
            for (int k = -e; k <= e; ++k) {
                // Parity is all the centring conditions need, except for hR, which counts in
                // threes.
                const bool ei = std::abs(i) % 2 == 0, ej = std::abs(j) % 2 == 0, ek = std::abs(k) % 2 == 0;
                switch (reciprocalLattice) {
                case LATTICE::cI:
                case LATTICE::oI: count += (ei == ej && ej == ek); break;
                case LATTICE::cF:
                case LATTICE::tI:
                // An odd number of even indices leaves none or two odd ones, so i + j + k is even:
                // (1, 1, 0) is kept, (1, 0, 0) and (1, 1, 1) are dropped.
                case LATTICE::oF: count += ((ei + ej + ek) % 2 == 1); break;  // odd count of odds is odd
                case LATTICE::oC:
                case LATTICE::mC: count += (ei == ej); break;
                case LATTICE::hR: count += ((((k + j - i) % 3) + 3) % 3 == 0); break;
                default: ++count;
                }
            }
    return count;
}

TEST(UnitCell, GridKeepsThePointsOfTheReciprocalLatticeInSwappedAxisOrder)
{
    // Orthogonal axes of length 1, 10 and 100 let the indices be read back from a point. For i =
    // 1, j = -1, k = 0 the grid gives (-10, 1, 0), which decodes to the same three numbers.
    const double a[3] = {1, 0, 0}, b[3] = {0, 10, 0}, c[3] = {0, 0, 100};
    struct Row {
        LATTICE::BravaisTypes type;  // the cell's own: the reciprocal lattice's
        bool realCell, primitive;
        int count;
    };
    // The counts are for indices from -1 to 1. cI keeps (0, 0, 0) and the 8 all-odd points, 9 in
    // all; cF keeps the origin and 12 points with two odd indices, 13; mC keeps 5 pairs i, j times
    // 3 values of k, 15; hR keeps 7 points of sum 0 and 2 of sum 3 or -3, 9.
    const Row rows[] = {
        {LATTICE::cP, false, false, 27}, {LATTICE::cI, false, false, 9},  {LATTICE::cF, false, false, 13},
        {LATTICE::mC, false, false, 15}, {LATTICE::oC, false, false, 15}, {LATTICE::hR, false, false, 9},
        {LATTICE::oF, false, false, 13}, {LATTICE::oI, false, false, 9},  {LATTICE::tI, false, false, 13},
        {LATTICE::aP, false, false, 27}, {LATTICE::NoBravaisType, false, false, 27},
        // A primitive base and a real base span nothing but lattice points.
        {LATTICE::cI, false, true, 27},  {LATTICE::hR, false, true, 27},  {LATTICE::cF, true, false, 27},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << LatticeSymmetry::toStr(r.type) << (r.realCell ? " real" : "")
                                        << (r.primitive ? " primitive" : ""));
        UnitCell cell(a, b, c, 1.0, r.realCell, r.primitive, r.type);
        int extent[3] = {1, 1, 1};
        // The entry must come from new[], as getGrid() takes over what the vector holds. If it
        // stayed in the list, the count below would be one too high.
        std::vector<double*> points{new double[3]{9, 9, 9}};  // stale content is freed
        cell.getGrid(extent, &points);
        EXPECT_EQ(static_cast<int>(points.size()), r.count);
        // The independent count applies the centring conditions, so it fits only the rows where
        // getGrid() should apply them. Primitive and real cells keep all 27 points whatever their
        // type.
        if (!r.primitive && !r.realCell) {
            EXPECT_EQ(r.count, expectedGridCount(r.type, 1));
        }
        for (double* p : points) {
            // (y, x, z) of i*a + j*b + k*c: x holds j*10, y holds i.
            const int i = static_cast<int>(std::lround(p[1]));
            const int j = static_cast<int>(std::lround(p[0] / 10));
            const int k = static_cast<int>(std::lround(p[2] / 100));
            EXPECT_EQ(p[1], i * 1.0);
            // The count tells the two cF rows apart: the real one keeps all 27 points, odd sums
            // included. The check for hR below uses its count of 9 in the same way.
            if (r.type == LATTICE::cF && r.count == 13) {
                EXPECT_EQ((i + j + k) % 2, 0);
            }
            if (r.type == LATTICE::mC) {
                EXPECT_EQ((i + j) % 2, 0);
            }
            if (r.type == LATTICE::hR && r.count == 9) {
                EXPECT_EQ((-i + j + k) % 3, 0);
            }
            delete[] p;
        }
    }
    // Larger, unequal extents follow the same rule.
    UnitCell cell(a, b, c, 1.0, false, false, LATTICE::oI);
    int extent[3] = {2, 3, 1};
    std::vector<double*> points;
    cell.getGrid(extent, &points);
    int expected = 0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -1; k <= 1; ++k)
                expected += (std::abs(i + j) % 2 == 0 && std::abs(i + k) % 2 == 0 && std::abs(j + k) % 2 == 0);
    // All three pair sums are even exactly when i, j and k share their parity. That gives 3 * 3 *
    // 1 all-even and 2 * 4 * 2 all-odd points, 25 of the 105 within the extent.
    EXPECT_EQ(static_cast<int>(points.size()), expected);
    for (double* p : points)
        delete[] p;
    cell.getGrid(extent, nullptr);  // ignored
}

// The cell the list of conventional cells sends for every centred Bravais type spans more points
// than its lattice has; its grid holds exactly the points of the reciprocal lattice: each is an
// integer combination of a primitive reciprocal base, and each such combination within the extent
// is there.
TEST(UnitCell, GridOfTheSentConventionalCellIsTheReciprocalLattice)
{
    for (const CentredLattice& t : centredLattices()) {
        SCOPED_TRACE(t.name);
        const SentLattice lattice = sentLattice(t);
        const double(&s)[3][3] = lattice.reciprocalConventional;
        UnitCell cell(s[0], s[1], s[2], 1e10, false, false, reciprocalType(t.type));
        cell.setCellCase(t.cellCase);
        const int e = 4;
        int extent[3] = {e, e, e};
        std::vector<double*> points;
        cell.getGrid(extent, &points);
        std::set<std::tuple<long, long, long>> found;
        for (double* p : points) {
            double v[3] = {p[1], p[0], p[2]};  // out of the swapped order
            // Indices along the conventional reciprocal base, and along the primitive one.
            long conventional[3];
            for (int j = 0; j < 3; ++j) {
                // The dot product with a real base vector gives the index along its reciprocal
                // partner, so it must come out as a whole number up to rounding.
                const double x = BasicMath::Dot(v, lattice.conventional[j]);
                conventional[j] = std::lround(x);
                EXPECT_NEAR(x, double(conventional[j]), 1e-9);
                // A point belongs to the reciprocal lattice exactly when its products with a
                // primitive real base are whole numbers. The conventional indices alone would also
                // let through the surplus points of the larger cell.
                const double y = BasicMath::Dot(v, lattice.reduced[j]);
                EXPECT_NEAR(y, std::round(y), 1e-9) << "a point off the lattice";
            }
            found.emplace(conventional[0], conventional[1], conventional[2]);
            delete[] p;
        }
        long expected = 0;
        for (long h = -e; h <= e; ++h)
            for (long k = -e; k <= e; ++k)
                for (long l = -e; l <= e; ++l)
                    if (t.condition(h, k, l)) {
                        ++expected;
                        EXPECT_TRUE(found.count({h, k, l})) << h << " " << k << " " << l;
                    }
        // The loop has shown that each expected point is present, so an equal set size rules out
        // extra ones. The equal size of the vector then rules out duplicates, which the set would
        // hide.
        EXPECT_EQ(long(found.size()), expected);
        EXPECT_EQ(long(points.size()), expected);
    }
}

// The degree sign is the single byte B0. A string encoded as UTF-8 would have two bytes there and
// fail the comparison. A comma or the end of the literal follows each escape, so no further hex
// digit is drawn into it.
TEST(UnitCell, TextsKeepTheLatin1DegreeSign)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 4.5};
    UnitCell cell = cellOf(a, b, c);
    EXPECT_EQ(cell.getParameterAsString(), "2, 3, 4.5, 90\xB0, 90\xB0, 90\xB0");
    cell.setQualityIndex(0.5);
    cell.setCellCase(32);
    cell.setBravaisType(LATTICE::oP);
    EXPECT_EQ(cell.getCellInformationAsString(),
              "0.5.  a=2  b=3  c=4.5  alpha=90  beta=90  gamma=90  -  32  -  oP");

    LogRecorder log;
    cell.printParameter();
    cell.printMetricTensor();
    cell.printOrientationMatrix();
    // Each print call makes one entry, in the order of the calls. The assertion stops the test on
    // a wrong count, before the lines below index the entries.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].text, "cell parameter:\nA = 2  B = 3  C = 4.5\nAlpha = 90  Beta = 90  Gamma = 90\n");
    // The tensor shows squared lengths, so c = 4.5 appears as 20.25, whereas the parameter text
    // shows the length itself.
    EXPECT_EQ(log.entries[1].text, "metric tensor:\nS_11 = 4  S_22 = 9  S_33 = 20.25\nS_23 = 0  S_13 = 0  S_12 = 0\n");
    EXPECT_EQ(log.entries[2].text,
              "orientation matrix:\nA_11 = 2  A_12 = 0  A_13 = 0\nA_21 = 0  A_22 = 3  A_23 = 0\n"
              "A_31 = 0  A_32 = 0  A_33 = 4.5\n");
    for (const LogRecorder::Entry& m : log.entries) {
        EXPECT_EQ(m.type, KRV::Normal);
        EXPECT_EQ(m.debugType, KRV::Information);
    }
}

}  // namespace
