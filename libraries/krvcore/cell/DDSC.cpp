/*
 * Groups a grid's points by density, using the points themselves as working memory: label and
 * neighbourhood size are stored in them. clustering resets both, then calls expand from each point
 * still unlabelled. expand grows one cluster through a queue and asks isHomogeneous, which reads
 * the sizes recorded so far, whether the points newly reached may grow it further. The outcome
 * therefore depends on the order in which points are visited. Once the labels are complete,
 * DensityClustering::fill turns them into the two lists.
 */
#include "krvcore/cell/DDSC.h"

#include <algorithm>
#include <new>
#include <string>

#include "krvcore/cell/DensityClustering.h"
#include "krvcore/data/KRVLogger.h"

namespace {

using GridPoint = ClusterPointDDSC<double>;

constexpr double kDefaultEps = 3.0;
constexpr int kDefaultMinPts = 60;
constexpr double kDefaultAlpha = 2.0;

void log(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType = KRV::Information)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

struct TooManyClusters {};

// Both arguments must be positive; the result then lies above 0 and at most 1, whichever density
// is larger: 60 and 80 give 0.75 either way round.
double densityRatio(double a, double b)
{
    return a < b ? a / b : (b < a ? b / a : 1.0);
}

}  // namespace

void DDSC::clustering(CubicGrid<GridPoint>* grid, double eps, int minPts, double alpha,
                      std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise)
{
    log(">> DDSC::clustering", KRV::Debug, KRV::MethodControl);
    if (!grid) {
        log("No data given for DDSC clustering.", KRV::Error);
        return;
    }
    if (grid->getNumberOfPoints() < 2) {
        log("Not enough points given for DDSC clustering.", KRV::Error);
        return;
    }
    // Negated comparisons also replace NaN.
    if (!(eps > 0.0)) {
        log("Parameter eps must be positiv. Use default parameter now.", KRV::Warning);
        eps = kDefaultEps;
    }
    if (minPts <= 1) {
        log("Parameter minPts must be bigger then 1. Use default parameter now.", KRV::Warning);
        minPts = kDefaultMinPts;
    }
    if (!(alpha > 1.0)) {
        log("Parameter alpha must be bigger then 1. Use default parameter now.", KRV::Warning);
        alpha = kDefaultAlpha;
    }
    if (!clusters) {
        log("No cluster vector given for DDSC clustering.", KRV::Error);
        return;
    }
    if (!noise) {
        log("No noise vector given for DDSC clustering.", KRV::Error);
        return;
    }

    const std::vector<GridPoint*>& points = *grid->getPoints();
    try {
        // Labels left from an earlier run would make the loop below skip their points, and old
        // sizes would count as measured in isHomogeneous; -1 means not measured yet.
        for (GridPoint* p : points) {
            p->setClusterID(-1);
            p->setSizeOfNeighbourhood(-1);
        }
        // Only nlo depends on the dimension: with alpha 2 it is 2 / (3 * 3) = 2/9 in 2D and 2 / (4
        // * 3) = 1/6 in 3D.
        const double d = points[0]->getDimension();
        const double qa = (1.0 + alpha) / (2.0 * alpha);
        const double qb = 2.0 / (1.0 + alpha);
        const double nlo = 2.0 / ((d + 1.0) * (1.0 + alpha));
        const double nhi = alpha / (1.0 + alpha);

        int nextLabel = 1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (points[i]->getClusterID() != -1)
                continue;
            // Checked before expand, which narrows the label to a short.
            if (nextLabel > DensityClustering::kLargestLabel) {
                // A point that would only become noise needs no label.
                const int size = grid->getSizeOfNeighborhood(points[i], eps);
                points[i]->setSizeOfNeighbourhood(size);
                if (points[i]->getSizeOfNeighbourhood() < minPts) {
                    points[i]->setClusterID(0);
                    continue;
                }
                throw TooManyClusters();
            }
            // A start that turns out to be noise leaves the label free for the next one, so labels
            // stay consecutive and nextLabel - 1 is the number of clusters.
            if (expand(grid, static_cast<int>(i), eps, minPts, nextLabel, qa, qb, nlo, nhi, true))
                ++nextLabel;
        }
        for (const GridPoint* p : points) {
            if (p->getClusterID() == -1) {
                log("Not all points are correct classified.", KRV::Error);
                return;
            }
        }
        log("fill cluster", KRV::Debug);
        DensityClustering::fill(points, nextLabel - 1, clusters, noise);
    } catch (const std::bad_alloc&) {
        log("Could not allocate enough memory.", KRV::Error);
        DensityClustering::release(clusters, noise);
        throw;
    } catch (const TooManyClusters&) {
        log(("DDSC found more than " + std::to_string(DensityClustering::kLargestLabel) +
             " clusters, more than its labels can number; no clusters are delivered.")
                .c_str(),
            KRV::Error);
        DensityClustering::release(clusters, noise);
    } catch (...) {
        log("A unspecified exception occurred!", KRV::Error);
        DensityClustering::release(clusters, noise);
    }
    log("<< DDSC::clustering", KRV::Debug, KRV::MethodControl);
}

