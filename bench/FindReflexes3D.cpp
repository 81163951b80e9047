// The 3D reflection search over a 256 x 256 x 222 volume of 3000 Gaussian reflections over noise,
// against a plain sum over the same voxels; prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "BestSeconds.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/TyxMRCData.h"

namespace {

constexpr unsigned int kSize = 256;
constexpr unsigned int kDepth = 222;
constexpr int kReflections = 3000;
// The noise has mean 40 and deviation 8, so the threshold lies (100 - 40) / 8 = 7.5 deviations
// above it: noise alone practically never reaches it.
constexpr double kThreshold = 100.0;

// In blocks whose sum fits an int (1024 * 32767), which the compiler takes with vector
// instructions once its cost model lets it (the default one at -O2 does not).
__attribute__((optimize("vect-cost-model=dynamic"))) std::int64_t sliceSum(const short* values, unsigned int n)
{
    constexpr unsigned int kBlock = 1024;
    std::int64_t total = 0;
    unsigned int p = 0;
    for (; p + kBlock <= n; p += kBlock) {
        const short* in = values + p;
        int block = 0;
        for (unsigned int k = 0; k < kBlock; ++k)
            block += in[k];
        total += block;
    }
    // The rest that fills no whole block: n = 2500 gives two blocks and 452 values here, added
    // straight to the 64-bit total.
    for (; p < n; ++p)
        total += values[p];
    return total;
}

struct Volume {
    Volume() : data(TyxMRCData::Create3D(kSize, kSize, kDepth))
    {
        // The fixed seed makes the volume the same in each run of the program. Noise and
        // reflections draw from this one generator, so an added or reordered draw changes all that
        // follow.
        std::mt19937 rng(31);
        std::normal_distribution<double> noise(40.0, 8.0);
        for (unsigned int c = 0; c < data->GetChunkCount(); ++c) {
            short* chunk = data->GetChunkPointer(c);
            for (unsigned int p = 0; p < data->GetChunkSize(); ++p)
                chunk[p] = short(std::max(0.0, noise(rng)));
        }
        // The margins keep the 9-voxel boxes below inside the volume without a bounds check: x and
        // y start at 4 - 4 = 0 and stay below 251 + 4 = 255, z stays below 217 + 4 = 221. A larger
        // box needs wider margins.
        std::uniform_real_distribution<double> at(4.0, kSize - 5.0), atZ(4.0, kDepth - 5.0);
        std::uniform_real_distribution<double> height(150.0, 3000.0), width(0.8, 1.6);
        for (int r = 0; r < kReflections; ++r) {
            const double cx = at(rng), cy = at(rng), cz = atZ(rng), top = height(rng), s = width(rng);
            for (int dz = -4; dz <= 4; ++dz)
                for (int dx = -4; dx <= 4; ++dx)
                    for (int dy = -4; dy <= 4; ++dy) {
                        // The box sits on the truncated centre, the Gaussian on the exact one: cx
                        // = 10.7 covers x from 6 to 14, that is -4.7 to +3.3 around the centre.
                        const int x = int(cx) + dx, y = int(cy) + dy, z = int(cz) + dz;
                        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
                        short& v = data->GetValue(unsigned(x), unsigned(y), unsigned(z));
                        // Adds to what is there, so overlapping reflections pile up on the noise;
                        // the cap keeps the sum within a short. With top = 1000 and s = 1, a voxel
                        // at distance 2 gains 1000 * exp(-2), about 135.
                        v = short(std::min(32767.0, v + top * std::exp(-d2 / (2 * s * s))));
                    }
        }
        parameter.setThreshold(kThreshold);
        parameter.setMinCountOfVoxel(3);
        parameter.setCutOffZeroBeam(true);
    }

    std::size_t search()
    {
        FindReflexes finder;
        std::unique_ptr<ReflexVector> list(finder.findAllReflexes(data.get(), &parameter, true, nullptr));
        // Set back on each call, so the count belongs to the latest search and does not grow over
        // the repeated runs.
        voxels = 0;
        for (Reflex* r : *list)
            voxels += std::size_t(r->getNumberOfVoxels());
        return list->size();
    }

    // The plain baseline: every voxel read once. The slice pointer passes through DoNotOptimize,
    // so the compiler cannot know the values and must read them on every run.
    std::int64_t sum() const
    {
        std::int64_t total = 0;
        for (unsigned int c = 0; c < data->GetChunkCount(); ++c) {
            const short* chunk = data->GetChunkPointer(c);
            benchmark::DoNotOptimize(chunk);
            total += sliceSum(chunk, data->GetChunkSize());
        }
        return total;
    }

    std::unique_ptr<TyxMRCData> data;
    Parameter parameter;
    std::size_t voxels = 0;
};

// Built on the first call and then shared, so that the search and the sum read the same voxels.
Volume& volume()
{
    static Volume instance;
    return instance;
}

void BM_FindAllReflexes(benchmark::State& state)
{
    // Fetched before the loop, which keeps the building of the volume out of the timing.
    Volume& v = volume();
    std::size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = v.search());
    state.counters["reflections"] = double(found);
    state.counters["voxels"] = double(v.voxels);
}
BENCHMARK(BM_FindAllReflexes)->Unit(benchmark::kMillisecond);

void BM_PlainSum(benchmark::State& state)
{
    const Volume& v = volume();
    for (auto _ : state)
        benchmark::DoNotOptimize(v.sum());
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    // Also builds the volume when a benchmark filter has left out both benchmarks, still ahead of
    // the timed turns.
    Volume& v = volume();
    std::size_t found = 0;
    std::int64_t total = 0;
    const auto [search, sum] = secondsInTurns([&] { return v.search(); }, found, [&] { return v.sum(); }, total, 25);
    std::printf("findAllReflexes over %u x %u x %u voxels (%zu reflections, %zu voxels), against a vectorised plain "
                "sum of the voxels (sum %lld), goal at most 3:\n",
                kSize, kSize, kDepth, found, v.voxels, static_cast<long long>(total));
    std::printf("  fastest %.4f s against %.4f s: ratio %.2f; median %.4f s against %.4f s: ratio %.2f\n",
                fastestOf(search), fastestOf(sum), ratioTo(fastestOf(search), fastestOf(sum), "the plain sum"),
                medianOf(search), medianOf(sum), ratioTo(medianOf(search), medianOf(sum), "the plain sum"));
    benchmark::Shutdown();
    // The goal is only printed: a ratio above 3 does not change the exit status.
    return 0;
}
