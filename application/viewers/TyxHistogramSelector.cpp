/*
 * Watches a widget's events to let the mouse drag two borders over it, and paints the band between
 * them on top of what the widget draws. The borders are held twice: mouse input writes pixels and
 * derives the bins, while setSelection stores bins and derives the pixels. Moved borders go
 * through repairBorders, which orders and clamps them and emits selectionChanged, which in turn
 * repaints the widget. selectionFinished follows a mouse release or a call that moved a border.
 * Conversions use the maximum value in force, so it has to be set before bins are passed in.
 */
#include "viewers/TyxHistogramSelector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Bins far beyond the maximum would give pixels beyond int; the borders are clamped to the chart
// afterwards anyway.
int toPixel(double x)
{
    return static_cast<int>(std::clamp(x, -1e9, 1e9));
}

int roundHalfUp(double x)
{
    // Adding a half and flooring rounds halves upwards below zero too: -2.5 becomes -2, where
    // std::round would give -3.
    return toPixel(std::floor(x + 0.5));
}

}  // namespace

TyxHistogramSelector::TyxHistogramSelector(QWidget* widget)
    : QObject(widget), m_rightPixel(widget->width()), m_widget(widget)
{
    widget->installEventFilter(this);
    connect(this, &TyxHistogramSelector::selectionChanged, widget, QOverload<>::of(&QWidget::update));
}

void TyxHistogramSelector::orderAndClamp()
{
    // A left border being dragged stops one pixel short of the right one; in every other mode the
    // right border gives way. Left 120 and right 100 become 99 and 100 while dragging left,
    // otherwise 120 and 121.
    if (m_leftPixel > m_rightPixel) {
        if (m_dragMode == DragLeft)
            m_leftPixel = m_rightPixel - 1;
        else
            m_rightPixel = m_leftPixel + 1;
    }
    if (m_leftPixel < 0)
        m_leftPixel = 0;
    if (m_rightPixel > m_widget->width())
        m_rightPixel = m_widget->width();
    // A left border set beyond the chart (a bin above the maximum) would otherwise stay right of
    // the right one.
    if (m_leftPixel > m_rightPixel)
        m_leftPixel = m_rightPixel;
}

void TyxHistogramSelector::valuesFromPixels()
{
    // A chart of no width has no pixels to convert; the bins stay as they are.
    const double width = m_widget->width();
    if (width <= 0)
        return;
    // Pixel 0 is bin 0 and the full width is the maximum: pixel 50 of 200 with maximum 255 gives
    // 63.75, so bin 64.
    m_leftValue = roundHalfUp(m_leftPixel / width * m_maximumValue);
    m_rightValue = roundHalfUp(m_rightPixel / width * m_maximumValue);
}

// Inverse of valuesFromPixels up to rounding. On a chart with fewer pixels than bins several bins
// share a pixel: at width 100 and maximum 255, bin 65 lands on pixel 25, which converts back to
// 64.
int TyxHistogramSelector::pixelOf(int value) const
{
    return m_maximumValue > 0 ? roundHalfUp(m_widget->width() * (static_cast<double>(value) / m_maximumValue)) : 0;
}

void TyxHistogramSelector::repairBorders(bool recomputeValues)
{
    orderAndClamp();
    if (recomputeValues)
        valuesFromPixels();
    emit selectionChanged();
}

void TyxHistogramSelector::setLeftSelectionTo(int value)
{
    const int pixel = pixelOf(value);
    // The comparison is in pixels, so a bin that falls on the border's present pixel ends here
    // without a signal.
    if (pixel == m_leftPixel)
        return;
    m_leftPixel = pixel;
    repairBorders(true);
    emit selectionFinished();
}

void TyxHistogramSelector::setRightSelectionTo(int value)
{
    const int pixel = pixelOf(value);
    if (pixel == m_rightPixel)
        return;
    m_rightPixel = pixel;
    repairBorders(true);
    emit selectionFinished();
}

