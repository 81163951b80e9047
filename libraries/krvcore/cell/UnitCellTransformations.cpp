// Normal form (steps N1 to N4) and the base transformations of UnitCell.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"

namespace {
// A normalisation that float noise keeps flipping stops here.
constexpr int kMaxNormalizeSteps = 1000;
}  // namespace

void UnitCell::updateOrientationMatrix(int m11, int m12, int m13, int m21, int m22, int m23, int m31,
                                       int m32, int m33)
{
    const int m[3][3] = {{m11, m12, m13}, {m21, m22, m23}, {m31, m32, m33}};
    BasicMath::MatrixProduct(m_base, m, m_base);
}

// Steps 1 and 2 of Krivy & Gruber (1976): order A <= B <= C.
void UnitCell::n1_action()
{
    std::swap(m_A, m_B);
    std::swap(m_D, m_E);
    updateOrientationMatrix(0, -1, 0, -1, 0, 0, 0, 0, -1);
}

void UnitCell::n2_action()
{
    std::swap(m_B, m_C);
    std::swap(m_E, m_F);
    updateOrientationMatrix(-1, 0, 0, 0, 0, -1, 0, -1, 0);
}

// Step 3 of Krivy & Gruber: all off-diagonal values positive.
void UnitCell::n3_true_action()
{
    const int i = 2 * m_D < -m_eps ? -1 : 1;
    const int j = 2 * m_E < -m_eps ? -1 : 1;
    const int k = 2 * m_F < -m_eps ? -1 : 1;
    updateOrientationMatrix(i, 0, 0, 0, j, 0, 0, 0, k);
    m_D = std::fabs(m_D);
    m_E = std::fabs(m_E);
    m_F = std::fabs(m_F);
}

// Step 4 of Krivy & Gruber: all off-diagonal values non-positive; a zero value takes the
// sign flip that keeps the determinant of the step positive.
void UnitCell::n3_false_action()
{
    int f[3] = {1, 1, 1};
    int marked = -1;
    const double values[3] = {2 * m_D, 2 * m_E, 2 * m_F};
    for (int n = 0; n < 3; ++n) {
        if (values[n] - m_eps > 0)
            f[n] = -1;
        else if (values[n] >= -m_eps)
            marked = n;
    }
    if (f[0] * f[1] * f[2] < 0) {
        if (marked >= 0)
            f[marked] = -1;
        else
            KRVLogger::getInstance()->log("Error during normalisation of the unit cell.", KRV::Error,
                                          KRV::Information);
    }
    updateOrientationMatrix(f[0], 0, 0, 0, f[1], 0, 0, 0, f[2]);
    m_D = -std::fabs(m_D);
    m_E = -std::fabs(m_E);
    m_F = -std::fabs(m_F);
}

bool UnitCell::normalizeStep()
{
    if (gt(m_A, m_B) || (eq(m_A, m_B) && gt(std::fabs(2 * m_D), std::fabs(2 * m_E))))
        n1_action();
    if (gt(m_B, m_C) || (eq(m_B, m_C) && gt(std::fabs(2 * m_E), std::fabs(2 * m_F)))) {
        n2_action();
        return true;
    }
    int positive = 0, zero = 0;
    for (double v : {2 * m_D, 2 * m_E, 2 * m_F}) {
        if (v - m_eps > 0)
            ++positive;
        else if (v >= -m_eps)
            ++zero;
    }
    if (positive == 3 || (positive == 1 && zero == 0))
        n3_true_action();
    else
        n3_false_action();
    return false;
}

void UnitCell::normalize()
{
    for (int n = 0; n < kMaxNormalizeSteps && normalizeStep(); ++n) {
    }
    update(false);
}

void UnitCell::transform(const int T[3][3])
{
    BasicMath::MatrixProduct(m_base, T, m_base);
    update(true);
}

void UnitCell::transform(const double T[3][3])
{
    BasicMath::MatrixProduct(m_base, T, m_base);
    update(true);
}

