// Shows a top-level window in front of the program's other windows, ready for the keyboard, and
// places the program's separate windows where the screen shows them whole.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// A window's size and the top-left corner of its frame (what the window manager adds around it).
struct ScreenPlacement {
    QSize size;
    QPoint frameTopLeft;
};

// The size and place that keep the frame of a window (the window grown by `frame`) within `area`:
// the size is bounded by the room the area leaves, though not below `minimum`, and the frame is
// moved into the area from `frameTopLeft`. Where the frame is larger than the area all the same,
// its left and top edges stay on it: the title bar with the window's menu and close button.
ScreenPlacement placementWithinArea(const QRect& area, const QMargins& frame, const QSize& size,
                                    const QSize& minimum, const QPoint& frameTopLeft);

// The top-left corner for a frame of frameSize beside the frame `served` within `area`: right of it,
// else left, else below, else above, on the first side with room for it whole and clear of `taken`
// (the frames of windows placed beside the same window before), slid along that side past them.
// Where no side has room: offset from `last` (the frame placed last; none when null), else against
// the area's right or bottom edge, whichever covers less of `served`: its title bar and menus, at
// its top left, stay in sight.
QPoint frameBeside(const QRect& area, const QSize& frameSize, const QRect& served, const std::vector<QRect>& taken,
                   const QRect& last);

// Sizes and places a top-level window so that its frame lies within the available area of the
// screen that its owner (the window of its parent, else the active window) stands on: a window
// never shown before opens centred over its owner, one shown before keeps its place as far as the
// area allows, and one larger than the area is made smaller (not below its minimum size). A
// window inside another one is left alone.
void placeWithinScreen(QWidget* window);

// Places a window that is to be seen together with its neighbour (the window that asks about what
// it shows) beside the neighbour, top edges level: on the right where the screen has the room, else
// on the left, else on the side with more room, over the neighbour's edge (the window must then be
// the neighbour's, which the window manager keeps above it). The window stays within the screen as
// placeWithinScreen keeps it. Without a shown neighbour it is placed as placeWithinScreen places it.
void placeBeside(QWidget* window, QWidget* neighbour);

// Before a hidden neighbour is shown again: moves it sideways, as far as the screen lets it, and
// up to the screen's top, so that the window finds room beside it where neither side has the room. A neighbour moved once
// shown could be moved before the window manager has framed it again, and land off by its frame.
void makeRoomBeside(QWidget* neighbour, QWidget* window);

// Moves a window off the frame of a shown window that must stay seen, to the nearest place on the
// screen where it does not overlap it; a window that does not overlap it, or has no such place,
// keeps its place.
void moveClearOf(QWidget* window, const QWidget* seen);

// A window manager that prevents focus stealing maps a window the program opens on its own behind
// the active one, where the user does not find it: the program raises and activates it itself,
// after placing it within the screen. While a modal box waits for an answer, that box stays in
// front of the window.
void showOnTop(QWidget* window);

// As showOnTop, for a window that serves another one (a tool window of a viewer, the result of a
// search): the first time it is shown it opens beside `served` (a window, or a window inside the
// main window's workspace), as frameBeside() places it, so that neither hides the other; later it
// keeps the place it has. Without `served` it opens as showOnTop places it.
void showBeside(QWidget* window, QWidget* served);

// The program's main window, shown; null when there is none.
QWidget* shownMainWindow();
