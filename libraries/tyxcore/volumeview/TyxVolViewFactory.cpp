/*
 * Rescales float voxels to bytes and counts those bytes in a histogram for the view. The map
 * overloads differ in how they get the window: two derive it from the data and hand it to the one
 * with lo and hi, which does the scaling. That call is virtual, so an override of it also changes
 * the other two.
 */
#include "tyxcore/volumeview/TyxVolViewFactory.h"

#include <cmath>
#include <cstddef>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>

TyxVolViewFactory::~TyxVolViewFactory() = default;

TyxVolumeView* TyxVolViewFactory::makeView(const unsigned char* data, const std::int64_t* histogram, int width,
                                           int height, int depth)
{
    return new TyxVolumeView(data, histogram, width, height, depth);
}

void TyxVolViewFactory::reportRange(const char* who, double lo, double hi, double newMinimum, double newMaximum)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << who << "::map() : old Range (" << float(lo) << " - " << float(hi) << ")"
         << " to new range (" << float(newMinimum) << " - " << float(newMaximum) << ")" << '\n';
    std::cout << text.str() << std::flush;
}

TyxVolumeView* TyxVolViewFactory::map(const TyxVolumeData& data) const
{
    return map(data, data.getMinimum(), data.getMaximum());
}

TyxVolumeView* TyxVolViewFactory::map(const TyxVolumeData& data, float lo, float hi) const
{
    const std::int64_t size = data.getSize();
    // The buffer is freed when map returns or throws, so the view must not keep this pointer.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<std::size_t>(size)]);
    std::int64_t histogram[TyxVolumeView::kHistogramBins] = {};
    reportRange("TyxVolViewFactory", lo, hi, m_newMinimum, m_newMaximum);

    const long double low = lo;
    const long double high = hi;
    const long double range = high - low;
    const float* voxels = data.getData();
    for (std::int64_t i = 0; i < size; ++i) {
        const long double v = voxels[i];
        // A window without width keeps this value, which also avoids a division by zero.
        float value = m_newMinimum;
        if (range != 0.0L) {
            // For a window of 100 to 300, a voxel of 150 gives 50 / 200 * 255 = 63.75, rounded
            // below to byte 64.
            long double scaled = (v - low) / range * m_newMaximum;
            if (m_newMinimum != 0.0f)
                scaled += (high - v) / range * m_newMinimum;
            value = static_cast<float>(scaled);
        }
        // Not-a-number (a voxel, or an infinite window) has no place on the scale.
        if (std::isnan(value) || value < m_newMinimum)
            value = m_newMinimum;
        if (value > m_newMaximum)
            value = m_newMaximum;
        const auto byte = static_cast<unsigned char>(static_cast<int>(std::floor(double(value) + 0.5)) & 0xFF);
        buffer[i] = byte;
        ++histogram[byte];
    }
    return makeView(buffer.get(), histogram, data.getWidth(), data.getHeight(), data.getDepth());
}

TyxVolumeView* TyxVolViewFactory::map(const TyxVolumeData& data, int percent) const
{
    const float minimum = data.getMinimum();
    const float maximum = data.getMaximum();
    // Stays in force without a histogram or voxels, or when no bin's share exceeds percent.
    float bound = static_cast<float>(std::floor(double(maximum) + 0.5));
    const std::int64_t* counts = data.getHistogram();
    const int bins = data.getBinCount();
    const std::int64_t size = data.getSize();
    if (counts && size > 0) {
        std::int64_t sum = 0;
        for (int bin = 0; bin < bins; ++bin) {
            sum += counts[bin];
            // The running share is rounded to whole per cents and must exceed percent. With values
            // 0 to 1000, 100 bins and percent 95, a share of 96 first reached in bin 94 gives 0 +
            // 95 * 1000 / 100 = 950.
            const double share = std::floor(double(sum) / double(size) * 100.0 + 0.5);
            if (share > percent) {
                bound = minimum + float(bin + 1) * (maximum - minimum) / float(bins);
                break;
            }
        }
    }
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "upper bound: " << bound << '\n';
    std::cout << text.str() << std::flush;
    return map(data, minimum, bound);
}
