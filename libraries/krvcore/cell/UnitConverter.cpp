/*
 * Converts between pixels and Angstrom through the product p * v, scaled by 1e10.
 */
#include "krvcore/cell/UnitConverter.h"

namespace {
constexpr double kAngstromPerMetre = 1e10;
}

double UnitConverter::convertPixelToAngstrom(double p, double v)
{
    // For p = 1e7 and v = 100 the product is 1e9, giving 10 Angstrom.
    return kAngstromPerMetre / (p * v);
}

double UnitConverter::convertAngstromToPixel(double p, double v)
{
    return (1.0 / (p * v)) * kAngstromPerMetre;
}

double UnitConverter::convertPixelToAngstromReziprok(double p, double v)
{
    return p * v / kAngstromPerMetre;
}

double UnitConverter::convertAngstromReziprokToPixel(double p, double v)
{
    return v * kAngstromPerMetre / p;
}
