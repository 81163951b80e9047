// Fine cells over a cubic grid's points that settle DBSCAN's core points, the joining of core
// points into clusters and each border point's first cluster without listing neighbourhoods.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/SquaredDistance.h"
#include "tyxcore/progress/TyxProgress.h"

// The neighbourhood is the grid's own, answer for answer: j is a neighbour of i when j lies
// in a cube of i's getNeighborhood window and distTo(i, j) < eps. For a grid of dimension 2
// or 3 whose points all lie in cubes (`covers`) that relation is symmetric, and DBSCAN's
// labels follow from it without the order of its breadth-first expansion:
//  - clusters are the connected groups of core points, numbered in the grid order of their
//    first core point (the point from which DBSCAN expands them);
//  - a border point ends in the last cluster whose starting point it neighbours, else in the
//    first cluster with a core point near it, else it is noise.
// The cells have an edge just below eps/√3, so the points of one cell are mostly all
// neighbours of each other (a "full" cell, proved on its bounding box): a full cell of minPts
// points holds only core points, and its core points join without a distance test.
class DensityCells {
public:
    using GridPoint = ClusterPoint<double>;

    static bool covers(const CubicGrid<GridPoint>& grid);

    // progress hears how far the cells are.
    DensityCells(const CubicGrid<GridPoint>& grid, double eps, int minPts,
                 const TyxWorkDone& progress = TyxWorkDone());

    bool isCore(int i) const { return core[std::size_t(i)] != 0; }
    // The cluster (0, 1, ...) of core point i.
    int clusterOf(int i) const { return cluster[std::size_t(i)]; }
    // The core points of cluster k and the border points that it reaches first, in grid order.
    const int* membersBegin(int k) const { return members.data() + memberStart[std::size_t(k)]; }
    const int* membersEnd(int k) const { return members.data() + memberStart[std::size_t(k) + 1]; }

    // Calls visit(j) for every neighbour j of point i, i itself included.
    template <typename Visit>
    void forEachNeighbour(int i, Visit visit) const
    {
        if (!usable[std::size_t(i)])
            return;
        const int a = cellOf[std::size_t(i)];
        for (int n = neighbourStart[std::size_t(a)]; n < neighbourStart[std::size_t(a) + 1]; ++n) {
            const Cell& b = cells[std::size_t(neighbours[std::size_t(n)])];
            if (!(pointGap(i, b) < limit))
                continue;
            for (int m = b.begin; m < b.end; ++m)
                if (near(i, order[std::size_t(m)]))
                    visit(order[std::size_t(m)]);
        }
    }

private:
    struct Cell {
        std::uint64_t key;
        int begin, coreEnd, end;  // core members first in order[begin, end)
        double lo[3], hi[3];      // bounding box of the members
        int coarseLo[3], coarseHi[3];
        bool full;
    };

    const double* at(int i) const { return &xyz[3 * std::size_t(i)]; }
    // Squared distance of two boxes' nearest faces, summed as distTo sums.
    static double boxGap(const double* aLo, const double* aHi, const double* bLo, const double* bHi);
    // In the header, with boxGap and pointGap, so that the loops over millions of pairs inline them.
    bool near(int i, int j) const;
    // Squared distances (summed as distTo sums) from point i to the nearest and the farthest
    // corner of a cell's box: no member is nearer, none farther, after rounding too.
    double pointGap(int i, const Cell& c) const;
    double pointReach(int i, const Cell& c) const;
    bool windowHolds(int i, const Cell& c) const;
    int find(int i);
    void unite(int i, int j);

    void placeInCells(const CubicGrid<GridPoint>& grid, const TyxWorkDone& progress);
    void linkNeighbourCells();
    void findCorePoints();
    void joinCorePoints();
    void numberClustersAndBorders();

    double eps;
    int minPts;
    double limit;   // squared radius: distTo < eps exactly when the squared distance is below it
    double window;  // the grid's neighbourhood window, in cubes either side
    double cellEdge = 1.0;
    int reach = 1;  // cells either side that can hold a neighbour

    std::vector<double> xyz;           // coordinates, z = 0 in two dimensions
    std::vector<int> coarse;           // the grid's cube coordinates
    std::vector<unsigned char> usable; // finite coordinates: the only points with neighbours
    std::vector<int> cellOf;
    std::vector<int> order;            // points cell by cell
    std::vector<Cell> cells;
    std::vector<int> neighbourStart, neighbours;
    std::vector<unsigned char> core;
    std::vector<int> parent;
    std::vector<int> cluster;          // cluster of a core point, first cluster of a border point, else -1
    std::vector<int> memberStart, members;
};

inline bool DensityCells::near(int i, int j) const
{
    if (!(squaredDistance3(at(i), at(j)) < limit))
        return false;
    for (int d = 0; d < 3; ++d)
        if (std::abs(double(coarse[3 * std::size_t(i) + d]) - double(coarse[3 * std::size_t(j) + d])) > window)
            return false;
    return true;
}

inline double DensityCells::boxGap(const double* aLo, const double* aHi, const double* bLo, const double* bHi)
{
    double sum = 0.0;
    for (int d = 0; d < 3; ++d) {
        const double g = bLo[d] > aHi[d] ? bLo[d] - aHi[d] : (aLo[d] > bHi[d] ? aLo[d] - bHi[d] : 0.0);
        sum += g * g;
    }
    return sum;
}

inline double DensityCells::pointGap(int i, const Cell& c) const
{
    const double* p = at(i);
    return boxGap(p, p, c.lo, c.hi);
}
