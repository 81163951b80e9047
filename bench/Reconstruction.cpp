// Reconstruction of a 512 x 512 x 121 tilt series at -60..60 degrees (444 layers) against a plain copy of
// a buffer of the volume's size into new memory; prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"

namespace {

// Times recoByAngle on a synthetic tilt series and sets it against copying as many voxels as the
// volume is expected to hold. The series and the source of the copy are function-local statics,
// built on first use and shared by the registered benchmarks and the timings in main. After the
// benchmarks main takes its own times, prints their ratio and turns the layer count into the exit
// code.
constexpr unsigned kSize = 512;
constexpr unsigned kSlices = 121;
constexpr unsigned kLayers = 444;
// 512 * 512 * 444 = 116391936 voxels.
constexpr std::size_t kVolumeVoxels = std::size_t(kSize) * kSize * kLayers;

std::unique_ptr<TyxMRCData> makeSeries()
{
    std::unique_ptr<TyxMRCData> series(TyxMRCData::Create3D(kSize, kSize, kSlices));
    auto header = std::make_unique<mrcH>();
    header->type = mrcH::TILT_SERIES;
    header->nx = header->ny = std::int32_t(kSize);
    header->nz = header->mz = std::int32_t(kSlices);
    for (unsigned i = 0; i < kSlices; ++i) {
        header->a_tilt[i] = -60.0f + float(i);
        header->pixelsize[i] = 0.02f;
    }
    series->header = *header;
    // A diffraction-like pattern: a bright centre and a lattice of spots on a faint background.
    for (unsigned z = 0; z < kSlices; ++z) {
        short* image = series->GetChunkPointer(z);
        for (unsigned y = 0; y < kSize; ++y)
            for (unsigned x = 0; x < kSize; ++x) {
                // Spots are two columns wide every 23 and two rows high every 19, and move up one
                // row per slice. The background is 20 to 36 and a spot 2020 to 2036: x = 5, y = 3,
                // z = 2 gives 20 + 84 % 17 = 36.
                const int spot = (x % 23 < 2 && (y + z) % 19 < 2) ? 2000 : 0;
                image[y * kSize + x] = short(20 + spot + int((x * 7 + y * 13 + z * 5) % 17));
            }
    }
    return series;
}

TyxMRCData& series()
{
    static std::unique_ptr<TyxMRCData> instance = makeSeries();
    return *instance;
}

std::vector<short>& source()
{
    static std::vector<short> buffer(kVolumeVoxels, short(7));
    return buffer;
}

// Returns the depth of the volume, or -1 if there is none. The volume is released before the
// return, so freeing it is part of the time.
long long reconstruct()
{
    TyxMRCstemProcessing processing;
    std::unique_ptr<TyxMRCData> volume(processing.recoByAngle(&series(), 0.0, 0, true));
    return volume ? (long long)volume->GetDepth() : -1;
}

// The baseline: the volume's bytes copied into memory allocated for them.
long long plainCopy()
{
    const std::vector<short>& from = source();
    // new short[] leaves the elements uninitialised, so no zero fill is timed and the copy is the
    // first write to them.
    std::unique_ptr<short[]> to(new short[from.size()]);
    std::copy(from.begin(), from.end(), to.get());
    benchmark::DoNotOptimize(to.get());
    return to[from.size() / 2];
}

void BM_Reconstruct(benchmark::State& state)
{
    // Builds the series ahead of the loop, which keeps its construction out of the measured time.
    series();
    for (auto _ : state)
        benchmark::DoNotOptimize(reconstruct());
}
BENCHMARK(BM_Reconstruct)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfVolumeSize(benchmark::State& state)
{
    source();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainCopy());
}
BENCHMARK(BM_PlainCopyOfVolumeSize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    long long layers = 0, copied = 0;
    const double recoSeconds = bestSecondsOf(reconstruct, 3, layers);
    const double copySeconds = bestSecondsOf(plainCopy, 3, copied);
    std::printf("recoByAngle %ux%ux%u -> %lld layers: %.4f s; plain copy of %zu voxels: %.4f s; ratio %.2f\n", kSize,
                kSize, kSlices, layers, recoSeconds, kVolumeVoxels, copySeconds, recoSeconds / copySeconds);
    benchmark::Shutdown();
    // The copy was sized for kLayers, so another depth, or the -1 of a failed reconstruction,
    // makes the program fail.
    return layers == kLayers ? 0 : 1;
}
