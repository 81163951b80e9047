// The test-scene viewers on screen: the examiner viewer's camera and size, the grab viewer's
// title, and the frame-buffer overlap search with its data file and picture.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SoQtForTests.h"
#include "gui_support/Screenshot.h"
#include "support/FileLines.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "viewers/Simple3DSceneViewer.h"
#include "viewers/SphereSceneBuilder.h"
#include "viewers/ViewerServicesImpl.h"

namespace {

// Captures standard output from construction until text() is first called, or until destruction if
// it never is. Google Test allows one such capture at a time, so two of these must not overlap.
struct SceneConsole {
    SceneConsole() { testing::internal::CaptureStdout(); }
    // The first call ends the capture and stores the text; later calls return the stored copy. A
    // test can therefore use text() both in a check and in its failure message.
    std::string text() { return done ? captured : (done = true, captured = testing::internal::GetCapturedStdout()); }
    ~SceneConsole() { text(); }
    bool done = false;
    std::string captured;
};

// The grab viewer with its event handler in reach.
class ProbeGrabViewer : public Simple3DGrabViewer {
public:
    // The title given here is not the one shown: the title test expects one made from the viewer's
    // size.
    ProbeGrabViewer() : Simple3DGrabViewer(nullptr, "max overlap test", FALSE, SoQtFullViewer::BuildFlag(0), SoQtViewer::BROWSER) {}
    using Simple3DGrabViewer::processSoEvent;
};

// ASSERT_TRUE needs a void function and leaves only this helper; the calling test goes on with the
// failure recorded.
void showAndWait(Simple3DSceneViewer& viewer)
{
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.getShellWidget()));
    QTest::qWait(50);
}

// The rates of the data file's lines "i j rate", checked for their order on the way.
std::vector<float> ratesOf(const std::vector<std::string>& lines, int steps)
{
    std::vector<float> rates;
    // Six header lines come first, then j runs fastest: for 6 steps, lines[19] is entry 13 and
    // must read i = 2, j = 1.
    for (std::size_t k = 6; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        // The classic locale reads the decimal point whatever the global locale is.
        in.imbue(std::locale::classic());
        int i = -1, j = -1;
        // A line that ends too early leaves the start values in place; -2 is a rate that no test
        // here accepts.
        float rate = -2;
        in >> i >> j >> rate;
        EXPECT_EQ(i, int(k - 6) / steps) << lines[k];
        EXPECT_EQ(j, int(k - 6) % steps) << lines[k];
        rates.push_back(rate);
    }
    return rates;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, which
// the callers' size checks catch.
std::vector<unsigned char> bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(GuiTestSceneViewer, AnOrthographicExaminerOfItsOwnRoot)
{
    initSoQtForTests();
    Simple3DSceneViewer viewer(nullptr, "ReflexVector Test Spheres", FALSE, SoQtFullViewer::BuildFlag(0),
                               SoQtViewer::BROWSER);
    EXPECT_STREQ(viewer.getTitle(), "ReflexVector Test Spheres");
    EXPECT_EQ(viewer.getSize(), SbVec2s(350, 350));
    ASSERT_TRUE(viewer.getCamera());
    EXPECT_TRUE(viewer.getCamera()->isOfType(SoOrthographicCamera::getClassTypeId()));
    EXPECT_EQ(viewer.getSceneGraph(), viewer.root());

    viewer.addNode("egal", SphereSceneBuilder::createScene(nullptr, 0));
    EXPECT_EQ(viewer.root()->getNumChildren(), 1);
    // The camera was fitted to the lattice: it looks at its centre, from outside it.
    auto* camera = static_cast<SoOrthographicCamera*>(viewer.getCamera());
    SbVec3f direction;
    // An Open Inventor camera looks along its own -z; turning that axis by the orientation gives
    // the view direction, and focalDistance along it leads to the point looked at.
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    const SbVec3f focus = camera->position.getValue() + camera->focalDistance.getValue() * direction;
    EXPECT_NEAR(focus[0], -2.5f, 0.5f);
    EXPECT_NEAR(focus[1], -2.5f, 0.5f);
    EXPECT_GE(camera->height.getValue(), 27.0f);

    // On screen: pale yellow spheres on black.
    showAndWait(viewer);
    // The frame as drawn now: the screen shows it only whenever the X server last got one.
    const QImage picture = drawnNow(&viewer);
    ASSERT_FALSE(picture.isNull());
    int yellow = 0, black = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            black += qRed(p) + qGreen(p) + qBlue(p) == 0;
            // Yellow means red and green nearly equal and blue clearly lower: 100, 100, 70 counts
            // because 70 < 75, while the grey 100, 100, 100 does not.
            yellow += qRed(p) > 40 && std::abs(qRed(p) - qGreen(p)) < 8 && qBlue(p) < qRed(p) * 0.75;
        }
    // The limit is 2.5 %, half the expected share, which leaves room for differences in drawing.
    EXPECT_GT(yellow, picture.width() * picture.height() / 40);  // 36 spheres in front, about 5 %
    EXPECT_GT(black, picture.width() * picture.height() / 10);
    Screenshot::save(picture, "sphere-lattice");
}

