// A stack of images blended over each other and scaled to the widget.
#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

// Layers are drawn in index order, 0 at the bottom; a null layer is a hole that is skipped.
class TyxShaderWidget2D : public QWidget {
    Q_OBJECT
public:
    explicit TyxShaderWidget2D(QWidget* parent = nullptr);

    void addLayer(const QImage& layer);
    // An index beyond the end fills the gap with null layers.
    void setLayer(int index, const QImage& layer);
    const QList<QImage>& layers() const { return m_layers; }

    // Rebuilds the blended stack when the layers or the size changed since the last time.
    virtual void generateShade();
    const QImage& composite() const { return m_composite; }

    QSize sizeHint() const override { return QSize(150, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QImage> m_layers;
    QImage m_composite;
};
