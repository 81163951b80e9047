/*
 * Lets the user shape hue, saturation, value and alpha as curves in four strips and samples them
 * into a table of 256 colours. When a curve changes, its slot turns the points into a gradient and
 * hands it to the other strips and the preview under a fixed layer number: 0 hue, 1 saturation, 2
 * value, 3 alpha. In its own strip that place belongs to a legend instead. The preview takes the
 * histogram as layer 4. Loading a file calls the same slots directly, so overlays and curves agree
 * before transferFunctionChanged is emitted.
 */
#include "viewers/TyxHsvWidget2D.h"

#include <QEvent>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <vector>

#include "viewers/TransferFunctionFile.h"
#include "viewers/TyxSelectableShaderWidget2D.h"
#include "viewers/TyxShaderWidget2D.h"

namespace {

// Reading and writing must use the same separator, or saved files could not be loaded again.
const QString kSeparator = QStringLiteral(">>");

// A gradient stop; the position is a fraction of the gradient's length, 0 to 1.
struct Stop {
    qreal at;
    QColor colour;
};

// Transparent black first, so that what the gradient leaves uncovered stays see-through.
QImage gradientImage(QSize size, QImage::Format format, bool vertical, const std::vector<Stop>& stops)
{
    QImage image(size, format);
    image.fill(QColor(0, 0, 0, 0));
    // The gradient runs top to bottom when vertical, otherwise left to right, over the full image.
    QLinearGradient gradient(0, 0, vertical ? 0 : size.width(), vertical ? size.height() : 0);
    for (const Stop& stop : stops)
        gradient.setColorAt(stop.at, stop.colour);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    return image;
}

QImage checkerboard(QSize size)
{
    QImage tile(10, 10, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends this painter before the tile is used as a brush.
        QPainter painter(&tile);
        painter.fillRect(0, 0, 5, 5, Qt::lightGray);
        painter.fillRect(5, 5, 5, 5, Qt::lightGray);
        painter.fillRect(5, 0, 5, 5, Qt::darkGray);
        painter.fillRect(0, 5, 5, 5, Qt::darkGray);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 0, 0));
    QPainter painter(&image);
    // A textured brush repeats the 10-pixel tile, giving squares of 5 pixels over any size.
    painter.fillRect(image.rect(), QBrush(tile));
    return image;
}

// The stops of an overlay, one at each point of the curve; empty when a point lies beyond the
// strip, in which case the overlay is left as it was.
template <typename ColourAt>
bool overlayStops(TyxSelectableShaderWidget2D* curve, ColourAt colourAt, std::vector<Stop>& stops)
{
    const QPolygonF points = curve->points();
    for (const QPointF& point : points) {
        // Position and colour both use the whole pixel, so the stop matches the curve's value
        // there: a point at 70.6 on a strip 140 wide becomes x = 70 and t = 0.5.
        const int x = static_cast<int>(point.x());
        const qreal t = qreal(x) / curve->width();
        // A point exactly at the strip's width gives 1.0 and is still accepted. On false the stops
        // may be partly filled, so callers must discard them.
        if (t > 1.0)
            return false;
        stops.push_back({t, colourAt(curve->valueAt(x))});
    }
    return true;
}

}  // namespace

TyxHsvWidget2D::TyxHsvWidget2D(QWidget* parent) : QWidget(parent)
{
    // The caption picture is compiled into the static viewers library.
    Q_INIT_RESOURCE(viewers);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    auto* grid = new QGridLayout(this);

    m_preview = new TyxShaderWidget2D(this);
    m_hue = new TyxSelectableShaderWidget2D(this);
    m_hue->setRange(0, 359);
    m_hue->setConnectionLines(false);
    createHueImageStack();
    m_saturation = new TyxSelectableShaderWidget2D(this);
    createSaturationImageStack();
    m_value = new TyxSelectableShaderWidget2D(this);
    createValueImageStack();
    m_alpha = new TyxSelectableShaderWidget2D(this);
    // The alpha legend is not built here as the other three are: the filter builds it, and the
    // alpha overlay, whenever this strip is resized.
    m_alpha->installEventFilter(this);

    // The overlays are rebuilt before the change goes out, so a listener reads the new table.
    connect(m_hue, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::hueChanged);
    connect(m_hue, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::transferFunctionChanged);
    connect(m_saturation, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::saturationChanged);
    connect(m_saturation, &TyxSelectableShaderWidget2D::selectionChanged, this,
            &TyxHsvWidget2D::transferFunctionChanged);
    connect(m_value, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::valueChanged);
    connect(m_value, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::transferFunctionChanged);
    connect(m_alpha, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::alphaChanged);
    connect(m_alpha, &TyxSelectableShaderWidget2D::selectionChanged, this, &TyxHsvWidget2D::transferFunctionChanged);

    // The strips sit where the caption picture (drawn from the top left) has their captions and
    // scales: a 16-pixel caption row above each strip, the scale numbers in the 21 pixels left of
    // them and the result's scale in 10 pixels below. Any room beyond goes to the last row and
    // column, so the strips stay by their captions however the window is sized.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, 21);
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(2, 1);
    // Strip i goes into grid row 2 * i + 1, below its caption row 2 * i. The preview, being the
    // fifth, ends up in row 9, and row 10 is left for the scale under it.
    TyxShaderWidget2D* const strips[5] = {m_hue, m_saturation, m_value, m_alpha, m_preview};
    for (int i = 0; i < 5; ++i) {
        grid->setRowMinimumHeight(2 * i, 16);
        grid->addWidget(strips[i], 2 * i + 1, 1, Qt::AlignLeft | Qt::AlignTop);
    }
    grid->setRowMinimumHeight(10, 10);
    grid->setRowStretch(10, 1);

    setStyleSheet(QStringLiteral("background-image: url(:/img/tf.png);                 "
                                 "background-repeat: no-repeat;                 background-position: top left;"));
}

