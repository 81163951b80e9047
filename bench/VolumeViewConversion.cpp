// The 8-bit view that the 3D window opens on, made from a 512 x 512 x 444 volume, against one plain
// pass over the volume's voxels into a new byte buffer (the top byte of each voxel), timed in turns;
// prints the fastest and the median of each and their ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "BestSeconds.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"

namespace {

constexpr unsigned kWidth = 512, kDepth = 444;

// A reconstruction's value spread: a weak background and rare bright reflections.
std::unique_ptr<TyxMRCData> volume()
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(kWidth, kWidth, kDepth));
    std::uint32_t state = 99;
    for (unsigned c = 0; c < data->GetChunkCount(); ++c) {
        short* chunk = data->GetChunkPointer(c);
        for (unsigned p = 0; p < data->GetChunkSize(); ++p) {
            state = state * 1664525u + 1013904223u;
            chunk[p] = static_cast<short>((state >> 24) == 0 ? 9000 + (state & 0x3FFF) : (state >> 8) & 0x1FF);
        }
    }
    data->m_vostHist = new TyxHistogram<short>(data.get(), 256, std::vector<short>());
    data->m_vostHist->Update();
    return data;
}

std::int64_t plainPass(const TyxMRCData& data)
{
    const std::size_t chunkSize = data.GetChunkSize();
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[chunkSize * data.GetChunkCount()]);
    for (unsigned c = 0; c < data.GetChunkCount(); ++c) {
        const short* chunk = data.GetChunkPointer(c);
        unsigned char* out = bytes.get() + std::size_t(c) * chunkSize;
        for (std::size_t p = 0; p < chunkSize; ++p)
            out[p] = static_cast<unsigned char>(static_cast<std::uint16_t>(chunk[p]) >> 8);
    }
    benchmark::DoNotOptimize(bytes.get());
    return bytes[chunkSize / 2];
}

std::int64_t viewOf(const TyxMRCData& data)
{
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(data));
    return view->getHistogram()[0];
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The factory writes its window to standard output; the figures keep the console.
    std::ostream console(std::cout.rdbuf());
    std::ostringstream chatter;
    std::cout.rdbuf(chatter.rdbuf());
    const std::unique_ptr<TyxMRCData> data = volume();
    std::int64_t viewSink = 0, plainSink = 0;
    const auto [view, plain] = secondsInTurns([&] { return viewOf(*data); }, viewSink,
                                              [&] { return plainPass(*data); }, plainSink, 9);
    std::cout.rdbuf(console.rdbuf());
    const double fastestView = fastestOf(view);
    const double fastestPlain = fastestOf(plain);
    std::printf("8-bit view of %u x %u x %u voxels: fastest %.1f ms, median %.1f ms; plain pass fastest %.1f ms, "
                "median %.1f ms\n",
                kWidth, kWidth, kDepth, 1e3 * fastestView, 1e3 * medianOf(view), 1e3 * fastestPlain,
                1e3 * medianOf(plain));
    std::printf("ratio fastest %.2f, median %.2f (goal at most 2)\n",
                ratioTo(fastestView, fastestPlain, "the plain pass"),
                ratioTo(medianOf(view), medianOf(plain), "the plain pass"));
    benchmark::Shutdown();
    return 0;
}
