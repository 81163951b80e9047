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

// Left and top edge win where the frame is larger than the area.
QPoint clampedInto(const QPoint& frameTopLeft, const QSize& frameSize, const QRect& area)
{
    return QPoint(std::max(area.left(), std::min(frameTopLeft.x(), area.right() + 1 - frameSize.width())),
                  std::max(area.top(), std::min(frameTopLeft.y(), area.bottom() + 1 - frameSize.height())));
}

}  // namespace

ScreenPlacement placementWithinArea(const QRect& area, const QMargins& frame, const QSize& size,
                                    const QSize& minimum, const QPoint& frameTopLeft)
{
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize placedSize = size.boundedTo(room).expandedTo(minimum);
    return {placedSize, clampedInto(frameTopLeft, placedSize.grownBy(frame), area)};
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

namespace {

// The frame as the window manager draws it around the window, or will draw it.
QRect frameOf(const QWidget* window)
{
    return window->geometry().marginsAdded(frameMarginsOf(window));
}

// Gives the window the size it will show with on its screen; returns the size of its frame.
QSize fitSize(QWidget* window, const ScreenOfWindow& screen)
{
    // A window nobody sized asks for its size; show() would cut it to two thirds of the screen,
    // where the area may well have room for all of it.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
        const QSize wanted = window->sizeHint();
        if (wanted.isValid())
            window->resize(wanted.expandedTo(window->minimumSizeHint()));
        else
            window->adjustSize();
    }
    const QSize size =
        placementWithinArea(screen.area, screen.frame, window->size(), window->minimumSize(), screen.area.topLeft())
            .size;
    if (size != window->size())
        window->resize(size);
    return size.grownBy(screen.frame);
}

// Through the window's own geometry: before a window is first shown, pos() does not know the
// frame, and a move() places the window itself where its frame was meant to be, the title bar
// above the screen's edge.
void putFrameAt(QWidget* window, const QPoint& frameTopLeft, const QMargins& margins)
{
    const QRect geometry(frameTopLeft + QPoint(margins.left(), margins.top()), window->size());
    if (geometry != window->geometry() || !window->testAttribute(Qt::WA_Moved))
        window->setGeometry(geometry);
}

}  // namespace

void placeWithinScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QSize frameSize = fitSize(window, screen);
    QPoint frameTopLeft = window->geometry().topLeft() - QPoint(screen.frame.left(), screen.frame.top());
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        QWidget* owner = ownerOf(window);
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : screen.area;
        frameTopLeft = over.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
    }
    putFrameAt(window, clampedInto(frameTopLeft, frameSize, screen.area), screen.frame);
}

namespace {

// A window beside its neighbour: on the side with the room for its frame, else on the side with
// more room, which the neighbour can widen by moving `shift` (negative: to the left).
struct Beside {
    ScreenOfWindow screen;
    QSize frameSize;
    QRect neighbourFrame;
    bool right = true;
    int shift = 0;
};

bool besideOf(QWidget* window, QWidget* neighbour, Beside& beside)
{
    if (!screenOf(window, &beside.screen))
        return false;
    const QRect& area = beside.screen.area;
    beside.frameSize = fitSize(window, beside.screen);
    beside.neighbourFrame = frameOf(neighbour);
    const int width = beside.frameSize.width();
    const int rightRoom = area.right() - beside.neighbourFrame.right();
    const int leftRoom = beside.neighbourFrame.left() - area.left();
    beside.right = rightRoom >= width || (leftRoom < width && rightRoom >= leftRoom);
    const int missing = width - (beside.right ? rightRoom : leftRoom);
    const int shift = std::max(0, std::min(missing, beside.right ? leftRoom : rightRoom));
    beside.shift = beside.right ? -shift : shift;
    return true;
}

}  // namespace

void makeRoomBeside(QWidget* neighbour, QWidget* window)
{
    Beside beside;
    if (!window || !neighbour || !neighbour->isWindow() || neighbour->isVisible() ||
        !besideOf(window, neighbour, beside) || beside.shift == 0)
        return;
    // Up to the top of the screen too: where the two do not fit side by side the screen is small,
    // and what comes over the neighbour (a question about what the window shows) finds its room
    // below the window only where the window starts high.
    putFrameAt(neighbour, QPoint(beside.neighbourFrame.left() + beside.shift, beside.screen.area.top()),
               frameMarginsOf(neighbour));
}

void placeBeside(QWidget* window, QWidget* neighbour)
{
    if (!window || !window->isWindow())
        return;
    if (!neighbour || !neighbour->isVisible() || !neighbour->isWindow()) {
        placeWithinScreen(window);
        return;
    }
    Beside beside;
    if (!besideOf(window, neighbour, beside))
        return;
    const QRect& near = beside.neighbourFrame;
    const QPoint frameTopLeft(beside.right ? near.right() + 1 : near.left() - beside.frameSize.width(), near.top());
    putFrameAt(window, clampedInto(frameTopLeft, beside.frameSize, beside.screen.area), beside.screen.frame);
}

void moveClearOf(QWidget* window, const QWidget* seen)
{
    if (!window || !window->isWindow() || !seen || !seen->isVisible())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QRect& area = screen.area;
    const QSize frameSize = window->size().grownBy(screen.frame);
    const QRect keep = frameOf(seen);
    const QPoint at = clampedInto(frameOf(window).topLeft(), frameSize, area);
    if (!QRect(at, frameSize).intersects(keep))
        return;
    // Left of, right of, above and below the seen window, the nearest place that stays clear of it.
    const QPoint candidates[] = {{keep.left() - frameSize.width(), at.y()},
                                 {keep.right() + 1, at.y()},
                                 {at.x(), keep.top() - frameSize.height()},
                                 {at.x(), keep.bottom() + 1}};
    QPoint best = at;
    int bestDistance = -1;
    for (const QPoint& candidate : candidates) {
        const QPoint placed = clampedInto(candidate, frameSize, area);
        if (QRect(placed, frameSize).intersects(keep))
            continue;
        const int distance = (placed - at).manhattanLength();
        if (bestDistance < 0 || distance < bestDistance) {
            best = placed;
            bestDistance = distance;
        }
    }
    putFrameAt(window, best, screen.frame);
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
        putFrameAt(window, frameTopLeft, screen.frame);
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
