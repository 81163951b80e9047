#include "shell/InfoWindowFrame.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "shell/WorkspaceWindow.h"

QMdiSubWindow* addInfoWindowFrame(QMdiArea* inspector, QWidget* window)
{
    QMdiSubWindow* frame = inspector->addSubWindow(window, Qt::WindowFlags());
    leaveCloseKeyToMainWindow(frame);
    // A frame being deleted deletes its window first; the deferred deletion it posts for itself
    // then goes with it.
    QObject::connect(window, &QObject::destroyed, frame, &QObject::deleteLater);
    return frame;
}

void scrollIntoView(QMdiArea* inspector, QWidget* window)
{
    QWidget* frame = window;
    while (frame && !qobject_cast<QMdiSubWindow*>(frame))
        frame = frame->parentWidget();
    if (!frame || frame->parentWidget() != inspector->viewport())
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
