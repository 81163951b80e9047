// The 3D viewer window of one volume data set: a menu bar above the four-view 3D widget, and the
// tool windows that steer it (transfer function, histogram, slice count, slice colour map,
// multi-cell copies).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "shell/ViewerServices.h"
#include "viewers/AxisSDTDialog.h"
#include "viewers/AxisTransferChooserDialog.h"
#include "viewers/ConfigMultiCellDialog.h"
#include "viewers/TyxHistogramDialog.h"
#include "viewers/TyxTransferDialog.h"

class AxisViewerWidget;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class TyxMRCData;
class TyxQAction;
class UnitCell;

class AxisMainWindow : public QWidget, public ViewerServices::AxisWindow {
    Q_OBJECT
public:
    // The title is shown as "3D:" followed by it; the pixel size goes to every cell the viewer builds.
    AxisMainWindow(double pixelSize, QWidget* parent, QString title);
    ~AxisMainWindow() override;

    AxisMainWindow(const AxisMainWindow&) = delete;
    AxisMainWindow& operator=(const AxisMainWindow&) = delete;

    // Emits fireSaveCell with the window's handle and cell number 0; the caller keeps the cell.
    void sendCell(UnitCell* cell);

    QWidget* widget() override { return this; }
    void setHandle(unsigned int handle) override;
    void handToolsTo(std::function<void(QWidget*)> adopt) override;
    unsigned int handle() const { return volumeHandle; }

    AxisViewerWidget* viewer() const { return m_viewer; }
    QMenuBar* menuBar() const { return m_menuBar; }
    QStatusBar* statusBar() const { return m_statusBar; }
    // Names the views' mode (turning or picking) and how to switch it.
    QLabel* pickModeLabel() const { return m_pickModeLabel; }
    TyxTransferDialog* transferEditor() const { return m_transferDialog; }
    TyxHistogramDialog* histogramWindow() const { return m_histogramDialog; }
    AxisSDTDialog* sliceCountDialog() const { return m_sdtDialog; }
    AxisTransferChooserDialog* colourMapChooser() const { return m_chooserDialog; }
    ConfigMultiCellDialog* multiCellDialog() const { return m_multiCellDialog; }
    const TyxMRCData* shownData() const { return m_data; }
    // The window's actions in the order they are made; the clip-plane entry comes last.
    QList<QAction*> windowActions() const;

    // The registry handle of the shown data set; all bits set until the window hub sets it.
    unsigned int volumeHandle = ~0u;

signals:
    void fireSaveCell(uint handle, int cellNumber, UnitCell* cell);

public slots:
    void adjustTransparency();
    void adjustTransfer();
    void adjustWindowing();
    void loadTransfer();
    void saveTransfer();
    void changeCameraType();
    void showCell(bool on);
    void showCell2(bool on);
    void showMultiCell(bool on);
    void showCellCoordSystem(bool on);
    void configureMultiCell();
    void showMinDistCutOff(bool on);
    void showMaxDistCutOff(bool on);
    void showVolume(bool on);
    void showReflectionsFull(bool on);
    void showReflectionsCenters(bool on);
    void showReflectionsMean(bool on);
    void showReflectionsWeightenedMean(bool on);
    void chooseTransfer();
    void showClipPlane(bool on);
    void updateView(const TyxMRCData& data) override;
    void updateCell(int cellNumber, double* const cellVecA, double* const cellVecB, double* const cellVecC) override;
    void updateCutOff() override;
    void updateReflections() override;

private slots:
    void transferChanged();
    void transferChosen();

private:
    // Hands a tool window to the adopter, once there is one: the tools of two volumes are told
    // apart by the titles the hub gives them.
    void handOver(QWidget* tool);
    void createActions();
    void createMenus();
    // The sphere radius in scene units, at most the 1.7 that encloses the whole volume.
    double cutOffRadius(double voxels) const;

    // The hub may delete a tool window before this window, when the data set goes.
    QPointer<TyxTransferDialog> m_transferDialog;
    QPointer<TyxHistogramDialog> m_histogramDialog;
    QPointer<AxisSDTDialog> m_sdtDialog;
    QPointer<AxisTransferChooserDialog> m_chooserDialog;
    QPointer<ConfigMultiCellDialog> m_multiCellDialog;
    QMenu* m_experimentalMenu = nullptr;
    QMenu* m_volumeRenderingMenu = nullptr;
    QMenu* m_volumeSurfaceMenu = nullptr;
    QMenu* m_cellMenu = nullptr;
    QMenu* m_reflectionsMenu = nullptr;
    QMenu* m_adjustMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_centresMenu = nullptr;
    AxisViewerWidget* m_viewer = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_pickModeLabel = nullptr;
    QAction* m_loadTransferAction = nullptr;
    QAction* m_saveTransferAction = nullptr;
    TyxQAction* m_transferAction = nullptr;
    TyxQAction* m_sliceTransferAction = nullptr;
    TyxQAction* m_windowingAction = nullptr;
    TyxQAction* m_qualityAction = nullptr;
    QAction* m_toggleCameraAction = nullptr;
    QAction* m_cellAction = nullptr;
    QAction* m_cell2Action = nullptr;
    QAction* m_cellCoordAction = nullptr;
    QAction* m_multiCellAction = nullptr;
    TyxQAction* m_configMultiCellAction = nullptr;
    QAction* m_minCutOffAction = nullptr;
    QAction* m_maxCutOffAction = nullptr;
    QAction* m_reflectionsFullAction = nullptr;
    QAction* m_centresMaxAction = nullptr;
    QAction* m_centresMeanAction = nullptr;
    QAction* m_centresWeightedAction = nullptr;
    QAction* m_showVolumeAction = nullptr;
    QAction* m_showSurfaceAction = nullptr;
    TyxQAction* m_thresholdAction = nullptr;
    QAction* m_clipPlaneAction = nullptr;
    const TyxMRCData* m_data = nullptr;
    std::function<void(QWidget*)> m_toolAdopter;
    // The histogram bins of the display window in force, as the histogram window chose them.
    int m_windowBins[2] = {0, 255};
};
