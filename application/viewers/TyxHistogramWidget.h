// The value histogram of a data set as a bar chart, on a logarithmic or a linear scale.
#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

class TyxHistogramWidget : public QWidget {
    Q_OBJECT
public:
    explicit TyxHistogramWidget(QWidget* parent = nullptr);

    // Copies the counts (the caller keeps its array); a negative bin count or a null array is ignored.
    void setHistogram(const int& binCount, const int* counts);
    void setLogScale(bool logScale);

    int binCount() const { return m_binCount; }
    int maximumCount() const { return m_maximumCount; }
    bool logScale() const { return m_logScale; }
    // The rendered chart; null until the widget has been painted at its current size.
    const QImage& cache() const { return m_cache; }

    QSize sizeHint() const override { return QSize(250, 80); }

signals:
    void histogramChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    std::vector<int> m_counts;  // empty until the first histogram
    int m_binCount = 256;
    int m_maximumCount = -1;
    bool m_logScale = true;
    QImage m_cache;
};
