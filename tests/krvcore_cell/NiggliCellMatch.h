// Whether a measured cell is a known crystal's: both as Niggli cells, lengths within 2 % and angles within 1.5 degrees.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "CellTestSupport.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"

// An angle up to the sign of one of its vectors: a Niggli cell of measured data may come out all
// acute where the true one is all obtuse.
inline double folded(double degrees)
{
    return std::min(degrees, 180.0 - degrees);
}

// Reduces found to its Niggli cell, which the caller may go on with, and compares it with the Niggli
// cell of the rows.
inline void expectSameNiggliCell(UnitCell& found, const double rows[3][3])
{
    ASSERT_TRUE(NiggliReduction().niggliReduction(&found, 0));
    UnitCell truth = cellOfRows(rows);
    ASSERT_TRUE(NiggliReduction().niggliReduction(&truth, 0));
    const double lengths[3] = {found.getLengthOfA(), found.getLengthOfB(), found.getLengthOfC()};
    const double angles[3] = {found.getAlpha(), found.getBeta(), found.getGamma()};
    const double trueLengths[3] = {truth.getLengthOfA(), truth.getLengthOfB(), truth.getLengthOfC()};
    const double trueAngles[3] = {truth.getAlpha(), truth.getBeta(), truth.getGamma()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lengths[i], trueLengths[i], 0.02 * trueLengths[i]) << "length " << i;
        EXPECT_NEAR(folded(angles[i]), folded(trueAngles[i]), 1.5) << "angle " << i;
    }
}

// Whether lengths and angles are the crystal's conventional cell in one of its settings: its axes,
// each with the angle between the other two (up to the sign of a vector), agree with the crystal's
// after both are ordered by length, within 0.5 % and 0.5 degrees.
inline bool sameConventionalCell(const double lengths[3], const double angles[3], const CentredLattice& crystal)
{
    using Axis = std::pair<double, double>;
    std::array<Axis, 3> offered, planted;
    const double plantedLengths[3] = {crystal.a, crystal.b, crystal.c};
    const double plantedAngles[3] = {crystal.alpha, crystal.beta, crystal.gamma};
    for (int i = 0; i < 3; ++i) {
        offered[std::size_t(i)] = {lengths[i], folded(angles[i])};
        planted[std::size_t(i)] = {plantedLengths[i], folded(plantedAngles[i])};
    }
    std::sort(offered.begin(), offered.end());
    std::sort(planted.begin(), planted.end());
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::fabs(offered[i].first - planted[i].first) > 0.005 * planted[i].first)
            return false;
        // Axes of one length may stand in either order: the angle is matched against any of them.
        bool angle = false;
        for (std::size_t j = 0; j < 3; ++j)
            angle = angle || (std::fabs(offered[i].first - planted[j].first) <= 0.005 * planted[j].first &&
                              std::fabs(offered[i].second - planted[j].second) <= 0.5);
        if (!angle)
            return false;
    }
    return true;
}
