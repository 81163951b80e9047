// Direction histogram of difference vectors over azimuth and polar angle, scored by the variance of its cells.
#pragma once

#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "tyxcore/TyxExport.h"

// Lattice difference vectors crowd into a few directions; a volume reconstructed about a wrong tilt
// axis smears them. The variance of the cell counts therefore rises as the axis comes right.
class KRV_EXPORT KRVSphericalProjection {
public:
    KRVSphericalProjection() = delete;

    // Counts the direction of every vector into picture (width × height cells, all expected 0):
    // azimuth bin a of phi = atan2(y, x) + pi/2 and polar bin b of theta = atan2(sqrt(x² + y²), z),
    // bins of pi/width and pi/height, cell a × height + b (rows of height cells). Vectors on the
    // z axis are skipped. Half-space vectors give phi in (0, pi]: phi = pi and theta = pi fall in
    // the last bin. Then the cells are scaled to 0..255 by the largest count, which goes to
    // *largest unless that is null.
    //
    // Returns the variance of the counts (float sums, as before the scaling). 0.0 without
    // vectors list, without a picture, for a size not above 0, and for a direction outside the
    // histogram (a negative or not-a-number angle, or a full-space vector beyond pi), which also
    // leaves the picture with the counts made so far and *largest unset. The bool is not used.
    static float getSphericalHistoImage(std::vector<ClusterPoint<double>*>* vectors, int* picture, int width,
                                        int height, int* largest, bool unused);

private:
    // A turn by 30° about z, then by 30° about x, in place.
    static void rotatePoint(double& x, double& y, double& z);
};
