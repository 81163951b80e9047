// What the density clusterings share: their labels, seed lists and result lists.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/progress/TyxProgress.h"

namespace DensityClustering {

// Labels are 16-bit cluster ids: the largest cluster number a point can carry.
constexpr int kLargestLabel = std::numeric_limits<short>::max();

// Gives every seed the label, then drops the start point and its exact duplicates from the
// seeds (they need no second look); the others keep their order.
template <typename P>
void labelSeeds(std::vector<P*>& seeds, const P* start, short label)
{
    for (P* s : seeds)
        s->setClusterID(label);
    std::size_t kept = 0;
    for (P* s : seeds)
        if (!s->isEqual(start))
            seeds[kept++] = s;
    seeds.resize(kept);
}

// Deletes what the lists hold and empties them.
void release(std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise);

// Empties both lists (without releasing their former content), then appends a copy of every
// point labelled 0 to noise and, for k = 1 .. lastLabel, a new cluster of the points labelled
// k, in the points' order, with cluster id k - 1. On any exception the lists are released
// and emptied before it passes on. progress hears how many points are placed and copied.
template <typename P>
void fill(const std::vector<P*>& points, int lastLabel, std::vector<Cluster<Point<double>>*>* clusters,
          std::vector<ClusterPoint<double>*>* noise, const TyxWorkDone& progress = TyxWorkDone());

}  // namespace DensityClustering
