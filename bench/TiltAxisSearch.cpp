// The automatic tilt-axis search on a 256 × 256 × 61 synthetic lattice series: time per trial
// against the rotation, reconstruction and reflection search that a trial runs, and against the
// reconstruction and search alone; prints both ratios (goal for the first: at most 1.3).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BestSeconds.h"
#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/KRVLogger.h"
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

// Processor time and minor page faults of one timed part. A fault costs some microseconds here:
// whether a volume's pages are fresh from the system or reused from the heap can change a
// baseline threefold, and depends only on what ran before. So both sides are timed over the same
// sequence of work, back to back, and the faults are printed beside the times.
struct Cost {
    double seconds = 1e300;
    double faults = 0.0;
};

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <typename F>
Cost costOf(F f)
{
    const long faultsBefore = minorFaults();
    const double start = processSeconds();
    f();
    benchmark::ClobberMemory();
    return {processSeconds() - start, double(minorFaults() - faultsBefore)};
}

// Keeps the cheaper of two costs, per unit of work.
void keepFastest(Cost& best, Cost measured, int units)
{
    measured.seconds /= units;
    measured.faults /= units;
    if (measured.seconds < best.seconds)
        best = measured;
}

struct SearchOutcome {
    float best = 0.0f;
    int trials = 0;
    std::vector<float> angles;  // of the trials run, in their order
    Cost cost;
};

// The angle of every trial, from the line "========== angle: <angle>  ==============" that the
// search logs before it; the other messages are dropped, as they are without an observer.
class TrialAngles : public KRVLogObserver {
public:
    TrialAngles() { KRVLogger::getInstance()->registerObserver(this); }
    ~TrialAngles() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    TrialAngles(const TrialAngles&) = delete;
    TrialAngles& operator=(const TrialAngles&) = delete;

    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType) override
    {
        static const char kPrefix[] = "========== angle: ";
        if (type != KRV::Normal || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0)
            return;
        const char* first = text + sizeof kPrefix - 1;
        float angle = 0.0f;
        if (std::from_chars(first, first + std::strlen(first), angle).ec == std::errc())
            angles.push_back(angle);
    }

    std::vector<float> angles;
};

// Accuracy 1°: 37 coarse trials and some 21 fine ones (float steps may give one less); the
// search's last progress report is the number it ran. Only the search itself is timed, not the
// scratch folder around it.
SearchOutcome automaticSearch()
{
    ScratchDir scratch;
    ScopedWorkingDirectory cwd(scratch.path());
    Quiet quiet;
    ProgressRecorder progress;
    TrialAngles angles;
    KRVTiltAxisRefinement search;
    search.registerObserver(&progress);
    SearchOutcome outcome;
    outcome.cost = costOf(
        [&] { outcome.best = search.searchTiltAxisAutomated3D(input(), "bench.mrc", scratch.path() + "/", 1.0); });
    outcome.trials = progress.updates.empty() ? 0 : progress.updates.back();
    outcome.angles = std::move(angles.angles);
    return outcome;
}

// What a trial runs of the rotation, reconstruction and reflection search, in its order of
// allocating and releasing: the volume goes before the reflections do. Released the other way
// round, the volume would be the top of the heap when it is freed, the allocator would hand its
// pages back to the system and the next volume would fault them all in again (some 6000 faults, more
// than the work itself): a baseline slowed by its own clean-up.
std::size_t reconstructSearchReleasedAsATrial(TyxMRCstemProcessing& processing, Series series)
{
    std::unique_ptr<ReflexVector> reflections;
    {
        Series volume(processing.recoByAngleWithoutSummary(series ? series.get() : input(), 0.0, 0, true));
        series.reset();
        Parameter parameter;
        parameter.setThreshold(125.0);
        parameter.setMinCountOfVoxel(3);
        FindReflexes finder;
        reflections.reset(finder.findAllReflexes(volume.get(), &parameter, true, nullptr));
    }
    return reflections->size();
}

// Reconstruction and reflection search of the series as it stands.
std::size_t reconstructSearch(TyxMRCstemProcessing& processing)
{
    Quiet quiet;
    return reconstructSearchReleasedAsATrial(processing, nullptr);
}

// The heavy part of one trial without the scoring: turn, reconstruct, find the reflections.
std::size_t rotateReconstructSearch(TyxMRCstemProcessing& processing, float angle)
{
    Quiet quiet;
    return reconstructSearchReleasedAsATrial(processing,
                                             Series(processing.step3_Rotation2TiltAxis(input(), true, angle, 0)));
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

// At an angle of the coarse pass, away from the true one, as most trials are.
void BM_RotateReconstructSearch(benchmark::State& state)
{
    TyxMRCstemProcessing processing;
    for (auto _ : state)
        benchmark::DoNotOptimize(rotateReconstructSearch(processing, 40.0f));
}
BENCHMARK(BM_RotateReconstructSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The trials of a search reuse the heap's pages (some 20 faults a trial); a baseline run on its
    // own may instead free a volume at the heap's top, have its pages handed back to the system and
    // fault them in again on the next run (thousands of faults, a third of its time or more, and
    // varying with what ran before). The allocator is told to keep what it has, so both sides run
    // in the state the trials are in, run after run.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    TyxOpenCV::SetWindowsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    // Rounds of: the search, then the rotation, reconstruction and search at the very angles of
    // its trials, then the reconstruction and search as often as it ran trials; each side's fastest
    // round kept. One round before them warms the heap for all three.
    constexpr int kRounds = 4;
    TyxMRCstemProcessing processing;
    SearchOutcome search;
    Cost perTrial, withRotation, withoutRotation;
    std::size_t reflections = 0;
    for (int round = 0; round <= kRounds; ++round) {
        SearchOutcome outcome = automaticSearch();
        if (outcome.angles.size() != std::size_t(outcome.trials)) {
            std::fprintf(stderr, "the search ran %d trials but logged %zu trial angles\n", outcome.trials,
                         outcome.angles.size());
            return 1;
        }
        const int trials = outcome.trials;
        const Cost rotated = costOf([&] {
            for (float angle : outcome.angles)
                reflections += rotateReconstructSearch(processing, angle);
        });
        const Cost unrotated = costOf([&] {
            for (int i = 0; i < trials; ++i)
                reflections += reconstructSearch(processing);
        });
        if (round == 0)
            continue;
        keepFastest(perTrial, outcome.cost, trials);
        keepFastest(withRotation, rotated, trials);
        keepFastest(withoutRotation, unrotated, trials);
        search = std::move(outcome);
    }
    benchmark::DoNotOptimize(reflections);
    std::printf("automatic tilt-axis search on 256 x 256 x 61 (found %.1f, turned by %.1f): %d trials, %.1f ms per "
                "trial (%.0f page faults), fastest of %d rounds\n",
                search.best, -kTurn, search.trials, 1e3 * perTrial.seconds, perTrial.faults, kRounds);
    std::printf("    rotation + reconstruction + reflection search at the same angles %.1f ms (%.0f page faults): "
                "ratio %.2f (goal at most 1.3)\n",
                1e3 * withRotation.seconds, withRotation.faults,
                ratioTo(perTrial.seconds, withRotation.seconds, "rotation, reconstruction and search"));
    std::printf("    reconstruction + reflection search %.1f ms (%.0f page faults): ratio %.2f\n",
                1e3 * withoutRotation.seconds, withoutRotation.faults,
                ratioTo(perTrial.seconds, withoutRotation.seconds, "reconstruction and search"));
    benchmark::Shutdown();
    return 0;
}
