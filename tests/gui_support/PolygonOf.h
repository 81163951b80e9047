// A polygon written as a list of points, for comparing a widget's curve with the one expected.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <initializer_list>

inline QPolygonF polygonOf(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}
