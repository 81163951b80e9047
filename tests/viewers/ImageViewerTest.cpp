// The 2D tilt-image viewer: its actions, paging, the grey mapping, equalisation, the mark's square,
// zoom and the mouse.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "ImageViewerFixture.h"
#include "gui_support/ActiveWindow.h"
#include "gui_support/Screenshot.h"
#include "viewers/ViewerServicesImpl.h"

namespace {

// Captures standard output from its construction until the first call of text() or its
// destruction. GoogleTest allows only one stdout capture at a time, so two of these must not be
// capturing together; a second one may start once text() has been read on the first.
struct ImageConsole {
    ImageConsole() { testing::internal::CaptureStdout(); }
    // The captured text can be fetched from GoogleTest only once per capture, so the first call
    // sets done and keeps the text, and later calls, the destructor's included, return the kept
    // copy.
    std::string text() { return done ? captured : (done = true, captured = testing::internal::GetCapturedStdout()); }
    // Ends the capture even when a test leaves its scope without reading the text; otherwise the
    // next ImageConsole would start on top of a running capture.
    ~ImageConsole() { text(); }
    bool done = false;
    std::string captured;
};

const QStringList kNavigation = {"<<", "<", ">", ">>"};
const QStringList kPicture = {"Original Size", "Fit to window", "HistEqual", "3D-plot"};
// These two depend on a set mark and not merely on data, so they stay disabled after setData and
// follow each marking click.
const QStringList kMarked = {"3D-plot(bounding box)", "Rocking Curve"};

// Each image filled with its own number, so the picture on show tells which image it is.
ImageStack numberedImages(int count, int width = 16, int height = 12)
{
    // The filler receives image, x and y. The counts used here reach 61, so the highest number is
    // 60, well below the clamp at 254, and the level read back equals the image number.
    return ImageStack(width, height, count, [](int s, int, int) { return short(s); });
}

// The turn is passed as the angle delta; 120 is one notch of a usual wheel, positive away from the
// user. sendEvent delivers at once, so the result can be checked on return.
void sendWheel(QWidget& widget, int delta)
{
    QWheelEvent event(QPointF(5, 5), widget.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

void sendKey(QWidget& widget, QEvent::Type type, int key)
{
    // Each press carries the Ctrl modifier, whatever the key, and each release carries none. A
    // press of Shift sent this way therefore still reports Ctrl as held.
    QKeyEvent event(type, key, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The pixels of the mark's outline as the viewer must draw them, by the rule: offsets -20..19
// around the mark, each end cut back where the square would leave the image.
std::set<std::pair<int, int>> expectedOutline(int width, int height, int mx, int my)
{
    // For a mark at (10, 500) in a 512 x 512 image: left is 0 and right 29, top is 480 and bottom
    // 511. At the switching values both branches agree: 20 - 20 is 0, and 492 + 19 is 511, the
    // last column.
    const int left = mx < 20 ? 0 : mx - 20;
    const int right = mx > width - 20 ? width - 1 : mx + 19;
    const int top = my < 20 ? 0 : my - 20;
    const int bottom = my > height - 20 ? height - 1 : my + 19;
    // A set, so that the four corners, which are inserted once by a horizontal and once by a
    // vertical side, count once.
    std::set<std::pair<int, int>> outline;
    for (int x = left; x <= right; ++x) {
        outline.insert({x, top});
        outline.insert({x, bottom});
    }
    for (int y = top; y <= bottom; ++y) {
        outline.insert({left, y});
        outline.insert({right, y});
    }
    return outline;
}

// Level 255 is reserved for the mark, since image values are clamped to 254. Every pixel found
// here thus belongs to the outline, however bright the image is. The pairs are (column, row), so
// the set is sorted by column first.
std::set<std::pair<int, int>> redPixels(const QImage& picture)
{
    std::set<std::pair<int, int>> red;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (levelAt(picture, x, y) == 255)
                red.insert({x, y});
    return red;
}

}  // namespace

TEST(ImageViewer, ActionsFollowTheNumberOfImagesAndTheMark)
{
    TyxImageViewer viewer(nullptr, "2D:series");
    EXPECT_EQ(viewer.windowTitle(), "2D:series");
    // Without data the slider has the single position 1; once images are set it runs over the list
    // positions from 0.
    EXPECT_EQ(sliderOf(viewer)->minimum(), 1);
    EXPECT_EQ(sliderOf(viewer)->maximum(), 1);
    for (const QString& text : kNavigation + kPicture + kMarked)
        EXPECT_FALSE(actionNamed(viewer, text)->isEnabled()) << text.toStdString() << " before any data";

    // Zero images enable nothing, one image enables the picture actions but leaves nothing to page
    // through, and from two on both groups are enabled.
    const struct {
        int count;
        bool navigation;
        bool picture;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {61, true, true}};
    for (const auto& c : cases) {
        // Declared before the viewer and so destroyed after it: the images outlive the viewer that
        // shows them.
        ImageStack images = numberedImages(c.count);
        TyxImageViewer shown(nullptr, "2D:x");
        shown.setData(images.list(), 0);
        for (const QString& text : kNavigation)
            EXPECT_EQ(actionNamed(shown, text)->isEnabled(), c.navigation) << text.toStdString() << " " << c.count;
        for (const QString& text : kPicture)
            EXPECT_EQ(actionNamed(shown, text)->isEnabled(), c.picture) << text.toStdString() << " " << c.count;
        for (const QString& text : kMarked)
            EXPECT_FALSE(actionNamed(shown, text)->isEnabled()) << text.toStdString() << " " << c.count;
        // For an empty list the expected range would end at -1, so the slider is only checked when
        // there is at least one image.
        if (c.count > 0) {
            EXPECT_EQ(sliderOf(shown)->minimum(), 0);
            EXPECT_EQ(sliderOf(shown)->maximum(), c.count - 1);
        }
    }
}

// The two plots of the marked position are off until a click marks one: the tip of each, shown on
// its button also while it is off, names the plot and says what turns it on.
TEST(ImageViewer, TheMarkedPlotsSayWhatEnablesThem)
{
    ImageStack images = numberedImages(3);
    TyxImageViewer viewer(nullptr, "2D:tips");
    viewer.setData(images.list(), 0);
    for (const QString& text : kMarked) {
        QAction* action = actionNamed(viewer, text);
        ASSERT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().startsWith(text)) << action->toolTip().toStdString();
        EXPECT_TRUE(action->toolTip().contains("Click into the image to mark a position"))
            << action->toolTip().toStdString();
        QToolBar* bar = viewer.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        // The button is a widget of its own that the tool bar made for the action, so its tip is
        // compared separately from the action's.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), action->toolTip()) << "the button shows the tip";
    }
}

TEST(ImageViewer, ShortcutsOfTheToolBar)
{
    TyxImageViewer viewer(nullptr, "2D:x");
    // An empty key sequence stands for no shortcut: the last two rows check that these actions
    // have none.
    const struct {
        QString text;
        QKeySequence keys;
    } cases[] = {{"<<", QKeySequence(Qt::Key_Home)},
                 {"<", QKeySequence(Qt::ALT + Qt::Key_Left)},
                 {">", QKeySequence(Qt::ALT + Qt::Key_Right)},
                 {">>", QKeySequence(Qt::Key_End)},
                 {"Rocking Curve", QKeySequence(Qt::Key_0)},
                 {"Original Size", QKeySequence()},
                 {"3D-plot", QKeySequence()}};
    for (const auto& c : cases)
        EXPECT_EQ(actionNamed(viewer, c.text)->shortcut(), c.keys) << c.text.toStdString();
}

TEST(ImageViewer, PagingWrapsAroundAndShowsTheImageNumber)
{
    ImageStack images = numberedImages(61);
    TyxImageViewer viewer(nullptr, "2D:x");
    // Positions count from 0 while the status text counts from 1, so position 7 reads as image 8
    // of 61.
    viewer.setData(images.list(), 7);
    EXPECT_EQ(viewer.currentImage(), 7);
    EXPECT_EQ(statusOf(viewer), "Showing Image 8/61");
    EXPECT_EQ(levelAt(shownPicture(viewer), 3, 3), 7);

    // The steps run in order on one viewer, each starting from the image the step before it left.
    // A step inserted or moved changes the images expected after it.
    const struct {
        const char* what;
        std::function<void()> step;
        int image;
    } steps[] = {
        {"last", [&] { viewer.last(); }, 60},
        {"next from the last", [&] { viewer.next(); }, 0},
        {"previous from the first", [&] { viewer.previous(); }, 60},
        {"previous", [&] { viewer.previous(); }, 59},
        {"first", [&] { viewer.first(); }, 0},
        {"wheel away", [&] { sendWheel(*viewer.imageWidget(), 120); }, 1},
        {"wheel towards", [&] { sendWheel(*viewer.imageWidget(), -120); }, 0},
        {"wheel towards again", [&] { sendWheel(*viewer.imageWidget(), -120); }, 60},
        {"no wheel turn", [&] { viewer.setwheel(0); }, 60},
        {"slider", [&] { sliderOf(viewer)->setValue(30); }, 30},
        {"tool bar >>", [&] { actionNamed(viewer, ">>")->trigger(); }, 60},
        {"tool bar >", [&] { actionNamed(viewer, ">")->trigger(); }, 0},
    };
    for (const auto& s : steps) {
        // After each step the position, the slider, the status text and the picture itself must
        // agree, so a path that updates only some of them fails here.
        s.step();
        EXPECT_EQ(viewer.currentImage(), s.image) << s.what;
        EXPECT_EQ(sliderOf(viewer)->value(), s.image) << s.what;
        EXPECT_EQ(statusOf(viewer), QString("Showing Image %1/61").arg(s.image + 1)) << s.what;
        EXPECT_EQ(levelAt(shownPicture(viewer), 0, 0), s.image) << s.what;
    }
}

TEST(ImageViewer, OneImageDoesNotPage)
{
    ImageStack images = numberedImages(1);
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 0);
    // Copies of a pixmap share the cache key, while a newly made pixmap gets another one. An
    // unchanged key therefore shows that the label still holds the very same picture, which
    // comparing pixels could not show.
    const qint64 shown = viewer.imageWidget()->imageLabel()->pixmap(Qt::ReturnByValue).cacheKey();
    viewer.next();
    viewer.previous();
    viewer.setwheel(120);
    viewer.setwheel(-120);
    EXPECT_EQ(viewer.currentImage(), 0);
    // Nothing was redrawn either.
    EXPECT_EQ(viewer.imageWidget()->imageLabel()->pixmap(Qt::ReturnByValue).cacheKey(), shown);
    EXPECT_EQ(statusOf(viewer), "Showing Image 1/1");
}

TEST(ImageViewer, PositionsOutsideTheListAreRefused)
{
    ImageStack images = numberedImages(3);
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 1);
    // Valid positions are 0 to 2, so 3 is the first one past the end and -1 the last one before
    // the start.
    for (int position : {-1, 3, 1000}) {
        viewer.viewImage(position);
        EXPECT_EQ(viewer.currentImage(), 1) << position;
        EXPECT_EQ(statusOf(viewer), "Showing Image 2/3") << position;
        // The capture starts after viewImage, so only the output of imageToPixmap is compared. The
        // whole text must match, which also means that the message is printed exactly once.
        ImageConsole out;
        EXPECT_TRUE(viewer.imageToPixmap(position).isNull()) << position;
        EXPECT_EQ(out.text(), "[SDV] ERROR: imageNr > imageCount \n") << position;
    }
    // Without data nothing is shown and a click marks nothing.
    TyxImageViewer empty(nullptr, "2D:empty");
    // The captures made in the loop ended with their iterations, so a new one may start here.
    ImageConsole out;
    EXPECT_TRUE(empty.imageToPixmap(0).isNull());
    EXPECT_EQ(out.text(), "[SDV] ERROR: imageNr > imageCount \n");
    empty.markRPlot(3, 4);
    EXPECT_FALSE(empty.isMarked());
    EXPECT_FALSE(actionNamed(empty, "Rocking Curve")->isEnabled());
}

TEST(ImageViewer, GreyLevelsAreClampedNotScaled)
{
    // A width that is not a multiple of 4: the picture's rows are padded, its pixels are not.
    const short values[] = {0, 100, 254, 255, 3000, -5, -32768, 32767, 1};
    const int width = 9, height = 3;
    // Each row starts one value further on than the row above: row 0 begins with 0 and 100, row 1
    // with 100 and 254. A picture read with a wrong row length would therefore not match.
    ImageStack images(width, height, 1, [&](int, int x, int y) { return short(values[(x + y) % width]); });
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 0);
    const QImage picture = viewer.imageToPixmap(0).toImage();
    ASSERT_EQ(picture.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = images.at(0, x, y);
            // The rule cuts at both ends and leaves the middle alone: -5 and -32768 give 0, 100
            // stays 100, and 255, 3000 and 32767 all give 254.
            const int expected = value < 0 ? 0 : value > 254 ? 254 : value;
            EXPECT_EQ(levelAt(picture, x, y), expected) << "value " << value;
        }
}

