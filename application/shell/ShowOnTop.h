// Shows a top-level window in front of the program's other windows, ready for the keyboard.
#pragma once

#include <QWidget>

// A window manager that prevents focus stealing maps a window the program opens on its own behind
// the active one, where the user does not find it: the program raises and activates it itself.
inline void showOnTop(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
