// The steps of the program's start before its main window exists.
#pragma once

#include <QSize>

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
