// The 3D viewer window on screen: a volume with cell 0, its axis arrows and the multi-cell copies,
// switched through the window's menu actions.
#include <QAction>
#include <QGLWidget>
#include <QImage>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QMenuBar>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QElapsedTimer>
#include <QTest>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "../gui_support/ActiveWindow.h"
#include "../gui_support/ShownAtOnce.h"
#include "SoQtForTests.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "support/SmallVolume.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisSDTDialog.h"
#include "viewers/AxisTransferChooserDialog.h"
#include "viewers/ConfigMultiCellDialog.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisSoClipPlaneManip.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/TyxHistogramDialog.h"
#include "viewers/TyxTransferDialog.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"

namespace {

// A cube of n voxels per edge, each voxel's value from its offset p from the cube's centre and
// its distance r from there, with its value histogram.
std::unique_ptr<SmallVolume> cubeOf(int n, const std::function<short(const double* p, double r)>& value)
{
    auto volume = std::make_unique<SmallVolume>(n, n, n);
    const double c = (n - 1) / 2.0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double p[3] = {x - c, y - c, z - c};
                volume->set(x, y, z, value(p, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])));
            }
    TyxMRCData* data = volume->get();
    data->m_vostHist = new TyxHistogram<short>(data, 256, {});
    data->m_vostHist->Update();
    return volume;
}

// A ball in the middle of a 48-voxel cube, smaller than the cell drawn over it.
std::unique_ptr<SmallVolume> faintBall()
{
    return cubeOf(48, [](const double*, double r) { return short(r < 48 / 8.0 ? 2000 : 0); });
}

// The window as a user sees it: its widgets, with each view's frame buffer drawn now pasted over
// its place (the screen would depend on when the X server last got each view's frame).
QImage grabWindowAndViews(AxisMainWindow* window)
{
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    AxisViewerWidget* viewer = window->viewer();
    SoQtRenderArea* views[4] = {viewer->examinerView(), viewer->planeView(0), viewer->planeView(1),
                                viewer->planeView(2)};
    for (SoQtRenderArea* view : views) {
        view->render();
        if (auto* gl = qobject_cast<QGLWidget*>(view->getGLWidget()))
            painter.drawImage(gl->mapTo(window, QPoint(0, 0)), gl->grabFrameBuffer());
    }
    return image;
}

// Pixels of a colour class inside one view frame, outside the lower right corner where the plane
// views draw their axis cross with yellow letters.
int countIn(const QImage& image, QWidget* frame, QWidget* top, const std::function<bool(QRgb)>& isColour)
{
    const QRect area(frame->mapTo(top, QPoint(0, 0)), frame->size());
    const int corner = int(0.3 * std::min(area.width(), area.height()));
    const QRect cross(area.right() - corner, area.bottom() - corner, corner + 1, corner + 1);
    int n = 0;
    for (int y = area.top() + 4; y < area.bottom() - 4; ++y)
        for (int x = area.left() + 4; x < area.right() - 4; ++x)
            n += !cross.contains(x, y) && isColour(image.pixel(x, y)) ? 1 : 0;
    return n;
}

bool yellow(QRgb p)
{
    return qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) < 90;
}

bool red(QRgb p)
{
    return qRed(p) > 170 && qGreen(p) < 80 && qBlue(p) < 80;
}

// The picture once the examiner view shows some yellow (or the last one after five seconds).
QImage grabWindowWhenDrawn(AxisMainWindow* window)
{
    QImage image;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(100);
        image = grabWindowAndViews(window);
        if (countIn(image, window->viewer()->viewFrame(0), window, yellow) > 50)
            break;
    }
    return image;
}

QAction* windowActionNamed(AxisMainWindow* window, const char* text)
{
    for (QAction* a : window->windowActions())
        if (a->text() == QString::fromLatin1(text))
            return a;
    return nullptr;
}

// The window square at the given size, showing the volume and an oblique cell 0.
void showWithCell(AxisMainWindow& window, const TyxMRCData& volume, int size)
{
    window.resize(size, size);
    window.updateView(volume);
    double a[3] = {12, 2, 0}, b[3] = {-3, 14, 1}, c[3] = {2, -1, 16};
    window.updateCell(0, a, b, c);
    window.show();
}

}  // namespace

