/*
 * Shows one image of a stack at a time and lets the user step through it by buttons, keys, wheel
 * or slider. The slider is the hub: stepping only sets its value, and its valueChanged signal
 * calls viewImage, which renders the picture and records the position. A click in the picture
 * toggles a mark, drawn as a red square, which also enables the two plots that need a position.
 * Until setData supplies images the count is 0, and stepping and marking do nothing.
 */
#include "viewers/TyxImageViewer.h"

#include <QAction>
#include <QImage>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "tyxcore/opencv/TyxOpenCV.h"
#include "viewers/TyxImageViewerWidget.h"

namespace {

// The grey level reserved for the mark's square, drawn red.
constexpr int kMarkLevel = 255;
// The square around the mark: offsets -20..19 from the marked pixel.
constexpr int kMarkHalfSide = 20;

unsigned char clampedGrey(int value)
{
    // Data stops at 254 because 255 is the mark's colour index: 255 and 3000 both become 254, and
    // -7 becomes 0.
    return static_cast<unsigned char>(std::clamp(value, 0, kMarkLevel - 1));
}

const QVector<QRgb>& greyTableWithRedMark()
{
    // Built once, on the first call: 255 greys at their own index, then red at index 255.
    static const QVector<QRgb> table = [] {
        QVector<QRgb> colours;
        for (int k = 0; k < kMarkLevel; ++k)
            colours.append(qRgb(k, k, k));
        colours.append(qRgb(255, 0, 0));
        return colours;
    }();
    return table;
}

// The outline of the square around (mx, my), cut back at the image borders; pixels that fall
// outside the image (a mark beyond it) are left out.
void drawMarkSquare(QImage& image, int mx, int my)
{
    const int width = image.width();
    const int height = image.height();
    // The start offsets are inclusive, the end offsets exclusive. At width 100 a mark at 50 spans
    // 30 to 69, one at 5 spans 0 to 24 and one at 90 spans 70 to 99.
    int xs = -kMarkHalfSide, ys = -kMarkHalfSide, xe = kMarkHalfSide, ye = kMarkHalfSide;
    if (mx < kMarkHalfSide)
        xs = -mx;
    if (my < kMarkHalfSide)
        ys = -my;
    if (mx > width - kMarkHalfSide)
        xe = width - mx;
    if (my > height - kMarkHalfSide)
        ye = height - my;
    // Coordinates are 64-bit so that adding an offset to the mark cannot overflow, and each pixel
    // is checked before scanLine is asked for its row.
    auto put = [&](std::int64_t x, std::int64_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            image.scanLine(int(y))[x] = kMarkLevel;
    };
    const std::int64_t left = std::int64_t(mx) + xs, right = std::int64_t(mx) + xe - 1;
    const std::int64_t top = std::int64_t(my) + ys, bottom = std::int64_t(my) + ye - 1;
    for (std::int64_t x = left; x <= right; ++x) {
        put(x, top);
        put(x, bottom);
    }
    for (std::int64_t y = top; y <= bottom; ++y) {
        put(left, y);
        put(right, y);
    }
}

}  // namespace

