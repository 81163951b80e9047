// A lattice cell by its three base vectors, with metric, volume, sign type and Bravais fit.
#pragma once

#include <string>
#include <vector>

#include "krvcore/cell/Lattice.h"
#include "krvcore/cell/Tolerance.h"
#include "tyxcore/TyxExport.h"

// m_base[i][j] is component i (x, y, z) of base vector j (a, b, c): the base vectors are
// the columns. Every change of the base recomputes volume, metric and type ("update");
// unless said otherwise it also resets the fit (quality -1, case 0, Bravais type aP).
// A reciprocal cell from the cell determination is in pixels, a real cell in Angstrom.
class KRV_EXPORT UnitCell {
public:
    UnitCell(const double* a, const double* b, const double* c, double pixelsize, bool realCell,
             bool primitiv, LATTICE::BravaisTypes type);
    explicit UnitCell(UnitCell* other);
    // The unit cube: a reciprocal, primitive cell with pixel size 1.0.
    UnitCell();
    UnitCell(const UnitCell&) = default;
    UnitCell& operator=(const UnitCell&) = default;
    ~UnitCell() = default;

    bool setNewBase(const double* a, const double* b, const double* c, bool realCell, bool primitiv);
    void setNewCell(UnitCell* other);

    double getA() const { return m_A; }
    double getB() const { return m_B; }
    double getC() const { return m_C; }
    double getD() const { return m_D; }
    double getE() const { return m_E; }
    double getF() const { return m_F; }
    double getLengthOfA() const;
    double getLengthOfB() const;
    double getLengthOfC() const;
    void get_a(double* out) const;
    void get_b(double* out) const;
    void get_c(double* out) const;
    void getBase(double* a, double* b, double* c) const;
    // Degrees: alpha between b and c, beta between a and c, gamma between a and b.
    double getAlpha() const;
    double getBeta() const;
    double getGamma() const;
    // Signed, of the base as held.
    double getDeterminant() const;
    // Whether a, b, c are right-handed in the reflections' frame (see CellFrame), the one frame in
    // which the program speaks of a cell's hand; a flat cell is not.
    bool isRightHanded() const;
    // A cell that is not right-handed takes -a, -b, -c: lengths, angles, metric, flags and fit stay.
    void turnRightHanded();
    // Truncated toward zero.
    int getVolume() const;
    double getEps() const { return m_eps; }
    int getType() const { return m_type; }
    double getPixelsize() const { return m_pixelsize; }
    double getQualityIndex() const { return m_qualityIndex; }
    int getCellCase() const { return m_cellCase; }
    LATTICE::BravaisTypes getBravaisType() const { return m_bravaisType; }
    // The type of the crystal's real lattice: a reciprocal cell stores the type of the lattice it
    // spans itself, which differs for body- and face-centred lattices (oI <-> oF, cI <-> cF).
    LATTICE::BravaisTypes realLatticeType() const;
    // The type of the lattice reciprocal to one of the given type; the exchange is its own inverse.
    static LATTICE::BravaisTypes reciprocalLatticeType(LATTICE::BravaisTypes type);
    bool isRealCell() const { return m_realCell; }
    bool isPrimitiv() const { return m_primitiv; }
    // True only for the exact identity base of the default constructor.
    bool isStandartCell() const;

    void setPixelsize(double p) { m_pixelsize = p; }
    void setPrimitiv(bool p) { m_primitiv = p; }
    void setBravaisType(LATTICE::BravaisTypes t) { m_bravaisType = t; }
    // Negative values are ignored.
    void setQualityIndex(double q);
    // Values outside 1 to 44 are ignored.
    void setCellCase(int n);

    // An all-zero vector, factor or length is ignored.
    void set_a(double* v);
    void set_b(double* v);
    void set_c(double* v);
    void scaleA(double f);
    void scaleB(double f);
    void scaleC(double f);
    // A negative length reverses the vector.
    void scaleAtoLength(double len);
    void scaleBtoLength(double len);
    void scaleCtoLength(double len);

    // Tolerance comparisons with eps = m_eps, absolute.
    bool eq(double x, double y) const { return Tolerance::equal(x, y, m_eps); }
    bool lt(double x, double y) const { return Tolerance::less(x, y, m_eps); }
    bool gt(double x, double y) const { return Tolerance::greater(x, y, m_eps); }
    // Flags and the nine base components, exactly.
    bool equal(UnitCell* other) const;
    static bool compareByQualityIndex(UnitCell* c1, UnitCell* c2);

    std::string getParameterAsString() const;
    std::string getCellInformationAsString() const;
    void printParameter() const;
    void printMetricTensor() const;
    void printOrientationMatrix() const;

    // A new cell owned by the caller. A cell of volume 0 has no reciprocal: the error
    // is logged and the result has a zero base.
    UnitCell* getReciprocalCell() const;
    // Lattice points i*a + j*b + k*c for |i|, |j|, |k| up to extent, stored as (y, x, z);
    // each point is new double[3]. A reciprocal cell that is not primitive keeps only the
    // indices that obey the centring of the real lattice (I, F, C, R obverse), whose type is
    // the reciprocal of the cell's own: exactly the points of the reciprocal lattice.
    // Every point of a primitive or a real cell is kept.
    void getGrid(int* extent, std::vector<double*>* points) const;

    // Normalisation and transformations.
    void normalize();
    void transform(const int T[3][3]);
    void transform(const double T[3][3]);
    bool transformIntoConventionalCell();
    bool transformIntoPrimitivCell();
    void determineBravaisType();
    bool fitParameterAndBravaisType() const;
    void normalizeConventionalCell() {}

private:
    void setBaseVectors(const double* a, const double* b, const double* c);
    // Volume, eps, metric and type; with resetFit also quality, case and Bravais type.
    void update(bool resetFit);
    void resetFit();
    void setColumn(int j, const double* v);
    void scaleColumn(int j, double f);
    double angleBetweenColumns(int j, int k) const;

    bool normalizeStep();
    // Between the reduced primitive and the conventional setting of the cell case; keeps the fit.
    bool changeSettingKeepingFit(bool toConventional);
    void n1_action();
    void n2_action();
    void n3_true_action();
    void n3_false_action();
    void updateOrientationMatrix(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32,
                                 int m33);
    bool fitMonoclinicCase(double angleTolerance, double lengthTolerance) const;
    bool fitOrthorombicCase(double angleTolerance, double lengthTolerance) const;
    bool fitTetragonalCase(double angleTolerance, double lengthTolerance) const;
    bool fitHexagonalCase(double angleTolerance, double lengthTolerance) const;
    bool fitCubicCase(double angleTolerance, double lengthTolerance) const;
    void normalizeHexagonal() {}
    void normalizeMonoclinic() {}
    void normalizeTetragonal() {}

    double m_A = 0.0, m_B = 0.0, m_C = 0.0;
    double m_D = 0.0, m_E = 0.0, m_F = 0.0;
    double m_base[3][3] = {};
    int m_type = 0;
    double m_volume = 0.0;
    double m_eps = 1e-5;
    double m_pixelsize = 1.0;
    double m_qualityIndex = -1.0;
    int m_cellCase = 0;
    bool m_primitiv = true;
    bool m_realCell = false;
    LATTICE::BravaisTypes m_bravaisType = LATTICE::aP;
};
