/*
 * Ranks a unit cell against 44 reduced-cell types and gives the Bravais lattice of each. kTypes
 * supplies sign, symmetry, centring, matrix and zero terms by type number. determineBravaisLattice
 * normalises the cell, builds candidates from its short lattice vectors and keeps, for each type,
 * the candidate whose conditions getQualityIndex finds least violated. determineReducedCellType
 * instead settles on a single type through equalities within the cell's tolerance. Both work on A,
 * B, C, the squared lengths of a, b, c, and on D, E, F, the dot products b·c, a·c and a·b.
 */
#include "krvcore/cell/LatticeSymmetry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/cell/UnitCellTest.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

enum Sign { SignI = 1, SignII = 2 };

// The 44 lattice characters of International Tables A, Table 9.2.5.1 (reduced-cell types),
// with the matrix that takes the reduced primitive cell to the conventional cell.
// Which of D, E, F the equations of a type set to zero.
enum Zeros { NoZero = 0, ZeroD = 1, ZeroE = 2, ZeroF = 4 };

// One row of kTypes. The determinant of T tells how many primitive cells the conventional cell
// holds: row 1, F-centred, gives 4 and row 2, R-centred, gives 3. zeros is a set of Zeros bits in
// which bit k stands for term k of (D, E, F), the same numbering as in kSignVariants.
struct ReducedCellType {
    Sign sign;
    LATTICE::LatticeSymmetry symmetry;
    LATTICE::CenteringType centring;
    int T[3][3];
    int zeros;
};

