#include "krvcore/cell/DensityCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "krvcore/cell/SquaredDistance.h"

namespace {

// Cell coordinates are packed 21 bits each into one key; keeping them within ±2^19 leaves
// room for the neighbour offsets.
constexpr double kCellRange = 524288.0;  // 2^19
constexpr std::int64_t kKeyOffset = std::int64_t(1) << 20;
constexpr std::uint64_t kEmptySlot = ~std::uint64_t(0);
// Points between two reports of progress: a millisecond of work, a few on a busy machine.
constexpr int kPointsPerReport = 1 << 13;
// Just below eps/√3, so that a cell's diagonal stays below eps after rounding.
constexpr double kFullCellDivisor = 1.7320508075688772 * (1.0 + 1e-9);

std::uint64_t packKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return std::uint64_t(x + kKeyOffset) | (std::uint64_t(y + kKeyOffset) << 21) |
           (std::uint64_t(z + kKeyOffset) << 42);
}

std::int64_t unpack(std::uint64_t key, int axis)
{
    return std::int64_t((key >> (21 * axis)) & ((std::uint64_t(1) << 21) - 1)) - kKeyOffset;
}

// Sorts the entries in slices and then merges the slices, telling sorted(done, total) after each
// slice and each round of merges: the order of one sort of the whole (no two entries are equal),
// while the caller may report progress between the pieces.
template <typename Entry, typename Sorted>
void sortInSlices(std::vector<Entry>& entries, Sorted sorted)
{
    constexpr std::size_t kSlices = 8;
    constexpr std::uint64_t kPieces = kSlices + 3;  // the slices and three rounds of merges
    std::size_t bounds[kSlices + 1];
    for (std::size_t s = 0; s <= kSlices; ++s)
        bounds[s] = entries.size() * s / kSlices;
    const auto at = [&entries](std::size_t position) { return entries.begin() + std::ptrdiff_t(position); };
    std::uint64_t pieces = 0;
    for (std::size_t s = 0; s < kSlices; ++s) {
        std::sort(at(bounds[s]), at(bounds[s + 1]));
        sorted(++pieces, kPieces);
    }
    for (std::size_t width = 1; width < kSlices; width *= 2) {
        for (std::size_t s = 0; s + width < kSlices; s += 2 * width)
            std::inplace_merge(at(bounds[s]), at(bounds[s + width]), at(bounds[std::min(s + 2 * width, kSlices)]));
        sorted(++pieces, kPieces);
    }
}

}  // namespace

bool DensityCells::covers(const CubicGrid<GridPoint>& grid)
{
    const int dim = grid.getDimension();
    return (dim == 2 || dim == 3) && grid.getNumberOfPointsInCubes() == grid.getNumberOfPoints();
}

DensityCells::DensityCells(const CubicGrid<GridPoint>& grid, double radius, int minimum,
                           const TyxWorkDone& progress)
    : eps(radius),
      minPts(minimum),
      limit(squaredRadiusLimit(radius)),
      window(std::ceil(radius / grid.getEdgeLength()))
{
    // The placing (a pass, a sort and a pass over the points) takes most of the time where the
    // difference vectors pile up in dense clusters.
    placeInCells(grid, tyxWorkShare(progress, 0.0, 0.8));
    const auto reached = [&progress](double fraction) {
        if (progress)
            progress(std::uint64_t(fraction * 1000.0), 1000);
    };
    linkNeighbourCells();
    reached(0.85);
    findCorePoints();
    reached(0.9);
    joinCorePoints();
    reached(0.95);
    numberClustersAndBorders();
    reached(1.0);
}

inline double DensityCells::pointReach(int i, const Cell& c) const
{
    const double* p = at(i);
    double sum = 0.0;
    for (int d = 0; d < 3; ++d) {
        const double g = std::max(p[d] - c.lo[d], c.hi[d] - p[d]);
        sum += g * g;
    }
    return sum;
}

inline bool DensityCells::windowHolds(int i, const Cell& c) const
{
    for (int d = 0; d < 3; ++d) {
        const double own = coarse[3 * std::size_t(i) + d];
        if (own - c.coarseLo[d] > window || c.coarseHi[d] - own > window)
            return false;
    }
    return true;
}

