#include "krvcore/cell/UnitCell.h"

#include <cmath>

#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitConverter.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
const char kDegreeSign[] = "\xB0";  // Latin-1, one byte

void logInformation(const std::string& text)
{
    KRVLogger::getInstance()->log(text, KRV::Normal, KRV::Information);
}
}  // namespace

UnitCell::UnitCell(const double* a, const double* b, const double* c, double pixelsize, bool realCell,
                   bool primitiv, LATTICE::BravaisTypes type)
    : m_pixelsize(pixelsize), m_primitiv(primitiv), m_realCell(realCell)
{
    setBaseVectors(a, b, c);
    update(true);
    m_bravaisType = type;
}

UnitCell::UnitCell(UnitCell* other)
    : m_pixelsize(other->m_pixelsize), m_primitiv(other->m_primitiv), m_realCell(other->m_realCell)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_base[i][j] = other->m_base[i][j];
    update(true);
    m_qualityIndex = other->m_qualityIndex;
    m_cellCase = other->m_cellCase;
    m_bravaisType = other->m_bravaisType;
}

UnitCell::UnitCell()
{
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
    setBaseVectors(a, b, c);
    update(true);
}

bool UnitCell::setNewBase(const double* a, const double* b, const double* c, bool realCell, bool primitiv)
{
    m_realCell = realCell;
    m_primitiv = primitiv;
    setBaseVectors(a, b, c);
    update(true);
    return true;
}

void UnitCell::setNewCell(UnitCell* other)
{
    // Taking its own values leaves a cell as it is; the update below would reset the fit it copies.
    if (other == this)
        return;
    m_pixelsize = other->m_pixelsize;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_base[i][j] = other->m_base[i][j];
    update(true);
    m_realCell = other->m_realCell;
    m_primitiv = other->m_primitiv;
    m_qualityIndex = other->m_qualityIndex;
    m_cellCase = other->m_cellCase;
    m_bravaisType = other->m_bravaisType;
}

void UnitCell::setBaseVectors(const double* a, const double* b, const double* c)
{
    for (int i = 0; i < 3; ++i) {
        m_base[i][0] = a[i];
        m_base[i][1] = b[i];
        m_base[i][2] = c[i];
    }
}

void UnitCell::update(bool reset)
{
    double a[3], b[3], c[3];
    getBase(a, b, c);
    m_volume = std::fabs(BasicMath::Determinant(a, b, c));
    m_eps = 1e-5;
    m_A = BasicMath::Dot(a, a);
    m_B = BasicMath::Dot(b, b);
    m_C = BasicMath::Dot(c, c);
    m_F = BasicMath::Dot(a, b);
    m_E = BasicMath::Dot(a, c);
    m_D = BasicMath::Dot(b, c);
    // Sign type of the reduced form; a doubled value within eps of 0 counts as not positive.
    const int positives = (2 * m_D - m_eps > 0) + (2 * m_E - m_eps > 0) + (2 * m_F - m_eps > 0);
    m_type = positives == 3 ? 1 : positives == 0 ? 2 : 0;
    if (reset)
        resetFit();
}

void UnitCell::resetFit()
{
    m_qualityIndex = -1.0;
    m_cellCase = 0;
    m_bravaisType = LATTICE::aP;
}

double UnitCell::getLengthOfA() const { return std::sqrt(m_A); }
double UnitCell::getLengthOfB() const { return std::sqrt(m_B); }
double UnitCell::getLengthOfC() const { return std::sqrt(m_C); }

void UnitCell::get_a(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_base[i][0];
}

void UnitCell::get_b(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_base[i][1];
}

void UnitCell::get_c(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_base[i][2];
}

void UnitCell::getBase(double* a, double* b, double* c) const
{
    get_a(a);
    get_b(b);
    get_c(c);
}

double UnitCell::angleBetweenColumns(int j, int k) const
{
    const double u[3] = {m_base[0][j], m_base[1][j], m_base[2][j]};
    const double v[3] = {m_base[0][k], m_base[1][k], m_base[2][k]};
    return BasicMath::ConvertAngleFromRadianToDegree(BasicMath::CalcAngleBetweenAandB(u, v));
}

double UnitCell::getAlpha() const { return angleBetweenColumns(1, 2); }
double UnitCell::getBeta() const { return angleBetweenColumns(0, 2); }
double UnitCell::getGamma() const { return angleBetweenColumns(0, 1); }

double UnitCell::getDeterminant() const
{
    return BasicMath::Determinant(m_base);
}

