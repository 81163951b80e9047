// The members of the cell determination that no step calls: other clusterings, the first
// refinement, a basis search by whole-number coefficients, and the line diagnostics that step
// three runs only behind its diagnostic switch. Kept for the developers' experiments.
#include "krvcore/cell/CalculateCellAlgorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "krvcore/cell/DBSCAN.h"
#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/DiffVectorList.h"
#include "krvcore/cell/PointSet.h"
#include "krvcore/cell/RANSAC.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

// Takes the radius and minimum points from the Parameter and hands everything on to
// clusteringWithDBSCAN. A null Parameter, or one with DBSCAN switched off, leaves both lists as
// the caller passed them, without a log line.
void CalculateCellAlgorithm::clusteringStep(CubicGrid<ClusterPoint<double>>* grid, Parameter* param, bool recursive,
                                            std::vector<Cluster<Point<double>>*>* clusters,
                                            std::vector<ClusterPoint<double>*>* noise)
{
    if (!param || !param->useDBSCAN())
        return;
    logger->log("use DBSCAN clustering.", KRV::Debug, KRV::Information);
    clusteringWithDBSCAN(grid, param->getDBSCANEps(), param->getDBSCANMinPts(), recursive, clusters, noise);
}

void CalculateCellAlgorithm::clusteringWithDBSCAN(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                                                  bool recursive, std::vector<Cluster<Point<double>>*>* clusters,
                                                  std::vector<ClusterPoint<double>*>* noise)
{
    // The flag is tested before the lists are touched, so a recursive call leaves whatever they
    // already held.
    if (recursive)
        return;
    DBSCAN dbscan;
    dbscan.cluster(grid, eps, minPts, clusters, noise);
}

void CalculateCellAlgorithm::rekursivClusteringWithDBSCAN(CubicGrid<ClusterPoint<double>>*, double, int,
                                                          std::vector<Cluster<Point<double>>*>*,
                                                          std::vector<ClusterPoint<double>*>*)
{
}

void CalculateCellAlgorithm::basisExtraction(ReflexVector*) {}

double CalculateCellAlgorithm::maximum(double a, double b)
{
    // Written as a >= b so that a NaN in b comes through as the result. q passes its computed term
    // as b, and a coefficient that is not a number therefore makes the whole score NaN instead of
    // counting as a perfect fit.
    return a >= b ? a : b;
}

// Sorts the points by their distance from the centre as it stands before anything is dropped, then
// hands the nearest ones back through setNewPoints. The centre is not recomputed between drops.
// When nothing is to be dropped, the cluster still receives all its points again, now in order of
// distance.
void CalculateCellAlgorithm::refineCluster(Cluster<Point<double>>* cluster, double fraction)
{
    if (!cluster || cluster->getNumberOfPoints() < 5)
        return;
    const int count = cluster->getNumberOfPoints();
    std::vector<double> centre(static_cast<std::size_t>(cluster->getDimension()));
    cluster->getCenterOfGrafity(centre.data());
    std::vector<std::pair<double, Point<double>*>> byDistance;
    for (int i = 0; i < count; ++i) {
        Point<double>* p = cluster->getPointAt(i);
        byDistance.emplace_back(p->distTo(centre.data(), cluster->getDimension()), p);
    }
    // The stable sort keeps points at equal distance in their cluster order, so which of them is
    // dropped is reproducible.
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // Rounded down: 10 points with a fraction of 0.25 give 2.5, so 2 are dropped and 8 stay, while
    // 5 points with 0.1 lose none. The negated comparison below also catches NaN. A negative
    // count, or one that would empty the cluster, leaves it unchanged.
    const double dropped = std::floor(count * fraction);
    if (!(dropped >= 0.0) || dropped >= count)
        return;
    // Copies, since the cluster releases its own points when it takes the new ones.
    std::vector<Point<double>> kept;
    for (int i = 0; i < count - static_cast<int>(dropped); ++i)
        kept.emplace_back(*byDistance[static_cast<std::size_t>(i)].second);
    // The addresses are taken in a second loop, once kept has its final size. Taken while it was
    // still growing, they would dangle after a reallocation.
    std::vector<Point<double>*> pointers;
    for (Point<double>& p : kept)
        pointers.push_back(&p);
    cluster->setNewPoints(&pointers);
}

