// Mouse editing of a point list drawn over a widget: add, drag and remove points.
#pragma once

#include <QBrush>
#include <QObject>
#include <QPen>
#include <QPolygonF>
#include <QSizeF>
#include <QVector>

class QWidget;

// Attaches to the widget as its event filter and as a child object. The points are in the widget's
// pixels and stay inside its rectangle; the locks pin points to the left or right edge.
class HoverPoints : public QObject {
    Q_OBJECT
public:
    enum PointShape { CircleShape };
    enum PointLink { NoLink = 0, StraightLink = 1 };
    enum EdgeLock { PinLeft = 1, PinRight = 2 };

    HoverPoints(QWidget* widget, PointShape shape);

    bool eventFilter(QObject* object, QEvent* event) override;
    void paintPoints();

    QPolygonF points() const { return m_points; }
    // Clamps every point into the widget and clears all locks; emits nothing.
    void setPoints(const QPolygonF& points);
    void setPointLock(int index, EdgeLock lock) { m_locks[index] = lock; }
    void setConnectionType(PointLink link) { m_link = link; }
    void movePoint(int index, const QPointF& point, bool emitUpdate = true);
    void firePointChange();
    int currentIndex() const { return m_currentIndex; }

public slots:
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }

signals:
    void pointsChanged(const QPolygonF& points);

private:
    QWidget* m_widget;
    QPolygonF m_points;
    PointLink m_link = NoLink;
    // By index, not by point: sorting the points leaves them where they are.
    QVector<uint> m_locks;
    QSizeF m_pointSize{11, 11};
    int m_currentIndex = -1;
    bool m_enabled = true;
    QPen m_pointPen{QColor(255, 255, 255, 191), 1.0};
    QBrush m_pointBrush{QColor(191, 191, 191, 127)};
    QPen m_linkPen{QColor(255, 255, 255, 127), 2.0};
};
