// Normal form and the primitive/conventional transformations of UnitCell.
#include <gtest/gtest.h>

#include <cmath>

#include "CellTestSupport.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"

namespace {

// The comparison goes component by component, so it pins down the choice, order and sign of the
// vectors and not just the lattice they span. With a tolerance of 0.0, EXPECT_NEAR accepts equal
// values alone, though -0.0 still passes as 0.0.
void expectBase(const UnitCell& cell, const double a[3], const double b[3], const double c[3], double tol)
{
    double v[3][3];
    cell.getBase(v[0], v[1], v[2]);
    const double* want[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[i][k], want[i][k], tol) << "vector " << i << " component " << k;
}

TEST(CellTransformation, NormalFormOrdersTheAxesAndKeepsTheFit)
{
    // The lengths 2, 1, 3 are out of order, so a and b must change places. That exchange alone
    // would reverse the handedness; negating all three vectors reverses it back, and the
    // determinant stays at 6.
    const double a[3] = {2, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 3};
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::aP);
    cell.setQualityIndex(0.5);
    cell.setCellCase(32);
    cell.setBravaisType(LATTICE::oP);
    const bool rightHanded = cell.isRightHanded();
    cell.normalize();
    const double na[3] = {0, -1, 0}, nb[3] = {-2, 0, 0}, nc[3] = {0, 0, -3};
    expectBase(cell, na, nb, nc, 0.0);
    // These getters return squared lengths: 1, 2 and 3 give 1, 4 and 9. getLengthOfA() and its
    // siblings, used further down, give the lengths themselves.
    EXPECT_EQ(cell.getA(), 1.0);
    EXPECT_EQ(cell.getB(), 4.0);
    EXPECT_EQ(cell.getC(), 9.0);
    EXPECT_EQ(cell.getType(), 2);
    EXPECT_EQ(cell.isRightHanded(), rightHanded);
    // Quality, case and type must survive the normal form, whereas transform() resets them.
    EXPECT_EQ(cell.getQualityIndex(), 0.5);
    EXPECT_EQ(cell.getCellCase(), 32);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::oP);
}

TEST(CellTransformation, NormalFormGivesOneSignTypeAndSortedLengthsForRandomCells)
{
    // A fixed seed repeats the same sequence of cells from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> len(3, 12), ang(65, 115);
    for (int n = 0; n < 200; ++n) {
        double rows[3][3];
        cellFromParameters(len(rng), len(rng), len(rng), ang(rng), ang(rng), ang(rng), rows);
        // A NaN would make the length and volume comparisons below fail whatever normalize() does,
        // so such a cell is passed over.
        if (std::isnan(rows[2][2]))
            continue;
        UnitCell cell = cellOfRows(rows);
        // normalize() works in place, so the determinant has to be read first.
        const double det = cell.getDeterminant();
        cell.normalize();
        EXPECT_NE(cell.getType(), 0);
        // The cell's own tolerance is allowed for, so two nearly equal lengths may stand in either
        // order.
        EXPECT_LE(cell.getA(), cell.getB() + cell.getEps());
        EXPECT_LE(cell.getB(), cell.getC() + cell.getEps());
        // Only axis exchanges and sign flips: the volume is kept.
        EXPECT_NEAR(std::fabs(cell.getDeterminant()), std::fabs(det), 1e-9 * std::fabs(det));
    }
}

