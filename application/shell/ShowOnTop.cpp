#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

// Writes WM_TRANSIENT_FOR of the window: the window it serves, or none (0). Qt writes it only as
// it shows a window, and for a plain window deletes it. This is written on Qt's own X connection,
// whose requests the X server carries out in the order they were made: after those Qt made for the
// window before (its showing, with its own WM_TRANSIENT_FOR) and before those after (a raise), with
// no wait for the server and no turn of the event loop here. The flush sends it on at once, as the
// window manager is to see it before the program goes on. Without an X connection (the offscreen
// and minimal platforms) there is no window manager to tell.
void markTransientFor(QWidget* window, WId served)
{
    if (!QX11Info::isPlatformX11() || !window->testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t* connection = QX11Info::connection();
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_window_t target = xcb_window_t(served);
    if (served != 0)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &target);
    else
        xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(connection);
}

// The windows shown on their own. A window manager keeps a window above the windows of the
// program only as their transient (the window the program's boxes are transient for: minimising
// it minimises that one too) or as a transient of the whole program (kept above every box too).
// So such a window is the transient of the window the questions about it wait for only while they
// are asked: it then stands between that window and them, and is of its own again afterwards. A
// box of anything else leaves it as it stands: marked at that box's show, it would be raised with
// the box and stay above the main window once the mark went.
class WindowsOnTheirOwn {
public:
    static WindowsOnTheirOwn& instance()
    {
        // Never destroyed: a window may still be shown as the program's statics go.
        static auto* held = new WindowsOnTheirOwn();
        return *held;
    }

    void add(QWidget* window)
    {
        if (std::none_of(m_windows.begin(), m_windows.end(), [window](const QPointer<QWidget>& w) { return w == window; }))
            m_windows.append(window);
    }

    // The window the questions about them wait for now; null while none is asked.
    QWidget* asking() const { return m_asking && m_asking->isVisible() ? m_asking.data() : nullptr; }

    // Asked about from now on by boxes of `asking` (null: no more); returns who asked before.
    QWidget* askedBy(QWidget* asking)
    {
        QWidget* before = m_asking;
        m_asking = asking;
        for (const QPointer<QWidget>& window : m_windows)
            if (window && window->isVisible() && !window->isMinimized())
                mark(window);
        return before;
    }

    // The transient of the window that asks about it, if one does; else a window of its own.
    void mark(QWidget* window) const
    {
        QWidget* by = asking();
        markTransientFor(window, by && by != window && !window->isAncestorOf(by) ? by->winId() : 0);
    }

private:
    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_asking;
};

// The box that waits for an answer, shown; null when none waits.
QWidget* waitingBox()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && widget->windowModality() != Qt::NonModal)
            return widget;
    return nullptr;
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
    onTheirOwn.mark(window);
    window->raise();
    QWidget* box = waitingBox();
    if (box == window || (box && window->isAncestorOf(box)))
        box = nullptr;
    if (box) {
        box->raise();
        box->activateWindow();
        return;
    }
    window->activateWindow();
}

ResultsInSightWhileAsked::ResultsInSightWhileAsked(QWidget* asking)
    : m_askedBefore(WindowsOnTheirOwn::instance().askedBy(asking))
{
}

ResultsInSightWhileAsked::~ResultsInSightWhileAsked() { WindowsOnTheirOwn::instance().askedBy(m_askedBefore); }
