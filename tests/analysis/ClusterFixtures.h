// Clusters of difference vectors with known centres, as the registry lends them to a viewer.
#pragma once

#include <array>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Point.h"

using DVec = std::array<double, 3>;

// A cluster of the points, which it copies; the points are deleted.
inline Cluster<Point<double>>* clusterOf(std::vector<Point<double>*>& points, int id)
{
    auto* cluster = new Cluster<Point<double>>(&points, id);
    for (Point<double>* p : points)
        delete p;
    points.clear();
    return cluster;
}

// A cluster of the points centre +- spread along each axis (centre of gravity exactly centre),
// or, with elongated, of points along x from centre - 10 to centre + 10 (a line).
inline Cluster<Point<double>>* clusterAround(const DVec& centre, int id, bool elongated = false)
{
    std::vector<Point<double>*> points;
    if (elongated) {
        for (int i = -10; i <= 10; ++i) {
            const double p[3] = {centre[0] + i, centre[1] + 0.01 * (i % 2), centre[2] - 0.01 * (i % 2)};
            points.push_back(new Point<double>(p, 3));
        }
    } else {
        for (int axis = 0; axis < 3; ++axis)
            for (double s : {-0.5, 0.5}) {
                double p[3] = {centre[0], centre[1], centre[2]};
                p[axis] += s;
                points.push_back(new Point<double>(p, 3));
            }
    }
    return clusterOf(points, id);
}

// Owns the clusters and noise points a viewer borrows.
struct ClusterData {
    std::vector<Cluster<Point<double>>*> clusters;
    std::vector<ClusterPoint<double>*> noise;
    ClusterData() = default;
    ClusterData(const ClusterData&) = delete;
    ClusterData& operator=(const ClusterData&) = delete;
    ~ClusterData()
    {
        for (auto* c : clusters)
            delete c;
        for (auto* p : noise)
            delete p;
    }
    void addCluster(const DVec& centre, bool elongated = false)
    {
        clusters.push_back(clusterAround(centre, int(clusters.size()) + 1, elongated));
    }
    void addNoise(const DVec& p) { noise.push_back(new ClusterPoint<double>(p.data(), 3, -1)); }
};