float* TyxHsvWidget2D::getTransferFunction()
{
    // Released by the caller with delete[], as it is an array.
    auto* table = new float[1024];
    const int width = m_value->width();
    for (int k = 0; k < 256; ++k) {
        // Entry k samples the strip at k/256 of its width: on a strip 140 wide, entry 128 reads x
        // = 70. Even entry 255 stays below the width.
        const int x = static_cast<int>((4.0 * k / 1024.0) * width);
        // The hue as the rendered strip shows it, blending between the curve's points included.
        const int hue = x < m_hueStrip.width()
                            ? QColor(m_hueStrip.pixel(x, std::min(20, m_hueStrip.height() - 1))).hue()
                            : 359;
        const QColor colour =
            QColor::fromHsv(hue, m_saturation->valueAt(x), m_value->valueAt(x), m_alpha->valueAt(x));
        // The colour parts are not multiplied by alpha; whoever blends with the table has to do
        // that.
        table[4 * k] = static_cast<float>(colour.redF());
        table[4 * k + 1] = static_cast<float>(colour.greenF());
        table[4 * k + 2] = static_cast<float>(colour.blueF());
        table[4 * k + 3] = static_cast<float>(colour.alphaF());
    }
    return table;
}

bool TyxHsvWidget2D::loadTransferFunction(const QString& fileName, QString* error)
{
    // The file is read into local lists and checked completely before the first curve is touched,
    // which is what keeps a failed load from leaving a mixture of old and new curves.
    QPolygonF hue, saturation, value, alpha;
    if (!readPointLists(fileName, {&hue, &saturation, &value, &alpha}, kSeparator, error))
        return false;
    const char* const names[] = {"hue", "saturation", "value", "alpha"};
    const QPolygonF* const lists[] = {&hue, &saturation, &value, &alpha};
    // One empty list rejects the whole file, and the message names the curve that is missing.
    for (int i = 0; i < 4; ++i) {
        if (lists[i]->isEmpty()) {
            if (error)
                *error = QStringLiteral("\"%1\" holds no point of the %2 curve.").arg(fileName, QLatin1String(names[i]));
            return false;
        }
    }
    m_hue->setPoints(hue);
    m_hue->update();
    m_saturation->setPoints(saturation);
    m_saturation->update();
    m_value->setPoints(value);
    m_value->update();
    m_alpha->setPoints(alpha);
    m_alpha->update();
    // All four overlays are rebuilt before the signal, so a listener that calls
    // getTransferFunction samples the new hue strip and not the previous one.
    hueChanged();
    saturationChanged();
    valueChanged();
    alphaChanged();
    emit transferFunctionChanged();
    return true;
}

bool TyxHsvWidget2D::saveTransferFunction(const QString& fileName, QString* error)
{
    QPolygonF hue = m_hue->points();
    QPolygonF saturation = m_saturation->points();
    QPolygonF value = m_value->points();
    QPolygonF alpha = m_alpha->points();
    // The order of the lists has to match loadTransferFunction, since the lists are assigned to
    // the curves by position.
    return writePointLists(fileName, {&hue, &saturation, &value, &alpha}, kSeparator, error);
}

void TyxHsvWidget2D::paintHistogram(const int* counts)
{
    if (!counts)
        return;
    const int height = m_hue->height();
    const int width = m_hue->width();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 0));
    QPainter painter(&image);
    painter.setPen(QColor(0, 0, 0, 127));
    // Exactly 256 counts are read, so a shorter array must not be passed. If no count is positive,
    // the logarithm below is never used, because the loop divides by it only for positive counts.
    const int largest = std::max(0, *std::max_element(counts, counts + 256));
    const float logLargest = std::log(static_cast<float>(largest));
    for (int i = 0; i < 256; ++i) {
        // Spreads the bins over the width less one pixel on either side: at width 140, bin 0 is
        // drawn at x = 1 and bin 255 at x = 138.
        const int x = 1 + i * (width - 2) / 256;
        int h = 0;
        if (counts[i] > 0) {
            // With 1 as the largest count the logarithmic scale has no unit; those bins are full.
            h = largest == 1 ? height
                             : static_cast<int>((static_cast<float>(height) / logLargest) *
                                                std::log(static_cast<float>(counts[i])));
        }
        if (h > 0)
            painter.drawLine(x, height, x, height - h);
    }
    // The painter has to let go of the image before it is handed on.
    painter.end();
    m_preview->setLayer(4, image);
}

