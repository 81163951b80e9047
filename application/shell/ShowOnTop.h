// Stacking: shows a top-level window in front of the program's other windows, ready for the
// keyboard, at the place the placer gives it.
#pragma once

// Showing a window places it first: the placer's rules and shownMainWindow() come along.
#include "shell/WindowFrame.h"
#include "shell/WindowPlacer.h"

#include <QPointer>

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
// an indexation): placed clear of the main window's menus and tool bars, brought back if the user
// minimised it, and a window of its own to the window manager, which minimises it alone and keeps
// it above no other window of the program. Shown while a box waits, it comes below the box.
void showOnItsOwn(QWidget* window, QMainWindow* mainWindow);

// While it lives, the questions that `asking` puts about the result a window shown on its own
// shows (an indexing's hkl question, its save dialog and the question whether to overwrite) keep
// that window in sight: above `asking`, below the questions, also where it comes while they wait.
// Boxes asked without it leave the window where it stands. At its end the window is of its own
// again, where the questions left it.
class ResultsInSightWhileAsked {
public:
    explicit ResultsInSightWhileAsked(QWidget* asking);
    ~ResultsInSightWhileAsked();
    ResultsInSightWhileAsked(const ResultsInSightWhileAsked&) = delete;
    ResultsInSightWhileAsked& operator=(const ResultsInSightWhileAsked&) = delete;

private:
    QPointer<QWidget> m_askedBefore;
};
