// Placing a data set's information window in the data inspector.
#pragma once

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Adds the window to the inspector's workspace in a frame without window flags and returns the
// frame. The window deletes itself when closed, by its own button, a close command or its frame;
// the frame is deleted with it, so that no empty frame stays behind in the inspector's column.
QMdiSubWindow* addInfoWindowFrame(QMdiArea* inspector, QWidget* window);

// Scrolls the inspector so that the frame of the window is in view, its top first when it is
// taller than the view.
void scrollIntoView(QMdiArea* inspector, QWidget* window);
