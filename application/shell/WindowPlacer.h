// Where the program's separate windows open: the one placer that turns a relation ("beside this
// window", "clear of that one", "over its owner") into a place on the screen, within the screen's
// available area with the window's frame. The decisions themselves are ScreenGeometry's.
#pragma once

class QMainWindow;
class QWidget;

// Sizes and places a top-level window so that its frame lies within the available area of the
// screen that its owner (the window of its parent, else the main window) stands on: a window
// never shown before opens centred over its owner, one shown before keeps its place as far as the
// area allows, and one larger than the area is made smaller (not below its minimum size); a
// window nobody sized gets the size it asks for (its sizeHint). A window inside another one is
// left alone.
void placeWithinScreen(QWidget* window);

// Places a window that is to be seen together with its neighbour (the window that asks about what
// it shows) beside the neighbour, top edges level, left or right as frameBeside places it, over
// the neighbour's edge where neither side has the room (the window must then be the neighbour's,
// which the window manager keeps above it). Without a shown neighbour it is placed as
// placeWithinScreen places it.
void placeBeside(QWidget* window, QWidget* neighbour);

// Before a hidden neighbour is shown again: moves it sideways, as far as the screen lets it, and
// up to the screen's top, so that the window finds room beside it where neither side has the
// room. A neighbour moved once shown could be moved before the window manager has framed it
// again, and land off by its frame.
void makeRoomBeside(QWidget* neighbour, QWidget* window);

// The first time a window is placed beside `served` (a window, or a window inside the main
// window's workspace): made wide enough for its title (which names its data set) where the screen
// has the room; beside `served` as frameBeside places it all around, clear of the shown windows
// placed beside it or beside another window before (the tools of two 3D windows at one spot of
// the workspace, a data set's second grid), offset from the last placed beside it (or beside
// another) where no side has the room; where that place covers `served` or what the user needs
// next (the main window's menus and tool bars, the title bars of the program's windows, the
// windows of its kind) or later (the main window's log), the place that covers the fewest of what
// is needed next, then of the log, then the least of `served`; true then. With `sizedToRoom`
// it is made as small as the room beside `served` asks, as sizeForRoomBeside sizes it. Later it
// keeps the place it has (where the user may have moved it): false. The placer remembers through
// guarded pointers, so a window deleted meanwhile is forgotten, never read; a hidden (closed)
// window takes no place.
bool placeBesideOnce(QWidget* window, QWidget* served, bool sizedToRoom = false);

// Moves a window off the frame of a shown window that must stay seen, to the nearest place on the
// screen where it does not overlap it; a window that does not overlap it, or has no such place,
// keeps its place.
void moveClearOf(QWidget* window, const QWidget* seen);

// While the placer lives, every message box of `dialog` comes up clear of `seen` (the picture the
// box asks about), moved once the window manager has framed it.
class BoxesClearOf {
public:
    BoxesClearOf(QWidget* dialog, QWidget* seen);
    ~BoxesClearOf();
    BoxesClearOf(const BoxesClearOf&) = delete;
    BoxesClearOf& operator=(const BoxesClearOf&) = delete;

    // The rule, for a widget the program draws (the watcher of the program's windows calls it at
    // every paint): a message box of a dialog that a living placer serves, drawn for the first
    // time, is moved clear of that placer's window. Anything else is left as it is.
    static void drawn(QWidget* widget);

private:
    class Boxes;
    Boxes* m_boxes;
};

// Places a window as placeWithinScreen does, and where its frame would cover the main window's
// title bar, menu bar or the tool bars at its top, below them, or beside the main window, or below
// them made smaller: the main window's menus stay in reach.
void placeClearOfMenus(QWidget* window, QMainWindow* mainWindow);

// A window that replaces another (a new grid for the same data set) opens where that one stood;
// without one it is left to placeWithinScreen.
void takePlaceOf(QWidget* window, const QWidget* replaced);

// Hands a shown window over to `parent`, which it then goes with, as a window of its own where it
// stands: the window manager keeps it above no other window and minimises it alone. Qt forgets a
// window's place as it changes its parent.
void handOverInPlace(QWidget* window, QWidget* parent);

// The main window as it opens: as large as the screen, less a border of 75 pixels all round.
void placeMainWindow(QWidget* mainWindow);