// Indexed by type number minus one, so the rows must stay in order. Sign and zeros must agree with
// the equations in getQualityIndex: row 36 has ZeroD | ZeroF because case 36 there asks for D = 0,
// E = -A/2 and F = 0. The order also carries the length conditions, which getQualityIndex picks by
// number range: 1 to 8, 9 to 17, 18 to 25 and the rest.
const ReducedCellType kTypes[44] = {
    /*  1 */ {SignI, LATTICE::Cubic, LATTICE::F, {{1, -1, 1}, {1, 1, -1}, {-1, 1, 1}}, NoZero},
    /*  2 */ {SignI, LATTICE::Rhombohedral, LATTICE::R, {{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}, NoZero},
    /*  3 */ {SignII, LATTICE::Cubic, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZeroD | ZeroE | ZeroF},
    /*  4 */ {SignII, LATTICE::Rhombohedral, LATTICE::R, {{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}, NoZero},
    /*  5 */ {SignII, LATTICE::Cubic, LATTICE::I, {{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}, NoZero},
    /*  6 */ {SignII, LATTICE::Tetragonal, LATTICE::I, {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}, NoZero},
    /*  7 */ {SignII, LATTICE::Tetragonal, LATTICE::I, {{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}, NoZero},
    /*  8 */ {SignII, LATTICE::Orthorhombic, LATTICE::I, {{-1, -1, 0}, {-1, 0, -1}, {0, -1, -1}}, NoZero},
    /*  9 */ {SignI, LATTICE::Rhombohedral, LATTICE::R, {{1, 0, 0}, {-1, 1, 0}, {-1, -1, 3}}, NoZero},
    /* 10 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{1, 1, 0}, {1, -1, 0}, {0, 0, -1}}, NoZero},
    /* 11 */ {SignII, LATTICE::Tetragonal, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZeroD | ZeroE | ZeroF},
    /* 12 */ {SignII, LATTICE::Hexagonal, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZeroD | ZeroE},
    /* 13 */ {SignII, LATTICE::Orthorhombic, LATTICE::C, {{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}, ZeroD | ZeroE},
    /* 14 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}, NoZero},
    /* 15 */ {SignII, LATTICE::Tetragonal, LATTICE::I, {{1, 0, 0}, {0, 1, 0}, {1, 1, 2}}, ZeroF},
    /* 16 */ {SignII, LATTICE::Orthorhombic, LATTICE::F, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 2}}, NoZero},
    /* 17 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{1, -1, 0}, {-1, -1, 0}, {-1, 0, -1}}, NoZero},
    /* 18 */ {SignI, LATTICE::Tetragonal, LATTICE::I, {{0, -1, 1}, {1, -1, -1}, {1, 0, 0}}, NoZero},
    /* 19 */ {SignI, LATTICE::Orthorhombic, LATTICE::I, {{-1, 0, 0}, {0, -1, 1}, {-1, 1, 1}}, NoZero},
    /* 20 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{0, 1, 1}, {0, 1, -1}, {-1, 0, 0}}, NoZero},
    /* 21 */ {SignII, LATTICE::Tetragonal, LATTICE::P, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, ZeroD | ZeroE | ZeroF},
    /* 22 */ {SignII, LATTICE::Hexagonal, LATTICE::P, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, ZeroE | ZeroF},
    /* 23 */ {SignII, LATTICE::Orthorhombic, LATTICE::C, {{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}, ZeroE | ZeroF},
    /* 24 */ {SignII, LATTICE::Rhombohedral, LATTICE::R, {{1, 2, 1}, {0, -1, 1}, {1, 0, 0}}, NoZero},
    /* 25 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}, NoZero},
    /* 26 */ {SignI, LATTICE::Orthorhombic, LATTICE::F, {{1, 0, 0}, {-1, 2, 0}, {-1, 0, 2}}, NoZero},
    /* 27 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{-1, 2, 0}, {-1, 0, 0}, {0, -1, 1}}, NoZero},
    /* 28 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{-1, 0, 0}, {-1, 0, 2}, {0, 1, 0}}, NoZero},
    /* 29 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{1, 0, 0}, {1, -2, 0}, {0, 0, -1}}, NoZero},
    /* 30 */ {SignI, LATTICE::Monoclinic, LATTICE::C, {{0, 1, 0}, {0, 1, -2}, {-1, 0, 0}}, NoZero},
    /* 31 */ {SignI, LATTICE::Triclinic, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, NoZero},
    /* 32 */ {SignII, LATTICE::Orthorhombic, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZeroD | ZeroE | ZeroF},
    /* 33 */ {SignII, LATTICE::Monoclinic, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZeroD | ZeroF},
    /* 34 */ {SignII, LATTICE::Monoclinic, LATTICE::P, {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, ZeroD | ZeroE},
    /* 35 */ {SignII, LATTICE::Monoclinic, LATTICE::P, {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}, ZeroE | ZeroF},
    /* 36 */ {SignII, LATTICE::Orthorhombic, LATTICE::C, {{1, 0, 0}, {-1, 0, -2}, {0, 1, 0}}, ZeroD | ZeroF},
    /* 37 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{1, 0, 2}, {1, 0, 0}, {0, 1, 0}}, ZeroF},
    /* 38 */ {SignII, LATTICE::Orthorhombic, LATTICE::C, {{-1, 0, 0}, {1, 2, 0}, {0, 0, -1}}, ZeroD | ZeroE},
    /* 39 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{-1, -2, 0}, {-1, 0, 0}, {0, 0, -1}}, ZeroE},
    /* 40 */ {SignII, LATTICE::Orthorhombic, LATTICE::C, {{0, -1, 0}, {0, 1, 2}, {-1, 0, 0}}, ZeroE | ZeroF},
    /* 41 */ {SignII, LATTICE::Monoclinic, LATTICE::C, {{0, -1, -2}, {0, -1, 0}, {-1, 0, 0}}, ZeroF},
    /* 42 */ {SignII, LATTICE::Orthorhombic, LATTICE::I, {{-1, 0, 0}, {0, -1, 0}, {1, 1, 2}}, ZeroF},
    /* 43 */ {SignII, LATTICE::Monoclinic, LATTICE::I, {{-1, 0, 0}, {-1, -1, -2}, {0, -1, 0}}, NoZero},
    /* 44 */ {SignII, LATTICE::Triclinic, LATTICE::P, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, NoZero},
};

// Guards the n - 1 index into kTypes wherever the number comes from a caller.
bool validType(int n)
{
    return n >= 1 && n <= 44;
}

// Candidate vectors and cells may differ from the reduced cell by this fraction (2 %).
constexpr double kCandidateTolerance = 0.02;

// Sign variants of a cell: two of its vectors turned round, which keeps the hand of the cell and
// turns the signs of two of D, E, F. Variant k keeps term k of (D, E, F) and turns the others.
const int kSignVariants[3][3][3] = {
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},   // b and c turned: D kept
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // a and c turned: E kept
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // a and b turned: F kept
};
// A right angle measured up to this far off 90 degrees is ordinary in measured data; the dot
// product of its two vectors then lies within |u| |w| sin(3 degrees) of zero.
const double kRightAngleNoise = std::sin(3.0 * 3.14159265358979323846 / 180.0);

void logWarning(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Warning, KRV::Information);
}

}  // namespace

// The enum value is the index, so the texts must stay in the order of the enumeration: 7 gives hR.
// A value outside 0 to 14, which a cast from a number can produce, gets the error text instead of
// a read outside the array.
std::string LatticeSymmetry::toStr(LATTICE::BravaisTypes type)
{
    static const char* const texts[] = {"no Bravais Type", "cP", "cI", "cF", "tP", "tI", "hP", "hR",
                                        "oP",              "oI", "oC", "oF", "mP", "mC", "aP"};
    if (type < 0 || type > 14)
        return "error Bravais Type";
    return texts[type];
}

std::string LatticeSymmetry::toStr(LATTICE::CenteringType type)
{
    static const char* const texts[] = {"no Centering Type", "P", "I", "F", "R", "C"};
    if (type < 0 || type > 5)
        return "error Centering Type";
    return texts[type];
}

std::string LatticeSymmetry::toStr(LATTICE::LatticeSymmetry type)
{
    static const char* const texts[] = {"no Lattice Symmetry", "Cubic",      "Rhombohedral", "Tetragonal",
                                        "Orthorhombic",        "Monoclinic", "Hexagonal",    "Triclinic"};
    if (type < 0 || type > 7)
        return "error Lattice Symmetry";
    return texts[type];
}

// The reverse of toStr, by trying the texts of 1 to 14 in turn. The match is exact, upper and
// lower case included; any other text, that of value 0 too, gives NoBravaisType.
LATTICE::BravaisTypes LatticeSymmetry::toBravaisType(std::string s)
{
    for (int t = 1; t <= 14; ++t)
        if (toStr(static_cast<LATTICE::BravaisTypes>(t)) == s)
            return static_cast<LATTICE::BravaisTypes>(t);
    return LATTICE::NoBravaisType;
}

// A number outside 1 to 44 gives NoLatticeSymmetry, which getBravaisType(int) turns into
// NoBravaisType through its default branch.
LATTICE::LatticeSymmetry LatticeSymmetry::getLatticeSymmetry(int n)
{
    return validType(n) ? kTypes[n - 1].symmetry : LATTICE::NoLatticeSymmetry;
}

LATTICE::CenteringType LatticeSymmetry::getCentering(int n)
{
    return validType(n) ? kTypes[n - 1].centring : LATTICE::NoCenteringType;
}

LATTICE::BravaisTypes LatticeSymmetry::getBravaisType(int n)
{
    switch (getLatticeSymmetry(n)) {
    case LATTICE::Cubic:
        switch (getCentering(n)) {
        case LATTICE::P: return LATTICE::cP;
        case LATTICE::I: return LATTICE::cI;
        case LATTICE::F: return LATTICE::cF;
        default: return LATTICE::NoBravaisType;
        }
    case LATTICE::Rhombohedral: return getCentering(n) == LATTICE::R ? LATTICE::hR : LATTICE::NoBravaisType;
    case LATTICE::Tetragonal:
        switch (getCentering(n)) {
        case LATTICE::P: return LATTICE::tP;
        case LATTICE::I: return LATTICE::tI;
        default: return LATTICE::NoBravaisType;
        }
    case LATTICE::Orthorhombic:
        switch (getCentering(n)) {
        case LATTICE::P: return LATTICE::oP;
        case LATTICE::I: return LATTICE::oI;
        case LATTICE::F: return LATTICE::oF;
        case LATTICE::C: return LATTICE::oC;
        default: return LATTICE::NoBravaisType;
        }
    case LATTICE::Monoclinic:
        switch (getCentering(n)) {
        case LATTICE::P: return LATTICE::mP;
        case LATTICE::C: return LATTICE::mC;
        default: return LATTICE::NoBravaisType;  // monoclinic I has no Bravais value of its own
        }
    case LATTICE::Hexagonal: return getCentering(n) == LATTICE::P ? LATTICE::hP : LATTICE::NoBravaisType;
    case LATTICE::Triclinic: return getCentering(n) == LATTICE::P ? LATTICE::aP : LATTICE::NoBravaisType;
    default: return LATTICE::NoBravaisType;
    }
}

// Copies the matrix of type n into T. For an invalid number T stays as it came in, so a caller
// that does not check n must fill it beforehand.
void LatticeSymmetry::getTransformationMatrix(int n, int T[3][3])
{
    if (!validType(n)) {
        logWarning("Cell type has to be between 1 and 44");
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            T[r][c] = kTypes[n - 1].T[r][c];
}

// True when the cell meets the main conditions, at once or after normalising. The normalisation
// works on the caller's cell, so the cell can come back changed even when the answer is false. A
// cell whose getType() is 0 is turned down untouched. The cell must not be null.
bool LatticeSymmetry::checkCell(UnitCell* cell)
{
    if (cell->getType() == 0)
        return false;
    UnitCellTest test;
    if (test.fulfillMainConditions(cell))
        return true;
    cell->normalize();
    return test.fulfillMainConditions(cell);
}

int LatticeSymmetry::determineReducedCellType(UnitCell* cell)
{
    if (!checkCell(cell))
        return 0;
    if (cell->getType() == 2)
        return 0;
    // Read only after checkCell, which may have normalised the cell and so changed these values.
    const double A = cell->getA(), B = cell->getB(), C = cell->getC();
    const double D = cell->getD(), E = cell->getE(), F = cell->getF();
    // Equality here is the cell's own, within its tolerance, as measured values hardly ever agree
    // exactly.
    auto eq = [cell](double x, double y) { return cell->eq(x, y); };
    if (eq(A, B) && eq(B, C)) {
        if (eq(D, A / 2) && eq(E, A / 2) && eq(F, A / 2))
            return 1;
        if (eq(E, D) && eq(F, D))
            return 2;
    }
    // A cell with A = B = C that matched neither type above falls through to this block and to the
    // next, because A = B and B = C hold for it as well.
    if (eq(A, B)) {
        if (eq(D, A / 2) && eq(E, A / 2) && eq(F, A / 2))
            return 9;
        if (eq(E, D))
            return 10;
    }
    if (eq(B, C)) {
        if (eq(D, A / 4) && eq(E, A / 2) && eq(F, A / 2))
            return 18;
        if (eq(E, A / 2) && eq(F, A / 2))
            return 19;
        if (eq(F, E))
            return 20;
    }
    // From here on no two lengths need to be equal. Type 26 goes before 27, whose two equations it
    // also fulfils: A = 8 with D = 2 and E = F = 4 would match both.
    if (eq(D, A / 4) && eq(E, A / 2) && eq(F, A / 2))
        return 26;
    if (eq(E, A / 2) && eq(F, A / 2))
        return 27;
    if (eq(E, A / 2) && eq(F, 2 * D))
        return 28;
    if (eq(E, 2 * D) && eq(F, A / 2))
        return 29;
    if (eq(D, B / 2) && eq(F, 2 * E))
        return 30;
    return 31;
}

// Goes through determineReducedCellType, so the caller's cell may be normalised on the way.
LATTICE::BravaisTypes LatticeSymmetry::getBravaisType(UnitCell* cell)
{
    const int n = determineReducedCellType(cell);
    return n == 0 ? LATTICE::NoBravaisType : getBravaisType(n);
}

// Penalty for lengths out of the order A <= B <= C, and 0 when they are in order. A = 5, B = 4, C
// = 6 costs 1.
double LatticeSymmetry::getNormalizedQualityIndex(double A, double B, double C)
{
    return std::max(0.0, A - B) + std::max(0.0, B - C);
}

// The inequalities of a Buerger-reduced cell; the sum condition of the sign-II cells is
// added by getQualityIndex only for those types.
double LatticeSymmetry::getReduzedQualityIndex(double A, double B, double D, double E, double F)
{
    // A term is 0 while twice the size of the dot product stays within the squared length it is
    // measured against, and grows with the excess after that: D = 5 with B = 9 costs 1.
    return std::max(0.0, 2 * std::fabs(D) - B) + std::max(0.0, 2 * std::fabs(E) - A) +
           std::max(0.0, 2 * std::fabs(F) - A);
}

// The misfit of A = B = C, asked of types 1 to 8. The four condition functions take the same three
// lengths so that getQualityIndex can call them alike; a length that a condition does not look at
// has no parameter name.
double LatticeSymmetry::getQualityIndexCondition1(double A, double B, double C)
{
    return std::fabs(A - B) + std::fabs(B - C);
}

double LatticeSymmetry::getQualityIndexCondition2(double A, double B, double)
{
    return std::fabs(A - B);
}

double LatticeSymmetry::getQualityIndexCondition3(double, double B, double C)
{
    return std::fabs(B - C);
}

// Types 26 to 44 put no equation on the lengths, so nothing is added for them.
double LatticeSymmetry::getQualityIndexCondition4(double, double, double)
{
    return 0.0;
}

// Adds the size of each term that is not positive: D = 3, E = -1, F = -2 costs 3. A term of
// exactly 0 adds nothing.
double LatticeSymmetry::getQualityIndexTypeI(double D, double E, double F)
{
    double q = 0.0;
    for (double v : {D, E, F})
        if (v <= 0.0)
            q -= v;
    return q;
}

// The counterpart for sign II: positive terms cost their own size, while zero and negative ones
// are free, so right angles cost nothing here.
double LatticeSymmetry::getQualityIndexTypeII(double D, double E, double F)
{
    double q = 0.0;
    for (double v : {D, E, F})
        if (v > 0.0)
            q += v;
    return q;
}

double LatticeSymmetry::getQualityIndexEqualCondition(double x, double y)
{
    return std::fabs(x - y);
}

// The tolerance is a share of y, so the arguments cannot be swapped: with 2 percent, x = 98 is
// near y = 100 (2 <= 2), but x = 100 is not near y = 98 (2 > 1.96). With a negative y and a
// positive percentage the limit is negative and nothing is near.
bool LatticeSymmetry::isNear(double x, double y, double percent)
{
    return std::fabs(x - y) <= y * percent / 100.0;
}

double LatticeSymmetry::getQualityIndex(UnitCell* cell, int n)
{
    return getQualityIndex(cell->getA(), cell->getB(), cell->getC(), cell->getD(), cell->getE(), cell->getF(), n);
}

// Sums how far the values miss the conditions of type n, 0 being a perfect fit. The sum is in
// squared lengths, so it compares types for one lattice, not lattices of different size. For A = B
// = C = 2 and D = E = F = 1, type 1 costs 0 and type 3 costs 8: 3 for the signs, 2 for the sum
// condition and 3 for terms that should be 0. An invalid n gives -1.0, below any true sum, so it
// must be ruled out before taking a minimum.
double LatticeSymmetry::getQualityIndex(double A, double B, double C, double D, double E, double F, int n)
{
    if (!validType(n))
        return -1.0;
    const bool signII = kTypes[n - 1].sign == SignII;

    double q = signII ? getQualityIndexTypeII(D, E, F) : getQualityIndexTypeI(D, E, F);
    q += getNormalizedQualityIndex(A, B, C) + getReduzedQualityIndex(A, B, D, E, F);
    // Niggli's condition 2(|D| + |E| + |F|) <= A + B holds for non-acute (sign II) cells only;
    // an all-acute cell such as the primitive cell of cF exceeds it by A.
    if (signII)
        q += std::max(0.0, 2 * (std::fabs(D) + std::fabs(E) + std::fabs(F)) - (A + B));

    // The bounds follow the grouping of the table by length equations: A = B = C, then A = B, then
    // B = C, then none. Moving a row across a bound changes what is asked of it.
    if (n <= 8)
        q += getQualityIndexCondition1(A, B, C);
    else if (n <= 17)
        q += getQualityIndexCondition2(A, B, C);
    else if (n <= 25)
        q += getQualityIndexCondition3(A, B, C);
    else
        q += getQualityIndexCondition4(A, B, C);

    auto same = [this](double x, double y) { return getQualityIndexEqualCondition(x, y); };
    // The misfit of 2|D + E + F| = A + B, an equation shared by several sign II types. The
    // primitive cell of a body-centred cubic lattice, A = B = C = 3 with D = E = F = -1, gives |6
    // - 6| = 0.
    const double X = same(2 * std::fabs(D + E + F), A + B);
    // One term per equation of the type's D, E, F conditions, in the order of the table.
    switch (n) {
    case 1: q += same(D, A / 2) + same(E, A / 2) + same(F, A / 2); break;
    case 2: q += same(E, D) + same(F, D); break;
    case 3: q += same(D, 0) + same(E, 0) + same(F, 0); break;
    case 4: q += same(E, D) + same(F, D); break;
    case 5: q += same(D, -A / 3) + same(E, -A / 3) + same(F, -A / 3); break;
    case 6: q += same(E, D) + X; break;
    case 7: q += same(F, E) + X; break;
    case 8: q += X; break;
    case 9: q += same(D, A / 2) + same(E, A / 2) + same(F, A / 2); break;
    case 10: q += same(E, D); break;
    case 11: q += same(D, 0) + same(E, 0) + same(F, 0); break;
    case 12: q += same(D, 0) + same(E, 0) + same(F, -A / 2); break;
    case 13: q += same(D, 0) + same(E, 0); break;
    case 14: q += same(E, D); break;
    case 15: q += same(D, -A / 2) + same(E, -A / 2) + same(F, 0); break;
    case 16: q += same(E, D) + X; break;
    case 17: q += X; break;
    case 18: q += same(D, A / 4) + same(E, A / 2) + same(F, A / 2); break;
    case 19: q += same(E, A / 2) + same(F, A / 2); break;
    case 20: q += same(F, E); break;
    case 21: q += same(D, 0) + same(E, 0) + same(F, 0); break;
    case 22: q += same(D, -B / 2) + same(E, 0) + same(F, 0); break;
    case 23: q += same(E, 0) + same(F, 0); break;
    case 24: q += same(E, -A / 3) + same(F, -A / 3) + X; break;
    case 25: q += same(F, E); break;
    case 26: q += same(D, A / 4) + same(E, A / 2) + same(F, A / 2); break;
    case 27: q += same(E, A / 2) + same(F, A / 2); break;
    case 28: q += same(E, A / 2) + same(F, 2 * D); break;
    case 29: q += same(E, 2 * D) + same(F, A / 2); break;
    case 30: q += same(D, B / 2) + same(F, 2 * E); break;
    case 31: break;
    case 32: q += same(D, 0) + same(E, 0) + same(F, 0); break;
    case 33: q += same(D, 0) + same(F, 0); break;
    case 34: q += same(D, 0) + same(E, 0); break;
    case 35: q += same(E, 0) + same(F, 0); break;
    case 36: q += same(D, 0) + same(E, -A / 2) + same(F, 0); break;
    case 37: q += same(E, -A / 2) + same(F, 0); break;
    case 38: q += same(D, 0) + same(E, 0) + same(F, -A / 2); break;
    case 39: q += same(E, 0) + same(F, -A / 2); break;
    case 40: q += same(D, -B / 2) + same(E, 0) + same(F, 0); break;
    case 41: q += same(D, -B / 2) + same(F, 0); break;
    case 42: q += same(D, -B / 2) + same(E, -A / 2) + same(F, 0); break;
    // Two equations at once. A = 4, B = 6, C = 8 with D = -2, E = -1, F = -2 meets both: 2 · 5 = 4
    // + 6 and |-4 - 2| = 6, so this cell costs 0 for type 43.
    case 43: q += X + same(std::fabs(2 * D + F), B); break;
    case 44: break;
    default: break;
    }
    return q;
}

// Fills results with 44 pairs, type n at index n - 1: the quality of the best candidate for that
// type, and a cell of its own. conventional, if given, gets the matching conventional cells at the
// same indexes. Pairs and cells are allocated here and pass to the caller. The order is by type,
// not by quality. The input cell is normalised in place. The early returns come before the lists
// are cleared, so a failed call leaves them as they were.
void LatticeSymmetry::determineBravaisLattice(UnitCell* cell, std::vector<std::pair<double, UnitCell*>*>* results,
                                              std::vector<UnitCell*>* conventional)
{
    if (!cell || !results) {
        KRVLogger::getInstance()->log("Error during determination of the lattice symmetry: no cell or no result list",
                                      KRV::Error, KRV::Information);
        return;
    }
    cell->normalize();
    // Read after the normalisation, like the lengths and base vectors that follow: they all have
    // to describe the same form of the cell.
    const int volume0 = cell->getVolume();
    const double A = cell->getA(), B = cell->getB(), C = cell->getC();
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);

    // Short lattice vectors of the lengths of the reduced cell: the zero combination never qualifies.
    std::vector<std::vector<double>> vectors;
    // Coefficients from -1 to 1 make 27 combinations. Whenever v qualifies so does -v, which has
    // the same length, hence triples of either hand turn up below.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                std::vector<double> v(3);
                for (int r = 0; r < 3; ++r)
                    v[r] = i * a[r] + j * b[r] + k * c[r];
                // A squared length, like A, B and C, so 2 % here is about 1 % in length: with A =
                // 100, values from 98 to 102 pass.
                const double s = BasicMath::Dot(v.data(), v.data());
                if (std::fabs(s - A) <= kCandidateTolerance * A || std::fabs(s - B) <= kCandidateTolerance * B ||
                    std::fabs(s - C) <= kCandidateTolerance * C)
                    vectors.push_back(v);
            }
    if (vectors.size() < 3) {
        logWarning("Not enought possible base vectors found during determination of the lattice symmetry");
        return;
    }

    std::vector<UnitCell*> candidates;
    const size_t count = vectors.size();
    // i < j < k takes each set of three vectors once. Without the zero vector at most 26 qualify,
    // so there are at most 2600 sets.
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j)
            for (size_t k = j + 1; k < count; ++k) {
                const double* vi = vectors[i].data();
                const double* vj = vectors[j].data();
                const double* vk = vectors[k].data();
                // A cell on the stack takes the two tests below, so that only triples that pass
                // them are allocated.
                UnitCell work(vi, vj, vk, cell->getPixelsize(), false, true, LATTICE::aP);
                // A flat triple is no cell, even when the truncated input volume is 0 as well.
                if (work.eq(work.getDeterminant(), 0.0))
                    continue;
                // Three short vectors can also span a multiple of the primitive cell, which is
                // only a sublattice and no candidate. With a volume of 1000, cells from 980 to
                // 1020 are accepted.
                if (std::abs(work.getVolume() - volume0) > kCandidateTolerance * volume0)
                    continue;
                // The candidates stay with this method: the reported cells are copies, and the
                // last loop deletes the originals.
                UnitCell* candidate =
                    new UnitCell(vi, vj, vk, cell->getPixelsize(), cell->isRealCell(), true, LATTICE::aP);
                candidate->normalize();
                candidates.push_back(candidate);
            }
    if (candidates.empty()) {
        logWarning("Not enought cells found during determination of the lattice symmetry");
        return;
    }

    // The normalisation chooses the all-acute or the all-obtuse form by the signs of D, E and F.
    // A term that lies within the noise of zero (a right angle measured a little off 90 degrees)
    // then decides that form by chance, and each type of the other form pays about |E| + |F| for
    // it. So a type whose equations set such a term to zero is also measured on the sign variant
    // that keeps the term and turns the other two, which is the other form. A term within the
    // cell's tolerance already counts as zero in the normalisation (exact right angles), which
    // picks the form the table expects; types that do not want the term zero take its sign as it
    // was measured.
    const auto variantsOf = [](const UnitCell* c) {
        const double terms[3] = {c->getD(), c->getE(), c->getF()};
        const double lengths[3] = {c->getLengthOfB() * c->getLengthOfC(), c->getLengthOfA() * c->getLengthOfC(),
                                   c->getLengthOfA() * c->getLengthOfB()};
        std::vector<int> variants;
        // With b and c both 10 long and 88 degrees apart, D is 3.49 and the limit 100 · sin(3°) =
        // 5.23, so D counts as noise, provided 2D exceeds the cell's tolerance. At 85 degrees D is
        // 8.72 and its sign is taken as real.
        for (int k = 0; k < 3; ++k)
            if (std::fabs(2 * terms[k]) > c->getEps() && std::fabs(terms[k]) <= kRightAngleNoise * lengths[k])
                variants.push_back(k);
        return variants;
    };
    // Kept at the same index as the candidate. The variants do not depend on the type, so they are
    // worked out once and not again for each of the 44.
    std::vector<std::vector<int>> variants;
    for (const UnitCell* candidate : candidates)
        variants.push_back(variantsOf(candidate));

    // clear() drops the pointers without deleting what they point to, so a caller that reuses its
    // lists has to free their contents first.
    results->clear();
    if (conventional)
        conventional->clear();
    // Every type gets an entry, however badly it fits; the choice among them by quality is left to
    // the caller.
    for (int n = 1; n <= 44; ++n) {
        double bestQuality = DBL_MAX;
        std::size_t best = 0;
        int bestVariant = -1;
        bool found = false;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const UnitCell* c = candidates[i];
            const double A = c->getA(), B = c->getB(), C = c->getC(), D = c->getD(), E = c->getE(), F = c->getF();
            double q = getQualityIndex(A, B, C, D, E, F, n);
            int variant = -1;
            // 1 << k is the Zeros bit of term k, so a variant is tried only for types whose
            // equations set that term to zero.
            for (int k : variants[i]) {
                if (!(kTypes[n - 1].zeros & (1 << k)))
                    continue;
                // For A = 100, B = 110, C = 120 and D = 2, E = 30, F = 1, type 33 (D = F = 0)
                // costs 33 for the signs and 3 for its equations, 36 in all. Keeping D gives (2,
                // -30, -1) and 2 + 3 = 5; keeping F gives (-2, -30, 1) and 1 + 3 = 4, so variant 2
                // is chosen.
                const double s[3] = {k == 0 ? D : -D, k == 1 ? E : -E, k == 2 ? F : -F};
                const double qk = getQualityIndex(A, B, C, s[0], s[1], s[2], n);
                // Strictly better only: on a tie the cell keeps the signs it was measured with.
                if (qk < q) {
                    q = qk;
                    variant = k;
                }
            }
            // Of equally good candidates the first one found stays. A not-a-number quality fails
            // this comparison and is passed over.
            if (q < bestQuality) {
                bestQuality = q;
                best = i;
                bestVariant = variant;
                found = true;
            }
        }
        if (!found)
            bestVariant = -1;  // only when every quality is NaN: the first candidate as it is
        // Turns the copy into the sign variant that was scored, so that the reported cell belongs
        // to the reported quality. The case number has to be set before
        // transformIntoConventionalCell, which takes no argument that would tell it the type.
        auto settle = [&](UnitCell* copy) {
            if (bestVariant >= 0)
                copy->transform(kSignVariants[bestVariant]);
            copy->setBravaisType(getBravaisType(n));
            copy->setQualityIndex(bestQuality);
            copy->setCellCase(n);
        };
        // The candidates come in either hand, and a case matrix of negative determinant turns the
        // hand once more: every cell reported is turned right-handed, here, where all of them are made.
        UnitCell* copy = new UnitCell(candidates[best]);
        settle(copy);
        copy->turnRightHanded();
        results->push_back(new std::pair<double, UnitCell*>(bestQuality, copy));
        if (conventional) {
            // A second copy of the same candidate, because the transformation changes the cell in
            // place and results has to keep the primitive one.
            UnitCell* conv = new UnitCell(candidates[best]);
            settle(conv);
            conv->transformIntoConventionalCell();
            conv->turnRightHanded();
            conventional->push_back(conv);
        }
    }
    for (UnitCell* candidate : candidates)
        delete candidate;
}

