#include "krvcore/cell/CalculateCellAlgorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <new>

#include "krvcore/cell/CalculateCellIOstuff.h"
#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/DBSCAN.h"
#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/PointSet.h"
#include "krvcore/cell/RANSAC.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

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

double secondsSince(std::time_t start)
{
    return std::difftime(std::time(nullptr), start);
}

// Owns the vectors of a candidate list for the length of a step.
struct VectorList {
    std::vector<DiffVector*> vectors;
    VectorList() = default;
    explicit VectorList(std::vector<DiffVector*>* taken)
    {
        if (taken) {
            vectors.swap(*taken);
            delete taken;
        }
    }
    ~VectorList()
    {
        for (DiffVector* v : vectors)
            delete v;
    }
    VectorList(const VectorList&) = delete;
    VectorList& operator=(const VectorList&) = delete;
};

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

CubicGrid<ClusterPoint<double>>* CalculateCellAlgorithm::StepTwo_CalcDiffVectors(Parameter* param,
                                                                                  ReflexVector* reflexes,
                                                                                  double* seconds)
{
    const std::time_t start = std::time(nullptr);
    // The grid counts its cubes from the origin, so its corners must enclose it.
    double minCorner[3] = {0.0, 0.0, 0.0};
    double maxCorner[3] = {0.0, 0.0, 0.0};
    std::vector<ClusterPoint<double>*>* vectors = nullptr;
    if (param && reflexes) {
        CalculateDiffVectors calculator;
        vectors = calculator.calculateDiffVectors(reflexes, param, minCorner, maxCorner,
                                                  param->useHalfDiffVectorSpace());
    }
    const auto release = [&vectors] {
        if (!vectors)
            return;
        for (ClusterPoint<double>* p : *vectors)
            delete p;
        delete vectors;
        vectors = nullptr;
    };
    if (!vectors || vectors->empty()) {
        logger->log("Calculate diff vectors failed.", KRV::Error, KRV::Information);
        release();
        return nullptr;
    }

    CubicGrid<ClusterPoint<double>>* grid = nullptr;
    try {
        grid = new CubicGrid<ClusterPoint<double>>(vectors, minCorner, maxCorner, kGridEdge);
    } catch (const std::bad_alloc&) {
        release();
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    grid->print();
    logger->log("Generate CubicGrid finished", KRV::Debug, KRV::Information);
    if constexpr (kWritePointLists) {
        std::vector<Point<double>*> points(vectors->begin(), vectors->end());
        CalculateCellIOstuff::writeDiffData(&points);
    }
    release();

    param->setDiffVectorOptionsChanged(false);
    const double taken = secondsSince(start);
    if (seconds)
        *seconds = taken;
    logger->log("Calculate diff vectors in " + numberToString(taken) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    return grid;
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
        DBSCAN dbscan;
        dbscan.cluster(grid, param->getDBSCANEps(), param->getDBSCANMinPts(), clusters, noise);
        if (param->useHalfDiffVectorSpace())
            joinOppositeClusters(clusters, grid, param->getDBSCANEps());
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
    for (const DiffVector* v : secondCandidates) {
        double t[3];
        components(v, t);
        if (std::abs(BasicMath::Determinant(f, s, t)) >= threshold) {
            third = v;
            break;
        }
    }
    if (!third) {
        logger->log("No third vector spans a cell with the first two: no three linear independent vectors found.",
                    KRV::Warning, KRV::Information);
        return false;
    }
    copyInto(DiffVector3D(first->getValue(0), first->getValue(1), first->getValue(2)), a);
    copyInto(DiffVector3D(second->getValue(0), second->getValue(1), second->getValue(2)), b);
    copyInto(DiffVector3D(third->getValue(0), third->getValue(1), third->getValue(2)), c);
    return true;
}

std::vector<DiffVector*>* CalculateCellAlgorithm::calcLattice(DiffVector3D* a, DiffVector3D* b, DiffVector3D* c,
                                                              int nA, int nB, int nC)
{
    auto* lattice = new std::vector<DiffVector*>();
    VectorList guard;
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
    VectorList lattice(calcLattice(a, b, c, n, n, n));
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
        VectorList centres;
        for (const Cluster<Point<double>>* cluster : *clusters) {
            if (cluster) {
                centres.vectors.push_back(new DiffVector3D(cluster->getCenterOfGrafity(0),
                                                           cluster->getCenterOfGrafity(1),
                                                           cluster->getCenterOfGrafity(2)));
            }
        }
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
        VectorList vectors;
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
    VectorList lattice(calcLattice(&x, &y, &z, n, n, n));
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
    const std::time_t start = std::time(nullptr);
    logger->log("Cell refinement started...", KRV::Normal, KRV::Information);
    if (!a || !b || !c) {
        logger->log("No cell vectors given for the refinement.", KRV::Error, KRV::Information);
        return secondsSince(start);
    }
    Point<double> refinedA(static_cast<Point<double>*>(a));
    Point<double> refinedB(static_cast<Point<double>*>(b));
    Point<double> refinedC(static_cast<Point<double>*>(c));
    refineCellNew(clusters, a, b, c, &refinedA, &refinedB, &refinedC);

    const unsigned char dimension = a->getDimension();
    const Point<double>* refined[3] = {&refinedA, &refinedB, &refinedC};
    ClusterPoint<double>* targets[3] = {a, b, c};
    for (int v = 0; v < 3; ++v) {
        std::vector<double> values(dimension);
        for (unsigned char i = 0; i < dimension; ++i)
            values[i] = refined[v]->getData(i);
        if (dimension > 0)
            targets[v]->setDataAndDimension(values.data(), dimension);
        targets[v]->printCoefficientsWithLength();
    }
    const double seconds = secondsSince(start);
    logger->log("Cell refinement in " + numberToString(seconds) + " seconds finished.\n", KRV::Normal,
                KRV::Information);
    return seconds;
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
        std::vector<Point<double>> centres;
        for (const Cluster<Point<double>>* cluster : *clusters) {
            if (!cluster || cluster->getDimension() != dimension)
                continue;
            std::vector<double> centre(dimension);
            cluster->getCenterOfGrafity(centre.data());
            Point<double> p(centre.data(), static_cast<unsigned char>(dimension));
            if (BasicMath::ConvertAngleFromRadianToDegree(p.calcAngle(direction)) <= kRefinementCone)
                centres.push_back(p);
        }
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
    return a >= b ? a : b;
}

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
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    const double dropped = std::floor(count * fraction);
    if (!(dropped >= 0.0) || dropped >= count)
        return;
    // Copies, since the cluster releases its own points when it takes the new ones.
    std::vector<Point<double>> kept;
    for (int i = 0; i < count - static_cast<int>(dropped); ++i)
        kept.emplace_back(*byDistance[static_cast<std::size_t>(i)].second);
    std::vector<Point<double>*> pointers;
    for (Point<double>& p : kept)
        pointers.push_back(&p);
    cluster->setNewPoints(&pointers);
}

void CalculateCellAlgorithm::postprocessingDDSCclustering(std::vector<Cluster<Point<double>>*>* clusters)
{
    logger->log(">> CalculateCellAlgorithm::postprocessingDDSCclustering", KRV::Debug, KRV::MethodControl);
    for (std::size_t i = 0; clusters && i < clusters->size(); ++i)
        checkNeighbourhoodOfCluster((*clusters)[i], clusters, static_cast<int>(i));
    logger->log("<< CalculateCellAlgorithm::postprocessingDDSCclustering", KRV::Debug, KRV::MethodControl);
}

bool CalculateCellAlgorithm::checkNeighbourhoodOfCluster(Cluster<Point<double>>* cluster,
                                                         std::vector<Cluster<Point<double>>*>* clusters, int index)
{
    logger->log(">> CalculateCellAlgorithm::checkNeighbourhoodOfCluster", KRV::Debug, KRV::MethodControl);
    if (cluster && clusters && index >= 0) {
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
        clusters->swap(remaining);
    }
    logger->log("<< CalculateCellAlgorithm::checkNeighbourhoodOfCluster", KRV::Debug, KRV::MethodControl);
    return false;
}

double CalculateCellAlgorithm::getDistOfLine(Cluster<Point<double>>* cluster, Cluster<Point<double>>* a,
                                             Cluster<Point<double>>* b)
{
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
        const double t = BasicMath::Dot(pa, d) / dd;
        double off[3];
        for (int k = 0; k < 3; ++k)
            off[k] = pa[k] - t * d[k];
        sum += BasicMath::Norm(off);
    }
    return sum;
}

