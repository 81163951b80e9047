// The owning list of reflections that every complete reflection search returns.
#pragma once

#include <vector>

#include "krvcore/data/Reflex.h"
#include "tyxcore/TyxExport.h"

// Owns the reflections its elements point to: the destructor and every member that takes a
// reflection out of the list delete it. Null elements are allowed; members skip them and the
// filters keep them. Copying would give two owners of the same reflections, so it is forbidden;
// moving hands the reflections over and leaves the source empty, so a list can be returned by value.
class KRV_EXPORT ReflexVector : public std::vector<Reflex*> {
public:
    ReflexVector() = default;
    ReflexVector(const ReflexVector&) = delete;
    ReflexVector& operator=(const ReflexVector&) = delete;
    ReflexVector(ReflexVector&& other) noexcept;
    // Deletes the reflections this list held before taking over those of other.
    ReflexVector& operator=(ReflexVector&& other) noexcept;
    ~ReflexVector();

    void print() const;

    // Size filters on getNumberOfVoxels; a reflection at the bound stays.
    void removeAllReflexesSmallerThanX(int count);
    void romoveAllReflexesGreaterThanX(int count);
    // Distance filters on the centre of the given code; a reflection exactly at the radius stays.
    void cutOffZeroBeam(double cx, double cy, double cz, double radius, int code);
    void limitResolution(double cx, double cy, double cz, double radius, int code);

    // The first reflection that contains the voxel of the coordinates truncated toward zero;
    // null when there is none. The list keeps ownership.
    Reflex* getReflex(double x, double y, double z) const;

    // Unstable; unindexed reflections go last, null elements after them.
    void sortReflectionsByHKL();

private:
    // Deletes the reflections that `drop` selects in one pass, keeping the order of the rest.
    template <typename Drop>
    void removeAndDelete(Drop drop);
    double distanceOfCentre(Reflex* reflex, double cx, double cy, double cz, int code) const;
};
