/*
 * Implements a reflection as a single point that carries Miller indices and an intensity. A new
 * one starts unindexed with intensity 1.0, and the index tests rely on that NotIndexed start
 * value. The virtual methods give the answers of a point, which a class with several voxels can
 * override. Merging and binning change the object in place, while rotatez leaves it alone and
 * returns a new one.
 */
#include "krvcore/data/Reflex.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "krvcore/data/KRVLogger.h"

Reflex::Reflex(double x, double y, double z) : x(x), y(y), z(z) {}

Reflex::Reflex(const double* const position)
    : x(position ? position[0] : 0.0), y(position ? position[1] : 0.0), z(position ? position[2] : 0.0)
{
}

Reflex::~Reflex() = default;

void Reflex::setHKL(int h, int k, int l)
{
    this->h = h;
    this->k = k;
    this->l = l;
}

void Reflex::getHKL(int& h, int& k, int& l) const
{
    h = this->h;
    k = this->k;
    l = this->l;
}

bool Reflex::setIntensity(double value)
{
    // Comparisons with NaN are false, so the negated form refuses NaN together with negative
    // values; 0 is accepted.
    if (!(value >= 0.0))
        return false;
    intensity = value;
    return true;
}

double Reflex::getDistance(Reflex* other) const
{
    if (!other)
        return std::numeric_limits<double>::quiet_NaN();
    const double dx = x - other->x;
    const double dy = y - other->y;
    const double dz = z - other->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Reflex* Reflex::rotatez(double degrees) const
{
    const double angle = degrees * M_PI / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Positive angles turn x towards y: (1, 0) rotated by 90 degrees becomes (0, 1).
    return new Reflex(x * c - y * s, x * s + y * c, z);
}

bool Reflex::isIndicated() const
{
    // One missing index is enough to make the reflection count as unindexed.
    return h != NotIndexed && k != NotIndexed && l != NotIndexed;
}

bool Reflex::isIndexedReflection() const
{
    return isIndicated() && !(h == 0 && k == 0 && l == 0);
}

// Orders by h, then k, then l, so 1 9 9 comes before 2 0 0. Equal indices give false both ways, as
// std::sort requires. NotIndexed is the largest 32-bit int, so unindexed reflections sort to the
// end. Both pointers must be non-null.
bool Reflex::compareByHKL(Reflex* a, Reflex* b)
{
    if (a->h != b->h)
        return a->h < b->h;
    if (a->k != b->k)
        return a->k < b->k;
    return a->l < b->l;
}

void Reflex::print() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "---------- Information about reflection ----------" << std::endl;
    out << "Center: [" << x << "," << y << "," << z << "]" << std::endl;
    out << "HKL: [" << h << "," << k << "," << l << "]" << std::endl;
    out << "Intensity: " << intensity << std::endl;
    out << std::string(50, '-') << std::endl;
    KRVLogger::getInstance()->log(out.str(), KRV::Normal, KRV::Information);
}

double Reflex::getCenter(int dimension, int /*code*/) const
{
    // Calls the virtual one-argument form, so an override of that one takes effect here too.
    return getCenter(dimension);
}

double Reflex::getCenter(int dimension) const
{
    switch (dimension) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    default:
        return 0.0;
    }
}

void Reflex::getCenter(double& x, double& y, double& z) const
{
    x = this->x;
    y = this->y;
    z = this->z;
}

double Reflex::getCenterInX() const
{
    return x;
}

double Reflex::getCenterInY() const
{
    return y;
}

double Reflex::getCenterInZ() const
{
    return z;
}

void Reflex::merge(Reflex* other)
{
    if (!other)
        return;
    // Intensities serve as weights: x = 0 with intensity 1 and x = 4 with intensity 3 merge to x =
    // 3 with intensity 4. The other reflection is neither changed nor deleted, and the indices
    // here stay as they are.
    const double i = intensity;
    const double j = other->intensity;
    x = (x * i + other->x * j) / (i + j);
    y = (y * i + other->y * j) / (i + j);
    z = (z * i + other->z * j) / (i + j);
    intensity = i + j;
}

void Reflex::bin(int factor)
{
    if (factor <= 0)
        return;
    // The coordinates are doubles, so fractions survive: 5 binned by 2 is 2.5.
    x /= factor;
    y /= factor;
    z /= factor;
}

bool Reflex::isInside(int x, int y, int z) const
{
    // The match is exact, so a point at x = 1.5 is inside no voxel.
    return double(x) == this->x && double(y) == this->y && double(z) == this->z;
}

int Reflex::getNumberOfVoxels() const
{
    return 1;
}

std::set<int>* Reflex::getPoints()
{
    return nullptr;
}
