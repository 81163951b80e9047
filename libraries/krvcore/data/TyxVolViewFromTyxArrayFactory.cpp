#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>

#include "krvcore/data/TyxMRCData.h"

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
    std::int64_t histogram[TyxVolumeView::kHistogramBins] = {};

    const double low = truncatedToShort(lo);
    const double high = truncatedToShort(hi);
    const double newMinimum = truncatedToShort(m_newMinimum);
    const double newMaximum = truncatedToShort(m_newMaximum);
    const double range = high - low;
    for (std::size_t c = 0; c < chunkCount; ++c) {
        const short* chunk = data.GetChunkPointer(unsigned(c));
        unsigned char* out = buffer.get() + c * chunkSize;
        for (std::size_t p = 0; p < chunkSize; ++p) {
            const double v = chunk[p];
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
            const auto byte = static_cast<unsigned char>(truncatedToShort(value) & 0xFF);
            out[p] = byte;
            ++histogram[byte];
        }
    }
    auto* view = new TyxMRCVolumeView(buffer.get(), histogram, int(data.GetDimSize(0)), int(data.GetDimSize(1)),
                                      int(data.GetDimSize(2)));
    std::cout << "<< TyxVolViewFromTyxArrayFactory::map() " << '\n' << std::flush;
    return view;
}
