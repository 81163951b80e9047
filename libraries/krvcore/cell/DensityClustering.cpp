/*
 * Turns a labelled point list into separate noise and cluster lists, and deletes such lists again.
 * fill first walks the points once, copying those labelled 0 and grouping the others by label,
 * then builds one cluster from each group. The input points stay as they are; the copies and
 * clusters are left to the caller, who can hand them to release.
 */
#include "krvcore/cell/DensityClustering.h"

#include "krvcore/cell/ClusterPointDDSC.h"

namespace DensityClustering {

void release(std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise)
{
    for (Cluster<Point<double>>* c : *clusters)
        delete c;
    clusters->clear();
    for (ClusterPoint<double>* p : *noise)
        delete p;
    noise->clear();
}

template <typename P>
void fill(const std::vector<P*>& points, int lastLabel, std::vector<Cluster<Point<double>>*>* clusters,
          std::vector<ClusterPoint<double>*>* noise, const TyxWorkDone& progress)
{
    clusters->clear();
    noise->clear();
    // Each point is looked at once and copied once: 2 n units of work, reported every so many.
    constexpr std::uint64_t kPointsPerReport = 1 << 14;
    const std::uint64_t total = 2 * std::uint64_t(points.size());
    std::uint64_t done = 0, lastReported = 0;
    const auto advance = [&](std::uint64_t units) {
        done += units;
        if (progress && done - lastReported >= kPointsPerReport) {
            lastReported = done;
            progress(done, total);
        }
    };
    try {
        // Label k goes to group k - 1: with lastLabel 3, labels 1 to 3 fill groups 0 to 2, while
        // -1 or 4 lands in neither list. A label without points still gets its cluster, which
        // keeps the ids aligned.
        std::vector<std::vector<Point<double>*>> groups(static_cast<std::size_t>(lastLabel > 0 ? lastLabel : 0));
        for (P* p : points) {
            advance(1);
            const int label = p->getClusterID();
            if (label == 0) {
                // Copies coordinates and label only, whatever the point's own type.
                auto* copy = new ClusterPoint<double>(static_cast<unsigned char>(p->getDimension()), 0);
                for (int i = 0; i < p->getDimension(); ++i)
                    copy->setData(p->getData(i), i);
                noise->push_back(copy);
                advance(1);
            } else if (label >= 1 && label <= lastLabel) {
                groups[static_cast<std::size_t>(label - 1)].push_back(p);
            }
        }
        // The clusters copy their points; the grid keeps its own.
        clusters->reserve(groups.size());
        for (std::size_t k = 0; k < groups.size(); ++k) {
            // After the reserve push_back cannot throw, so a new cluster is in the list before
            // release could need it.
            clusters->push_back(new Cluster<Point<double>>(&groups[k], static_cast<int>(k)));
            advance(groups[k].size());
        }
        // Skipped labels and steps below the threshold can leave the last report short of total,
        // so completion is told here.
        if (progress)
            progress(total, total);
    } catch (...) {
        release(clusters, noise);
        throw;
    }
}

template void fill(const std::vector<ClusterPoint<double>*>&, int, std::vector<Cluster<Point<double>>*>*,
                   std::vector<ClusterPoint<double>*>*, const TyxWorkDone&);
template void fill(const std::vector<ClusterPointDDSC<double>*>&, int, std::vector<Cluster<Point<double>>*>*,
                   std::vector<ClusterPoint<double>*>*, const TyxWorkDone&);

}  // namespace DensityClustering