TEST(CellTransformation, FaceCentredCubicRoundTrip)
{
    // The primitive cell has volume 2, a quarter of the cube of edge 2. The expected edges are a -
    // b + c = (0, 2, 0), a + b - c = (0, 0, 2) and b + c - a = (2, 0, 0), so the cube's axes come
    // out in the cyclic order y, z, x.
    const double a[3] = {0, 1, 1}, b[3] = {1, 0, 1}, c[3] = {1, 1, 0};
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::cF);
    cell.setCellCase(1);
    cell.setQualityIndex(0.25);
    ASSERT_TRUE(cell.transformIntoConventionalCell());
    const double ca[3] = {0, 2, 0}, cb[3] = {0, 0, 2}, cc[3] = {2, 0, 0};
    expectBase(cell, ca, cb, cc, 1e-15);
    EXPECT_EQ(cell.getVolume(), 8);
    EXPECT_FALSE(cell.isPrimitiv());
    EXPECT_EQ(cell.getCellCase(), 1);
    EXPECT_EQ(cell.getQualityIndex(), 0.25);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::cF);
    // The type cF describes the cube, so the fit succeeds on the conventional vectors and is
    // refused at the end of the test, once the cell is primitive again.
    EXPECT_TRUE(cell.fitParameterAndBravaisType());

    // The way back needs no new classification, since case 1 was kept by the first conversion.
    ASSERT_TRUE(cell.transformIntoPrimitivCell());
    expectBase(cell, a, b, c, 1e-15);
    EXPECT_EQ(cell.getVolume(), 2);
    EXPECT_TRUE(cell.isPrimitiv());
    EXPECT_EQ(cell.getCellCase(), 1);
    EXPECT_FALSE(cell.fitParameterAndBravaisType());
}

struct RoundTrip {
    const char* name;
    // Handed to the cell before converting, where it selects the transformation; the value 2 also
    // selects the extra classification check and the threefold volume in the loop.
    int cellCase;
    double rows[3][3];                  // reduced primitive vectors
    double a, b, c, alpha, beta, gamma;  // expected conventional cell, worked out by hand
};

TEST(CellTransformation, PrimitiveAndConventionalRoundTrips)
{
    // Rhombohedral edge r = 5 at 70 degrees: hexagonal a = 2 r sin(35), c = r sqrt(3 (1 + 2 cos 70)).
    double rhombo[3][3];
    cellFromParameters(5, 5, 5, 70, 70, 70, rhombo);
    const double d = std::acos(-1.0) / 180;
    // In numbers, a is about 5.736 and c about 11.238.
    const double ah = 2 * 5 * std::sin(35 * d), ch = 5 * std::sqrt(3 * (1 + 2 * std::cos(70 * d)));
    const RoundTrip cases[] = {
        // Body-centred cube of edge 2.
        {"cI", 5, {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}, 2, 2, 2, 90, 90, 90},
        // C-centred orthorhombic 4 x 6 x 5: (a + b)/2, (a - b)/2, c.
        {"oC", 13, {{2, 3, 0}, {2, -3, 0}, {0, 0, 5}}, 4, 6, 5, 90, 90, 90},
        {"hR", 2, {{rhombo[0][0], rhombo[0][1], rhombo[0][2]},
                   {rhombo[1][0], rhombo[1][1], rhombo[1][2]},
                   {rhombo[2][0], rhombo[2][1], rhombo[2][2]}},
         ah, ah, ch, 90, 90, 120},
    };
    for (const RoundTrip& t : cases) {
        SCOPED_TRACE(t.name);
        UnitCell cell = cellOfRows(t.rows);
        // The rhombohedral vectors are computed rather than typed in, so their classification is
        // confirmed first. It runs on a copy because the call takes a pointer to the cell, and the
        // conversion below should start from the original.
        if (t.cellCase == 2) {
            UnitCell probe(cell);
            EXPECT_EQ(LatticeSymmetry().determineReducedCellType(&probe), 2);
        }
        cell.setCellCase(t.cellCase);
        // The oC rows are left-handed with determinant -60, so volumes are compared without their
        // sign: 4 x 6 x 5 = 120 is twice 60.
        const double volume = std::fabs(cell.getDeterminant());
        ASSERT_TRUE(cell.transformIntoConventionalCell());
        EXPECT_NEAR(cell.getLengthOfA(), t.a, 1e-12);
        EXPECT_NEAR(cell.getLengthOfB(), t.b, 1e-12);
        EXPECT_NEAR(cell.getLengthOfC(), t.c, 1e-12);
        EXPECT_NEAR(cell.getAlpha(), t.alpha, 1e-9);
        EXPECT_NEAR(cell.getBeta(), t.beta, 1e-9);
        EXPECT_NEAR(cell.getGamma(), t.gamma, 1e-9);
        // The hexagonal cell of a rhombohedral lattice holds three lattice points, the
        // body-centred and C-centred cells hold two.
        const int points = t.cellCase == 2 ? 3 : 2;
        EXPECT_NEAR(std::fabs(cell.getDeterminant()), points * volume, 1e-9 * volume);
        ASSERT_TRUE(cell.transformIntoPrimitivCell());
        expectBase(cell, t.rows[0], t.rows[1], t.rows[2], 1e-12);
    }
}