TEST(ImageViewer, EqualisationAppliesToOneConversionOnly)
{
    // Two grey levels in equal parts: equalised they become the darkest and the brightest level.
    ImageStack images(8, 8, 2, [](int, int x, int) { return short(x < 4 ? 10 : 20); });
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 0);
    EXPECT_EQ(levelAt(shownPicture(viewer), 0, 0), 10);
    EXPECT_EQ(levelAt(shownPicture(viewer), 7, 0), 20);

    // Equalising redraws the image on show and does not page, so the current position stays 0.
    actionNamed(viewer, "HistEqual")->trigger();
    EXPECT_EQ(viewer.currentImage(), 0);
    EXPECT_EQ(levelAt(shownPicture(viewer), 0, 0), 0);
    // 255 is the mark's colour: the brightest equalised level is shown as 254.
    EXPECT_EQ(levelAt(shownPicture(viewer), 7, 0), 254);

    viewer.next();
    EXPECT_EQ(levelAt(shownPicture(viewer), 0, 0), 10) << "paging shows the clamped levels again";
    EXPECT_EQ(levelAt(shownPicture(viewer), 7, 0), 20);

    // Called directly instead of through the action, and now on image 1, which has the same two
    // levels.
    viewer.imageHistEqual();
    EXPECT_EQ(levelAt(shownPicture(viewer), 7, 0), 254);
    viewer.markRPlot(1, 1);
    // In an 8 x 8 image the square of a mark at (1, 1) is cut to columns 0 to 7 and rows 0 to 7,
    // so the outline is the image's border. The pixel (6, 3) lies inside it and keeps its grey,
    // while (7, 0) would be red.
    EXPECT_EQ(levelAt(shownPicture(viewer), 6, 3), 20) << "a click redraws the clamped levels";
}

