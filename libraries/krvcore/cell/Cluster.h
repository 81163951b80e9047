// A point set with a cluster id (never negative) that can drop its outlying points.
#pragma once

#include <utility>
#include <vector>

#include "krvcore/cell/PointSet.h"
#include "tyxcore/TyxExport.h"

template <typename T>
class KRV_EXPORT Cluster : public PointSet<T> {
public:
    // A negative id is logged as a warning and becomes 0.
    Cluster(T* point, int clusterID);
    Cluster(std::vector<T*>* points, int clusterID);
    ~Cluster();

    int getClusterID() const { return clusterID; }
    // A negative id is ignored.
    void setClusterID(int id);
    // Drops the fraction of points farthest from the centre (compact cluster) or from the
    // principal line (elongated cluster); false for a fraction outside [0, 1) or NaN.
    bool refineCluster(double fraction);

protected:
    static bool compareFunction(std::pair<double, T*> a, std::pair<double, T*> b);

    int clusterID;

private:
    void takeID(int id);
};