// A QWidget subclass does not get its style sheet background painted by itself; drawing PE_Widget
// here is what makes the caption picture appear.
void TyxHsvWidget2D::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool TyxHsvWidget2D::eventFilter(QObject* object, QEvent* event)
{
    // The legend and the overlays for the other strips take their size from this strip, so both
    // are made again. The event is passed on, and the strip still handles its own resize.
    if (object == m_alpha && event->type() == QEvent::Resize) {
        createAlphaImageStack();
        alphaChanged();
    }
    return false;
}

void TyxHsvWidget2D::hueChanged()
{
    std::vector<Stop> stops;
    if (!overlayStops(m_hue, [](int hue) { return QColor::fromHsv(hue, 255, 255, 255); }, stops))
        return;
    // Opaque, since it is the bottom layer that the other overlays tint. It is kept as a member
    // because getTransferFunction reads the hues from it.
    m_hueStrip = gradientImage(m_hue->size(), QImage::Format_RGB32, false, stops);
    m_saturation->setLayer(0, m_hueStrip);
    m_value->setLayer(0, m_hueStrip);
    m_alpha->setLayer(0, m_hueStrip);
    m_preview->setLayer(0, m_hueStrip);
}

void TyxHsvWidget2D::saturationChanged()
{
    std::vector<Stop> stops;
    // White covers the hue more strongly the lower the saturation: 255 leaves it untouched, 55
    // lays white at opacity 200 over it and 0 hides it.
    if (!overlayStops(m_saturation, [](int s) { return QColor(255, 255, 255, 255 - s); }, stops))
        return;
    const QImage overlay = gradientImage(m_saturation->size(), QImage::Format_ARGB32_Premultiplied, false, stops);
    m_hue->setLayer(1, overlay);
    m_value->setLayer(1, overlay);
    m_alpha->setLayer(1, overlay);
    m_preview->setLayer(1, overlay);
}

void TyxHsvWidget2D::valueChanged()
{
    std::vector<Stop> stops;
    // The same scheme with black: value 255 darkens nothing, value 0 gives full black.
    if (!overlayStops(m_value, [](int v) { return QColor(0, 0, 0, 255 - v); }, stops))
        return;
    const QImage overlay = gradientImage(m_value->size(), QImage::Format_ARGB32_Premultiplied, false, stops);
    m_hue->setLayer(2, overlay);
    m_saturation->setLayer(2, overlay);
    m_alpha->setLayer(2, overlay);
    m_preview->setLayer(2, overlay);
}

void TyxHsvWidget2D::alphaChanged()
{
    std::vector<Stop> stops;
    if (!overlayStops(m_alpha, [](int a) { return QColor(255 - a, 255 - a, 255 - a, 255); }, stops))
        return;
    QImage overlay = checkerboard(m_alpha->size());
    // The gradient's grey levels become the checkerboard's opacity. Alpha 255 makes it invisible,
    // alpha 64 gives it opacity 191 and alpha 0 shows it fully.
    overlay.setAlphaChannel(gradientImage(m_alpha->size(), QImage::Format_RGB32, false, stops));
    m_hue->setLayer(3, overlay);
    m_saturation->setLayer(3, overlay);
    m_value->setLayer(3, overlay);
    m_preview->setLayer(3, overlay);
}

void TyxHsvWidget2D::createHueImageStack()
{
    std::vector<Stop> stops;
    // One stop for each hue, from 359 at the top to 0 at the bottom. Blending between far apart
    // stops would run through RGB and miss the hues in between.
    for (int j = 0; j < 360; ++j)
        stops.push_back({j / 359.0, QColor::fromHsv(359 - j, 255, 255, 255)});
    m_hue->addLayer(gradientImage(m_hue->size(), QImage::Format_ARGB32_Premultiplied, true, stops));
}

void TyxHsvWidget2D::createSaturationImageStack()
{
    // Clear at the top and white at the bottom, so full saturation is up. Layer 1 is the one
    // saturationChanged does not set on this strip.
    m_saturation->setLayer(1, gradientImage(m_saturation->size(), QImage::Format_ARGB32_Premultiplied, true,
                                            {{0.0, QColor(255, 255, 255, 0)}, {1.0, QColor(255, 255, 255, 255)}}));
}

void TyxHsvWidget2D::createValueImageStack()
{
    // Clear at the top and black at the bottom, so the brightest value is up.
    m_value->setLayer(2, gradientImage(m_value->size(), QImage::Format_ARGB32_Premultiplied, true,
                                       {{0.0, QColor(0, 0, 0, 0)}, {1.0, QColor(0, 0, 0, 255)}}));
}

void TyxHsvWidget2D::createAlphaImageStack()
{
    QImage legend = checkerboard(m_alpha->size());
    // Black at the top makes the checkerboard invisible there and white at the bottom makes it
    // solid, so opaque is up and see-through is down.
    legend.setAlphaChannel(gradientImage(m_alpha->size(), QImage::Format_RGB32, true,
                                         {{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}}));
    m_alpha->setLayer(3, legend);
}
