// The difference-vector window on screen: it draws its scene, and a click on a centre sphere selects it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <Inventor/SbViewVolume.h>
#include <Inventor/nodes/SoCamera.h>

#include <cstdlib>
#include <string>

#include "../gui_support/ShownAtOnce.h"
#include "DiffVectorFixtures.h"

namespace {

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// The window as on screen, with the 3D view drawn now and read from its own frame buffer: the
// screen would depend on when the X server last got the view's frame.
QImage screenshotOf(QWidget& w, DiffVectorViewer& viewer)
{
    const QPoint at = w.mapToGlobal(QPoint(0, 0));
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w.width(), w.height()).toImage();
    viewer.render();
    if (auto* gl = qobject_cast<QGLWidget*>(viewer.getGLWidget())) {
        QPainter painter(&image);
        painter.drawImage(gl->mapTo(&w, QPoint(0, 0)), gl->grabFrameBuffer());
    }
    return image;
}

// The widget position of a scene point, as the viewer's camera projects it.
QPoint onScreen(DiffVectorViewer& viewer, const SbVec3f& point)
{
    QWidget* gl = viewer.getGLWidget();
    const float aspect = float(gl->width()) / float(gl->height());
    SbViewVolume volume = viewer.getCamera()->getViewVolume(aspect);
    SbVec3f screen;
    volume.projectToScreen(point, screen);
    return QPoint(int(screen[0] * float(gl->width())), int((1.0f - screen[1]) * float(gl->height())));
}

class GuiDiffVectorWindow : public DiffVectorWindowTest {};

}  // namespace

TEST_F(GuiDiffVectorWindow, DrawsTheSceneAndAClickSelectsACentre)
{
    open();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    viewer().viewAll();
    settle();

    const QImage shot = screenshotOf(*window, viewer());
    if (const char* dir = std::getenv("KRV_TEST_TMP"))
        shot.save(QString::fromLocal8Bit(dir) + "/diffvector_window.png");
    // The GL area shows red spheres on black.
    QWidget* gl = viewer().getGLWidget();
    const QPoint glAt = gl->mapTo(window.get(), QPoint(0, 0));
    int red = 0, black = 0;
    for (int y = glAt.y(); y < glAt.y() + gl->height(); y += 3)
        for (int x = glAt.x(); x < glAt.x() + gl->width(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 100 && c.green() < 60 && c.blue() < 60;
            black += c.red() < 20 && c.green() < 20 && c.blue() < 20;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(black, red);

    // Picking mode, then a click on the sphere of centre 2.
    window->toggleMode();
    ASSERT_FALSE(viewer().isViewing());
    const QPoint target = onScreen(viewer(), SbVec3f(0, 12, 0));
    QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, target);
    settle();
    EXPECT_EQ(viewer().selectedIds(), std::vector<int>{2});

    // Shift-click a second: the distance line appears.
    QTest::mouseClick(gl, Qt::LeftButton, Qt::ShiftModifier, onScreen(viewer(), SbVec3f(10, 0, 0)));
    settle();
    EXPECT_EQ(viewer().selectedIds(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(window->selectionInfoLine()->text().startsWith("Distance: "));
    const QImage selected = screenshotOf(*window, viewer());
    if (const char* dir = std::getenv("KRV_TEST_TMP"))
        selected.save(QString::fromLocal8Bit(dir) + "/diffvector_window_selected.png");
    window->hide();
}

// As the program shows it (no size of its own), the window holds both info lines whole: the
// menu bar and two fixed 380-pixel lines are wider than the 900-pixel minimum.
TEST_F(GuiDiffVectorWindow, OpensWideEnoughForBothInfoLines)
{
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    for (QLineEdit* line : {window->cellInfoLine(), window->selectionInfoLine()}) {
        const QRect inWindow(line->mapTo(window.get(), QPoint(0, 0)), line->size());
        EXPECT_TRUE(window->rect().contains(inWindow))
            << "line at " << inWindow.x() << ".." << inWindow.right() << " in a window " << window->width() << " wide";
    }
    EXPECT_GE(window->width(), 900);
    EXPECT_GE(window->height(), 600);
}

// After "&Cell determination" the window comes up over the closed progress box: what the screen
// shows of its 3D area right after it opens, with no other event, is the scene.
TEST_F(GuiDiffVectorWindow, TheSceneIsDrawnAsSoonAsTheWindowIsShown)
{
    const QRect place(40, 40, 1000, 700);
    ASSERT_TRUE(leaveStaleScreenAt(place));
    open();
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setGeometry(place);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage shown = screenOf(window.get());
    if (const char* dir = std::getenv("KRV_TEST_TMP"))
        shown.save(QString::fromLocal8Bit(dir) + "/diffvector_window_as_shown.png");
    const AreaPixels pixels = pixelsOf(shown, viewer().getGLWidget(), [](const QColor& c) {
        return c.red() > 100 && c.green() < 60 && c.blue() < 60;
    });
    EXPECT_EQ(pixels.stale, 0) << "the 3D area shows what lay beneath it";
    EXPECT_GT(pixels.drawn, 20) << "the 3D area shows the red centre spheres";
    window->hide();
}
