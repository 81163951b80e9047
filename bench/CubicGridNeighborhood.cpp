// Neighbourhood counts through the cubic grid against a brute-force count over the same
// 10^5 difference vectors of a synthetic lattice; prints the speed-up at the end.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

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

struct Lattice {
    Lattice()
    {
        // Reflections of a slightly oblique lattice (pixels), jittered, inside a sphere.
        const double a[3] = {7.1, 0.3, 0.2}, b[3] = {0.5, 8.3, -0.4}, c[3] = {0.2, 0.6, 9.7};
        std::mt19937 rng(2024);
        std::normal_distribution<double> jitter(0.0, 0.3);
        std::vector<std::array<double, 3>> reflections;
        for (int h = -6; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l) {
                    std::array<double, 3> r;
                    for (int i = 0; i < 3; ++i)
                        r[size_t(i)] = h * a[i] + k * b[i] + l * c[i] + jitter(rng);
                    if (std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) < 40.0)
                        reflections.push_back(r);
                }
        // Difference vectors of reflection pairs, the first 10^5.
        for (size_t i = 0; i < reflections.size() && vectors.size() < kVectors; ++i)
            for (size_t j = i + 1; j < reflections.size() && vectors.size() < kVectors; ++j) {
                const double d[3] = {reflections[j][0] - reflections[i][0], reflections[j][1] - reflections[i][1],
                                     reflections[j][2] - reflections[i][2]};
                vectors.emplace_back(new CP(d, 3, -1));
            }
        for (auto& v : vectors)
            raw.push_back(v.get());
        grid.reset(new CubicGrid<CP>(&raw, kEdge));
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

    std::vector<std::unique_ptr<CP>> vectors;
    std::vector<CP*> raw;
    std::unique_ptr<CubicGrid<CP>> grid;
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

template <typename F>
double secondsOf(F f, long long& result)
{
    const auto start = std::chrono::steady_clock::now();
    result = f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    const Lattice& l = lattice();
    long long viaGrid = 0, viaBrute = 0;
    const double gridSeconds = secondsOf([&] { return l.gridCount(); }, viaGrid);
    const double bruteSeconds = secondsOf([&] { return l.bruteCount(); }, viaBrute);
    std::printf("getNeighborhood over %zu points, %zu queries: grid %.4f s, brute force %.4f s, ratio %.1f\n",
                l.raw.size(), l.queries.size(), gridSeconds, bruteSeconds, bruteSeconds / gridSeconds);
    if (viaGrid != viaBrute) {
        std::printf("MISMATCH: grid counted %lld neighbours, brute force %lld\n", viaGrid, viaBrute);
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
