// Neighbourhood counts through the cubic grid for every 50th of 10^4, 2·10^4, 5·10^4 and 10^5
// difference vectors of a synthetic lattice, in one run, against a brute-force count over the
// same vectors; prints each size's speed-up and the growth of both from 10^4. The vectors pile up
// on the lattice vectors, so even the grid's count grows faster than the number of queries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "SyntheticLattice.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"

namespace {

using CP = ClusterPoint<double>;

// The cell determination's setting: edge 3 pixels, eps 3.
constexpr int kEdge = 3;
constexpr double kEps = 3.0;
constexpr std::size_t kQueryStride = 50;
constexpr std::size_t kSizes[] = {10000, 20000, 50000, 100000};

struct Lattice : SyntheticVectorGrid {
    explicit Lattice(std::size_t count) : SyntheticVectorGrid(count, kEdge)
    {
        for (std::size_t k = 0; k < raw.size(); k += kQueryStride)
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

const Lattice& lattice(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<Lattice>> lattices;
    auto& slot = lattices[count];
    if (!slot)
        slot = std::make_unique<Lattice>(count);
    return *slot;
}

void BM_GridNeighbourhoodCount(benchmark::State& state)
{
    const Lattice& l = lattice(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(l.gridCount());
    state.counters["queries"] = double(l.queries.size());
}
BENCHMARK(BM_GridNeighbourhoodCount)->Arg(10000)->Arg(20000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BruteForceCount(benchmark::State& state)
{
    const Lattice& l = lattice(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(l.bruteCount());
    state.counters["queries"] = double(l.queries.size());
}
BENCHMARK(BM_BruteForceCount)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    double gridSeconds[4] = {}, bruteSeconds[4] = {};
    for (int k = 0; k < 4; ++k) {
        const Lattice& l = lattice(kSizes[k]);
        long long viaGrid = 0, viaBrute = 0;
        gridSeconds[k] = bestSecondsOf([&] { return l.gridCount(); }, 5, viaGrid);
        bruteSeconds[k] = bestSecondsOf([&] { return l.bruteCount(); }, 3, viaBrute);
        if (viaGrid != viaBrute) {
            std::printf("MISMATCH at %zu vectors: grid counted %lld neighbours, brute force %lld\n", kSizes[k], viaGrid,
                        viaBrute);
            return 1;
        }
        std::printf("getSizeOfNeighborhood, %6zu vectors, %4zu queries, %8lld neighbours: grid %.5f s, brute force "
                    "%.4f s, speed-up %6.1f; growth against 10^4: grid %5.2f, brute force %6.2f (queries %.0f)\n",
                    kSizes[k], l.queries.size(), viaGrid, gridSeconds[k], bruteSeconds[k],
                    ratioTo(bruteSeconds[k], gridSeconds[k], "the grid count"),
                    ratioTo(gridSeconds[k], gridSeconds[0], "the grid count of 10^4"),
                    ratioTo(bruteSeconds[k], bruteSeconds[0], "the brute-force count of 10^4"),
                    double(kSizes[k]) / double(kSizes[0]));
    }
    std::printf("grid count growth from 2*10^4 to 10^5 vectors: %.2f (queries grow 5 times)\n",
                ratioTo(gridSeconds[3], gridSeconds[1], "the grid count of 2*10^4"));
    benchmark::Shutdown();
    return 0;
}
