// The current data set's one announcer: whoever chooses it goes through here, and the screen follows one signal.
#pragma once

#include <QObject>

#include <vector>

// The registry keeps the current handle, which the commands read; this object says when it changed,
// so that the menus, the details, the cell editor and the data inspector's highlight follow one signal
// instead of every chooser asking each of them in turn.
//
// A data set closed while another is current leaves that one current: the choices the toolkit makes by
// itself while an information window goes (activating another frame, or the frame whose close button
// was pressed) are no choice of the user's.
//
// Whether an event at an information window's frame is the user's choice is decided here alone: the
// windows forward the facts by handle (a press or a key activated the frame, the release of that
// press in the window or on its frame, close asked, close cancelled, closed), the data inspector
// says when it is being shown again, and none of them chooses anything itself.
class CurrentDataSetOwner : public QObject {
    Q_OBJECT
public:
    explicit CurrentDataSetOwner(QObject* parent = nullptr);

    // The handle the screen shows; -1 for none.
    int handle() const { return shown; }
    // Makes the data set current in the registry and announces it when it differs from the one
    // shown; a handle the registry has no data set for is refused.
    void choose(int handle);
    // No data set is current.
    void clear();
    // The information window of the handle is asked to close and goes when its data set is released:
    // until then, its question about unsaved changes included, the frames the toolkit activates
    // choose nothing, and the current data set's window is highlighted again.
    void closing(int handle);
    // The information window of the handle stays after all (its question was cancelled): the
    // current data set is as it was, and its window is highlighted again.
    void keptOpen(int handle);
    // After the information window of the handle has released its data set: the data set current
    // before stays, unless the closed one was current, in which case the remaining data set with the
    // highest handle becomes current (-1 when none is left). Returns the handle now current.
    int closed(int handle);
    // False while an information window is closing.
    bool takesChoices() const;

    // The frame of the handle became active under a held mouse button: a choice or not is known
    // at the release, since a press on the close button of another data set's frame is none.
    void pressed(int handle);
    // The frame of the handle became active without a button held: Ctrl+Tab, or the program.
    void activated(int handle);
    // The data inspector is being shown again (its dock or the main window shown after being
    // hidden, or the main window minimised until it is restored), or no longer: meanwhile the
    // toolkit activates each frame in turn, which is nobody's choice, pressed or not.
    void inspectorShowing(bool showing);
    // The release of the press that activated the frame of the handle. In the window it chooses
    // at once; on the frame (its title bar or close button) the frame handles it first, so it
    // chooses once the events already waiting have run (releaseHandled), unless the window was
    // asked to close meanwhile.
    void released(int handle, bool inWindow);
    // The frame has handled the release of the handle's press on it.
    void releaseHandled(int handle);

signals:
    // The current data set is another one now (-1: none).
    void changed(int handle);
    // The current data set is the same, but the toolkit may have highlighted another frame: its
    // window is to be highlighted and scrolled into view again.
    void shownAgain(int handle);

private:
    // Makes the handle current unless a closing window holds the choices or its data set is gone.
    void chooseIfFree(int handle);

    int shown = -1;
    bool inspectorBeingShown = false;
    std::vector<int> closingHandles;
    // Frames activated by a press whose release has not come yet.
    std::vector<int> pressedHandles;
    // Frames released on, waiting for the frame to have handled the release.
    std::vector<int> releasedOnFrame;
};