TEST(GuiAxisWindow, CellArrowsAndCopiesAreDrawnAndSwitchedFromTheCellMenu)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("sample"));
    auto volume = faintBall();
    showWithCell(window, *volume->get(), 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SoCamera* camera = window.viewer()->examinerView()->getCamera();
    ASSERT_NE(camera, nullptr);
    window.viewer()->examinerView()->viewAll();

    // Cell 0 in yellow and the arrows of the cell axes (a in red) from the start, as the cell
    // menu's check marks say.
    EXPECT_TRUE(windowActionNamed(&window, "Cell Display")->isChecked());
    EXPECT_TRUE(windowActionNamed(&window, "Cell Coord. System")->isChecked());
    const QImage start = grabWindowWhenDrawn(&window);
    Screenshot::save(start, "axis_window_cell");
    QWidget* examiner = window.viewer()->viewFrame(0);
    const int yellowAtStart = countIn(start, examiner, &window, yellow);
    const int redAtStart = countIn(start, examiner, &window, red);
    EXPECT_GT(yellowAtStart, 50) << "cell 0 edges";
    EXPECT_GT(redAtStart, 20) << "the a arrow";

    // The multi-cell copies fill the view with many more yellow edges.
    windowActionNamed(&window, "MultiCell")->trigger();
    window.viewer()->configMultiCell(1, 1, 1);
    window.viewer()->examinerView()->viewAll();
    const QImage copies = grabWindowAndViews(&window);
    Screenshot::save(copies, "axis_window_multicell");
    EXPECT_GT(countIn(copies, examiner, &window, yellow), 2 * yellowAtStart);

    // Cell 0, the copies and the arrows off: no yellow or red left.
    windowActionNamed(&window, "MultiCell")->trigger();
    windowActionNamed(&window, "Cell Display")->trigger();
    windowActionNamed(&window, "Cell Coord. System")->trigger();
    const QImage none = grabWindowAndViews(&window);
    Screenshot::save(none, "axis_window_no_cell");
    EXPECT_LT(countIn(none, examiner, &window, yellow), 5);
    EXPECT_LT(countIn(none, examiner, &window, red), 5);
}

TEST(GuiAxisWindow, CellCoordSystemsCheckMarkSaysWhetherTheAxesAreDrawn)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("axes"));
    auto volume = faintBall();
    showWithCell(window, *volume->get(), 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.viewer()->examinerView()->viewAll();
    QWidget* examiner = window.viewer()->viewFrame(0);
    QAction* axes = windowActionNamed(&window, "Cell Coord. System");
    ASSERT_NE(axes, nullptr);
    SoSeparator* axesSwitch = window.viewer()->cellSwitchSeparator(3);

    // Each click changes what is drawn, the first one included, and the check mark follows.
    const bool states[] = {true, false, true};
    for (std::size_t click = 0; click < std::size(states); ++click) {
        SCOPED_TRACE("after " + std::to_string(click) + " clicks");
        if (click > 0)
            axes->trigger();
        const QImage picture = grabWindowWhenDrawn(&window);
        Screenshot::save(picture, QStringLiteral("axis_window_axes_%1").arg(click));
        EXPECT_EQ(axes->isChecked(), states[click]);
        EXPECT_EQ(window.viewer()->cellPartShown(3), states[click]);
        EXPECT_EQ(axesSwitch->getNumChildren(), states[click] ? 1 : 0);
        const int redPixels = countIn(picture, examiner, &window, red);
        if (states[click])
            EXPECT_GT(redPixels, 20) << "the a arrow";
        else
            EXPECT_LT(redPixels, 5);
    }
}

