// DBSCAN over 10^4, 2·10^4, 5·10^4 and 10^5 difference vectors of a synthetic lattice, in one run:
// the vectors pile up on the lattice vectors, so the neighbourhoods grow with the count and a
// clustering that lists them grows with its square. Prints each size's growth against 10^4 and
// the growth from 2·10^4 to 10^5 (linear: 5), and 10^4 against a brute-force neighbourhood pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "SyntheticLattice.h"
#include "krvcore/cell/DBSCAN.h"

namespace {

using CP = ClusterPoint<double>;

// The cell determination's setting: edge 3 pixels, eps 3, minPts 20.
constexpr int kEdge = 3;
constexpr double kEps = 3.0;
constexpr int kMinPts = 20;
constexpr std::size_t kSizes[] = {10000, 20000, 50000, 100000};

struct Input : SyntheticVectorGrid {
    explicit Input(std::size_t count) : SyntheticVectorGrid(count, kEdge) {}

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

    // The plain baseline: every point against every other.
    long long bruteNeighbourhoods() const
    {
        long long total = 0;
        for (const CP* q : raw)
            for (const CP* p : raw)
                total += p->distTo(q) < kEps ? 1 : 0;
        return total;
    }
};

const Input& input(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<Input>> inputs;
    auto& slot = inputs[count];
    if (!slot)
        slot = std::make_unique<Input>(count);
    return *slot;
}

void BM_DBSCAN(benchmark::State& state)
{
    const Input& in = input(std::size_t(state.range(0)));
    std::size_t clusters = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(clusters = in.cluster());
    state.counters["clusters"] = double(clusters);
}
BENCHMARK(BM_DBSCAN)->Arg(10000)->Arg(20000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BruteForceNeighbourhoods(benchmark::State& state)
{
    const Input& in = input(kSizes[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(in.bruteNeighbourhoods());
}
BENCHMARK(BM_BruteForceNeighbourhoods)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    double seconds[4] = {};
    for (int k = 0; k < 4; ++k) {
        const Input& in = input(kSizes[k]);
        std::size_t clusters = 0;
        seconds[k] = bestSecondsOf([&] { return in.cluster(); }, 5, clusters);
        std::printf("DBSCAN over %6zu vectors (eps %.1f, minPts %d): %8.4f s, %4zu clusters, growth against 10^4 "
                    "%6.2f (linear %.0f)\n",
                    kSizes[k], kEps, kMinPts, seconds[k], clusters, ratioTo(seconds[k], seconds[0], "DBSCAN of 10^4"),
                    double(kSizes[k]) / double(kSizes[0]));
    }
    std::printf("DBSCAN growth from 2*10^4 to 10^5 vectors: %.2f (linear 5, goal at most 6)\n",
                ratioTo(seconds[3], seconds[1], "DBSCAN of 2*10^4"));
    long long neighbours = 0;
    const double brute = bestSecondsOf([] { return input(kSizes[0]).bruteNeighbourhoods(); }, 3, neighbours);
    std::printf("DBSCAN over 10^4 vectors %.4f s against brute-force neighbourhoods of the same vectors %.4f s "
                "(%lld pairs within eps): ratio %.3f\n",
                seconds[0], brute, neighbours, ratioTo(seconds[0], brute, "the brute-force neighbourhoods"));
    benchmark::Shutdown();
    return 0;
}