void CalculateCellAlgorithm::postprocessingDDSCclustering(std::vector<Cluster<Point<double>>*>* clusters)
{
    logger->log(">> CalculateCellAlgorithm::postprocessingDDSCclustering", KRV::Debug, KRV::MethodControl);
    // The size is read again in every round because the call can shorten the list. It keeps the
    // entries up to and including index i, so i stays valid and moves on to the next survivor. A
    // null list ends the loop at once.
    for (std::size_t i = 0; clusters && i < clusters->size(); ++i)
        checkNeighbourhoodOfCluster((*clusters)[i], clusters, static_cast<int>(i));
    logger->log("<< CalculateCellAlgorithm::postprocessingDDSCclustering", KRV::Debug, KRV::MethodControl);
}

bool CalculateCellAlgorithm::checkNeighbourhoodOfCluster(Cluster<Point<double>>* cluster,
                                                         std::vector<Cluster<Point<double>>*>* clusters, int index)
{
    logger->log(">> CalculateCellAlgorithm::checkNeighbourhoodOfCluster", KRV::Debug, KRV::MethodControl);
    if (cluster && clusters && index >= 0) {
        // Starts with the entries up to index, which are kept unexamined; only later ones can be
        // merged. No distance is tested, the id alone decides. With index 0 and the ids 4, 4, 7,
        // 9, the points of 7 and 9 go into the first cluster and the list ends as 4, 4. Null
        // entries stay in their place.
        std::vector<Cluster<Point<double>>*> remaining(clusters->begin(),
                                                       clusters->begin() + std::min<std::size_t>(
                                                                               static_cast<std::size_t>(index) + 1,
                                                                               clusters->size()));
        for (std::size_t i = remaining.size(); i < clusters->size(); ++i) {
            Cluster<Point<double>>* other = (*clusters)[i];
            if (other && other != cluster && other->getClusterID() != cluster->getClusterID()) {
                for (int k = 0; k < other->getNumberOfPoints(); ++k)
                    cluster->addPoint(other->getPointAt(k));
                delete other;
            } else {
                remaining.push_back(other);
            }
        }
        // The caller's list now holds just the survivors. Pointers to merged clusters that were
        // copied elsewhere before the call are invalid from here on.
        clusters->swap(remaining);
    }
    logger->log("<< CalculateCellAlgorithm::checkNeighbourhoodOfCluster", KRV::Debug, KRV::MethodControl);
    return false;
}

double CalculateCellAlgorithm::getDistOfLine(Cluster<Point<double>>* cluster, Cluster<Point<double>>* a,
                                             Cluster<Point<double>>* b)
{
    // A missing cluster yields 0.0, the same value as a perfect fit, so a caller looking for the
    // smallest sum must pass three real clusters.
    if (!cluster || !a || !b)
        return 0.0;
    double A[3], d[3];
    for (int k = 0; k < 3; ++k) {
        A[k] = a->getCenterOfGrafity(k);
        d[k] = b->getCenterOfGrafity(k);
    }
    const double dd = BasicMath::Dot(d, d);
    double sum = 0.0;
    for (int i = 0; i < cluster->getNumberOfPoints(); ++i) {
        const Point<double>* p = cluster->getPointAt(i);
        double pa[3];
        for (int k = 0; k < 3; ++k)
            pa[k] = p->getData(k) - A[k];
        // The share of d that leads to the foot of the perpendicular; dividing by dd means d need
        // not have unit length. With A = (1, 0, 0), d = (0, 2, 0) and the point (4, 6, 0), pa is
        // (3, 6, 0), t is 12 / 4 = 3, and the remainder (3, 0, 0) adds 3 to the sum.
        const double t = BasicMath::Dot(pa, d) / dd;
        double off[3];
        for (int k = 0; k < 3; ++k)
            off[k] = pa[k] - t * d[k];
        sum += BasicMath::Norm(off);
    }
    // A sum and not a mean, so it grows with the number of points. Results can be compared between
    // lines for one cluster, as fitLineForCluster does, but not between clusters of different
    // size.
    return sum;
}

