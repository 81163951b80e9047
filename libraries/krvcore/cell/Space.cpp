/*
 * Keeps a real and a reciprocal lattice base in step, each held in its own object and derived from
 * the other by cross products divided by the volume. The constructor takes the reciprocal vectors
 * and derives the real ones. After that, a setter changes one side, and afterRealChange or
 * afterReciprocalChange recomputes the opposite side if the change was accepted. Both directions
 * go through dualBase; m_scale enters only on the way from reciprocal to real.
 */
#include "krvcore/cell/Space.h"

#include <iostream>
#include <string>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

Space::Space(const double* aStar, const double* bStar, const double* cStar) : Space(aStar, bStar, cStar, 1.0) {}

// The order is fixed: calcRealBaseVectors reads m_scale and m_reciprocalSpace, so both must be set
// before it is called, and only its result can build m_realSpace. Both objects belong to this
// Space and are deleted in its destructor.
Space::Space(const double* aStar, const double* bStar, const double* cStar, double scale) : m_scale(scale)
{
    m_reciprocalSpace = new ReciprocalSpaceMath(aStar, bStar, cStar);
    double a[3], b[3], c[3];
    calcRealBaseVectors(a, b, c);
    m_realSpace = new RealSpaceMath(a, b, c);
}

Space::~Space()
{
    delete m_realSpace;
    delete m_reciprocalSpace;
}

// Each result is perpendicular to two of the side's vectors. For vectors of length 2 along x, y
// and z with volume 8 and factor 1, v x w = (4, 0, 0) is multiplied by 1/8, giving a = (0.5, 0,
// 0). The volume is the divisor, so the three vectors must be linearly independent. The outputs
// must be three separate arrays of three doubles.
void Space::dualBase(const SpaceMath& side, double factor, double* a, double* b, double* c)
{
    double u[3], v[3], w[3];
    side.getBaseVectors(u, v, w);
    BasicMath::Cross(v, w, a);
    BasicMath::Cross(w, u, b);
    BasicMath::Cross(u, v, c);
    const double f = factor / side.getVolume();
    for (int i = 0; i < 3; ++i) {
        a[i] *= f;
        b[i] *= f;
        c[i] *= f;
    }
}

void Space::calcRealBaseVectors(double* a, double* b, double* c) const
{
    dualBase(*m_reciprocalSpace, m_scale, a, b, c);
}

// Computes all three vectors and keeps one, since they share the same volume factor; a caller that
// needs several does less work with calcRealBaseVectors. The other single-vector methods work the
// same way.
void Space::calcRealBaseVectorA(double* out) const
{
    double b[3], c[3];
    calcRealBaseVectors(out, b, c);
}

void Space::calcRealBaseVectorB(double* out) const
{
    double a[3], c[3];
    calcRealBaseVectors(a, out, c);
}

void Space::calcRealBaseVectorC(double* out) const
{
    double a[3], b[3];
    calcRealBaseVectors(a, b, out);
}

void Space::calcReciprocalBaseVectors(double* aStar, double* bStar, double* cStar) const
{
    // The factor is 1.0 here, not m_scale.
    dualBase(*m_realSpace, 1.0, aStar, bStar, cStar);
}

void Space::calcReciprocalBaseVectorA(double* out) const
{
    double b[3], c[3];
    calcReciprocalBaseVectors(out, b, c);
}

void Space::calcReciprocalBaseVectorB(double* out) const
{
    double a[3], c[3];
    calcReciprocalBaseVectors(a, out, c);
}

void Space::calcReciprocalBaseVectorC(double* out) const
{
    double a[3], b[3];
    calcReciprocalBaseVectors(a, b, out);
}

// The arguments are ignored: the new real vectors come from the current reciprocal space, so that
// side must be up to date before the call.
void Space::UpdateRealSpace(const double*, const double*, const double*)
{
    double a[3], b[3], c[3];
    calcRealBaseVectors(a, b, c);
    m_realSpace->updateSpace(a, b, c);
}

// Mirror of UpdateRealSpace: it ignores its arguments too and reads the current real space.
void Space::UpdateReciprocalSpace(const double*, const double*, const double*)
{
    double a[3], b[3], c[3];
    calcReciprocalBaseVectors(a, b, c);
    m_reciprocalSpace->updateSpace(a, b, c);
}

// The setters pass their call on m_realSpace as the argument, so the real side has already changed
// when this body runs and the reciprocal side is derived from the new vectors. After a refused
// change the reciprocal side is left alone and the caller gets false.
bool Space::afterRealChange(bool accepted)
{
    if (!accepted)
        return false;
    UpdateReciprocalSpace(nullptr, nullptr, nullptr);
    return true;
}

