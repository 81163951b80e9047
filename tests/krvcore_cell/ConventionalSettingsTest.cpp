// The conventional settings of a lattice come out the same from any primitive basis of it, and the
// list keeps only the candidates that lie close to the best.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CellTestSupport.h"
#include "NiggliCellMatch.h"
#include "krvcore/cell/ConventionalSettings.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"

namespace {

using Matrix = double[3][3];

// One lattice of each Bravais type by its conventional real cell (Angstrom, degrees) and a lattice
// character whose matrix turns a primitive cell of it into that cell (the identity for a primitive
// lattice); the seed of its orientation.
struct Crystal {
    CentredLattice lattice;
    std::uint32_t orientation;
};

// Each row gives name, lattice character, type, lattice points per cell, three lengths, three
// angles and the reflection condition. The condition is null where the multiplicity is 1, because
// a primitive cell rules out no reflection.
const Crystal kCrystals[] = {
    {{"aP", 31, LATTICE::aP, 1, 5.0, 6.0, 7.0, 80.0, 85.0, 75.0, nullptr}, 101u},
    {{"mP", 33, LATTICE::mP, 1, 5.0, 6.0, 7.0, 90.0, 100.0, 90.0, nullptr}, 102u},
    {{"mC", 10, LATTICE::mC, 2, 7.0, 5.0, 6.0, 90.0, 104.0, 90.0, cCentred}, 103u},
    {{"oP", 32, LATTICE::oP, 1, 5.0, 6.0, 7.0, 90.0, 90.0, 90.0, nullptr}, 104u},
    {{"oC", 13, LATTICE::oC, 2, 4.0, 6.0, 5.0, 90.0, 90.0, 90.0, cCentred}, 105u},
    {{"oI", 19, LATTICE::oI, 2, 4.0, 6.0, 5.0, 90.0, 90.0, 90.0, bodyCentred}, 106u},
    {{"oF", 26, LATTICE::oF, 4, 7.9, 10.3, 12.1, 90.0, 90.0, 90.0, faceCentred}, 3u},
    {{"tP", 11, LATTICE::tP, 1, 5.0, 5.0, 7.0, 90.0, 90.0, 90.0, nullptr}, 108u},
    {{"tI", 18, LATTICE::tI, 2, 4.0, 4.0, 7.0, 90.0, 90.0, 90.0, bodyCentred}, 109u},
    {{"hP", 12, LATTICE::hP, 1, 5.0, 5.0, 7.0, 90.0, 90.0, 120.0, nullptr}, 110u},
    {{"hR", 9, LATTICE::hR, 3, 5.0, 5.0, 13.0, 90.0, 90.0, 120.0, rhombohedralObverse}, 111u},
    {{"cP", 3, LATTICE::cP, 1, 5.0, 5.0, 5.0, 90.0, 90.0, 90.0, nullptr}, 112u},
    {{"cI", 5, LATTICE::cI, 2, 5.0, 5.0, 5.0, 90.0, 90.0, 90.0, bodyCentred}, 113u},
    {{"cF", 1, LATTICE::cF, 4, 5.0, 5.0, 5.0, 90.0, 90.0, 90.0, faceCentred}, 114u},
};

// A Matrix parameter is really a pointer to rows, so assigning one to the other would copy no
// numbers.
void copyRows(const Matrix from, Matrix to)
{
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            to[r][k] = from[r][k];
}

// Whether the cell is the crystal's conventional cell in one of its settings.
bool sameConventionalCell(const UnitCell& cell, const CentredLattice& crystal)
{
    // Only lengths and angles are passed on, so the orientation of the cell in space plays no part
    // in the match.
    const double lengths[3] = {cell.getLengthOfA(), cell.getLengthOfB(), cell.getLengthOfC()};
    const double angles[3] = {cell.getAlpha(), cell.getBeta(), cell.getGamma()};
    return sameConventionalCell(lengths, angles, crystal);
}

// Text for the failure message; the streamed operands of an EXPECT are evaluated only when it
// fails.
std::string described(const std::vector<std::unique_ptr<UnitCell>>& cells)
{
    std::string all;
    for (const auto& c : cells)
        all += LatticeSymmetry::toStr(c->getBravaisType()) + ": " + c->getCellInformationAsString() + "\n";
    return all;
}

// The parameter is an index into kCrystals.
class ConventionalSettingsOfEveryBasis : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ConventionalSettingsOfEveryBasis, OfferTheCrystalsTypeWithItsCell)
{
    const CentredLattice& crystal = kCrystals[GetParam()].lattice;
    double R[3][3], primitive[3][3], niggli[3][3];
    // The basis is turned away from the coordinate axes, so a result cannot depend on vectors that
    // happen to lie along x, y or z.
    rotationFromSeed(kCrystals[GetParam()].orientation, R);
    rotateRows(R, sentLattice(crystal).reduced, primitive);
    {
        // The reduction changes its cell in place, so it gets a temporary one. Its vectors are
        // kept in niggli, while primitive stays unreduced for use as a starting basis of its own.
        UnitCell reduced = cellOfRows(primitive);
        ASSERT_TRUE(NiggliReduction().niggliReduction(&reduced, 0));
        reduced.getBase(niggli[0], niggli[1], niggli[2]);
    }
    // Adds or subtracts one basis vector to or from another, which keeps both the lattice and the
    // volume: withSum(2, 0, 1.0, out) gives a, b, c + a. Each call starts again from the Niggli
    // rows, so the changes do not pile up.
    const auto withSum = [&](int replaced, int added, double sign, Matrix out) {
        copyRows(niggli, out);
        for (int k = 0; k < 3; ++k)
            out[replaced][k] += sign * niggli[added][k];
    };
    double cPlusA[3][3], aPlusB[3][3], bMinusC[3][3];
    withSum(2, 0, 1.0, cPlusA);
    withSum(0, 1, 1.0, aPlusB);
    withSum(1, 2, -1.0, bMinusC);
    // The program holds the cells of the data sets as reciprocal cells in pixels.
    const auto reciprocalOf = [](const Matrix rows) {
        double r[3][3];
        dualRows(rows, r);
        for (auto& row : r)
            for (double& x : row)
                x *= 40.0;
        // The vectors are 40 times the dual, that is 40 pixels per 1/Angstrom, and the scale is
        // divided by 40 to match. The two factors cancel, so the real cell still comes out in
        // Angstrom. The flags mark the cell as reciprocal and primitive.
        return UnitCell(r[0], r[1], r[2], 1e10 / 40.0, false, true, LATTICE::aP);
    };

