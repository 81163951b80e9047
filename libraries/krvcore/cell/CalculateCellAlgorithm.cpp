#include "krvcore/cell/CalculateCellAlgorithm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <new>

#include "krvcore/cell/CalculateCellIOstuff.h"
#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/DBSCAN.h"
#include "krvcore/cell/DensityClustering.h"
#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/DiffVectorList.h"
#include "krvcore/cell/PointSet.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// Diagnostics of the developers, off in every build: point lists of steps two and three, and
// line fits through the largest clusters.
constexpr bool kWritePointLists = false;
constexpr bool kLineDiagnostics = false;

// Largest angle between two cell vectors, in radians: keeps v and -v (and nearly so) apart.
constexpr double kLargestAngle = 3.0;
// The third vector must span at least kVolumeFactor * sqrt(|first x second|) with the first two.
constexpr double kVolumeFactor = 5.0;
// Step six: cone around a direction, in degrees, and the largest distance of a centre from the
// direction's line, in pixels; both limits included.
constexpr double kRefinementCone = 5.0;
constexpr double kRefinementLineDistance = 5.0;
// Cube edge of the difference-vector grid, in pixels.
constexpr int kGridEdge = 3;
// A pair that the cells hand over costs some times what one of the all-pairs block kernel does
// (gathered from the cells, made one at a time, its vectors sorted back into the row's order):
// the cells pay only when they leave out most pairs.
constexpr std::uint64_t kNearPairsShare = 4;

double secondsSince(std::time_t start)
{
    return std::difftime(std::time(nullptr), start);
}

void components(const DiffVector* v, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = v->getValue(i);
}

// acos(u.v / (|u||v|)) in radians, the cosine held in [-1, 1] against rounding.
double angleBetween(const DiffVector* u, const DiffVector* v)
{
    double x[3], y[3];
    components(u, x);
    components(v, y);
    const double cosine = BasicMath::Dot(x, y) / (u->getLength() * v->getLength());
    return std::acos(std::max(-1.0, std::min(1.0, cosine)));
}

bool angleInRange(double angle, double lowest)
{
    return angle >= lowest && angle <= kLargestAngle;
}

// A point of dimension 3 from a difference vector; the point's coordinates are reallocated
// when its dimension differs.
void storeInPoint(const DiffVector3D& v, ClusterPoint<double>* p)
{
    double values[3];
    components(&v, values);
    p->setDataAndDimension(values, 3);
    p->printCoefficientsWithLength();
}

DiffVector3D fromPoint(const Point<double>* p)
{
    return DiffVector3D(p->getData(0), p->getData(1), p->getData(2));
}

void copyInto(const DiffVector3D& from, DiffVector3D* to)
{
    to->setValues(from.getValue(0), from.getValue(1), from.getValue(2));
}

}  // namespace

CalculateCellAlgorithm::CalculateCellAlgorithm() : logger(KRVLogger::getInstance())
{
    logger->log(">> constructor CalculateCellAlgorithm", KRV::Debug, KRV::ObjectControl);
    logger->log("<< constructor CalculateCellAlgorithm", KRV::Debug, KRV::ObjectControl);
}

CalculateCellAlgorithm::~CalculateCellAlgorithm()
{
    logger->log(">> destructor CalculateCellAlgorithm", KRV::Debug, KRV::ObjectControl);
    logger->log("<< destructor CalculateCellAlgorithm", KRV::Debug, KRV::ObjectControl);
}

double CalculateCellAlgorithm::StepOne_CutOfZeroBeam(ReflexVector* reflexes, TyxMRCData* data, Parameter* param)
{
    logger->log("Cut off started...", KRV::Normal, KRV::Information);
    const std::time_t start = std::time(nullptr);
    if (!reflexes) {
        logger->log("No reflections founded.", KRV::Error, KRV::Information);
        return -1.0;
    }
    if (!param) {
        logger->log("No parameters for the cut off given.", KRV::Error, KRV::Information);
        return -1.0;
    }
    const bool cut = param->getCutOffZeroBeam();
    const bool limit = param->getLimitResolution();
    if (cut || limit) {
        if (!data || data->GetDimCount() < 3) {
            logger->log("No three-dimensional data set given to find the zero beam.", KRV::Error,
                        KRV::Information);
            return -1.0;
        }
        const double cx = static_cast<double>(data->GetDimSize(0) / 2);
        const double cy = static_cast<double>(data->GetDimSize(1) / 2);
        const double cz = static_cast<double>(data->GetDimSize(2) / 2);
        const int code = param->getWhichReflectionMiddleShouldUsed();
        if (cut)
            reflexes->cutOffZeroBeam(cx, cy, cz, param->getMinDistToZeroBeam(), code);
        if (limit)
            reflexes->limitResolution(cx, cy, cz, param->getLimitOfResolution(), code);
    }
    const double seconds = secondsSince(start);
    logger->log("New number of reflections " + numberToString(reflexes->size()) + "\n" + "Cut off zero beam in " +
                    numberToString(seconds) + " seconds finished.\n",
                KRV::Normal, KRV::Information);
    return seconds;
}

TyxWorkDone CalculateCellAlgorithm::announceProgress()
{
    if (!m_observer)
        return TyxWorkDone();
    setSteps(kProgressSteps, " ");
    auto reported = std::make_shared<int>(-1);
    return [this, reported](std::uint64_t done, std::uint64_t total) {
        const int step = total == 0 ? kProgressSteps : int(std::min(done, total) * kProgressSteps / total);
        if (step > *reported) {
            *reported = step;
            updateStep(step);
        }
    };
}

