// The 3D viewer widget on screen: a synthetic volume drawn in all four views.
#include <QGuiApplication>
#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QFrame>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "SoQtForTests.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "support/SmallVolume.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisViewerWidget.h"

namespace {

// Bright at the centre, falling off outwards, with a brighter blob off centre along +x.
std::unique_ptr<SmallVolume> blobVolume(int n)
{
    auto volume = std::make_unique<SmallVolume>(unsigned(n), unsigned(n), unsigned(n));
    const double c = (n - 1) / 2.0, corner = std::sqrt(3.0) * c;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
                const double blob = std::hypot(std::hypot(x - 0.8 * n, y - c), z - c) < n / 8.0 ? 1500.0 : 0.0;
                volume->set(x, y, z, short(1500.0 * (1.0 - r / corner) + blob));
            }
    TyxMRCData* data = volume->get();
    data->m_vostHist = new TyxHistogram<short>(data, 256, {});
    data->m_vostHist->Update();
    return volume;
}

// Each view drawn now and read from its own frame buffer, pasted where it sits in the window:
// reading the screen would depend on when the X server last got each view's frame.
QImage grabViews(QWidget* top, AxisViewerWidget* widget)
{
    QImage image(top->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    SoQtRenderArea* views[4] = {widget->examinerView(), widget->planeView(0), widget->planeView(1),
                                widget->planeView(2)};
    for (SoQtRenderArea* view : views) {
        view->render();
        auto* gl = qobject_cast<QGLWidget*>(view->getGLWidget());
        if (!gl)
            continue;
        painter.drawImage(gl->mapTo(top, QPoint(0, 0)), gl->grabFrameBuffer());
    }
    return image;
}

// Share of pixels in the frame's drawing area that are neither black nor the frame's grey.
double drawnShare(const QImage& image, QWidget* frame, QWidget* top)
{
    const QRect area(frame->mapTo(top, QPoint(0, 0)), frame->size());
    const QRect inner = area.adjusted(8, 8, -8, -8);
    int drawn = 0, total = 0;
    for (int y = inner.top(); y < inner.bottom(); y += 2)
        for (int x = inner.left(); x < inner.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            ++total;
            if (qRed(p) + qGreen(p) + qBlue(p) > 60)
                ++drawn;
        }
    return total ? double(drawn) / total : 0.0;
}

// The picture once every view has drawn something (or the last one after five seconds): software
// GL under Xvfb takes a while for the first frames of four views.
QImage grabViewsWhenDrawn(QWidget* top, AxisViewerWidget* widget, double share)
{
    QImage image;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(100);
        image = grabViews(top, widget);
        bool all = true;
        for (int i = 0; i < 4; ++i)
            all = all && drawnShare(image, widget->viewFrame(i), top) > share;
        if (all)
            break;
    }
    return image;
}

}  // namespace

TEST(GuiViewerWidget, VolumeShowsInAllFourViews)
{
    initSoQtForTests();
    QWidget top;
    AxisViewerWidget* widget = hostedViewer(top);
    auto volume = blobVolume(32);
    widget->updateView(*volume->get());
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    const QImage opaque = grabViewsWhenDrawn(&top, widget, 0.2);
    ASSERT_FALSE(opaque.isNull());
    // The default table is opaque grey: every view shows the volume's outer face.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(drawnShare(opaque, widget->viewFrame(i), &top), 0.2) << "view frame " << i;

    // Opacity rising with the value: the inside shows through.
    auto* table = new float[1024];
    for (int k = 0; k < 256; ++k) {
        const float t = k / 255.0f;
        table[4 * k] = t;
        table[4 * k + 1] = t * t;
        table[4 * k + 2] = 1.0f - t;
        table[4 * k + 3] = t * t * 0.2f;
    }
    widget->setTransferFunc(table);
    const QImage translucent = grabViewsWhenDrawn(&top, widget, 0.05);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(drawnShare(translucent, widget->viewFrame(i), &top), 0.05) << "view frame " << i;
    EXPECT_NE(translucent, opaque) << "the new table is drawn";
    Screenshot::save(opaque, "viewer_opaque");
    Screenshot::save(translucent, "viewer_translucent");
}
