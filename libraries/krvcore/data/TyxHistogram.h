// Value histogram of an array: equal bins between its smallest and largest value, excluded values left out.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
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
        printMinMax();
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
        if constexpr (kCountsValuesFirst) {
            if (data && binCount > 0) {
                updateThroughValueTable();
                std::cout << "  TyxHistogram Update complete\n" << std::flush;
                return;
            }
        }
        UpdateMinMax();
        std::cout << "    Calculating Histogram\n";
        if (data && binCount > 0)
            countElementByElement();
        std::cout << "  TyxHistogram Update complete\n" << std::flush;
    }

private:
    // Types of at most 16 bits are counted value by value first: one tight pass over the array, then
    // minimum, maximum and the bin formula once per value that occurs. The results are those of the
    // element-by-element count after the array's own minimum and maximum search.
    static constexpr bool kCountsValuesFirst =
        std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 2;

    // A constant array (minimum = maximum) puts everything into bin 0.
    double positionOf(T value) const
    {
        const double range = double(maximum) - double(minimum);
        return range > 0.0 ? (double(value) - double(minimum)) * double(binCount - 1) / range : 0.0;
    }

    // Every element once, chunk by chunk (in the slice layout of a data set: element p of slice s).
    void countElementByElement()
    {
        data->forEachRun([&](const T* run, std::uint64_t length) {
            for (std::uint64_t i = 0; i < length; ++i)
                if (!isExcluded(run[i]))
                    counts[binOf(positionOf(run[i]))]++;
        });
    }

    void printMinMax() const
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "    Minimum: " << +minimum << "  Maximum: " << +maximum << '\n';
        std::cout << text.str() << std::flush;
    }

    // One pass over the array counts every value; minimum, maximum and the bins then come from the
    // table (when no value qualifies, the array's own search gives minimum, maximum and warnings).
    void updateThroughValueTable()
    {
        using Unsigned = std::make_unsigned_t<T>;
        constexpr std::size_t kValues = std::size_t(1) << (8 * sizeof(T));
        std::vector<std::uint32_t> occurrences(kValues, 0);
        data->forEachRun([&](const T* run, std::uint64_t length) {
            for (std::uint64_t i = 0; i < length; ++i)
                occurrences[static_cast<Unsigned>(run[i])]++;
        });
        // Table index order is not value order for signed types: walk the values from the lowest.
        auto valueAt = [](std::size_t k) {
            return static_cast<T>(static_cast<long long>(std::numeric_limits<T>::min()) + static_cast<long long>(k));
        };
        auto occurring = [&](T value) { return occurrences[static_cast<Unsigned>(value)] != 0 && !isExcluded(value); };
        bool found = false;
        for (std::size_t k = 0; k < kValues; ++k) {
            const T value = valueAt(k);
            if (!occurring(value))
                continue;
            if (!found)
                minimum = value;
            maximum = value;
            found = true;
        }
        if (!found) {
            UpdateMinMax();
            std::cout << "    Calculating Histogram\n";
            return;
        }
        printMinMax();
        std::cout << "    Calculating Histogram\n";
        for (std::size_t k = 0; k < kValues; ++k) {
            const T value = valueAt(k);
            if (!occurring(value))
                continue;
            int& counter = counts[binOf(positionOf(value))];
            counter = static_cast<int>(static_cast<std::uint32_t>(counter) + occurrences[static_cast<Unsigned>(value)]);
        }
    }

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
