#include "shell/InfoWindowFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QMdiSubWindow* addInfoWindowFrame(QMdiArea* inspector, QWidget* window)
{
    QMdiSubWindow* frame = inspector->addSubWindow(window, Qt::WindowFlags());
    // A frame being deleted deletes its window first; the deferred deletion it posts for itself
    // then goes with it.
    QObject::connect(window, &QObject::destroyed, frame, &QObject::deleteLater);
    return frame;
}
