// An owning list of difference vectors: the candidate lists of the cell determination.
#pragma once

#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/Point.h"

// Owns the vectors of a candidate list for the length of a step.
struct DiffVectorList {
    std::vector<DiffVector*> vectors;
    DiffVectorList() = default;
    // Takes over the vectors of a new list and the list itself.
    explicit DiffVectorList(std::vector<DiffVector*>* taken)
    {
        if (taken) {
            vectors.swap(*taken);
            delete taken;
        }
    }
    ~DiffVectorList()
    {
        for (DiffVector* v : vectors)
            delete v;
    }
    DiffVectorList(const DiffVectorList&) = delete;
    DiffVectorList& operator=(const DiffVectorList&) = delete;

    // One vector per cluster, from its centre of gravity, in list order; null clusters are passed
    // over. A coordinate that a centre lacks counts as the largest double.
    void addCentresOf(const std::vector<Cluster<Point<double>>*>& clusters)
    {
        for (const Cluster<Point<double>>* cluster : clusters)
            if (cluster)
                vectors.push_back(new DiffVector3D(cluster->getCenterOfGrafity(0), cluster->getCenterOfGrafity(1),
                                                   cluster->getCenterOfGrafity(2)));
    }
};