// Writes the contents of the type table as a single log message: first the matrices, then the
// texts for Bravais type, symmetry and centring by number. The last three go through the lookup
// methods, so the message also shows how these read the table.
void LatticeSymmetry::printAllForTesting()
{
    std::string text = " \n \nLATTICE SYMMETRY ANGABEN TEST\n \n \n- Transformationsmatrizen:\n \n";
    for (int n = 1; n <= 44; ++n) {
        text += " \nNr.: " + numberToString(n) + "\n";
        for (const auto& row : kTypes[n - 1].T)
            text += numberToString(row[0]) + " " + numberToString(row[1]) + " " + numberToString(row[2]) + "\n";
        text += " \n";
    }
    // A generic lambda, since each of the three calls passes a different lambda type as textOf. It
    // appends to text by reference, so the order of the calls is the order in the message.
    auto list = [&](const char* heading, auto textOf) {
        text += " \n \n";
        text += heading;
        text += "\n";
        for (int n = 1; n <= 44; ++n)
            text += " \nNr.: " + numberToString(n) + "   " + textOf(n) + "\n";
    };
    list("- Bravais types ", [this](int n) { return toStr(getBravaisType(n)); });
    list("- Lattice Symmetry ", [this](int n) { return toStr(getLatticeSymmetry(n)); });
    list("- Centering ", [this](int n) { return toStr(getCentering(n)); });
    text += " \n \n";
    KRVLogger::getInstance()->log(text, KRV::Normal, KRV::Information);
}
