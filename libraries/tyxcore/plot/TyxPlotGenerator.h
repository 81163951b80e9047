// Writer of gnuplot data files and scripts for plots of data series; it never runs gnuplot.
#pragma once

#include <string>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/plot/TyxPlot.h"

// Every file name is folder + name: the folder is put in front unchanged, so it ends with its
// separator, or is empty for the working directory. The scripts name their data files without
// the folder, so gnuplot runs in the folder that holds them.
class TYX_EXPORT TyxPlotGenerator {
public:
    TyxPlotGenerator() = default;

    // logID from the local time as year-month-day_hour-minute-second, no leading zeros.
    void setLogID();
    // The data files of every series (ID_name.dat) and the plot's script (ID_title.plt). A file
    // that cannot be opened or written ends the call with "Fehler beim Schreiben" on standard
    // output and leaves a previous file of its name as it was; the result says whether every file
    // was written.
    bool genPlot(TyxPlot plot, std::string folder);
    // setLogID, every plot, then the EPS driver (ID_makeEps.plt), the PPM driver
    // (plot_makePPM.plt) and the loader (ID_stat.plt). With no plots nothing is written.
    bool genPlots(std::string folder);

    std::vector<TyxPlot> plots;
    std::string logID = "not_specified";
    bool makeEps = true;
    bool makePPM = true;

private:
    static std::string lowerCase(std::string text);
    static std::string strip(std::string text);
};