TEST(GuiAxisWindow, ACellKeyInAViewSendsTheCellOnce)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("keys"));
    window.resize(700, 700);
    auto volume = faintBall();
    window.updateView(*volume->get());
    window.setHandle(2);
    int sent = 0;
    QObject::connect(&window, &AxisMainWindow::fireSaveCell, [&sent](uint, int, UnitCell*) { ++sent; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AxisViewerWidget* viewer = window.viewer();
    QWidget* views[4] = {viewer->examinerView()->getGLWidget(), viewer->planeView(0)->getGLWidget(),
                         viewer->planeView(1)->getGLWidget(), viewer->planeView(2)->getGLWidget()};
    for (QWidget* view : views) {
        sent = 0;
        QTest::keyClick(view, Qt::Key_A, Qt::ShiftModifier);
        EXPECT_EQ(sent, 1);
    }
    sent = 0;
    QTest::keyClick(&window, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(sent, 1) << "a key on the window itself";
}

TEST(GuiAxisWindow, ToolWindowsLayTheirControlsOutAsAUserReadsThem)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("tools"));
    window.resize(700, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto centreOf = [](QWidget* w, QWidget* top) { return w->mapTo(top, w->rect().center()); };

    windowActionNamed(&window, "Quality")->trigger();
    AxisSDTDialog* quality = window.sliceCountDialog();
    ASSERT_NE(quality, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quality));
    Screenshot::save(quality->grab().toImage(), "axis_quality");
    QLabel* low = nullptr;
    QLabel* high = nullptr;
    for (QLabel* label : quality->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Low"))
            low = label;
        if (label->text() == QStringLiteral("High"))
            high = label;
    }
    ASSERT_TRUE(low && high);
    EXPECT_LT(centreOf(low, quality).x(), centreOf(high, quality).x()) << "Low at the left, High at the right";
    EXPECT_GT(centreOf(low, quality).y(), centreOf(quality->slider(), quality).y()) << "below the slider";

    windowActionNamed(&window, "config MultiCell")->trigger();
    ConfigMultiCellDialog* multi = window.multiCellDialog();
    ASSERT_NE(multi, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(multi));
    Screenshot::save(multi->grab().toImage(), "axis_multicell_dialog");
    for (int axis = 1; axis < 3; ++axis)
        EXPECT_GT(centreOf(multi->spinBox(axis), multi).y(), centreOf(multi->spinBox(axis - 1), multi).y());
    EXPECT_GT(centreOf(multi->applyButton(), multi).y(), centreOf(multi->spinBox(2), multi).y());

    window.chooseTransfer();
    AxisTransferChooserDialog* chooser = window.colourMapChooser();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    Screenshot::save(chooser->grab().toImage(), "axis_slice_transfer");
    QAbstractButton* glow = chooser->buttonGroup()->button(4);
    QAbstractButton* physics = chooser->buttonGroup()->button(2);
    QAbstractButton* grey = chooser->buttonGroup()->button(0);
    EXPECT_LT(centreOf(glow, chooser).x(), centreOf(physics, chooser).x()) << "Glow left of Physics";
    EXPECT_LT(centreOf(glow, chooser).y(), centreOf(grey, chooser).y()) << "Glow above Grey";
    EXPECT_GT(centreOf(chooser->okButton(), chooser).y(), centreOf(chooser->buttonGroup()->button(7), chooser).y());
    chooser->reject();
}

// A window shown draws its four views at once: what the screen shows right after it opens, without
// a resize, is the volume, not what lay beneath the window before.
TEST(GuiAxisWindow, TheViewsAreDrawnAsSoonAsTheWindowIsShown)
{
    initSoQtForTests();
    const QRect place(40, 40, 700, 700);
    ASSERT_TRUE(leaveStaleScreenAt(place));

    AxisMainWindow window(1e8, nullptr, QStringLiteral("shown"));
    window.setWindowFlags(Qt::FramelessWindowHint);
    auto volume = faintBall();
    window.updateView(*volume->get());
    window.setGeometry(place);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shown = screenOf(&window);
    Screenshot::save(shown, "axis_window_as_shown");
    AxisViewerWidget* viewer = window.viewer();
    for (int i = 0; i < 4; ++i) {
        QWidget* gl = i == 0 ? viewer->examinerView()->getGLWidget() : viewer->planeView(i - 1)->getGLWidget();
        const AreaPixels pixels =
            pixelsOf(shown, gl, [](const QColor& c) { return c.red() + c.green() + c.blue() > 60; });
        EXPECT_EQ(pixels.stale, 0) << "view " << i << " shows what lay beneath it";
        EXPECT_GT(pixels.drawn, 100) << "view " << i << " shows the volume";
    }
}

