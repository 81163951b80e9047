#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

QWidget* ownerOf(QWidget* window)
{
    if (QWidget* parent = window->parentWidget())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active != window ? active : nullptr;
}

QMargins marginsOf(const QWidget* framed)
{
    const QRect frame = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// What the window manager adds around a window: known once a window has been shown. Before, the
// frames of the windows shown are the guess, as the window manager decorates them alike; the
// widest of each side, since a window just mapped may not know all of its frame yet (a border
// of one pixel missing would put the frame one pixel off the screen at its edge).
QMargins frameMarginsOf(const QWidget* window)
{
    // A window shown a moment ago (an embedded 3D viewer shows its window itself) has no frame yet.
    if (window->isVisible() && !marginsOf(window).isNull())
        return marginsOf(window);
    QMargins widest;
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == window || !shown->isVisible() || shown->windowType() == Qt::Popup ||
            shown->windowType() == Qt::ToolTip)
            continue;
        const QMargins m = marginsOf(shown);
        widest = QMargins(std::max(widest.left(), m.left()), std::max(widest.top(), m.top()),
                          std::max(widest.right(), m.right()), std::max(widest.bottom(), m.bottom()));
    }
    return widest;
}

}  // namespace

ScreenPlacement placementWithinArea(const QRect& area, const QMargins& frame, const QSize& size,
                                    const QSize& minimum, const QPoint& frameTopLeft)
{
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    ScreenPlacement placed{size.boundedTo(room).expandedTo(minimum), frameTopLeft};
    const QSize frameSize(placed.size.width() + frame.left() + frame.right(),
                          placed.size.height() + frame.top() + frame.bottom());
    // Left and top edge win where the window is larger than the area.
    placed.frameTopLeft.setX(
        std::max(area.left(), std::min(frameTopLeft.x(), area.right() + 1 - frameSize.width())));
    placed.frameTopLeft.setY(
        std::max(area.top(), std::min(frameTopLeft.y(), area.bottom() + 1 - frameSize.height())));
    return placed;
}

QPoint frameBeside(const QRect& area, const QSize& frameSize, const QRect& served, const std::vector<QRect>& taken,
                   const QRect& last)
{
    const auto clampX = [&](int x) { return std::max(area.left(), std::min(x, area.right() + 1 - frameSize.width())); };
    const auto clampY = [&](int y) { return std::max(area.top(), std::min(y, area.bottom() + 1 - frameSize.height())); };
    const auto takenBy = [&taken](const QRect& frame) {
        return std::find_if(taken.begin(), taken.end(), [&frame](const QRect& t) { return t.intersects(frame); });
    };
    // Along a side, from the served window's top (or left) edge on, past each window already there.
    const auto freeAlong = [&](QPoint at, bool downwards, QPoint* found) {
        for (;;) {
            const QRect frame(at, frameSize);
            if (!area.contains(frame))
                return false;
            const auto hit = takenBy(frame);
            if (hit == taken.end()) {
                *found = at;
                return true;
            }
            if (downwards)
                at.setY(hit->bottom() + 1);
            else
                at.setX(hit->right() + 1);
        }
    };
    QPoint found;
    for (int x : {served.right() + 1, served.left() - frameSize.width()})
        if (freeAlong(QPoint(x, clampY(served.top())), true, &found))
            return found;
    for (int y : {served.bottom() + 1, served.top() - frameSize.height()})
        if (freeAlong(QPoint(clampX(served.left()), y), false, &found))
            return found;
    // A title bar's height and a bit: the last window's title stays in sight.
    constexpr int kCascade = 32;
    if (!last.isNull())
        return QPoint(clampX(last.left() + kCascade), clampY(last.top() + kCascade));
    // Over the served window's right or bottom part, whichever it covers less of: its title, menus
    // and the start of its rows stay in sight.
    const QPoint right(clampX(area.right() + 1 - frameSize.width()), clampY(served.top()));
    const QPoint below(clampX(served.left()), clampY(area.bottom() + 1 - frameSize.height()));
    const auto covered = [&](const QPoint& at) {
        const QRect common = QRect(at, frameSize).intersected(served);
        return qint64(common.width()) * common.height();
    };
    return covered(below) < covered(right) ? below : right;
}

namespace {

struct ScreenOfWindow {
    QRect area;
    QMargins frame;
};

// The available area of the owner's screen and the frame the window manager gives the window.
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

}  // namespace

void placeWithinScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QMargins& margins = screen.frame;

    // A window nobody sized asks for its size; show() would cut it to two thirds of the screen,
    // where the area may well have room for all of it.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
        const QSize wanted = window->sizeHint();
        if (wanted.isValid())
            window->resize(wanted.expandedTo(window->minimumSizeHint()));
        else
            window->adjustSize();
    }
    // Through the window's own geometry: before a window is first shown, pos() does not know the
    // frame, and a move() places the window itself where its frame was meant to be, the title
    // bar above the screen's edge.
    QPoint frameTopLeft = window->geometry().topLeft() - QPoint(margins.left(), margins.top());
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        QWidget* owner = ownerOf(window);
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : screen.area;
        const QSize size = window->size();
        frameTopLeft = over.center() - QPoint((size.width() + margins.left() + margins.right()) / 2,
                                              (size.height() + margins.top() + margins.bottom()) / 2);
    }
    const ScreenPlacement placed =
        placementWithinArea(screen.area, margins, window->size(), window->minimumSize(), frameTopLeft);
    const QRect geometry(placed.frameTopLeft + QPoint(margins.left(), margins.top()), placed.size);
    if (geometry != window->geometry() || !window->testAttribute(Qt::WA_Moved))
        window->setGeometry(geometry);
}

namespace {

// Which window a window was placed beside, and which window was placed beside a window last: as
// addresses, only compared, since either window may be gone by the time they are read.
constexpr char kPlacedBeside[] = "krvPlacedBeside";
constexpr char kLastPlacedBeside[] = "krvLastPlacedBeside";

// Where a window stands on the screen with its frame; a window in the main window's workspace
// with the frame of its sub-window.
QRect screenFrameOf(QWidget* widget)
{
    if (widget->isWindow())
        return widget->frameGeometry();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        widget = sub;
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

void showBeside(QWidget* window, QWidget* served)
{
    if (!window)
        return;
    if (!served || !window->isWindow() || window->property(kPlacedBeside).isValid()) {
        showOnTop(window);
        return;
    }
    // The size first, as the window will have it on this screen.
    placeWithinScreen(window);
    ScreenOfWindow screen;
    if (screenOf(window, &screen)) {
        std::vector<QRect> taken;
        QRect last;
        const quintptr lastPlaced = served->property(kLastPlacedBeside).value<quintptr>();
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other == window || !other->isVisible() ||
                other->property(kPlacedBeside).value<quintptr>() != quintptr(served))
                continue;
            taken.push_back(other->frameGeometry());
            if (quintptr(other) == lastPlaced)
                last = taken.back();
        }
        const QSize frameSize(window->width() + screen.frame.left() + screen.frame.right(),
                              window->height() + screen.frame.top() + screen.frame.bottom());
        const QPoint frameTopLeft = frameBeside(screen.area, frameSize, screenFrameOf(served), taken, last);
        window->setGeometry(
            QRect(frameTopLeft + QPoint(screen.frame.left(), screen.frame.top()), window->size()));
    }
    window->setProperty(kPlacedBeside, QVariant::fromValue(quintptr(served)));
    served->setProperty(kLastPlacedBeside, QVariant::fromValue(quintptr(window)));
    showOnTop(window);
}

QWidget* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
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
