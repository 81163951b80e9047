// One gnuplot plot: a title and copies of its data series, in drawing order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxPlotData.h"

class TYX_EXPORT TyxPlot {
public:
    explicit TyxPlot(std::string title) : title(std::move(title)) {}

    std::vector<TyxPlotData> data;
    std::string title;
};
