// The core's whole road, from an MRC file of a tilt series to an HKL file, on synthetic crystals
// of 256, 384, 512 and 1024 pixels wide with 121 patterns (-60° to 60°): read, centring, rotation
// to the tilt axis, reconstruction, reflection search, the six steps of the cell determination, Niggli
// reduction, Bravais ranking, indexing and the HKL file. Prints each stage's share, the peak
// memory, and the whole road against a plain read of the same file and against its own
// reconstruction stage, for each width, so that growth shows, and the share of the reflections
// indexed. Each width runs in processes of its own, so that its peak memory is its own (the
// 1024-wide volume alone holds about 2 GB), in three rounds in which the widths take turns, each
// round as many roads as a second allows, up to nine (the 256-wide road takes a tenth of a second,
// and on this shared machine the speed drifts by a third within minutes: measured one width after
// the other, the ratio of two widths moved between 0.9 and 1.9 from one run to the next). The whole
// benchmark keeps to one processor: OpenCV turns the images in a pool of threads, and its threads'
// waits for each other counted as the road's processor time at some widths and not at others.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BestSeconds.h"
#include "ValuesFromChild.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/HKLfileImportExport.h"
#include "krvcore/cell/IndicateWithHKL.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/LatticeTiltSeries.h"
#include "support/ScratchDir.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

using Series = std::unique_ptr<TyxMRCData>;
constexpr int kWidths[] = {256, 384, 512, 1024};
// The reach of the 512-wide series: its spots lie within 0.45 of its width from the beam.
constexpr double kReachOf512 = 0.45 * 512;
constexpr int kTilts = 121;
// Rounds of every width, and timed roads per width and round: at least kFewestRunsPerRound, more
// while they took less than kSecondsPerRound in all, at most kMostRunsPerRound.
constexpr int kRounds = 3;
constexpr int kFewestRunsPerRound = 1;
constexpr int kMostRunsPerRound = 9;
constexpr double kSecondsPerRound = 1.0;