void CalculateCellAlgorithm::refineCell(std::vector<Cluster<Point<double>>*>* clusters, DiffVector3D* a,
                                        DiffVector3D* b, DiffVector3D* c)
{
    if (!clusters || !a || !b || !c)
        return;
    DiffVectorList centres;
    centres.addCentresOf(*clusters);
    DiffVector3D* targets[3] = {a, b, c};
    for (int which = 1; which <= 3; ++which) {
        // The result is never null here, since the three vectors were checked above and which
        // stays within 1 to 3. The unique_ptr releases the new vector each round. refineBaseVector
        // reads only the base that which selects, so overwriting a does not influence the rounds
        // for b and c.
        std::unique_ptr<DiffVector3D> refined(refineBaseVector(&centres.vectors, a, b, c, which, 0.0));
        targets[which - 1]->setValues(refined->getValue(0), refined->getValue(1), refined->getValue(2));
    }
}

// The caller owns the returned vector. For each multiple m, the differences between pairs of
// vectors that lie closer than tolerance to m times the base are averaged and divided by m, which
// gives one estimate of the base. The estimates are then averaged with equal weight, however many
// differences stand behind each. A null list gives no estimates.
DiffVector3D* CalculateCellAlgorithm::refineBaseVector(std::vector<DiffVector*>* vectors, DiffVector3D* a,
                                                       DiffVector3D* b, DiffVector3D* c, int which, double tolerance)
{
    DiffVector3D* bases[3] = {a, b, c};
    if (which < 1 || which > 3 || !bases[which - 1])
        return nullptr;
    const DiffVector3D* base = bases[which - 1];
    std::vector<DiffVector3D> estimates;
    for (int m = 1; vectors && m <= 100; ++m) {
        // With the base (10, 0, 0), tolerance 1 and vectors at x = 0, 10.2 and 20.2, m = 1 takes
        // the differences 10.2 and 10.0 and estimates 10.1. m = 2 takes 20.2 and, halved,
        // estimates 10.1 too, so the result is (10.1, 0, 0).
        const double target[3] = {m * base->getValue(0), m * base->getValue(1), m * base->getValue(2)};
        double sum[3] = {0, 0, 0};
        int taken = 0;
        const auto take = [&](const DiffVector* from, const DiffVector* to) {
            double d[3], off[3];
            for (int k = 0; k < 3; ++k) {
                d[k] = to->getValue(k) - from->getValue(k);
                off[k] = d[k] - target[k];
            }
            if (BasicMath::Norm(off) < tolerance) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += d[k];
                ++taken;
            }
        };
        for (std::size_t i = 0; i < vectors->size(); ++i)
            for (std::size_t j = i + 1; j < vectors->size(); ++j) {
                // Each pair is tried in both directions, because the order in the list does not
                // tell which of the two differences points along the base. Starting j at i + 1
                // keeps a vector from being paired with itself.
                take((*vectors)[j], (*vectors)[i]);
                take((*vectors)[i], (*vectors)[j]);
            }
        if (taken > 0)
            estimates.emplace_back(sum[0] / taken / m, sum[1] / taken / m, sum[2] / taken / m);
    }
    std::cout << "Anzahl: " << estimates.size() << std::endl;
    for (const DiffVector3D& e : estimates)
        std::cout << "(" << e.getValue(0) << ", " << e.getValue(1) << ", " << e.getValue(2) << ")" << std::endl;
    // Without estimates there is nothing to average: the base stands.
    if (estimates.empty())
        return new DiffVector3D(base->getValue(0), base->getValue(1), base->getValue(2));
    double mean[3] = {0, 0, 0};
    for (const DiffVector3D& e : estimates)
        for (int k = 0; k < 3; ++k)
            mean[k] += e.getValue(k) / static_cast<double>(estimates.size());
    return new DiffVector3D(mean[0], mean[1], mean[2]);
}

// Scores how close three coefficients are to permitted whole numbers, falling from 1.0 towards 0
// as the squared excesses add up. For h = (1.3, -2, 7), delta 0.1 and hmax 5, the first term
// exceeds delta by 0.2 and adds 0.04, the second adds nothing, and the third exceeds hmax by 2 and
// adds 4. The score is exp(-8.08), about 0.0003.
double CalculateCellAlgorithm::q(const double* h, double delta, double hmax)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        // The nearest whole number; truncating h + 0.5 would miss every negative one.
        const double n = std::floor(h[i] + 0.5);
        const double offGrid = maximum(0.0, std::abs(h[i] - n) - delta);
        const double tooLarge = maximum(0.0, std::abs(n) - hmax);
        sum += offGrid * offGrid + tooLarge * tooLarge;
    }
    return std::exp(-2.0 * sum);
}

