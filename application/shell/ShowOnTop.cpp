#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Writes WM_TRANSIENT_FOR of the window: the window it serves, or none (0). Qt writes it only as
// it shows a window, and for a plain window deletes it; this is written after Qt's requests have
// reached the X server.
void markTransientFor(QWidget* window, WId served)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->testAttribute(Qt::WA_WState_Created))
        return;
    QGuiApplication::sync();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t id = xcb_window_t(window->winId());
        const xcb_window_t target = xcb_window_t(served);
        // Checked: the round trip sees the request done before the connection closes, which
        // would drop it otherwise.
        const xcb_void_cookie_t written =
            served != 0 ? xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR,
                                                      XCB_ATOM_WINDOW, 32, 1, &target)
                        : xcb_delete_property_checked(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
        std::free(xcb_request_check(connection, written));
    }
    xcb_disconnect(connection);
}

bool waitsForAnswer(const QWidget* widget)
{
    return widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

// The window a waiting box or dialog belongs to at the end of its owners (the overwrite question
// of a file dialog: the main window); null for a box of no window.
QWidget* outermostOwner(QWidget* box)
{
    QWidget* owner = nullptr;
    for (QWidget* up = box->parentWidget(); up; up = up->parentWidget())
        owner = up->window();
    return owner;
}

// The windows shown on their own. A window manager keeps a window above the windows of the
// program only as their transient (the window the program's boxes are transient for: minimising
// it minimises that one too) or as a transient of the whole program (kept above every box too).
// So such a window is the transient of the window a box waits for only while a box waits: it then
// stands between that window and the box, and is of its own again once no box waits.
class WindowsOnTheirOwn : public QObject {
public:
    static WindowsOnTheirOwn& instance()
    {
        static auto* held = new WindowsOnTheirOwn();
        return *held;
    }

    void add(QWidget* window)
    {
        if (std::none_of(m_windows.begin(), m_windows.end(), [window](const QPointer<QWidget>& w) { return w == window; }))
            m_windows.append(window);
    }

    // The box that waits for an answer, shown; null when none waits.
    static QWidget* waitingBox()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && waitsForAnswer(widget))
                return widget;
        return nullptr;
    }

    // Marks a window for the box that waits now: the transient of the window it waits for.
    static void markFor(QWidget* window, QWidget* box)
    {
        QWidget* owner = box ? outermostOwner(box) : nullptr;
        markTransientFor(window, owner && owner != window && owner->isVisible() ? owner->winId() : 0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !waitsForAnswer(widget))
            return false;
        if (event->type() == QEvent::Show) {
            // Before the box is mapped: the window manager raises it with the window it waits for,
            // and with that window's transients, this one among them, below the box.
            for (const QPointer<QWidget>& window : m_windows)
                if (window && window->isVisible() && !window->isMinimized())
                    markFor(window, widget);
        } else {
            // Once the box is gone from Qt's list of waiting ones.
            QTimer::singleShot(0, this, [this] {
                QWidget* box = waitingBox();
                for (const QPointer<QWidget>& window : m_windows)
                    if (window)
                        markFor(window, box && box->isVisible() ? box : nullptr);
            });
        }
        return false;
    }

private:
    WindowsOnTheirOwn() { qApp->installEventFilter(this); }

    QList<QPointer<QWidget>> m_windows;
};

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

void showOnItsOwn(QWidget* window, QMainWindow* mainWindow)
{
    if (!window)
        return;
    WindowsOnTheirOwn& onTheirOwn = WindowsOnTheirOwn::instance();
    onTheirOwn.add(window);
    // Minimised by the user for an earlier result, it would stay so, and the new one unseen.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    placeClearOfMenus(window, mainWindow);
    window->show();
    QWidget* box = WindowsOnTheirOwn::waitingBox();
    if (box == window || (box && window->isAncestorOf(box)))
        box = nullptr;
    WindowsOnTheirOwn::markFor(window, box);
    window->raise();
    if (box) {
        box->raise();
        box->activateWindow();
        return;
    }
    window->activateWindow();
}
