// Steps two and three of the cell determination (difference vectors into the grid, DBSCAN) on
// reflections like those of the 512-wide series (some 11 000 in a 512^3 volume, the program's
// options for that width: lengths 2 to 51 px, eps 3, 20 points), against the plain road they
// replace: the vectors as a list of new points, copied into the grid, the list released. Both
// are timed in turns; prints the fastest and the median of each, and their ratios; and step two
// against the same step over every pair of reflections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "BestSeconds.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore_cell/ClusteringTestSupport.h"

namespace {

using Grid = CubicGrid<ClusterPoint<double>>;

constexpr int kTurns = 7;

std::unique_ptr<ReflexVector> reflexes512()
{
    const double a[3] = {17.3, 1.1, 0.8}, b[3] = {-1.4, 18.2, 1.3}, c[3] = {0.9, -1.2, 19.1};
    std::mt19937 random(512);
    std::normal_distribution<double> jitter(0.0, 0.35);
    auto list = std::make_unique<ReflexVector>();
    for (int h = -15; h <= 15; ++h)
        for (int k = -15; k <= 15; ++k)
            for (int l = -15; l <= 15; ++l) {
                double p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = h * a[i] + k * b[i] + l * c[i];
                if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) > 250.0)
                    continue;
                list->push_back(new Reflex(256 + p[0] + jitter(random), 256 + p[1] + jitter(random),
                                           256 + p[2] + jitter(random)));
            }
    return list;
}

void options(Parameter& param)
{
    param.setMinLength(2.0);
    param.setMaxLength(51.0);
    param.setDBSCANEps(3.0);
    param.setDBSCANMinPts(20);
}

struct Timing {
    double two = 0, three = 0;
};

// The plain road of step two, up to the length step two forms the vectors to; step three is the
// same call on either grid.
Timing plainRoad(ReflexVector& reflexes, std::size_t* clusterCount)
{
    Parameter param;
    options(param);
    Parameter formed = param;
    formed.setMaxLength(CalculateCellAlgorithm::longestDiffVectorFormed(param));
    Timing t;
    double start = processSeconds();
    double minCorner[3] = {0, 0, 0}, maxCorner[3] = {0, 0, 0};
    CalculateDiffVectors calculator;
    std::vector<ClusterPoint<double>*>* list =
        calculator.calculateDiffVectors(&reflexes, &formed, minCorner, maxCorner, param.useHalfDiffVectorSpace());
    auto grid = std::make_unique<Grid>(list, minCorner, maxCorner, 3);
    for (auto* p : *list)
        delete p;
    delete list;
    t.two = processSeconds() - start;
    start = processSeconds();
    ClusteringOutput output;
    CalculateCellAlgorithm().StepThree_Clustering(&param, grid.get(), &output.clusters, &output.noise);
    *clusterCount = output.clusters.size();
    output.release();
    t.three = processSeconds() - start;
    return t;
}

// Step two as it was before it looked at neighbouring cells only: every pair through the block
// kernel, the vectors into the grid from their coordinates.
double allPairsStepTwo(ReflexVector& reflexes, std::size_t* vectorCount)
{
    Parameter param;
    options(param);
    const double start = processSeconds();
    double minCorner[3] = {0, 0, 0}, maxCorner[3] = {0, 0, 0};
    std::vector<std::array<double, 3>> vectors;
    CalculateDiffVectors::forEachHalfSpaceDiffBlock(
        CalculateDiffVectors::centresOf(reflexes, param.getWhichReflectionMiddleShouldUsed()), param.getMinLength(),
        CalculateCellAlgorithm::longestDiffVectorFormed(param),
        [&](const double* x, const double* y, const double* z, const std::uint64_t* kept, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k)
                if ((kept[k / 64] >> (k % 64)) & 1) {
                    const double d[3] = {x[k], y[k], z[k]};
                    for (int i = 0; i < 3; ++i) {
                        minCorner[i] = std::min(minCorner[i], d[i]);
                        maxCorner[i] = std::max(maxCorner[i], d[i]);
                    }
                    vectors.push_back({d[0], d[1], d[2]});
                }
            return true;
        });
    const Grid grid(vectors, minCorner, maxCorner, 3);
    *vectorCount = std::size_t(grid.getNumberOfPoints());
    return processSeconds() - start;
}

Timing stepsTwoAndThree(ReflexVector& reflexes, std::size_t* clusterCount)
{
    Parameter param;
    options(param);
    CalculateCellAlgorithm algorithm;
    Timing t;
    double start = processSeconds();
    std::unique_ptr<Grid> grid(algorithm.StepTwo_CalcDiffVectors(&param, &reflexes, nullptr));
    t.two = processSeconds() - start;
    start = processSeconds();
    ClusteringOutput output;
    algorithm.StepThree_Clustering(&param, grid.get(), &output.clusters, &output.noise);
    *clusterCount = output.clusters.size();
    output.release();
    t.three = processSeconds() - start;
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::unique_ptr<ReflexVector> reflexes = reflexes512();
    std::vector<double> plainTwo, plainThree, plainBoth, newTwo, newThree, newBoth, allPairsTwo;
    std::size_t plainClusters = 0, newClusters = 0, allPairsVectors = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        const Timing p = plainRoad(*reflexes, &plainClusters);
        const Timing n = stepsTwoAndThree(*reflexes, &newClusters);
        allPairsTwo.push_back(allPairsStepTwo(*reflexes, &allPairsVectors));
        plainTwo.push_back(p.two);
        plainThree.push_back(p.three);
        plainBoth.push_back(p.two + p.three);
        newTwo.push_back(n.two);
        newThree.push_back(n.three);
        newBoth.push_back(n.two + n.three);
    }
    std::printf("%zu reflections, %zu difference vectors, %zu clusters (plain road %zu)\n", reflexes->size(),
                allPairsVectors, newClusters, plainClusters);
    const auto line = [](const char* what, const std::vector<double>& now, const std::vector<double>& plain) {
        std::printf("%-22s fastest %.3f s against %.3f s: ratio %.3f; median %.3f s against %.3f s: ratio %.3f\n", what,
                    fastestOf(now), fastestOf(plain), ratioTo(fastestOf(now), fastestOf(plain), what), medianOf(now),
                    medianOf(plain), ratioTo(medianOf(now), medianOf(plain), what));
    };
    line("step two", newTwo, plainTwo);
    line("step three", newThree, plainThree);
    line("steps two and three", newBoth, plainBoth);
    line("step two, all pairs", newTwo, allPairsTwo);
    benchmark::Shutdown();
    return 0;
}
