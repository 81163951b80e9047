// The cell-determination driver of one data set, and the plots that help choose its clustering parameters.
#pragma once

#include <string>
#include <vector>

#include "shell/AnalysisServices.h"

class CalculateCellAlgorithm;
class KRVLogger;
class MRCDataHandler;
class Parameter;
class UiInstanceHandler;
class UnitCell;

// Runs steps two to six of the cell determination on the reflections stored with a data set,
// reusing the difference vectors and clusters stored with it while their options are unchanged,
// and stores every new intermediate result back in the registry. Reports through the progress
// protocol (six steps), the logger and standard output; opens no window of its own except the
// gnuplot windows of the parameter plots.
class CalculateCell : public AnalysisServices::CellDeterminationDriver {
public:
    using DiffVectorGrid = AnalysisServices::DiffVectorGrid;
    using ClusterList = AnalysisServices::ClusterList;
    using NoisePointList = AnalysisServices::NoisePointList;

    CalculateCell();
    ~CalculateCell() override;
    CalculateCell(const CalculateCell&) = delete;
    CalculateCell& operator=(const CalculateCell&) = delete;

    // The found cell (reciprocal, primitive, aP, the data set's pixel size) in the cell frame,
    // owned by the caller, or null when the determination failed. seconds receives the total
    // time only when a cell is returned. The hub is not used. Also writes "currentCell.cell"
    // (the cell) and "currentCellref.cell" (the reduced and refined vectors) into the working
    // directory.
    UnitCell* determineCell(UiInstanceHandler* hub, int handle, double* seconds) override;

    // The plots that the record's display flags ask for, one gnuplot window each.
    void createParameterPlots(DiffVectorGrid* diffVectors, ClusterList* clusters, Parameter* parameter) override;
    // For every difference vector the distance to its k-th nearest neighbour, sorted.
    void createEpsPlot(DiffVectorGrid* diffVectors, int k);
    // For every difference vector the number of difference vectors within r, sorted.
    void createMinPtsPlot(DiffVectorGrid* diffVectors, double r);
    // The sorted numbers of points of the clusters.
    void createClusterSizePlot(ClusterList* clusters);

private:
    // Ends a failed run: progress to its last step, no cell.
    UnitCell* fail();

    MRCDataHandler* m_registry;
    CalculateCellAlgorithm* m_algorithm;
    KRVLogger* m_logger;
};