bool UnitCell::isRightHanded() const
{
    // The hand that counts is the one in which the lattice stands among the reflections: the base
    // taken out of the cell frame, whose exchange of x and y is a mirror.
    double a[3], b[3], c[3];
    getBase(a, b, c);
    CellFrame::exchangeXY(a, b, c);
    return BasicMath::Determinant(a, b, c) > 0.0;
}

void UnitCell::turnRightHanded()
{
    if (isRightHanded())
        return;
    // -a, -b, -c: the same metric, lattice and fit in the other hand.
    for (auto& row : m_base)
        for (double& x : row)
            x = -x;
    update(false);
}

int UnitCell::getVolume() const
{
    return static_cast<int>(m_volume);
}

bool UnitCell::isStandartCell() const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m_base[i][j] != (i == j ? 1.0 : 0.0))
                return false;
    return true;
}

void UnitCell::setQualityIndex(double q)
{
    if (q >= 0.0)
        m_qualityIndex = q;
}

void UnitCell::setCellCase(int n)
{
    if (n >= 1 && n <= 44)
        m_cellCase = n;
}

void UnitCell::setColumn(int j, const double* v)
{
    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0)
        return;
    for (int i = 0; i < 3; ++i)
        m_base[i][j] = v[i];
    update(true);
}

void UnitCell::set_a(double* v) { setColumn(0, v); }
void UnitCell::set_b(double* v) { setColumn(1, v); }
void UnitCell::set_c(double* v) { setColumn(2, v); }

void UnitCell::scaleColumn(int j, double f)
{
    if (f == 0.0)
        return;
    for (int i = 0; i < 3; ++i)
        m_base[i][j] *= f;
    update(true);
}

void UnitCell::scaleA(double f) { scaleColumn(0, f); }
void UnitCell::scaleB(double f) { scaleColumn(1, f); }
void UnitCell::scaleC(double f) { scaleColumn(2, f); }

void UnitCell::scaleAtoLength(double len)
{
    if (len != 0.0)
        scaleA(len / std::sqrt(m_A));
}

void UnitCell::scaleBtoLength(double len)
{
    if (len != 0.0)
        scaleB(len / std::sqrt(m_B));
}

void UnitCell::scaleCtoLength(double len)
{
    if (len != 0.0)
        scaleC(len / std::sqrt(m_C));
}

bool UnitCell::equal(UnitCell* other) const
{
    if (m_realCell != other->m_realCell || m_primitiv != other->m_primitiv)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m_base[i][j] != other->m_base[i][j])
                return false;
    return true;
}

bool UnitCell::compareByQualityIndex(UnitCell* c1, UnitCell* c2)
{
    return c1->getQualityIndex() < c2->getQualityIndex();
}

std::string UnitCell::getParameterAsString() const
{
    return numberToString(getLengthOfA()) + ", " + numberToString(getLengthOfB()) + ", " +
           numberToString(getLengthOfC()) + ", " + numberToString(getAlpha()) + kDegreeSign + ", " +
           numberToString(getBeta()) + kDegreeSign + ", " + numberToString(getGamma()) + kDegreeSign;
}

std::string UnitCell::getCellInformationAsString() const
{
    return numberToString(m_qualityIndex) + ".  a=" + numberToString(getLengthOfA()) +
           "  b=" + numberToString(getLengthOfB()) + "  c=" + numberToString(getLengthOfC()) +
           "  alpha=" + numberToString(getAlpha()) + "  beta=" + numberToString(getBeta()) +
           "  gamma=" + numberToString(getGamma()) + "  -  " + numberToString(m_cellCase) + "  -  " +
           LatticeSymmetry::toStr(m_bravaisType);
}

void UnitCell::printParameter() const
{
    logInformation("cell parameter:\nA = " + numberToString(getLengthOfA()) + "  B = " +
                   numberToString(getLengthOfB()) + "  C = " + numberToString(getLengthOfC()) +
                   "\nAlpha = " + numberToString(getAlpha()) + "  Beta = " + numberToString(getBeta()) +
                   "  Gamma = " + numberToString(getGamma()) + "\n");
}

void UnitCell::printMetricTensor() const
{
    logInformation("metric tensor:\nS_11 = " + numberToString(m_A) + "  S_22 = " + numberToString(m_B) +
                   "  S_33 = " + numberToString(m_C) + "\nS_23 = " + numberToString(m_D) +
                   "  S_13 = " + numberToString(m_E) + "  S_12 = " + numberToString(m_F) + "\n");
}

void UnitCell::printOrientationMatrix() const
{
    std::string text = "orientation matrix:\n";
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            text += (c == 0 ? "A_" : "  A_") + numberToString(r + 1) + numberToString(c + 1) + " = " +
                    numberToString(m_base[r][c]);
        }
        text += "\n";
    }
    logInformation(text);
}