// A crystal with reciprocal vectors of about 12, 15 and 18 pixels in an oblique orientation, as a
// camera records it.
Series crystal(int width)
{
    LatticeTiltSeries spec = measuredAcquisition(width, kTilts, 1.0f, 11);
    const double rows[3][3] = {{10.2, 5.1, 3.9}, {-6.6, 12.8, 3.3}, {-6.5, -7.8, 15.1}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            spec.basis[r][i] = rows[r][i];
    Series series = spec.make();
    series->header.next = 152 * kTilts;
    return series;
}

// The writers and steps print notes on standard output; nobody reads them here.
class Quiet {
public:
    Quiet() : m_previous(std::cout.rdbuf(nullptr)) {}
    ~Quiet() { std::cout.rdbuf(m_previous); }

private:
    std::streambuf* m_previous;
};

struct Stage {
    const char* name;
    double seconds;
};

struct Road {
    std::vector<Stage> stages;
    std::size_t reflections = 0;
    std::size_t indexed = 0;
    // The same within the reach of the 512-wide series, where the tilt step leaves gaps of at
    // most 4 px along the arcs.
    std::size_t reflectionsInReach = 0;
    std::size_t indexedInReach = 0;
    // The strong reflections as the menu-road test counts them: the brighter half of those found,
    // the direct beam left out.
    std::size_t strong = 0;
    std::size_t indexedStrong = 0;
    double total() const
    {
        double sum = 0.0;
        for (const Stage& s : stages)
            sum += s.seconds;
        return sum;
    }
};

template <typename F>
auto timed(Road& road, const char* name, F f)
{
    const double start = processSeconds();
    auto result = f();
    benchmark::ClobberMemory();
    road.stages.push_back({name, processSeconds() - start});
    return result;
}

Road wholeRoad(const std::string& mrcName, const std::string& hklName)
{
    Quiet quiet;
    Road road;
    TyxMRCFileHandler files;
    TyxMRCstemProcessing processing;
    Series series = timed(road, "read", [&] { return Series(files.readMRCFile(mrcName)); });
    Series centred = timed(road, "centre", [&] { return Series(processing.step2_CenterShift(series.get(), true)); });
    series.reset();
    Series rotated = timed(road, "rotate", [&] {
        return Series(processing.step3_Rotation2TiltAxis(centred.get(), true, centred->header.tiltaxis[0], 2));
    });
    centred.reset();
    Series volume =
        timed(road, "reconstruct", [&] { return Series(processing.recoByAngle(rotated.get(), 0.0, 0, true)); });
    rotated.reset();
    Parameter param;
    std::unique_ptr<ReflexVector> reflexes = timed(road, "search", [&] {
        FindReflexes finder;
        return std::unique_ptr<ReflexVector>(finder.findAllReflexes(volume.get(), &param, true, nullptr));
    });
    road.reflections = reflexes->size();

    const double zero[3] = {0.0, 0.0, 0.0};
    ClusterPoint<double> a2(zero, 3), b2(zero, 3), c2(zero, 3);
    timed(road, "cell steps one to six", [&] {
        CalculateCellAlgorithm algorithm;
        double seconds = 0.0;
        algorithm.StepOne_CutOfZeroBeam(reflexes.get(), volume.get(), &param);
        std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
            algorithm.StepTwo_CalcDiffVectors(&param, reflexes.get(), &seconds, volume.get()));
        std::vector<Cluster<Point<double>>*> clusters;
        std::vector<ClusterPoint<double>*> noise;
        algorithm.StepThree_Clustering(&param, grid.get(), &clusters, &noise);
        ClusterPoint<double> a(zero, 3), b(zero, 3), c(zero, 3);
        algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &clusters, &a, &b, &c);
        algorithm.StepFive_CalculateNiggliCell(&param, &a, &b, &c, &a2, &b2, &c2);
        algorithm.StepSix_Refinement(&param, &clusters, &a2, &b2, &c2);
        for (auto* cluster : clusters)
            delete cluster;
        for (auto* point : noise)
            delete point;
        return 0;
    });

    // A cell holds a difference vector (x, y, z) as (y, x, z).
    double base[3][3];
    const ClusterPoint<double>* refined[3] = {&a2, &b2, &c2};
    for (int v = 0; v < 3; ++v) {
        base[v][0] = refined[v]->getData(1);
        base[v][1] = refined[v]->getData(0);
        base[v][2] = refined[v]->getData(2);
    }
    UnitCell cell(base[0], base[1], base[2], double(volume->header.pixelsize[0]), false, true, LATTICE::aP);
    timed(road, "Niggli reduction", [&] { return NiggliReduction().niggliReduction(&cell, 0); });
    timed(road, "Bravais ranking", [&] {
        UnitCell ranked(&cell);
        std::vector<std::pair<double, UnitCell*>*> results;
        std::vector<UnitCell*> conventional;
        LatticeSymmetry().determineBravaisLattice(&ranked, &results, &conventional);
        const std::size_t n = results.size();
        for (auto* entry : results) {
            delete entry->second;
            delete entry;
        }
        for (UnitCell* c : conventional)
            delete c;
        return n;
    });
    const std::vector<unsigned> dims = volume->GetDims();
    double origin[3] = {double(dims[0] / 2), double(dims[1] / 2), double(dims[2] / 2)};
    timed(road, "indexing", [&] {
        std::vector<double> lists[8];
        double seconds = 0.0;
        return IndicateWithHKL::indicate(volume.get(), &cell, reflexes.get(), origin,
                                         param.getWhichReflectionMiddleShouldUsed(), 0.15, &seconds, &lists[0],
                                         &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6], &lists[7]);
    });
    const double beam[3] = {double(dims[0] / 2), double(dims[1] / 2), (dims[2] - 1) / 2.0};
    for (const Reflex* r : *reflexes) {
        const bool indexed = r->getH() != Reflex::NotIndexed;
        road.indexed += indexed ? 1 : 0;
        const double d = std::hypot(r->getCenterInX() - beam[0], r->getCenterInY() - beam[1],
                                    r->getCenterInZ() - beam[2]);
        if (d <= kReachOf512) {
            ++road.reflectionsInReach;
            road.indexedInReach += indexed ? 1 : 0;
        }
    }
    std::vector<double> intensities;
    for (const Reflex* r : *reflexes)
        intensities.push_back(r->getIntensity());
    if (!intensities.empty()) {
        std::sort(intensities.begin(), intensities.end());
        const double median = intensities[intensities.size() / 2];
        for (const Reflex* r : *reflexes) {
            if (r->getIntensity() < median || (r->getH() == 0 && r->getK() == 0 && r->getL() == 0))
                continue;
            ++road.strong;
            road.indexedStrong += r->getH() != Reflex::NotIndexed ? 1 : 0;
        }
    }
    timed(road, "HKL file", [&] { return HKLfileImportExport::saveHKLFile(reflexes.get(), hklName); });
    return road;
}

// The plain baseline: the file's bytes in one read into new memory, nothing made of them.
std::size_t plainRead(const std::string& name)
{
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    const std::streamsize size = in.tellg();
    in.seekg(0);
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamsize>(size, 0)));
    in.read(bytes.data(), size);
    benchmark::DoNotOptimize(bytes.data());
    return in ? bytes.size() : 0;
}

