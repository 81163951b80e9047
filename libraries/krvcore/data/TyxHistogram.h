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

// How often each value of a type of at most 16 bits occurs. A reader that fills an array counts its
// values here while each piece is still in the cache; the histogram then takes minimum, maximum and
// bins from the table instead of passing over the array again. An array holds at most 2^32 - 1
// elements, so the 32-bit counters cannot wrap while they count one array.
template <typename T>
class TyxValueTable {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 2,
                  "a table of every value needs a type of at most 16 bits");
    using Unsigned = std::make_unsigned_t<T>;
    static constexpr std::size_t kValues = std::size_t(1) << (8 * sizeof(T));
    // Neighbouring elements are counted in separate lanes: diffraction patterns repeat a few
    // background values, and one counter incremented back to back waits for its own last store.
    static constexpr std::size_t kLanes = 4;

public:
    TyxValueTable() : m_occurrences(kLanes * kValues, 0) {}

    void add(const T* run, std::uint64_t length)
    {
        std::uint32_t* lane0 = m_occurrences.data();
        std::uint32_t* lane1 = lane0 + kValues;
        std::uint32_t* lane2 = lane1 + kValues;
        std::uint32_t* lane3 = lane2 + kValues;
        const std::size_t n = static_cast<std::size_t>(length);
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            lane0[static_cast<Unsigned>(run[i])]++;
            lane1[static_cast<Unsigned>(run[i + 1])]++;
            lane2[static_cast<Unsigned>(run[i + 2])]++;
            lane3[static_cast<Unsigned>(run[i + 3])]++;
        }
        for (; i < n; ++i)
            lane0[static_cast<Unsigned>(run[i])]++;
    }

    // Calls visit(value, occurrences) for every value that occurs, from the lowest value up (table
    // index order is not value order for signed types).
    template <typename Visit>
    void forEachOccurring(Visit visit) const
    {
        for (std::size_t k = 0; k < kValues; ++k) {
            const T value =
                static_cast<T>(static_cast<long long>(std::numeric_limits<T>::min()) + static_cast<long long>(k));
            std::uint32_t n = 0;
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                n += m_occurrences[lane * kValues + static_cast<Unsigned>(value)];
            if (n != 0)
                visit(value, n);
        }
    }

    // The lowest and the highest value that occur; false when the table is empty.
    bool range(T& lowest, T& highest) const
    {
        bool found = false;
        forEachOccurring([&](T value, std::uint32_t) {
            if (!found)
                lowest = value;
            highest = value;
            found = true;
        });
        return found;
    }

private:
    std::vector<std::uint32_t> m_occurrences;  // kLanes tables of kValues counters
};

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
        if constexpr (kCountsValuesFirst) {
            if (data) {
                TyxValueTable<T> table;
                data->forEachRun([&](const T* run, std::uint64_t length) { table.add(run, length); });
                Update(table);
                return;
            }
        }
        printUpdateHeading();
        counts.assign(binCount, 0);
        UpdateMinMax();
        std::cout << "    Calculating Histogram\n";
        if (data && binCount > 0)
            countElementByElement();
        std::cout << "  TyxHistogram Update complete\n" << std::flush;
    }

    // Update for a caller that has counted the values of every element of the array into `table`
    // while it filled the array: the same minimum, maximum, counts and output, without another pass.
    // bins = the bin count; counts_ = a new array of the bin counts in order, owned by the caller.
    void copyCounts(int& bins, int*& counts_) const
    {
        bins = static_cast<int>(binCount);
        counts_ = new int[binCount];
        for (unsigned int i = 0; i < binCount; ++i)
            counts_[i] = i < counts.size() ? counts[i] : 0;
    }

    void Update(const TyxValueTable<T>& table)
    {
        printUpdateHeading();
        counts.assign(binCount, 0);
        updateThroughValueTable(table);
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

    void printUpdateHeading() const
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "  TyxHistogram Update\n"
             << "    Excluded values:\n";
        for (const T& v : excludedValues)
            text << "    " << +v << '\n';
        std::cout << text.str() << std::flush;
    }

    // Minimum, maximum and the bins from the occurrences of the values; each value that occurs goes
    // through the same bin formula as in the element-by-element count. When no value qualifies, the
    // array's own search gives minimum, maximum and its warnings.
    void updateThroughValueTable(const TyxValueTable<T>& table)
    {
        bool found = false;
        table.forEachOccurring([&](T value, std::uint32_t) {
            if (isExcluded(value))
                return;
            if (!found)
                minimum = value;
            maximum = value;
            found = true;
        });
        if (!found) {
            UpdateMinMax();
            std::cout << "    Calculating Histogram\n";
            return;
        }
        printMinMax();
        std::cout << "    Calculating Histogram\n";
        if (binCount == 0)
            return;
        table.forEachOccurring([&](T value, std::uint32_t occurrences) {
            if (isExcluded(value))
                return;
            int& counter = counts[binOf(positionOf(value))];
            counter = static_cast<int>(static_cast<std::uint32_t>(counter) + occurrences);
        });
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
