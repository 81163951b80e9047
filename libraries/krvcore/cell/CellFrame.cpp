/*
 * Converts base vectors between difference-vector space and the cell frame by swapping their first
 * two components, either while a new cell is built or on a cell that already carries a fit.
 */
#include "krvcore/cell/CellFrame.h"

#include <utility>

void CellFrame::exchangeXY(double* a, double* b, double* c)
{
    for (double* v : {a, b, c})
        std::swap(v[0], v[1]);
}

UnitCell CellFrame::cellFromDifferenceVectors(const double* a, const double* b, const double* c, double pixelsize,
                                              bool realCell, bool primitiv)
{
    double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]}, z[3] = {c[0], c[1], c[2]};
    exchangeXY(x, y, z);
    UnitCell cell;
    cell.setPixelsize(pixelsize);
    cell.setNewBase(x, y, z, realCell, primitiv);
    return cell;
}

void CellFrame::exchangeKeepingFit(UnitCell& cell)
{
    // The fit is read before setNewBase resets it and put back only afterwards; restored any
    // earlier, it would be lost again.
    const double quality = cell.getQualityIndex();
    const int cellCase = cell.getCellCase();
    const LATTICE::BravaisTypes type = cell.getBravaisType();
    double a[3], b[3], c[3];
    cell.getBase(a, b, c);
    exchangeXY(a, b, c);
    cell.setNewBase(a, b, c, cell.isRealCell(), cell.isPrimitiv());
    cell.setQualityIndex(quality);
    cell.setCellCase(cellCase);
    cell.setBravaisType(type);
}