// Tries every combination of three candidates and keeps the one whose dot products with the points
// are nearest to small whole numbers, as q rates them. A score can reach at most the number of
// points. Only the vector of each candidate pair is read, not its number. The work grows with the
// cube of the candidate count times the number of points, so both lists should be short.
void CalculateCellAlgorithm::findBasis(std::vector<std::pair<double, Point<double>*>>* candidates,
                                       std::vector<Point<double>*>* points, Point<double>* a, Point<double>* b,
                                       Point<double>* c, double delta, double hmax)
{
    if (!candidates || !points || !a || !b || !c)
        return;
    // The smallest positive normal double, not the most negative one. Scores are never negative,
    // so this only demands a score above practically zero. With fewer than three candidates, or no
    // points, nothing passes and a, b and c stay untouched.
    double best = std::numeric_limits<double>::min();
    const std::size_t n = candidates->size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                const Point<double>* ci = (*candidates)[i].second;
                const Point<double>* cj = (*candidates)[j].second;
                const Point<double>* ck = (*candidates)[k].second;
                double score = 0.0;
                for (const Point<double>* p : *points) {
                    const double h[3] = {p->Dot(ci), p->Dot(cj), p->Dot(ck)};
                    score += q(h, delta, hmax);
                }
                // The strict comparison lets the first of several equally good triples win and
                // rejects a NaN score.
                if (score > best) {
                    best = score;
                    double values[3][3];
                    for (int d = 0; d < 3; ++d) {
                        values[0][d] = ci->getData(d);
                        values[1][d] = cj->getData(d);
                        values[2][d] = ck->getData(d);
                    }
                    a->setDataAndDimension(values[0], 3);
                    b->setDataAndDimension(values[1], 3);
                    c->setDataAndDimension(values[2], 3);
                }
            }
}

// Writes one number per reflection: the length of its centre's projection on the direction,
// without sign. Reflections lying on evenly spaced planes perpendicular to the direction show up
// as evenly spaced values.
bool CalculateCellAlgorithm::testCellDetectionWithReflections(ReflexVector* reflexes, const double* direction,
                                                              std::string fileName)
{
    if (!reflexes || !direction)
        return false;
    const double length = BasicMath::Norm(direction);
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logger->log("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason() + "\n",
                    KRV::Error, KRV::Information);
        return false;
    }
    for (const Reflex* r : *reflexes) {
        if (!r)
            continue;
        // The centres are used as they are stored, with no origin subtracted. For the centre (5,
        // 1, -3) and the direction (0, 0, 2), the line written is |-6| / 2 = 3. Null entries write
        // no line, so line numbers need not match list positions.
        const double p[3] = {r->getCenterInX(), r->getCenterInY(), r->getCenterInZ()};
        file.stream() << std::abs(BasicMath::Dot(p, direction)) / length << "\n";
    }
    // The result depends on the commit as well as on the opening, so true is returned only after
    // both have succeeded.
    if (!file.commit()) {
        logger->log("ERROR: Error while writing file " + fileName + ": " + file.failureReason() + "\n", KRV::Error,
                    KRV::Information);
        return false;
    }
    return true;
}

