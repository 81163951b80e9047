// A plot's data series made of the given columns, under a name ("" leaves it unnamed).
#pragma once

#include <string>
#include <vector>

#include "tyxcore/datamodel/tyxarray/TyxPlotData.h"

inline TyxPlotData plotSeries(const std::string& name, const std::vector<std::vector<float>>& columns)
{
    TyxPlotData s;
    s.setColumnCount(static_cast<unsigned int>(columns.size()));
    s.columns = columns;
    s.name = name;
    return s;
}
