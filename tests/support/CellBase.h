// A cell's base vectors a, b and c one after the other, to compare a stored cell with nine numbers.
#pragma once

#include <vector>

#include "krvcore/cell/UnitCell.h"

inline std::vector<double> flatCellBase(const UnitCell* cell)
{
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
}