// "Clip plane / oblique slice" in the window's menu shows the manipulator and the slice in its
// plane, and the volume on the plane's far side goes; switched off, the whole volume is back.
TEST(GuiAxisWindow, TheClipPlaneCutsTheVolumeAndTheSliceShowsTheCut)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("clipped"));
    auto volume = faintBall();
    window.resize(800, 800);
    window.updateView(*volume->get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AxisViewerWidget* viewer = window.viewer();
    windowActionNamed(&window, "Cell Display")->trigger();
    windowActionNamed(&window, "Cell Coord. System")->trigger();
    // Plane view 3 looks along -c = -z with a = x up: the ball's pixels above and below the middle,
    // in a band down the middle (the axis cross sits in the lower right corner).
    AxisPlaneViewer* alongZ = viewer->planeView(2);
    auto ballPixels = [&](bool upper) {
        const QImage image = drawnNow(alongZ);
        int n = 0;
        for (int y = upper ? 0 : image.height() / 2 + 3; y < (upper ? image.height() / 2 - 3 : image.height()); ++y)
            for (int x = int(image.width() * 0.3); x < int(image.width() * 0.7); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.blue() > 100 && c.blue() > c.red() + 30 ? 1 : 0;
            }
        return n;
    };
    // Software GL under Xvfb takes a while for the first frames of four views.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ballPixels(false) > 100; }, 5000));
    ASSERT_GT(ballPixels(false), 100);
    ASSERT_GT(ballPixels(true), 100);

    windowActionNamed(&window, "Clip plane / oblique slice")->trigger();
    ASSERT_TRUE(viewer->clipPlaneShown());
    // A plane through the centre across x, turned a little so that the examiner sees the slice.
    viewer->clipPlaneManip()->plane = SbPlane(SbVec3f(-1.0f, 0.0f, 0.15f), 0.0f);
    // The side the normal points to stays: here x < 0, the lower half of the view.
    ASSERT_LT(viewer->clipPlaneManip()->plane.getValue().getNormal()[0], -0.9f);
    EXPECT_LT(ballPixels(true), 10) << "the cut side is empty";
    EXPECT_GT(ballPixels(false), 100) << "the kept side stays";
    Screenshot::save(grabWithViews(&window), "axis_window_clip_plane_and_slice");

    windowActionNamed(&window, "Clip plane / oblique slice")->trigger();
    EXPECT_GT(ballPixels(false), 100);
    EXPECT_GT(ballPixels(true), 100) << "switched off, the whole ball is back";
}

namespace {

// Blobs on a lattice (edges 9, 10 and 11 voxels) inside a sphere over a weak background, as a
// reconstruction shows its reflections.
std::unique_ptr<SmallVolume> reflectionLattice()
{
    const int n = 96;
    return cubeOf(n, [](const double* p, double r) {
        if (r > 0.45 * n)
            return short(0);
        const double edge[3] = {9, 10, 11};
        double d2 = 0;  // to the nearest lattice point
        for (int i = 0; i < 3; ++i) {
            const double d = p[i] - edge[i] * std::round(p[i] / edge[i]);
            d2 += d * d;
        }
        return short(100 + 3000 * std::exp(-d2 / 3.0) * std::exp(-r / n));
    });
}

}  // namespace

// While the user turns the examiner view with the mouse, that view draws the volume with the coarse
// step; the plane views keep the full one, and once the mouse lets go the examiner draws itself in
// full again without being asked.
TEST(GuiAxisWindow, TurningTheExaminerDrawsItsVolumeCoarselyUntilTheMouseLetsGo)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("sample"));
    auto volume = reflectionLattice();
    window.resize(900, 900);
    window.updateView(*volume->get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    AxisViewerWidget* viewer = window.viewer();
    SoVolumeRender* render = viewer->volumeRenderNode();
    ASSERT_NE(render, nullptr);
    float dx = 0, dy = 0, dz = 0;
    viewer->volumeDataNode()->getVolumeSize().getSize(dx, dy, dz);
    const float diagonal = SbVec3f(dx, dy, dz).length();
    const float full = diagonal / float(viewer->numberOfSlices());
    const float coarse = diagonal / float(SoVolumeRender::kMovingSamples);
    ASSERT_LT(full, coarse) << "the window's default quality is finer than the moving one";

    Axis3DViewer* examiner = viewer->examinerView();
    QWidget* gl = examiner->getGLWidget();
    drawnNow(examiner);
    EXPECT_FLOAT_EQ(render->lastStepLength(), full) << "at rest";
    Screenshot::save(grabWindowAndViews(&window), "axis_window_at_rest");

    const QPoint centre = gl->rect().center();
    QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, centre);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(gl, centre + QPoint(15 * step, 5 * step), 20);
    drawnNow(viewer->planeView(0));
    EXPECT_FLOAT_EQ(render->lastStepLength(), full) << "a plane view while the examiner turns";
    Screenshot::save(grabWindowAndViews(&window), "axis_window_turning");
    drawnNow(examiner);
    EXPECT_FLOAT_EQ(render->lastStepLength(), coarse) << "the examiner while it turns";

    // A release long after the last move ends the drag without a spin.
    QTest::qWait(300);
    QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, centre + QPoint(60, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return render->lastStepLength() == full; }, 3000))
        << "the examiner draws itself in full once the mouse lets go";
    EXPECT_FALSE(SoVolumeRender::cameraMoving(examiner->getGLRenderAction()));
}

