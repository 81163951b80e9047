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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCFileHandler.h"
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

void readThroughHandler()
{
    TyxMRCFileHandler handler;
    std::unique_ptr<TyxMRCData> read(handler.readMRCFile(series().file));
    benchmark::DoNotOptimize(read->GetChunkPointer(kNz - 1));
}

// The baseline: the whole file into freshly allocated memory with one read, as any reader must.
void readPlainly()
{
    const Series& s = series();
    std::unique_ptr<char[]> buffer(new char[s.bytes.size()]);
    std::ifstream in(s.file, std::ios::binary);
    in.read(buffer.get(), std::streamsize(s.bytes.size()));
    benchmark::DoNotOptimize(buffer.get());
}

void BM_ReadMRCFile(benchmark::State& state)
{
    const Series& s = series();
    for (auto _ : state)
        readThroughHandler();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.bytes.size()));
}
BENCHMARK(BM_ReadMRCFile)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    const Series& s = series();
    for (auto _ : state)
        readPlainly();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.bytes.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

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

// The two reads alternated, the fastest of each kept: on a machine shared with other work the load
// changes between the two benchmarks above, and the ratio of these minima is the steadier one.
double fastestMilliseconds(void (*read)(), double& fastestOther, void (*other)(), int rounds)
{
    double fastest = 1e300;
    fastestOther = 1e300;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const auto start = std::chrono::steady_clock::now();
            (k == 0 ? read : other)();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            double& best = k == 0 ? fastest : fastestOther;
            best = std::min(best, ms);
        }
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv)
{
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
    double plain = 0.0;
    const double handler = fastestMilliseconds(readThroughHandler, plain, readPlainly, 5);
    std::cout.rdbuf(console.rdbuf());

    auto ratio = [&](const char* slow, const char* plain) {
        const auto a = reporter.milliseconds.find(slow), b = reporter.milliseconds.find(plain);
        if (a == reporter.milliseconds.end() || b == reporter.milliseconds.end() || b->second <= 0.0)
            return;
        std::printf("%s %.2f ms, %s %.2f ms, ratio %.2f\n", slow, a->second, plain, b->second, a->second / b->second);
    };
    std::printf("%u x %u x %u tilt series, %zu bytes:\n", kNx, kNy, kNz, series().bytes.size());
    ratio("BM_ReadMRCFile", "BM_PlainRead");
    ratio("BM_WriteMRCFile", "BM_PlainWrite");
    std::printf("alternating reads, fastest of 5: handler %.2f ms, plain %.2f ms, ratio %.2f\n", handler, plain,
                handler / plain);
    benchmark::Shutdown();
    return 0;
}
