// The cell-determination driver of one data set, and the plots that help choose its clustering parameters.
#pragma once

#include <string>
#include <vector>

#include "shell/AnalysisServices.h"
#include "tyxcore/progress/TyxProgress.h"

class CalculateCellAlgorithm;
class KRVLogger;
class MRCDataHandler;
class Parameter;
class UiInstanceHandler;
class UnitCell;

// Runs steps two to six of the cell determination on the reflections stored with a data set,
// reusing the difference vectors and clusters stored with it while their options are unchanged,
// and stores every new intermediate result back in the registry. Reports through the progress
// protocol (six stages of kStageSteps steps each, the stages of the difference vectors and the
// clustering moving through theirs as their loops go), the logger and standard output; opens no
// window of its own except the gnuplot windows of the parameter plots.
class CalculateCell : public AnalysisServices::CellDeterminationDriver {
public:
    using DiffVectorGrid = AnalysisServices::DiffVectorGrid;
    using ClusterList = AnalysisServices::ClusterList;
    using NoisePointList = AnalysisServices::NoisePointList;

    static constexpr int kStages = 6;
    static constexpr int kStageSteps = 1000;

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
    // Passes the steps that a stage of the algorithm reports from inside its loops on as the
    // driver's own, within the stage's span of steps.
    class StageRelay : public TyxProgressObserver {
    public:
        explicit StageRelay(CalculateCell& driver) : m_driver(driver) {}
        void updateStep(int step) override;
        void logMessage(const char*, Tyx::MessageType) override {}

    private:
        CalculateCell& m_driver;
    };

    // Ends a failed run: progress to its last step, no cell.
    UnitCell* fail();
    // The start of stage (0 to kStages; kStages is the end), reported unless passed already.
    void reachStage(int stage);
    // Reports the step when it lies beyond every step reported so far.
    void moveTo(int step);

    StageRelay m_relay{*this};
    int m_stage = 0;
    int m_lastStep = -1;

    MRCDataHandler* m_registry;
    CalculateCellAlgorithm* m_algorithm;
    KRVLogger* m_logger;
};