namespace {

// Copies of the cluster's points as three-dimensional cluster points, in a grid of cube edge 5
// whose corners enclose them and the origin.
struct GridOfCluster {
    // Owns the copies whose addresses the grid is built from. It is declared before grid so that
    // it is destroyed after it, and it must not grow once the grid exists.
    std::vector<ClusterPoint<double>> points;
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid;
    explicit GridOfCluster(const Cluster<Point<double>>* cluster)
    {
        // Both corners start at the origin, which is how the box comes to include it: points with
        // x between 3 and 12 give a box from 0 to 12 in x.
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (int i = 0; i < cluster->getNumberOfPoints(); ++i) {
            const Point<double>* p = cluster->getPointAt(i);
            const double v[3] = {p->getData(0), p->getData(1), p->getData(2)};
            points.emplace_back(v, 3);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        // Collected after the last emplace_back, because growth of the vector would move the
        // copies and invalidate earlier addresses.
        std::vector<ClusterPoint<double>*> pointers;
        for (ClusterPoint<double>& p : points)
            pointers.push_back(&p);
        grid = std::make_unique<CubicGrid<ClusterPoint<double>>>(&pointers, lo, hi, 5);
    }
};

// The foot of p on the line A + t d.
void footOnLine(const double* p, const double* A, const double* d, double* foot)
{
    double pa[3];
    for (int k = 0; k < 3; ++k)
        pa[k] = p[k] - A[k];
    // The direction may have any length except zero, since its square is divided out. With A = (1,
    // 0, 0), d = (0, 2, 0) and p = (4, 6, 0), t is 3 and the foot is (1, 6, 0).
    const double t = BasicMath::Dot(pa, d) / BasicMath::Dot(d, d);
    for (int k = 0; k < 3; ++k)
        foot[k] = A[k] + t * d[k];
}

bool writeLines(const std::string& fileName, const std::vector<std::string>& lines)
{
    TyxAtomicFile file(fileName);
    for (const std::string& line : lines)
        file.stream() << line << "\n";
    // Success is judged by the commit alone; callers do the logging.
    return file.commit();
}

std::string pointLine(const double* v)
{
    return numberToString(v[0]) + " " + numberToString(v[1]) + " " + numberToString(v[2]);
}

}  // namespace

void CalculateCellAlgorithm::projectAllClusterToLinesAndWriteFiles(std::vector<Cluster<Point<double>>*>* clusters,
                                                                   int minSize)
{
    if (!clusters)
        return;
    int fitted = 0;
    for (Cluster<Point<double>>* cluster : *clusters) {
        // Counts the clusters that were large enough, whether or not a line came out of them, so
        // the diagnostics stop after two attempts even if both fail.
        if (fitted == 2)
            break;
        if (!cluster || cluster->getNumberOfPoints() < minSize)
            continue;
        ++fitted;
        // Each cluster is fitted twice for comparison: in testRANSAC over a grid of copied points,
        // and below directly on the cluster with its own settings. The two log their lines
        // separately.
        testRANSAC(cluster);
        RANSAC ransac;
        std::unique_ptr<Line<double>> line(ransac.fitLine(cluster, 5.0, 1000, 2.0, 100));
        if (line) {
            logger->log("Line: ", KRV::Normal, KRV::Information);
            line->getPoint()->print();
            line->getVec()->print();
        }
    }
}

void CalculateCellAlgorithm::testRANSAC(Cluster<Point<double>>* cluster)
{
    logger->log(">> CalculateCellAlgorithm::testRANSAC", KRV::Debug, KRV::MethodControl);
    if (!cluster) {
        logger->log("No cluster given.", KRV::Error, KRV::Information);
        return;
    }
    if (cluster->getNumberOfPoints() < 2) {
        logger->log("Not enough points to start RANSAC", KRV::Error, KRV::Information);
    } else {
        // The copy lives until the end of this block, so it outlasts the fit that works on its
        // grid.
        GridOfCluster copy(cluster);
        RANSAC ransac;
        std::unique_ptr<Line<double>> line(
            ransac.fitLine(copy.grid.get(), 1000, std::numeric_limits<double>::max(), 2.0));
        if (line) {
            logger->log("Line: ", KRV::Normal, KRV::Information);
            line->getPoint()->print();
            line->getVec()->print();
        }
    }
    logger->log("<< CalculateCellAlgorithm::testRANSAC", KRV::Debug, KRV::MethodControl);
}

void CalculateCellAlgorithm::fitLineForCluster(Cluster<Point<double>>* cluster, Point<double>* point,
                                               Point<double>* direction)
{
    if (!cluster || !point || !direction)
        return;
    const std::string id = numberToString(cluster->getClusterID());
    std::cout << "Linien Fittung fuer Cluster " << id << " gestartet..." << std::endl;
    GridOfCluster copy(cluster);
    std::vector<Cluster<Point<double>>*> parts;
    std::vector<ClusterPoint<double>*> noise;
    DBSCAN dbscan;
    dbscan.cluster(copy.grid.get(), 2.0, 25, &parts, &noise);
    // Both exits below call this, since the sub-clusters and the noise list are this method's to
    // free. It must run after the last use of parts.
    const auto release = [&] {
        for (auto* c : parts)
            delete c;
        for (auto* p : noise)
            delete p;
    };
    const double origin[3] = {0, 0, 0}, ones[3] = {1, 1, 1};
    // Two sub-clusters are needed to span a line. The fixed pair set here is the failure signal
    // that projectClusterToLine tests for, so the two places have to change together.
    if (parts.size() < 2) {
        point->setDataAndDimension(origin, 3);
        direction->setDataAndDimension(ones, 3);
        release();
        return;
    }
    std::size_t bestI = 0, bestJ = 1;
    // Starting at infinity lets any finite sum win. If no sum is finite, the pair 0 and 1 set
    // above stands, which exists because there are at least two parts. On a tie the earlier pair
    // stays.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            const double d = getDistOfLine(cluster, parts[i], parts[j]);
            if (d < best) {
                best = d;
                bestI = i;
                bestJ = j;
            }
        }
    // The centres are copied into local arrays because release deletes the clusters they come
    // from. The direction is not normalised: its length is the distance between the two centres.
    double first[3], second[3], along[3];
    for (int k = 0; k < 3; ++k) {
        first[k] = parts[bestI]->getCenterOfGrafity(k);
        second[k] = parts[bestJ]->getCenterOfGrafity(k);
        along[k] = second[k] - first[k];
    }
    // A failed write is only logged; the caller still gets the fitted point and direction.
    if (!writeLines("Cluster" + id + "GenerateLinePoints.dat", {pointLine(first), pointLine(second)}))
        logger->log("ERROR: Error while writing file Cluster" + id + "GenerateLinePoints.dat", KRV::Error,
                    KRV::Information);
    point->setDataAndDimension(first, 3);
    direction->setDataAndDimension(along, 3);
    release();
    std::cout << "Linien Fittung fuer Cluster " << id << " beendet" << std::endl;
}

