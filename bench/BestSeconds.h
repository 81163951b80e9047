// Processor time of the fastest of several runs, for the ratio a benchmark prints at its end: one
// disturbed run on a busy machine does not decide it. The process's processor time (all its
// threads: OpenCV turns images in a pool of its own), not the wall clock: on a shared machine the
// wall clock also counts the waits for a free processor, which no change to the code shortens.
// A ratio to a baseline that took about no time is refused: the compiler removed the baseline's
// work, and the ratio would mean nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

inline double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

template <typename F, typename R>
double bestSecondsOf(F f, int runs, R& result)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = processSeconds();
        result = f();
        // Not DoNotOptimize(result): with its "+m,r" constraint GCC 12 drops the store of a float
        // through this reference (the caller then printed 0.0 for a search that found -23). The
        // barrier keeps the store, and keeps it inside the timed interval.
        benchmark::ClobberMemory();
        best = std::min(best, processSeconds() - start);
    }
    return best;
}

// The fastest runs of two pieces of work timed in turns (f, g, f, g, ...), as {f's, g's}: when the
// machine's speed drifts (other work on a shared host, memory traffic beside it), both sides meet
// the same conditions, where a block of runs of one and then a block of the other can land in
// different ones and move the ratio by more than a change to the code does.
template <typename F, typename RF, typename G, typename RG>
std::pair<double, double> bestSecondsInTurns(F f, RF& fResult, G g, RG& gResult, int rounds)
{
    std::pair<double, double> best(1e300, 1e300);
    for (int i = 0; i < rounds; ++i) {
        best.first = std::min(best.first, bestSecondsOf(f, 1, fResult));
        best.second = std::min(best.second, bestSecondsOf(g, 1, gResult));
    }
    return best;
}

// Every run's time of two pieces of work timed in turns, as bestSecondsInTurns times them, as
// {f's, g's}: for the median beside the fastest.
template <typename F, typename RF, typename G, typename RG>
std::pair<std::vector<double>, std::vector<double>> secondsInTurns(F f, RF& fResult, G g, RG& gResult, int rounds)
{
    std::pair<std::vector<double>, std::vector<double>> seconds;
    for (int i = 0; i < rounds; ++i) {
        seconds.first.push_back(bestSecondsOf(f, 1, fResult));
        seconds.second.push_back(bestSecondsOf(g, 1, gResult));
    }
    return seconds;
}

inline double fastestOf(const std::vector<double>& seconds)
{
    return *std::min_element(seconds.begin(), seconds.end());
}

// The middle of a list of times (the upper one of the two middles of an even count).
inline double medianOf(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Any baseline here reads or writes at least some megabytes; below this it did nothing.
constexpr double kShortestBaselineSeconds = 1e-5;

// seconds / baselineSeconds; a baseline below kShortestBaselineSeconds ends the benchmark with
// a message and a failing exit status instead.
inline double ratioTo(double seconds, double baselineSeconds, const char* baseline)
{
    if (!(baselineSeconds >= kShortestBaselineSeconds)) {
        std::fprintf(stderr,
                     "%s took %.3g s: its work was optimised away, so no ratio to it is printed. Keep its "
                     "result alive.\n",
                     baseline, baselineSeconds);
        std::exit(1);
    }
    return seconds / baselineSeconds;
}
