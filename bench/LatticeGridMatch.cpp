// Matching reflections against the lattice of a cell (first lattice point in list order within 8
// pixels) through buckets, against the plain scan of every lattice point for every reflection, for
// lattices of 9261 to 132651 points and 2000 reflections; prints the speed-up of each size. Also
// the FFT search's projection lengths, computed in place, against the foot of the perpendicular
// that the line geometry allocates for every reflection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "BestSeconds.h"
#include "analysis/FFTLatticeDirections.h"
#include "analysis/GridViewer.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"

namespace {

// Builds reproducible cases of lattice points and jittered reflections, does the same job on them
// in two ways and compares the results before printing a speed-up. makeCase feeds both matchers,
// and bucketed and plain each reduce their matches to one sum of lattice indices, so equal sums
// are the condition for reporting the ratio. The projection part reuses the reflections of the
// smallest case and checks two sums of lengths in the same manner. In main the registered
// benchmarks run first and the direct comparisons after them; a mismatch ends the program with
// exit code 1.
constexpr int kExtents[] = {10, 20, 25};
constexpr int kReflections = 2000;
// Each row is one lattice step. The shortest is about 20.1 long (the root of 20 * 20 + 2 * 2),
// more than twice the match distance of 8, so a reflection has at most one lattice point within
// reach.
const double kBase[3][3] = {{20, 2, 0}, {1, 25, 0}, {0, 3, 30}};

struct Case {
    std::vector<FlaggedPoint> lattice;
    std::vector<FlaggedPoint> reflections;
};

// Lists the points with l running fastest: with n = 2 * extent + 1, point (h, k, l) has index ((h
// + extent) * n + k + extent) * n + l + extent. At extent 10 the origin has index 4630 of 9261
// points.
Case makeCase(int extent)
{
    Case c;
    for (int h = -extent; h <= extent; ++h)
        for (int k = -extent; k <= extent; ++k)
            for (int l = -extent; l <= extent; ++l) {
                FlaggedPoint p;
                for (int i = 0; i < 3; ++i)
                    p.point[std::size_t(i)] = h * kBase[0][i] + k * kBase[1][i] + l * kBase[2][i];
                c.lattice.push_back(p);
            }
    // The fixed seed gives the same reflections on every call with the same extent, so repeated
    // runs time the same work.
    std::mt19937 random(1);
    std::uniform_int_distribution<std::size_t> pick(0, c.lattice.size() - 1);
    // Up to 6 on each axis can add up to 6 * sqrt(3), about 10.4, so a reflection may end up
    // beyond 8 from its own point and have no match.
    std::uniform_real_distribution<double> jitter(-6.0, 6.0);
    for (int i = 0; i < kReflections; ++i) {
        FlaggedPoint r = c.lattice[pick(random)];
        for (double& x : r.point)
            x += jitter(random);
        c.reflections.push_back(r);
    }
    return c;
}

long long bucketed(const Case& c)
{
    long long sum = 0;
    for (long long m : firstLatticeMatches(c.reflections, c.lattice))
        sum += m;
    return sum;
}

long long plain(const Case& c)
{
    long long sum = 0;
    for (const FlaggedPoint& r : c.reflections) {
        long long first = -1;
        // A match ends the scan. An unmatched reflection visits the whole list and adds -1, so the
        // bucketed search has to report a missing match as -1 too for the sums to agree.
        for (std::size_t j = 0; j < c.lattice.size() && first < 0; ++j) {
            const auto& g = c.lattice[j].point;
            const double d = std::sqrt((r.point[0] - g[0]) * (r.point[0] - g[0]) +
                                       (r.point[1] - g[1]) * (r.point[1] - g[1]) +
                                       (r.point[2] - g[2]) * (r.point[2] - g[2]));
            if (d <= GridViewer::kMatchDistance)
                first = static_cast<long long>(j);
        }
        sum += first;
    }
    return sum;
}

void BM_BucketedMatch(benchmark::State& state)
{
    const Case c = makeCase(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bucketed(c));
}
BENCHMARK(BM_BucketedMatch)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

double projectionSum(const ReflexVector& reflections, const double* d)
{
    double sum = 0.0;
    for (double p : fftProjectionLengths(&reflections, d, 1.0, 2))
        sum += p;
    return sum;
}

// The line passes through the origin, so the length of the foot is the unsigned distance of the
// projection along d. The foot is a new object for every reflection, freed at the end of each
// pass, and that cost belongs to the measured time.
double lineProjectionSum(const ReflexVector& reflections, const double* d)
{
    const double origin[3] = {0, 0, 0};
    Line<double> line(origin, d, 3);
    double sum = 0.0;
    for (const Reflex* r : reflections) {
        const double c[3] = {r->getCenter(0, 2), r->getCenter(1, 2), r->getCenter(2, 2)};
        Point<double> p(c, 3);
        std::unique_ptr<Point<double>> foot(line.getFootOfAPerpendicular(&p));
        sum += foot->getLength();
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    for (int extent : kExtents) {
        const Case c = makeCase(extent);
        long long viaBuckets = 0, viaScan = 0;
        const double fast = bestSecondsOf([&] { return bucketed(c); }, 5, viaBuckets);
        // At extent 25 the scan may compute up to 2000 * 132651, about 265 million, distances in
        // one run.
        const double slow = bestSecondsOf([&] { return plain(c); }, 2, viaScan);
        if (viaBuckets != viaScan) {
            std::printf("MISMATCH at extent %d: buckets %lld, plain scan %lld\n", extent, viaBuckets, viaScan);
            return 1;
        }
        std::printf("lattice match, %6zu lattice points, %d reflections: buckets %.4f s, plain scan %.4f s, "
                    "speed-up %.1f\n",
                    c.lattice.size(), kReflections, fast, slow, ratioTo(slow, fast, "the bucketed match"));
    }

    ReflexVector reflections;
    const Case c = makeCase(10);
    for (const FlaggedPoint& r : c.reflections)
        reflections.push_back(new Reflex(r.point[0], r.point[1], r.point[2]));
    const double d[3] = {0.3, -0.7, 0.64};
    double inPlace = 0.0, viaLine = 0.0;
    const double fast = bestSecondsOf(
        [&] {
            double s = 0.0;
            // 200 passes over 2000 reflections make 400000 projections per run. The line geometry
            // below does the same number, so the two times divide without scaling.
            for (int i = 0; i < 200; ++i)
                s += projectionSum(reflections, d);
            return s;
        },
        5, inPlace);
    const double slow = bestSecondsOf(
        [&] {
            double s = 0.0;
            for (int i = 0; i < 200; ++i)
                s += lineProjectionSum(reflections, d);
            return s;
        },
        3, viaLine);
    // The doubles are compared exactly, so both ways must round alike and not merely come close.
    // 17 significant digits are enough to show a difference in the last bit.
    if (inPlace != viaLine) {
        std::printf("MISMATCH of the projections: in place %.17g, line geometry %.17g\n", inPlace, viaLine);
        return 1;
    }
    std::printf("FFT projections, 200 directions x %d reflections: in place %.4f s, line geometry %.4f s, "
                "speed-up %.1f\n",
                kReflections, fast, slow, ratioTo(slow, fast, "the in-place projections"));
    benchmark::Shutdown();
    return 0;
}
