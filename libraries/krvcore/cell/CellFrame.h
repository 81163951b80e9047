// The cell frame: a unit cell holds a difference vector (x, y, z) as (y, x, z).
#pragma once

#include "krvcore/cell/UnitCell.h"
#include "tyxcore/TyxExport.h"

// Difference vectors, reflection centres and clusters are (x, y, z) = (volume column, row,
// layer); a cell's base vectors hold the first two of them exchanged, so that the lattice point
// (h, k, l) lies at the reflection coordinates (y, x, z) of h a + k b + l c. Every change between
// the two frames goes through this class. The exchange is its own inverse.
class KRV_EXPORT CellFrame {
public:
    // Exchanges the first two components of each vector, in place.
    static void exchangeXY(double* a, double* b, double* c);
    // A cell whose base vectors are a, b and c of difference-vector space, taken into the cell
    // frame; the flags as setNewBase takes them.
    static UnitCell cellFromDifferenceVectors(const double* a, const double* b, const double* c, double pixelsize,
                                              bool realCell, bool primitiv);
    // The cell taken into the other frame, in place: its base vectors exchanged, its flags and its
    // fit (quality index, cell case, Bravais type) kept, since the exchange changes coordinates, not
    // the lattice. setNewBase alone would make it an unfitted aP cell.
    static void exchangeKeepingFit(UnitCell& cell);
};
