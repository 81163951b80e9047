// Placing a window in the main window's workspace so that all of it can be seen there.
#pragma once

#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Adds the window to the workspace in a frame without window flags, shows it and fits it in
// (fitIntoWorkspace). The window gets windowSize when given, else the size the workspace chose
// for it. Returns the frame. From then on the workspace fits its frames in again whenever it
// becomes smaller.
QMdiSubWindow* showInWorkspace(QMdiArea* workspace, QWidget* window, QSize windowSize = QSize());

// Keeps a frame of a visible workspace inside the workspace's viewport: a frame that fits keeps
// its size and only moves in where it stuck out; a larger one shrinks to the viewport. Where the
// minimum sizes of the window's widgets add up to more than the viewport holds, the largest are
// lowered until the window fits (its tool windows keep theirs). A hidden workspace has no size to
// fit into and leaves the frame alone.
void fitIntoWorkspace(QMdiSubWindow* frame);

// Takes Ctrl+W from the frame's own "Close": the main window's "&Close Current" carries that key,
// and of two actions that share a key Qt runs neither. The workspace's "Cl&ose Current" (Shift+F4)
// still closes the active window.
void leaveCloseKeyToMainWindow(QMdiSubWindow* frame);
