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

// A window manager that prevents focus stealing maps a window the program opens on its own behind
// the active one, where the user does not find it: the program raises and activates it itself,
// after placing it within the screen. While a modal box waits for an answer, that box stays in
// front of the window.
void showOnTop(QWidget* window);
