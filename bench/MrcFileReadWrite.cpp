// Reading and writing a 512 x 512 x 121 tilt series through the MRC file handler against a plain
// read and a plain write of the same bytes, in the same run; prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BestSeconds.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "tyxcore/datamodel/tyxarray/BlockMemory.h"
#include "support/ScratchDir.h"

namespace {

constexpr unsigned int kNx = 512, kNy = 512, kNz = 121;

// A tilt series as the microscope writes it: one record per slice, a weak background with a few
// bright spots, so that the histogram sees a realistic spread of values.
struct Series {
    Series()
    {
        data.reset(TyxMRCData::Create3D(kNx, kNy, kNz));
        mrcH& h = data->header;
        h.type = mrcH::TILT_SERIES;
        h.nx = int(kNx);
        h.ny = int(kNy);
        h.nz = int(kNz);
        h.mode = 1;
        h.next = int(kNz) * 152;
        for (unsigned int s = 0; s < kNz; ++s) {
            h.a_tilt[s] = -60.0f + float(s);
            h.pixelsize[s] = 0.0125f;
        }
        std::uint32_t state = 12345;
        for (unsigned int z = 0; z < kNz; ++z) {
            short* slice = data->GetChunkPointer(z);
            for (unsigned int i = 0; i < kNx * kNy; ++i) {
                state = state * 1664525u + 1013904223u;
                const bool spot = (state >> 24) == 0;
                slice[i] = static_cast<short>(spot ? 20000 + (state & 0x1FFF) : 100 + ((state >> 8) & 0x3FF));
            }
        }
        file = dir.file("series.mrc");
        TyxMRCFileHandler handler;
        if (!handler.writeMRCFile(data.get(), file))
            std::abort();
        bytes = ScratchDir::read(file);
    }

    ScratchDir dir;
    std::unique_ptr<TyxMRCData> data;
    std::string file;
    std::string bytes;
};

Series& series()
{
    static Series instance;
    return instance;
}

// Where the memory that a read fills comes from. The data set keeps its slices in one block that
// the array's own memory keeps for the next data set of the same size; glibc mapped the plain
// read's single 63 MB buffer anew every time, and on this kind of machine the first touch of a fresh
// page costs more than copying it. Both reads therefore run in both states, set alike:
// - recycled: freed memory stays with the process; the data set's block comes back already mapped
//   and the plain read fills one buffer that was allocated and touched before (a program that has
//   opened and closed data sets before);
// - fresh: the data set's block and every plain buffer are mapped anew and first touched by the
//   read (the first read in a new process; the data set's block with huge pages where offered).
enum class Memory { Recycled, Fresh };

const char* nameOf(Memory memory) { return memory == Memory::Recycled ? "recycled" : "fresh"; }

void useMemory(Memory memory)
{
#if defined(__GLIBC__)
    if (memory == Memory::Recycled) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest: slices from the heap
        mallopt(M_TRIM_THRESHOLD, 1 << 30);   // and the heap is not given back
    } else {
        mallopt(M_MMAP_THRESHOLD, 128 << 10);  // a fixed limit below a slice: slices mapped anew
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
    }
#else
    (void)memory;
#endif
}

// After a read into fresh memory: freed memory that the heap still holds (from reads into recycled
// memory, or kept below other allocations) would serve the next read already mapped.
void releaseFreedMemory(Memory memory)
{
    if (memory == Memory::Fresh)
        TyxBlockMemory::releasedBlocks().releaseAll();
#if defined(__GLIBC__)
    if (memory == Memory::Fresh)
        malloc_trim(0);
#endif
}

void readThroughHandler()
{
    TyxMRCFileHandler handler;
    std::unique_ptr<TyxMRCData> read(handler.readMRCFile(series().file));
    benchmark::DoNotOptimize(read->GetChunkPointer(kNz - 1));
}

// The baseline: the whole file with one read, into memory of the same state as the handler's.
void readPlainlyInto(char* buffer)
{
    const Series& s = series();
    std::ifstream in(s.file, std::ios::binary);
    in.read(buffer, std::streamsize(s.bytes.size()));
    benchmark::DoNotOptimize(buffer);
}

void readPlainlyIntoFreshMemory()
{
    std::unique_ptr<char[]> buffer(new char[series().bytes.size()]);
    readPlainlyInto(buffer.get());
}

void readPlainlyIntoRecycledMemory()
{
    static std::vector<char> buffer(series().bytes.size(), 1);
    readPlainlyInto(buffer.data());
}

using Read = void (*)();
Read plainReadFor(Memory memory)
{
    return memory == Memory::Recycled ? readPlainlyIntoRecycledMemory : readPlainlyIntoFreshMemory;
}

void timeRead(benchmark::State& state, Memory memory, Read read)
{
    useMemory(memory);
    read();  // untimed: the recycled state needs one read to fill the heap
    releaseFreedMemory(memory);
    for (auto _ : state) {
        read();
        releaseFreedMemory(memory);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(series().bytes.size()));
}