TEST(GuiTestSceneViewer, TheGrabViewersTitleFollowsItsSize)
{
    initSoQtForTests();
    ProbeGrabViewer viewer;
    EXPECT_STREQ(viewer.getTitle(), "MaxOverlap[80x80]");
    showAndWait(viewer);
    viewer.setSize(SbVec2s(120, 90));
    // Lets the event loop handle the resize before the title is read.
    QTest::qWait(50);
    EXPECT_STREQ(viewer.getTitle(), "MaxOverlap[120x90]");
}

TEST(GuiTestSceneViewer, TheShellsCreatorsMakeTheViewers)
{
    initSoQtForTests();
    // Declared before both viewers, so it is destroyed after them.
    ViewerServicesImpl services;
    std::unique_ptr<ViewerServices::SceneViewer> scene(
        services.createSceneViewer(nullptr, "ReflexVector Test Ellipsoid", false, 0, 0));
    ASSERT_TRUE(scene);
    scene->addNode("egal", services.createSphereScene(nullptr, 0));
    scene->show();
    std::unique_ptr<ViewerServices::GrabViewer> grab(services.createGrabViewer(nullptr, "max overlap test", false, 0, 0));
    ASSERT_TRUE(grab);
    grab->show();
    grab->hide();
    // Runs the events left by show and hide while both viewers still exist.
    QTest::qWait(20);
}

TEST(GuiTestSceneViewer, AnEmptySceneRatesZeroEverywhere)
{
    initSoQtForTests();
    ScratchDir folder;
    // The search writes to relative file names, so the working directory decides where they land.
    // Being declared after the folder, this object is destroyed before it.
    ScopedWorkingDirectory cwd(folder.path());
    ProbeGrabViewer viewer;
    showAndWait(viewer);
    // Created after the window is shown, because the captured text must begin with "Start : ".
    SceneConsole out;
    viewer.searchMaximumOverlap(6);
    const std::string console = out.text();
    EXPECT_EQ(console.rfind("Start : ", 0), 0u) << console;
    // Progress is the finished share before each of the 6 steps, 100 * k / 6 for k = 0 to 5, so
    // 100% never appears.
    EXPECT_NE(console.find("0% 16.6667% 33.3333% 50% 66.6667% 83.3333% min 0 max0\n"), std::string::npos) << console;
    EXPECT_NE(console.find(" sec\n"), std::string::npos);

    const auto lines = linesOfFile("search_space6x6.dat");
    ASSERT_EQ(lines.size(), 6u + 36u);
    EXPECT_EQ(lines[0], "# Data from maximum overlap calculation using framebuffer analysis ... ");
    // Both ranges are a full turn in radians, printed with six significant digits.
    EXPECT_EQ(lines[1], "# xrange: 0 - 6.28319");
    EXPECT_EQ(lines[2], "# yrange: 0 - 6.28319");
    EXPECT_EQ(lines[3], "# xsteps: 6");
    EXPECT_EQ(lines[4], "# ysteps: 6");
    EXPECT_EQ(lines[5], "# xstep | ystep | overlap value [0.0-1.0] as rate of non-black pixels");
    for (float rate : ratesOf(lines, 6))
        EXPECT_EQ(rate, 0.0f);
    // Equal rates: a black picture of 6 x 6 grey pixels.
    const auto tga = bytesOf("search_space6x6.tga");
    // An 18-byte TGA header and four bytes per pixel: 18 + 36 * 4 = 162.
    ASSERT_EQ(tga.size(), 18u + 36u * 4u);
    // Steps from pixel to pixel; byte k is the first colour byte and k + 3 the alpha, which stays
    // opaque even where the picture is black.
    for (std::size_t k = 18; k < tga.size(); k += 4) {
        EXPECT_EQ(tga[k], 0);
        EXPECT_EQ(tga[k + 3], 255);
    }
}

