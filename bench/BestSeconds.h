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
        // Not DoNotOptimize(result): for a float, GCC 12 turns its "+m,r" constraint into a
        // corrupted value (a search result printed as 0.0 or 12.1). The store to the caller's
        // variable is kept anyway; the barrier only keeps it inside the timed interval.
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
