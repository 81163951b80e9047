#include "krvcore/cell/DBSCAN.h"

#include <memory>
#include <new>
#include <string>

#include "krvcore/cell/DensityCells.h"
#include "krvcore/cell/DensityClustering.h"
#include "krvcore/data/KRVLogger.h"

namespace {

using GridPoint = ClusterPoint<double>;

void logError(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
}

// Points between two reports of progress while the labels are given. Without the fine cells a
// point's expansion may list many neighbourhoods, so they come often.
constexpr int kPointsPerReport = 1 << 10;

// Raised inside the clustering when the labels run out; handled like any other failure.
struct TooManyClusters {};

// What ExpandCluster does from point i, with the answers of the fine cells: the start's
// neighbours take the label whatever they held, then the start's cluster of core points, and
// the border points that no earlier cluster reached.
bool expandFromCells(const DensityCells& cells, const std::vector<GridPoint*>& points, int i, short label)
{
    if (!cells.isCore(i)) {
        points[std::size_t(i)]->setClusterID(0);
        return false;
    }
    cells.forEachNeighbour(i, [&](int j) { points[std::size_t(j)]->setClusterID(label); });
    const int k = cells.clusterOf(i);
    for (const int* m = cells.membersBegin(k); m != cells.membersEnd(k); ++m) {
        GridPoint* p = points[std::size_t(*m)];
        if (cells.isCore(*m) || p->getClusterID() == -1 || p->getClusterID() == 0)
            p->setClusterID(label);
    }
    return true;
}

}  // namespace

void DBSCAN::cluster(CubicGrid<GridPoint>* grid, double eps, int minPts,
                     std::vector<Cluster<Point<double>>*>* clusters, std::vector<GridPoint*>* noise)
{
    cluster(grid, eps, minPts, clusters, noise, TyxWorkDone());
}

void DBSCAN::cluster(CubicGrid<GridPoint>* grid, double eps, int minPts,
                     std::vector<Cluster<Point<double>>*>* clusters, std::vector<GridPoint*>* noise,
                     const TyxWorkDone& progress)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> DBSCAN::cluster", KRV::Debug, KRV::MethodControl);
    // !(eps > 0) also refuses NaN.
    if (!grid || !clusters || !noise || !(eps > 0.0) || minPts < 1 || grid->getNumberOfPoints() < 1) {
        logError("Parameter for DBSCAN are not correct.");
        return;
    }
    const std::vector<GridPoint*>& points = *grid->getPoints();
    try {
        for (GridPoint* p : points)
            p->setClusterID(-1);

        // The expansions below list the neighbourhood of every point they reach, which grows
        // with the square of the point count where difference vectors pile up; the fine cells
        // give the same labels in near-linear time wherever they cover the grid.
        std::unique_ptr<DensityCells> cells;
        // Shares of the time where the difference vectors pile up: the cells (or, without them,
        // the expansions) about half, the copies into the lists the other half.
        if (DensityCells::covers(*grid))
            cells = std::make_unique<DensityCells>(*grid, eps, minPts, tyxWorkShare(progress, 0.0, 0.45));
        const TyxWorkDone labelling = tyxWorkShare(progress, cells ? 0.45 : 0.0, 0.5);
        const auto isCore = [&](int i) {
            return cells ? cells->isCore(i) : grid->getSizeOfNeighborhood(points[std::size_t(i)], eps) >= minPts;
        };

        int nextLabel = 1;
        for (int i = 0; i < int(points.size()); ++i) {
            tyxReportEvery(labelling, std::uint64_t(i), points.size(), kPointsPerReport);
            GridPoint* p = points[std::size_t(i)];
            if (p->getClusterID() != -1)
                continue;
            if (nextLabel > DensityClustering::kLargestLabel) {
                // A point that would only become noise needs no label.
                if (!isCore(i)) {
                    p->setClusterID(0);
                    continue;
                }
                throw TooManyClusters();
            }
            const bool grown = cells ? expandFromCells(*cells, points, i, static_cast<short>(nextLabel))
                                     : ExpandCluster(grid, p, nextLabel, eps, minPts);
            if (grown)
                ++nextLabel;
        }
        DensityClustering::fill(points, nextLabel - 1, clusters, noise, tyxWorkShare(progress, 0.5, 1.0));
    } catch (const std::bad_alloc&) {
        logError("Could not allocate enough memory.");
        DensityClustering::release(clusters, noise);
        throw;
    } catch (const TooManyClusters&) {
        logError(("DBSCAN found more than " + std::to_string(DensityClustering::kLargestLabel) +
                  " clusters, more than its labels can number; no clusters are delivered.")
                     .c_str());
        DensityClustering::release(clusters, noise);
    } catch (...) {
        logError("A unspecified exception occurred!");
        DensityClustering::release(clusters, noise);
    }
    logger->log("<< DBSCAN::cluster", KRV::Debug, KRV::MethodControl);
}

bool DBSCAN::ExpandCluster(CubicGrid<GridPoint>* grid, GridPoint* point, int clusterId, double eps, int minPts)
{
    const short label = static_cast<short>(clusterId);
    std::vector<GridPoint*> seeds;
    grid->getNeighborhood(point, eps, &seeds);
    if (static_cast<long long>(seeds.size()) < minPts) {
        point->setClusterID(0);
        return false;
    }
    DensityClustering::labelSeeds(seeds, point, label);

    // A breadth-first queue: the front advances, appended seeds go to the back.
    std::vector<GridPoint*> reached;
    for (std::size_t front = 0; front < seeds.size(); ++front) {
        grid->getNeighborhood(seeds[front], eps, &reached);
        if (static_cast<long long>(reached.size()) < minPts)
            continue;
        for (GridPoint* r : reached) {
            const short id = r->getClusterID();
            if (id == -1) {
                seeds.push_back(r);
                r->setClusterID(label);
            } else if (id == 0) {
                r->setClusterID(label);
            }
        }
    }
    return true;
}
