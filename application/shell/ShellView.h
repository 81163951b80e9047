// What the window hub, the data-set information windows and the operations facade ask of the main window.
#pragma once

#include <memory>

class CurrentDataSetOwner;
class DataInspectorWindow;
class MRCFileSaver;
class QMdiArea;
class QString;
class UiInstanceHandler;
class VolumeInfoWidget;

// The main window implements this; tests use a fake, so that a hub or an information window can be
// exercised without building the whole program.
class ShellView {
public:
    ShellView();
    ShellView(const ShellView&) = delete;
    ShellView& operator=(const ShellView&) = delete;
    virtual ~ShellView();

    // The central workspace: parent of the 2D and 3D viewer windows and of the test viewers.
    virtual QMdiArea* centralWorkspace() = 0;
    // The dock "Data Inspector"'s window, whose workspace holds the information windows.
    virtual DataInspectorWindow* dataInspector() = 0;
    // The hub that owns the data sets' windows; an information window releases its handle there.
    virtual UiInstanceHandler* windowHub() = 0;

    // The modal progress dialog "Executing": shown with a label and a range (minimum or maximum -1
    // keeps the range, an empty label keeps the label), or hidden.
    virtual void DisplayProgress(int value, const QString& label, int minimum, int maximum) = 0;
    virtual void hideProgressDialog() = 0;

    // Stacks the information windows of the data inspector after one was added.
    virtual void arrangeInfoWindows() = 0;
    // Enables the actions for no data set (1), a tilt series (2) or a volume (3).
    virtual void updateActionStatus(int status) = 0;
    // After an information window has released its data set: a new current data set, states, docks.
    virtual void updateUiAfterClose(int handle) = 0;
    // Who says which data set is current. When it changes, the data inspector highlights its
    // information window and the menus act on that data set; the Properties Area follows it itself.
    CurrentDataSetOwner& currentDataSet() { return *m_currentDataSet; }
    // The information window of a data set just registered (for a tilt series or a volume, by the
    // registry's type), registered with the hub, placed in the data inspector and shown; the data
    // set becomes current.
    VolumeInfoWidget* openInfoWindow(int handle, MRCFileSaver* saver, const QString& fileName);
    // Brings the main window to the front (activateWindow, then raise).
    virtual void activateAndRaise() = 0;

private:
    // What the screen shows of the current data set: its window highlighted (and in view) and the
    // actions of its kind; with none, every action that needs a data set off.
    void followCurrentDataSet(int handle);
    void highlightInfoWindow(int handle);
    VolumeInfoWidget* infoWindowOf(int handle);

    std::unique_ptr<CurrentDataSetOwner> m_currentDataSet;
};
