#include "tyxcore/datamodel/tyxarray/TyxPlotData.h"

#include <cmath>
#include <cstddef>
#include <iostream>
#include <utility>

namespace {

// Descending order with not-a-number last. For numbers this is a > b; without the NaN rule a
// NaN pivot would let the partition's scans run off the range.
bool ranksBefore(float a, float b)
{
    return !std::isnan(a) && (std::isnan(b) || a > b);
}

}  // namespace

TyxPlotData::TyxPlotData() : columns(1), name("no_name_specified"), columnCount(1) {}

void TyxPlotData::setColumnCount(unsigned int count)
{
    columnCount = count;
    for (unsigned int i = 1; i < count; ++i)
        columns.emplace_back();
}

void TyxPlotData::sortRows(unsigned int column)
{
    if (column >= columns.size()) {
        std::cout << "TyxPlotData::sortRows: no column " << column << " in the series " << name << std::endl;
        return;
    }
    const std::size_t rows = columns[0].size();
    for (const std::vector<float>& c : columns) {
        if (c.size() < rows) {
            std::cout << "TyxPlotData::sortRows: a column of the series " << name
                      << " is shorter than the first" << std::endl;
            return;
        }
    }
    if (rows > 1)
        quickSort(column, 0, rows - 1);
}

// Hoare partition with the first row's key as pivot; returns the split point j, so that
// [lo, j] and [j + 1, hi] are sorted apart.
std::size_t TyxPlotData::partition(unsigned int column, std::size_t lo, std::size_t hi)
{
    const std::vector<float>& key = columns[column];
    const float pivot = key[lo];
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(lo) - 1;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(hi) + 1;
    for (;;) {
        do {
            --j;
        } while (ranksBefore(pivot, key[static_cast<std::size_t>(j)]));
        do {
            ++i;
        } while (ranksBefore(key[static_cast<std::size_t>(i)], pivot));
        if (i >= j)
            return static_cast<std::size_t>(j);
        swapRows(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    }
}

void TyxPlotData::quickSort(unsigned int column, std::size_t lo, std::size_t hi)
{
    // The halves are independent, so recursing into the smaller one and looping over the larger
    // gives the same order as the plain recursion while bounding the depth by log2(rows).
    while (lo < hi) {
        const std::size_t split = partition(column, lo, hi);
        if (split - lo < hi - split) {
            quickSort(column, lo, split);
            lo = split + 1;
        } else {
            quickSort(column, split + 1, hi);
            hi = split;
        }
    }
}

void TyxPlotData::swapRows(std::size_t i, std::size_t j)
{
    for (std::vector<float>& c : columns)
        std::swap(c[i], c[j]);
}

bool TyxPlotData::normalizeColumn(unsigned int column, float low, float high)
{
    (void)low;
    if (column >= columns.size())
        return false;
    std::vector<float>& values = columns[column];
    float largest = 0.0f;
    for (float v : values) {
        if (v > largest)
            largest = v;
    }
    if (largest > 0.0f) {
        for (float& v : values)
            v = v / largest * high;
    }
    return true;
}
