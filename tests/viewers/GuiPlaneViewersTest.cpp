// The plane view's axis cross and the examiner view's click report, on screen.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SoQtForTests.h"
#include "gui_support/Screenshot.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"

namespace {

// Each channel is compared on its own and alpha is ignored: with tolerance 8 around 128, 32, 32,
// red may be 120 to 136, green and blue 24 to 40. Tolerance 0 demands the exact colour.
bool near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

}  // namespace

TEST(GuiPlaneViewer, AxisCrossSitsInTheLowerRightQuarterSquare)
{
    initSoQtForTests();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Without margins the view fills the host, so the frame measures 200 x 160, on which the
    // expected side below depends.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AxisPlaneViewer(&host, nullptr, TRUE, SoQtViewer::BROWSER);
    layout->addWidget(view->getWidget());
    view->setBackgroundColor(SbColor(0, 0, 0));
    SoSeparator* scene = new SoSeparator;
    // A new node starts with a count of zero; this reference keeps the scene alive after the view
    // lets go of it, until unref at the end.
    scene->ref();
    view->setSceneGraph(scene);
    host.resize(200, 160);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(100);
    // The frame as drawn now: the screen shows it only whenever the X server last got one.
    const QImage image = drawnNow(view);
    ASSERT_FALSE(image.isNull());
    // A quarter of the shorter side: 0.25 * 160 = 40. A frame of another scale fails the next
    // check before any pixel is judged.
    const int side = int(0.25 * std::min(image.width(), image.height()));
    ASSERT_EQ(side, 40);

    int xArrow = 0, yArrow = 0, letters = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Image rows count from the top, so the lower right square of a 200 x 160 frame is x
            // from 160 and y from 120.
            const bool inSquare = x >= image.width() - side && y >= image.height() - side;
            if (!inSquare) {
                outside += near(p, 0, 0, 0, 0) ? 0 : 1;
                continue;
            }
            // The three colour ranges do not overlap, so a pixel adds to one count at most.
            xArrow += near(p, 128, 32, 32, 8) ? 1 : 0;
            yArrow += near(p, 32, 128, 32, 8) ? 1 : 0;
            letters += near(p, 204, 204, 0, 8) ? 1 : 0;
        }
    EXPECT_EQ(outside, 0) << "nothing but background outside the square";
    EXPECT_GT(xArrow, 10);
    EXPECT_GT(yArrow, 10);
    EXPECT_GT(letters, 6) << "the letters X, Y and Z";
    // Looking down -z, x points right and y up: the red arrow's pixels lie right of the green's.
    long sumRedX = 0, sumGreenX = 0;
    // This pass must use the same square and colours as the counts above, since each sum is
    // divided by its count.
    for (int y = image.height() - side; y < image.height(); ++y)
        for (int x = image.width() - side; x < image.width(); ++x) {
            sumRedX += near(image.pixel(x, y), 128, 32, 32, 8) ? x : 0;
            sumGreenX += near(image.pixel(x, y), 32, 128, 32, 8) ? x : 0;
        }
    // Compares the mean columns. The division is in double, so a count of zero fails the
    // comparison instead of crashing.
    EXPECT_GT(double(sumRedX) / xArrow, double(sumGreenX) / yArrow);
    Screenshot::save(image, "plane_view");
    view->setSceneGraph(nullptr);
    scene->unref();
    // Deleted by hand while the host, a local, still exists.
    delete view;
}

TEST(GuiExaminerViewer, ClickPrintsPressAndRelease)
{
    initSoQtForTests();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new Axis3DViewer(&host, nullptr, TRUE, SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    layout->addWidget(view->getWidget());
    SoSeparator* scene = new SoSeparator;
    scene->ref();
    view->setSceneGraph(scene);
    host.resize(200, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(50);
    // Capturing starts once the window is up, so output from building and showing it stays out.
    testing::internal::CaptureStdout();
    // One click sends a press and a release, hence two lines; the position is relative to the GL
    // widget.
    QTest::mouseClick(view->getGLWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::vector<std::string> reported;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(" button", 0) == 0)
            reported.push_back(line);
    // The right button is not clicked here: it opens the popup menu, which waits for a person.
    ASSERT_EQ(reported.size(), 2u) << out;
    // The space after 10 keeps 100 from matching. The prefix ends before y, which Open Inventor
    // counts from the bottom and Qt from the top.
    EXPECT_EQ(reported[0].rfind(" button1: 10 ", 0), 0u) << reported[0];
    EXPECT_EQ(reported[1].rfind(" button1: 10 ", 0), 0u) << reported[1];
    view->setSceneGraph(nullptr);
    scene->unref();
    delete view;
}
