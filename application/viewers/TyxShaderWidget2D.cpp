/*
 * Blends a list of images into one cached picture of the widget's size and paints it with a grey
 * frame. A layer change resets the cache to a null image and asks for a repaint; generateShade,
 * called from paintEvent, then rebuilds it.
 */
#include "viewers/TyxShaderWidget2D.h"

#include <QPainter>

TyxShaderWidget2D::TyxShaderWidget2D(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TyxShaderWidget2D::addLayer(const QImage& layer)
{
    m_layers.append(layer);
    m_composite = QImage();
    update();
}

void TyxShaderWidget2D::setLayer(int index, const QImage& layer)
{
    if (index < 0)
        return;
    if (index < m_layers.size()) {
        m_layers[index] = layer;
    } else {
        // With one layer and index 3, null layers fill 1 and 2, and the new one lands at 3.
        while (m_layers.size() < index)
            m_layers.append(QImage());
        m_layers.append(layer);
    }
    m_composite = QImage();
    update();
}

void TyxShaderWidget2D::generateShade()
{
    if (!m_composite.isNull() && m_composite.size() == size())
        return;
    m_composite = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before the layers blend onto it.
    m_composite.fill(Qt::transparent);
    QPainter painter(&m_composite);
    for (const QImage& layer : qAsConst(m_layers))
        if (!layer.isNull())
            painter.drawImage(QRect(QPoint(0, 0), size()), layer);
}

void TyxShaderWidget2D::paintEvent(QPaintEvent*)
{
    generateShade();
    QPainter painter(this);
    painter.drawImage(0, 0, m_composite);
    painter.setPen(QColor(146, 146, 146));
    painter.drawRect(0, 0, width(), height());
}
