// Placing a data set's information window in the data inspector, and the frame that shows it chosen.
#pragma once

class CurrentDataSetOwner;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Adds the window to the inspector's workspace in a frame without window flags and returns the
// frame. The window deletes itself when closed, by its own button, a close command or its frame;
// the frame is deleted with it, so that no empty frame stays behind in the inspector's column.
// The owner of the current data set hears from here when the inspector is being shown again.
QMdiSubWindow* addInfoWindowFrame(QMdiArea* inspector, QWidget* window, CurrentDataSetOwner& owner);

// Makes the window's frame the inspector's active one, drawn as chosen, and scrolls it into view.
// Nothing happens while the inspector is being deleted (null) or when the window has no frame in it.
void activateInfoWindow(QMdiArea* inspector, QWidget* window);

// Scrolls the inspector so that the frame of the window is in view, its top first when it is
// taller than the view.
void scrollIntoView(QMdiArea* inspector, QWidget* window);
