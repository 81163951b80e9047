#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <utility>

#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/datamodel/tyxarray/BlockMemory.h"

namespace {
// Truncation toward zero to a 16-bit integer; values beyond its range saturate and a value that is
// not a number becomes 0, so that no window makes the conversion undefined.
short truncatedToShort(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -32768.0)
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return static_cast<short>(v);
}
}  // namespace

std::array<std::uint8_t, 65536> TyxVolViewFromTyxArrayFactory::byteTable(double lo, double hi, double newMinimum_,
                                                                         double newMaximum_)
{
    const double low = truncatedToShort(lo);
    const double high = truncatedToShort(hi);
    const double newMinimum = truncatedToShort(newMinimum_);
    const double newMaximum = truncatedToShort(newMaximum_);
    const double range = high - low;
    std::array<std::uint8_t, 65536> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        const double v = static_cast<short>(static_cast<std::uint16_t>(k));
        double value = newMinimum;
        if (range != 0.0) {
            value = (v - low) / range * newMaximum;
            if (newMinimum != 0.0)
                value += (high - v) / range * newMinimum;
        }
        // Clamped before the truncation: a value beyond 16 bits would otherwise wrap into the range.
        if (value < newMinimum)
            value = newMinimum;
        if (value > newMaximum)
            value = newMaximum;
        table[k] = static_cast<std::uint8_t>(truncatedToShort(value) & 0xFF);
    }
    return table;
}

TyxVolViewFromTyxArrayFactory::~TyxVolViewFromTyxArrayFactory() = default;

TyxMRCVolumeView* TyxVolViewFromTyxArrayFactory::map(const TyxMRCData& data) const
{
    float lo = 0.0f;
    float hi = 32000.0f;
    if (data.m_vostHist) {
        lo = data.m_vostHist->minimum;
        hi = data.m_vostHist->maximum;
    } else {
        std::cout << "WARNING: data.m_vostHist == 0!!!" << '\n' << std::flush;
    }
    return map(data, lo, hi);
}

TyxMRCVolumeView* TyxVolViewFromTyxArrayFactory::map(const TyxMRCData& data, float lo, float hi) const
{
    std::cout << ">> TyxVolViewFromTyxArrayFactory::map() " << '\n' << std::flush;
    reportRange("TyxVolViewFromTyxArrayFactory", lo, hi, m_newMinimum, m_newMaximum);

    const std::size_t chunkSize = data.GetChunkSize();
    const std::size_t chunkCount = data.GetChunkCount();
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize * chunkCount]);
    // A hundred megabytes for a 512-wide volume, written once right after it is allocated: with
    // 4 KiB pages some thirty thousand page faults, each costly under a hypervisor, which cost the
    // 3D window's opening more than the conversion itself.
    TyxBlockMemory::offerHugePages(buffer.get(), chunkSize * chunkCount);
    std::int64_t histogram[TyxVolumeView::kHistogramBins] = {};

    const std::array<std::uint8_t, 65536> table = byteTable(lo, hi, m_newMinimum, m_newMaximum);
    const std::uint8_t* byteOf = table.data();
    // Neighbouring voxels are counted in separate lanes: a volume is mostly one background byte,
    // and one counter incremented back to back waits for its own last store.
    constexpr std::size_t kLanes = 4;
    std::int64_t lanes[kLanes][TyxVolumeView::kHistogramBins] = {};
    for (std::size_t c = 0; c < chunkCount; ++c) {
        const short* chunk = data.GetChunkPointer(unsigned(c));
        unsigned char* out = buffer.get() + c * chunkSize;
        std::size_t p = 0;
        for (; p + kLanes <= chunkSize; p += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                const std::uint8_t byte = byteOf[static_cast<std::uint16_t>(chunk[p + k])];
                out[p + k] = byte;
                ++lanes[k][byte];
            }
        }
        for (; p < chunkSize; ++p) {
            const std::uint8_t byte = byteOf[static_cast<std::uint16_t>(chunk[p])];
            out[p] = byte;
            ++lanes[0][byte];
        }
    }
    for (std::size_t b = 0; b < TyxVolumeView::kHistogramBins; ++b)
        for (std::size_t k = 0; k < kLanes; ++k)
            histogram[b] += lanes[k][b];
    auto* view = new TyxMRCVolumeView(std::move(buffer), histogram, int(data.GetDimSize(0)), int(data.GetDimSize(1)),
                                      int(data.GetDimSize(2)));
    std::cout << "<< TyxVolViewFromTyxArrayFactory::map() " << '\n' << std::flush;
    return view;
}
