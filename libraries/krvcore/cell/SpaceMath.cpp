/*
 * Holds three base vectors and keeps the values derived from them in step. The public setters lead
 * to acceptBase, which refuses a set whose determinant counts as zero, stores an accepted one and
 * calls recompute. That refreshes lengths, angles, metric matrix and volume, which the getters
 * then copy out without calculating. The protected setters write a derived value alone and leave
 * the base vectors as they are, so the next accepted base overwrites what they stored.
 */
#include "krvcore/cell/SpaceMath.h"

#include <cmath>

#include "krvcore/data/BasicMath.h"

namespace {
bool validIndex(int i)
{
    return i >= 0 && i <= 2;
}
}  // namespace

SpaceMath::SpaceMath(const double* a, const double* b, const double* c)
{
    // The members start at zero, which is no valid base, so a refused set must be replaced here.
    // The unit vectors have determinant 1 and pass the same test.
    if (!updateSpace(a, b, c)) {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        updateSpace(x, y, z);
    }
}

bool SpaceMath::updateSpace(const double* a, const double* b, const double* c)
{
    if (!setBaseVectors(a, b, c))
        return false;
    recompute();
    return true;
}

// The test comes before the first write, so a refusal leaves vectors and derived values as they
// were. It measures volume, not shape: a cube of edge 0.005 has determinant 1.25e-7, below the
// zero limit of 1e-6, and is refused like a flat set.
bool SpaceMath::acceptBase(const double* a, const double* b, const double* c)
{
    if (BasicMath::isZero(BasicMath::Determinant(a, b, c)))
        return false;
    double copy[3][3];  // the arguments may be this object's own vectors
    for (int i = 0; i < 3; ++i) {
        copy[0][i] = a[i];
        copy[1][i] = b[i];
        copy[2][i] = c[i];
    }
    for (int i = 0; i < 3; ++i) {
        m_baseVectorA[i] = copy[0][i];
        m_baseVectorB[i] = copy[1][i];
        m_baseVectorC[i] = copy[2][i];
    }
    recompute();
    return true;
}

bool SpaceMath::setBaseVectors(const double* a, const double* b, const double* c)
{
    return acceptBase(a, b, c);
}

bool SpaceMath::setBaseVectorA(const double* v)
{
    return acceptBase(v, m_baseVectorB, m_baseVectorC);
}

bool SpaceMath::setBaseVectorB(const double* v)
{
    return acceptBase(m_baseVectorA, v, m_baseVectorC);
}

bool SpaceMath::setBaseVectorC(const double* v)
{
    return acceptBase(m_baseVectorA, m_baseVectorB, v);
}

// Edits a copy of the base, so a refused change never reaches the members. Setting component 0 of
// a to 0 in the unit base makes a the zero vector, the determinant 0 and the result false. Only i
// is checked; j must be 0, 1 or 2, as the three callers pass it.
bool SpaceMath::setBaseVectorCoordinate(int j, int i, double v)
{
    if (!validIndex(i))
        return false;
    double vectors[3][3];
    getBaseVectors(vectors[0], vectors[1], vectors[2]);
    vectors[j][i] = v;
    return acceptBase(vectors[0], vectors[1], vectors[2]);
}

bool SpaceMath::setBaseVectorACoordinate(int i, double v) { return setBaseVectorCoordinate(0, i, v); }
bool SpaceMath::setBaseVectorBCoordinate(int i, double v) { return setBaseVectorCoordinate(1, i, v); }
bool SpaceMath::setBaseVectorCCoordinate(int i, double v) { return setBaseVectorCoordinate(2, i, v); }

// Any j other than 0 or 1 yields c.
const double* SpaceMath::vector(int j) const
{
    return j == 0 ? m_baseVectorA : j == 1 ? m_baseVectorB : m_baseVectorC;
}

void SpaceMath::getBaseVectorA(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_baseVectorA[i];
}

void SpaceMath::getBaseVectorB(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_baseVectorB[i];
}

void SpaceMath::getBaseVectorC(double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_baseVectorC[i];
}

void SpaceMath::getBaseVectors(double* a, double* b, double* c) const
{
    getBaseVectorA(a);
    getBaseVectorB(b);
    getBaseVectorC(c);
}

