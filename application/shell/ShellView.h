// What the hub, information windows and facade ask of the main window; how the screen follows the current data set.
#pragma once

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
    ShellView() = default;
    ShellView(const ShellView&) = delete;
    ShellView& operator=(const ShellView&) = delete;
    virtual ~ShellView() = default;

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
    // Who says which data set is current. The main window connects the screen to it
    // (showCurrentDataSet, highlightInfoWindow); the Properties Area follows it itself.
    virtual CurrentDataSetOwner& currentDataSet() = 0;
    // The information window of a data set just registered (for a tilt series or a volume, by the
    // registry's type), registered with the hub, placed in the data inspector and shown; the data
    // set becomes current.
    VolumeInfoWidget* openInfoWindow(int handle, MRCFileSaver* saver, const QString& fileName);
    // Brings the main window to the front (activateWindow, then raise).
    virtual void activateAndRaise() = 0;
};

// What the screen shows of the current data set, connected to the owner's `changed` by the main
// window: its information window highlighted in the data inspector (and in view) and the actions
// of its kind; with none, every action that needs a data set off.
void showCurrentDataSet(ShellView& view, int handle);
// The information window of the handle highlighted in the data inspector and scrolled into view,
// connected to the owner's `shownAgain` by the main window.
void highlightInfoWindow(ShellView& view, int handle);