TyxImageViewer::TyxImageViewer(QWidget* parent, QString title)
    : QWidget(parent),
      m_equaliseOnce(false),
      m_markX(0),
      m_markY(0),
      m_marked(false),
      m_images(nullptr),
      m_currentImage(0)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // Has to exist before the first addToolAction, which adds to it.
    m_toolBar = new QToolBar(this);
    m_firstAction = addToolAction(tr("<<"), QKeySequence(Qt::Key_Home), &TyxImageViewer::first);
    m_previousAction = addToolAction(tr("<"), QKeySequence(Qt::ALT + Qt::Key_Left), &TyxImageViewer::previous);
    m_nextAction = addToolAction(tr(">"), QKeySequence(Qt::ALT + Qt::Key_Right), &TyxImageViewer::next);
    m_lastAction = addToolAction(tr(">>"), QKeySequence(Qt::Key_End), &TyxImageViewer::last);
    m_toolBar->addSeparator();
    m_originalSizeAction = addToolAction(tr("Original Size"), QKeySequence(), &TyxImageViewer::originalSize);
    m_fitToWindowAction = addToolAction(tr("Fit to window"), QKeySequence(), &TyxImageViewer::toWindowSize);
    m_histEqualAction = addToolAction(tr("HistEqual"), QKeySequence(), &TyxImageViewer::imageHistEqual);
    m_plot3DAction = addToolAction(tr("3D-plot"), QKeySequence(), &TyxImageViewer::open3DPlot);
    m_plot3DBoxAction =
        addToolAction(tr("3D-plot(bounding box)"), QKeySequence(), &TyxImageViewer::open3DPlotBoundingBox);
    m_rockingCurveAction = new QAction(tr("Rocking Curve"), this);
    m_rockingCurveAction->setShortcut(QKeySequence(Qt::Key_0));
    m_rockingCurveAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_rockingCurveAction->setEnabled(false);
    connect(m_rockingCurveAction, &QAction::triggered, this, &TyxImageViewer::writeRockingPlotFile);
    m_toolBar->addAction(m_rockingCurveAction);
    addAction(m_rockingCurveAction);
    // Both stay off until a click into the image marks the position they plot around; the tip says
    // so, also on the button while it is off.
    m_rockingCurveAction->setToolTip(
        tr("Rocking Curve: the intensity around the marked position through all images.\n"
           "Click into the image to mark a position first."));
    m_plot3DBoxAction->setToolTip(
        tr("3D-plot(bounding box): the intensities of the box around the marked position.\n"
           "Click into the image to mark a position first."));

    m_slider = new QSlider(Qt::Horizontal, this);
    // A placeholder until setData. It is set before valueChanged is connected below, so it does
    // not trigger viewImage.
    m_slider->setRange(1, 1);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_imageWidget = new TyxImageViewerWidget(this);
    m_imageWidget->fitToWindow(false);
    m_imageWidget->setToWindowSize(true);

    layout->addWidget(m_toolBar, 0);
    layout->addWidget(m_imageWidget, 1);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_statusBar, 0);
    setFocusProxy(m_imageWidget);
    // The keys (Ctrl for zooming out) go to the picture area; it takes the focus when clicked.
    m_imageWidget->setFocusPolicy(Qt::StrongFocus);

    connect(m_slider, &QSlider::valueChanged, this, &TyxImageViewer::viewImage);
    connect(m_imageWidget, &TyxImageViewerWidget::mark, this, &TyxImageViewer::markRPlot);
    connect(m_imageWidget, &TyxImageViewerWidget::wheel, this, &TyxImageViewer::setwheel);
}

TyxImageViewer::~TyxImageViewer() = default;

QAction* TyxImageViewer::addToolAction(const QString& text, const QKeySequence& shortcut,
                                       void (TyxImageViewer::*slot)())
{
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // Several viewers share the main window: each takes its keys only while it has the focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Disabled at first; setData enables the actions that need images, markRPlot those that need a
    // mark.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, slot);
    m_toolBar->addAction(action);
    // Also added to the viewer itself: the shortcut context covers a widget and its children, and
    // the picture area is not a child of the tool bar.
    addAction(action);
    return action;
}

int TyxImageViewer::imageCount() const
{
    // Counting a missing stack as empty lets the callers test the count instead of the pointer.
    return m_images ? m_images->getImageCount() : 0;
}

void TyxImageViewer::setData(TyxImageListStorageSliced<short>* images, int first)
{
    // Only the pointer is kept and the viewer does not delete it, so the storage has to stay alive
    // while it is set here.
    m_images = images;
    m_imageSizes = images ? std::make_unique<TyxImageList<short>>(images->getImageWidth(), images->getImageHeight(),
                                                                  images->getImageCount(), nullptr)
                          : nullptr;
    const int count = imageCount();
    for (QAction* navigation : {m_nextAction, m_previousAction, m_firstAction, m_lastAction})
        navigation->setEnabled(count > 1);
    for (QAction* picture : {m_originalSizeAction, m_fitToWindowAction, m_plot3DAction, m_histEqualAction})
        picture->setEnabled(count > 0);
    // With no images this asks for 0 to -1, which QSlider turns into 0 to 0.
    m_slider->setRange(0, count - 1);
    m_slider->setValue(first);
    // The slider emits nothing when it already stands at this position, so a new stack would
    // otherwise leave the old picture on show.
    viewImage(first);
}

void TyxImageViewer::viewImage(int pos)
{
    const int count = imageCount();
    if (pos < 0 || pos >= count)
        return;
    // Positions count from 0 internally and from 1 in the message.
    m_statusBar->showMessage(tr("Showing Image %1/%2").arg(pos + 1).arg(count));
    m_imageWidget->setPixmap(imageToPixmap(pos));
    m_currentImage = pos;
}