// One round of one width, in the calling (child) process: an untimed road first (the first one in a
// process maps its memory anew), then as many roads as the round allows. With `report`, the lines
// of the round's fastest road go to standard output. Returns each timed road's seconds; none when
// the series could not be made.
std::vector<double> measureRound(int width, const std::string& mrcName, const std::string& hklName, bool report)
{
    if (!std::ifstream(mrcName)) {
        Quiet quiet;
        Series made = crystal(width);
        if (!TyxMRCFileHandler().writeMRCFile(made.get(), mrcName)) {
            std::printf("%d wide: the MRC file could not be written\n", width);
            return {};
        }
    }
    wholeRoad(mrcName, hklName);
    Road best;
    std::vector<double> totals;
    double spent = 0.0;
    for (int run = 0; run < kMostRunsPerRound && (run < kFewestRunsPerRound || spent < kSecondsPerRound); ++run) {
        Road road = wholeRoad(mrcName, hklName);
        totals.push_back(road.total());
        spent += road.total();
        if (run == 0 || road.total() < best.total())
            best = std::move(road);
    }
    if (!report)
        return totals;
    std::size_t bytes = 0;
    const double read = bestSecondsOf([&] { return plainRead(mrcName); }, 5, bytes);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double total = best.total();
    std::printf("%d x %d x %d series (%zu bytes): whole road %.3f s (the first round's fastest), %zu reflections, %zu "
                "indexed, peak memory %.0f MB\n",
                width, width, kTilts, bytes, total, best.reflections, best.indexed, double(usage.ru_maxrss) / 1024.0);
    const auto percent = [](std::size_t part, std::size_t whole) { return whole ? 100.0 * part / whole : 0.0; };
    std::printf("    indexed: %zu of %zu reflections (%.1f %%); within %.1f px of the beam (the 512-wide series' "
                "reach): %zu of %zu (%.1f %%)\n",
                best.indexed, best.reflections, percent(best.indexed, best.reflections), kReachOf512,
                best.indexedInReach, best.reflectionsInReach, percent(best.indexedInReach, best.reflectionsInReach));
    std::printf("    strong (the brighter half, the direct beam left out): %zu of %zu indexed (%.1f %%; goal at least "
                "90 %%)\n",
                best.indexedStrong, best.strong, percent(best.indexedStrong, best.strong));
    for (const Stage& s : best.stages)
        std::printf("    %-22s %8.4f s  %5.1f %%\n", s.name, s.seconds, 100.0 * s.seconds / total);
    // The reconstruction as the road ran it, in the same state of memory as the other stages.
    double reco = 0.0;
    for (const Stage& s : best.stages)
        reco = std::string(s.name) == "reconstruct" ? s.seconds : reco;
    std::printf("    ratio to a plain read of the file (%.4f s): %.1f; to the reconstruction alone (%.4f s): %.2f\n",
                read, ratioTo(total, read, "the plain read"), reco, ratioTo(total, reco, "the reconstruction"));
    std::fflush(stdout);
    return totals;
}

void BM_WholeRoad256(benchmark::State& state)
{
    ScratchDir scratch;
    const std::string mrcName = scratch.file("crystal.mrc");
    {
        Quiet quiet;
        Series made = crystal(256);
        TyxMRCFileHandler().writeMRCFile(made.get(), mrcName);
    }
    std::size_t reflections = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reflections = wholeRoad(mrcName, scratch.file("crystal.hkl")).reflections);
    state.counters["reflections"] = double(reflections);
}
BENCHMARK(BM_WholeRoad256)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the process, and the threads and children it starts, on the processor it runs on now.
void pinToOneProcessor()
{
    const int processor = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (processor >= 0)
        CPU_SET(processor, &one);
    if (processor < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::printf("not pinned: the processor could not be chosen\n");
        return;
    }
    std::printf("pinned to processor %d\n", processor);
}

}  // namespace

int main(int argc, char** argv)
{
    pinToOneProcessor();
    TyxOpenCV::SetWindowsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::fflush(stdout);
    // The widths take turns, round by round, so that a slow spell of a shared machine falls on all
    // of them rather than on the one that ran then.
    ScratchDir scratch;
    std::vector<std::vector<double>> totals(std::size(kWidths));
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t w = 0; w < std::size(kWidths); ++w) {
            const int width = kWidths[w];
            const std::string name = std::to_string(width);
            const auto roundOfRoads = [&](std::vector<double>& seconds) {
                seconds = measureRound(width, scratch.file(name + ".mrc"), scratch.file(name + ".hkl"), round == 0);
                return !seconds.empty();
            };
            if (!valuesFromChild(roundOfRoads, std::size_t(kMostRunsPerRound), totals[w])) {
                std::printf("%d wide: the measuring process failed\n", width);
                return 1;
            }
        }
    }
    std::vector<double> fastest, median;
    for (std::size_t w = 0; w < std::size(kWidths); ++w) {
        const double voxels = double(kWidths[w]) * double(kWidths[w]) * double(kTilts);
        fastest.push_back(fastestOf(totals[w]) / voxels);
        median.push_back(medianOf(totals[w]) / voxels);
        std::printf("%d wide: whole road fastest %.3f s, median %.3f s of %zu runs in %d rounds; %.2f ns per voxel of "
                    "the series (fastest)\n",
                    kWidths[w], fastestOf(totals[w]), medianOf(totals[w]), totals[w].size(), kRounds,
                    1e9 * fastest.back());
    }
    // How the road's cost grows with the voxels: each width's time per voxel against the smallest's.
    for (std::size_t i = 1; i < std::size(kWidths); ++i)
        std::printf("time per voxel at %d wide against %d wide: ratio of the fastest %.2f, of the medians %.2f%s\n",
                    kWidths[i], kWidths[0], fastest[i] / fastest[0], median[i] / median[0],
                    kWidths[i] == 512 ? " (goal at most 1.5)" : "");
    benchmark::Shutdown();
    return 0;
}
