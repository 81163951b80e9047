#include "shell/InfoWindowFrame.h"

#include <algorithm>

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "shell/CurrentDataSetOwner.h"
#include "shell/WorkspaceWindow.h"

namespace {

// The frame that holds the window in the inspector's workspace; null for a window outside it.
QMdiSubWindow* frameIn(const QMdiArea* inspector, QWidget* window)
{
    QWidget* frame = window;
    while (frame && !qobject_cast<QMdiSubWindow*>(frame))
        frame = frame->parentWidget();
    if (!inspector || !frame || frame->parentWidget() != inspector->viewport())
        return nullptr;
    return static_cast<QMdiSubWindow*>(frame);
}

// Tells the owner when the workspace is being shown again (its dock or the main window shown after
// being hidden, or the main window minimised until it is restored). Children are shown first: an
// information window's show event comes before its frame is shown and activates itself, and the
// workspace's own show event only after all of its frames': in between, the activations are the
// frames being shown one after the other. Qt ends them at the frame that was active before, and on
// the keyboard focus's return it activates that frame again itself: the highlight needs no help here.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QMdiArea* inspector, CurrentDataSetOwner& owner)
        : QObject(inspector), inspector(inspector), owner(&owner), shown(inspector->isVisible())
    {
        setObjectName(QStringLiteral("infoWindowShowWatcher"));
        inspector->installEventFilter(this);
    }

    // The show events of the information windows tell when a showing of the workspace has begun.
    void watchWindow(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == inspector && event->type() == QEvent::Hide) {
            shown = false;
            // Minimised, the main window hides the workspace but leaves it visible to Qt: what
            // activates its frames until it is restored is no choice either.
            tellOwner();
        } else if (watched == inspector && event->type() == QEvent::Show) {
            shown = true;
            tellOwner();
        } else if (watched != inspector && event->type() == QEvent::Show) {
            tellOwner();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void tellOwner()
    {
        if (owner)
            owner->inspectorShowing(inspector->isVisible() && !shown);
    }

    QMdiArea* inspector;
    QPointer<CurrentDataSetOwner> owner;
    bool shown;
};

// The column is one frame wide: the inspector is kept wide enough for a frame beside its vertical
// scroll bar, or the bar covers the right end of the frame's title bar, with its close button.
void keepRoomForFrame(QMdiArea* inspector, const QMdiSubWindow* frame)
{
    QWidget* holder = inspector->parentWidget();
    if (!holder)
        return;
    const int bar =
        inspector->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, inspector->verticalScrollBar());
    const int frameWidth = std::max(frame->width(), frame->minimumSizeHint().width());
    const int needed = frameWidth + bar + 2 * inspector->frameWidth();
    if (holder->minimumWidth() < needed)
        holder->setMinimumWidth(needed);
}

ShowWatcher* showWatcherOf(QMdiArea* inspector)
{
    if (!inspector)
        return nullptr;
    return dynamic_cast<ShowWatcher*>(
        inspector->findChild<QObject*>(QStringLiteral("infoWindowShowWatcher"), Qt::FindDirectChildrenOnly));
}

}  // namespace

QMdiSubWindow* addInfoWindowFrame(QMdiArea* inspector, QWidget* window, CurrentDataSetOwner& owner)
{
    ShowWatcher* watcher = showWatcherOf(inspector);
    if (!watcher)
        watcher = new ShowWatcher(inspector, owner);
    QMdiSubWindow* frame = inspector->addSubWindow(window, Qt::WindowFlags());
    watcher->watchWindow(window);
    leaveCloseKeyToMainWindow(frame);
    keepRoomForFrame(inspector, frame);
    // A frame being deleted deletes its window first; the deferred deletion it posts for itself
    // then goes with it.
    QObject::connect(window, &QObject::destroyed, frame, &QObject::deleteLater);
    return frame;
}

void activateInfoWindow(QMdiArea* inspector, QWidget* window)
{
    QMdiSubWindow* frame = frameIn(inspector, window);
    if (!frame)
        return;
    if (inspector->activeSubWindow() != frame)
        inspector->setActiveSubWindow(frame);
    // A highlight scrolled out of the inspector's view shows nobody which data set is current.
    scrollIntoView(inspector, window);
}

void scrollIntoView(QMdiArea* inspector, QWidget* window)
{
    const QMdiSubWindow* frame = frameIn(inspector, window);
    if (!frame)
        return;
    // The workspace moves its frames when it scrolls: their geometry is in view coordinates.
    const QRect view = inspector->viewport()->rect();
    const QRect place = frame->geometry();
    QScrollBar* bar = inspector->verticalScrollBar();
    if (place.top() < view.top())
        bar->setValue(bar->value() + place.top() - view.top());
    else if (place.bottom() > view.bottom())
        bar->setValue(bar->value() + std::min(place.bottom() - view.bottom(), place.top() - view.top()));
}