TEST(CellTransformation, ConversionsRefuseUnclassifiedCells)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 4};
    // No case has been set, and the refused conversion must leave both the vectors and the
    // primitive flag as they were.
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::aP);
    EXPECT_FALSE(cell.transformIntoConventionalCell());
    expectBase(cell, a, b, c, 0.0);
    EXPECT_TRUE(cell.isPrimitiv());
    // Already primitive: nothing to do, even without a cell case.
    EXPECT_TRUE(cell.transformIntoPrimitivCell());
    expectBase(cell, a, b, c, 0.0);
    // Marked conventional but of sign type II: it cannot be classified.
    cell.setPrimitiv(false);
    EXPECT_FALSE(cell.transformIntoPrimitivCell());
    // A failed classification must leave no trace: the case is still 0 and the cell still counts
    // as conventional.
    EXPECT_EQ(cell.getCellCase(), 0);
    EXPECT_FALSE(cell.isPrimitiv());
}

// The list of conventional cells sends the reciprocal of a conventional real cell, carrying the real
// lattice's case; indexing takes its primitive cell, which must be the dual of the reduced real cell.
TEST(CellTransformation, ReciprocalConventionalCellsOfCentredLatticesRoundTrip)
{
    for (const CentredLattice& t : centredLattices()) {
        SCOPED_TRACE(t.name);
        const SentLattice sent = sentLattice(t);
        const auto& conventional = sent.conventional;
        const auto& reciprocalConventional = sent.reciprocalConventional;
        const auto& reciprocalReduced = sent.reciprocalReduced;
        // The expected vectors below carry no factor of p, so the conversion has to work on the
        // vectors as stored, whatever the scale.
        const double p = 1.3e8;
        UnitCell cell(reciprocalConventional[0], reciprocalConventional[1], reciprocalConventional[2], p, false, false,
                      t.type);
        cell.setCellCase(t.cellCase);
        cell.setQualityIndex(0.5);
        const double conventionalVolume = cell.getVolume();

        ASSERT_TRUE(cell.transformIntoPrimitivCell());
        EXPECT_TRUE(cell.isPrimitiv());
        EXPECT_FALSE(cell.isRealCell());
        EXPECT_EQ(cell.getCellCase(), t.cellCase);
        EXPECT_EQ(cell.getBravaisType(), t.type);
        EXPECT_EQ(cell.getQualityIndex(), 0.5);
        // The volume ratio turns round in reciprocal space. The real primitive cell is smaller
        // than the conventional one by the multiplicity, so its dual is larger by the same factor,
        // four for a face-centred lattice.
        EXPECT_NEAR(cell.getVolume(), t.multiplicity * conventionalVolume, 1e-9 * cell.getVolume());
        double primitive[3][3];
        cell.getBase(primitive[0], primitive[1], primitive[2]);
        for (int i = 0; i < 3; ++i) {
            // Every base vector is a point of the reciprocal lattice: integer indices in the
            // conventional cell that obey the centring's reflection condition ...
            long hkl[3];
            for (int j = 0; j < 3; ++j) {
                // The conventional real and reciprocal bases are dual to each other, so the
                // product with real axis j gives the index along that axis.
                const double index = BasicMath::Dot(primitive[i], conventional[j]);
                hkl[j] = std::lround(index);
                EXPECT_NEAR(index, double(hkl[j]), 1e-9) << "vector " << i << " index " << j;
            }
            EXPECT_TRUE(t.condition(hkl[0], hkl[1], hkl[2]))
                << "vector " << i << " = (" << hkl[0] << " " << hkl[1] << " " << hkl[2] << ")";
            // ... and, with the volume, the base is the reduced real cell's dual.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(primitive[i][k], reciprocalReduced[i][k], 1e-12) << "vector " << i;
        }

        ASSERT_TRUE(cell.transformIntoConventionalCell());
        EXPECT_FALSE(cell.isPrimitiv());
        EXPECT_EQ(cell.getCellCase(), t.cellCase);
        expectBase(cell, reciprocalConventional[0], reciprocalConventional[1], reciprocalConventional[2], 1e-12);
    }
}