void CalculateCellAlgorithm::projectClusterToLine(Cluster<Point<double>>* cluster)
{
    if (!cluster)
        return;
    std::cout << "Projektion der Cluster auf eine Linie gestartet..." << std::endl;
    Point<double> point(static_cast<unsigned short>(3)), direction(static_cast<unsigned short>(3));
    fitLineForCluster(cluster, &point, &direction);
    double A[3], d[3];
    point.getData(A);
    direction.getData(d);
    // An exact comparison is sound here because fitLineForCluster assigns these values as
    // constants and does not compute them. No files are written in this case.
    if (A[0] == 0 && A[1] == 0 && A[2] == 0 && d[0] == 1 && d[1] == 1 && d[2] == 1)
        return;
    std::vector<std::array<double, 3>> feet;
    for (int i = 0; i < cluster->getNumberOfPoints(); ++i) {
        const Point<double>* p = cluster->getPointAt(i);
        const double v[3] = {p->getData(0), p->getData(1), p->getData(2)};
        std::array<double, 3> f;
        footOnLine(v, A, d, f.data());
        feet.push_back(f);
    }
    std::array<double, 3> begin = {A[0], A[1], A[2]};
    for (const auto& f : feet) {
        if ((f[0] - begin[0]) / d[0] < 0.0)
            begin = f;
    }
    // Both lists are filled in the order of the cluster's points, so equal line numbers in the two
    // files belong to the same point. The distances are lengths without sign: a foot at (0, 3, 4)
    // with its begin point at the origin gives 5.
    std::vector<std::string> footLines, distanceLines;
    for (const auto& f : feet) {
        footLines.push_back(pointLine(f.data()));
        const double off[3] = {f[0] - begin[0], f[1] - begin[1], f[2] - begin[2]};
        distanceLines.push_back(numberToString(BasicMath::Norm(off)));
    }
    const std::string stem = "Cluster" + numberToString(cluster->getClusterID());
    // The chain stops at the first failure, so later files are not attempted while those already
    // written remain. The single message names the cluster, not the file that failed.
    const bool written = writeLines(stem + "OnLineNotProjected.dat", footLines) &&
                         writeLines(stem + "BeginPoint.dat", {pointLine(begin.data())}) &&
                         writeLines(stem + "OnLine.dat", distanceLines);
    if (!written)
        logger->log("ERROR: Error while writing the files of " + stem, KRV::Error, KRV::Information);
    std::cout << "Projektion der Cluster auf eine Linie beendet" << std::endl;
}
