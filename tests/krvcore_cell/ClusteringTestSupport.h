// Point lists, grids and result lists for the tests of the clusterings.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"

// Owns the points handed to a grid (the grid copies them).
template <typename P>
struct PointList {
    std::vector<std::unique_ptr<P>> owned;
    std::vector<P*> raw;

    void add(double x, double y, double z)
    {
        const double v[3] = {x, y, z};
        owned.push_back(std::make_unique<P>(v, 3));
        raw.push_back(owned.back().get());
    }
    void add2(double x, double y)
    {
        const double v[2] = {x, y};
        owned.push_back(std::make_unique<P>(v, 2));
        raw.push_back(owned.back().get());
    }
};

// The output lists of a clustering, released at the end of the test.
struct ClusteringOutput {
    std::vector<Cluster<Point<double>>*> clusters;
    std::vector<ClusterPoint<double>*> noise;

    ClusteringOutput() = default;
    ClusteringOutput(const ClusteringOutput&) = delete;
    ClusteringOutput& operator=(const ClusteringOutput&) = delete;
    ~ClusteringOutput() { release(); }
    void release()
    {
        for (auto* c : clusters)
            delete c;
        for (auto* p : noise)
            delete p;
        clusters.clear();
        noise.clear();
    }
};

// A grid whose corners enclose the points and the origin, with one edge of margin above, as
// the cell determination builds it (the cubes count from the origin).
template <typename P>
std::unique_ptr<CubicGrid<P>> enclosingGrid(std::vector<P*>& points, int edge)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const P* p : points)
        for (int k = 0; k < p->getDimension(); ++k) {
            lo[k] = std::min(lo[k], double(p->getData(k)));
            hi[k] = std::max(hi[k], double(p->getData(k)));
        }
    for (double& h : hi)
        h += edge;
    return std::make_unique<CubicGrid<P>>(&points, lo, hi, edge);
}

inline double distance3(const double* a, const double* b, int dim)
{
    double s = 0.0;
    for (int k = 0; k < dim; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}
