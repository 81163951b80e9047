// Difference vectors of all reflection pairs inside a length window, in full or half space.
#pragma once

#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class Parameter;
class ReflexVector;

class KRV_EXPORT CalculateDiffVectors : public TyxProgressObservable {
public:
    CalculateDiffVectors() = default;

    // Pairs in list order (i < j). In the half space one vector per pair, its first non-zero
    // component positive; otherwise b - a and then a - b. A vector is kept when
    // getMinLength < |d| < getMaxLength. The optional corners (three doubles each) are only
    // widened, never initialised. Null for a null or empty list; the caller owns the list and
    // its points.
    std::vector<ClusterPoint<double>*>* calculateDiffVectors(ReflexVector* reflexes, Parameter* param,
                                                             double* minCorner, double* maxCorner,
                                                             bool useHalfSpace);

private:
    // Lexicographic a <= b, x first; components that are neither less nor greater count as equal.
    bool smaller(double* a, double* b);
    void add(std::vector<ClusterPoint<double>*>* result, double lower, double upper, const double* d,
             double* minCorner, double* maxCorner);
};