int DensityCells::find(int i)
{
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

void DensityCells::unite(int i, int j)
{
    const int a = find(i), b = find(j);
    if (a != b)
        parent[std::size_t(std::max(a, b))] = std::min(a, b);
}

void DensityCells::placeInCells(const CubicGrid<GridPoint>& grid, const TyxWorkDone& progress)
{
    const int n = grid.getNumberOfPoints();
    // The two passes share the first and the last third of the progress, the sort between them.
    const auto passed = [&progress, n](int pass, int i) {
        if (progress && i % kPointsPerReport == 0)
            progress(std::uint64_t(pass) * 2 * std::uint64_t(n) + std::uint64_t(i), 3 * std::uint64_t(n));
    };
    xyz.assign(3 * std::size_t(n), 0.0);
    coarse.assign(3 * std::size_t(n), 0);
    usable.assign(std::size_t(n), 0);
    cellOf.assign(std::size_t(n), -1);
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        passed(0, i);
        const GridPoint* p = grid.getPoint(i);
        bool finite = true;
        for (int d = 0; d < 3; ++d) {
            const double x = p->getData(d);
            xyz[3 * std::size_t(i) + d] = x;
            finite = finite && std::isfinite(x);
        }
        if (!finite)
            continue;  // infinitely far from everything, itself included
        usable[std::size_t(i)] = 1;
        for (int d = 0; d < 3; ++d) {
            const double x = xyz[3 * std::size_t(i) + d];
            // A point in a cube has a cube coordinate within the grid's int range.
            coarse[3 * std::size_t(i) + d] = int(grid.getCubeCoordinate(x));
            largest = std::max(largest, std::abs(x));
        }
    }

    // Far-flung coordinates (or a tiny eps) widen the cells so that every cell coordinate fits
    // its key; such cells are seldom full and are then searched point by point.
    const double sizing = std::min(eps, std::numeric_limits<double>::max());
    cellEdge = std::max(sizing / kFullCellDivisor, largest / kCellRange);
    if (!(cellEdge > 0.0) || !std::isfinite(cellEdge))
        cellEdge = 1.0;
    // Neighbours lie less than eps apart: at most floor(eps / edge) + 1 cells, with room for the
    // rounding of the cell coordinates (far below 1e-6 of a cell within the key range).
    reach = std::min(2, int(std::floor(sizing / cellEdge + 1e-6)) + 1);

    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        if (!usable[std::size_t(i)])
            continue;
        std::int64_t k[3];
        for (int d = 0; d < 3; ++d)
            k[d] = std::int64_t(std::floor(xyz[3 * std::size_t(i) + d] / cellEdge));
        keyed.emplace_back(packKey(k[0], k[1], k[2]), i);
    }
    sortInSlices(keyed, [&](std::uint64_t done, std::uint64_t total) {
        if (progress)
            progress(std::uint64_t(n) + std::uint64_t(n) * done / total, 3 * std::uint64_t(n));
    });

    order.resize(keyed.size());
    for (std::size_t m = 0; m < keyed.size(); ++m) {
        passed(1, int(m));
        const int i = keyed[m].second;
        order[m] = i;
        if (m == 0 || keyed[m].first != keyed[m - 1].first) {
            Cell c{};
            c.key = keyed[m].first;
            c.begin = int(m);
            for (int d = 0; d < 3; ++d) {
                c.lo[d] = c.hi[d] = xyz[3 * std::size_t(i) + d];
                c.coarseLo[d] = c.coarseHi[d] = coarse[3 * std::size_t(i) + d];
            }
            cells.push_back(c);
        }
        Cell& c = cells.back();
        c.end = int(m) + 1;
        cellOf[std::size_t(i)] = int(cells.size()) - 1;
        for (int d = 0; d < 3; ++d) {
            const double x = xyz[3 * std::size_t(i) + d];
            c.lo[d] = std::min(c.lo[d], x);
            c.hi[d] = std::max(c.hi[d], x);
            c.coarseLo[d] = std::min(c.coarseLo[d], coarse[3 * std::size_t(i) + d]);
            c.coarseHi[d] = std::max(c.coarseHi[d], coarse[3 * std::size_t(i) + d]);
        }
    }
    for (Cell& c : cells) {
        // Every pair's rounded distance is at most that of the box's corners (rounding is
        // monotonic), so the box proves the whole cell, whatever the cell edge.
        bool full = boxGap(c.lo, c.lo, c.hi, c.hi) < limit;
        for (int d = 0; d < 3; ++d)
            full = full && double(c.coarseHi[d]) - double(c.coarseLo[d]) <= window;
        c.full = full;
    }
}