void CalculateCellAlgorithm::refineCell(std::vector<Cluster<Point<double>>*>* clusters, DiffVector3D* a,
                                        DiffVector3D* b, DiffVector3D* c)
{
    if (!clusters || !a || !b || !c)
        return;
    VectorList centres;
    for (const Cluster<Point<double>>* cluster : *clusters) {
        if (cluster) {
            centres.vectors.push_back(new DiffVector3D(cluster->getCenterOfGrafity(0), cluster->getCenterOfGrafity(1),
                                                       cluster->getCenterOfGrafity(2)));
        }
    }
    DiffVector3D* targets[3] = {a, b, c};
    for (int which = 1; which <= 3; ++which) {
        std::unique_ptr<DiffVector3D> refined(refineBaseVector(&centres.vectors, a, b, c, which, 0.0));
        copyInto(*refined, targets[which - 1]);
    }
}

DiffVector3D* CalculateCellAlgorithm::refineBaseVector(std::vector<DiffVector*>* vectors, DiffVector3D* a,
                                                       DiffVector3D* b, DiffVector3D* c, int which, double tolerance)
{
    DiffVector3D* bases[3] = {a, b, c};
    if (which < 1 || which > 3 || !bases[which - 1])
        return nullptr;
    const DiffVector3D* base = bases[which - 1];
    std::vector<DiffVector3D> estimates;
    for (int m = 1; vectors && m <= 100; ++m) {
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

void CalculateCellAlgorithm::findBasis(std::vector<std::pair<double, Point<double>*>>* candidates,
                                       std::vector<Point<double>*>* points, Point<double>* a, Point<double>* b,
                                       Point<double>* c, double delta, double hmax)
{
    if (!candidates || !points || !a || !b || !c)
        return;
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

bool CalculateCellAlgorithm::testCellDetectionWithReflections(ReflexVector* reflexes, const double* direction,
                                                              std::string fileName)
{
    if (!reflexes || !direction)
        return false;
    const double length = BasicMath::Norm(direction);
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logger->log("ERROR: Error while opening file to write " + fileName + "\n", KRV::Error, KRV::Information);
        return false;
    }
    for (const Reflex* r : *reflexes) {
        if (!r)
            continue;
        const double p[3] = {r->getCenterInX(), r->getCenterInY(), r->getCenterInZ()};
        file.stream() << std::abs(BasicMath::Dot(p, direction)) / length << "\n";
    }
    if (!file.commit()) {
        logger->log("ERROR: Error while writing file " + fileName + "\n", KRV::Error, KRV::Information);
        return false;
    }
    return true;
}

namespace {

// Copies of the cluster's points as three-dimensional cluster points, in a grid of cube edge 5
// whose corners enclose them and the origin.
struct GridOfCluster {
    std::vector<ClusterPoint<double>> points;
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid;
    explicit GridOfCluster(const Cluster<Point<double>>* cluster)
    {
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
    const double t = BasicMath::Dot(pa, d) / BasicMath::Dot(d, d);
    for (int k = 0; k < 3; ++k)
        foot[k] = A[k] + t * d[k];
}

bool writeLines(const std::string& fileName, const std::vector<std::string>& lines)
{
    TyxAtomicFile file(fileName);
    for (const std::string& line : lines)
        file.stream() << line << "\n";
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
        if (fitted == 2)
            break;
        if (!cluster || cluster->getNumberOfPoints() < minSize)
            continue;
        ++fitted;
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
    const auto release = [&] {
        for (auto* c : parts)
            delete c;
        for (auto* p : noise)
            delete p;
    };
    const double origin[3] = {0, 0, 0}, ones[3] = {1, 1, 1};
    if (parts.size() < 2) {
        point->setDataAndDimension(origin, 3);
        direction->setDataAndDimension(ones, 3);
        release();
        return;
    }
    std::size_t bestI = 0, bestJ = 1;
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
    double first[3], second[3], along[3];
    for (int k = 0; k < 3; ++k) {
        first[k] = parts[bestI]->getCenterOfGrafity(k);
        second[k] = parts[bestJ]->getCenterOfGrafity(k);
        along[k] = second[k] - first[k];
    }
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
    std::vector<std::string> footLines, distanceLines;
    for (const auto& f : feet) {
        footLines.push_back(pointLine(f.data()));
        const double off[3] = {f[0] - begin[0], f[1] - begin[1], f[2] - begin[2]};
        distanceLines.push_back(numberToString(BasicMath::Norm(off)));
    }
    const std::string stem = "Cluster" + numberToString(cluster->getClusterID());
    const bool written = writeLines(stem + "OnLineNotProjected.dat", footLines) &&
                         writeLines(stem + "BeginPoint.dat", {pointLine(begin.data())}) &&
                         writeLines(stem + "OnLine.dat", distanceLines);
    if (!written)
        logger->log("ERROR: Error while writing the files of " + stem, KRV::Error, KRV::Information);
    std::cout << "Projektion der Cluster auf eine Linie beendet" << std::endl;
}
