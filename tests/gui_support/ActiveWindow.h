// Keyboard shortcuts reach only the active window, and the X server is shared with other test
// programs that show windows of their own and take its one keyboard focus at any moment.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

// Makes the widget's window the active one and gives the widget the focus, for the key or click
// that follows at once; false when the application did not take the window as active.
//
// The X server's keyboard focus cannot be held: without a window manager every program that
// activates a window sets it, and when that window goes the server gives it to the root window.
// Our window then gets a focus-out event, and Qt makes no window of ours active as soon as it
// reads it, after any wait for the activation however long. So the window is asked of the
// server as before (stacking and the first focus events follow from that), but it is made active
// in the application too, the very state Qt sets when the server's focus-in arrives: the shortcut
// map then judges the key exactly as a user's. No event may be processed between this call and
// the key events, or a focus-out already on its way undoes it.
inline bool activateForKeys(QWidget* widget)
{
    QWidget* window = widget->window();
    window->raise();
    window->activateWindow();
    // Lets the focus events of the request (and any older ones) arrive before the state is set.
    static_cast<void>(QTest::qWaitForWindowActive(window, 1000));
    QApplication::setActiveWindow(window);
    widget->setFocus(Qt::OtherFocusReason);
    return window->isActiveWindow() && widget->hasFocus();
}
