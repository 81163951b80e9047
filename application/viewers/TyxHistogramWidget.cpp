/*
 * Keeps a copy of the bin counts and draws them as vertical lines into a cached image. New counts
 * or another scale merely drop the cache; the next paint event renders it again, as it does after
 * a size change.
 */
#include "viewers/TyxHistogramWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TyxHistogramWidget::TyxHistogramWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TyxHistogramWidget::setHistogram(const int& binCount, const int* counts)
{
    if (binCount < 0 || !counts)
        return;
    m_binCount = binCount;
    m_counts.assign(counts, counts + binCount);
    m_maximumCount = 0;
    for (int count : m_counts)
        m_maximumCount = std::max(m_maximumCount, count);
    m_cache = QImage();
    update();
    emit histogramChanged();
}

void TyxHistogramWidget::setLogScale(bool logScale)
{
    m_logScale = logScale;
    m_cache = QImage();
    update();
}

void TyxHistogramWidget::render()
{
    const int height = this->height();
    const int width = this->width();
    m_cache = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Qt::transparent);
    m_cache.fill(Qt::white);
    const float largest = m_maximumCount > 0 ? static_cast<float>(m_maximumCount) : 1.0f;
    const float logLargest = std::log(largest);
    QPen gridPen(QColor(127, 127, 127, 127));
    gridPen.setStyle(Qt::DotLine);
    const QPen barPen(Qt::black);
    // With 256 bins the step is 64, so grid lines stand at bins 0, 64, 128 and 192.
    const int n = m_binCount;
    // Fewer than four bins have no quarter: every bin gets a grid line.
    const int step = std::max(1, n / 4);
    QPainter painter(&m_cache);
    for (int i = 0; i < n; ++i) {
        const int x = static_cast<int>(width * (static_cast<double>(i) / n));
        if (i % step == 0) {
            painter.setPen(gridPen);
            painter.drawLine(x, 0, x, height);
        }
        // Until the first histogram the bin count is 256 but there are no counts, so the grid
        // alone is drawn.
        if (m_counts.empty())
            continue;
        const int count = m_counts[i];
        int h = 0;
        if (count > 0) {
            if (!m_logScale)
                h = static_cast<int>((static_cast<float>(height) / largest) * static_cast<float>(count));
            else if (largest > 1.0f)
                h = static_cast<int>((static_cast<float>(height) / logLargest) * std::log(static_cast<float>(count)));
            else  // the largest count is 1: no logarithmic unit, and every such bin is the largest
                h = height;
        }
        painter.setPen(barPen);
        // Bars end 5 pixels lower than h says, which leaves a margin above the largest; an h of 0
        // lies wholly below the image.
        painter.drawLine(x, height, x, height + 5 - h);
    }
}

void TyxHistogramWidget::paintEvent(QPaintEvent*)
{
    if (m_cache.isNull() || m_cache.size() != size())
        render();
    QPainter painter(this);
    painter.drawImage(0, 0, m_cache);
}
