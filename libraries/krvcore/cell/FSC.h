// Subtractive clustering (Chiu 1994): cluster centres of 3D points by potentials in the unit cube.
#pragma once

#include <vector>

#include "krvcore/cell/DiffVector.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

// Radii are three fractions of the bounding box, each strictly between 0 and 1; options are
// the squash factor, the accept ratio and the reject ratio (1.25, 0.5, 0.15 when null);
// sigmas, when given, receive the clusters' widths in the data's units. Results are new and
// owned by the caller: the centre list and each centre's array of three doubles (delete[]).
// Progress goes to the observer in two phases of 100 steps; a run cannot be cancelled.
class KRV_EXPORT FSC : public TyxProgressObservable {
public:
    FSC() = default;

    // bounds[0] the minima, bounds[1] the maxima of x, y, z, starting from the first point.
    // A coordinate without extent is widened by (|v| + 1) * 0.0001 on both sides. An empty
    // list gives minima 1000 and maxima -1000, which the clustering refuses.
    void getBounding(std::vector<double*>* points, double bounds[2][3]);
    std::vector<double*>* transformInUnitCube(std::vector<double*>* points, double bounds[2][3]);
    // Null, with the reason on standard output, for radii or bounds out of range.
    std::vector<double*>* clustering(std::vector<double*>* points, double* radii, double bounds[2][3],
                                     double* options, double* sigmas);
    // The centres as new DiffVector3D, in the order accepted; null when the point entry refuses.
    std::vector<DiffVector*>* clustering(std::vector<DiffVector*>* vectors, double* radii, double* options,
                                         double* sigmas);

private:
    void getDefaultOptions(double options[3]);
    // The first largest potential and its index; 0.0 and 0 when none is positive.
    void getMaxPotential(std::vector<double>* potentials, double& maximum, int& index);
};
