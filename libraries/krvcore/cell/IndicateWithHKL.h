// Indexing of reflections with the Miller indices of a cell, and the pictures that evaluate it.
#pragma once

#include <string>
#include <vector>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/TyxExport.h"

class TyxMRCData;

// The lattice point (h, k, l) lies at origin + h·a + k·b + l·c with the first two components
// of the cell's vectors exchanged: a cell's components are (x, y, z) where a reflection's
// centre is (y, x, z). The plots are written under fixed names into the working directory
// and drawn there by gnuplot.
class KRV_EXPORT IndicateWithHKL {
public:
    // Gives every reflection the indices of its nearest lattice point when each fractional
    // index lies within `tolerance` of its integer (inclusive), else the not-indexed marker.
    // The indices are those of the cell given, which stays as it was: a cell that is not
    // primitive is searched in its primitive cell (so that only lattice points are found) and
    // each result is taken over into the cell given; a point without integer indices there
    // (a centring point of a real cell) is not indexed. The eight
    // lists receive |δ|, |δ0|, |δ1|, |δ2| of the indexed (first four) and of the other
    // reflections (last four), δ being the offset from the nearest lattice point in pixels.
    // `data` is not read. Returns 0, or -1 when reflections, cell or a list is null or the
    // cell's base cannot be inverted (the indices are reset already then).
    static int indicate(TyxMRCData* data, UnitCell* cell, ReflexVector* reflections, double* const origin,
                        int centreCode, double tolerance, double* seconds,
                        std::vector<double>* indexedDistance, std::vector<double>* indexedDeviation0,
                        std::vector<double>* indexedDeviation1, std::vector<double>* indexedDeviation2,
                        std::vector<double>* rejectedDistance, std::vector<double>* rejectedDeviation0,
                        std::vector<double>* rejectedDeviation1, std::vector<double>* rejectedDeviation2);

    // The share of indexed reflections by reflection size: "indicateEvaluation.dat/.plt/.png".
    // Returns false, with a log message, when a file cannot be written or gnuplot fails;
    // a null list writes nothing.
    // Each of the three plots removes its earlier picture first. With scriptToDraw, gnuplot is not
    // run: the data and the script are written and the script's name is put there, for a caller
    // that has gnuplot draw while it goes on (GnuplotRunner::startRun).
    static bool generateEvaluationPlot(ReflexVector* reflections, std::string* scriptToDraw = nullptr);
    // Histograms in one-pixel bins (at most 15; a negative count is taken as 0) of the
    // distances of indexed and other reflections, in percent of reflectionCount:
    // "hklPlot.dat/.plt/.png". cell and tolerance are not read.
    static bool generateHKLplot(UnitCell* cell, double tolerance, int reflectionCount, int binCount,
                                std::vector<double>* indexedValues, std::vector<double>* rejectedValues,
                                std::string* scriptToDraw = nullptr);
    // The same for one offset component: index 1, 2, 3 writes the "hPlot", "kPlot", "lPlot"
    // files; any other index writes nothing and returns false.
    static bool generatePlotOfOne(UnitCell* cell, int index, double tolerance, int reflectionCount, int binCount,
                                  std::vector<double>* indexedValues, std::vector<double>* rejectedValues,
                                  std::string* scriptToDraw = nullptr);
};
