// The analysis front ends as the shell creates them: cell driver, FFT search, option dialogs, cell editor, viewers.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/progress/TyxProgress.h"

class AppInterface;
class KRVLogger;
class MRCDataHandler;
class Parameter;
class QDialog;
class QWidget;
class ReflexVector;
class TiltAxisCommands;
class UiInstanceHandler;
class UnitCell;

// The shell may not include the analysis front ends; it reaches them through this factory, which
// they implement and the program installs. Each window interface below is implemented by the window
// class itself: widget() returns that same object, and deleting the widget deletes the window.
class AnalysisServices {
public:
    using ClusterList = std::vector<Cluster<Point<double>>*>;
    using NoisePointList = std::vector<ClusterPoint<double>*>;
    using DiffVectorGrid = CubicGrid<ClusterPoint<double>>;

    // The cell-determination driver; its caller registers as progress observer and deletes it.
    class CellDeterminationDriver : public TyxProgressObservable {
    public:
        virtual ~CellDeterminationDriver() = default;
        // Runs the cell determination for the handle's data set, stores difference vectors, clusters
        // and noise points in the registry and returns the found cell (owned by the caller) or null.
        virtual UnitCell* determineCell(UiInstanceHandler* hub, int handle, double* seconds) = 0;
        // Writes and opens the parameter plots that the record's display flags ask for.
        virtual void createParameterPlots(DiffVectorGrid* diffVectors, ClusterList* clusters, Parameter* parameter) = 0;
    };

    // The two-tab cell editor of a data set. Its window title, the handle followed by
    // ": edit / change cell informations", titles its dock. The window class also declares the Qt
    // signal fireSaveCell(uint,int,UnitCell*), which the hub connects to SetCell.
    class CellEditor {
    public:
        virtual ~CellEditor() = default;
        virtual QWidget* widget() = 0;
        // Refreshes and shows the tab of the cell number when it is below 2.
        virtual void updateSpace(int cellNumber, UnitCell* cell) = 0;
    };

    // The difference-vector space viewer; it points into the registry's clusters and noise points.
    class DiffVectorViewer {
    public:
        virtual ~DiffVectorViewer() = default;
        virtual QWidget* widget() = 0;
        // Reloads the current cell of its data set.
        virtual void updateCellFromOutside() = 0;
    };

    // The HKL comparison viewer.
    class ComparisonViewer {
    public:
        virtual ~ComparisonViewer() = default;
        virtual QWidget* widget() = 0;
        virtual void setLogger(KRVLogger* logger) = 0;
    };

    AnalysisServices() = default;
    AnalysisServices(const AnalysisServices&) = delete;
    AnalysisServices& operator=(const AnalysisServices&) = delete;
    virtual ~AnalysisServices() = default;

    // Each creator returns a new object owned by the caller, or null when none could be made.
    virtual CellDeterminationDriver* createCalculateCell() = 0;
    // Searches three lattice directions by FFT and sets them as the base vectors of the cell; its
    // files go into the folder.
    virtual void fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreCode,
                             const std::string& folder) = 0;
    // The peak of the FFT spectrum of the reflection centres projected on the direction; with plots
    // on, its plot files are named after name.
    virtual double fftMaximumAlongDirection(ReflexVector* reflections, const double* direction, double resolution,
                                            int centreCode, bool plots, std::string name, double scale) = 0;
    virtual CellEditor* createChangeCellUiInstance(QWidget* parent, unsigned int handle) = 0;
    // The viewer copies the cell.
    virtual DiffVectorViewer* createDiffVectorViewerWidget(UiInstanceHandler* hub, int handle, ClusterList* clusters,
                                                           UnitCell* cell, NoisePointList* noisePoints,
                                                           QWidget* parent) = 0;
    // Modal dialogs that edit the given record; the caller runs and then destroys them.
    virtual QDialog* createDetectCellParameterWidget(QWidget* parent, Parameter* parameter) = 0;
    virtual QDialog* createFindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent,
                                                       Parameter* parameter) = 0;
    virtual QDialog* createVisualizationOptionsWidget(QWidget* parent, Parameter* parameter) = 0;
    // Non-modal windows: the caller shows them and does not wait.
    virtual QWidget* createDetectCellWizard(int handle, AppInterface* facade, QWidget* parent) = 0;
    // The 2D peak search of the handle's data set; the hub adopts the result views it opens.
    virtual QWidget* createFindReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger,
                                           UiInstanceHandler* hub) = 0;
    // The tilt-axis dialog of the data set of the handle, whose header angle it shows.
    virtual QWidget* createRotateTiltAxisWidget(TiltAxisCommands* mainWindow, int handle, float tiltAxisAngle) = 0;
    virtual ComparisonViewer* createViewerWidget(int mode, QWidget* parent) = 0;

    // The services in use (not owned; null until the analysis front ends are installed). install
    // returns the services installed before.
    static AnalysisServices* install(AnalysisServices* services);
    static AnalysisServices* installed();
};
