// Whether a measured cell is a known crystal's: both as Niggli cells, lengths within 2 % and angles within 1.5 degrees.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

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
