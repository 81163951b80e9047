// Density clustering of difference vectors (Ester, Kriegel, Sander & Xu 1996) over a cubic grid.
#pragma once

#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class KRV_EXPORT DBSCAN {
public:
    // Labels the grid's points (-1 unclassified, 0 noise, k >= 1 the k-th cluster found) and
    // replaces the content of both lists, without releasing it, by new clusters (id k - 1)
    // and new copies of the noise points; the caller owns them. Invalid parameters change
    // nothing. More clusters than a 16-bit label holds fail like any other error: both
    // lists end empty.
    void cluster(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                 std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise);
    // The same, telling progress how far it is; the result does not depend on it.
    void cluster(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                 std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise,
                 const TyxWorkDone& progress);

private:
    // Grows the cluster clusterId from point when it is a core point (true); else labels it
    // noise (false).
    bool ExpandCluster(CubicGrid<ClusterPoint<double>>* grid, ClusterPoint<double>* point, int clusterId,
                       double eps, int minPts);
};