void DensityCells::linkNeighbourCells()
{
    std::size_t capacity = 16;
    while (capacity < 2 * cells.size())
        capacity *= 2;
    std::vector<std::uint64_t> slotKey(capacity, kEmptySlot);
    std::vector<int> slotCell(capacity, -1);
    const auto slotOf = [&](std::uint64_t key) {
        std::size_t s = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
        while (slotKey[s] != kEmptySlot && slotKey[s] != key)
            s = (s + 1) & (capacity - 1);
        return s;
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::size_t s = slotOf(cells[c].key);
        slotKey[s] = cells[c].key;
        slotCell[s] = int(c);
    }

    neighbourStart.assign(cells.size() + 1, 0);
    for (std::size_t a = 0; a < cells.size(); ++a) {
        const Cell& ca = cells[a];
        neighbourStart[a] = int(neighbours.size());
        neighbours.push_back(int(a));  // its own cell first: the likeliest to settle a point
        const std::int64_t x = unpack(ca.key, 0), y = unpack(ca.key, 1), z = unpack(ca.key, 2);
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    if (dx == 0 && dy == 0 && dz == 0)
                        continue;
                    const std::size_t s = slotOf(packKey(x + dx, y + dy, z + dz));
                    if (slotKey[s] == kEmptySlot)
                        continue;
                    const Cell& cb = cells[std::size_t(slotCell[s])];
                    if (boxGap(ca.lo, ca.hi, cb.lo, cb.hi) < limit)
                        neighbours.push_back(slotCell[s]);
                }
    }
    neighbourStart[cells.size()] = int(neighbours.size());
}

void DensityCells::findCorePoints()
{
    core.assign(xyz.size() / 3, 0);
    std::vector<int> partial;
    for (std::size_t a = 0; a < cells.size(); ++a) {
        Cell& ca = cells[a];
        // Every neighbour of the cell's points lies in the cell or a linked one: where those hold
        // fewer than minPts points together, no point of the cell is a core point.
        long long reachable = 0;
        for (int n = neighbourStart[a]; n < neighbourStart[a + 1] && reachable < minPts; ++n) {
            const Cell& cb = cells[std::size_t(neighbours[std::size_t(n)])];
            reachable += cb.end - cb.begin;
        }
        if (ca.full && ca.end - ca.begin >= minPts) {
            for (int m = ca.begin; m < ca.end; ++m)
                core[std::size_t(order[std::size_t(m)])] = 1;
        } else if (reachable >= minPts) {
            for (int m = ca.begin; m < ca.end; ++m) {
                const int i = order[std::size_t(m)];
                // The cells that hold only neighbours of i count whole; those that may hold some
                // bound the count from above. Where the clusters ran together the minimum points
                // grow into the thousands and most points settle on these bounds alone: only
                // the points between them count their neighbours one by one, and stop as soon as
                // the count reaches the minimum or can no longer reach it.
                long long count = 0, possible = 0;
                partial.clear();
                for (int n = neighbourStart[a]; n < neighbourStart[a + 1] && count < minPts; ++n) {
                    const int b = neighbours[std::size_t(n)];
                    const Cell& cb = cells[std::size_t(b)];
                    if (std::size_t(b) == a && ca.full) {
                        count += ca.end - ca.begin;
                    } else if (!(pointGap(i, cb) < limit)) {
                        continue;
                    } else if (pointReach(i, cb) < limit && windowHolds(i, cb)) {
                        count += cb.end - cb.begin;
                    } else {
                        partial.push_back(b);
                        possible += cb.end - cb.begin;
                    }
                }
                possible += count;
                for (std::size_t n = 0; n < partial.size() && count < minPts && possible >= minPts; ++n) {
                    const Cell& cb = cells[std::size_t(partial[n])];
                    for (int k = cb.begin; k < cb.end && count < minPts && possible >= minPts; ++k) {
                        if (near(i, order[std::size_t(k)]))
                            ++count;
                        else
                            --possible;
                    }
                }
                core[std::size_t(i)] = count >= minPts ? 1 : 0;
            }
        }
        // Core members first, so that the joining and the border search walk core points only.
        const auto first = order.begin() + ca.begin;
        const auto split = std::stable_partition(first, order.begin() + ca.end,
                                                 [this](int i) { return core[std::size_t(i)] != 0; });
        ca.coreEnd = int(split - order.begin());
    }
}