double CalculateCellAlgorithm::longestDiffVectorFormed(const Parameter& param)
{
    return param.getMaxLength() + param.getDBSCANEps();
}

CubicGrid<ClusterPoint<double>>* CalculateCellAlgorithm::StepTwo_CalcDiffVectors(Parameter* param,
                                                                                  ReflexVector* reflexes,
                                                                                  double* seconds,
                                                                                  const TyxMRCData* volume)
{
    const std::time_t start = std::time(nullptr);
    // The grid counts its cubes from the origin, so its corners must enclose it.
    double minCorner[3] = {0.0, 0.0, 0.0};
    double maxCorner[3] = {0.0, 0.0, 0.0};
    // The vectors of CalculateDiffVectors::calculateDiffVectors, in its order, in one array: a
    // million vectors are a million allocations less for the list and as many for its release.
    std::vector<std::array<double, 3>> vectors;
    CubicGrid<ClusterPoint<double>>* grid = nullptr;
    // The pairs and the grid take about equal times where the vectors pile up.
    const TyxWorkDone progress = announceProgress();
    const TyxWorkDone pairProgress = tyxWorkShare(progress, 0.0, 0.5);
    try {
        if (param && reflexes && !reflexes->empty()) {
            const auto keep = [&](double x, double y, double z) {
                const double d[3] = {x, y, z};
                for (int k = 0; k < 3; ++k) {
                    minCorner[k] = std::min(minCorner[k], d[k]);
                    maxCorner[k] = std::max(maxCorner[k], d[k]);
                }
                vectors.push_back({x, y, z});
            };
            std::vector<CalculateDiffVectors::Centre> centres =
                CalculateDiffVectors::centresOf(*reflexes, param->getWhichReflectionMiddleShouldUsed());
            if (volume) {
                const CalculateDiffVectors::TiltCover cover = CalculateDiffVectors::tiltCoverOf(*volume);
                const std::size_t all = centres.size();
                centres.erase(std::remove_if(centres.begin(), centres.end(),
                                             [&](const CalculateDiffVectors::Centre& c) {
                                                 return !CalculateDiffVectors::wellInside(
                                                     cover, c, CalculateDiffVectors::kTiltEdgeDegrees);
                                             }),
                              centres.end());
                if (centres.size() < all)
                    logger->log(numberToString(all - centres.size()) + " of " + numberToString(all) +
                                    " reflections lie at the edge of the tilt range (" +
                                    numberToString(cover.maxTiltDegrees) +
                                    " degrees) or beyond it and take no part in the difference vectors.",
                                KRV::Normal, KRV::Information);
            }
            const std::uint64_t pairs = std::uint64_t(centres.size()) * (centres.size() - 1) / 2;
            std::uint64_t pairsDone = 0;
            const auto pairsPassed = [&](std::uint64_t count) {
                pairsDone += count;
                if (pairProgress)
                    pairProgress(pairsDone, pairs);
            };
            const double upper = longestDiffVectorFormed(*param);
            const PairCells cells(centres, upper);
            if (cells.usable() && cells.candidatePairs() <= pairs / kNearPairsShare) {
                // The pairs that can pass the window lie in neighbouring cells; the rows report
                // the pairs they leave out as passed.
                CalculateDiffVectors::forEachNearDiffVector(
                    cells, centres, param->getMinLength(), upper, param->useHalfDiffVectorSpace(),
                    [&](const double* d) {
                        keep(d[0], d[1], d[2]);
                        return true;
                    },
                    [&](std::size_t i) { pairsPassed(centres.size() - 1 - i); });
            } else if (param->useHalfDiffVectorSpace()) {
                // Most of the tens of millions of pairs lie beyond the window: the block kernel
                // makes their vectors and window bits as the pair loop would, several at a time.
                CalculateDiffVectors::forEachHalfSpaceDiffBlock(
                    centres, param->getMinLength(), upper,
                    [&](const double* x, const double* y, const double* z, const std::uint64_t* kept,
                        std::size_t n) {
                        for (std::size_t w = 0; w * 64 < n; ++w)
                            for (std::uint64_t bits = kept[w]; bits != 0; bits &= bits - 1) {
                                const std::size_t k = w * 64 + std::size_t(__builtin_ctzll(bits));
                                keep(x[k], y[k], z[k]);
                            }
                        pairsPassed(n);
                        return true;
                    });
            } else {
                CalculateDiffVectors::forEachDiffVector(
                    centres, param->getMinLength(), upper, false,
                    [&](const double* d) {
                        keep(d[0], d[1], d[2]);
                        return true;
                    },
                    [&](std::size_t i) { pairsPassed(centres.size() - 1 - i); });
            }
        }
        if (vectors.empty()) {
            logger->log("Calculate diff vectors failed.", KRV::Error, KRV::Information);
            return nullptr;
        }
        grid = new CubicGrid<ClusterPoint<double>>(vectors, minCorner, maxCorner, kGridEdge,
                                                   tyxWorkShare(progress, 0.5, 1.0));
    } catch (const std::bad_alloc&) {
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    grid->print();
    logger->log("Generate CubicGrid finished", KRV::Debug, KRV::Information);
    if constexpr (kWritePointLists) {
        std::vector<Point<double>> owned;
        owned.reserve(vectors.size());
        std::vector<Point<double>*> points;
        for (const auto& v : vectors) {
            owned.emplace_back(v.data(), 3);
            points.push_back(&owned.back());
        }
        CalculateCellIOstuff::writeDiffData(&points);
    }

    param->setDiffVectorOptionsChanged(false);
    const double taken = secondsSince(start);
    if (seconds)
        *seconds = taken;
    logger->log("Calculate diff vectors in " + numberToString(taken) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    return grid;
}

namespace {

// Root mean square of the distances of a cluster's points from its centre of gravity, in pixels.
double spreadOf(const Cluster<Point<double>>* cluster)
{
    const int n = cluster ? cluster->getNumberOfPoints() : 0;
    if (n == 0 || cluster->getDimension() != 3)
        return 0.0;
    double centre[3];
    cluster->getCenterOfGrafity(centre);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point<double>* p = cluster->getPointAt(i);
        const double d =
            BasicMath::Norm(p->getData(0) - centre[0], p->getData(1) - centre[1], p->getData(2) - centre[2]);
        sum += d * d;
    }
    return std::sqrt(sum / n);
}

double widestSpread(const std::vector<Cluster<Point<double>>*>& clusters)
{
    double widest = 0.0;
    for (const Cluster<Point<double>>* c : clusters)
        widest = std::max(widest, spreadOf(c));
    return widest;
}

}  // namespace

// The difference vectors of one lattice vector scatter by the reflections' position errors,
// which grow with the distance from the zero beam (the tilt step leaves gaps along the arcs).
// On a large series the scattered vectors between neighbouring lattice vectors are so many
// that they reach the minimum points too, and DBSCAN chains those clusters into one wide
// cluster whose centre is no lattice vector: the cell comes out plainly wrong. A cluster of one
// lattice vector stays well inside the radius (its points spread by about a pixel); one that
// spreads wider than the radius has run together with others. Then the clustering runs again
// with twice the minimum points, which keeps the dense cores and drops the sparse bridges,
// until every cluster is compact. Where the clusters are compact at once nothing changes.
// The first run reports into the first half of the progress share, each further run into half
// of what is left, so that the value keeps rising however many runs it takes.
void CalculateCellAlgorithm::clusterApart(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                                          std::vector<Cluster<Point<double>>*>* clusters,
                                          std::vector<ClusterPoint<double>*>* noise, const TyxWorkDone& progress)
{
    DBSCAN dbscan;
    double reported = 0.0;
    const auto nextShare = [&] {
        const double from = reported;
        reported = from + 0.5 * (1.0 - from);
        return tyxWorkShare(progress, from, reported);
    };
    dbscan.cluster(grid, eps, minPts, clusters, noise, nextShare());
    const int points = grid ? grid->getNumberOfPoints() : 0;
    while (!clusters->empty() && minPts <= points / 2) {
        const double spread = widestSpread(*clusters);
        if (!(spread > eps))
            return;
        const int doubled = 2 * minPts;
        logger->log("The clusters ran together (a cluster spreads " + numberToString(spread) +
                        " pixels, more than the radius " + numberToString(eps) + "); clustering again with " +
                        numberToString(doubled) + " minimum points.",
                    KRV::Warning, KRV::Information);
        std::vector<Cluster<Point<double>>*> apart;
        std::vector<ClusterPoint<double>*> apartNoise;
        dbscan.cluster(grid, eps, doubled, &apart, &apartNoise, nextShare());
        if (apart.empty()) {
            // Nothing is dense enough any more: the last clusters stay, and so do their labels
            // on the grid's points.
            DensityClustering::release(&apart, &apartNoise);
            DensityClustering::release(clusters, noise);
            dbscan.cluster(grid, eps, minPts, clusters, noise, nextShare());
            return;
        }
        DensityClustering::release(clusters, noise);
        clusters->swap(apart);
        noise->swap(apartNoise);
        minPts = doubled;
    }
}

double CalculateCellAlgorithm::StepThree_Clustering(Parameter* param, CubicGrid<ClusterPoint<double>>* grid,
                                                    std::vector<Cluster<Point<double>>*>* clusters,
                                                    std::vector<ClusterPoint<double>*>* noise)
{
    const std::time_t start = std::time(nullptr);
    logger->log("Clustering started...", KRV::Normal, KRV::Information);
    if (!param || !clusters) {
        logger->log("No parameters or no cluster list given for the clustering.", KRV::Error, KRV::Information);
        logger->log("No cluster centers found.", KRV::Warning, KRV::Information);
        return -1.0;
    }
    if (param->useDBSCAN()) {
        logger->log("use DBSCAN clustering.", KRV::Debug, KRV::Information);
        // The joining takes a few hundredths of the clustering's time.
        const TyxWorkDone progress = announceProgress();
        clusterApart(grid, param->getDBSCANEps(), param->getDBSCANMinPts(), clusters, noise,
                     tyxWorkShare(progress, 0.0, 0.98));
        if (param->useHalfDiffVectorSpace())
            joinOppositeClusters(clusters, grid, param->getDBSCANEps());
        keepWithinTheMaximumLength(param->getMaxLength(), clusters, noise, grid);
        if (progress)
            progress(1, 1);
    }
    param->setClusterOptionsChanged(false);
    if (clusters->empty()) {
        logger->log("No cluster centers found.", KRV::Warning, KRV::Information);
        return -1.0;
    }
    const double seconds = secondsSince(start);
    logger->log("Clustering in " + numberToString(seconds) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    if (param->getRefineCluster())
        clusterRefinement(clusters, param->getClusterRefinementPercent() / 100.0);
    if constexpr (kWritePointLists) {
        CalculateCellIOstuff::writeAllCluster(clusters, 500);
        CalculateCellIOstuff::writeDiffDataWithoutNoise(clusters);
    }
    if constexpr (kLineDiagnostics)
        projectAllClusterToLinesAndWriteFiles(clusters, 500);
    return seconds;
}

namespace {

bool centreOf(const Cluster<Point<double>>* cluster, double centre[3])
{
    if (!cluster || cluster->getDimension() != 3 || cluster->getNumberOfPoints() == 0)
        return false;
    cluster->getCenterOfGrafity(centre);
    return true;
}

// |ci + cj| below the radius: the centres are mirror images through the origin.
bool nearlyOpposite(const Cluster<Point<double>>* ci, const Cluster<Point<double>>* cj, double radius)
{
    double u[3], v[3];
    if (!centreOf(ci, u) || !centreOf(cj, v))
        return false;
    return BasicMath::Norm(u[0] + v[0], u[1] + v[1], u[2] + v[2]) < radius;
}

// A lattice vector at the maximum length has its cluster's centre beyond it as often as within
// it. A centre beyond it by no more than its own uncertainty (three times the cluster's spread over
// the square root of its size, well above the scatter of a centre) still lies at the limit.
// Whatever lies farther out is no vector that the maximum length lets be a cell vector, and its
// cluster may be cut where the formed vectors end.
constexpr double kCentreUncertainties = 3.0;

bool withinTheMaximumLength(const Cluster<Point<double>>* cluster, double maxLength)
{
    double centre[3];
    if (!centreOf(cluster, centre))
        return true;
    const double beyond = BasicMath::Norm(centre) - maxLength;
    return beyond <= kCentreUncertainties * spreadOf(cluster) / std::sqrt(double(cluster->getNumberOfPoints()));
}

// The points of from, each turned to its negative, join those of into; the centre follows.
void mirrorInto(const Cluster<Point<double>>* from, Cluster<Point<double>>* into)
{
    std::vector<Point<double>> mirrored;
    mirrored.reserve(std::size_t(from->getNumberOfPoints()));
    for (int i = 0; i < from->getNumberOfPoints(); ++i) {
        const Point<double>* p = from->getPointAt(i);
        const double v[3] = {-p->getData(0), -p->getData(1), -p->getData(2)};
        mirrored.emplace_back(v, 3);
    }
    std::vector<Point<double>*> all;
    all.reserve(std::size_t(into->getNumberOfPoints()) + mirrored.size());
    for (int i = 0; i < into->getNumberOfPoints(); ++i)
        all.push_back(into->getPointAt(i));
    for (Point<double>& p : mirrored)
        all.push_back(&p);
    into->setNewPoints(&all);
}

}  // namespace

// The half space turns every difference vector so that its first component is positive. The
// points of a lattice vector whose first component lies within the clustering radius of zero
// fall on both sides of that plane and are split between v and -v: the larger part stays near v,
// the rest forms a mirrored fragment whose centre lies up to about a pixel off the lattice and
// that is often the shorter of the two. Steps four and six take cluster centres as lattice
// vectors, so the fragment is turned back into the part it came from.
void CalculateCellAlgorithm::joinOppositeClusters(std::vector<Cluster<Point<double>>*>* clusters,
                                                  CubicGrid<ClusterPoint<double>>* grid, double radius)
{
    // Grid label of a removed cluster -> label of the cluster that took its points.
    std::vector<std::pair<int, int>> relabel;
    for (std::size_t i = 0; i < clusters->size(); ++i) {
        for (std::size_t j = i + 1; j < clusters->size();) {
            Cluster<Point<double>>* ci = (*clusters)[i];
            Cluster<Point<double>>* cj = (*clusters)[j];
            if (!nearlyOpposite(ci, cj, radius)) {
                ++j;
                continue;
            }
            // Of equal sizes the earlier cluster stays.
            const bool keepFirst = ci->getNumberOfPoints() >= cj->getNumberOfPoints();
            Cluster<Point<double>>* larger = keepFirst ? ci : cj;
            Cluster<Point<double>>* smaller = keepFirst ? cj : ci;
            const int smallerCount = smaller->getNumberOfPoints();
            const int largerCount = larger->getNumberOfPoints();
            mirrorInto(smaller, larger);
            logger->log("Cluster " + numberToString(smaller->getClusterID()) + " (" + numberToString(smallerCount) +
                            " points) is the mirror image of cluster " + numberToString(larger->getClusterID()) +
                            " (" + numberToString(largerCount) + " points) across the half space; joined.",
                        KRV::Debug, KRV::Information);
            relabel.emplace_back(smaller->getClusterID() + 1, larger->getClusterID() + 1);
            delete smaller;
            if (keepFirst) {
                clusters->erase(clusters->begin() + std::ptrdiff_t(j));
            } else {
                // The cluster at i is gone: the next one takes its place and is compared afresh.
                clusters->erase(clusters->begin() + std::ptrdiff_t(i));
                j = i + 1;
            }
        }
    }
    if (relabel.empty() || !grid)
        return;
    // A label may have moved twice (a into b, then b into c): follow the chain to its end.
    const auto finalLabel = [&relabel](int label) {
        for (const auto& [from, to] : relabel)
            if (label == from)
                label = to;
        return label;
    };
    for (ClusterPoint<double>* p : *grid->getPoints()) {
        const int label = p->getClusterID();
        if (label >= 1)
            p->setClusterID(static_cast<short>(finalLabel(label)));
    }
}

void CalculateCellAlgorithm::keepWithinTheMaximumLength(double maxLength,
                                                        std::vector<Cluster<Point<double>>*>* clusters,
                                                        std::vector<ClusterPoint<double>*>* noise,
                                                        CubicGrid<ClusterPoint<double>>* grid)
{
    std::vector<int> dropped;  // grid labels of the clusters taken out
    const auto beyond = [&](Cluster<Point<double>>* cluster) {
        if (withinTheMaximumLength(cluster, maxLength))
            return false;
        double centre[3];
        centreOf(cluster, centre);
        logger->log("Cluster " + numberToString(cluster->getClusterID()) + " (centre at " +
                        numberToString(BasicMath::Norm(centre)) + " px) lies beyond the maximum length " +
                        numberToString(maxLength) + " px: it is no cell vector and is left out.",
                    KRV::Debug, KRV::Information);
        dropped.push_back(cluster->getClusterID() + 1);
        delete cluster;
        return true;
    };
    clusters->erase(std::remove_if(clusters->begin(), clusters->end(), beyond), clusters->end());
    // The vectors beyond the maximum length were formed only to make the clusters at it whole.
    if (noise)
        noise->erase(std::remove_if(noise->begin(), noise->end(),
                                    [&](ClusterPoint<double>* p) {
                                        const double v[3] = {p->getData(0), p->getData(1), p->getData(2)};
                                        if (BasicMath::Norm(v) < maxLength)
                                            return false;
                                        delete p;
                                        return true;
                                    }),
                     noise->end());
    if (dropped.empty() || !grid)
        return;
    for (ClusterPoint<double>* p : *grid->getPoints())
        if (std::find(dropped.begin(), dropped.end(), p->getClusterID()) != dropped.end())
            p->setClusterID(0);
}

void CalculateCellAlgorithm::clusterRefinement(std::vector<Cluster<Point<double>>*>* clusters, double fraction)
{
    logger->log("Cluster Refinement started...", KRV::Normal, KRV::Information);
    for (Cluster<Point<double>>* cluster : *clusters) {
        if (cluster)
            cluster->refineCluster(fraction);
    }
    logger->log("Cluster Refinement finished.", KRV::Normal, KRV::Information);
}

bool CalculateCellAlgorithm::findLinearIndependentDiffVectors(std::vector<DiffVector*>* vectors, Parameter* param,
                                                              DiffVector3D* a, DiffVector3D* b, DiffVector3D* c)
{
    if (!vectors || vectors->empty() || !param)
        return false;
    DiffVector::sortByLength(*vectors);
    const DiffVector* first = vectors->front();

    std::vector<const DiffVector*> firstCandidates;
    for (std::size_t i = 1; i < vectors->size(); ++i) {
        if (angleInRange(angleBetween(first, (*vectors)[i]), param->getAngleA()))
            firstCandidates.push_back((*vectors)[i]);
    }
    if (firstCandidates.empty())
        return false;
    const DiffVector* second = firstCandidates.front();

    std::vector<const DiffVector*> secondCandidates;
    for (std::size_t i = 1; i < firstCandidates.size(); ++i) {
        if (angleInRange(angleBetween(second, firstCandidates[i]), param->getAngleB()))
            secondCandidates.push_back(firstCandidates[i]);
    }
    if (secondCandidates.empty())
        return false;

    double f[3], s[3], cross[3];
    components(first, f);
    components(second, s);
    BasicMath::Cross(f, s, cross);
    const double threshold = kVolumeFactor * std::sqrt(BasicMath::Norm(cross));
    // Either hand: a left-handed triple is a lattice basis like any other, and a shorter one
    // must not lose to a longer right-handed one (that can double the cell).
    const DiffVector* third = nullptr;
    double determinant = 0.0;
    for (const DiffVector* v : secondCandidates) {
        double t[3];
        components(v, t);
        determinant = BasicMath::Determinant(f, s, t);
        if (std::abs(determinant) >= threshold) {
            third = v;
            break;
        }
    }
    if (!third) {
        logger->log("No third vector spans a cell with the first two: no three linear independent vectors found.",
                    KRV::Warning, KRV::Information);
        return false;
    }
    // The cell is made right-handed in the frame of the difference vectors, the reflections' own, by
    // turning a left-handed triple round as a whole: -a, -b, -c keep the lengths and angles chosen.
    const double sign = determinant < 0.0 ? -1.0 : 1.0;
    const auto signed3 = [sign](const DiffVector* v) {
        return DiffVector3D(sign * v->getValue(0), sign * v->getValue(1), sign * v->getValue(2));
    };
    copyInto(signed3(first), a);
    copyInto(signed3(second), b);
    copyInto(signed3(third), c);
    return true;
}

std::vector<DiffVector*>* CalculateCellAlgorithm::calcLattice(DiffVector3D* a, DiffVector3D* b, DiffVector3D* c,
                                                              int nA, int nB, int nC)
{
    auto* lattice = new std::vector<DiffVector*>();
    DiffVectorList guard;
    try {
        for (int i = 0; i <= nA; ++i)
            for (int j = 0; j <= nB; ++j)
                for (int k = 0; k <= nC; ++k) {
                    if (i == 0 && j == 0 && k == 0)
                        continue;
                    double v[3];
                    for (int d = 0; d < 3; ++d)
                        v[d] = i * a->getValue(d) + j * b->getValue(d) + k * c->getValue(d);
                    guard.vectors.push_back(new DiffVector3D(v[0], v[1], v[2]));
                }
    } catch (const std::bad_alloc&) {
        delete lattice;
        throw;
    }
    lattice->swap(guard.vectors);
    return lattice;
}

void CalculateCellAlgorithm::calculateNiggliCell(DiffVector3D* a, DiffVector3D* b, DiffVector3D* c,
                                                 Parameter* param, DiffVector3D* outA, DiffVector3D* outB,
                                                 DiffVector3D* outC)
{
    const int n = param->getGridSizeNiggliCell();
    DiffVectorList lattice(calcLattice(a, b, c, n, n, n));
    findLinearIndependentDiffVectors(&lattice.vectors, param, outA, outB, outC);
}

double CalculateCellAlgorithm::StepFour_FindLinearIndependentVectors(Parameter* param, UnitCell* cell,
                                                                     std::vector<Cluster<Point<double>>*>* clusters,
                                                                     ClusterPoint<double>* a,
                                                                     ClusterPoint<double>* b,
                                                                     ClusterPoint<double>* c)
{
    (void)cell;
    const std::time_t start = std::time(nullptr);
    logger->log("Find three linear independent cluster center started...", KRV::Normal, KRV::Information);
    if (!a || !b || !c) {
        logger->log("No points given for the three linear independent vectors.", KRV::Error, KRV::Information);
        return secondsSince(start);
    }
    DiffVector3D x(0, 0, 0), y(0, 0, 0), z(0, 0, 0);
    if (!param || !clusters || clusters->empty()) {
        logger->log("No clusters or no parameters given: no three linear independent vectors found.",
                    KRV::Warning, KRV::Information);
    } else {
        DiffVectorList centres;
        centres.addCentresOf(*clusters);
        findLinearIndependentDiffVectors(&centres.vectors, param, &x, &y, &z);
    }
    storeInPoint(x, a);
    storeInPoint(y, b);
    storeInPoint(z, c);
    const double seconds = secondsSince(start);
    logger->log("Find three linear independent cluster centers in " + numberToString(seconds) +
                    " seconds finished.\n",
                KRV::Normal, KRV::Information);
    return seconds;
}

double CalculateCellAlgorithm::StepFive_CalculateNiggliCell(Parameter* param, ClusterPoint<double>* a,
                                                            ClusterPoint<double>* b, ClusterPoint<double>* c,
                                                            ClusterPoint<double>* outA, ClusterPoint<double>* outB,
                                                            ClusterPoint<double>* outC)
{
    const std::time_t start = std::time(nullptr);
    logger->log("Calculation of niggli cell started...", KRV::Normal, KRV::Information);
    if (!param || !a || !b || !c || !outA || !outB || !outC) {
        logger->log("No parameters or no vectors given for the niggli cell.", KRV::Error, KRV::Information);
        return secondsSince(start);
    }
    DiffVector3D x = fromPoint(a), y = fromPoint(b), z = fromPoint(c);
    DiffVector3D out1(0, 0, 0), out2(0, 0, 0), out3(0, 0, 0);
    calculateNiggliCell(&x, &y, &z, param, &out1, &out2, &out3);
    storeInPoint(out1, outA);
    storeInPoint(out2, outB);
    storeInPoint(out3, outC);
    const double seconds = secondsSince(start);
    logger->log("Calculation of niggli cell in " + numberToString(seconds) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    return seconds;
}

void CalculateCellAlgorithm::calculateNiggliCell2(std::vector<ClusterPoint<double>*>* points,
                                                  ClusterPoint<double>* a, ClusterPoint<double>* b,
                                                  ClusterPoint<double>* c)
{
    if (!points || points->size() < 3)
        return;
    if (!a || !b || !c) {
        logger->log("No points given for the niggli cell.", KRV::Error, KRV::Information);
        return;
    }
    logger->log("Calculate niggli-cell started...", KRV::Normal, KRV::Information);
    // The built-in defaults, not a data set's settings.
    Parameter defaults;
    DiffVector3D x(0, 0, 0), y(0, 0, 0), z(0, 0, 0);
    {
        DiffVectorList vectors;
        for (const ClusterPoint<double>* p : *points) {
            if (p)
                vectors.vectors.push_back(new DiffVector3D(fromPoint(p)));
        }
        findLinearIndependentDiffVectors(&vectors.vectors, &defaults, &x, &y, &z);
    }
    storeInPoint(x, a);
    storeInPoint(y, b);
    storeInPoint(z, c);

    const int n = defaults.getGridSizeNiggliCell();
    DiffVectorList lattice(calcLattice(&x, &y, &z, n, n, n));
    DiffVector3D u(0, 0, 0), v(0, 0, 0), w(0, 0, 0);
    findLinearIndependentDiffVectors(&lattice.vectors, &defaults, &u, &v, &w);
    storeInPoint(u, a);
    storeInPoint(v, b);
    storeInPoint(w, c);
    logger->log("Calculate niggli-cell finished.", KRV::Normal, KRV::Information);
}

double CalculateCellAlgorithm::StepSix_Refinement(std::vector<Cluster<Point<double>>*>* clusters,
                                                  ClusterPoint<double>* a, ClusterPoint<double>* b,
                                                  ClusterPoint<double>* c)
{
    return refinementStep(nullptr, clusters, nullptr, a, b, c);
}

double CalculateCellAlgorithm::StepSix_Refinement(Parameter* param, std::vector<Cluster<Point<double>>*>* clusters,
                                                  ClusterPoint<double>* a, ClusterPoint<double>* b,
                                                  ClusterPoint<double>* c)
{
    if (!param || !clusters)
        return refinementStep(nullptr, clusters, nullptr, a, b, c);
    std::vector<Cluster<Point<double>>*> whole = clustersInsideTheLengthWindow(param, clusters);
    return refinementStep(param, &whole, clusters, a, b, c);
}

double CalculateCellAlgorithm::refinementStep(Parameter* param, std::vector<Cluster<Point<double>>*>* clusters,
                                              std::vector<Cluster<Point<double>>*>* beforeTheWindow,
                                              ClusterPoint<double>* a, ClusterPoint<double>* b,
                                              ClusterPoint<double>* c)
{
    const std::time_t start = std::time(nullptr);
    logger->log("Cell refinement started...", KRV::Normal, KRV::Information);
    if (!a || !b || !c) {
        logger->log("No cell vectors given for the refinement.", KRV::Error, KRV::Information);
        return secondsSince(start);
    }
    Point<double> refinedA(static_cast<Point<double>*>(a));
    Point<double> refinedB(static_cast<Point<double>*>(b));
    Point<double> refinedC(static_cast<Point<double>*>(c));
    if (!beforeTheWindow) {
        refineCellNew(clusters, a, b, c, &refinedA, &refinedB, &refinedC);
    } else {
        // The length window, not a missing input, may leave a vector nothing to be refined against
        // (a short vector's clusters can lie at the minimum length, a long one's second order
        // beyond the maximum): the vector then keeps its step-five value, which is no fault, and
        // the log says why once.
        const std::string window = "the length window " + numberToString(param->getMinLength()) + " to " +
                                   numberToString(param->getMaxLength()) + " px, less the clustering radius " +
                                   numberToString(param->getDBSCANEps()) + " px above its lower limit";
        if (clusters->empty() && !beforeTheWindow->empty()) {
            logger->log("Cell refinement: no cluster lies inside " + window +
                            ", so the cell vectors stay unrefined.",
                        KRV::Normal, KRV::Information);
        } else {
            Point<double>* directions[3] = {a, b, c};
            Point<double>* refined[3] = {&refinedA, &refinedB, &refinedC};
            for (int v = 0; v < 3; ++v) {
                if (centresInCone(clusters, directions[v]).size() < 2 &&
                    centresInCone(beforeTheWindow, directions[v]).size() >= 2) {
                    logger->log(std::string("Cell refinement: the ") + "abc"[v] +
                                    "-direction stays unrefined, fewer than two of its clusters lie inside " + window +
                                    ".",
                                KRV::Normal, KRV::Information);
                    continue;
                }
                refineDirectionNew(clusters, directions[v], refined[v]);
            }
        }
    }

    const unsigned char dimension = a->getDimension();
    const Point<double>* refinedPoints[3] = {&refinedA, &refinedB, &refinedC};
    ClusterPoint<double>* targets[3] = {a, b, c};
    for (int v = 0; v < 3; ++v) {
        std::vector<double> values(dimension);
        for (unsigned char i = 0; i < dimension; ++i)
            values[i] = refinedPoints[v]->getData(i);
        if (dimension > 0)
            targets[v]->setDataAndDimension(values.data(), dimension);
        targets[v]->printCoefficientsWithLength();
    }
    const double seconds = secondsSince(start);
    logger->log("Cell refinement in " + numberToString(seconds) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    return seconds;
}

std::vector<Point<double>> CalculateCellAlgorithm::centresInCone(std::vector<Cluster<Point<double>>*>* clusters,
                                                                 Point<double>* direction)
{
    // The lattice holds -v wherever it holds v, but difference vectors taken in a half space hold
    // only one of the two; a cell vector turned round for its hand may point out of that half space,
    // and is then refined along the clusters of its opposite. Over the whole space both cones hold
    // the same clusters, mirrored, and the direction's own are taken.
    std::vector<Point<double>> along, opposite;
    if (!clusters)
        return along;
    const int dimension = direction->getDimension();
    for (const Cluster<Point<double>>* cluster : *clusters) {
        if (!cluster || cluster->getDimension() != dimension)
            continue;
        std::vector<double> centre(dimension);
        cluster->getCenterOfGrafity(centre.data());
        Point<double> p(centre.data(), static_cast<unsigned char>(dimension));
        const double angle = BasicMath::ConvertAngleFromRadianToDegree(p.calcAngle(direction));
        if (angle <= kRefinementCone) {
            along.push_back(p);
        } else if (angle <= 180.0 && 180.0 - angle <= kRefinementCone) {
            for (double& x : centre)
                x = -x;
            opposite.emplace_back(centre.data(), static_cast<unsigned char>(dimension));
        }
    }
    return opposite.size() > along.size() ? opposite : along;
}

std::vector<Cluster<Point<double>>*> CalculateCellAlgorithm::clustersInsideTheLengthWindow(
    Parameter* param, std::vector<Cluster<Point<double>>*>* clusters)
{
    const double lower = param->getMinLength();
    const double upper = param->getMaxLength();
    const double radius = param->getDBSCANEps();
    std::vector<Cluster<Point<double>>*> whole;
    whole.reserve(clusters->size());
    for (Cluster<Point<double>>* cluster : *clusters) {
        double centre[3];
        if (!centreOf(cluster, centre)) {
            whole.push_back(cluster);
            continue;
        }
        const double length = BasicMath::Norm(centre);
        // The vectors are formed from the lower limit on, so a cluster within the radius of it
        // lost its inner points (a centre at exactly the radius has points on the limit itself).
        // They are formed up to the clustering radius beyond the upper limit, so a cluster whose
        // centre lies within that limit is whole.
        if (length - lower > radius && withinTheMaximumLength(cluster, upper)) {
            whole.push_back(cluster);
            continue;
        }
        logger->log("Cluster " + numberToString(cluster->getClusterID()) + " (centre at " + numberToString(length) +
                        " px) lies within the clustering radius " + numberToString(radius) +
                        " px of the lower length limit " + numberToString(lower) + " px or beyond the upper one " +
                        numberToString(upper) + " px: its points are cut by a limit, so it is left out of the "
                        "refinement.",
                    KRV::Debug, KRV::Information);
    }
    return whole;
}

void CalculateCellAlgorithm::refineCellNew(std::vector<Cluster<Point<double>>*>* clusters, Point<double>* a,
                                           Point<double>* b, Point<double>* c, Point<double>* refinedA,
                                           Point<double>* refinedB, Point<double>* refinedC)
{
    if (!a || !refinedA) {
        logger->log("The a-direction can't be refined.", KRV::Warning, KRV::Information);
        return;
    }
    refineDirectionNew(clusters, a, refinedA);
    if (!b || !refinedB) {
        logger->log("The b-direction can't be refined.", KRV::Warning, KRV::Information);
        return;
    }
    refineDirectionNew(clusters, b, refinedB);
    if (!c || !refinedC) {
        logger->log("The c-direction can't be refined.", KRV::Warning, KRV::Information);
        return;
    }
    refineDirectionNew(clusters, c, refinedC);
}

void CalculateCellAlgorithm::refineDirectionNew(std::vector<Cluster<Point<double>>*>* clusters,
                                                Point<double>* direction, Point<double>* refined)
{
    if (refined->getDimension() != direction->getDimension()) {
        logger->log("Refined point has to be of same dimension like point.", KRV::Error, KRV::Information);
        return;
    }
    if (!clusters || clusters->empty()) {
        logger->log("No clusters loaded during the refinement of the cell.", KRV::Error, KRV::Information);
        return;
    }
    const auto cannotRefine = [this] {
        logger->log("This directen can't be refined.", KRV::Warning, KRV::Information);
    };
    try {
        const int dimension = direction->getDimension();
        std::vector<Point<double>> centres = centresInCone(clusters, direction);
        if (centres.size() < 2) {
            cannotRefine();
            return;
        }

        // The line through two centres that passes closest to all of them; of equal sums the
        // first pair stays. Two centres at one place define no line and are passed over.
        const auto sumOfDistances = [&centres](Line<double>& line) {
            double sum = 0.0;
            for (Point<double>& p : centres)
                sum += line.getDistTo(&p);
            return sum;
        };
        std::unique_ptr<Line<double>> best;
        double bestScore = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < centres.size(); ++i)
            for (std::size_t j = i + 1; j < centres.size(); ++j) {
                std::vector<double> d(dimension);
                for (int k = 0; k < dimension; ++k)
                    d[k] = centres[i].getData(k) - centres[j].getData(k);
                Point<double> along(d.data(), static_cast<unsigned char>(dimension));
                if (along.getLength() == 0.0)
                    continue;
                auto line = std::make_unique<Line<double>>(&centres[i], &along);
                const double score = sumOfDistances(*line);
                if (score < bestScore) {
                    bestScore = score;
                    best = std::move(line);
                }
            }
        if (!best) {
            cannotRefine();
            return;
        }

        std::vector<Point<double>*> near;
        for (Point<double>& p : centres) {
            if (best->getDistTo(&p) <= kRefinementLineDistance)
                near.push_back(&p);
        }
        if (near.size() < 2) {
            cannotRefine();
            return;
        }

        PointSet<Point<double>> set(&near);
        Line<double> fitted(dimension);
        if (!set.getLine(&fitted)) {
            logger->log("Error during the refinement of the cell.", KRV::Error, KRV::Information);
            return;
        }
        const double length = direction->getLength();
        std::vector<double> sum(dimension, 0.0);
        int estimates = 0;
        for (Point<double>* p : near) {
            std::unique_ptr<Point<double>> foot(fitted.getFootOfAPerpendicular(p));
            if (!foot)
                continue;
            const double m = std::floor(foot->getLength() / length + 0.5);
            if (m == 0.0 || !std::isfinite(m))
                continue;
            for (int k = 0; k < dimension; ++k)
                sum[k] += foot->getData(k) / m;
            ++estimates;
        }
        if (estimates == 0) {
            cannotRefine();
            return;
        }
        for (int k = 0; k < dimension; ++k)
            refined->setData(sum[k] / estimates, k);
    } catch (const std::bad_alloc&) {
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
}
