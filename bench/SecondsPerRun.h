// Wall-clock seconds per run of a callable, for the ratios the benchmarks print after their runs.
#pragma once

#include <chrono>

template <typename F>
double secondsPerRun(int runs, F f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}