TEST(ImageViewer, TheMarksSquareIsCutAtTheBorders)
{
    // The levels stay below 200, so no pixel of the image itself can be taken for the mark.
    ImageStack images(512, 512, 3, [](int, int x, int y) { return short((x + y) % 200); });
    // Besides corners and the middle, the list holds the values where the cutting starts: 19 - 20
    // would be -1 and is cut to 0, 20 just fits; 492 + 19 is 511 and just fits, 493 would reach
    // 512 and is cut to 511.
    const struct {
        int x, y;
    } marks[] = {{10, 500}, {256, 256}, {500, 10}, {0, 0}, {511, 511}, {19, 20}, {492, 493}};
    for (const auto& m : marks) {
        // Clicks alternate between setting and removing the mark, so each position gets a new
        // viewer whose first click sets it.
        TyxImageViewer viewer(nullptr, "2D:x");
        viewer.setData(images.list(), 1);
        viewer.markRPlot(m.x, m.y);
        EXPECT_TRUE(viewer.isMarked());
        EXPECT_EQ(viewer.markX(), m.x);
        EXPECT_EQ(viewer.markY(), m.y);
        EXPECT_EQ(statusOf(viewer), QString("Showing Image 2/3, Position [%1,%2]").arg(m.x).arg(m.y));
        for (const QString& text : kMarked)
            EXPECT_TRUE(actionNamed(viewer, text)->isEnabled()) << text.toStdString();
        const auto expected = expectedOutline(512, 512, m.x, m.y);
        EXPECT_EQ(redPixels(shownPicture(viewer)), expected) << m.x << "," << m.y;
        // Every image shown while the mark is set carries it at the same place.
        viewer.next();
        EXPECT_EQ(redPixels(shownPicture(viewer)), expected) << m.x << "," << m.y << " on the next image";
        // Everything else keeps its grey level.
        const QImage picture = shownPicture(viewer);
        // The steps of 37 and 41 take a sample of 14 rows by 13 columns instead of all 262144
        // pixels for each mark.
        for (int y = 0; y < 512; y += 37)
            for (int x = 0; x < 512; x += 41)
                if (!expected.count({x, y})) {
                    EXPECT_EQ(levelAt(picture, x, y), (x + y) % 200);
                }

        // The second click, anywhere, removes it and stores its position.
        viewer.markRPlot(100, 120);
        EXPECT_FALSE(viewer.isMarked());
        EXPECT_EQ(viewer.markX(), 100);
        EXPECT_EQ(viewer.markY(), 120);
        EXPECT_TRUE(redPixels(shownPicture(viewer)).empty());
        for (const QString& text : kMarked)
            EXPECT_FALSE(actionNamed(viewer, text)->isEnabled()) << text.toStdString();
    }
}

