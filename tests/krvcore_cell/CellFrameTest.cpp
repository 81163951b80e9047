// The cell frame: a cell holds a difference vector (x, y, z) as (y, x, z).
#include "krvcore/cell/CellFrame.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Vec = std::array<double, 3>;

// Reads one base vector of the cell into a fresh array: 0 gives a, 1 gives b, and any other number
// gives c. Returning an array rather than a pointer lets the tests compare all three components
// with one EXPECT_EQ.
Vec vectorOf(const UnitCell& cell, int which)
{
    Vec v;
    if (which == 0)
        cell.get_a(v.data());
    else if (which == 1)
        cell.get_b(v.data());
    else
        cell.get_c(v.data());
    return v;
}

TEST(CellFrame, ExchangeSwapsTheFirstTwoComponentsOfEachVectorAndUndoesItself)
{
    Vec a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9};
    CellFrame::exchangeXY(a.data(), b.data(), c.data());
    EXPECT_EQ(a, (Vec{2, 1, 3}));
    EXPECT_EQ(b, (Vec{5, 4, 6}));
    EXPECT_EQ(c, (Vec{8, 7, 9}));
    CellFrame::exchangeXY(a.data(), b.data(), c.data());
    EXPECT_EQ(a, (Vec{1, 2, 3}));
    EXPECT_EQ(b, (Vec{4, 5, 6}));
    EXPECT_EQ(c, (Vec{7, 8, 9}));
}

TEST(CellFrame, CellFromDifferenceVectorsAndBack)
{
    // The 6.5 keeps the three vectors linearly independent: their determinant is -7 + 19 - 9 = 3,
    // whereas with a plain 6 it would be 0 and the cell would have no volume.
    const Vec a = {1, 2, 3}, b = {4, 5, 6.5}, c = {7, 8, 9};
    for (const bool realCell : {false, true})
        for (const bool primitiv : {false, true}) {
            const UnitCell cell = CellFrame::cellFromDifferenceVectors(a.data(), b.data(), c.data(), 0.025,
                                                                       realCell, primitiv);
            // Exact comparison of doubles is right here, because the exchange moves components
            // without doing arithmetic on them.
            EXPECT_EQ(vectorOf(cell, 0), (Vec{2, 1, 3}));
            EXPECT_EQ(vectorOf(cell, 1), (Vec{5, 4, 6.5}));
            EXPECT_EQ(vectorOf(cell, 2), (Vec{8, 7, 9}));
            EXPECT_EQ(cell.isRealCell(), realCell);
            EXPECT_EQ(cell.isPrimitiv(), primitiv);
            EXPECT_EQ(cell.getPixelsize(), 0.025);
            // A cell built from bare vectors carries no fit yet, so it reports aP and a quality of
            // -1 under all four flag combinations.
            EXPECT_EQ(cell.getBravaisType(), LATTICE::aP);
            EXPECT_EQ(cell.getQualityIndex(), -1.0);
            // Back into difference-vector space.
            Vec x, y, z;
            cell.getBase(x.data(), y.data(), z.data());
            CellFrame::exchangeXY(x.data(), y.data(), z.data());
            EXPECT_EQ(x, a);
            EXPECT_EQ(y, b);
            EXPECT_EQ(z, c);
        }
}

TEST(CellFrame, ExchangeKeepingFitKeepsTheCentringTheCellWasSentFor)
{
    const Vec a = {1, 2, 3}, b = {4, 5, 6.5}, c = {7, 8, 9};
    // Each row sets values that differ from those of a freshly built cell in at least one field,
    // except the last, which checks that an unfitted aP cell also comes through unchanged.
    const struct {
        LATTICE::BravaisTypes type;
        int cellCase;
        double quality;
        bool realCell, primitiv;
    } cases[] = {
        {LATTICE::oI, 19, 1.5, false, false},
        {LATTICE::cF, 1, 0.0, true, false},
        {LATTICE::hR, 9, 12.25, false, false},
        {LATTICE::aP, 0, -1.0, false, true},
    };
    for (const auto& t : cases) {
        // The cell starts with the vectors in difference-vector order. Type, case and quality are
        // set before the exchange, so a version that rebuilt the cell and dropped them would fail
        // below.
        UnitCell cell(a.data(), b.data(), c.data(), 0.025, t.realCell, t.primitiv, t.type);
        cell.setCellCase(t.cellCase);
        cell.setQualityIndex(t.quality);
        CellFrame::exchangeKeepingFit(cell);
        EXPECT_EQ(vectorOf(cell, 0), (Vec{2, 1, 3}));
        EXPECT_EQ(vectorOf(cell, 2), (Vec{8, 7, 9}));
        EXPECT_EQ(cell.getBravaisType(), t.type);
        EXPECT_EQ(cell.getCellCase(), t.cellCase);
        EXPECT_EQ(cell.getQualityIndex(), t.quality);
        EXPECT_EQ(cell.isRealCell(), t.realCell);
        EXPECT_EQ(cell.isPrimitiv(), t.primitiv);
        // The second exchange restores the order, shown on b, which the first round did not check,
        // and the type must survive this pass too.
        CellFrame::exchangeKeepingFit(cell);
        EXPECT_EQ(vectorOf(cell, 1), b);
        EXPECT_EQ(cell.getBravaisType(), t.type);
    }
}

}  // namespace