void BM_WriteMRCFile(benchmark::State& state)
{
    Series& s = series();
    TyxMRCFileHandler handler;
    const std::string out = s.dir.file("written.mrc");
    for (auto _ : state)
        benchmark::DoNotOptimize(handler.writeMRCFile(s.data.get(), out));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.bytes.size()));
}
BENCHMARK(BM_WriteMRCFile)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes written with one call.
void BM_PlainWrite(benchmark::State& state)
{
    const Series& s = series();
    const std::string out = s.dir.file("plain.mrc");
    for (auto _ : state) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(s.bytes.data(), std::streamsize(s.bytes.size()));
        file.close();
        benchmark::DoNotOptimize(file.good());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

// The two reads alternated, every time kept: on a machine shared with other work the load changes
// between the benchmarks above, and the ratios of these fastest and median times are the steadier
// ones.
std::pair<std::vector<double>, std::vector<double>> alternatingMilliseconds(Memory memory, Read read, Read other,
                                                                             int rounds)
{
    std::pair<std::vector<double>, std::vector<double>> times;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const auto start = std::chrono::steady_clock::now();
            (k == 0 ? read : other)();
            releaseFreedMemory(memory);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (k == 0 ? times.first : times.second).push_back(ms);
        }
    }
    return times;
}

// What the reader's table of every value costs by itself: one slice, which stays in the cache,
// counted as often as the series has slices, so that no memory traffic is timed. The handler reads
// and counts every value; its ratio to the plain read cannot fall below (plain + this) / plain.
std::vector<double> countingMilliseconds(int rounds)
{
    const short* slice = series().data->GetChunkPointer(0);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        TyxValueTable<short> table;
        // Through the barrier: a length the compiler knows makes GCC unroll the loop into a warning.
        std::uint64_t length = std::uint64_t(kNx) * kNy;
        benchmark::DoNotOptimize(length);
        const auto start = std::chrono::steady_clock::now();
        for (unsigned int z = 0; z < kNz; ++z)
            table.add(slice, length);
        short lowest = 0, highest = 0;
        benchmark::DoNotOptimize(table.range(lowest, highest));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr Memory kMemories[] = {Memory::Recycled, Memory::Fresh};
    for (Memory memory : kMemories) {
        benchmark::RegisterBenchmark((std::string("BM_ReadMRCFile/") + nameOf(memory)).c_str(), timeRead, memory,
                                     readThroughHandler)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_PlainRead/") + nameOf(memory)).c_str(), timeRead, memory,
                                     plainReadFor(memory))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The reader's histogram writes its progress to standard output; the report keeps the console.
    std::ostream console(std::cout.rdbuf());
    std::ostringstream progress;
    std::cout.rdbuf(progress.rdbuf());
    RatioReporter reporter;
    reporter.SetOutputStream(&console);
    reporter.SetErrorStream(&console);
    series();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::pair<std::vector<double>, std::vector<double>> alternating[2];
    for (int m = 0; m < 2; ++m) {
        useMemory(kMemories[m]);
        readThroughHandler();  // the recycled state needs one read to fill the heap
        releaseFreedMemory(kMemories[m]);
        alternating[m] = alternatingMilliseconds(kMemories[m], readThroughHandler, plainReadFor(kMemories[m]), 7);
    }
    const std::vector<double> counting = countingMilliseconds(7);
    std::cout.rdbuf(console.rdbuf());

    auto ratio = [&](const std::string& slow, const std::string& plain) {
        const auto a = reporter.milliseconds.find(slow), b = reporter.milliseconds.find(plain);
        if (a == reporter.milliseconds.end() || b == reporter.milliseconds.end() || b->second <= 0.0)
            return;
        std::printf("%s %.2f ms, %s %.2f ms, ratio %.2f\n", slow.c_str(), a->second, plain.c_str(), b->second,
                    a->second / b->second);
    };
    std::printf("%u x %u x %u tilt series, %zu bytes:\n", kNx, kNy, kNz, series().bytes.size());
    for (Memory memory : kMemories)
        ratio(std::string("BM_ReadMRCFile/") + nameOf(memory), std::string("BM_PlainRead/") + nameOf(memory));
    ratio("BM_WriteMRCFile", "BM_PlainWrite");
    for (int m = 0; m < 2; ++m) {
        const std::vector<double>& handler = alternating[m].first;
        const std::vector<double>& plain = alternating[m].second;
        std::printf("alternating reads into %s memory, %zu each: handler fastest %.2f ms, median %.2f ms; plain "
                    "fastest %.2f ms, median %.2f ms; ratio fastest %.2f, median %.2f\n",
                    nameOf(kMemories[m]), handler.size(), fastestOf(handler), medianOf(handler), fastestOf(plain),
                    medianOf(plain), fastestOf(handler) / fastestOf(plain), medianOf(handler) / medianOf(plain));
    }
    const double plainRecycled = medianOf(alternating[0].second);
    std::printf("counting the values alone (one slice in the cache, counted %u times): fastest %.2f ms, median "
                "%.2f ms; the recycled read's ratio cannot fall below (plain + counting) / plain = %.2f\n",
                kNz, fastestOf(counting), medianOf(counting), (plainRecycled + medianOf(counting)) / plainRecycled);
    benchmark::Shutdown();
    return 0;
}
