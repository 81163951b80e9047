// Value histogram of an array: equal bins between its smallest and largest value, excluded values left out.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

// The fields are read directly by the view factory, the 3D viewer and the histogram display.
// minimum and maximum are valid after the first Update.
template <typename T>
class KRV_EXPORT TyxHistogram {
public:
    TyxArray<T>* data;  // not owned
    T minimum;
    T maximum;
    unsigned int binCount;
    std::vector<int> counts;
    std::vector<T> excludedValues;

    TyxHistogram(TyxArray<T>* data_, unsigned int binCount_, std::vector<T> excluded)
        : data(data_), binCount(binCount_), counts(binCount_, 0), excludedValues(std::move(excluded))
    {
    }

    bool isExcluded(T value) const
    {
        for (const T& v : excludedValues)
            if (v == value)
                return true;
        return false;
    }

    void UpdateMinMax()
    {
        if (!data)
            return;
        minimum = data->GetMinValue(excludedValues);
        maximum = data->GetMaxValue(excludedValues);
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "    Minimum: " << +minimum << "  Maximum: " << +maximum << '\n';
        std::cout << text.str() << std::flush;
    }

    void Update()
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "  TyxHistogram Update\n"
             << "    Excluded values:\n";
        for (const T& v : excludedValues)
            text << "    " << +v << '\n';
        std::cout << text.str() << std::flush;

        counts.assign(binCount, 0);
        UpdateMinMax();
        std::cout << "    Calculating Histogram\n";
        if (data && binCount > 0) {
            // Every element once, chunk by chunk (in the slice layout of a data set: element p of
            // slice s). A constant array (minimum = maximum) puts everything into bin 0.
            const double range = double(maximum) - double(minimum);
            const double lastBin = double(binCount - 1);
            data->forEachRun([&](const T* run, std::uint64_t length) {
                for (std::uint64_t i = 0; i < length; ++i) {
                    if (isExcluded(run[i]))
                        continue;
                    const double position = range > 0.0 ? (double(run[i]) - double(minimum)) * lastBin / range : 0.0;
                    counts[binOf(position)]++;
                }
            });
        }
        std::cout << "  TyxHistogram Update complete\n" << std::flush;
    }

private:
    // Rounds half up; minimum <= v <= maximum keeps the bin inside, the clamp only guards the table.
    std::size_t binOf(double position) const
    {
        const double rounded = std::floor(position + 0.5);
        if (!(rounded > 0.0))
            return 0;
        if (rounded >= double(binCount - 1))
            return binCount - 1;
        return static_cast<std::size_t>(rounded);
    }
};
