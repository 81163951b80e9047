#include "viewers/TyxImageViewerWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Qt's own bound for a widget side; a label side beyond it, or below one pixel, cannot be shown.
int labelSide(double side)
{
    return int(std::clamp(std::round(side), 1.0, double(QWIDGETSIZE_MAX)));
}

// Truncation toward zero, held within int: at a tiny scale a position divided by it is huge.
int truncatedPosition(double position)
{
    return int(std::clamp(std::trunc(position), double(INT_MIN), double(INT_MAX)));
}

QCursor* zoomCursor(const char* pictureName)
{
    // The hot spot of a cursor made from a picture defaults to its centre.
    return new QCursor(QPixmap(QCoreApplication::applicationDirPath() + QString::fromLatin1(pictureName)));
}

}  // namespace

TyxImagePictureLabel::TyxImagePictureLabel(QWidget* parent) : QLabel(parent) {}

void TyxImagePictureLabel::paintEvent(QPaintEvent* event)
{
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    const QPixmap* picture = &shown;
    if (picture->isNull() || !hasScaledContents() || width() <= 0 || height() <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const double sx = double(picture->width()) / width();
    const double sy = double(picture->height()) / height();
    if (sx > 1.0 || sy > 1.0) {
        // Shrunk: averaging keeps a one-pixel reflection visible, which sampling could skip. The
        // shrunk picture is no larger than the picture itself.
        if (m_shrunk.size() != size() || m_shrunkFrom != picture->cacheKey()) {
            m_shrunk = picture->scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_shrunkFrom = picture->cacheKey();
        }
        painter.drawPixmap(event->rect(), m_shrunk, event->rect());
        return;
    }
    // Enlarged: only the exposed part, each picture pixel a block of its own.
    const QRectF target(event->rect());
    const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
    painter.drawPixmap(target, *picture, source);
}

TyxImageViewerWidget::TyxImageViewerWidget(QWidget* parent)
    : QWidget(parent),
      m_zoomAction(&TyxImageViewerWidget::zoomIn),
      m_zoomInFactor(1.25),
      m_zoomOutFactor(0.8),
      m_imageLabel(new TyxImagePictureLabel),
      m_scrollArea(new QScrollArea),
      m_scale(1.0),
      m_fitToWindow(true),
      m_toWindowSize(true),
      m_resizeRefit(false),
      m_zoomInCursor(zoomCursor("/img/zoomin.png")),
      m_zoomOutCursor(zoomCursor("/img/zoomout.png"))
{
    m_imageLabel->setBackgroundRole(QPalette::Base);
    m_imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_imageLabel->setScaledContents(true);

    m_scrollArea->setBackgroundRole(QPalette::Dark);
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setWidget(m_imageLabel);
    m_scrollArea->setWidgetResizable(m_fitToWindow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scrollArea);

    m_scrollArea->horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    m_scrollArea->verticalScrollBar()->setCursor(Qt::ArrowCursor);
    setCursor(*m_zoomInCursor);
}

TyxImageViewerWidget::~TyxImageViewerWidget()
{
    delete m_zoomInCursor;
    delete m_zoomOutCursor;
}

bool TyxImageViewerWidget::hasPicture() const
{
    return !m_imageLabel->pixmap(Qt::ReturnByValue).isNull();
}

void TyxImageViewerWidget::resizeLabelToScale()
{
    const QSize own = m_imageLabel->pixmap(Qt::ReturnByValue).size();
    m_imageLabel->resize(labelSide(own.width() * m_scale), labelSide(own.height() * m_scale));
}

void TyxImageViewerWidget::setPixmap(const QPixmap& picture)
{
    m_imageLabel->setPixmap(picture);
    m_scale = 1.0;
    emit imageLoaded();
    if (!m_fitToWindow)
        m_imageLabel->adjustSize();
    if (m_toWindowSize && !m_resizeRefit)
        toWindowSize();
}

void TyxImageViewerWidget::scaleImage(double factor)
{
    if (!hasPicture())
        return;
    m_scale *= factor;
    resizeLabelToScale();
    adjustScrollBar(m_scrollArea->horizontalScrollBar(), factor);
    adjustScrollBar(m_scrollArea->verticalScrollBar(), factor);
}

void TyxImageViewerWidget::adjustScrollBar(QScrollBar* bar, double factor)
{
    bar->setValue(truncatedPosition(factor * bar->value() + (factor - 1) * bar->pageStep() / 2));
}

void TyxImageViewerWidget::zoomIn()
{
    scaleImage(m_zoomInFactor);
}

void TyxImageViewerWidget::zoomOut()
{
    scaleImage(m_zoomOutFactor);
}

void TyxImageViewerWidget::toWindowSize()
{
    if (!hasPicture())
        return;
    m_fitToWindow = false;
    const double availableHeight = m_scrollArea->height() - 4;
    const double availableWidth = m_scrollArea->width() - 4;
    // The picture's scaled size rather than the label's, which is rounded and held within what a
    // widget can be: at an extreme zoom the label no longer tells the scale.
    const QSize own = m_imageLabel->pixmap(Qt::ReturnByValue).size();
    const double factor =
        std::min(availableHeight / (own.height() * m_scale), availableWidth / (own.width() * m_scale));
    // A scroll area not yet laid out has no room: a fit to it would shrink the picture to nothing,
    // and a negative factor would turn the scale negative for every later zoom.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    scaleImage(factor);
}

void TyxImageViewerWidget::originalSize()
{
    if (!hasPicture())
        return;
    m_imageLabel->adjustSize();
    m_scale = 1.0;
}

void TyxImageViewerWidget::fitToWindow(bool fit)
{
    m_fitToWindow = fit;
    if (fit)
        m_toWindowSize = false;
    m_scrollArea->setWidgetResizable(fit);
    if (!fit)
        originalSize();
}

void TyxImageViewerWidget::setToWindowSize(bool toWindow)
{
    m_fitToWindow = !toWindow;
    m_toWindowSize = toWindow;
}

void TyxImageViewerWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The picture position under the mouse: through the label, whose place in this widget
        // holds the scroll bars' values and the scroll area's frame.
        const QPoint onLabel = m_imageLabel->mapFrom(this, event->pos());
        emit mark(truncatedPosition(onLabel.x() / m_scale), truncatedPosition(onLabel.y() / m_scale));
    } else if (event->button() == Qt::RightButton) {
        (this->*m_zoomAction)();
        event->accept();
    }
}

void TyxImageViewerWidget::wheelEvent(QWheelEvent* event)
{
    // The delta of the wheel turned: the vertical one, or the horizontal one of a sideways wheel.
    const QPoint delta = event->angleDelta();
    emit wheel(delta.y() != 0 ? delta.y() : delta.x());
}

void TyxImageViewerWidget::useZoom(void (TyxImageViewerWidget::*action)(), const QCursor& cursor)
{
    setCursor(cursor);
    m_zoomAction = action;
}

void TyxImageViewerWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control) {
        useZoom(&TyxImageViewerWidget::zoomOut, *m_zoomOutCursor);
        event->accept();
    }
}

void TyxImageViewerWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control) {
        useZoom(&TyxImageViewerWidget::zoomIn, *m_zoomInCursor);
        event->accept();
    }
}

void TyxImageViewerWidget::resizeEvent(QResizeEvent* event)
{
    if (!m_resizeRefit)
        return;
    if (m_toWindowSize)
        toWindowSize();
    event->accept();
    m_resizeRefit = false;
}
