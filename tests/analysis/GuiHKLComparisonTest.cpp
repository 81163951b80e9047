// The HKL comparison window and the peak-search result view on screen: colours of the classes, and a pick by mouse click.
#include <QAction>
#include <QApplication>
#include <QGLWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSelection.h>

#include "analysis/Factory.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/MRCDataHandler.h"
#include "support/LatticeTiltSeries.h"
#include "gui_support/ScriptedPrompts.h"
#include "gui_support/ShownAtOnce.h"
#include "gui_support/TextFits.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/ScratchDir.h"
#include "viewers/SoQtForTests.h"

namespace {

// Renders explicitly before reading back, so the image holds the scene as it is now and not an
// earlier paint. When the GL widget is not a QGLWidget the result is a null image, which the tests
// rule out before they count on it.
QImage drawnFrameOf(Viewer* viewer)
{
    viewer->render();
    auto* gl = qobject_cast<QGLWidget*>(viewer->getGLWidget());
    return gl ? gl->grabFrameBuffer() : QImage();
}

// A null image has no width or height and counts 0, so a check that a colour is absent means
// something only for a frame known to be real.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& wanted)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += wanted(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The pixel of the GL widget where a point of the scene is drawn.
QPoint screenPoint(Viewer* viewer, const SbVec3f& world)
{
    // The view volume is taken at the viewport's own aspect ratio, so the point lands where the
    // render put it. The depth is dropped: a point hidden behind another sphere still gets a
    // pixel.
    const SbViewportRegion& region = viewer->getViewportRegion();
    SbVec3f screen;
    viewer->getCamera()->getViewVolume(region.getViewportAspectRatio()).projectToScreen(world, screen);
    const SbVec2s size = region.getViewportSizePixels();
    // projectToScreen gives fractions of the viewport with y counted upwards, while Qt counts y
    // downwards, hence the flip: at a height of 400, a y of 0.25 becomes row 300.
    return QPoint(int(screen[0] * size[0]), int((1.0f - screen[1]) * size[1]));
}

// Looks in the window's first menu only and compares the whole text, decoded from UTF-8. The
// function returns a pointer, so it cannot use ASSERT and records the failure with ADD_FAILURE.
QAction* actionWithText(ViewerWidget& window, const char* utf8)
{
    for (QAction* a : window.findChildren<QMenu*>().value(0)->actions())
        if (a->text() == QString::fromUtf8(utf8))
            return a;
    ADD_FAILURE() << "no action " << utf8;
    return nullptr;
}

// Opens the two lists and the cell through the menu of a shown window, shows the difference and
// fits it into the view.
void showComparison(ViewerWidget& window, ScriptedPrompts& prompts, const std::string& exp, const std::string& theo,
                    const std::string& cell)
{
    // The answers are laid down before any action is triggered, in the order of the triggers
    // below. Both lists are asked for under the same title, so only this order tells the measured
    // file from the calculated one.
    prompts.expectOpenFile("Open HKL file", QString::fromStdString(exp))
        .expectOpenFile("Open HKL file", QString::fromStdString(theo))
        .expectOpenFile("Open CELL file", QString::fromStdString(cell))
        .expectMessage(QMessageBox::Warning, "beenden?");
    window.show();
    // A fatal failure leaves only this helper, not the test that called it; the callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
    // and the f of "ffnen" is one.
    actionWithText(window, "experimentelle Daten \xC3\xB6""ffnen")->trigger();
    actionWithText(window, "theoretische Daten \xC3\xB6""ffnen")->trigger();
    actionWithText(window, "Cell-File \xC3\xB6""ffnen")->trigger();
    // This has to come after the three files: the action is disabled in a fresh window, and
    // triggering a disabled QAction does nothing.
    window.showDifferenceAction()->trigger();
    window.viewer()->viewAll();
    QTest::qWait(200);
}

// A cell file of reciprocal vectors of length s along x, y and z.
std::string cubicCell(ScratchDir& scratch, double s)
{
    // Reflection (h, k, l) then lies at (h s, k s, l s) in the scene, which is what the tests pass
    // to screenPoint. With s = 40, (0, 1, 0) is at (0, 40, 0).
    double a[3] = {s, 0, 0}, b[3] = {0, s, 0}, c[3] = {0, 0, s};
    const std::string cell = scratch.file("cubic.cell");
    EXPECT_TRUE(CellFileImportExport::writeCellFile_version_1(cell, a, b, c));
    return cell;
}

// Agreement and a weaker measurement (class 58) as they are drawn, shaded.
bool isGreen(QRgb p)
{
    // Red must stay under 70 here and exceed 100 in isRedder, so no pixel counts for both classes.
    return qGreen(p) > 150 && qRed(p) < 70 && qBlue(p) < 70;
}

// Asks for a lead of red over green and not for pure red, since the class colour is a mixture:
// (180, 120, 0) counts, (120, 110, 0) does not. The bound on blue keeps white, grey and magenta
// out.
bool isRedder(QRgb p)
{
    return qRed(p) > 100 && qRed(p) > qGreen(p) + 20 && qBlue(p) < 40;
}

// The scratch directory and the prompt script are members, so they outlive the windows that the
// test bodies make on the stack. SoQt is initialised before a body creates its first viewer.
class GuiHKLComparison : public ::testing::Test {
protected:
    void SetUp() override { initSoQtForTests(); }

