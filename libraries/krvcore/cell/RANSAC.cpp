/*
 * Fits lines to point sets in two ways and computes a covariance between variables. Both fitLine
 * overloads seed the generator, lay a candidate line through a random pair of points with
 * throughPair, count the points closer than the threshold and copy the better candidate into a
 * separate result line. They differ in what makes a candidate better and in when they stop: the
 * grid version runs a fixed number of rounds, the cluster version recalculates the rounds it needs
 * from the best inlier fraction so far. fitLineWithoutRANSAC draws nothing at random and takes its
 * line from the centre and first principal axis of a PointSet. calcCov checks its arguments and
 * leaves the sum to sampleCovariance.
 */
#include "krvcore/cell/RANSAC.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

#include "krvcore/cell/PointSet.h"
#include "krvcore/data/KRVLogger.h"

namespace {

// Start value for the search for the smallest error, so that the first qualifying candidate with a
// lower sum replaces it.
constexpr double kLargestDouble = 1.7976931348623157e308;
// Pairs closer than this give no direction.
constexpr double kDegenerateDistance = 1e-6;
constexpr double kSuccessProbability = 0.99;

void logMethod(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::MethodControl);
}
void logError(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
}

// Candidate through p along p - q; left as it is when the points are not three-dimensional.
void throughPair(Line<double>& candidate, Point<double>* p, Point<double>* q)
{
    const int d = p->getDimension();
    Point<double> direction(static_cast<unsigned short>(d));
    for (int k = 0; k < d; ++k)
        direction.setData(p->getData(k) - q->getData(k), k);
    candidate.setPoint(p);
    candidate.setVec(&direction);
}