TEST(ImageViewer, TheSpecifiedClippedSquareOfAMarkNearTheCorner)
{
    ImageStack images(512, 512, 1, [](int, int, int) { return short(50); });
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 0);
    viewer.markRPlot(10, 500);
    const auto red = redPixels(shownPicture(viewer));
    // The set is sorted by column, so its first and last entries give the leftmost and rightmost
    // columns. The rows are not in order across the set and need the loop below.
    EXPECT_EQ(red.begin()->first, 0);
    EXPECT_EQ(red.rbegin()->first, 29);
    int top = 512, bottom = -1;
    for (const auto& p : red) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    EXPECT_EQ(top, 480);
    EXPECT_EQ(bottom, 511);
    // Columns 0 to 29 are 30 and rows 480 to 511 are 32. The sides together have 124 pixels, less
    // the four corners that two sides share: 120.
    EXPECT_EQ(red.size(), std::size_t(2 * 30 + 2 * 32 - 4));
}

TEST(ImageViewer, AMarkBeyondTheImageDrawsOnlyWhatFallsInside)
{
    ImageStack images(64, 48, 1, [](int, int, int) { return short(5); });
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 0);
    // Columns 50 to 69 of the square lie inside, its right column (89) not; the right end is cut
    // back to the last column as for any mark near the border.
    viewer.markRPlot(70, 10);
    // The left column is 70 - 20 = 50 and the right one is cut to 63. The rows run from 0, cut
    // from -10, to 10 + 19 = 29.
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y <= 29; ++y)
        expected.insert({50, y}), expected.insert({63, y});
    for (int x = 50; x < 64; ++x)
        expected.insert({x, 0}), expected.insert({x, 29});
    EXPECT_EQ(redPixels(shownPicture(viewer)), expected);
    // This click only removes the first mark. The next one sets a mark whose whole square lies
    // outside, so it counts as marked but leaves no red pixel.
    viewer.markRPlot(500, 500);
    viewer.markRPlot(-300, 9000);
    EXPECT_TRUE(viewer.isMarked());
    EXPECT_TRUE(redPixels(shownPicture(viewer)).empty());
}

