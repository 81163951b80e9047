// Stacking: shows a top-level window in front of the program's other windows, ready for the
// keyboard, at the place the placer gives it.
#pragma once

// Showing a window places it first: the placer's rules and shownMainWindow() come along.
#include "shell/WindowFrame.h"
#include "shell/WindowPlacer.h"

class QMainWindow;
class QWidget;

// A window manager that prevents focus stealing maps a window the program opens on its own behind
// the active one, where the user does not find it: the program raises and activates it itself,
// after placing it within the screen. While a modal box waits for an answer, that box stays in
// front of the window.
void showOnTop(QWidget* window);

// As showOnTop, for a window that serves another one (a tool window of a viewer, the result of a
// search): the first time it is shown it opens beside `served` (a window, or a window inside the
// main window's workspace), as placeBesideOnce places it, so that neither hides the other; later
// it keeps the place it has. Without `served` it opens as showOnTop places it.
void showBeside(QWidget* window, QWidget* served);

// As showOnTop, for a window of the main window that shows a result beside it (the evaluation of
// an indexation): placed clear of the main window's menus and tool bars, and kept above the
// program's windows as a window of the whole program rather than of the main window, so that the
// window manager, minimising it, leaves the main window as it is.
void showAboveMainWindow(QWidget* window, QMainWindow* mainWindow);
