// Wall-clock time of the fastest of several runs, for the ratio a benchmark prints at its end: one
// disturbed run on a busy machine does not decide it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

template <typename F, typename R>
double bestSecondsOf(F f, int runs, R& result)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = f();
        // Not DoNotOptimize(result): with its "+m,r" constraint GCC 12 drops the store of a float
        // through this reference (the caller then printed 0.0 for a search that found -23). The
        // barrier keeps the store, and keeps it inside the timed interval.
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