// "Transfer" and "Windowing" open their windows in front of the program's windows, active, and
// drawn: a second window covering the 3D window (as the main window does) hides neither.
TEST(GuiAxisWindow, TransferAndWindowingOpenOnTopAndActive)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("tools on top"));
    auto volume = faintBall();
    window.updateView(*volume->get());
    window.setGeometry(40, 40, 700, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget cover;
    cover.setGeometry(0, 0, 1200, 900);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    ASSERT_TRUE(activateForKeys(&cover));

    for (const char* name : {"Transfer", "Windowing"}) {
        windowActionNamed(&window, name)->trigger();
        QWidget* tool = std::string(name) == "Transfer" ? static_cast<QWidget*>(window.transferEditor())
                                                        : static_cast<QWidget*>(window.histogramWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
        EXPECT_TRUE(QTest::qWaitForWindowActive(tool, 3000)) << name << " opens active";
        // What the screen shows where the tool window stands is the tool window.
        const QImage onScreen = screenOf(tool);
        const QImage own = tool->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Screenshot::save(onScreen, QStringLiteral("axis_%1_on_top").arg(QLatin1String(name)));
        int same = 0, all = 0;
        for (int y = 2; y < std::min(onScreen.height(), own.height()) - 2; y += 3)
            for (int x = 2; x < std::min(onScreen.width(), own.width()) - 2; x += 3, ++all)
                same += onScreen.pixel(x, y) == own.pixel(x, y) ? 1 : 0;
        EXPECT_GT(same, all * 9 / 10) << name << " is hidden behind another window";
        windowActionNamed(&window, name)->trigger();
        ASSERT_TRUE(activateForKeys(&cover));
    }
}

// The status bar says which mode the views are in and how to switch: turning at first, picking
// after Esc in a view, and turning again after a second Esc; the four views switch together.
TEST(GuiAxisWindow, TheStatusBarNamesThePickModeAndHowToSwitchIt)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("pick mode"));
    auto volume = faintBall();
    window.updateView(*volume->get());
    window.resize(900, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AxisViewerWidget* viewer = window.viewer();
    QLabel* mode = window.pickModeLabel();
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->isVisible());
    EXPECT_TRUE(mode->text().startsWith("Turning")) << mode->text().toStdString();
    EXPECT_TRUE(mode->text().contains("Esc"));
    EXPECT_FALSE(viewer->pickingMode());
    const QString turningText = mode->text();
    Screenshot::save(grabWithViews(&window), "axis_window_turning_mode");

    QWidget* examiner = viewer->examinerView()->getGLWidget();
    ASSERT_TRUE(activateForKeys(examiner));
    QTest::keyClick(examiner, Qt::Key_Escape);
    EXPECT_TRUE(mode->text().startsWith("Picking")) << mode->text().toStdString();
    EXPECT_TRUE(mode->text().contains("Esc"));
    EXPECT_TRUE(viewer->pickingMode());
    const QString pickingText = mode->text();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(viewer->planeView(i)->isViewing()) << "plane view " << i << " picks too";
    Screenshot::save(grabWithViews(&window), "axis_window_picking_mode");

    EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->text()), mode->contentsRect().width()) << "read in full";
    QWidget* plane = viewer->planeView(1)->getGLWidget();
    ASSERT_TRUE(activateForKeys(plane));
    QTest::keyClick(plane, Qt::Key_Escape);
    EXPECT_TRUE(mode->text().startsWith("Turning")) << mode->text().toStdString();
    EXPECT_TRUE(viewer->examinerView()->isViewing());
    const QRect inWindow(mode->mapTo(&window, QPoint(0, 0)), mode->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << "the mode reads in full in the window";
    EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->text()), mode->contentsRect().width());

    // A 900-pixel window has room for either text whatever the label asks for: each text must fit
    // the label's own minimum width, and so read in full in the window narrowed to its minimum.
    const int frame = mode->width() - mode->contentsRect().width();
    for (const QString& text : {turningText, pickingText})
        EXPECT_LE(mode->fontMetrics().horizontalAdvance(text), mode->minimumWidth() - frame)
            << "at the label's minimum width: " << text.toStdString();
    window.resize(1, window.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), window.minimumWidth()) << "narrowed to its minimum";
    for (QWidget* view : {plane, examiner}) {
        SCOPED_TRACE(mode->text().toStdString());
        EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->text()), mode->contentsRect().width())
            << "read in full in a window of " << window.width() << " pixels";
        EXPECT_TRUE(window.rect().contains(QRect(mode->mapTo(&window, QPoint(0, 0)), mode->size())));
        Screenshot::save(grabWithViews(&window), viewer->pickingMode() ? "axis_window_narrowed_picking"
                                                                       : "axis_window_narrowed_turning");
        ASSERT_TRUE(activateForKeys(view));
        QTest::keyClick(view, Qt::Key_Escape);
    }
    EXPECT_FALSE(viewer->pickingMode()) << "both modes were read";
}