bool DDSC::expand(CubicGrid<GridPoint>* grid, int index, double eps, int minPts, int clusterId, double qa,
                  double qb, double nlo, double nhi, bool)
{
    GridPoint* p = grid->getPoint(index);
    const short label = static_cast<short>(clusterId);
    std::vector<GridPoint*> reached;
    grid->getNeighborhood(p, eps, &reached);
    p->setSizeOfNeighbourhood(static_cast<int>(reached.size()));
    // The 16-bit count decides, as it is stored.
    if (p->getSizeOfNeighbourhood() < minPts) {
        // Noise is provisional: a cluster that reaches this point later still takes it over.
        p->setClusterID(0);
        return false;
    }

    std::vector<GridPoint*> seeds;
    grid->getNeighborhood(p, eps * 0.5, &seeds);
    DensityClustering::labelSeeds(seeds, p, label);

    std::vector<GridPoint*> candidates;
    // Indexed because the insert below can reallocate seeds; the size is read anew on each pass,
    // so appended points are visited too.
    for (std::size_t front = 0; front < seeds.size(); ++front) {
        GridPoint* c = seeds[front];
        grid->getNeighborhood(c, eps, &reached);
        // Must precede isHomogeneous, which reads this size. Unlike in DBSCAN, minPts is not
        // tested again here; homogeneity alone decides whether growth goes on.
        c->setSizeOfNeighbourhood(static_cast<int>(reached.size()));
        candidates.clear();
        for (GridPoint* r : reached) {
            const short id = r->getClusterID();
            if (id == -1) {
                candidates.push_back(r);
                // Labelled at once, so no point is queued twice. If the test below fails, the
                // candidates stay in the cluster but nothing grows from them.
                r->setClusterID(label);
            } else if (id == 0) {
                r->setClusterID(label);
            }
        }
        if (isHomogeneous(c, &reached, qa, qb, nlo, nhi)) {
            for (GridPoint* k : candidates)
                k->setDistToCurrentPoint(c);
            // Nearest first; stable, so equal distances keep the grid's order.
            std::stable_sort(candidates.begin(), candidates.end(), GridPoint::sortFunction);
            seeds.insert(seeds.end(), candidates.begin(), candidates.end());
        }
    }
    return true;
}

bool DDSC::isHomogeneous(GridPoint* c, std::vector<GridPoint*>* R, double qa, double qb, double nlo, double nhi)
{
    const double own = c->getSizeOfNeighbourhood();
    if (!(own > 0.0))
        return false;
    long long measured = 0, similar = 0, different = 0;
    for (const GridPoint* q : *R) {
        const short size = q->getSizeOfNeighbourhood();
        if (q == c || size <= 0)
            continue;
        ++measured;
        const double ratio = densityRatio(own, size);
        if (ratio >= qa)
            ++similar;
        if (ratio < qb)
            ++different;
    }
    if (measured == 0)
        return true;
    // Ratios from qb up to qa count in neither group yet still in measured. With alpha 2 in 3D,
    // ten measured neighbours need at least 7 similar (the bound is 6.67) and at most 1 different
    // (the bound is 1.67).
    return double(similar) >= nhi * double(measured) && double(different) <= nlo * double(measured);
}
