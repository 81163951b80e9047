// DBSCAN over 10^5 difference vectors of a synthetic lattice against one brute-force
// neighbourhood pass over a 10^4 subset; a quadratic clustering would show as a ratio near 100.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "SyntheticLattice.h"
#include "krvcore/cell/DBSCAN.h"

namespace {

using CP = ClusterPoint<double>;

// The cell determination's setting: edge 3 pixels, eps 3.
constexpr int kEdge = 3;
constexpr double kEps = 3.0;
constexpr int kMinPts = 10;
constexpr std::size_t kVectors = 100000;
constexpr std::size_t kSubset = 10000;

struct Input : SyntheticVectorGrid {
    Input() : SyntheticVectorGrid(kVectors, kEdge)
    {
        // Every tenth point: the subset spans the same space as the whole.
        for (std::size_t k = 0; k < raw.size() && subset.size() < kSubset; k += kVectors / kSubset)
            subset.push_back(raw[k]);
    }

    std::size_t cluster() const
    {
        std::vector<Cluster<Point<double>>*> clusters;
        std::vector<CP*> noise;
        DBSCAN().cluster(grid.get(), kEps, kMinPts, &clusters, &noise);
        const std::size_t found = clusters.size();
        for (auto* c : clusters)
            delete c;
        for (auto* p : noise)
            delete p;
        return found;
    }

    // The plain baseline: every point of the subset against every other.
    long long bruteNeighbourhoods() const
    {
        long long total = 0;
        for (const CP* q : subset)
            for (const CP* p : subset)
                total += p->distTo(q) < kEps ? 1 : 0;
        return total;
    }

    std::vector<CP*> subset;
};

Input& input()
{
    static Input instance;
    return instance;
}

void BM_DBSCANOverAllVectors(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.cluster());
    state.counters["points"] = double(in.raw.size());
}
BENCHMARK(BM_DBSCANOverAllVectors)->Unit(benchmark::kMillisecond);

void BM_BruteForceNeighbourhoodsOfSubset(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.bruteNeighbourhoods());
    state.counters["points"] = double(in.subset.size());
}
BENCHMARK(BM_BruteForceNeighbourhoodsOfSubset)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    const Input& in = input();
    std::size_t clusters = 0;
    long long neighbours = 0;
    const double clusterSeconds = bestSecondsOf([&] { return in.cluster(); }, 3, clusters);
    const double bruteSeconds = bestSecondsOf([&] { return in.bruteNeighbourhoods(); }, 3, neighbours);
    std::printf("DBSCAN over %zu points %.4f s, brute-force neighbourhoods of %zu points %.4f s, ratio %.2f\n",
                in.raw.size(), clusterSeconds, in.subset.size(), bruteSeconds, clusterSeconds / bruteSeconds);
    benchmark::Shutdown();
    return 0;
}
