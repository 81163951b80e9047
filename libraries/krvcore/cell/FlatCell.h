// The one rule by which three base vectors span no cell: zero, parallel, coplanar or not finite.
#pragma once

#include <cmath>

#include "krvcore/data/BasicMath.h"

// The volume |a · (b × c)| must exceed this fraction of |a|·|b|·|c|: relative, so that it holds for
// cells in pixels and in 1/Å alike; below it the vectors lie in a plane within rounding, and a
// reduction would shrink them towards zero without end.
constexpr double kFlatCellRatio = 1e-9;

// False for vectors that are not finite too: no comparison with NaN or infinity succeeds here.
inline bool spansACell(const double* a, const double* b, const double* c)
{
    const double volume = std::fabs(BasicMath::Determinant(a, b, c));
    const double lengths = BasicMath::Norm(a) * BasicMath::Norm(b) * BasicMath::Norm(c);
    return volume > kFlatCellRatio * lengths;
}
