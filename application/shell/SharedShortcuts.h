// The main window's keyboard shortcuts, offered in the program's own windows beside it as well.
#pragma once

class QMainWindow;

// Qt offers a window's shortcuts in that window only: with a list of conventional cells, a tool or
// a viewer window of the program active, Ctrl+Q or Ctrl+W did nothing. From now on every window
// of the program that is shown without being modal (a modal box waits for its answer first), and
// is not a popup, offers the main window's shortcuts too, except a key it uses itself: its own
// shortcut keeps the key.
void shareShortcutsWithOwnWindows(QMainWindow* mainWindow);
