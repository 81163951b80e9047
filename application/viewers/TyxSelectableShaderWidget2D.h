// A shader strip with an editable curve whose height at a column is a value of an integer range.
#pragma once

#include <QPolygonF>

#include "viewers/TyxShaderWidget2D.h"

class HoverPoints;

// The top of the widget (y = 0) stands for the range maximum, the bottom for the minimum.
class TyxSelectableShaderWidget2D : public TyxShaderWidget2D {
    Q_OBJECT
public:
    explicit TyxSelectableShaderWidget2D(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int rangeMinimum() const { return m_minimum; }
    int rangeMaximum() const { return m_maximum; }
    void setConnectionLines(bool connected);

    QPolygonF points() const;
    // Pins the first point to the left edge and the last to the right; emits nothing. A curve needs
    // a point: an empty list leaves the curve as it is.
    void setPoints(const QPolygonF& points);
    // The curve's value at the pixel column x; the range minimum left of the first point and right
    // of the last.
    int valueAt(int x);

    HoverPoints* hoverPoints() const { return m_hoverPoints; }

signals:
    void selectionChanged();
    void rangeChanged();

private:
    int m_minimum = 0;
    int m_maximum = 255;
    HoverPoints* m_hoverPoints;
};
