#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QWidget* ownerOf(const QWidget* window)
{
    if (QWidget* parent = window->parentWidget())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active != window ? active : nullptr;
}

QMargins knownFrameMargins(const QWidget* framed)
{
    const QRect frame = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// What the window manager adds around a window: known once a window has been shown (and, after
// it was hidden and shown again, once the window manager has framed it anew); before, the frame
// of its owner, or of the owner's owner, is the best guess, as the window manager decorates them
// alike.
QMargins frameMarginsOf(const QWidget* window, const QWidget* owner)
{
    QMargins margins = window->isVisible() ? knownFrameMargins(window) : QMargins();
    // A few steps up at most: the owner of a window without parent is the active window.
    for (int step = 0; step < 3 && margins.isNull() && owner && owner != window; ++step) {
        if (owner->isVisible())
            margins = knownFrameMargins(owner);
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    }
    return margins;
}

// The frame as the window manager will draw it around a shown window.
QRect frameOf(const QWidget* window)
{
    return window->geometry().marginsAdded(frameMarginsOf(window, ownerOf(window)));
}

// The room a window of the owner has: the available area of the owner's screen, and what the
// window manager adds around the window. False when there is no screen.
bool roomFor(QWidget* window, QWidget* owner, QRect& area, QMargins& margins)
{
    QScreen* screen = owner ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    area = screen->availableGeometry();
    margins = frameMarginsOf(window, owner);
    return true;
}

// Gives the window the size it will show with, within the area; returns the size of its frame.
QSize fitSize(QWidget* window, const QRect& area, const QMargins& margins)
{
    // The size that show() would give a window nobody sized.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize room(area.width() - margins.left() - margins.right(), area.height() - margins.top() - margins.bottom());
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    return size.grownBy(margins);
}

// Left and top edge win where the frame is larger than the area.
QPoint clampedInto(QPoint frameTopLeft, const QSize& frameSize, const QRect& area)
{
    return QPoint(std::max(area.left(), std::min(frameTopLeft.x(), area.right() + 1 - frameSize.width())),
                  std::max(area.top(), std::min(frameTopLeft.y(), area.bottom() + 1 - frameSize.height())));
}

void moveFrame(QWidget* window, QPoint frameTopLeft)
{
    if (frameTopLeft != window->pos() || !window->testAttribute(Qt::WA_Moved))
        window->move(frameTopLeft);
}

// A window beside its neighbour: on the side with the room for its frame, else on the side with
// more room, which the neighbour can widen by moving `shift` (negative: to the left).
struct Beside {
    QRect area;
    QSize frameSize;
    QRect neighbourFrame;
    bool right = true;
    int shift = 0;
};

bool besideOf(QWidget* window, QWidget* neighbour, Beside& beside)
{
    QMargins margins;
    if (!roomFor(window, neighbour, beside.area, margins))
        return false;
    beside.frameSize = fitSize(window, beside.area, margins);
    beside.neighbourFrame = frameOf(neighbour);
    const int width = beside.frameSize.width();
    const int rightRoom = beside.area.right() - beside.neighbourFrame.right();
    const int leftRoom = beside.neighbourFrame.left() - beside.area.left();
    beside.right = rightRoom >= width || (leftRoom < width && rightRoom >= leftRoom);
    const int missing = width - (beside.right ? rightRoom : leftRoom);
    const int shift = std::max(0, std::min(missing, beside.right ? leftRoom : rightRoom));
    beside.shift = beside.right ? -shift : shift;
    return true;
}

}  // namespace

void placeWithinScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    QWidget* owner = ownerOf(window);
    QRect area;
    QMargins margins;
    if (!roomFor(window, owner, area, margins))
        return;
    const QSize frameSize = fitSize(window, area, margins);
    QPoint frameTopLeft = window->pos();
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
        frameTopLeft = over.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
    }
    moveFrame(window, clampedInto(frameTopLeft, frameSize, area));
}

void makeRoomBeside(QWidget* neighbour, QWidget* window)
{
    Beside beside;
    if (!window || !neighbour || !neighbour->isWindow() || neighbour->isVisible() ||
        !besideOf(window, neighbour, beside) || beside.shift == 0)
        return;
    neighbour->move(beside.neighbourFrame.topLeft() + QPoint(beside.shift, 0));
}

void placeBeside(QWidget* window, QWidget* neighbour)
{
    if (!window || !window->isWindow())
        return;
    Beside beside;
    if (!neighbour || !neighbour->isVisible() || !neighbour->isWindow()) {
        placeWithinScreen(window);
        return;
    }
    if (!besideOf(window, neighbour, beside))
        return;
    const QRect& near = beside.neighbourFrame;
    const QPoint frameTopLeft(beside.right ? near.right() + 1 : near.left() - beside.frameSize.width(), near.top());
    moveFrame(window, clampedInto(frameTopLeft, beside.frameSize, beside.area));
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

void moveClearOf(QWidget* window, const QWidget* seen)
{
    if (!window || !window->isWindow() || !seen || !seen->isVisible())
        return;
    QRect area;
    QMargins margins;
    if (!roomFor(window, ownerOf(window), area, margins))
        return;
    const QSize frameSize = window->size().grownBy(margins);
    const QRect keep = frameOf(seen);
    const QPoint at =
        clampedInto(window->isVisible() ? window->geometry().marginsAdded(margins).topLeft() : window->pos(),
                    frameSize, area);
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
    if (window->isVisible()) {
        // Moved by its inside, where the window manager keeps it: a move of the frame goes by
        // what the program last heard of the frame.
        window->setGeometry(QRect(best + QPoint(margins.left(), margins.top()), window->size()));
    } else {
        moveFrame(window, best);
    }
}
