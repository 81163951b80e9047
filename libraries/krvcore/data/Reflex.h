// One reflection (diffraction peak) as a point in reciprocal space, with Miller indices and intensity.
#pragma once

#include <set>

#include "tyxcore/TyxExport.h"

class KRV_EXPORT Reflex {
public:
    // The value of h, k or l that marks a reflection without Miller indices.
    static constexpr int NotIndexed = 2147483647;

    Reflex(double x, double y, double z);
    // Takes x, y and z from the three elements; a null pointer gives the origin.
    explicit Reflex(const double* const position);
    Reflex(const Reflex&) = default;
    Reflex& operator=(const Reflex&) = default;
    virtual ~Reflex();

    int getH() const { return h; }
    int getK() const { return k; }
    int getL() const { return l; }
    void setH(int value) { h = value; }
    void setK(int value) { k = value; }
    void setL(int value) { l = value; }
    void setHKL(int h, int k, int l);
    void getHKL(int& h, int& k, int& l) const;

    double getIntensity() const { return intensity; }
    // Refuses negative values and NaN, leaving the intensity as it was.
    bool setIntensity(double value);

    // Distance between the stored positions (not the virtual centres); NaN for a null reflection.
    double getDistance(Reflex* other) const;
    // A new, unindexed reflection of intensity 1.0, rotated about the z axis; the caller owns it.
    Reflex* rotatez(double degrees) const;
    bool isIndicated() const;
    // Indexed, and with indices other than 0 0 0: a reflection of the crystal. The indexing gives the
    // direct beam, at the origin of reciprocal space, the indices 0 0 0, but it is no reflection; the
    // HKL file, the indexed peak file and the indexing's count leave it out alike.
    bool isIndexedReflection() const;
    static bool compareByHKL(Reflex* a, Reflex* b);

    void print() const;

    // The centre code (1 maximum voxel, 2 arithmetic mean, 3 weighted mean) selects among the
    // centres of a grown reflection; a point has one centre and ignores it. Dimension 0 is x,
    // 1 is y, 2 is z.
    virtual double getCenter(int dimension, int code) const;
    virtual double getCenter(int dimension) const;
    virtual void getCenter(double& x, double& y, double& z) const;
    virtual double getCenterInX() const;
    virtual double getCenterInY() const;
    virtual double getCenterInZ() const;
    // Intensity-weighted mean of both positions; the intensities add up.
    virtual void merge(Reflex* other);
    // Divides the position by the factor; a factor <= 0 changes nothing.
    virtual void bin(int factor);
    virtual bool isInside(int x, int y, int z) const;
    virtual int getNumberOfVoxels() const;
    // The voxel set of a grown reflection, kept by the reflection; null for a point.
    virtual std::set<int>* getPoints();

protected:
    double x;
    double y;
    double z;
    int h = NotIndexed;
    int k = NotIndexed;
    int l = NotIndexed;
    double intensity = 1.0;
};
