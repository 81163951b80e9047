/*
 * Tests a cell held as two sets of base vectors, reciprocal and real, where setting one side
 * recomputes the other. Cubes and random cells check the duality in numbers, along with volumes,
 * angles, the metric matrix and the scale factor. Further cases cover left-handed input, coplanar
 * or zero vectors and bad indices, separating setters that refuse and keep the old state from a
 * constructor that falls back to unit vectors. Comparison and printing come last, and they write
 * to different places: standard output and the log.
 */
#include "krvcore/cell/Space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "support/LogRecorder.h"

namespace {

const double kPiForSpace = std::acos(-1.0);

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Triple product a . (b x c): its size is the cell volume and its sign the handedness, negative
// for a left-handed set.
double det(const double* a, const double* b, const double* c)
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

TEST(Space, TenthCubeAndTenCubeAreEachOthersDual)
{
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.1, 0}, c[3] = {0, 0, 0.1};
    Space space(a, b, c);
    double ra[3], rb[3], rc[3];
    space.getRealBaseVectors(ra, rb, rc);
    const double* real[3] = {ra, rb, rc};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(real[v][i], v == i ? 10.0 : 0.0, 1e-12);
    EXPECT_NEAR(space.getRealVolume(), 1000.0, 1e-9);
    EXPECT_NEAR(space.getReciVolume(), 0.001, 1e-15);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(space.getRealCellAngle(i), kPiForSpace / 2, 1e-12);
        EXPECT_NEAR(space.getReciCellAngle(i), kPiForSpace / 2, 1e-12);
        EXPECT_NEAR(space.getRealCellDimension(i), 10.0, 1e-12);
        EXPECT_NEAR(space.getReciCellDimension(i), 0.1, 1e-15);
    }
    double m[3][3];
    space.getRealMetricMatrix(m);
    // Entries are dot products of the real vectors, so the first is 10 * 10 = 100, and those of
    // perpendicular vectors are 0.
    EXPECT_NEAR(m[0][0], 100.0, 1e-9);
    EXPECT_NEAR(m[0][1], 0.0, 1e-12);

    // Back from the real side: the same reciprocal vectors.
    EXPECT_TRUE(space.setRealBaseVectors(ra, rb, rc));
    double back[3];
    space.getReciBaseVectorA(back);
    EXPECT_NEAR(back[0], 0.1, 1e-15);
    EXPECT_NEAR(back[1], 0.0, 1e-15);
}

TEST(Space, ScaleAppliesOnlyTowardsRealSpace)
{
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.1, 0}, c[3] = {0, 0, 0.1};
    Space space(a, b, c, 2.0);
    // The real length is scale / reciprocal length: 2 / 0.1 = 20.
    EXPECT_NEAR(space.getRealCellDimension(0), 20.0, 1e-12);
    EXPECT_NEAR(space.getRealCellDimension(2), 20.0, 1e-12);
    double ra[3], rb[3], rc[3];
    space.getRealBaseVectors(ra, rb, rc);
    EXPECT_TRUE(space.setRealBaseVectors(ra, rb, rc));
    // Going back, no scale is applied: 1 / 20 = 0.05 and not the 0.1 it started from. Feeding real
    // vectors back in therefore does not restore the reciprocal side unless the scale is 1.
    EXPECT_NEAR(space.getReciCellDimension(0), 0.05, 1e-15);
    EXPECT_NEAR(space.getReciCellDimension(1), 0.05, 1e-15);
}

TEST(Space, DualBasesOfAGeneralCell)
{
    // The fixed seed keeps the same 50 cells in each run. They have to be right-handed, because a
    // left-handed one would give -1 where the duality check expects 1.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> d(-0.3, 0.3);
    for (int n = 0; n < 50; ++n) {
        // Each draw adds at most 0.1 in size, so the first coordinate stays between 0.1 and 0.3
        // and the others within 0.1 of zero.
        const double a[3] = {0.2 + d(rng) / 3, d(rng) / 3, d(rng) / 3};
        const double b[3] = {d(rng) / 3, 0.25 + d(rng) / 3, d(rng) / 3};
        const double c[3] = {d(rng) / 3, d(rng) / 3, 0.15 + d(rng) / 3};
        Space space(a, b, c);
        double ra[3], rb[3], rc[3];
        space.getRealBaseVectors(ra, rb, rc);
        const double* star[3] = {a, b, c};
        const double* real[3] = {ra, rb, rc};
        // a_i . a*_j = delta_ij defines the dual base.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(dot(real[i], star[j]), i == j ? 1.0 : 0.0, 1e-10);
        // Volumes come from metric determinants, which lose a few digits to cancellation.
        EXPECT_NEAR(space.getRealVolume() * space.getReciVolume(), 1.0, 1e-8);
        EXPECT_NEAR(space.getReciVolume(), std::fabs(det(a, b, c)), 1e-8 * std::fabs(det(a, b, c)));
        // Angle index 2 is the one between the first two vectors.
        EXPECT_NEAR(space.getReciCellAngle(2), std::acos(dot(a, b) / std::sqrt(dot(a, a) * dot(b, b))), 1e-12);
    }
}

TEST(Space, LeftHandedInputGivesTheOtherSideReversed)
{
    // The determinant is 0.1 * 0.2 * -0.5 = -0.01, so this set is left-handed.
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.2, 0}, c[3] = {0, 0, -0.5};
    Space space(a, b, c);
    double ra[3], rb[3], rc[3];
    space.getRealBaseVectors(ra, rb, rc);
    EXPECT_GT(det(ra, rb, rc), 0.0);
    // A plain dual base would give +1. The real vectors come out negated, which turns their
    // determinant from -100 to +100.
    EXPECT_NEAR(dot(ra, a), -1.0, 1e-12);
    // The volume is reported as positive although the determinant is negative.
    EXPECT_NEAR(space.getReciVolume(), 0.01, 1e-15);
}