// The picture area alone, 604 x 504 pixels, as the window shows it.
class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(604, 504);
        widget.fitToWindow(false);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // The sizes expected in the tests rest on this. The fit leaves 4 pixels of each dimension
        // free, so 600 x 500 remain and a square picture becomes 500 x 500.
        ASSERT_EQ(widget.scrollArea()->size(), QSize(604, 504));
        QImage square(1024, 1024, QImage::Format_RGB32);
        square.fill(Qt::gray);
        // Set last, because a new picture is fitted on arrival and the fit needs the final size of
        // the scroll area.
        widget.setPixmap(QPixmap::fromImage(square));
    }
    QSize labelSize() const { return widget.imageLabel()->size(); }
    TyxImageViewerWidget widget;
};

TEST_F(ImageWidgetTest, ANewPictureIsFittedAndFitToWindowIsStable)
{
    EXPECT_TRUE(widget.isToWindowSize());
    EXPECT_EQ(labelSize(), QSize(500, 500));
    EXPECT_DOUBLE_EQ(widget.scale(), 500.0 / 1024);

    widget.originalSize();
    EXPECT_EQ(labelSize(), QSize(1024, 1024));
    EXPECT_DOUBLE_EQ(widget.scale(), 1.0);
    widget.toWindowSize();
    EXPECT_EQ(labelSize(), QSize(500, 500));
    EXPECT_DOUBLE_EQ(widget.scale(), 500.0 / 1024);
    // Fitting a second time must change nothing: the scale is not applied on top of the one
    // already reached.
    widget.toWindowSize();
    EXPECT_EQ(labelSize(), QSize(500, 500));
    EXPECT_DOUBLE_EQ(widget.scale(), 500.0 / 1024);
}

