// The band over the histogram chart that selects a range of bins with the mouse.
#pragma once

#include <QBrush>
#include <QObject>
#include <QPen>
#include <QPointF>

class QWidget;

// Left button: the left border follows the mouse; right button: the right border; middle button:
// the whole band. Borders are kept both in the chart's pixels and in bins (0 .. maximum value).
class TyxHistogramSelector : public QObject {
    Q_OBJECT
public:
    explicit TyxHistogramSelector(QWidget* widget);

    bool eventFilter(QObject* object, QEvent* event) override;

    void setMaximumValue(int maximum) { m_maximumValue = maximum; }
    int maximumValue() const { return m_maximumValue; }
    int leftValue() const { return m_leftValue; }
    int rightValue() const { return m_rightValue; }
    int leftPixel() const { return m_leftPixel; }
    int rightPixel() const { return m_rightPixel; }
    // Orders and clamps the borders, recomputes the bins from the pixels when asked to, and tells.
    void repairBorders(bool recomputeValues);

public slots:
    void setLeftSelectionTo(int value);
    void setRightSelectionTo(int value);
    void setSelection(int left, int right);
    void resetSelection(bool fire = true);

signals:
    void selectionChanged();
    void selectionFinished();

private:
    enum DragMode { DragLeft = 0, DragBand = 1, DragRight = 2, NoDrag = 3 };

    void orderAndClamp();
    void valuesFromPixels();
    int pixelOf(int value) const;

    int m_dragMode = NoDrag;
    QPointF m_pressPoint;
    QPen m_bandPen{QColor(255, 0, 0, 200)};
    QBrush m_bandBrush{QColor(255, 0, 0, 50)};
    int m_maximumValue = 255;
    int m_leftValue = 0;
    int m_rightValue = 255;
    int m_leftPixel = 0;
    int m_rightPixelAtPress = 0;
    int m_rightPixel;
    int m_leftPixelAtPress = 0;
    QWidget* m_widget;
};