TEST(Space, RefusedInputChangesNeitherSide)
{
    const double a[3] = {0.1, 0.02, 0}, b[3] = {0, 0.1, 0.01}, c[3] = {0.03, 0, 0.1};
    Space space(a, b, c);
    double before[3][3], beforeReal[3][3];
    space.getReciBaseVectors(before[0], before[1], before[2]);
    space.getRealBaseVectors(beforeReal[0], beforeReal[1], beforeReal[2]);

    double ra[3], rc[3];
    space.getRealBaseVectorA(ra);
    space.getRealBaseVectorC(rc);
    // A sum of multiples of the real a and c lies in their plane, so using it as b would leave a
    // cell without volume.
    const double inPlane[3] = {ra[0] + 2 * rc[0], ra[1] + 2 * rc[1], ra[2] + 2 * rc[2]};
    EXPECT_FALSE(space.setRealBaseVectorB(inPlane));
    // Repeating a as c makes two vectors equal, which is coplanar as well.
    EXPECT_FALSE(space.setReciBaseVectorC(a));
    EXPECT_FALSE(space.setRealBaseVectorACoordinate(3, 1.0));
    EXPECT_FALSE(space.setReciBaseVectorBCoordinate(-1, 1.0));
    const double zero[3] = {0, 0, 0};
    EXPECT_FALSE(space.setReciBaseVectors(a, b, zero));

    double after[3][3], afterReal[3][3];
    space.getReciBaseVectors(after[0], after[1], after[2]);
    space.getRealBaseVectors(afterReal[0], afterReal[1], afterReal[2]);
    // Compared exactly, not within a tolerance: a refused setter must leave both sides bit for bit
    // as they were.
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(after[v][i], before[v][i]);
            EXPECT_EQ(afterReal[v][i], beforeReal[v][i]);
        }

    // Getters answer an index outside 0 to 2 with 0.0; the last check reads a valid index for
    // contrast.
    EXPECT_EQ(space.getRealCellDimension(3), 0.0);
    EXPECT_EQ(space.getRealCellDimension(-1), 0.0);
    EXPECT_EQ(space.getReciCellAngle(3), 0.0);
    EXPECT_EQ(space.getRealBaseVectorACoordinate(5), 0.0);
    EXPECT_EQ(space.getReciBaseVectorCCoordinate(2), 0.1);
}

TEST(Space, CoordinateSettersRecomputeTheOtherSide)
{
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.1, 0}, c[3] = {0, 0, 0.1};
    Space space(a, b, c);
    // The calls build on each other. The reciprocal c of 0.2 gives a real length of 1 / 0.2 = 5,
    // then a real a of 4 gives a reciprocal length of 0.25, and the volume uses both changes with
    // the untouched b of 10.
    EXPECT_TRUE(space.setReciBaseVectorCCoordinate(2, 0.2));
    EXPECT_NEAR(space.getRealCellDimension(2), 5.0, 1e-12);
    EXPECT_TRUE(space.setRealBaseVectorACoordinate(0, 4.0));
    EXPECT_NEAR(space.getReciCellDimension(0), 0.25, 1e-15);
    EXPECT_NEAR(space.getRealVolume(), 4.0 * 10.0 * 5.0, 1e-9);
}

TEST(Space, CoplanarConstructionFallsBackToUnitVectors)
{
    // c is a + b, so the three vectors lie in one plane and have no dual.
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 1, 0};
    Space space(a, b, c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(space.getReciCellDimension(i), 1.0);
        EXPECT_NEAR(space.getRealCellDimension(i), 1.0, 1e-15);
    }
    // The given c had 1 in x and 0 in z; the unit vector that replaces it has these the other way
    // round.
    EXPECT_EQ(space.getReciBaseVectorCCoordinate(2), 1.0);
    EXPECT_EQ(space.getReciBaseVectorCCoordinate(0), 0.0);
}

TEST(Space, EqualityAndPrintout)
{
    const double a[3] = {0.1, 0, 0}, b[3] = {0, 0.2, 0}, c[3] = {0, 0, 0.5};
    // The scale of 3 makes the real sides differ, but equality must still hold, as the reciprocal
    // vectors are the same.
    Space one(a, b, c), same(a, b, c, 3.0);
    const double c2[3] = {0, 0, 0.25};
    Space other(a, b, c2);
    // Capturing surrounds the two comparisons because each call prints its own name to standard
    // output.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(one.equal(&same));
    EXPECT_FALSE(one.equal(&other));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Space::equal()\nSpace::equal()\n");

    LogRecorder log;
    one.printReciprocalSpace();
    ASSERT_EQ(log.entries.size(), 1u);
    // The number after the dashes is the length of the vector, and the angles are given in radians
    // and then in degrees.
    EXPECT_EQ(log.entries[0].text,
              "a = (0.1, 0, 0) --- 0.1\nb = (0, 0.2, 0) --- 0.2\nc = (0, 0, 0.5) --- 0.5\n"
              "alpha: 1.5708 or 90\nbeta: 1.5708 or 90\ngamma: 1.5708 or 90\n");
    EXPECT_EQ(log.entries[0].type, KRV::Normal);
}

}  // namespace
