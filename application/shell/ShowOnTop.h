// Shows a top-level window in front of the program's other windows, ready for the keyboard, and
// places the program's separate windows where the screen shows them whole.
#pragma once

class QWidget;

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

// Before a hidden neighbour is shown again: moves it sideways, as far as the screen lets it, so
// that the window finds room beside it where neither side has the room. A neighbour moved once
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