void DensityCells::joinCorePoints()
{
    parent.resize(core.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = int(i);
    for (std::size_t a = 0; a < cells.size(); ++a) {
        const Cell& ca = cells[a];
        if (ca.coreEnd == ca.begin)
            continue;
        if (ca.full) {
            for (int m = ca.begin + 1; m < ca.coreEnd; ++m)
                unite(order[std::size_t(ca.begin)], order[std::size_t(m)]);
        } else {
            for (int m = ca.begin; m < ca.coreEnd; ++m)
                for (int k = m + 1; k < ca.coreEnd; ++k) {
                    const int i = order[std::size_t(m)], j = order[std::size_t(k)];
                    if (find(i) != find(j) && near(i, j))
                        unite(i, j);
                }
        }
        for (int n = neighbourStart[a] + 1; n < neighbourStart[a + 1]; ++n) {
            const std::size_t b = std::size_t(neighbours[std::size_t(n)]);
            const Cell& cb = cells[b];
            if (b < a || cb.coreEnd == cb.begin)
                continue;  // each pair of cells once
            if (ca.full && cb.full) {
                // One neighbouring pair joins both cells whole.
                if (find(order[std::size_t(ca.begin)]) == find(order[std::size_t(cb.begin)]))
                    continue;
                bool joined = false;
                for (int m = ca.begin; m < ca.coreEnd && !joined; ++m) {
                    const int i = order[std::size_t(m)];
                    if (!(pointGap(i, cb) < limit))
                        continue;
                    for (int k = cb.begin; k < cb.coreEnd && !joined; ++k)
                        if (near(i, order[std::size_t(k)])) {
                            unite(i, order[std::size_t(k)]);
                            joined = true;
                        }
                }
            } else {
                for (int m = ca.begin; m < ca.coreEnd; ++m) {
                    const int i = order[std::size_t(m)];
                    if (!(pointGap(i, cb) < limit))
                        continue;
                    for (int k = cb.begin; k < cb.coreEnd; ++k) {
                        const int j = order[std::size_t(k)];
                        if (find(i) != find(j) && near(i, j))
                            unite(i, j);
                    }
                }
            }
        }
    }
}

void DensityCells::numberClustersAndBorders()
{
    const std::size_t n = core.size();
    cluster.assign(n, -1);
    std::vector<int> numberOfRoot(n, -1);
    int clusters = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!core[i])
            continue;
        const int root = find(int(i));
        if (numberOfRoot[std::size_t(root)] < 0)
            numberOfRoot[std::size_t(root)] = clusters++;
        cluster[i] = numberOfRoot[std::size_t(root)];
    }

    // A border point's first cluster: the lowest-numbered cluster with a core point near it.
    // The core points of a full cell share one cluster, so one neighbour settles the cell.
    for (std::size_t i = 0; i < n; ++i) {
        if (core[i] || !usable[i])
            continue;
        const int a = cellOf[i];
        int best = std::numeric_limits<int>::max();
        for (int m = neighbourStart[std::size_t(a)]; m < neighbourStart[std::size_t(a) + 1]; ++m) {
            const Cell& cb = cells[std::size_t(neighbours[std::size_t(m)])];
            if (cb.coreEnd == cb.begin || !(pointGap(int(i), cb) < limit))
                continue;
            if (cb.full) {
                const int k = cluster[std::size_t(order[std::size_t(cb.begin)])];
                if (k >= best)
                    continue;
                for (int j = cb.begin; j < cb.coreEnd; ++j)
                    if (near(int(i), order[std::size_t(j)])) {
                        best = k;
                        break;
                    }
            } else {
                for (int j = cb.begin; j < cb.coreEnd; ++j) {
                    const int c = order[std::size_t(j)];
                    if (cluster[std::size_t(c)] < best && near(int(i), c))
                        best = cluster[std::size_t(c)];
                }
            }
        }
        if (best != std::numeric_limits<int>::max())
            cluster[i] = best;
    }

    memberStart.assign(std::size_t(clusters) + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (cluster[i] >= 0)
            ++memberStart[std::size_t(cluster[i]) + 1];
    for (std::size_t k = 0; k < std::size_t(clusters); ++k)
        memberStart[k + 1] += memberStart[k];
    members.assign(std::size_t(memberStart.back()), 0);
    std::vector<int> next(memberStart.begin(), memberStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (cluster[i] >= 0)
            members[std::size_t(next[std::size_t(cluster[i])]++)] = int(i);
}
