// The steps of the program's start: before its main window exists, and the watcher of the
// program's windows once it does.
#pragma once

#include <QSize>

class QMainWindow;

// False, after saying so on standard error, when no display is set: the window system would
// otherwise abort the program inside the application object's constructor.
bool displayAvailable();

// Prints the keyboard locale and its decimal point, then makes C the locale of every number the
// program reads or writes: LC_NUMERIC of the C library (which the application object has set
// from the user's environment) and Qt's default locale.
void applyProgramLocale();

// Prints the number of screens and the size the main window is fitted to: the desktop's with
// one screen, the first screen's with several. Needs the application object.
QSize reportScreenSize();

// From here on, while `mainWindow` lives, each window the program shows or draws is handed to the
// rules the program's windows keep (the main window's shortcuts offered in its other windows, a
// tilt-axis dialog's boxes moved clear of its picture): one filter of the application's events,
// which decides nothing itself. A second call for the same main window adds nothing. Whoever
// builds a main window without the program's start (a test) starts the watcher the same way.
void watchProgramWindows(QMainWindow* mainWindow);
