#include "shell/MinimumFloor.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
class MinimumFloor : public QObject {
public:
    MinimumFloor(QWidget* widget, QSize floor, Qt::Orientations growing)
        : QObject(widget), widget(widget), floor(floor), growing(growing)
    {
        widget->installEventFilter(this);
        apply();
    }

    void apply()
    {
        const QSize hint = widget->minimumSizeHint();
        QSize wanted = floor;
        if (growing & Qt::Horizontal)
            wanted.setWidth(std::max(floor.width(), hint.width()));
        if (growing & Qt::Vertical)
            wanted.setHeight(std::max(floor.height(), hint.height()));
        if (widget->minimumSize() != wanted)
            widget->setMinimumSize(wanted);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Looked at once the widget and its docks have taken their own new sizes, which they do
        // when they handle this request themselves. A hidden widget gets no layout requests: its
        // content may have changed until it is shown.
        const bool changed = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show;
        if (watched == widget && changed && !scheduled) {
            scheduled = true;
            QTimer::singleShot(0, this, [this] {
                scheduled = false;
                apply();
            });
        }
        return false;
    }

private:
    QWidget* widget;
    QSize floor;
    Qt::Orientations growing;
    bool scheduled = false;
};
}  // namespace

void keepMinimumAtLeast(QWidget* widget, QSize floor, Qt::Orientations growing)
{
    new MinimumFloor(widget, floor, growing);
}
