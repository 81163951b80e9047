/*
 * Pins the four UnitConverter functions, which turn pixel lengths into Angstrom or 1/Angstrom and
 * back at a scale p in 1/m per pixel. Fixed values come first, then round trips and the algebraic
 * form, then the limits at zero and infinity. Both real-space directions divide 1e10 by p * v,
 * while the reciprocal pair multiplies by p / 1e10 or its inverse.
 */
#include "krvcore/cell/UnitConverter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(UnitConverter, ConversionTable)
{
    // p in 1/m per pixel; 1e10 Angstrom per metre.
    struct Row {
        const char* name;
        double (*f)(double, double);
        double p, v, expected;
    };
    // At p = 1e8, 100 pixels give 1.0 in both units, so the first four rows cannot tell the two
    // pairs apart. The 2.5e8 rows can: 8 pixels are 1e10 / (2.5e8 * 8) = 5 A, but 8 * 2.5e8 / 1e10
    // = 0.2 1/A.
    const Row rows[] = {
        {"pixel to A", UnitConverter::convertPixelToAngstrom, 1e8, 100, 1.0},
        {"A to pixel", UnitConverter::convertAngstromToPixel, 1e8, 1, 100.0},
        {"pixel to 1/A", UnitConverter::convertPixelToAngstromReziprok, 1e8, 100, 1.0},
        {"1/A to pixel", UnitConverter::convertAngstromReziprokToPixel, 1e8, 1, 100.0},
        {"pixel to A", UnitConverter::convertPixelToAngstrom, 2.5e8, 8, 5.0},
        {"A to pixel", UnitConverter::convertAngstromToPixel, 2.5e8, 5, 8.0},
        {"pixel to 1/A", UnitConverter::convertPixelToAngstromReziprok, 2.5e8, 8, 0.2},
        {"1/A to pixel", UnitConverter::convertAngstromReziprokToPixel, 2.5e8, 0.2, 8.0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.f(r.p, r.v), r.expected, 1e-12 * r.expected) << r.name << " p=" << r.p << " v=" << r.v;
}

TEST(UnitConverter, PairsAreInversesAndTheCellFormHolds)
{
    const double p = 3.7e8;
    // The values span six decades, so the tolerance below scales with v.
    for (double v : {0.01, 1.0, 42.5, 1e4}) {
        EXPECT_NEAR(UnitConverter::convertAngstromToPixel(p, UnitConverter::convertPixelToAngstrom(p, v)), v, 1e-12 * v);
        EXPECT_NEAR(UnitConverter::convertAngstromReziprokToPixel(
                        p, UnitConverter::convertPixelToAngstromReziprok(p, v)),
                    v, 1e-12 * v);
        // Symmetric in p and v.
        EXPECT_DOUBLE_EQ(UnitConverter::convertPixelToAngstrom(p, v), UnitConverter::convertPixelToAngstrom(v, p));
        // The unit cell converts a component x as convertAngstromToPixel(p, 1/x) = x * 1e10 / p.
        EXPECT_NEAR(UnitConverter::convertAngstromToPixel(p, 1.0 / v), v * 1e10 / p, 1e-12 * v * 1e10 / p);
    }
}

TEST(UnitConverter, ZeroGivesInfinityAndInfinityZero)
{
    EXPECT_TRUE(std::isinf(UnitConverter::convertPixelToAngstrom(0.0, 5.0)));
    EXPECT_TRUE(std::isinf(UnitConverter::convertAngstromToPixel(1e8, 0.0)));
    EXPECT_TRUE(std::isinf(UnitConverter::convertAngstromReziprokToPixel(0.0, 1.0)));
    // 1e10 divided by infinity is exactly 0, which allows an exact comparison.
    EXPECT_EQ(UnitConverter::convertPixelToAngstrom(1e8, INFINITY), 0.0);
    EXPECT_EQ(UnitConverter::convertAngstromToPixel(1e8, INFINITY), 0.0);
}

}  // namespace
