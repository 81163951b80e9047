#include "shell/WindowFrame.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins marginsAround(const QWidget* framed)
{
    const QRect frame = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

}  // namespace

QMargins frameMarginsOf(const QWidget* window)
{
    // A window shown a moment ago (an embedded 3D viewer shows its window itself) has no frame yet.
    if (window->isVisible() && !marginsAround(window).isNull())
        return marginsAround(window);
    // The widest of each side, since a window just mapped may not know all of its frame yet (a
    // border of one pixel missing would put the frame one pixel off the screen at its edge).
    QMargins widest;
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == window || !shown->isVisible() || shown->windowType() == Qt::Popup ||
            shown->windowType() == Qt::ToolTip)
            continue;
        const QMargins m = marginsAround(shown);
        widest = QMargins(std::max(widest.left(), m.left()), std::max(widest.top(), m.top()),
                          std::max(widest.right(), m.right()), std::max(widest.bottom(), m.bottom()));
    }
    return widest;
}

QRect frameOf(const QWidget* window)
{
    return window->geometry().marginsAdded(frameMarginsOf(window));
}

QRect screenFrameOf(QWidget* widget)
{
    if (widget->isWindow())
        return frameOf(widget);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        widget = sub;
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QWidget* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

QWidget* ownerOf(QWidget* window)
{
    if (QWidget* parent = window->parentWidget())
        return parent->window();
    // Not whichever window happens to be active: that may be a box about to go, or a tool window
    // of another data set.
    QWidget* main = shownMainWindow();
    return main != window ? main : nullptr;
}

bool screenOf(QWidget* window, ScreenOfWindow* found)
{
    QWidget* owner = ownerOf(window);
    QScreen* screen = owner ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    *found = {screen->availableGeometry(), frameMarginsOf(window)};
    return true;
}

void putFrameAt(QWidget* window, const QPoint& frameTopLeft, const QMargins& margins)
{
    const QRect geometry(frameTopLeft + QPoint(margins.left(), margins.top()), window->size());
    if (geometry != window->geometry() || !window->testAttribute(Qt::WA_Moved))
        window->setGeometry(geometry);
}

int widthForTitle(const QWidget* window)
{
    // What the title bar takes beside the title: the window's icon, its three buttons and their
    // margins, at a generous estimate. Qt's message box allows 50 pixels for them, and a longer
    // title is then cut in the middle.
    constexpr int kTitleBarRoom = 160;
    QFont titleFont = window->font();
    titleFont.setBold(true);
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int width = QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + kTitleBarRoom;
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}