// Without a case, a reciprocal cell is classified by its real cell, whose type the case names.
TEST(CellTransformation, ReciprocalCellWithoutCaseIsClassifiedByItsRealCell)
{
    const double fcc[3][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    double dual[3][3];
    // The dual of a face-centred lattice is body-centred, with vectors such as (-1/2, 1/2, 1/2).
    // Classifying these vectors directly would therefore not give the case 1 expected below.
    dualRows(fcc, dual);
    const double p = 1e10;  // one pixel per 1/Angstrom: the real cell is the fcc cell itself
    // The second flag marks the cell as conventional. A cell marked primitive needs no conversion,
    // so it would not have to be classified at all.
    UnitCell cell(dual[0], dual[1], dual[2], p, false, false, LATTICE::aP);
    ASSERT_TRUE(cell.transformIntoPrimitivCell());
    EXPECT_EQ(cell.getCellCase(), 1);
    EXPECT_TRUE(cell.isPrimitiv());
    EXPECT_FALSE(cell.isRealCell());
}

TEST(CellTransformation, TransformAppliesColumnsAndResetsTheFit)
{
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {1, 0, 4};
    UnitCell cell(a, b, c, 1.0, true, true, LATTICE::mP);
    cell.setQualityIndex(0.1);
    cell.setCellCase(33);
    const int identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Even the identity, which leaves the vectors alone, sets quality, case and type back to -1, 0
    // and aP. Values that should last have to be set after transform().
    cell.transform(identity);
    expectBase(cell, a, b, c, 0.0);
    EXPECT_EQ(cell.getQualityIndex(), -1.0);
    EXPECT_EQ(cell.getCellCase(), 0);
    EXPECT_EQ(cell.getBravaisType(), LATTICE::aP);

    // Column j holds new vector j: a' = a, b' = b, c' = c - a.
    const int shear[3][3] = {{1, 0, -1}, {0, 1, 0}, {0, 0, 1}};
    cell.transform(shear);
    const double nc[3] = {-1, 0, 4};
    expectBase(cell, a, b, nc, 0.0);
    // The calls build on one another: halving a after the shear leaves (1, 0, 0), (0, 3, 0), (-1,
    // 0, 4) with volume 1 x 3 x 4 = 12, half of the former 24. These factors are exact in binary,
    // which permits the tolerance 0.0.
    const double half[3][3] = {{0.5, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    cell.transform(half);
    const double na[3] = {1, 0, 0};
    expectBase(cell, na, b, nc, 0.0);
    EXPECT_EQ(cell.getVolume(), 12);
}

TEST(CellTransformation, BravaisTypeFromTheClassification)
{
    const double a[3] = {0, 1, 1}, b[3] = {1, 0, 1}, c[3] = {1, 1, 0};
    // The cell is built as aP and without a case, so cF can come from the vectors alone.
    UnitCell fcc(a, b, c, 1.0, true, true, LATTICE::aP);
    fcc.determineBravaisType();
    EXPECT_EQ(fcc.getBravaisType(), LATTICE::cF);
    UnitCell cube;
    cube.determineBravaisType();
    EXPECT_EQ(cube.getBravaisType(), LATTICE::NoBravaisType);
    // The flag is cleared so that the refusal cannot be put down to the cell being marked
    // primitive.
    cube.setPrimitiv(false);
    EXPECT_FALSE(cube.fitParameterAndBravaisType());
}

}  // namespace
