// One side of a lattice (real or reciprocal): base vectors with metric, lengths, angles and volume.
#pragma once

#include "tyxcore/TyxExport.h"

// A value counts as zero below 1e-6 in magnitude (BasicMath::isZero); coplanar base
// vectors and zero values are refused and leave the object unchanged.
class KRV_EXPORT SpaceMath {
public:
    // Coplanar vectors fall back to the unit vectors.
    SpaceMath(const double* a, const double* b, const double* c);

    bool updateSpace(const double* a, const double* b, const double* c);
    bool setBaseVectors(const double* a, const double* b, const double* c);
    bool setBaseVectorA(const double* v);
    bool setBaseVectorB(const double* v);
    bool setBaseVectorC(const double* v);
    bool setBaseVectorACoordinate(int i, double v);
    bool setBaseVectorBCoordinate(int i, double v);
    bool setBaseVectorCCoordinate(int i, double v);

    void getBaseVectorA(double* out) const;
    void getBaseVectorB(double* out) const;
    void getBaseVectorC(double* out) const;
    void getBaseVectors(double* a, double* b, double* c) const;
    // 0.0 for an index outside 0 to 2.
    double getBaseVectorACoordinate(int i) const;
    double getBaseVectorBCoordinate(int i) const;
    double getBaseVectorCCoordinate(int i) const;

    void getMetricMatrix(double m[3][3]) const;
    void getCellDimensions(double d[3]) const;
    // Radians: alpha between b and c, beta between a and c, gamma between a and b.
    void getCellAngles(double w[3]) const;
    double getCellDimension(int i) const;
    double getCellAngle(int i) const;
    double getVolume() const { return m_cellVolume; }

protected:
    void updateMetricMatrix();
    bool setMetricMatrix(const double m[3][3]);
    bool setCellDimensions(const double d[3]);
    bool setCellAngles(const double w[3]);
    bool setCellDimension(int i, double v);
    bool setCellAngle(int i, double v);
    bool setVolume(double v);
    void calcAndSetDimensions();
    void calcAndSetAngles();
    void calcAndSetVolume();

private:
    // Stores the set unless it is coplanar, then recomputes everything derived.
    bool acceptBase(const double* a, const double* b, const double* c);
    bool setBaseVectorCoordinate(int vector, int i, double v);
    void recompute();
    const double* vector(int j) const;

    double m_baseVectorA[3] = {};
    double m_baseVectorB[3] = {};
    double m_baseVectorC[3] = {};
    double m_metricMatrix[3][3] = {};
    double m_cellDimensions[3] = {};
    double m_cellAngles[3] = {};
    double m_cellVolume = 0.0;
};

// Marks an object as the real-space side.
class KRV_EXPORT RealSpaceMath : public SpaceMath {
public:
    RealSpaceMath(const double* a, const double* b, const double* c) : SpaceMath(a, b, c) {}
};

// Marks an object as the reciprocal-space side.
class KRV_EXPORT ReciprocalSpaceMath : public SpaceMath {
public:
    ReciprocalSpaceMath(const double* a, const double* b, const double* c) : SpaceMath(a, b, c) {}
};