double SpaceMath::getBaseVectorACoordinate(int i) const { return validIndex(i) ? m_baseVectorA[i] : 0.0; }
double SpaceMath::getBaseVectorBCoordinate(int i) const { return validIndex(i) ? m_baseVectorB[i] : 0.0; }
double SpaceMath::getBaseVectorCCoordinate(int i) const { return validIndex(i) ? m_baseVectorC[i] : 0.0; }

void SpaceMath::getMetricMatrix(double m[3][3]) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = m_metricMatrix[r][c];
}

void SpaceMath::getCellDimensions(double d[3]) const
{
    for (int i = 0; i < 3; ++i)
        d[i] = m_cellDimensions[i];
}

void SpaceMath::getCellAngles(double w[3]) const
{
    for (int i = 0; i < 3; ++i)
        w[i] = m_cellAngles[i];
}

double SpaceMath::getCellDimension(int i) const { return validIndex(i) ? m_cellDimensions[i] : 0.0; }
double SpaceMath::getCellAngle(int i) const { return validIndex(i) ? m_cellAngles[i] : 0.0; }

void SpaceMath::updateMetricMatrix()
{
    const double* v[3] = {m_baseVectorA, m_baseVectorB, m_baseVectorC};
    // The dot product is symmetric, so c starts at r: six products fill all nine entries.
    for (int r = 0; r < 3; ++r)
        for (int c = r; c < 3; ++c)
            m_metricMatrix[r][c] = m_metricMatrix[c][r] = BasicMath::Dot(v[r], v[c]);
}

// Replaces the matrix alone. Volume, lengths and angles are not adjusted to it.
bool SpaceMath::setMetricMatrix(const double m[3][3])
{
    if (BasicMath::isZero(BasicMath::Determinant(m)))
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_metricMatrix[r][c] = m[r][c];
    return true;
}

bool SpaceMath::setCellDimensions(const double d[3])
{
    // All three values are tested before the first is stored, so a refused triple is never half
    // written.
    if (BasicMath::isZero(d[0]) || BasicMath::isZero(d[1]) || BasicMath::isZero(d[2]))
        return false;
    for (int i = 0; i < 3; ++i)
        m_cellDimensions[i] = d[i];
    return true;
}

bool SpaceMath::setCellAngles(const double w[3])
{
    if (BasicMath::isZero(w[0]) || BasicMath::isZero(w[1]) || BasicMath::isZero(w[2]))
        return false;
    for (int i = 0; i < 3; ++i)
        m_cellAngles[i] = w[i];
    return true;
}

// A refused value leaves the previous length in place.
bool SpaceMath::setCellDimension(int i, double v)
{
    if (!validIndex(i) || BasicMath::isZero(v))
        return false;
    m_cellDimensions[i] = v;
    return true;
}

bool SpaceMath::setCellAngle(int i, double v)
{
    if (!validIndex(i) || BasicMath::isZero(v))
        return false;
    m_cellAngles[i] = v;
    return true;
}

bool SpaceMath::setVolume(double v)
{
    if (BasicMath::isZero(v))
        return false;
    m_cellVolume = v;
    return true;
}

void SpaceMath::calcAndSetDimensions()
{
    for (int i = 0; i < 3; ++i)
        setCellDimension(i, BasicMath::Norm(vector(i)));
}

// Angle i lies between the two vectors other than vector i, so index 0 leaves out a.
void SpaceMath::calcAndSetAngles()
{
    // alpha: b and c; beta: a and c; gamma: a and b.
    setCellAngle(0, BasicMath::CalcAngleBetweenAandB(m_baseVectorB, m_baseVectorC));
    setCellAngle(1, BasicMath::CalcAngleBetweenAandB(m_baseVectorA, m_baseVectorC));
    setCellAngle(2, BasicMath::CalcAngleBetweenAandB(m_baseVectorA, m_baseVectorB));
}

void SpaceMath::calcAndSetVolume()
{
    // The determinant of the metric matrix is the squared volume. Orthogonal vectors of lengths 2,
    // 3 and 4 give the diagonal 4, 9, 16, determinant 576 and volume 24.
    setVolume(std::sqrt(BasicMath::Determinant(m_metricMatrix)));
}

// The volume is read from the metric matrix, so updateMetricMatrix has to run before
// calcAndSetVolume; otherwise the volume would belong to the previous base. Lengths and angles
// come straight from the vectors and do not depend on that order.
void SpaceMath::recompute()
{
    calcAndSetDimensions();
    calcAndSetAngles();
    updateMetricMatrix();
    calcAndSetVolume();
}
