// The picture area of the 2D tilt-image viewer: zoom, scrolling, marking a position with the mouse.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;
class QScrollArea;
class QScrollBar;
class QWheelEvent;

// A label that paints only the part of its scaled picture that is exposed. A plain scaled label
// would scale the whole picture into one pixmap of the label's size, which at a high zoom needs
// more memory than the machine has.
class TyxImagePictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit TyxImagePictureLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_shrunk;
    qint64 m_shrunkFrom = 0;
};

// A right click zooms in by 1.25, or out by 0.8 while Ctrl is held; a left click reports the
// picture position under the mouse; the wheel is passed on for paging.
class TyxImageViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit TyxImageViewerWidget(QWidget* parent = nullptr);
    ~TyxImageViewerWidget() override;
    TyxImageViewerWidget(const TyxImageViewerWidget&) = delete;
    TyxImageViewerWidget& operator=(const TyxImageViewerWidget&) = delete;

    // Shows a new picture at scale 1.0, refitted to the window while "to window size" is set.
    void setPixmap(const QPixmap& picture);
    void scaleImage(double factor);
    // Keeps the centre of the view in place when the picture is scaled by factor.
    void adjustScrollBar(QScrollBar* bar, double factor);

    double scale() const { return m_scale; }
    bool isFitToWindow() const { return m_fitToWindow; }
    bool isToWindowSize() const { return m_toWindowSize; }
    // Whether the zoom action of a right click is currently zoomOut().
    bool zoomsOut() const { return m_zoomAction == &TyxImageViewerWidget::zoomOut; }
    QLabel* imageLabel() const { return m_imageLabel; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    const QCursor& zoomInCursor() const { return *m_zoomInCursor; }
    const QCursor& zoomOutCursor() const { return *m_zoomOutCursor; }

signals:
    void wheel(int delta);
    void imageLoaded();
    void mark(int x, int y);

public slots:
    void zoomIn();
    void zoomOut();
    void originalSize();
    void fitToWindow(bool fit);
    void toWindowSize();
    void setToWindowSize(bool toWindow);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasPicture() const;
    // Resizes the label to the picture's size times the scale.
    void resizeLabelToScale();
    void useZoom(void (TyxImageViewerWidget::*action)(), const QCursor& cursor);

    void (TyxImageViewerWidget::*m_zoomAction)();
    double m_zoomInFactor;
    double m_zoomOutFactor;
    QLabel* m_imageLabel;
    QScrollArea* m_scrollArea;
    double m_scale;
    bool m_fitToWindow;
    bool m_toWindowSize;
    // Nothing sets it; with it false a resize leaves the zoom alone.
    bool m_resizeRefit;
    QCursor* m_zoomInCursor;
    QCursor* m_zoomOutCursor;
};