void TyxHistogramSelector::setSelection(int left, int right)
{
    const double width = m_widget->width();
    const auto pixel = [&](int value) {
        return m_maximumValue > 0 ? toPixel(width * (static_cast<double>(value) / m_maximumValue)) : 0;
    };
    const int leftPixel = pixel(left);
    const int rightPixel = pixel(right);
    // The bins are stored exactly as given, before the early return, so they count even when no
    // pixel moves. repairBorders(false) below then keeps them from being replaced by values
    // rounded from pixels.
    m_leftValue = left;
    m_rightValue = right;
    if (leftPixel == m_leftPixel && rightPixel == m_rightPixel)
        return;
    m_leftPixel = leftPixel;
    m_rightPixel = rightPixel;
    repairBorders(false);
    emit selectionFinished();
}

void TyxHistogramSelector::resetSelection(bool fire)
{
    m_leftPixel = 0;
    m_rightPixel = m_widget->width();
    valuesFromPixels();
    // Without fire the borders and bins are reset but no signal goes out, and so no repaint is
    // requested from here.
    if (fire) {
        repairBorders(true);
        emit selectionFinished();
    }
}

bool TyxHistogramSelector::eventFilter(QObject* object, QEvent* event)
{
    if (object != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = static_cast<int>(mouse->localPos().x());
        switch (mouse->button()) {
        case Qt::LeftButton:
            m_dragMode = DragLeft;
            m_leftPixel = x;
            break;
        case Qt::RightButton:
            m_dragMode = DragRight;
            m_rightPixel = x;
            break;
        case Qt::MiddleButton:
            // The band is moved relative to its place at the press, so clamping during the drag
            // does not add up: a band narrowed at the chart's edge regains its width when dragged
            // back.
            m_pressPoint = mouse->localPos();
            m_leftPixelAtPress = m_leftPixel;
            m_rightPixelAtPress = m_rightPixel;
            m_dragMode = DragBand;
            break;
        default:
            m_dragMode = NoDrag;
            break;
        }
        repairBorders(true);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragMode = NoDrag;
        emit selectionFinished();
        return true;
    case QEvent::MouseMove: {
        const QPointF at = static_cast<QMouseEvent*>(event)->localPos();
        switch (m_dragMode) {
        case DragLeft:
            m_leftPixel = static_cast<int>(at.x());
            break;
        case DragBand: {
            // Pressed at 80 and now at 95, the shift is -15, so borders that stood at 20 and 60 go
            // to 35 and 75.
            const int shift = static_cast<int>(m_pressPoint.x() - at.x());
            m_leftPixel = m_leftPixelAtPress - shift;
            m_rightPixel = m_rightPixelAtPress - shift;
            break;
        }
        case DragRight:
            m_rightPixel = static_cast<int>(at.x());
            break;
        default:
            return false;
        }
        repairBorders(true);
        return true;
    }
    case QEvent::Paint: {
        // The chart first, the band over it.
        m_widget->removeEventFilter(this);
        // With the filter still installed, this nested paint event would come straight back here
        // and recurse.
        QApplication::sendEvent(m_widget, event);
        m_widget->installEventFilter(this);
        QPainter painter(m_widget);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_bandPen);
        painter.setBrush(m_bandBrush);
        painter.drawRect(m_leftPixel, 0, m_rightPixel - m_leftPixel, m_widget->height());
        return true;
    }
    case QEvent::Resize: {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const int oldWidth = resize->oldSize().width();
        if (oldWidth > 0) {
            const double stretch = static_cast<double>(resize->size().width()) / oldWidth;
            m_leftPixel = roundHalfUp(m_leftPixel * stretch);
            m_rightPixel = roundHalfUp(m_rightPixel * stretch);
        } else {
            // Pixels taken before the chart had a width of its own (a selection set while the
            // dialog was still hidden) say nothing; the bins do.
            m_leftPixel = pixelOf(m_leftValue);
            m_rightPixel = pixelOf(m_rightValue);
        }
        // The bins are not recomputed, so repeated resizing cannot make the selection drift
        // through rounding.
        repairBorders(false);
        return false;
    }
    default:
        return false;
    }
}
