// Neighbourhood counts through the cubic grid against a brute-force count over the same
// 10^5 difference vectors of a synthetic lattice; prints the speed-up at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "SyntheticLattice.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/data/KRVLogger.h"

namespace {

using CP = ClusterPoint<double>;

// The cell determination's setting: edge 3 pixels, eps 3.
constexpr int kEdge = 3;
constexpr double kEps = 3.0;
constexpr size_t kVectors = 100000;
constexpr size_t kQueryStride = 50;

struct Lattice : SyntheticVectorGrid {
    Lattice() : SyntheticVectorGrid(kVectors, kEdge)
    {
        for (size_t k = 0; k < raw.size(); k += kQueryStride)
            queries.push_back(grid->getPoint(int(k)));
    }

    long long gridCount() const
    {
        long long total = 0;
        for (CP* q : queries)
            total += grid->getSizeOfNeighborhood(q, kEps);
        return total;
    }

    // The plain baseline: every point of the list against every query.
    long long bruteCount() const
    {
        long long total = 0;
        std::vector<CP*>* all = grid->getPoints();
        for (CP* q : queries)
            for (CP* p : *all)
                total += p->distTo(q) < kEps ? 1 : 0;
        return total;
    }

    std::vector<CP*> queries;
};

Lattice& lattice()
{
    static Lattice instance;
    return instance;
}

void BM_GridNeighbourhoodCount(benchmark::State& state)
{
    const Lattice& l = lattice();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.gridCount());
    state.counters["queries"] = double(l.queries.size());
    state.counters["points"] = double(l.raw.size());
}
BENCHMARK(BM_GridNeighbourhoodCount)->Unit(benchmark::kMillisecond);

void BM_BruteForceCount(benchmark::State& state)
{
    const Lattice& l = lattice();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.bruteCount());
    state.counters["queries"] = double(l.queries.size());
}
BENCHMARK(BM_BruteForceCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    const Lattice& l = lattice();
    long long viaGrid = 0, viaBrute = 0;
    const double gridSeconds = bestSecondsOf([&] { return l.gridCount(); }, 3, viaGrid);
    const double bruteSeconds = bestSecondsOf([&] { return l.bruteCount(); }, 3, viaBrute);
    std::printf("getNeighborhood over %zu points, %zu queries: grid %.4f s, brute force %.4f s, ratio %.1f\n",
                l.raw.size(), l.queries.size(), gridSeconds, bruteSeconds, bruteSeconds / gridSeconds);
    if (viaGrid != viaBrute) {
        std::printf("MISMATCH: grid counted %lld neighbours, brute force %lld\n", viaGrid, viaBrute);
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
