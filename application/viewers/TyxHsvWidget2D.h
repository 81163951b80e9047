// The transfer-function editor: hue, saturation, value and alpha curves over the 256 display values.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class TyxSelectableShaderWidget2D;
class TyxShaderWidget2D;

// Every strip shows the other curves as overlays over its own legend; the preview strip shows the
// resulting colours over a checkerboard, with the histogram of the displayed volume on top.
class TyxHsvWidget2D : public QWidget {
    Q_OBJECT
public:
    explicit TyxHsvWidget2D(QWidget* parent = nullptr);

    // 256 entries of red, green, blue and alpha (0..1), entry k for the 8-bit value k; the caller
    // owns the new array.
    float* getTransferFunction();
    // A file that cannot be read, is malformed or lacks a curve leaves the curves as they were:
    // the result is false and error (when given) says why.
    bool loadTransferFunction(const QString& fileName, QString* error = nullptr);
    // False, with the reason in error, when the file could not be written; a previous file then
    // stays as it was.
    bool saveTransferFunction(const QString& fileName, QString* error = nullptr);

    // The caption picture's size: every strip whole, with room right of them for the end points.
    QSize sizeHint() const override { return QSize(187, 290); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool eventFilter(QObject* object, QEvent* event) override;

    TyxSelectableShaderWidget2D* hueCurve() const { return m_hue; }
    TyxSelectableShaderWidget2D* saturationCurve() const { return m_saturation; }
    TyxSelectableShaderWidget2D* valueCurve() const { return m_value; }
    TyxSelectableShaderWidget2D* alphaCurve() const { return m_alpha; }
    TyxShaderWidget2D* preview() const { return m_preview; }
    const QImage& hueStrip() const { return m_hueStrip; }

public slots:
    // 256 counts, drawn on a logarithmic scale as the top layer of the preview.
    void paintHistogram(const int* counts);

signals:
    void transferFunctionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void hueChanged();
    void saturationChanged();
    void valueChanged();
    void alphaChanged();
    void createHueImageStack();
    void createSaturationImageStack();
    void createValueImageStack();
    void createAlphaImageStack();

private:
    QImage m_hueStrip;
    TyxShaderWidget2D* m_preview;
    TyxSelectableShaderWidget2D* m_alpha;
    TyxSelectableShaderWidget2D* m_hue;
    TyxSelectableShaderWidget2D* m_saturation;
    TyxSelectableShaderWidget2D* m_value;
};
