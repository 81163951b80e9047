/*
 * Lets the user edit a list of points by filtering the events of the widget they are drawn on.
 * Edits from presses, drags and resizes go through firePointChange, which sorts the points by x
 * and emits pointsChanged; that signal also schedules the repaint in which paintPoints draws them
 * over the widget. The index of the dragged point lasts from a left press to the next release, and
 * a sort may renumber it.
 */
#include "viewers/HoverPoints.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace {

// A lock overrides x wherever the point lies, while y is only clamped. In a 200 x 100 widget (250,
// 40) becomes (200, 40), or (0, 40) with PinLeft.
QPointF boundPoint(const QPointF& point, const QRectF& bounds, int lock)
{
    QPointF p = point;
    const qreal left = bounds.left();
    const qreal right = bounds.right();
    const qreal top = bounds.top();
    const qreal bottom = bounds.bottom();
    if (p.x() < left || (lock & HoverPoints::PinLeft))
        p.setX(left);
    else if (p.x() > right || (lock & HoverPoints::PinRight))
        p.setX(right);
    if (p.y() < top)
        p.setY(top);
    else if (p.y() > bottom)
        p.setY(bottom);
    return p;
}

}  // namespace

HoverPoints::HoverPoints(QWidget* widget, PointShape) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
    connect(this, &HoverPoints::pointsChanged, m_widget, QOverload<>::of(&QWidget::update));
}

void HoverPoints::setEnabled(bool enabled)
{
    // While disabled, eventFilter passes everything on, so the repaint makes the points vanish or
    // come back.
    if (m_enabled != enabled) {
        m_enabled = enabled;
        m_widget->update();
    }
}

void HoverPoints::setPoints(const QPolygonF& points)
{
    const QRectF bounds(m_widget->rect());
    m_points.clear();
    for (const QPointF& point : points)
        m_points << QPointF(std::clamp(point.x(), 0.0, qreal(bounds.width())),
                            std::clamp(point.y(), 0.0, qreal(bounds.height())));
    // Sizes the locks to match the points, so setPointLock has to come after this call: it indexes
    // this list, and an earlier lock is zeroed here.
    m_locks.fill(0, m_points.size());
}

void HoverPoints::movePoint(int index, const QPointF& point, bool emitUpdate)
{
    m_points[index] = boundPoint(point, QRectF(m_widget->rect()), m_locks.value(index));
    if (emitUpdate)
        firePointChange();
}

void HoverPoints::firePointChange()
{
    // The dragged point is remembered by its coordinates, since the sort changes indices. With x
    // at 10, 50 and 90, dragging the first to 60 gives 50, 60, 90 and moves m_currentIndex from 0
    // to 1, so the next mouse move still drags the same point.
    QPointF current;
    if (m_currentIndex != -1)
        current = m_points.value(m_currentIndex);
    std::sort(m_points.begin(), m_points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    if (m_currentIndex != -1 && !m_points.isEmpty()) {
        for (int i = 0; i < m_points.size(); ++i) {
            if (qFuzzyCompare(m_points[i].x(), current.x()) && qFuzzyCompare(m_points[i].y(), current.y())) {
                m_currentIndex = i;
                break;
            }
        }
    }
    emit pointsChanged(m_points);
}

bool HoverPoints::eventFilter(QObject* object, QEvent* event)
{
    if (object != m_widget || !m_enabled)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF click = mouse->localPos();
        int hit = -1;
        for (int i = 0; i < m_points.size(); ++i) {
            QPainterPath marker;
            marker.addEllipse(QRectF(m_points[i].x() - m_pointSize.width() / 2,
                                     m_points[i].y() - m_pointSize.height() / 2, m_pointSize.width(),
                                     m_pointSize.height()));
            // The hit area is the ellipse itself, not its bounding square; where markers overlap,
            // the lowest index wins.
            if (marker.contains(click)) {
                hit = i;
                break;
            }
        }
        if (mouse->button() == Qt::LeftButton) {
            if (hit == -1) {
                int insertAt = 0;
                for (int i = 0; i < m_points.size(); ++i) {
                    if (m_points[i].x() > click.x()) {
                        insertAt = i;
                        break;
                    }
                }
                m_points.insert(insertAt, click);
                m_locks.insert(insertAt, 0);
                m_currentIndex = insertAt;
                firePointChange();
            } else {
                m_currentIndex = hit;
            }
            return true;
        }
        if (mouse->button() == Qt::RightButton && hit != -1) {
            // A point with a lock is kept, though the press is still consumed.
            if (m_locks[hit] == 0) {
                m_locks.remove(hit);
                m_points.remove(hit);
            }
            firePointChange();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_currentIndex = -1;
        return false;
    case QEvent::MouseMove:
        if (m_currentIndex != -1)
            movePoint(m_currentIndex, static_cast<QMouseEvent*>(event)->localPos());
        return false;
    case QEvent::Paint: {
        // The widget paints itself first; the points go on top.
        m_widget->removeEventFilter(this);
        // With the filter still installed, sendEvent would come straight back into this case and
        // recurse without end. Returning true afterwards keeps the widget from painting a second
        // time over the points.
        QApplication::sendEvent(object, event);
        m_widget->installEventFilter(this);
        paintPoints();
        return true;
    }
    case QEvent::Resize: {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The first resize has no old size: the coordinates so far count as fractions of the size.
        // From a collapsed size of 0 nothing can be stretched back; the points stay clamped.
        const auto stretch = [](int now, int old) { return old < 0 ? qreal(now) : old == 0 ? 1.0 : qreal(now) / old; };
        const qreal stretchX = stretch(resize->size().width(), resize->oldSize().width());
        const qreal stretchY = stretch(resize->size().height(), resize->oldSize().height());
        // No sort or signal until all points are moved, so index i keeps meaning the same point
        // and lock throughout the loop. A point set as (0.5, 0.25) before a first resize to 400 x
        // 200 lands on (200, 50); widening to 800 then takes it to (400, 50).
        for (int i = 0; i < m_points.size(); ++i)
            movePoint(i, QPointF(m_points[i].x() * stretchX, m_points[i].y() * stretchY), false);
        firePointChange();
        return false;
    }
    default:
        return false;
    }
}

void HoverPoints::paintPoints()
{
    QPainter painter(m_widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the markers so that they cover the line's joints.
    if (m_link == StraightLink && m_linkPen.style() != Qt::NoPen) {
        painter.setPen(m_linkPen);
        painter.drawPolyline(m_points);
    }
    painter.setPen(m_pointPen);
    painter.setBrush(m_pointBrush);
    for (const QPointF& point : m_points)
        painter.drawEllipse(QRectF(point.x() - m_pointSize.width() / 2, point.y() - m_pointSize.height() / 2,
                                   m_pointSize.width(), m_pointSize.height()));
}