// Rounds needed to draw an all-inlier pair with the success probability, for an inlier
// fraction w: log(1 - p) / log(1 - w^2), truncated. A fraction so small that 1 - w^2 rounds
// to 1 (or a quotient past the int range) needs more rounds than an int counts: the largest int.
int requiredTrials(double w)
{
    const double n = std::log(1.0 - kSuccessProbability) / std::log(1.0 - w * w);
    // Written as a negated range test so that a quotient that is not a number also ends here; the
    // cast below is defined only for values inside the int range.
    if (!(n >= 0.0 && n < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

// (sum a*b - m * mean(a) * mean(b)) / (m - 1).
double sampleCovariance(const Point<double>& a, const Point<double>& b)
{
    const int m = a.getDimension();
    double sumA = 0.0, sumB = 0.0, sumAB = 0.0;
    for (int k = 0; k < m; ++k) {
        sumA += a.getData(k);
        sumB += b.getData(k);
        sumAB += a.getData(k) * b.getData(k);
    }
    const double meanA = sumA / m, meanB = sumB / m;
    return (sumAB - m * meanA * meanB) / (m - 1);
}

}  // namespace

void RANSAC::seedRandom() const
{
    // The test asks whether a seed was given, not whether it is nonzero, so 0 is a usable seed.
    // Time advances in whole seconds, so unseeded fits started within the same second draw the
    // same sequence. srand sets state shared by the whole process, so other users of rand are
    // restarted too.
    std::srand(seed ? *seed : static_cast<unsigned int>(std::time(nullptr)));
}

Line<double>* RANSAC::fitLine(CubicGrid<ClusterPoint<double>>* grid, int iterations, double threshold,
                              double minInliers)
{
    logMethod(">> RANSAC::fitLine");
    const int n = grid ? grid->getNumberOfPoints() : 0;
    if (n < 2) {
        logError("Not enough points given.");
        return nullptr;
    }
    const std::vector<ClusterPoint<double>*>& points = *grid->getPoints();
    auto result = std::make_unique<Line<double>>(3);
    Line<double> candidate(3);
    double bestError = kLargestDouble;
    seedRandom();
    if (iterations > 0) {
        int i1 = std::rand() % n;
        for (int it = 0; it < iterations; ++it) {
            int i2 = std::rand() % n;
            // Redraws until the indices differ; this can end only because n is at least 2.
            while (i2 == i1)
                i2 = std::rand() % n;
            throughPair(candidate, points[size_t(i1)], points[size_t(i2)]);

            long long inliers = 0;
            double error = 0.0;
            for (ClusterPoint<double>* p : points) {
                const double d = candidate.getDistTo(p);
                if (d < threshold) {
                    ++inliers;
                    error += d;
                }
            }
            // Both tests are needed: a candidate with few inliers has a small error sum just
            // because it adds up few distances, and the minimum count keeps it from winning. On
            // equal sums the earlier candidate stays.
            if (double(inliers) >= minInliers && error < bestError) {
                result->setPoint(candidate.getPoint());
                result->setVec(candidate.getVec());
                bestError = error;
            }
            i1 = std::rand() % n;
        }
    }
    logMethod("<< RANSAC::fitLine");
    return result.release();
}

Line<double>* RANSAC::fitLine(Cluster<Point<double>>* cluster, double threshold, int maxTrials, double,
                              int maxDraws)
{
    logMethod(">> RANSAC::fitLine");
    // The order of the checks matters: point 0 is read only once the cluster is known to exist and
    // to hold more than one point.
    const char* refusal = nullptr;
    if (!cluster)
        refusal = "No data given to fit a line";
    else if (cluster->getNumberOfPoints() <= 1)
        refusal = "Not enough points to fit a line.";
    else if (cluster->getPointAt(0)->getDimension() <= 1)
        refusal = "Dimension of the point must be bigger then 1 to fit a line.";
    if (refusal) {
        logError(refusal);
        logMethod("<< RANSAC::fitLine");
        return nullptr;
    }
    const int n = cluster->getNumberOfPoints();
    auto result = std::make_unique<Line<double>>(cluster->getPointAt(0)->getDimension());
    Line<double> candidate(3);
    int trials = 0;
    int bestInliers = 0;
    // Lets the first trial run before any inlier fraction is known. If that trial finds no
    // inliers, the value stays 1 and the loop ends with the result line as constructed.
    int required = 1;
    seedRandom();
    while (required > trials) {
        Point<double>* p = nullptr;
        Point<double>* q = nullptr;
        bool usable = false;
        for (int draws = 1; !usable;) {
            p = cluster->getPointAt(std::rand() % n);
            q = cluster->getPointAt(std::rand() % n);
            // The same index may be drawn twice; the distance is then 0 and the pair is rejected
            // here, just like two different points at the same place.
            usable = q->distTo(p) > kDegenerateDistance;
            if (++draws > maxDraws) {
                KRVLogger::getInstance()->log("Unable to select two not degenerated points to fit a line.",
                                              KRV::Warning, KRV::Information);
                logMethod("<< RANSAC::fitLine");
                // Gives up the whole fit: a better line found in earlier trials is dropped as
                // well.
                return nullptr;
            }
        }
        throughPair(candidate, p, q);

        int inliers = 0;
        for (int k = 0; k < n; ++k)
            if (candidate.getDistTo(cluster->getPointAt(k)) < threshold)
                ++inliers;
        // Only a strictly higher count replaces the result. Since a larger fraction needs fewer
        // rounds, each later improvement can only keep or lower the number required.
        if (inliers > bestInliers) {
            bestInliers = inliers;
            result->setPoint(candidate.getPoint());
            result->setVec(candidate.getVec());
            required = requiredTrials(double(inliers) / double(n));
        }
        // The count is compared after the trial, so with maxTrials = 100 the break comes after
        // trial 101. The best line so far is still returned.
        if (++trials > maxTrials) {
            KRVLogger::getInstance()->log("RANSAC reached the maximum number of iterations.", KRV::Debug,
                                          KRV::Information);
            break;
        }
    }
    KRVLogger::getInstance()->log("Line: ", KRV::Normal, KRV::Information);
    result->getPoint()->print();
    result->getVec()->print();
    logMethod("<< RANSAC::fitLine");
    return result.release();
}

Line<double>* RANSAC::fitLineWithoutRANSAC(std::vector<ClusterPoint<double>*>* points)
{
    const char* refusal = nullptr;
    if (!points)
        refusal = "No points given to fit a line.";
    else if (points->size() < 2)
        refusal = "Not enough points given to fit a line.";
    else if (!(*points)[0] || (*points)[0]->getDimension() < 2)
        refusal = "Dimension not big enough to fit a line.";
    if (refusal) {
        logError(refusal);
        return nullptr;
    }
    const int d = (*points)[0]->getDimension();
    // Owns the copies, while equalDimension holds plain pointers to them for the PointSet
    // constructor. The copies stay in place when the unique_ptrs move, so those pointers remain
    // valid.
    std::vector<std::unique_ptr<Point<double>>> owned;
    std::vector<Point<double>*> equalDimension;
    owned.reserve(points->size());
    equalDimension.reserve(points->size());
    // Each entry is copied into a point of the first entry's dimension, because PointSet refuses
    // points of unequal dimension. A null entry still adds a point, left as constructed, and so
    // counts in the mean.
    for (const ClusterPoint<double>* p : *points) {
        auto copy = std::make_unique<Point<double>>(static_cast<unsigned short>(d));
        for (int k = 0; k < d && p; ++k)
            copy->setData(p->getData(k), k);
        equalDimension.push_back(copy.get());
        owned.push_back(std::move(copy));
    }
    // The set's moments come in decreasing order: axis 0 has the largest variance.
    PointSet<Point<double>> set(&equalDimension);
    Point<double> centre(static_cast<unsigned short>(d));
    Point<double> axis(static_cast<unsigned short>(d));
    for (int k = 0; k < d; ++k) {
        centre.setData(set.getCenterOfGrafity(k), k);
        // The component index comes first and the axis index second, so this reads component k of
        // axis 0.
        axis.setData(set.getMassCentroidAxis(k, 0), k);
    }
    return new Line<double>(&centre, &axis);
}

// The result is 0.0 for refused input too, so the value alone does not tell a refusal from
// variables without covariance; the log does.
double RANSAC::calcCov(std::vector<ClusterPoint<double>>* variables, int i, int j)
{
    if (!variables) {
        logError("Covarianz can't be compute becaus no varibales given.");
        return 0.0;
    }
    const std::size_t count = variables->size();
    if (i < 0 || std::size_t(i) >= count) {
        logError("Covarianz can't be compute. Index i is wrong.");
        return 0.0;
    }
    if (j < 0 || std::size_t(j) >= count) {
        logError("Covarianz can't be compute. Index j is wrong.");
        return 0.0;
    }
    const ClusterPoint<double>& a = (*variables)[size_t(i)];
    const ClusterPoint<double>& b = (*variables)[size_t(j)];
    if (a.getDimension() != b.getDimension()) {
        logError("Covarainz can't be compute because the dimensions of the variable are not the same.");
        return 0.0;
    }
    return sampleCovariance(a, b);
}