namespace {
// Whether the indices (h, k, l) along a conventional base of the reciprocal lattice name a point of
// it: the reflection conditions of the real lattice's centring (International Tables A, Table
// 2.2.13.1), R in the obverse hexagonal setting that the conventional cells of the lattice
// characters use.
bool reciprocalLatticePoint(LATTICE::BravaisTypes realLattice, int h, int k, int l)
{
    const auto divides = [](int n, int sum) { return sum % n == 0; };
    switch (realLattice) {
    case LATTICE::cI:
    case LATTICE::tI:
    case LATTICE::oI: return divides(2, h + k + l);
    case LATTICE::cF:
    case LATTICE::oF: return divides(2, h + k) && divides(2, k + l);
    case LATTICE::oC:
    case LATTICE::mC: return divides(2, h + k);
    case LATTICE::hR: return divides(3, -h + k + l);
    default: return true;
    }
}
}  // namespace

LATTICE::BravaisTypes UnitCell::reciprocalLatticeType(LATTICE::BravaisTypes type)
{
    switch (type) {
    case LATTICE::cI: return LATTICE::cF;
    case LATTICE::cF: return LATTICE::cI;
    case LATTICE::oI: return LATTICE::oF;
    case LATTICE::oF: return LATTICE::oI;
    default: return type;
    }
}

LATTICE::BravaisTypes UnitCell::realLatticeType() const
{
    return m_realCell ? m_bravaisType : reciprocalLatticeType(m_bravaisType);
}

UnitCell* UnitCell::getReciprocalCell() const
{
    double a[3], b[3], c[3];
    getBase(a, b, c);
    double recip[3][3];
    BasicMath::Cross(b, c, recip[0]);
    BasicMath::Cross(c, a, recip[1]);
    BasicMath::Cross(a, b, recip[2]);
    // Signed, so that a*.a = 1 for either hand and the reciprocal of the reciprocal is the cell again.
    const double volume = getDeterminant();
    bool finite = volume != 0.0;
    for (auto& v : recip)
        for (double& x : v) {
            x /= volume;
            // Reciprocal of the length in one unit, expressed as a length in the other.
            x = m_realCell ? UnitConverter::convertAngstromToPixel(m_pixelsize, 1.0 / x)
                           : UnitConverter::convertPixelToAngstrom(m_pixelsize, 1.0 / x);
            finite = finite && std::isfinite(x);
        }
    if (!finite) {
        // A flat or zero base has no reciprocal; callers expect a cell, so they get a zero base.
        KRVLogger::getInstance()->log(
            "ERROR: UnitCell::getReciprocalCell: the cell has no volume, its reciprocal cell does not exist.",
            KRV::Error, KRV::Information);
        for (auto& v : recip)
            for (double& x : v)
                x = 0.0;
    }

    const bool known = m_bravaisType >= LATTICE::NoBravaisType && m_bravaisType <= LATTICE::aP;
    const LATTICE::BravaisTypes type = known ? reciprocalLatticeType(m_bravaisType) : LATTICE::NoBravaisType;
    UnitCell* result = new UnitCell(recip[0], recip[1], recip[2], m_pixelsize, !m_realCell, m_primitiv, type);
    result->setQualityIndex(m_qualityIndex);
    result->setCellCase(m_cellCase);
    return result;
}

void UnitCell::getGrid(int* extent, std::vector<double*>* points) const
{
    if (!points)
        return;
    for (double* p : *points)
        delete[] p;
    points->clear();
    // The lattice points in reflection coordinates: combinations of the base vectors taken out of
    // the cell frame.
    double a[3], b[3], c[3];
    getBase(a, b, c);
    CellFrame::exchangeXY(a, b, c);
    // A reciprocal conventional cell carries the reciprocal lattice's type, but its indices obey the
    // real lattice's conditions. A primitive base spans nothing but lattice points, and so does a
    // real conventional base (its centring points lie between its integer points).
    const bool centred = !m_primitiv && !m_realCell;
    const LATTICE::BravaisTypes realLattice = realLatticeType();
    for (int i = -extent[0]; i <= extent[0]; ++i)
        for (int j = -extent[1]; j <= extent[1]; ++j)
            for (int k = -extent[2]; k <= extent[2]; ++k) {
                if (centred && !reciprocalLatticePoint(realLattice, i, j, k))
                    continue;
                double* point = new double[3];
                for (int r = 0; r < 3; ++r)
                    point[r] = i * a[r] + j * b[r] + k * c[r];
                points->push_back(point);
            }
}
