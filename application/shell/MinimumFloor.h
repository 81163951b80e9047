// A minimum size that is a floor: never below the given size, never below what the widget's
// content needs.
#pragma once

#include <QSize>
#include <Qt>

class QWidget;

// Sets the widget's minimum size to the floor, or, along the given orientations, to its own
// minimum size hint where that is larger, and follows the hint whenever the widget's layout
// changes. A fixed minimum would keep a dock or a window from growing with its content, which it
// then cuts off; the floor is kept.
void keepMinimumAtLeast(QWidget* widget, QSize floor, Qt::Orientations growing = Qt::Horizontal | Qt::Vertical);