namespace {
// The right-hand factor of the base that turns a cell of the given case between its reduced primitive
// and its conventional setting. Row r of T gives conventional real vector r in the reduced ones, so a
// real base takes T's transpose towards the conventional cell. The case names the real lattice's type
// on a reciprocal cell too (getReciprocalCell copies it), and reciprocal vectors change with the
// inverse transpose of the real change (a*.a = 1 on both sides): T^-1 towards the conventional cell,
// T itself back to the primitive one.
bool caseMatrix(int cellCase, bool realCell, bool toConventional, double M[3][3])
{
    int T[3][3];
    LatticeSymmetry().getTransformationMatrix(cellCase, T);
    double oriented[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            oriented[r][c] = realCell ? T[c][r] : T[r][c];
    if (realCell == toConventional) {
        std::copy(&oriented[0][0], &oriented[0][0] + 9, &M[0][0]);
        return true;
    }
    return BasicMath::Invert(oriented, M);  // every matrix of the table has a determinant of 1 to 4
}
}  // namespace

bool UnitCell::changeSettingKeepingFit(bool toConventional)
{
    double M[3][3];
    if (!caseMatrix(m_cellCase, m_realCell, toConventional, M))
        return false;
    const double quality = m_qualityIndex;
    const int cellCase = m_cellCase;
    const LATTICE::BravaisTypes type = m_bravaisType;
    BasicMath::MatrixProduct(m_base, M, m_base);
    update(false);
    m_qualityIndex = quality;
    m_cellCase = cellCase;
    m_bravaisType = type;
    m_primitiv = !toConventional;
    return true;
}

bool UnitCell::transformIntoConventionalCell()
{
    if (m_cellCase == 0)
        return false;
    return changeSettingKeepingFit(true);
}

bool UnitCell::transformIntoPrimitivCell()
{
    if (m_primitiv)
        return true;
    if (m_cellCase == 0) {
        if (m_realCell) {
            m_cellCase = LatticeSymmetry().determineReducedCellType(this);
        } else {
            // The case names the real lattice's type: classify the real cell, and follow it into the
            // normal form its classification may have brought it to.
            const std::unique_ptr<UnitCell> real(getReciprocalCell());
            const int cellCase = LatticeSymmetry().determineReducedCellType(real.get());
            if (cellCase != 0) {
                const std::unique_ptr<UnitCell> back(real->getReciprocalCell());
                double a[3], b[3], c[3];
                back->getBase(a, b, c);
                setBaseVectors(a, b, c);
                update(false);
            }
            m_cellCase = cellCase;
        }
        if (m_cellCase == 0)
            return false;
    }
    return changeSettingKeepingFit(false);
}

void UnitCell::determineBravaisType()
{
    m_bravaisType = LatticeSymmetry().getBravaisType(this);
}

bool UnitCell::fitParameterAndBravaisType() const
{
    if (m_primitiv)
        return false;
    return m_bravaisType != LATTICE::NoBravaisType;
}

namespace {
bool within(double value, double target, double tolerance)
{
    return std::fabs(value - target) <= tolerance;
}
}  // namespace

bool UnitCell::fitMonoclinicCase(double angleTolerance, double) const
{
    return within(getAlpha(), 90.0, angleTolerance) && within(getGamma(), 90.0, angleTolerance);
}

bool UnitCell::fitOrthorombicCase(double angleTolerance, double) const
{
    return within(getAlpha(), 90.0, angleTolerance) && within(getBeta(), 90.0, angleTolerance) &&
           within(getGamma(), 90.0, angleTolerance);
}

bool UnitCell::fitTetragonalCase(double angleTolerance, double lengthTolerance) const
{
    return fitOrthorombicCase(angleTolerance, lengthTolerance) &&
           within(getLengthOfA(), getLengthOfB(), lengthTolerance * getLengthOfB());
}

bool UnitCell::fitHexagonalCase(double angleTolerance, double lengthTolerance) const
{
    return within(getAlpha(), 90.0, angleTolerance) && within(getBeta(), 90.0, angleTolerance) &&
           within(getGamma(), 120.0, angleTolerance) &&
           within(getLengthOfA(), getLengthOfB(), lengthTolerance * getLengthOfB());
}

bool UnitCell::fitCubicCase(double angleTolerance, double lengthTolerance) const
{
    return fitTetragonalCase(angleTolerance, lengthTolerance) &&
           within(getLengthOfB(), getLengthOfC(), lengthTolerance * getLengthOfC());
}