TEST_F(ImageWidgetTest, RightClicksZoomInAndWithCtrlOut)
{
    widget.originalSize();
    QWidget* label = widget.imageLabel();
    QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(widget.scale(), 1.25);
    EXPECT_EQ(labelSize(), QSize(1280, 1280));
    EXPECT_FALSE(widget.zoomsOut());
    // Cursors cannot be compared by shape when both are made from pictures, so the cache keys of
    // their pixmaps tell which one is set.
    EXPECT_EQ(widget.cursor().pixmap().cacheKey(), widget.zoomInCursor().pixmap().cacheKey());

    sendKey(widget, QEvent::KeyPress, Qt::Key_Control);
    EXPECT_TRUE(widget.zoomsOut());
    EXPECT_EQ(widget.cursor().pixmap().cacheKey(), widget.zoomOutCursor().pixmap().cacheKey());
    QTest::mouseClick(label, Qt::RightButton, Qt::ControlModifier, QPoint(10, 10));
    QTest::mouseClick(label, Qt::RightButton, Qt::ControlModifier, QPoint(10, 10));
    // The factors 1.25 and 0.8 are inverse, so one step out undoes one step in. Starting from
    // 1.25, two steps out give 0.8, and the step in further down brings the scale back to 1.
    EXPECT_DOUBLE_EQ(widget.scale(), 1.25 * 0.8 * 0.8);
    EXPECT_EQ(labelSize(), QSize(819, 819));  // 1024 * 0.8 = 819.2

    sendKey(widget, QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_FALSE(widget.zoomsOut());
    EXPECT_EQ(widget.cursor().pixmap().cacheKey(), widget.zoomInCursor().pixmap().cacheKey());
    QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(widget.scale(), 1.25 * 0.8 * 0.8 * 1.25);

    // Other keys change nothing.
    sendKey(widget, QEvent::KeyPress, Qt::Key_Shift);
    EXPECT_FALSE(widget.zoomsOut());
}

TEST_F(ImageWidgetTest, TheZoomCursorsAreTheProgramsPictures)
{
    // The pictures lie in img/ beside the test program, as beside the program.
    EXPECT_FALSE(widget.zoomInCursor().pixmap().isNull());
    EXPECT_FALSE(widget.zoomOutCursor().pixmap().isNull());
    // Compared as images, because two pixmaps loaded separately have different cache keys even if
    // they show the same picture.
    EXPECT_NE(widget.zoomInCursor().pixmap().toImage(), widget.zoomOutCursor().pixmap().toImage());
    EXPECT_EQ(widget.zoomInCursor().hotSpot(), QPoint(16, 16));
    // A child widget without a cursor of its own shows its parent's, so the scroll bars need the
    // arrow set explicitly to keep it.
    EXPECT_EQ(widget.scrollArea()->horizontalScrollBar()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ImageWidgetTest, ZoomingKeepsTheCentreOfTheView)
{
    widget.originalSize();
    // Lets the layout give the scroll bar its new range first; a value set before that would be
    // cut to the old range.
    QApplication::processEvents();
    QScrollBar* bar = widget.scrollArea()->horizontalScrollBar();
    bar->setValue(300);
    const int page = bar->pageStep();
    // The column of the picture in the middle of the view, in picture pixels: scroll value plus
    // half a page, divided by the scale.
    const double centre = (300 + page / 2.0) / widget.scale();
    widget.zoomIn();
    // The middle must move by the factor: 1.25 * (300 + page / 2) - page / 2, which is the sum
    // written here. With a page of 600 the value becomes 450, and the middle stays at (450 + 300)
    // / 1.25 = 600.
    EXPECT_EQ(bar->value(), int(1.25 * 300 + 0.25 * page / 2));
    // The scroll value is a whole number, so the middle may be off by a fraction of a pixel.
    EXPECT_NEAR((bar->value() + page / 2.0) / widget.scale(), centre, 1.0);
}

TEST_F(ImageWidgetTest, ALeftClickReportsThePicturePositionUnderTheMouse)
{
    QSignalSpy marks(&widget, &TyxImageViewerWidget::mark);
    QWidget* label = widget.imageLabel();
    // Fitted: scale 500/1024, so a label pixel stands for 2.048 picture pixels.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(100, 250));
    ASSERT_EQ(marks.count(), 1);
    EXPECT_EQ(marks[0][0].toInt(), 204);  // 204.8
    EXPECT_EQ(marks[0][1].toInt(), 512);

    // Enlarged and scrolled: the scroll bars' values count too.
    widget.originalSize();
    widget.zoomIn();
    QApplication::processEvents();
    widget.scrollArea()->horizontalScrollBar()->setValue(250);
    widget.scrollArea()->verticalScrollBar()->setValue(125);
    QApplication::processEvents();
    const QPoint onViewport(10, 20);
    QTest::mouseClick(widget.scrollArea()->viewport(), Qt::LeftButton, Qt::NoModifier, onViewport);
    ASSERT_EQ(marks.count(), 2);
    EXPECT_EQ(marks[1][0].toInt(), 208);  // (250 + 10) / 1.25
    EXPECT_EQ(marks[1][1].toInt(), 116);  // (125 + 20) / 1.25

    // The middle button does nothing.
    QTest::mouseClick(label, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(marks.count(), 2);
    // Neither a mark nor a zoom: the scale is still the one from the zoom above.
    EXPECT_DOUBLE_EQ(widget.scale(), 1.25);
}

TEST_F(ImageWidgetTest, ExtremeZoomsStayShowable)
{
    widget.originalSize();
    // 0.8 to the power of 200 is about 4e-20, so without a lower limit the label would shrink to
    // nothing and leave no size to scale up from.
    for (int i = 0; i < 200; ++i)
        widget.zoomOut();
    EXPECT_GE(labelSize().width(), 1);
    // A fit from a one-pixel label comes back to the window.
    widget.toWindowSize();
    EXPECT_EQ(labelSize(), QSize(500, 500));
    for (int i = 0; i < 200; ++i)
        widget.zoomIn();
    // 1.25 to the power of 200 is about 2e19, far more than an int holds. QWIDGETSIZE_MAX is the
    // largest size Qt gives a widget.
    EXPECT_LE(labelSize().width(), QWIDGETSIZE_MAX);
    EXPECT_GT(widget.scale(), 1.0);
    // Painting a part of the enormous label costs no more than that part.
    widget.repaint();
    QSignalSpy marks(&widget, &TyxImageViewerWidget::mark);
    QTest::mouseClick(widget.imageLabel(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_EQ(marks.count(), 1);
    EXPECT_GE(marks[0][0].toInt(), 0);
}

TEST(ImageViewer, TheWindowHubsCreatorMakesTheViewerAndClicksMarkTheImage)
{
    ViewerServicesImpl services;
    std::unique_ptr<ViewerServices::ImageViewer> created(services.createImageViewer(nullptr, "2D:series.mrc"));
    ASSERT_TRUE(created);
    // The interface hands out its widget by a general type; the cast yields null, and the test
    // stops, if the creator made something else.
    auto* viewer = dynamic_cast<TyxImageViewer*>(created->widget());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), "2D:series.mrc");
    // With the proxy, focus given to the viewer goes to the picture area.
    EXPECT_EQ(viewer->focusProxy(), viewer->imageWidget());

    ImageStack images(256, 256, 5, [](int s, int x, int) { return short(s * 10 + x % 7); });
    created->setData(images.list(), 2);
    viewer->resize(650, 700);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // Fitted again once the window is exposed, since the data was set before the window had its
    // size.
    created->toWindowSize();
    TyxImageViewerWidget* area = viewer->imageWidget();
    // Fitted into the scroll area, aspect kept.
    const QSize room = area->scrollArea()->size() - QSize(4, 4);
    // The image is square, so the shorter side of the room limits both dimensions.
    const int side = std::min(room.width(), room.height());
    EXPECT_EQ(area->imageLabel()->size(), QSize(side, side));

    // A click on the picture marks the pixel under it.
    const QPoint at(int(40 * area->scale()) + 1, int(60 * area->scale()) + 1);
    QTest::mouseClick(area->imageLabel(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(viewer->isMarked());
    EXPECT_EQ(viewer->markX(), int(at.x() / area->scale()));
    EXPECT_EQ(viewer->markY(), int(at.y() / area->scale()));
    EXPECT_EQ(redPixels(shownPicture(*viewer)), expectedOutline(256, 256, viewer->markX(), viewer->markY()));

    // The keys reach the viewer that has the focus.
    ASSERT_TRUE(activateForKeys(area));
    QTest::keyClick(area, Qt::Key_End);
    EXPECT_EQ(viewer->currentImage(), 4);
    QTest::keyClick(area, Qt::Key_Home);
    EXPECT_EQ(viewer->currentImage(), 0);
    QTest::keyClick(area, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(viewer->currentImage(), 1);
}

// What the user sees: the picture painted into the scroll area, shrunk to fit and enlarged by
// zooming, with the red square.
TEST(ImageViewer, TheWindowShowsThePictureShrunkAndEnlarged)
{
    // Four quadrants of distinct grey levels and one bright pixel in the lower right one.
    ImageStack images(400, 300, 2, [](int, int x, int y) { return short(x < 200 ? (y < 150 ? 40 : 90) : (y < 150 ? 140 : 190)); });
    // Set before the viewer gets the list, so the first picture drawn already contains it.
    images.set(0, 300, 225, 250);
    TyxImageViewer viewer(nullptr, "2D:quadrants");
    viewer.setData(images.list(), 0);
    viewer.resize(650, 700);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.toWindowSize();
    viewer.markRPlot(100, 75);
    QApplication::processEvents();
    TyxImageViewerWidget* area = viewer.imageWidget();
    QLabel* label = area->imageLabel();

    // Returns the colour the window really paints for picture pixel (x, y). Adding 0.5 aims at the
    // middle of the pixel's block, away from its edges; the scale is read at each call, so it also
    // works after zooming. The grab has more pixels than the window on a high-density screen,
    // hence the factor.
    auto greyOnScreen = [&](int x, int y) {
        const QImage grab = viewer.grab().toImage();
        const QPoint at = label->mapTo(&viewer, QPoint(int((x + 0.5) * area->scale()), int((y + 0.5) * area->scale())));
        return grab.pixel(at * grab.devicePixelRatio());
    };
    const double shrunk = area->scale();
    ASSERT_LT(shrunk, 2.0);
    EXPECT_EQ(greyOnScreen(50, 200), qRgb(90, 90, 90));
    EXPECT_EQ(greyOnScreen(350, 50), qRgb(140, 140, 140));
    // The square around (100, 75) runs over columns 80 to 119 and rows 55 to 94. Only its outline
    // is drawn, so its middle keeps the grey of the quadrant.
    EXPECT_EQ(greyOnScreen(100, 75), qRgb(40, 40, 40)) << "inside the square";
    Screenshot::saveWidget(viewer, "imageviewer-fitted");

    // Enlarged four times and scrolled to the bright pixel: a block of its own grey.
    area->originalSize();
    // Six steps give 1.25 to the power of 6, about 3.81, counted from the original size set just
    // before.
    for (int i = 0; i < 6; ++i)
        area->zoomIn();
    QApplication::processEvents();
    // At this scale the bright pixel lies near (1144, 858) on the label, outside a window of 650 x
    // 700, so it must be scrolled into view before the grab.
    area->scrollArea()->ensureVisible(int(300 * area->scale()), int(225 * area->scale()));
    QApplication::processEvents();
    EXPECT_EQ(greyOnScreen(300, 225), qRgb(250, 250, 250));
    // The direct neighbour keeps its own level, so enlarging does not blend the bright pixel into
    // the middle of the next block.
    EXPECT_EQ(greyOnScreen(299, 225), qRgb(190, 190, 190));
    Screenshot::saveWidget(viewer, "imageviewer-zoomed");
}