bool Space::afterReciprocalChange(bool accepted)
{
    if (!accepted)
        return false;
    UpdateRealSpace(nullptr, nullptr, nullptr);
    return true;
}

bool Space::setRealBaseVectors(const double* a, const double* b, const double* c)
{
    return afterRealChange(m_realSpace->setBaseVectors(a, b, c));
}
bool Space::setRealBaseVectorA(const double* v) { return afterRealChange(m_realSpace->setBaseVectorA(v)); }
bool Space::setRealBaseVectorB(const double* v) { return afterRealChange(m_realSpace->setBaseVectorB(v)); }
bool Space::setRealBaseVectorC(const double* v) { return afterRealChange(m_realSpace->setBaseVectorC(v)); }
// Changing one coordinate alters the volume or the cross products in general, so all three
// reciprocal vectors are recomputed, not just one.
bool Space::setRealBaseVectorACoordinate(int i, double v)
{
    return afterRealChange(m_realSpace->setBaseVectorACoordinate(i, v));
}
bool Space::setRealBaseVectorBCoordinate(int i, double v)
{
    return afterRealChange(m_realSpace->setBaseVectorBCoordinate(i, v));
}
bool Space::setRealBaseVectorCCoordinate(int i, double v)
{
    return afterRealChange(m_realSpace->setBaseVectorCCoordinate(i, v));
}

// The counterpart of the real setters: the reciprocal side is the source here, and the real
// vectors are derived again with m_scale applied.
bool Space::setReciBaseVectors(const double* aStar, const double* bStar, const double* cStar)
{
    return afterReciprocalChange(m_reciprocalSpace->setBaseVectors(aStar, bStar, cStar));
}
bool Space::setReciBaseVectorA(const double* v) { return afterReciprocalChange(m_reciprocalSpace->setBaseVectorA(v)); }
bool Space::setReciBaseVectorB(const double* v) { return afterReciprocalChange(m_reciprocalSpace->setBaseVectorB(v)); }
bool Space::setReciBaseVectorC(const double* v) { return afterReciprocalChange(m_reciprocalSpace->setBaseVectorC(v)); }
bool Space::setReciBaseVectorACoordinate(int i, double v)
{
    return afterReciprocalChange(m_reciprocalSpace->setBaseVectorACoordinate(i, v));
}
bool Space::setReciBaseVectorBCoordinate(int i, double v)
{
    return afterReciprocalChange(m_reciprocalSpace->setBaseVectorBCoordinate(i, v));
}
bool Space::setReciBaseVectorCCoordinate(int i, double v)
{
    return afterReciprocalChange(m_reciprocalSpace->setBaseVectorCCoordinate(i, v));
}

// Compares the reciprocal vectors exactly, without a tolerance, so a rounding difference in one
// component already gives false. The real vectors and m_scale take no part. The other space must
// not be null, and each call also writes a line to standard output.
bool Space::equal(Space* other) const
{
    std::cout << "Space::equal()" << "\n";
    double mine[3][3], theirs[3][3];
    getReciBaseVectors(mine[0], mine[1], mine[2]);
    other->getReciBaseVectors(theirs[0], theirs[1], theirs[2]);
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i)
            if (mine[v][i] != theirs[v][i])
                return false;
    return true;
}

// Writes one line per reciprocal vector with its components and, after the dashes, its length,
// then one line per angle in radians and in degrees. The text is collected first so that it
// reaches the logger as a single entry.
void Space::printReciprocalSpace() const
{
    double v[3][3];
    getReciBaseVectors(v[0], v[1], v[2]);
    const char* names[3] = {"a = (", "b = (", "c = ("};
    std::string text;
    for (int j = 0; j < 3; ++j)
        text += names[j] + numberToString(v[j][0]) + ", " + numberToString(v[j][1]) + ", " +
                numberToString(v[j][2]) + ") --- " + numberToString(BasicMath::Norm(v[j])) + "\n";
    // alpha between b* and c*, beta between a* and c*, gamma between a* and b*.
    const double angles[3] = {BasicMath::CalcAngleBetweenAandB(v[1], v[2]),
                              BasicMath::CalcAngleBetweenAandB(v[0], v[2]),
                              BasicMath::CalcAngleBetweenAandB(v[0], v[1])};
    const char* labels[3] = {"alpha: ", "beta: ", "gamma: "};
    for (int j = 0; j < 3; ++j)
        text += labels[j] + numberToString(angles[j]) + " or " +
                numberToString(BasicMath::ConvertAngleFromRadianToDegree(angles[j])) + "\n";
    KRVLogger::getInstance()->log(text, KRV::Normal, KRV::Information);
}
