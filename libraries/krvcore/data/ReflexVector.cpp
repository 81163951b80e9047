#include "krvcore/data/ReflexVector.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "krvcore/data/BasicMath.h"

ReflexVector::ReflexVector(ReflexVector&& other) noexcept
    : std::vector<Reflex*>(std::move(static_cast<std::vector<Reflex*>&>(other)))
{
    // A moved-from std::vector is only "valid but unspecified": the source must not keep owners.
    other.clear();
}

ReflexVector& ReflexVector::operator=(ReflexVector&& other) noexcept
{
    if (this == &other)
        return *this;
    std::vector<Reflex*> taken;
    taken.swap(other);
    swap(taken);
    for (Reflex* reflex : taken)
        delete reflex;
    return *this;
}

ReflexVector::~ReflexVector()
{
    // The reflections lie apart in memory, and a long list's have left the cache: each one is
    // fetched a few deletions ahead, so that the destructor and free do not wait for it.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch((*this)[i + kAhead]);
        delete (*this)[i];
    }
}

void ReflexVector::print() const
{
    std::cout << "Count of reflections: " << size() << std::endl;
}

template <typename Drop>
void ReflexVector::removeAndDelete(Drop drop)
{
    // Each reflection is fetched a few ahead, as in the destructor: every filter reads them all.
    constexpr std::ptrdiff_t kAhead = 8;
    auto kept = begin();
    for (auto it = begin(); it != end(); ++it) {
        if (end() - it > kAhead)
            __builtin_prefetch(*(it + kAhead));
        if (*it && drop(*it)) {
            delete *it;
            continue;
        }
        *kept++ = *it;
    }
    erase(kept, end());
}

void ReflexVector::removeAllReflexesSmallerThanX(int count)
{
    removeAndDelete([count](Reflex* r) { return r->getNumberOfVoxels() < count; });
}

void ReflexVector::romoveAllReflexesGreaterThanX(int count)
{
    removeAndDelete([count](Reflex* r) { return r->getNumberOfVoxels() > count; });
}

double ReflexVector::distanceOfCentre(Reflex* reflex, double cx, double cy, double cz, int code) const
{
    return BasicMath::Norm(cx - reflex->getCenter(0, code), cy - reflex->getCenter(1, code),
                           cz - reflex->getCenter(2, code));
}

void ReflexVector::cutOffZeroBeam(double cx, double cy, double cz, double radius, int code)
{
    removeAndDelete([&](Reflex* r) { return distanceOfCentre(r, cx, cy, cz, code) < radius; });
}

void ReflexVector::limitResolution(double cx, double cy, double cz, double radius, int code)
{
    removeAndDelete([&](Reflex* r) { return distanceOfCentre(r, cx, cy, cz, code) > radius; });
}

namespace {
// Truncation toward zero; coordinates that no int can hold name no voxel.
bool toVoxelCoordinate(double value, int& out)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return false;
    out = static_cast<int>(value);
    return true;
}
}  // namespace

Reflex* ReflexVector::getReflex(double x, double y, double z) const
{
    int ix, iy, iz;
    if (!toVoxelCoordinate(x, ix) || !toVoxelCoordinate(y, iy) || !toVoxelCoordinate(z, iz))
        return nullptr;
    for (Reflex* reflex : *this) {
        if (reflex && reflex->isInside(ix, iy, iz))
            return reflex;
    }
    return nullptr;
}

void ReflexVector::sortReflectionsByHKL()
{
    std::sort(begin(), end(), [](Reflex* a, Reflex* b) {
        if (!a || !b)
            return a && !b;
        return Reflex::compareByHKL(a, b);
    });
}
