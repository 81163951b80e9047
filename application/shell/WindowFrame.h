// The frame that the window manager draws around a top-level window, and the screen it stands on.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// What the window manager adds around the window: known once it has been shown; before, the
// frames of the program's shown windows are the guess, as the window manager decorates them alike.
QMargins frameMarginsOf(const QWidget* window);

// The frame as the window manager draws it around the window, or will draw it.
QRect frameOf(const QWidget* window);

// Where a widget stands on the screen with its frame: a window with the window manager's, a
// window in the main window's workspace with the frame of its sub-window.
QRect screenFrameOf(QWidget* widget);

// The window a top-level window opens over and on whose screen: its parent's window, else the
// program's shown main window; null for the main window itself and where neither is shown.
QWidget* ownerOf(QWidget* window);

// The available area of the owner's screen and the frame the window manager gives the window.
struct ScreenOfWindow {
    QRect area;
    QMargins frame;
};
bool screenOf(QWidget* window, ScreenOfWindow* found);

// Moves the window's frame to frameTopLeft, through the window's own geometry: before a window is
// first shown, pos() does not know the frame, and a move() places the window itself where its
// frame was meant to be, the title bar above the screen's edge.
void putFrameAt(QWidget* window, const QPoint& frameTopLeft, const QMargins& margins);

// The program's main window, shown; null when there is none.
QWidget* shownMainWindow();

// The width that a window's title needs in the window manager's title bar, in the bar's bold face,
// beside the window's icon and buttons, within the screen it stands on (its parent's screen).
int widthForTitle(const QWidget* window);
