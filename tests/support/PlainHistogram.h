// The value histogram counted the plain way, element by element, as the reference for the faster counts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct PlainHistogram {
    short minimum = 0;
    short maximum = 0;
    std::vector<int> counts;

    // Minimum and maximum of the values that are not excluded; the bin of v is round-half-up of
    // (v - min) * (bins - 1) / (max - min), and everything goes into bin 0 when min = max.
    PlainHistogram(const std::vector<short>& values, const std::vector<short>& excluded, unsigned int bins)
        : counts(bins, 0)
    {
        auto isExcluded = [&](short v) { return std::find(excluded.begin(), excluded.end(), v) != excluded.end(); };
        bool any = false;
        for (short v : values)
            if (!isExcluded(v)) {
                minimum = any ? std::min(minimum, v) : v;
                maximum = any ? std::max(maximum, v) : v;
                any = true;
            }
        for (short v : values)
            if (!isExcluded(v)) {
                const double q =
                    maximum == minimum ? 0.0 : (double(v) - minimum) * (bins - 1) / (double(maximum) - minimum);
                counts[std::size_t(std::floor(q + 0.5))]++;
            }
    }
};
