// One data series of a gnuplot plot: a named table of float columns, one row per data point.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tyxcore/TyxExport.h"

// Column j holds coordinate j of every data point; the row count is the length of column 0.
// A columnCount above 2 marks a 3D series, which the plot writer draws as a point cloud.
class TYX_EXPORT TyxPlotData {
public:
    TyxPlotData();

    // Stores count and appends count - 1 empty columns: on a new series, exactly count columns.
    void setColumnCount(unsigned int count);
    // Rows in descending order of the given column, all columns permuted alike; rows with equal
    // keys keep no particular order. Not-a-number keys go last. A column out of range, or a
    // column shorter than column 0, leaves the series unchanged (and says so on standard output).
    void sortRows(unsigned int column);
    // Scales the column so that its largest value becomes high. False, nothing changed, for a
    // column out of range. A column without a value above 0 is left as it is. low is not used.
    bool normalizeColumn(unsigned int column, float low, float high);

    std::vector<std::vector<float>> columns;
    std::string name;
    unsigned int columnCount;

private:
    std::size_t partition(unsigned int column, std::size_t lo, std::size_t hi);
    void quickSort(unsigned int column, std::size_t lo, std::size_t hi);
    void swapRows(std::size_t i, std::size_t j);
};