    struct Given {
        const char* what;
        UnitCell cell;
    };
    // All of these span the same lattice, so the same conventional cell must turn up for each of
    // them.
    const Given givens[] = {
        {"the Niggli cell", cellOfRows(niggli)},
        {"a primitive cell of the lattice character", cellOfRows(primitive)},
        {"the Niggli cell with c + a for c", cellOfRows(cPlusA)},
        {"the Niggli cell with a + b for a", cellOfRows(aPlusB)},
        {"the Niggli cell with b - c for b", cellOfRows(bMinusC)},
        {"the reciprocal form of the Niggli cell with b - c for b", reciprocalOf(bMinusC)},
    };
    for (const Given& given : givens) {
        SCOPED_TRACE(given.what);
        // Copied before the call, so that the last check can show that the given cell was not
        // changed.
        const UnitCell before(given.cell);
        const std::vector<std::unique_ptr<UnitCell>> settings = conventionalSettings(given.cell);
        ASSERT_FALSE(settings.empty());
        // One candidate has to match in both type and cell. Other entries may be of other types,
        // since a lattice can also be described with lower symmetry.
        const auto own = std::find_if(settings.begin(), settings.end(), [&](const std::unique_ptr<UnitCell>& c) {
            return c->getBravaisType() == crystal.type && sameConventionalCell(*c, crystal);
        });
        EXPECT_NE(own, settings.end()) << "no cell of the crystal's type " << crystal.name << " with its cell:\n"
                                       << described(settings);
        // This holds for the reciprocal input too: the settings are handed out as real cells.
        for (const auto& c : settings)
            EXPECT_TRUE(c->isRealCell());
        EXPECT_EQ(given.cell.getCellInformationAsString(), before.getCellInformationAsString()) << "left as given";
    }
}

// The range follows the size of the table, so a new row gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(BravaisTypes, ConventionalSettingsOfEveryBasis, ::testing::Range(0, int(std::size(kCrystals))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The lattice name becomes part of the test name, so names in the
                             // table must be unique and made of letters, digits or underscores.
                             return std::string(kCrystals[info.param].lattice.name);
                         });

namespace {

// Returns a new cell that the caller must delete. The vectors are the same for each candidate and
// suit the type oP, so the primitive flag alone decides whether it fits.
UnitCell* candidate(double quality, bool fits)
{
    const double a[3] = {5, 0, 0}, b[3] = {0, 6, 0}, c[3] = {0, 0, 7};
    auto* cell = new UnitCell(a, b, c, 1.0, true, true, LATTICE::aP);
    cell->setPrimitiv(!fits);
    cell->setBravaisType(LATTICE::oP);
    cell->setQualityIndex(quality);
    return cell;
}

}  // namespace

TEST(ConventionalSettings, AreAcceptedWhileEachLiesLessThan25AboveTheLast)
{
    struct Case {
        std::vector<std::pair<double, bool>> candidates;
        std::vector<double> accepted;
    };
    // In the first case the steps are 20, 20 and 26, so 66 is refused although 40 was accepted. A
    // step of exactly 25 is refused as well. In the fourth case 30 is measured from 0, not from
    // the skipped 20.
    const std::vector<Case> cases = {
        {{{0, true}, {20, true}, {40, true}, {66, true}}, {0, 20, 40}},
        {{{0, true}, {26, true}}, {0}},
        {{{0, true}, {25, true}}, {0}},
        // A candidate that does not fit is skipped and does not move the reference.
        {{{0, true}, {20, false}, {30, true}}, {0}},
        {{{0, true}, {20, false}, {24, true}, {45, true}}, {0, 24, 45}},
        {{{5, false}, {10, true}}, {10}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<UnitCell>> owned;
        std::vector<UnitCell*> list;
        for (const auto& q : c.candidates) {
            // owned keeps the candidates alive through the checks; list only borrows them.
            owned.emplace_back(candidate(q.first, q.second));
            list.push_back(owned.back().get());
        }
        std::vector<double> qualities;
        for (const auto& a : acceptedSettings(list)) {
            qualities.push_back(a->getQualityIndex());
            // The result owns its cells. If it held a candidate itself, that cell would be deleted
            // twice, once here and once by owned.
            EXPECT_TRUE(std::find(list.begin(), list.end(), a.get()) == list.end()) << "a copy, not the candidate";
        }
        // Exact comparison works because the qualities are small whole numbers that are carried
        // over without arithmetic. It checks the order as well.
        EXPECT_EQ(qualities, c.accepted);
    }
}