    ScratchDir scratch;
    ScriptedPrompts prompts;
};

}  // namespace

// One small pair of lists puts every class on screen at once. The same window is then clicked and
// switched to the measured list, so each stage builds on the scene and the selection left by the
// one before.
TEST_F(GuiHKLComparison, ClassesShowInTheirColoursAndAClickPicksAReflection)
{
    const double s = 40.0;
    const std::string cell = cubicCell(scratch, s);
    // In the plane l = 0: agreement, a weaker and a stronger measurement, one only measured, one
    // only calculated.
    const std::string exp = scratch.write("exp.hkl", "1 0 0 100 1\n0 1 0 40 1\n-1 0 0 100 1\n0 -1 0 100 1\n");
    // Read against the measured list: (1, 0, 0) is 100 to 100, (0, 1, 0) is 40 to 100, (-1, 0, 0)
    // is 100 to 40, (0, -1, 0) is missing here, and (1, 1, 0) is missing there.
    const std::string theo = scratch.write("theo.hkl", "1 0 0 100 1\n0 1 0 100 1\n-1 0 0 40 1\n1 1 0 100 1\n");
    ViewerWidget window(1);
    ASSERT_NO_FATAL_FAILURE(showComparison(window, prompts, exp, theo, cell));
    Viewer* viewer = window.viewer();

    const QImage image = drawnFrameOf(viewer);
    ASSERT_FALSE(image.isNull());
    Screenshot::saveWindowOnScreen(window, "hkl_comparison");
    auto green = isGreen;
    auto redder = isRedder;
    auto bluer = [](QRgb p) { return qBlue(p) > 100 && qBlue(p) > qGreen(p) + 20 && qRed(p) < 40; };
    auto white = [](QRgb p) { return qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220; };
    // Grey means a middle brightness with the channels within 5 of each other, such as (140, 143,
    // 138). The upper limit of 170 keeps it apart from white, which starts above 220.
    auto grey = [](QRgb p) {
        return qRed(p) > 110 && qRed(p) < 170 && std::abs(qRed(p) - qGreen(p)) < 6 && std::abs(qRed(p) - qBlue(p)) < 6;
    };
    auto magenta = [](QRgb p) { return qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 60; };
    // Each row gives the fewest pixels its colour must cover. The cell lines are thin, so they
    // need only 20 where a sphere needs 200.
    const struct {
        const char* what;
        std::function<bool(QRgb)> colour;
        int least;
    } cases[] = {
        {"agreement, green", green, 200},
        {"weaker measured, toward red", redder, 200},
        {"stronger measured, toward blue", bluer, 200},
        {"only measured, white", white, 200},
        {"only calculated, grey", grey, 200},
        {"cell lines, magenta", magenta, 20},
    };
    for (const auto& k : cases)
        EXPECT_GE(countPixels(image, k.colour), k.least) << k.what;

    // A click in picking mode on the sphere of (0, 1, 0).
    viewer->setViewing(false);
    // Computed only now, after viewAll has set the camera; a later camera change would make the
    // pixel stale.
    const QPoint at = screenPoint(viewer, SbVec3f(0.0f, float(s), 0.0f));
    QTest::mouseClick(viewer->getGLWidget(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(50);
    // The difference is 100 - 40 = 60, and the distance is the length of (0, 40, 0).
    EXPECT_EQ(window.informationLine()->text(), "h = 0  k = 1  l = 0  exp = 40  theo = 100  diff = 60  Abstand = 40");
    EXPECT_EQ(viewer->selection()->getNumSelected(), 1);
    const QImage picked = drawnFrameOf(viewer);
    Screenshot::saveWindowOnScreen(window, "hkl_comparison_picked");
    // The box of the selection: red pixels beside the picked sphere, none around the others.
    auto boxRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40; };
    // Stricter than isRedder: the box is pure red, while the weaker sphere's colour may carry
    // green.
    EXPECT_GT(countPixels(picked, boxRed), 100);
    const QPoint far = screenPoint(viewer, SbVec3f(0.0f, -float(s), 0.0f));
    // A square of 120 pixels centred on the sphere of (0, -1, 0). Where it reaches past the frame,
    // QImage::copy fills in zero pixels, which do not count as red.
    EXPECT_EQ(countPixels(picked.copy(far.x() - 60, far.y() - 60, 120, 120), boxRed), 0);

    // Only the measured reflections, white.
    for (QRadioButton* r : window.findChildren<QRadioButton*>())
        if (r->text() == "Show Exp only")
            QTest::mouseClick(r, Qt::LeftButton);
    QTest::qWait(100);
    const QImage expOnly = drawnFrameOf(viewer);
    Screenshot::saveWindowOnScreen(window, "hkl_comparison_exp_only");
    EXPECT_EQ(countPixels(expOnly, green), 0);
    EXPECT_EQ(countPixels(expOnly, redder), 0);
    EXPECT_EQ(countPixels(expOnly, bluer), 0);
    EXPECT_EQ(viewer->selection()->getNumSelected(), 0) << "the picked sphere left the scene";
    // Nothing at (1, 1, 0), the reflection only calculated.
    const QPoint onlyTheo = screenPoint(viewer, SbVec3f(float(s), float(s), 0.0f));
    // The mask strips the alpha byte, so the pixel only has to be black, whatever its opacity.
    EXPECT_EQ(expOnly.pixel(onlyTheo) & 0xffffff, 0u);
    // Four spheres of at least 200 pixels each, including the three that were green, reddish and
    // bluish before.
    EXPECT_GE(countPixels(expOnly, white), 800) << "all four measured reflections";
}

// A list of 16000 reflections: drawn in the colours of its classes, and a click on one reflection
// of the front layer names that reflection.
TEST_F(GuiHKLComparison, ALargeListIsDrawnAndAClickNamesItsReflection)
{
    const double s = 10.0;
    const std::string cell = cubicCell(scratch, s);
    // Calculated 100 everywhere; measured alike where h + k is even, else 40 (class 58, redder).
    std::string exp, theo;
    // 40 values of h, 40 of k and 10 of l make the 16000 reflections.
    for (int h = -20; h < 20; ++h)
        for (int k = -20; k < 20; ++k)
            for (int l = 0; l < 10; ++l) {
                const std::string hkl = std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l);
                theo += hkl + " 100 1\n";
                // Comparing with 0 also holds for negative sums, where the remainder of an odd
                // number is -1. (-7, 5) sums to -2 and is measured as 100; (3, -2) sums to 1 and
                // is measured as 40.
                exp += hkl + ((h + k) % 2 == 0 ? " 100 1\n" : " 40 1\n");
            }
    ViewerWidget window(1);
    ASSERT_NO_FATAL_FAILURE(
        showComparison(window, prompts, scratch.write("exp.hkl", exp), scratch.write("theo.hkl", theo), cell));
    Viewer* viewer = window.viewer();
    const QImage image = drawnFrameOf(viewer);
    ASSERT_FALSE(image.isNull());
    Screenshot::saveWindowOnScreen(window, "hkl_comparison_large");
    const int greens = countPixels(image, isGreen), reds = countPixels(image, isRedder);
    EXPECT_GT(greens, 20000);
    EXPECT_GT(reds, 20000);

    viewer->setViewing(false);
    QTest::qWait(50);
    // One reflection of each class, both in the layer l = 9. The distances follow from s = 10:
    // (-70, 50, 90) has length sqrt(15500) = 124.499, and (30, -20, 90) has sqrt(9400) = 96.9536.
    const struct {
        int h, k;
        const char* text;
    } cases[] = {
        {-7, 5, "h = -7  k = 5  l = 9  exp = 100  theo = 100  diff = 0  Abstand = 124.499"},
        {3, -2, "h = 3  k = -2  l = 9  exp = 40  theo = 100  diff = 60  Abstand = 96.9536"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const QPoint at = screenPoint(viewer, SbVec3f(float(k.h * s), float(k.k * s), float(9 * s)));
        QTest::mouseMove(viewer->getGLWidget(), at);
        QTest::mouseClick(viewer->getGLWidget(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(50);
        EXPECT_EQ(window.informationLine()->text().toStdString(), k.text);
        // Still one after the second click: a new pick replaces the earlier one instead of adding
        // to it.
        EXPECT_EQ(viewer->selection()->getNumSelected(), 1);
    }
    Screenshot::saveWindowOnScreen(window, "hkl_comparison_large_picked");
}

// Four reflections with one listed as merged must give one blue sphere and three green ones, told
// apart by pixel counts alone.
TEST_F(GuiHKLComparison, ResultViewDrawsMergedReflectionsBlueAndTheOthersGreen)
{
    ReflexVector reflections;
    const double places[][3] = {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}, {30, 30, 0}};
    for (const auto& p : places)
        reflections.push_back(new Reflex(p[0], p[1], p[2]));
    auto* view = new ViewerWidget(0);
    // The view lives on the heap and is deleted by its own close, so the test must not touch it
    // after close().
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->showReflexes(&reflections, new std::vector<int>{2});
    view->setViewerTitle("Reflex Viewer");
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->viewer()->viewAll();
    QTest::qWait(200);
    const QImage image = drawnFrameOf(view->viewer());
    Screenshot::saveWindowOnScreen(*view, "reflex_viewer");
    const int blue = countPixels(image, [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60; });
    const int green = countPixels(image, [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 60 && qBlue(p) < 60; });
    EXPECT_GE(blue, 200);
    EXPECT_GE(green, 3 * 200);
    // Equal spheres would give a ratio near 3; asking for more than 2 leaves room for shading and
    // perspective. With 300 blue pixels, green needs more than 600.
    EXPECT_GT(green, 2 * blue) << "three green spheres against one blue";
    view->close();
    // Closing only posts the deletion. Sending it here destroys the view while the reflections it
    // was given are still in scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the tool as a user would, from a registered series to the result window, then checks both
// the picture and the reflections stored under the series' handle. It does not use the fixture, so
// it initialises SoQt itself.
TEST(GuiPeakSearchTool, ResultViewOfASyntheticLatticeSeries)
{
    initSoQtForTests();
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    // The raw pointer is released into the registry, and the handle stands for the data from here
    // on; releaseVolume at the end gives it back.
    const int handle = registry->AddVolume(LatticeTiltSeries{}.make().release(), QStringLiteral("/data/lattice.mrc"));
    auto* tool = new findReflex2dGUI(handle, registry, KRVLogger::getInstance());
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
    // The spin boxes are told apart only by their order among the tool's children, so a change of
    // that order in the tool would set the wrong values here.
    QList<QSpinBox*> boxes = tool->findChildren<QSpinBox*>();
    boxes[0]->setValue(1000);
    boxes[1]->setValue(20);
    Screenshot::saveWidget(*tool, "peak_search_tool");
    QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton);

    // The test holds no pointer to the result window, so it searches the top-level widgets for a
    // visible one in mode 0. There is no wait in between: the window must be up when the click
    // returns.
    ViewerWidget* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<ViewerWidget*>(w))
            if (v->isVisible() && v->mode() == 0)
                view = v;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->viewer()->viewAll();
    QTest::qWait(200);
    const QImage image = drawnFrameOf(view->viewer());
    Screenshot::saveWindowOnScreen(*view, "peak_search_result");
    ReflexVector* stored = registry->getReflections(unsigned(handle));
    ASSERT_NE(stored, nullptr);
    EXPECT_GT(stored->size(), 10u);
    EXPECT_GT(countPixels(image, [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60; }), 50)
        << "reflections that absorbed others";
    EXPECT_GT(countPixels(image, [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 60 && qBlue(p) < 60; }), 50);

    // A QPointer turns null when its object is destroyed, which shows that closing the result view
    // takes the tool with it.
    QPointer<findReflex2dGUI> toolGuard(tool);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->close();
    // Several rounds, because one deletion can post another.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toolGuard.isNull());
    registry->releaseVolume(unsigned(handle));
}

// The information line holds the longest line a pick writes, and "Show Difference" says what
// enables it while it is off. (That the window opens drawn is shown where the menu opens it.)
TEST_F(GuiHKLComparison, InformationLineReadsInFullAndShowDifferenceSaysWhatEnablesIt)
{
    ViewerWidget window(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The widest values: -32768 is the lowest 16-bit number, and -1.23457e+38 fills a sign, six
    // digits and an exponent.
    window.showPickedReflection(-32768, -32768, -32768, -1.23457e+38f, -1.23457e+38f, 1.23457e+38f);
    QLineEdit* line = window.informationLine();
    EXPECT_LE(textWidthIn(line), textRoomOf(line)) << line->text().toStdString();
    // The point at x = width lies just past the line's last pixel, so it may equal the window's
    // width but not exceed it.
    EXPECT_LE(line->mapTo(&window, QPoint(line->width(), 0)).x(), window.width()) << "inside the window";

    QAction* difference = window.showDifferenceAction();
    EXPECT_FALSE(difference->isEnabled());
    for (const char* needed : {"experimental", "theoretical", "cell file"})
        EXPECT_TRUE(difference->toolTip().contains(needed)) << difference->toolTip().toStdString();
}

// The 2D peak search's result view comes up drawn, its spheres on screen right after it opens.
TEST_F(GuiHKLComparison, ReflexViewerOpensDrawn)
{
    ReflexVector reflections;
    const double places[][3] = {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}, {30, 30, 0}};
    for (const auto& p : places)
        reflections.push_back(new Reflex(p[0], p[1], p[2]));
    const QRect place(40, 40, 900, 900);
    // The stale picture goes up first and at the same place, so that any part of the 3D area left
    // undrawn shows it and is counted.
    ASSERT_TRUE(leaveStaleScreenAt(place));
    ViewerWidget view(0);
    // Without a frame, the content covers exactly the rectangle prepared above.
    view.setWindowFlags(Qt::FramelessWindowHint);
    view.setGeometry(place);
    view.showReflexes(&reflections, new std::vector<int>{2});
    view.setViewerTitle("Reflex Viewer");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Reads the screen and not drawnFrameOf, which would render the scene itself and so hide a
    // window that came up undrawn. For the same reason there is no viewAll and no extra wait.
    const QImage shown = screenOf(&view);
    Screenshot::saveWindowOnScreen(view, "reflex_viewer_as_shown");
    const AreaPixels pixels = pixelsOf(shown, view.viewer()->getGLWidget(), [](const QColor& c) {
        return (c.green() > 150 || c.blue() > 150) && c.red() < 60;
    });
    EXPECT_EQ(pixels.stale, 0) << "the 3D area shows what lay beneath it";
    EXPECT_GT(pixels.drawn, 100) << "the 3D area shows the spheres";
}