QPixmap TyxImageViewer::imageToPixmap(int i)
{
    const int count = imageCount();
    if (i < 0 || i >= count) {
        std::cout << "[SDV] ERROR: imageNr > imageCount \n";
        return QPixmap();
    }
    const short* values = nullptr;
    try {
        values = m_images->getImage(i);
    } catch (const std::out_of_range&) {
        values = nullptr;
    }
    const int width = m_images->getImageWidth();
    const int height = m_images->getImageHeight();
    if (!values || width <= 0 || height <= 0) {
        std::cout << "[SDV] ERROR: image " << i << " has no data\n";
        return QPixmap();
    }
    // Qt's own buffer: its rows start at multiples of 4 bytes, whatever the width.
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull()) {
        std::cout << "[SDV] ERROR: image " << i << " of " << width << " x " << height << " is too large to show\n";
        return QPixmap();
    }
    // A 64-bit row length keeps y * rowLength and the total pixel count from overflowing int for
    // large images.
    const std::int64_t rowLength = width;
    if (!m_equaliseOnce) {
        for (int y = 0; y < height; ++y) {
            const short* row = values + y * rowLength;
            uchar* line = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = clampedGrey(row[x]);
        }
    } else {
        std::vector<int> levels(std::size_t(rowLength * height));
        // Equalising works on a copy limited to 0..255, so the stack's own values stay unchanged;
        // 700 enters as 255 and -3 as 0.
        for (std::size_t k = 0; k < levels.size(); ++k)
            levels[k] = std::clamp(int(values[k]), 0, 255);
        TyxOpenCV::EqualizeHist(levels.data(), width, height);
        for (int y = 0; y < height; ++y) {
            const int* row = levels.data() + y * rowLength;
            uchar* line = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = clampedGrey(row[x]);
        }
        // Equalising holds for one rendering; the next picture, or the same one drawn again,
        // appears plain.
        m_equaliseOnce = false;
    }
    // Drawn after the pixel rows, which would otherwise overwrite the square.
    if (m_marked)
        drawMarkSquare(image, m_markX, m_markY);
    image.setColorTable(greyTableWithRedMark());
    return QPixmap::fromImage(image);
}

void TyxImageViewer::markRPlot(int x, int y)
{
    // Without an image on show there is nothing to mark or to plot.
    if (imageCount() == 0)
        return;
    m_markX = x;
    m_markY = y;
    m_statusBar->showMessage(
        tr("Showing Image %1/%2, Position [%3,%4]").arg(m_currentImage + 1).arg(imageCount()).arg(x).arg(y));
    // Clicks alternate: one sets the mark and the next, wherever it falls, removes it, switching
    // the two plot actions along with it.
    m_marked = !m_marked;
    m_rockingCurveAction->setEnabled(m_marked);
    m_plot3DBoxAction->setEnabled(m_marked);
    // The slider does not move on a click, so the picture is rendered again directly to show or
    // drop the square.
    m_imageWidget->setPixmap(imageToPixmap(m_slider->value()));
}

// Only the sign matters: positive steps forward, negative back, and 0 does nothing.
void TyxImageViewer::setwheel(int wheel)
{
    if (wheel >= 1)
        next();
    else if (wheel < 0)
        previous();
}

void TyxImageViewer::next()
{
    const int count = imageCount();
    // Wraps around: with 10 images, position 9 leads to (9 + 1) % 10 = 0.
    if (count > 1)
        m_slider->setValue((m_currentImage + 1) % count);
}

void TyxImageViewer::previous()
{
    const int count = imageCount();
    // The first image is handled separately, since stepping back from 0 would give -1; it wraps to
    // the last one.
    if (count > 1)
        m_slider->setValue(m_currentImage == 0 ? count - 1 : m_currentImage - 1);
}

void TyxImageViewer::first()
{
    if (imageCount() > 0)
        m_slider->setValue(0);
}

void TyxImageViewer::last()
{
    if (imageCount() > 0)
        m_slider->setValue(imageCount() - 1);
}

void TyxImageViewer::originalSize()
{
    m_imageWidget->originalSize();
}

void TyxImageViewer::toWindowSize()
{
    m_imageWidget->toWindowSize();
}

void TyxImageViewer::imageHistEqual()
{
    // The flag must be set before viewImage, which renders at once. The position stays the same,
    // so going through the slider would emit nothing.
    m_equaliseOnce = true;
    viewImage(m_currentImage);
}
