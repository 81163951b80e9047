// Straight-line fits through 3D point clouds that ignore outliers (Fischler & Bolles 1981).
#pragma once

#include <optional>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"

// Draws with the C runtime's rand, seeded at the start of every fit with the current time,
// or with the caller's seed so that a fit can be repeated. Every returned line is new and
// owned by the caller. The candidate lines are three-dimensional: for points of another
// dimension every distance counts as 0.0.
class KRV_EXPORT RANSAC {
public:
    RANSAC() = default;
    explicit RANSAC(unsigned int seed) : seed(seed) {}

    // iterations candidates through random pairs; of those with at least minInliers points
    // closer than threshold, the one with the smallest sum of inlier distances. The default
    // line (point 0, direction 1) when none qualifies; null for fewer than two points.
    Line<double>* fitLine(CubicGrid<ClusterPoint<double>>* grid, int iterations, double threshold,
                          double minInliers);
    // The candidate with the most points closer than threshold, trying until a success
    // probability of 0.99 is reached or maxTrials is passed. Null when the cluster cannot
    // give a line, or when maxDraws draws give no pair of distinct points.
    Line<double>* fitLine(Cluster<Point<double>>* cluster, double threshold, int maxTrials, double unused,
                          int maxDraws);
    // The principal-axis line of all points: through their mean along the axis of largest
    // variance. Coordinates beyond a point's own dimension count as 0.
    Line<double>* fitLineWithoutRANSAC(std::vector<ClusterPoint<double>*>* points);
    // Sample covariance of variables i and j, whose coordinates are their values.
    double calcCov(std::vector<ClusterPoint<double>>* variables, int i, int j);

private:
    void seedRandom() const;
    std::optional<unsigned int> seed;
};
