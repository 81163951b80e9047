/*
 * Keeps an integer range and a polyline of hover points over the shaded strip, and reads the
 * polyline's height at a pixel column as a value of that range. HoverPoints holds the points; this
 * class pins the two ends and relays pointsChanged as selectionChanged. Values are computed on
 * request, so they follow the current height and range.
 */
#include "viewers/TyxSelectableShaderWidget2D.h"

#include <algorithm>

#include "viewers/HoverPoints.h"

TyxSelectableShaderWidget2D::TyxSelectableShaderWidget2D(QWidget* parent) : TyxShaderWidget2D(parent)
{
    m_hoverPoints = new HoverPoints(this, HoverPoints::CircleShape);
    m_hoverPoints->setConnectionType(HoverPoints::StraightLink);
    m_hoverPoints->setPoints(QPolygonF(QVector<QPointF>{{0, 0}, {150, 0}}));
    m_hoverPoints->setPointLock(0, HoverPoints::PinLeft);
    m_hoverPoints->setPointLock(1, HoverPoints::PinRight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hoverPoints, &HoverPoints::pointsChanged, this, &TyxSelectableShaderWidget2D::selectionChanged);
}

// The bounds are stored as given, and std::clamp in valueAt needs minimum <= maximum.
void TyxSelectableShaderWidget2D::setRange(int minimum, int maximum)
{
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    emit rangeChanged();
}

void TyxSelectableShaderWidget2D::setConnectionLines(bool connected)
{
    m_hoverPoints->setConnectionType(connected ? HoverPoints::StraightLink : HoverPoints::NoLink);
}

QPolygonF TyxSelectableShaderWidget2D::points() const
{
    return m_hoverPoints->points();
}

void TyxSelectableShaderWidget2D::setPoints(const QPolygonF& points)
{
    if (points.isEmpty())
        return;
    m_hoverPoints->setPoints(points);
    // The locks are set after the swap because the last index depends on the new list.
    m_hoverPoints->setPointLock(0, HoverPoints::PinLeft);
    m_hoverPoints->setPointLock(points.size() - 1, HoverPoints::PinRight);
}

// Needs points in ascending x. The first segment that spans x decides, so at a shared column the
// earlier one wins.
int TyxSelectableShaderWidget2D::valueAt(int x)
{
    generateShade();
    const QPolygonF curve = m_hoverPoints->points();
    for (int i = 1; i < curve.size(); ++i) {
        const QPointF& a = curve[i - 1];
        const QPointF& b = curve[i];
        if (a.x() <= x && b.x() >= x) {
            // A segment of no width (a vertical step) takes the height of its first point.
            const double y = b.x() == a.x() ? a.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
            // With range 0..255 and height 40, y = 10.7 becomes 10, 63.75 becomes 63 and the value
            // is 192.
            const int yi = static_cast<int>(y);
            const double h = height();
            // Linear from the maximum at the top to the minimum at the bottom.
            const int value = h > 0 ? m_maximum - static_cast<int>((yi / h) * (m_maximum - m_minimum)) : m_maximum;
            return std::clamp(value, m_minimum, m_maximum);
        }
    }
    return m_minimum;
}
