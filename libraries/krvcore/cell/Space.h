// A lattice in both descriptions at once: reciprocal base vectors and the real ones derived from them.
#pragma once

#include "krvcore/cell/SpaceMath.h"
#include "tyxcore/TyxExport.h"

// Setting vectors on either side recomputes the other side. Real vectors carry the scale,
// reciprocal vectors computed from real ones do not.
class KRV_EXPORT Space {
public:
    // Both constructors start from the reciprocal vectors, three doubles each. A constructor
    // cannot return a refusal: a ReciprocalSpaceMath built from coplanar vectors holds the unit
    // vectors instead, so a caller with doubtful input has to check it beforehand or read the
    // vectors back.
    Space(const double* aStar, const double* bStar, const double* cStar);
    Space(const double* aStar, const double* bStar, const double* cStar, double scale);
    ~Space();
    // Both sides are held through raw pointers. A memberwise copy would leave two objects working
    // on the same pair, and a change made through one would show in the other.
    Space(const Space&) = delete;
    Space& operator=(const Space&) = delete;

    void calcRealBaseVectors(double* a, double* b, double* c) const;
    void calcRealBaseVectorA(double* out) const;
    void calcRealBaseVectorB(double* out) const;
    void calcRealBaseVectorC(double* out) const;
    void calcReciprocalBaseVectors(double* aStar, double* bStar, double* cStar) const;
    void calcReciprocalBaseVectorA(double* out) const;
    void calcReciprocalBaseVectorB(double* out) const;
    void calcReciprocalBaseVectorC(double* out) const;

    bool setRealBaseVectors(const double* a, const double* b, const double* c);
    // SpaceMath tests a single new vector together with the two it already holds. Exchanging a and
    // b of the unit base therefore cannot be done one vector at a time: a = (0,1,0) beside b =
    // (0,1,0) is coplanar and refused. Set all three together in such a case.
    bool setRealBaseVectorA(const double* v);
    bool setRealBaseVectorB(const double* v);
    bool setRealBaseVectorC(const double* v);
    bool setRealBaseVectorACoordinate(int i, double v);
    bool setRealBaseVectorBCoordinate(int i, double v);
    bool setRealBaseVectorCCoordinate(int i, double v);
    bool setReciBaseVectors(const double* aStar, const double* bStar, const double* cStar);
    bool setReciBaseVectorA(const double* v);
    bool setReciBaseVectorB(const double* v);
    bool setReciBaseVectorC(const double* v);
    bool setReciBaseVectorACoordinate(int i, double v);
    bool setReciBaseVectorBCoordinate(int i, double v);
    bool setReciBaseVectorCCoordinate(int i, double v);

    // Recompute the other side from the current vectors of this side; the arguments are not used.
    void UpdateRealSpace(const double* aStar, const double* bStar, const double* cStar);
    void UpdateReciprocalSpace(const double* a, const double* b, const double* c);

    // Entry [r][c] is the dot product of base vectors r and c, so the diagonal holds squared
    // lengths: a vector a of length 2 gives m[0][0] = 4. The caller receives a copy.
    void getRealMetricMatrix(double m[3][3]) const { m_realSpace->getMetricMatrix(m); }
    void getRealCellDimensions(double d[3]) const { m_realSpace->getCellDimensions(d); }
    double getRealCellDimension(int i) const { return m_realSpace->getCellDimension(i); }
    void getRealCellAngles(double w[3]) const { m_realSpace->getCellAngles(w); }
    double getRealCellAngle(int i) const { return m_realSpace->getCellAngle(i); }
    void getRealBaseVectors(double* a, double* b, double* c) const { m_realSpace->getBaseVectors(a, b, c); }
    void getRealBaseVectorA(double* out) const { m_realSpace->getBaseVectorA(out); }
    void getRealBaseVectorB(double* out) const { m_realSpace->getBaseVectorB(out); }
    void getRealBaseVectorC(double* out) const { m_realSpace->getBaseVectorC(out); }
    // The 0.0 returned for an index outside 0 to 2 cannot be told from a genuine zero component.
    double getRealBaseVectorACoordinate(int i) const { return m_realSpace->getBaseVectorACoordinate(i); }
    double getRealBaseVectorBCoordinate(int i) const { return m_realSpace->getBaseVectorBCoordinate(i); }
    double getRealBaseVectorCCoordinate(int i) const { return m_realSpace->getBaseVectorCCoordinate(i); }
    // Positive for a left-handed base too, since it is the root of the metric's determinant; the
    // hand can only be read from the vectors.
    double getRealVolume() const { return m_realSpace->getVolume(); }

    void getReciMetricMatrix(double m[3][3]) const { m_reciprocalSpace->getMetricMatrix(m); }
    void getReciCellDimensions(double d[3]) const { m_reciprocalSpace->getCellDimensions(d); }
    double getReciCellDimension(int i) const { return m_reciprocalSpace->getCellDimension(i); }
    void getReciCellAngles(double w[3]) const { m_reciprocalSpace->getCellAngles(w); }
    double getReciCellAngle(int i) const { return m_reciprocalSpace->getCellAngle(i); }
    void getReciBaseVectors(double* a, double* b, double* c) const { m_reciprocalSpace->getBaseVectors(a, b, c); }
    void getReciBaseVectorA(double* out) const { m_reciprocalSpace->getBaseVectorA(out); }
    void getReciBaseVectorB(double* out) const { m_reciprocalSpace->getBaseVectorB(out); }
    void getReciBaseVectorC(double* out) const { m_reciprocalSpace->getBaseVectorC(out); }
    double getReciBaseVectorACoordinate(int i) const { return m_reciprocalSpace->getBaseVectorACoordinate(i); }
    double getReciBaseVectorBCoordinate(int i) const { return m_reciprocalSpace->getBaseVectorBCoordinate(i); }
    double getReciBaseVectorCCoordinate(int i) const { return m_reciprocalSpace->getBaseVectorCCoordinate(i); }
    double getReciVolume() const { return m_reciprocalSpace->getVolume(); }

    // Exact comparison of the reciprocal base vectors.
    bool equal(Space* other) const;
    void printReciprocalSpace() const;

private:
    // The dual base of one side: (b x c, c x a, a x b) * factor / volume.
    static void dualBase(const SpaceMath& side, double factor, double* a, double* b, double* c);
    bool afterRealChange(bool accepted);
    bool afterReciprocalChange(bool accepted);

    // Used as the factor of a dual base, a scale multiplies each vector and so enters the volume
    // cubed. Three orthogonal vectors of length 0.1 have volume 0.001; with factor 2 their dual
    // vectors have length 0.01 * 2 / 0.001 = 20 and volume 8000.
    double m_scale;
    // The inline getters dereference both pointers without a check, so both sides must exist
    // before any getter runs.
    RealSpaceMath* m_realSpace = nullptr;
    // Neither SpaceMath object knows of the other. Changing one refreshes only its own derived
    // values, so the counterpart must be recomputed afterwards to keep the two descriptions dual.
    ReciprocalSpaceMath* m_reciprocalSpace = nullptr;
};
