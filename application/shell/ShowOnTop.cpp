#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// WM_TRANSIENT_FOR naming the root window, the convention for a window transient for its whole
// group (ICCCM 4.1.2.6, as window managers read it): the window manager keeps the window above
// the group's other windows, and minimises it alone. Qt writes the parent's window there as it
// shows a dialog; this is written after Qt's requests have reached the X server.
void makeTransientForGroup(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QGuiApplication::sync();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
            xcb_screen_next(&screen);
        if (screen.rem > 0) {
            const xcb_window_t root = screen.data->root;
            // Checked: the round trip sees the request done before the connection closes, which
            // would drop it otherwise.
            const xcb_void_cookie_t written =
                xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                                            XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root);
            std::free(xcb_request_check(connection, written));
        }
    }
    xcb_disconnect(connection);
}

}  // namespace

void showBeside(QWidget* window, QWidget* served)
{
    if (!window)
        return;
    placeBesideOnce(window, served);
    showOnTop(window);
}

void showOnTop(QWidget* window)
{
    placeWithinScreen(window);
    window->show();
    window->raise();
    // A box that waits for an answer stays in front: the window cannot be used before the box is
    // answered, and would hide it (the evaluation window comes when gnuplot has drawn, maybe while
    // "Do you want to write hkl file?" waits).
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && !window->isAncestorOf(modal)) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    window->activateWindow();
}

void showAboveMainWindow(QWidget* window, QMainWindow* mainWindow)
{
    if (!window)
        return;
    placeClearOfMenus(window, mainWindow);
    showOnTop(window);
    makeTransientForGroup(window);
}
