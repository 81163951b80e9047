// The main window's keyboard shortcuts, offered in the program's own windows beside it as well.
#pragma once

class QMainWindow;
class QWidget;

// Qt offers a window's shortcuts in that window only: with a list of conventional cells, a tool or
// a viewer window of the program active, Ctrl+Q or Ctrl+W did nothing. The rule, for a widget the
// program shows (the watcher of the program's windows calls it at every show): a window of the
// program shown without being modal (a modal box waits for its answer first), that is not a popup
// and not the main window, offers the main window's shortcuts too, except a key it uses itself:
// its own shortcut keeps the key. Anything else is left as it is.
void offerMainWindowShortcuts(QWidget* window, QMainWindow* mainWindow);
