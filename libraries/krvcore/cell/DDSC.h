// Density clustering that grows clusters only through neighbourhoods of homogeneous density.
#pragma once

#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/ClusterPointDDSC.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"

// Like DBSCAN, but each cluster starts from the half-radius neighbourhood of its core point,
// the neighbourhood size of every point examined is recorded in the point, and the points
// newly reached from a point are queued for expansion only when that point's neighbourhood
// is homogeneous (isHomogeneous). Results as DBSCAN delivers them.
class KRV_EXPORT DDSC {
public:
    // eps <= 0, minPts <= 1 and alpha <= 1 are replaced by 3.0, 60 and 2.0 with a warning.
    void clustering(CubicGrid<ClusterPointDDSC<double>>* grid, double eps, int minPts, double alpha,
                    std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise);

private:
    bool expand(CubicGrid<ClusterPointDDSC<double>>* grid, int index, double eps, int minPts, int clusterId,
                double qa, double qb, double nlo, double nhi, bool unused);

    // The density-ratio rule. The density of a point is its neighbourhood size; the ratio of two
    // densities is the smaller over the larger (1 for equal densities). Compared with c are the
    // points of R other than c whose size has been measured (a positive size). c's neighbourhood
    // is homogeneous when none of them is measured, or when
    //   - at least the fraction nhi of them have a ratio to c of at least qa (similar), and
    //   - at most the fraction nlo of them have a ratio to c below qb (clearly different).
    // For alpha = 2 in 3D: at least two thirds within a ratio of 0.75, at most a sixth below 2/3.
    // A larger alpha accepts smaller ratios (qa and qb fall) and demands that more of the
    // neighbours pass (nhi rises, nlo falls).
    bool isHomogeneous(ClusterPointDDSC<double>* c, std::vector<ClusterPointDDSC<double>*>* R, double qa,
                       double qb, double nlo, double nhi);
};
