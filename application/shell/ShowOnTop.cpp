#include "shell/ShowOnTop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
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

// What the window manager adds around a window: known once a window has been shown; before, the
// owner's frame is the best guess, as the window manager decorates both alike.
QMargins frameMarginsOf(const QWidget* window, const QWidget* owner)
{
    const QWidget* framed = window->isVisible() ? window : (owner && owner->isVisible() ? owner : nullptr);
    if (!framed)
        return QMargins();
    const QRect frame = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

}  // namespace

void placeWithinScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    QWidget* owner = ownerOf(window);
    QScreen* screen = owner ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frameMarginsOf(window, owner);

    // The size that show() would give a window nobody sized.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize room(area.width() - margins.left() - margins.right(), area.height() - margins.top() - margins.bottom());
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);

    const QSize frameSize(size.width() + margins.left() + margins.right(),
                          size.height() + margins.top() + margins.bottom());
    QPoint frameTopLeft = window->pos();
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
        frameTopLeft = over.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
    }
    // Left and top edge win where the window is larger than the area.
    frameTopLeft.setX(std::max(area.left(), std::min(frameTopLeft.x(), area.right() + 1 - frameSize.width())));
    frameTopLeft.setY(std::max(area.top(), std::min(frameTopLeft.y(), area.bottom() + 1 - frameSize.height())));
    if (frameTopLeft != window->pos() || !window->testAttribute(Qt::WA_Moved))
        window->move(frameTopLeft);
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
