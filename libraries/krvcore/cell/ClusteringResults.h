// The lists of clusters and noise points that the density clusterings deliver.
#pragma once

#include <limits>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Point.h"

namespace ClusteringResults {

// Labels are 16-bit cluster ids: the largest cluster number a point can carry.
constexpr int kLargestLabel = std::numeric_limits<short>::max();

// Deletes what the lists hold and empties them.
void release(std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise);

// Empties both lists (without releasing their former content), then appends a copy of every
// point labelled 0 to noise and, for k = 1 .. lastLabel, a new cluster of the points labelled
// k, in the points' order, with cluster id k - 1. On any exception the lists are released
// and emptied before it passes on.
template <typename P>
void fill(const std::vector<P*>& points, int lastLabel, std::vector<Cluster<Point<double>>*>* clusters,
          std::vector<ClusterPoint<double>*>* noise);

}  // namespace ClusteringResults