TEST(GuiTestSceneViewer, ASceneRatesItsCoverFromEveryOrientation)
{
    initSoQtForTests();
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    ProbeGrabViewer viewer;
    // A long flat bar: seen end on it covers little of the view, seen from the side much more.
    auto* bar = new SoSeparator;
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(1, 1, 1);
    // The colour must be added before the cube, since a property node affects only what follows it
    // in the separator. White makes the bar count as non-black.
    bar->addChild(colour);
    auto* cube = new SoCube;
    cube->width = 8;
    cube->height = 1;
    cube->depth = 1;
    bar->addChild(cube);
    viewer.addNode("bar", bar);
    showAndWait(viewer);
    // Taken after the window is shown and right before the search, so the comparison at the end
    // covers the search alone.
    const SbVec3f startPosition = viewer.getCamera()->position.getValue();
    SceneConsole out;
    viewer.searchMaximumOverlap(8);
    out.text();

    const auto rates = ratesOf(linesOfFile("search_space8x8.dat"), 8);
    ASSERT_EQ(rates.size(), 64u);
    // Started at the opposite ends of the range, so the first rates replace them.
    float lowest = 1, highest = 0;
    for (float rate : rates) {
        EXPECT_GT(rate, 0.0f);
        EXPECT_LE(rate, 1.0f);
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }
    // End on the bar shows a 1 x 1 face, from the side up to 8 x 1; a factor of 2 stays well below
    // that ratio.
    EXPECT_GT(highest, 2 * lowest) << "the bar seen end on and from the side";
    // Full turns bring the camera back where it started.
    const SbVec3f endPosition = viewer.getCamera()->position.getValue();
    // The allowance grows with the camera's distance, and the fixed part still leaves some when
    // that distance is near zero: at length 10 it is 0.011.
    EXPECT_LT((endPosition - startPosition).length(), 1e-3f * startPosition.length() + 1e-3f);

    // The picture stretches the rates to 0..255: the lowest is black, the highest white.
    const auto tga = bytesOf("search_space8x8.tga");
    ASSERT_EQ(tga.size(), 18u + 64u * 4u);
    int black = 0, white = 0;
    for (std::size_t k = 18; k < tga.size(); k += 4) {
        black += tga[k] == 0;
        white += tga[k] == 255;
    }
    // At least one, not exactly one, because several orientations may share the lowest or highest
    // rate.
    EXPECT_GE(black, 1);
    EXPECT_GE(white, 1);
}

TEST(GuiTestSceneViewer, OnlyAPressOfTheThirdButtonStartsTheSearch)
{
    initSoQtForTests();
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    ProbeGrabViewer viewer;
    showAndWait(viewer);
    SoMouseButtonEvent event;
    event.setPosition(SbVec2s(40, 40));
    const struct {
        SoMouseButtonEvent::Button button;
        SoButtonEvent::State state;
    } ignored[] = {{SoMouseButtonEvent::BUTTON1, SoButtonEvent::DOWN},
                   {SoMouseButtonEvent::BUTTON2, SoButtonEvent::DOWN},
                   {SoMouseButtonEvent::BUTTON3, SoButtonEvent::UP}};
    // The same event object is reused with each pair. A started search would leave its data file,
    // so the missing file shows that the event was ignored.
    for (const auto& e : ignored) {
        event.setButton(e.button);
        event.setState(e.state);
        viewer.processSoEvent(&event);
        EXPECT_FALSE(std::ifstream("search_space270x270.dat").good());
    }
    // Without a camera the full search stops at once; its files are still written, from the
    // rates it never measured.
    viewer.setCamera(nullptr);
    event.setButton(SoMouseButtonEvent::BUTTON3);
    event.setState(SoButtonEvent::DOWN);
    SceneConsole out;
    viewer.processSoEvent(&event);
    EXPECT_NE(out.text().find("min -1 max0\n"), std::string::npos) << out.text();
    const auto lines = linesOfFile("search_space270x270.dat");
    // 270 * 270 = 72900 entries after the six header lines, from "0 0" to "269 269".
    ASSERT_EQ(lines.size(), 6u + 72900u);
    EXPECT_EQ(lines[4], "# ysteps: 270");
    EXPECT_EQ(lines[6], "0 0 -1");
    EXPECT_EQ(lines.back(), "269 269 -1");
    EXPECT_EQ(bytesOf("search_space270x270.tga").size(), 18u + 72900u * 4u);
}

TEST(GuiTestSceneViewer, AFolderThatCannotBeWrittenStopsTheSearch)
{
    initSoQtForTests();
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    // A directory that already holds the data file's name makes opening that file for writing
    // fail.
    std::filesystem::create_directory("search_space4x4.dat");
    ProbeGrabViewer viewer;
    SceneConsole out;
    viewer.searchMaximumOverlap(4);
    EXPECT_NE(out.text().find("Fehler beim Schreiben\n"), std::string::npos);
    // The failed data file must end the search before the picture is written.
    EXPECT_FALSE(std::ifstream("search_space4x4.tga").good());
}
