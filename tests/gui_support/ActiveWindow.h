// Keyboard shortcuts reach only the active window, and the X server is shared with other test
// programs that show windows of their own and may take the activation in between.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

// Makes the widget's window the active one and gives the widget the focus; false when the window
// could not be made active within about five seconds.
inline bool activateForKeys(QWidget* widget)
{
    QWidget* window = widget->window();
    for (int attempt = 0; attempt < 10; ++attempt) {
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        if (QTest::qWaitForWindowActive(window, 500))
            break;
    }
    widget->setFocus();
    QApplication::processEvents();
    return window->isActiveWindow() && widget->hasFocus();
}