// "Slice Transfer" colours the oblique slice: the slice's pixels change with the colour map chosen,
// and a slice out of sight is brought into sight by the choice, which the status bar names.
TEST(GuiAxisWindow, SliceTransferRecoloursTheObliqueSlice)
{
    initSoQtForTests();
    AxisMainWindow window(1e8, nullptr, QStringLiteral("slice colours"));
    auto volume = cubeOf(48, [](const double* p, double r) { return short(r < 20 ? 600 + 60 * p[0] : 0); });
    window.resize(800, 800);
    window.updateView(*volume->get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AxisViewerWidget* viewer = window.viewer();
    for (const char* part : {"Cell Display", "Cell Coord. System"})
        windowActionNamed(&window, part)->trigger();
    AxisPlaneViewer* alongZ = viewer->planeView(2);

    auto choose = [&](int id) {
        windowActionNamed(&window, "Slice Transfer")->trigger();
        AxisTransferChooserDialog* chooser = window.colourMapChooser();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        chooser->buttonGroup()->button(id)->click();
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
        EXPECT_FALSE(chooser->isVisible());
    };
    ASSERT_FALSE(viewer->clipPlaneShown());
    choose(0);  // Grey, with the slice out of sight
    EXPECT_TRUE(viewer->clipPlaneShown()) << "the choice shows the slice it colours";
    EXPECT_TRUE(windowActionNamed(&window, "Clip plane / oblique slice")->isChecked());
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("Grey")) << window.statusBar()->currentMessage().toStdString();
    // The slice through the centre faces the view along z; the volume behind it is cut away.
    viewer->clipPlaneManip()->plane = SbPlane(SbVec3f(0.0f, 0.0f, 1.0f), 0.0f);
    QTest::qWait(300);
    const QImage grey = drawnNow(alongZ);
    choose(1);  // Temperature
    const QImage temperature = drawnNow(alongZ);
    Screenshot::save(grabWithViews(&window), "axis_window_slice_temperature");
    ASSERT_EQ(grey.size(), temperature.size());
    int changed = 0, greyish = 0, coloured = 0;
    for (int y = 0; y < grey.height(); y += 2)
        for (int x = 0; x < grey.width(); x += 2) {
            const QColor g = grey.pixelColor(x, y), t = temperature.pixelColor(x, y);
            changed += g != t ? 1 : 0;
            greyish += g.red() > 40 && std::abs(g.red() - g.green()) < 8 && std::abs(g.red() - g.blue()) < 8 ? 1 : 0;
            coloured += t.red() > 60 && t.red() > t.blue() + 40 ? 1 : 0;
        }
    EXPECT_GT(changed, 300) << "the slice's pixels change with the colour map";
    EXPECT_GT(greyish, 300) << "grey shows grey";
    EXPECT_GT(coloured, 300) << "temperature shows red to yellow";
}
