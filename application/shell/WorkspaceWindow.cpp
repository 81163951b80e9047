#include "shell/WorkspaceWindow.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRect>
#include <QResizeEvent>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <algorithm>

#include "shell/ScreenGeometry.h"

namespace {
// The widgets inside the window, its tool windows and what lies in them left out: they are
// windows of their own and keep their sizes.
void collectInside(QWidget* widget, QList<QWidget*>& inside)
{
    inside.append(widget);
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            collectInside(child, inside);
}

QSize layoutMinimum(QWidget* window)
{
    if (QLayout* layout = window->layout()) {
        layout->invalidate();
        return layout->totalMinimumSize();
    }
    return window->minimumSize();
}

// Lowers the minimum sizes that the window's widgets insist on until the window's layout fits
// the room: the largest minimum first, by no more than the window is short of room, and widgets
// that ask for the same minimum alike (two info lines of one width both stay readable). A window
// whose own widgets ask for more than the workspace has would otherwise be cut off.
void lowerMinimumsToFit(QWidget* window, QSize room)
{
    QList<QWidget*> inside;
    collectInside(window, inside);
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
        auto extent = [along](QSize size) { return along == Qt::Horizontal ? size.width() : size.height(); };
        auto minimumOf = [along](const QWidget* w) {
            return along == Qt::Horizontal ? w->minimumWidth() : w->minimumHeight();
        };
        // Each round takes the largest minimum down to the next one at least, or ends the
        // shortage, so the widgets bound the rounds.
        for (int round = 0; round < inside.size(); ++round) {
            const int excess = extent(layoutMinimum(window)) - extent(room);
            if (excess <= 0)
                break;
            int largest = 0;
            for (const QWidget* w : inside)
                largest = std::max(largest, minimumOf(w));
            if (largest <= 0)
                break;
            int next = 0;
            QList<QWidget*> alike;
            for (QWidget* w : inside) {
                if (minimumOf(w) == largest)
                    alike.append(w);
                else
                    next = std::max(next, minimumOf(w));
            }
            const int share = (excess + int(alike.size()) - 1) / int(alike.size());
            const int lowered = std::max(next, largest - share);
            for (QWidget* w : alike) {
                if (along == Qt::Horizontal)
                    w->setMinimumWidth(lowered);
                else
                    w->setMinimumHeight(lowered);
            }
        }
    }
}

// What the frame adds around its window: border, title bar and the margins of its layout.
QSize frameBorder(const QMdiSubWindow* frame)
{
    QSize border = frame->size() - frame->contentsRect().size();
    if (const QLayout* layout = frame->layout()) {
        const QMargins margins = layout->contentsMargins();
        border += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    return border;
}

// The viewport's size once this frame fits: a frame that sticks out has the workspace show scroll
// bars, which stay for the other frames that stick out and go when only this one did.
QSize roomWithoutScrolling(const QMdiArea* workspace, const QMdiSubWindow* frame)
{
    QSize room = workspace->contentsRect().size();
    const QRect whole(QPoint(0, 0), room);
    bool beyondLeftOrRight = false, beyondTopOrBottom = false;
    for (const QMdiSubWindow* other : workspace->subWindowList()) {
        if (other == frame || !other->isVisible())
            continue;
        const QRect placed = other->geometry();
        beyondLeftOrRight |= placed.left() < whole.left() || placed.right() > whole.right();
        beyondTopOrBottom |= placed.top() < whole.top() || placed.bottom() > whole.bottom();
    }
    auto shown = [](Qt::ScrollBarPolicy policy, bool needed) {
        return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && needed);
    };
    if (shown(workspace->horizontalScrollBarPolicy(), beyondLeftOrRight))
        room.rheight() -= workspace->horizontalScrollBar()->sizeHint().height();
    if (shown(workspace->verticalScrollBarPolicy(), beyondTopOrBottom))
        room.rwidth() -= workspace->verticalScrollBar()->sizeHint().width();
    return room;
}

// Refits the workspace's frames when the workspace becomes smaller, as it does when the program
// opens a dock beside it: a window that fitted when it was opened stays in sight.
class RefitOnShrink : public QObject {
public:
    explicit RefitOnShrink(QMdiArea* workspace) : QObject(workspace), workspace(workspace)
    {
        setObjectName(QString::fromLatin1(kName));
        workspace->installEventFilter(this);
    }
    static constexpr const char* kName = "refitOnShrink";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == workspace && event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() < resize->oldSize().width() ||
                resize->size().height() < resize->oldSize().height())
                for (QMdiSubWindow* frame : workspace->subWindowList())
                    if (frame->isVisible() && !frame->isMinimized() && !frame->isMaximized())
                        fitIntoWorkspace(frame);
        }
        return false;
    }

private:
    QMdiArea* workspace;
};
}  // namespace

QMdiSubWindow* showInWorkspace(QMdiArea* workspace, QWidget* window, QSize windowSize)
{
    if (!workspace->findChild<QObject*>(QString::fromLatin1(RefitOnShrink::kName), Qt::FindDirectChildrenOnly))
        new RefitOnShrink(workspace);
    QMdiSubWindow* frame = workspace->addSubWindow(window, Qt::WindowFlags());
    leaveCloseKeyToMainWindow(frame);
    // Shown first: only then has the frame laid out its window and taken its own size.
    frame->show();
    window->show();
    if (windowSize.isValid())
        frame->resize(frame->size() - window->size() + windowSize);
    fitIntoWorkspace(frame);
    return frame;
}

void fitIntoWorkspace(QMdiSubWindow* frame)
{
    QMdiArea* workspace = frame->mdiArea();
    if (!workspace || !workspace->isVisible() || !frame->widget())
        return;
    const QSize room = roomWithoutScrolling(workspace, frame);
    if (room.isEmpty())
        return;
    const QSize size = frame->size().boundedTo(room);
    if (size != frame->size())
        lowerMinimumsToFit(frame->widget(), size - frameBorder(frame));
    frame->resize(size);
    // Moved in from the right and the bottom first, so that a frame as large as the viewport
    // ends at its top left corner.
    frame->move(clampedInto(frame->pos(), frame->size(), QRect(QPoint(), room)));
}

void leaveCloseKeyToMainWindow(QMdiSubWindow* frame)
{
    const QKeySequence mainWindowsKey(Qt::CTRL | Qt::Key_W);
    QMenu* menu = frame->systemMenu();
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        QList<QKeySequence> keys = action->shortcuts();
        if (keys.removeAll(mainWindowsKey) > 0)
            action->setShortcuts(keys);
    }
}
