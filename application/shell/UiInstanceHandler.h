// The window hub: the windows of each data set by its handle, and the one road of cell changes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/AnalysisServices.h"
#include "shell/ViewerServices.h"

class KRVLogger;
class MRCDataHandler;
class ShellView;
class UnitCell;
class VolumeInfoWidget;
template <typename T>
class TyxImageListStorageSliced;

// Created without parent and never shown; the QWidget base serves the signals and slots.
// A handle names the same data set here and in the registry: the hub keeps one entry of windows per
// handle that the registry has a place for, made when its first window comes and erased at release.
// The hub owns the 2D and 3D viewer windows and the difference-vector viewer of each handle; viewer
// windows only hide when closed. Every window made for one data set is adopted here: its title names
// the data set, and it goes when the data set is released.
class UiInstanceHandler : public QWidget {
    Q_OBJECT
public:
    explicit UiInstanceHandler(ShellView* mainWindow);
    ~UiInstanceHandler() override;

    // Nothing to do: the hub's entries follow the registry's places by themselves. Kept for the
    // callers that announce a registration.
    void AddVolume();
    // Deletes every window of the handle's data set and forgets its information window, which is
    // what releases it.
    void releaseVolume(unsigned int handle);
    // Show the handle's 3D or 2D viewer, creating it first.
    void Open3DViewer(unsigned int handle, QString name);
    void OpenMRCViewer(unsigned int handle, QString name);
    // Adopts a window made for the handle's data set: titles it its own title, " - " and the data
    // set's name in the registry ("<handle>:<name>"), titles it so again after a save under another
    // name, and deletes it (with its workspace frame) when the data set is released. A window
    // adopted again keeps its title's first part and moves to the new handle. Nothing for a handle
    // without data set.
    void adoptWindow(unsigned int handle, QWidget* window);
    // Titles every adopted window of the handle after the data set's name in the registry: a save
    // under another name renames the data set.
    void showDataSetName(unsigned int handle);
    // A window whose signal fireSaveCell(uint, int, UnitCell*) sends cells: they come to SetCell.
    void takeCellsFrom(QObject* sender);
    // Deletes the handle's difference-vector viewer now: a cell determination calls it before it
    // replaces the clusters and noise points the viewer points into.
    void deleteDiffVecSpaceView(unsigned int handle);
    VolumeInfoWidget* getInfoWidgetReference(unsigned int handle);
    // Keeps the handle's information window and adopts it with its title the data set's name alone.
    void setInfoWidgetReference(VolumeInfoWidget* widget, unsigned int handle);

public slots:
    void UpdateCellin3DViewer(unsigned int volumeHandle, int cell_number, double* cellVecA, double* cellVecB,
                              double* cellVecC);
    // Stores a changed cell (the caller keeps s) and informs the data set's windows and, through
    // cellStored, the Properties Area.
    void SetCell(unsigned int volumeHandle, int cell_number, UnitCell* s);
    void updateCutOff(unsigned int volumeHandle);
    void updateReflections(unsigned int volumeHandle);
    void updateCellInDiffVecViewer(unsigned int volumeHandle);
    // The handle's difference-vector viewer, shown in the main window's workspace. It points into
    // the registry's clusters and noise points, so an earlier viewer of the handle is deleted, as
    // is this one at release.
    void setDiffVecSpaceView(unsigned int handle, AnalysisServices::DiffVectorViewer* diffViewer);

signals:
    // The handle's windows are gone, and with them the data set.
    void volumeReleased(unsigned int handle);
    // The registry holds a new cell of the handle's data set.
    void cellStored(unsigned int handle, int cellNumber);
    // The handle's data set has a new name (a save under another name).
    void dataSetRenamed(unsigned int handle);

private:
    // A window together with the interface through which the hub drives it; the interface is
    // used only while the window lives.
    template <class View>
    struct Held {
        QPointer<QWidget> widget;
        View* view = nullptr;
        View* get() const { return widget.isNull() ? nullptr : view; }
    };
    // A 2D viewer shows the data set's own image buffers through a list the hub keeps for it.
    struct ImageViewerPlace {
        Held<ViewerServices::ImageViewer> viewer;
        std::unique_ptr<std::vector<short*>> buffers;
        std::unique_ptr<TyxImageListStorageSliced<short>> images;
    };

    // A window made for one data set, and the form of its title.
    struct AdoptedWindow {
        QPointer<QWidget> window;
        QString titlePrefix;
    };
    // Every window of one data set, each held once: the viewers the hub makes and drives, the
    // information window, which releases its data set as it goes, and the windows adopted for it.
    struct DataSetWindows {
        ImageViewerPlace imageViewer;
        Held<ViewerServices::AxisWindow> axisWindow;
        Held<AnalysisServices::DiffVectorViewer> diffVecViewer;
        QPointer<VolumeInfoWidget> informationWindow;
        std::vector<AdoptedWindow> adopted;
    };
    // The entry of a handle the registry has a place for, made on first use.
    DataSetWindows& windowsOf(unsigned int handle);
    // The entry of the handle when it has one, else null; never makes one.
    const DataSetWindows* existingWindowsOf(unsigned int handle) const;
    // Deletes every window of the handle's entry and erases it; nothing for a handle without one.
    void closeWindowsOf(unsigned int handle);
    // What a viewer hands the windows it makes for the handle's data set to: adoptWindow.
    std::function<void(QWidget*)> adopterFor(unsigned int handle);
    // Titles a window of the handle's data set: the prefix and the data set's name in the registry.
    void title(QWidget* window, const QString& titlePrefix, unsigned int handle) const;

    bool hasPlace(unsigned int handle, const char* operation) const;
    // The handle's 3D window while it lives, else null.
    ViewerServices::AxisWindow* axisWindowOf(unsigned int handle) const;
    void deleteImageViewer(ImageViewerPlace& place);

    ShellView* mainWindow;
    MRCDataHandler* dataHandler;
    KRVLogger* logger;
    std::map<unsigned int, DataSetWindows> dataSets;
};
