// Pre-processing of a 512 × 512 × 61 tilt series (background removal, centring, rotation) against a
// plain copy of the same images into a new data set; prints the time per image and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>

#include "BestSeconds.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

constexpr unsigned kSize = 512;
constexpr unsigned kImages = 61;

using Series = std::unique_ptr<TyxMRCData>;

// Diffraction-like patterns: a sloping background with noise, a direct beam that drifts by a
// pixel every few images, and a grid of reflections.
Series makeSeries()
{
    Series series(TyxMRCData::Create3D(kSize, kSize, kImages));
    if (!series) {
        std::fprintf(stderr, "cannot allocate the test series\n");
        std::exit(1);
    }
    series->header = mrcH{};
    series->header.nx = series->header.mx = int(kSize);
    series->header.ny = series->header.my = int(kSize);
    series->header.nz = series->header.mz = int(kImages);
    std::mt19937 rng(61);
    std::uniform_int_distribution<int> noise(0, 20);
    for (unsigned z = 0; z < kImages; ++z) {
        const int beamX = 250 + int(z) / 4, beamY = 258 - int(z) / 5;
        short* image = series->GetChunkPointer(z);
        for (unsigned y = 0; y < kSize; ++y)
            for (unsigned x = 0; x < kSize; ++x) {
                const int dx = int(x) - beamX, dy = int(y) - beamY;
                int value = 100 + int(x + y) / 8 + noise(rng);
                if (dx * dx + dy * dy <= 36)
                    value += 20000;
                else if (dx % 24 == 0 && dy % 24 == 0)
                    value += 3000;
                image[std::size_t(y) * kSize + x] = short(value);
            }
    }
    return series;
}

const TyxMRCData& testSeries()
{
    static const Series series = makeSeries();
    return *series;
}

// The three steps as the program runs them one after the other, each on the previous result.
// The steps' notes on standard output are discarded while they run.
Series preprocess(TyxMRCstemProcessing& processing, const TyxMRCData& input)
{
    std::streambuf* previous = std::cout.rdbuf(nullptr);
    TyxMRCData* source = const_cast<TyxMRCData*>(&input);
    Series background(processing.step1_BackgroundSubstraction(source, false));
    Series centred(processing.step2_CenterShift(background.get(), false));
    Series rotated(processing.step3_Rotation2TiltAxis(centred.get(), false, 12.5, 2));
    std::cout.rdbuf(previous);
    return rotated;
}

// The plain baseline: a new data set of the same size holding the same images.
Series plainCopy(const TyxMRCData& input)
{
    Series copy(TyxMRCData::Create3D(kSize, kSize, kImages));
    copy->header = input.header;
    const std::size_t imageSize = std::size_t(kSize) * kSize;
    for (unsigned z = 0; z < kImages; ++z) {
        const short* from = input.GetChunkPointer(z);
        std::copy(from, from + imageSize, copy->GetChunkPointer(z));
    }
    return copy;
}

void perImage(benchmark::State& state)
{
    state.counters["per_image"] =
        benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Preprocessing(benchmark::State& state)
{
    const TyxMRCData& input = testSeries();
    TyxMRCstemProcessing processing;
    for (auto _ : state) {
        Series result = preprocess(processing, input);
        benchmark::DoNotOptimize(result->GetChunkPointer(0));
    }
    perImage(state);
}
BENCHMARK(BM_Preprocessing)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state)
{
    const TyxMRCData& input = testSeries();
    for (auto _ : state) {
        Series result = plainCopy(input);
        benchmark::DoNotOptimize(result->GetChunkPointer(0));
    }
    perImage(state);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Nobody watches a benchmark: the centre search must never wait for a key.
    TyxOpenCV::SetWindowsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    const TyxMRCData& input = testSeries();
    TyxMRCstemProcessing processing;
    Series result;
    const double preprocessing = bestSecondsOf([&] { return preprocess(processing, input); }, 2, result);
    const double copy = bestSecondsOf([&] { return plainCopy(input); }, 10, result);
    std::printf("pre-processing of %u images of %u x %u: %.3f ms per image; plain copy %.4f ms per image; "
                "ratio %.0f\n",
                kImages, kSize, kSize, 1e3 * preprocessing / kImages, 1e3 * copy / kImages, preprocessing / copy);
    benchmark::Shutdown();
    return 0;
}
