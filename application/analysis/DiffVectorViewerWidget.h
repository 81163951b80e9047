// The window around the difference-vector viewer: menus, info lines, units, cell and cluster files.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "analysis/DiffVectorViewer.h"
#include "shell/AnalysisServices.h"

class QAction;
class QFrame;
class QGridLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class UiInstanceHandler;
class UnitCell;

class DiffVectorViewerWidget : public QWidget,
                               public AnalysisServices::DiffVectorViewer,
                               public DiffVectorViewerHost {
    Q_OBJECT
public:
    // The cell is in the viewer's frame and copied; clusters and noise points stay the registry's.
    DiffVectorViewerWidget(UiInstanceHandler* hub, int handle, std::vector<Cluster<Point<double>>*>* clusters,
                           UnitCell* cell, std::vector<ClusterPoint<double>*>* noisePoints, QWidget* parent);
    ~DiffVectorViewerWidget() override;

    QWidget* widget() override { return this; }

    int dataSetHandle() const override { return handle; }
    bool pixelUnits() const override;
    QLineEdit* cellInfoLine() const override { return cellInfo; }
    QLineEdit* selectionInfoLine() const override { return selectionInfo; }

    ::DiffVectorViewer* viewer() const { return m_viewer; }
    QMenuBar* menus() const { return menuBar; }
    // The lattice-grid window opened from here, or null.
    QWidget* latticeGridWindow() const { return latticeGrid; }

public slots:
    void showNoisePoints(bool on);
    void showClusterPoints(bool on);
    void showCluster(bool on);
    void showAdditionalCluster(bool on);
    void showCell(bool on);
    void showFittedLines(bool on);
    void toggleMode();
    void setToCenter();
    void setCenterToOrigin();
    void halveCluster();
    void doubleCluster();
    void thirdsCluster();
    void addFamilieOfClusters();
    void invertCluster();
    void deleteCluster();
    void deleteAllAdditionalClusters();
    void deleteFamilieOfClusters();
    void loadCell();
    void saveCell();
    void loadCluster();
    void saveCluster();
    void saveCluster2();
    void showHistogram();
    void fitLine();
    void refineCluster();
    void findCell();
    void sendCell();
    void findProblematicDirection();
    void showConventionalSetting();
    void setCell();
    void toggleBackgroundColor(bool ignored);
    void unitPixelTriggered(bool checked);
    void unitAngstromTriggered(bool checked);
    void updateCellFromOutside() override;
    // Slots of entries added after the original ones, behind them in the meta-object.
    void showLatticeGrid();
    void findLatticeDirectionsByFFT();

private:
    void createActions();
    void createMenus();
    void createInfoBar();
    QAction* newAction(const char* text, bool checkable, bool checked);
    void warn(const char* text);
    void refreshInfo(bool pixel);
    // The folder the cell and cluster dialogs start in: the data set's, else the home folder.
    QString startFolder() const;
    // Has the window hub name a window opened from here after the data set and close it with it.
    void adoptWindow(QWidget* window);
    // The conventional settings of the current cell that "conventional setting" offers, best
    // first, in the viewer's frame and each right-handed in the reflections' frame; new cells owned
    // by the caller.
    std::vector<UnitCell*> acceptedConventionalSettings();

    ::DiffVectorViewer* m_viewer = nullptr;
    QFrame* frame = nullptr;
    QMenuBar* menuBar = nullptr;
    int handle;
    UiInstanceHandler* hub;
    QMenu* fileMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* toolsMenu = nullptr;
    QMenu* unitsMenu = nullptr;
    QMenu* addClustersMenu = nullptr;
    QMenu* centringMenu = nullptr;
    QMenu* analysisMenu = nullptr;
    QLineEdit* selectionInfo = nullptr;
    QLineEdit* cellInfo = nullptr;

    QAction* clusterPointsAct = nullptr;
    QAction* noisePointsAct = nullptr;
    QAction* clusterAct = nullptr;
    QAction* additionalClusterAct = nullptr;
    QAction* cellAct = nullptr;
    QAction* fittedLinesAct = nullptr;
    QAction* toggleModeAct = nullptr;
    QAction* toggleBackgroundAct = nullptr;
    QAction* setToCenterAct = nullptr;
    QAction* centerToOriginAct = nullptr;
    QAction* halveAct = nullptr;
    QAction* doubleAct = nullptr;
    QAction* thirdsAct = nullptr;
    QAction* addFamilyAct = nullptr;
    QAction* undoAllAct = nullptr;
    QAction* invertAct = nullptr;
    QAction* fitLineAct = nullptr;
    QAction* conventionalSettingAct = nullptr;
    QAction* latticeGridAct = nullptr;
    QAction* fftDirectionsAct = nullptr;
    QAction* refineClusterAct = nullptr;
    QAction* findCellAct = nullptr;
    QAction* findProblematicDirectionAct = nullptr;
    QAction* setCellAct = nullptr;
    QAction* pixelAct = nullptr;
    QAction* angstromAct = nullptr;
    QAction* loadCellAct = nullptr;
    QAction* saveCellAct = nullptr;
    QAction* sendCellAct = nullptr;
    QAction* saveClusterAct = nullptr;
    QAction* saveClusterFileAct = nullptr;

    QGridLayout* layout = nullptr;
    std::vector<Cluster<Point<double>>*>* clusters = nullptr;
    std::vector<ClusterPoint<double>*>* noisePoints = nullptr;
    // The list of conventional cells last opened from here. The list window only hides when closed,
    // so this window deletes it: a new list replaces the previous one. The window hub deletes it
    // earlier when the data set is released.
    QPointer<QWidget> conventionalCells;
    // The lattice grid last opened from here, owned alike: a new one takes its place and size.
    QPointer<QWidget> latticeGrid;
};
