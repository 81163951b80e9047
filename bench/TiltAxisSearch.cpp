// The automatic tilt-axis search on a 256 × 256 × 61 synthetic lattice series: time per trial
// against the rotation, reconstruction and reflection search that a trial runs, and against the
// reconstruction and search alone; prints both ratios (goal for the first: at most 1.3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "BestSeconds.h"
#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/LatticeTiltSeries.h"
#include "support/ProgressRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

using Series = std::unique_ptr<TyxMRCData>;

constexpr double kTurn = 23.0;

const TyxMRCData& testSeries()
{
    static const Series series = [] {
        LatticeTiltSeries spec;
        spec.size = 256;
        spec.tilts = 61;
        spec.tiltStep = 2.0f;
        spec.inPlaneDegrees = kTurn;
        return spec.make();
    }();
    return *series;
}

// The reconstruction and the search write notes to standard output; nobody reads them here.
class Quiet {
public:
    Quiet() : m_previous(std::cout.rdbuf(nullptr)) {}
    ~Quiet() { std::cout.rdbuf(m_previous); }

private:
    std::streambuf* m_previous;
};

TyxMRCData* input()
{
    return const_cast<TyxMRCData*>(&testSeries());
}

struct SearchOutcome {
    float best = 0.0f;
    int trials = 0;
};

// Accuracy 1°: 37 coarse trials and some 21 fine ones (float steps may give one less); the
// search's last progress report is the number it ran.
SearchOutcome automaticSearch()
{
    ScratchDir scratch;
    ScopedWorkingDirectory cwd(scratch.path());
    Quiet quiet;
    ProgressRecorder progress;
    KRVTiltAxisRefinement search;
    search.registerObserver(&progress);
    SearchOutcome outcome;
    outcome.best = search.searchTiltAxisAutomated3D(input(), "bench.mrc", scratch.path() + "/", 1.0);
    outcome.trials = progress.updates.empty() ? 0 : progress.updates.back();
    return outcome;
}

// Reconstruction and reflection search of the series as it stands, as a trial runs them.
std::size_t reconstructSearch(TyxMRCstemProcessing& processing)
{
    Quiet quiet;
    Series volume(processing.recoByAngleWithoutSummary(input(), 0.0, 0, true));
    Parameter parameter;
    parameter.setThreshold(125.0);
    parameter.setMinCountOfVoxel(3);
    FindReflexes finder;
    std::unique_ptr<ReflexVector> reflections(finder.findAllReflexes(volume.get(), &parameter, true, nullptr));
    return reflections->size();
}

// The heavy part of one trial without the scoring: turn, reconstruct, find the reflections; at an
// angle of the coarse pass, away from the true one, as most trials are.
std::size_t rotateReconstructSearch(TyxMRCstemProcessing& processing)
{
    Quiet quiet;
    Series rotated(processing.step3_Rotation2TiltAxis(input(), true, 40.0, 0));
    Series volume(processing.recoByAngleWithoutSummary(rotated.get(), 0.0, 0, true));
    Parameter parameter;
    parameter.setThreshold(125.0);
    parameter.setMinCountOfVoxel(3);
    FindReflexes finder;
    std::unique_ptr<ReflexVector> reflections(finder.findAllReflexes(volume.get(), &parameter, true, nullptr));
    return reflections->size();
}

void BM_AutomaticSearch(benchmark::State& state)
{
    int trials = 0;
    for (auto _ : state)
        trials = automaticSearch().trials;
    state.counters["per_trial"] =
        benchmark::Counter(trials, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AutomaticSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReconstructSearch(benchmark::State& state)
{
    TyxMRCstemProcessing processing;
    for (auto _ : state)
        benchmark::DoNotOptimize(reconstructSearch(processing));
}
BENCHMARK(BM_ReconstructSearch)->Unit(benchmark::kMillisecond);

void BM_RotateReconstructSearch(benchmark::State& state)
{
    TyxMRCstemProcessing processing;
    for (auto _ : state)
        benchmark::DoNotOptimize(rotateReconstructSearch(processing));
}
BENCHMARK(BM_RotateReconstructSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    TyxOpenCV::SetWindowsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    TyxMRCstemProcessing processing;
    SearchOutcome search;
    const double perTrial = bestSecondsOf([] { return automaticSearch(); }, 2, search) / search.trials;
    std::size_t reflections = 0;
    const double withRotation = bestSecondsOf([&] { return rotateReconstructSearch(processing); }, 5, reflections);
    const double withoutRotation = bestSecondsOf([&] { return reconstructSearch(processing); }, 5, reflections);
    std::printf("automatic tilt-axis search on 256 x 256 x 61 (found %.1f, turned by %.1f): %d trials, %.1f ms per "
                "trial\n",
                search.best, -kTurn, search.trials, 1e3 * perTrial);
    std::printf("    rotation + reconstruction + reflection search %.1f ms: ratio %.2f (goal at most 1.3)\n",
                1e3 * withRotation, ratioTo(perTrial, withRotation, "rotation, reconstruction and search"));
    std::printf("    reconstruction + reflection search %.1f ms: ratio %.2f\n", 1e3 * withoutRotation,
                ratioTo(perTrial, withoutRotation, "reconstruction and search"));
    benchmark::Shutdown();
    return 0;
}
