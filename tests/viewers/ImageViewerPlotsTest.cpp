// The 2D viewer's gnuplot plots: the rocking-curve files checked value by value against the images,
// the image and box matrices, the scripts, the picture windows and what happens when files fail.
#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "ImageViewerFixture.h"
#include "gui_support/ActiveWindow.h"
#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "support/FileLines.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"
#include "viewers/GnuplotWidget.h"

namespace {

// Stdout is captured from construction until the first text() call. GoogleTest allows one stdout
// capture at a time, so two of these must not overlap; tests that need several give each its own
// scope.
struct PlotsConsole {
    PlotsConsole() { testing::internal::CaptureStdout(); }
    // The first call ends the capture and keeps the string, and later calls return the kept copy.
    // Anything printed after the first call is no longer captured.
    std::string text() { return done ? captured : (done = true, captured = testing::internal::GetCapturedStdout()); }
    // Ends a capture that nobody read, for instance after a failed ASSERT, so that the next
    // CaptureStdout can start.
    ~PlotsConsole() { text(); }
    bool done = false;
    std::string captured;
};

// The picture windows are reached through the application's list of top-level widgets, which works
// because they have no parent. The order of that list means nothing, so tests go by count and
// title.
std::vector<GnuplotWidget*> plotWindows()
{
    std::vector<GnuplotWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<GnuplotWidget*>(widget))
            windows.push_back(window);
    return windows;
}

// Gives a number the text that a float has in a default stream: six significant digits, exponent
// form when large, so 50430000 becomes 5.043e+07. The classic locale keeps digit grouping and
// decimal commas out.
std::string floatText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << float(value);
    return out.str();
}

// Plots are written into a scratch working folder; gnuplot is a recording double unless a test
// runs the real one; the picture windows are closed afterwards.
class PlotTest : public ::testing::Test {
protected:
    // The picture windows have no parent, so they outlive the viewer that opened them and are
    // deleted here, while the fixture's members still exist. plotWindows returns a list of its
    // own, which the deletions do not disturb.
    void TearDown() override
    {
        for (GnuplotWidget* window : plotWindows())
            delete window;
    }
    // A viewer of the images, showing image current, with a mark at (x, y).
    std::unique_ptr<TyxImageViewer> markedViewer(ImageStack& images, int current, int x, int y)
    {
        // setData receives a raw pointer to a list that the ImageStack owns, so tests declare the
        // stack before the viewer and the viewer goes first.
        auto viewer = std::make_unique<TyxImageViewer>(nullptr, "2D:x");
        viewer->setData(images.list(), current);
        viewer->markRPlot(x, y);
        return viewer;
    }
    // The order of these members matters: cwd needs the folder's path and runner needs the address
    // of gnuplot. Destroyed in reverse, runner ends before the double it points to, and cwd before
    // the folder.
    ScratchDir folder;
    ScopedWorkingDirectory cwd{folder.path()};
    RecordingGnuplot gnuplot;
    ScopedGnuplotRunner runner{&gnuplot};
};

// Values with negatives, different in every image and pixel.
ImageStack patterned(int width, int height, int count)
{
    // The values run from -20 to 130: pixel (0, 0) of image 0 is -20, and pixel (5, 6) of image 1
    // is (37 + 55 + 42) % 151 - 20 = 114. Negatives are there to show whether a writer clamps.
    return ImageStack(width, height, count,
                      [](int s, int x, int y) { return short((s * 37 + x * 11 + y * 7) % 151 - 20); });
}

// The rocking-curve line of image s for a box of the given size around (mx, my), computed from
// the images pixel by pixel.
std::string rockingLine(const ImageStack& images, int width, int height, int s, int mx, int my, int size)
{
    // The sizes are odd, so the integer half gives the same reach on both sides of the mark: 5 / 2
    // = 2 covers mx - 2 to mx + 2. The loop limits cut the box at the image borders instead of
    // shifting it.
    const int half = size / 2;
    long long sum = 0;
    // Starts at 0 and not at the first pixel, so a box of nothing but negative values has the
    // maximum 0.
    int maximum = 0;
    for (int y = std::max(0, my - half); y <= std::min(height - 1, my + half); ++y)
        for (int x = std::max(0, mx - half); x <= std::min(width - 1, mx + half); ++x) {
            sum += images.at(s, x, y);
            maximum = std::max(maximum, int(images.at(s, x, y)));
        }
    // Slices count from 1 in the file while s counts from 0. The sum stays an exact integer until
    // here and is rounded to a float once, for the text.
    return std::to_string(s + 1) + "  " + floatText(maximum) + "  " + floatText(double(sum));
}

// The index of a size is also the number of its file: kSizes[0] belongs to RPlot0.dat and
// kSizes[4] to RPlot4.dat.
const int kSizes[] = {5, 11, 21, 31, 41};

}  // namespace

// The curve covers current - 12 to current + 12, cut at the ends of the stack: image 59 of 61
// gives 47 to 60, image 30 gives the full 25 images, and a single image gives itself.
TEST_F(PlotTest, RockingCurveCoversUpToTwelveImagesEachSide)
{
    const struct {
        int count, current, first, last;
    } cases[] = {{61, 3, 0, 15}, {61, 59, 47, 60}, {61, 30, 18, 42}, {10, 5, 0, 9}, {1, 0, 0, 0}};
    // All cases write the same file names into one folder. The 25-image case comes before the
    // 10-image one, so rows left over from an earlier plot would show in the line count.
    for (const auto& c : cases) {
        ImageStack images = patterned(40, 30, c.count);
        auto viewer = markedViewer(images, c.current, 20, 15);
        ASSERT_TRUE(viewer->writeRockingPlotFile());
        for (int k = 0; k < 5; ++k) {
            const auto lines = linesOfFile("RPlot" + std::to_string(k) + ".dat");
            // One header line, one line for each image, and the empty string after the last
            // newline: images 0 to 15 make 16 + 2 = 18 lines.
            ASSERT_EQ(lines.size(), std::size_t(c.last - c.first + 3)) << c.count << "/" << c.current << " K" << k;
            EXPECT_EQ(lines.front(), "# sliceNr maxValue sumValue ");
            EXPECT_EQ(lines.back(), "");
            for (int s = c.first; s <= c.last; ++s)
                EXPECT_EQ(lines[std::size_t(s - c.first + 1)], rockingLine(images, 40, 30, s, 20, 15, kSizes[k]))
                    << c.count << "/" << c.current << " K" << k;
        }
        const auto script = linesOfFile("RPlot.plt");
        ASSERT_GE(script.size(), 4u);
        // Slices are numbered from first + 1 to last + 1, so this range leaves one unit free on
        // either side: images 0 to 15 are slices 1 to 16 on an axis from 0 to 17.
        EXPECT_EQ(script[3], "set xrange [" + std::to_string(c.first) + ":" + std::to_string(c.last + 2) + "]");
    }
}

TEST_F(PlotTest, RockingCurveBoxesAreCutAtTheImageBorders)
{
    const int width = 50, height = 45;
    ImageStack images = patterned(width, height, 5);
    // The marks cut the boxes at the top left, right, bottom left and top right. At (25, 22) even
    // the largest box fits whole, with x from 5 to 45 and y from 2 to 42.
    const struct {
        int x, y;
    } marks[] = {{3, 3}, {width - 1, 10}, {0, height - 1}, {25, 22}, {48, 1}};
    for (const auto& m : marks) {
        auto viewer = markedViewer(images, 2, m.x, m.y);
        ASSERT_TRUE(viewer->writeRockingPlotFile());
        for (int k = 0; k < 5; ++k) {
            const auto lines = linesOfFile("RPlot" + std::to_string(k) + ".dat");
            ASSERT_EQ(lines.size(), 5u + 2u);
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ(lines[std::size_t(s + 1)], rockingLine(images, width, height, s, m.x, m.y, kSizes[k]))
                    << m.x << "," << m.y << " K" << k;
        }
    }
}

TEST_F(PlotTest, RockingCurveBoxSizesByCountingOnes)
{
    // All ones: the sum is the number of pixels in the box. The mark at (3, 3) cuts every box
    // but the smallest at the top left; the 41 x 41 box covers x and y from 0 to 23.
    ImageStack images(64, 64, 1, [](int, int, int) { return short(1); });
    auto viewer = markedViewer(images, 0, 3, 3);
    ASSERT_TRUE(viewer->writeRockingPlotFile());
    // Each side runs from 0 to 3 + half once the box is cut: half = 5 gives 0 to 8, nine pixels,
    // and half = 20 gives 0 to 23, twenty-four. The 5 x 5 box covers 1 to 5 and stays whole.
    const int expected[] = {5 * 5, 9 * 9, 14 * 14, 19 * 19, 24 * 24};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(linesOfFile("RPlot" + std::to_string(k) + ".dat")[1], "1  1  " + std::to_string(expected[k]))
            << "K" << k;

    // On the last column only offsets up to 0 count in x.
    viewer->markRPlot(0, 0);
    // The later mark replaces the one before it; the plot below is computed for (63, 32) alone.
    viewer->markRPlot(63, 32);
    ASSERT_TRUE(viewer->writeRockingPlotFile());
    for (int k = 0; k < 5; ++k) {
        // Columns 63 - half to 63 remain, which is half + 1 of them, while the rows around y = 32
        // all fit into the 64. The largest box therefore counts 21 x 41 = 861 pixels.
        const int side = kSizes[k] / 2 + 1;
        EXPECT_EQ(linesOfFile("RPlot" + std::to_string(k) + ".dat")[1],
                  "1  1  " + std::to_string(side * kSizes[k]))
            << "K" << k;
    }
}

TEST_F(PlotTest, RockingCurveMaximumNeverBelowZeroAndLargeSumsAsFloats)
{
    // Around (30, 30) even the 41 x 41 box, from 10 to 50, lies inside the image, so each sum is
    // the pixel count times the value.
    ImageStack images(60, 60, 2, [](int s, int, int) { return short(s == 0 ? -50 : 30000); });
    auto viewer = markedViewer(images, 0, 30, 30);
    ASSERT_TRUE(viewer->writeRockingPlotFile());
    const auto small = linesOfFile("RPlot0.dat");
    // 25 pixels of -50 sum to -1250, yet the maximum is given as 0.
    EXPECT_EQ(small[1], "1  0  -1250");
    EXPECT_EQ(small[2], "2  30000  750000");
    const auto large = linesOfFile("RPlot4.dat");
    // 41 x 41 = 1681 pixels: times -50 is -84050, which six digits still hold, and times 30000 is
    // 50430000, which turns into exponent form.
    EXPECT_EQ(large[1], "1  0  -84050");
    EXPECT_EQ(large[2], "2  30000  5.043e+07");
}

TEST_F(PlotTest, RockingCurveScriptAndWindow)
{
    ImageStack images = patterned(40, 30, 61);
    auto viewer = markedViewer(images, 3, 17, 9);
    ASSERT_TRUE(viewer->writeRockingPlotFile());
    // The curves use columns 1 and 3, the slice number and the sum; the maximum in column 2 is
    // written to the files but not drawn. With image 3 current the images are 0 to 15, hence the
    // range up to 17.
    EXPECT_EQ(ScratchDir::read("RPlot.plt"),
              "set output \"RPlot.png\"\n"
              "set terminal png\n"
              "set title \"Rocking Plot  Position 17,9\"\n"
              "set xrange [0:17]\n"
              "set xlabel 'Slice'\n"
              "set ylabel 'Intensity'\n"
              "plot 'RPlot0.dat' using 1:3 title \"5x5\"    with linespoints , \\\n"
              "'RPlot1.dat' using 1:3 title \"11x11\"    with linespoints , \\\n"
              "'RPlot2.dat' using 1:3 title \"21x21\"    with linespoints , \\\n"
              "'RPlot3.dat' using 1:3 title \"31x31\"    with linespoints , \\\n"
              "'RPlot4.dat' using 1:3 title \"41x41\"    with linespoints \n");
    EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"RPlot.plt"});
    const auto windows = plotWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowTitle(), "Rocking Plot");
    EXPECT_TRUE(windows[0]->isVisible());
    // Without a parent the window is top-level, which plotWindows and the clean-up in TearDown
    // depend on.
    EXPECT_EQ(windows[0]->parentWidget(), nullptr);

    // gnuplot that cannot be started: the picture window reports it, the curve still counts as shown.
    gnuplot.status = -1;
    PlotsConsole out;
    // The result tells whether the files were written, not whether gnuplot drew them; a file that
    // cannot be written gives false instead.
    EXPECT_TRUE(viewer->writeRockingPlotFile());
    EXPECT_NE(out.text().find("No gnuplot available. Please install gnuplot."), std::string::npos);
}

TEST_F(PlotTest, TheRockingCurveKeyActsOnlyWhileAMarkIsSet)
{
    ImageStack images = patterned(40, 30, 3);
    TyxImageViewer viewer(nullptr, "2D:x");
    viewer.setData(images.list(), 1);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The key goes to the image widget, whose window has to be active first.
    ASSERT_TRUE(activateForKeys(viewer.imageWidget()));
    QTest::keyClick(viewer.imageWidget(), Qt::Key_0);
    EXPECT_TRUE(gnuplot.scripts.empty());
    viewer.markRPlot(10, 10);
    QTest::keyClick(viewer.imageWidget(), Qt::Key_0);
    // Exactly one script: the press before the mark was set has left nothing behind.
    EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"RPlot.plt"});
    // The box plot from its tool-bar action, on the image on show.
    actionNamed(viewer, "3D-plot(bounding box)")->trigger();
    // Script names carry the index of the image on show counted from 0, here 1 as given to
    // setData.
    EXPECT_EQ(gnuplot.scripts.back(), "Slice_1_boundingBox_plot.plt");
    actionNamed(viewer, "3D-plot")->trigger();
    EXPECT_EQ(gnuplot.scripts.back(), "Slice_1_plot.plt");
}

TEST_F(PlotTest, WholeImageMatrixIsClampedRowByRow)
{
    const int width = 7, height = 4;
    ImageStack images(width, height, 3, [](int s, int x, int y) { return short(s * 100 + x * 13 - y * 9); });
    // Three values for the clamp: -7 becomes 0, 300 becomes 255, and 255 itself stays. The formula
    // adds more in the first row, where x = 6 gives 200 + 78 = 278.
    images.set(2, 0, 0, -7);
    images.set(2, 6, 3, 300);
    images.set(2, 3, 1, 255);
    auto viewer = markedViewer(images, 2, 1, 1);
    viewer->write3DPlot(2);
    const auto lines = linesOfFile("Slice2.dat");
    // One line for each image row, and the empty string after the last newline.
    ASSERT_EQ(lines.size(), std::size_t(height + 1));
    for (int y = 0; y < height; ++y) {
        std::string expected;
        // Values are separated by single spaces with none at the end of the row, unlike the box
        // matrix, where a space follows every value.
        for (int x = 0; x < width; ++x)
            expected += (x ? " " : "") + std::to_string(std::clamp(int(images.at(2, x, y)), 0, 255));
        EXPECT_EQ(lines[std::size_t(y)], expected) << "row " << y;
    }
    EXPECT_EQ(lines[0].substr(0, 2), "0 ");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 4), " 255");
    EXPECT_EQ(lines.back(), "");

    // File names count images from 0 and the title from 1, so image 2 is in Slice2.dat and is
    // titled Slice 3.
    EXPECT_EQ(ScratchDir::read("Slice_2_plot.plt"),
              "set output \"Slice_2.png\"\n"
              "set terminal png\n"
              "set title \" Slice 3\"\n"
              "unset key\n"
              "set size 1,1\n"
              "set isosamples 7\n"
              "set xrange [0:7]\n"
              "set yrange [0:7]\n"
              "set zrange [0:255]\n"
              "set xtics 100\n"
              "set ytics 100\n"
              "set ytics 50\n"
              "set xlabel \"pixel\" \n"
              "set ylabel \"pixel\" \n"
              "set zlabel rotate \"intensity\" \n"
              "set view 40,50,1.0,1.5\n"
              "set style data lines\n"
              "set contour base\n"
              "set surface\n"
              "show contour\n"
              "set pm3d\n"
              "set palette\n"
              "splot \"Slice2.dat\" matrix\n");
    EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"Slice_2_plot.plt"});
    const auto windows = plotWindows();
    ASSERT_EQ(windows.size(), 1u);
    // The slice the picture's own title names, as the status bar counts it.
    EXPECT_EQ(windows[0]->windowTitle(), "Slice 3 - 3D plot");
}

// A detector image is plotted as the means of square blocks, at most 256 a side: gnuplot would take
// minutes and gigabytes over every pixel of it.
TEST_F(PlotTest, LargeImagesArePlottedAsBlockMeansOfAtMost256PointsASide)
{
    // Within each row of eight pixels: one below 0, one above 255, six at 100. Clamped first, a
    // whole block's mean is (0 + 255 + 6 x 100) / 8 = 106.875.
    auto value = [](int, int x, int) { return short(x % 8 == 0 ? -50 : x % 8 == 1 ? 400 : 100); };
    // The block is the smallest whole number that brings the longer side down to 256 points: 600 /
    // 256 rounds up to 3 and 257 / 256 to 2. Columns and rows round up as well, so 257 pixels in
    // blocks of 2 make 129 columns, the last one cut.
    const struct {
        int width, height;
        int block, columns, rows;
        const char* firstMean;  // the mean of the top left block
        const char* lastMean;   // the mean of the bottom right block
    } cases[] = {
        {2048, 2048, 8, 256, 256, "106.875", "106.875"},
        {600, 300, 3, 200, 100, "118.333", "100"},    // (0 + 255 + 100) / 3; the last block holds x = 597..599
        {257, 10, 2, 129, 5, "127.5", "0"},           // the last block holds only x = 256: -50, clamped
        {256, 200, 1, 256, 200, "0", "100"},          // small enough: every pixel, as integers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ImageStack images(c.width, c.height, 1, value);
        auto viewer = markedViewer(images, 0, 1, 1);
        viewer->write3DPlot(0);
        const auto lines = linesOfFile("Slice0.dat");
        ASSERT_EQ(lines.size(), std::size_t(c.rows + 1));
        EXPECT_EQ(lines.back(), "");
        std::vector<std::string> first, last;
        // Takes the first and the last data row, the empty string after the last newline left
        // aside. The comparison of addresses below decides which of the two vectors gets the
        // words.
        for (const std::string* line : {&lines.front(), &lines[std::size_t(c.rows - 1)]}) {
            std::istringstream in(*line);
            std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
            EXPECT_EQ(words.size(), std::size_t(c.columns));
            (line == &lines.front() ? first : last) = words;
        }
        // The means are compared as text, so their format is checked too: 355 / 3 has to read
        // 118.333, and an image plotted pixel by pixel has to show plain integers.
        EXPECT_EQ(first.front(), c.firstMean);
        EXPECT_EQ(last.back(), c.lastMean);

        const std::string script = ScratchDir::read("Slice_0_plot.plt");
        if (c.block > 1) {
            const std::string block = std::to_string(c.block);
            EXPECT_NE(script.find("set title \" Slice 1 (means of " + block + " x " + block + " pixel blocks)\"\n"),
                      std::string::npos)
                << script;
            // The centre of a block is (block - 1) / 2 pixels from its first one: 1 for 3, 0.5 for
            // 2 and 3.5 for 8. In the script, matrix index 2 with blocks of 3 lands on pixel 2 * 3
            // + 1 = 7, the middle of 6 to 8.
            const std::string centre = c.block == 3 ? "1" : c.block == 2 ? "0.5" : "3.5";
            EXPECT_NE(script.find("splot \"Slice0.dat\" matrix using ($1*" + block + "+" + centre + "):($2*" + block +
                                  "+" + centre + "):3\n"),
                      std::string::npos)
                << script;
        } else {
            EXPECT_NE(script.find("set title \" Slice 1\"\n"), std::string::npos) << script;
            EXPECT_NE(script.find("splot \"Slice0.dat\" matrix\n"), std::string::npos) << script;
        }
        EXPECT_NE(script.find("set xrange [0:" + std::to_string(c.width) + "]\n"), std::string::npos)
            << "the axes stay in pixels";
    }
}

TEST_F(PlotTest, AWholeDetectorImageIsDrawnByGnuplot)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    // Takes the place of the fixture's recording double for the rest of the test, so nothing is
    // added to gnuplot.scripts here.
    ScopedGnuplotRunner real(nullptr);
    // Noise over the whole image: the case that did not finish in twenty minutes over every pixel.
    ImageStack images(2048, 2048, 1, [](int, int x, int y) { return short((x * 7919 + y * 104729) % 251); });
    auto viewer = markedViewer(images, 0, 1, 1);
    PlotsConsole out;
    viewer->open3DPlot();
    const auto windows = plotWindows();
    ASSERT_EQ(windows.size(), 1u);
    // Checked right after the call with no event loop in between: the picture has to be loaded by
    // the time open3DPlot returns. The captured output is read only if the check fails.
    EXPECT_TRUE(windows[0]->hasPicture()) << out.text();
}

TEST_F(PlotTest, BoxMatrixRunsDownColumnsUnclampedAndReplacesTheImageMatrix)
{
    const int width = 40, height = 30;
    ImageStack images = patterned(width, height, 4);
    images.set(1, 5, 6, 3000);
    auto viewer = markedViewer(images, 1, 5, 6);
    // The whole-image plot goes first because both plots write Slice1.dat; the box plot after it
    // has to replace the contents completely.
    viewer->write3DPlot(1);
    viewer->open3DPlotBoundingBox();
    const struct {
        int x, y;
    } boxes[] = {{5, 6}, {39, 29}, {20, 15}, {0, 0}};
    for (const auto& b : boxes) {
        // The file for (5, 6) is the one open3DPlotBoundingBox has just written from the mark.
        // Writing it again here would hide what that call produced.
        if (b.x != 5 || b.y != 6)
            viewer->write3DPlotBoundingBox(1, b.x, b.y, 25);
        const auto lines = linesOfFile("Slice1.dat");
        // A box of 25 reaches 12 pixels each way and is cut at the borders: at (39, 29) x runs
        // from 27 to 39, which makes 13 lines.
        const int x0 = std::max(0, b.x - 12), x1 = std::min(width - 1, b.x + 12);
        const int y0 = std::max(0, b.y - 12), y1 = std::min(height - 1, b.y + 12);
        ASSERT_EQ(lines.size(), std::size_t(x1 - x0 + 2)) << b.x << "," << b.y;
        bool negative = false;
        // One line of the file is one image column, with y running along it; the whole-image
        // matrix has one line for each image row.
        for (int x = x0; x <= x1; ++x) {
            std::string expected;
            for (int y = y0; y <= y1; ++y) {
                expected += std::to_string(images.at(1, x, y)) + " ";
                negative = negative || images.at(1, x, y) < 0;
            }
            EXPECT_EQ(lines[std::size_t(x - x0)], expected) << b.x << "," << b.y << " column " << x;
        }
        EXPECT_TRUE(negative) << "the pattern has negative values in every box, written as they are";
        EXPECT_EQ(lines.back(), "");
    }
    // The last box, around (0, 0), covers 0 to 12 both ways and so still holds pixel (5, 6). Its
    // 3000 stands unclamped, where the whole-image matrix would have 255.
    EXPECT_NE(ScratchDir::read("Slice1.dat").find("3000 "), std::string::npos);

    // The script left over is that of the last box, hence position 0,0. It names the same picture,
    // Slice_1.png, as the whole-image plot of this slice, so the later plot overwrites the earlier
    // picture.
    EXPECT_EQ(ScratchDir::read("Slice_1_boundingBox_plot.plt"),
              "set output \"Slice_1.png\"\n"
              "set terminal png\n"
              "set title \"Bounding box of Slice 2 Position 0,0\"\n"
              "unset key\n"
              "set isosamples 25\n"
              "set xrange [0:25]\n"
              "set yrange [0:25]\n"
              "set xtics 5\n"
              "set ytics 5\n"
              "set xlabel \"pixel\" \n"
              "set ylabel \"pixel\" \n"
              "set zlabel rotate \"intensity\" \n"
              "set view 40,50,1.0,1.5\n"
              "set style data lines\n"
              "set contour base\n"
              "set surface\n"
              "show contour\n"
              "set pm3d\n"
              "set palette\n"
              "splot \"Slice1.dat\" matrix\n");
    // One whole-image plot, the box plot from the mark and the three boxes written in the loop.
    ASSERT_EQ(gnuplot.scripts.size(), 5u);
    EXPECT_EQ(gnuplot.scripts[0], "Slice_1_plot.plt");
    EXPECT_EQ(gnuplot.scripts[1], "Slice_1_boundingBox_plot.plt");
    for (GnuplotWidget* window : plotWindows())
        EXPECT_EQ(window->windowTitle(), "Slice 2 - 3D plot");
}

TEST_F(PlotTest, MatrixWritersRefuseMissingImages)
{
    // The stack has three images, so 3 is the first index past the end. A negative index is
    // refused with the same message as one that is too large.
    const struct {
        const char* what;
        bool withImages;
        int image;
        const char* message;
    } cases[] = {
        {"no images", false, 0, "[SDV] ERROR: pointer to data m_imageData == 0\n"},
        {"negative image", true, -1, "[SDV] ERROR: imageNr > m_imageData->getImageCount() \n"},
        {"image beyond the list", true, 3, "[SDV] ERROR: imageNr > m_imageData->getImageCount() \n"},
    };
    ImageStack images = patterned(10, 10, 3);
    for (const auto& c : cases) {
        TyxImageViewer viewer(nullptr, "2D:x");
        if (c.withImages)
            viewer.setData(images.list(), 0);
        const std::string matrix = "Slice" + std::to_string(c.image) + ".dat";
        {
            // The scope ends this capture before the next one starts. The comparison is exact: the
            // writer prints its message once and nothing else.
            PlotsConsole out;
            viewer.writeSliceMatrix(c.image);
            EXPECT_EQ(out.text(), c.message) << c.what;
        }
        {
            PlotsConsole out;
            viewer.writeSliceBoxMatrix(c.image, 5, 5, 25);
            EXPECT_EQ(out.text(), c.message) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(matrix)) << c.what;
        // The plot still writes its script; gnuplot then finds no data.
        PlotsConsole out;
        // The image numbers differ between the cases, so a script found below was written by this
        // case and not by an earlier one.
        viewer.write3DPlot(c.image);
        EXPECT_TRUE(std::filesystem::exists("Slice_" + std::to_string(c.image) + "_plot.plt")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(matrix)) << c.what;
    }
}

TEST_F(PlotTest, AFileThatCannotBeWrittenIsReportedAndNoPlotRuns)
{
    ImageStack images = patterned(30, 30, 3);
    auto viewer = markedViewer(images, 1, 10, 10);
    // Each case blocks a file at another stage: the third of the five curve files, the script
    // written after them, and the matrix and scripts of the slice plots.
    const struct {
        const char* blocked;
        std::function<void()> plot;
    } cases[] = {
        {"RPlot2.dat", [&] { EXPECT_FALSE(viewer->writeRockingPlotFile()); }},
        {"RPlot.plt", [&] { EXPECT_FALSE(viewer->writeRockingPlotFile()); }},
        {"Slice1.dat", [&] { viewer->open3DPlot(); }},
        {"Slice_1_plot.plt", [&] { viewer->open3DPlot(); }},
        {"Slice_1_boundingBox_plot.plt", [&] { viewer->open3DPlotBoundingBox(); }},
    };
    for (const auto& c : cases) {
        // A folder in the file's place: the file cannot be opened, even by root.
        std::filesystem::create_directory(c.blocked);
        LogRecorder log;
        c.plot();
        EXPECT_TRUE(log.contains(std::string("could not write the plot file ") + c.blocked, KRV::Error)) << c.blocked;
        // The recorded scripts are not cleared between cases, so this holds for all the cases up
        // to here.
        EXPECT_TRUE(gnuplot.scripts.empty()) << c.blocked;
        EXPECT_TRUE(plotWindows().empty()) << c.blocked;
        // The next case needs this name free again: RPlot.plt is reached only once RPlot2.dat can
        // be written, and Slice_1_plot.plt only after Slice1.dat.
        std::filesystem::remove(c.blocked);
    }
}

TEST_F(PlotTest, GnuplotDrawsThePicturesFromTheWrittenFiles)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScopedGnuplotRunner real(nullptr);
    // A bright disc around (60, 50), strongest in image 14 and fading to either side: 200 * 15 /
    // 15 = 200 there, 200 * 8 / 15 = 106 in image 7 and 0 in image 29. A faint pattern of 0 to 9
    // lies under it.
    ImageStack images(120, 100, 30, [](int s, int x, int y) {
        const int dx = x - 60, dy = y - 50;
        return short(200 * std::max(0, 15 - std::abs(s - 14)) / 15 * (dx * dx + dy * dy < 60) + (x + y) % 10);
    });
    auto viewer = markedViewer(images, 14, 60, 50);
    PlotsConsole out;
    ASSERT_TRUE(viewer->writeRockingPlotFile());
    viewer->open3DPlot();
    const auto windows = plotWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (GnuplotWidget* window : windows)
        EXPECT_TRUE(window->hasPicture()) << window->windowTitle().toStdString() << "\n" << out.text();
    // The pictures are examined before the box plot below, which writes Slice_14.png anew.
    for (const char* picture : {"RPlot.png", "Slice_14.png"}) {
        const QImage image(picture);
        ASSERT_FALSE(image.isNull()) << picture;
        // More than a blank page: curves or a surface in colour.
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                // Axes, text and background are grey, with equal red, green and blue; a pixel
                // whose channels differ belongs to a curve or the surface. Every second pixel each
                // way is looked at.
                const QRgb c = image.pixel(x, y);
                coloured += (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ? 1 : 0;
            }
        EXPECT_GT(coloured, 200) << picture;
        Screenshot::save(image, QFileInfo(picture).completeBaseName());
    }
    viewer->open3DPlotBoundingBox();
    EXPECT_EQ(plotWindows().size(), 3u);
    for (GnuplotWidget* window : plotWindows())
        EXPECT_TRUE(window->hasPicture()) << window->windowTitle().toStdString();
    Screenshot::save(QStringLiteral("Slice_14_box"), [] { return QImage("Slice_14.png"); });
}

// "save picture" of a slice plot, answered with the name the dialog proposes as it stands, writes
// the picture there: the proposal carries the extension that the format comes from.
TEST_F(PlotTest, ASlicePlotIsSavedUnderTheProposedName)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScopedGnuplotRunner real(nullptr);
    ScratchDir dataFolder;
    // A minimal volume whose only use is to have a path: the save dialog is expected to propose a
    // name in the folder of the current volume, not in the working folder where gnuplot writes.
    TyxMRCData* data = TyxMRCData::Create3D(2, 2, 2);
    std::fill_n(static_cast<short*>(data->GetChunkPointer(0)), data->GetChunkSize(), short(0));
    data->header = mrcH{};
    data->header.type = mrcH::TILT_SERIES;
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->AddVolume(data, QString::fromStdString(dataFolder.file("series.mrc")));
    ASSERT_GE(handle, 0);
    // The proposal depends on the current volume, so the one just added has to be it before the
    // plot is opened.
    ASSERT_EQ(registry->getCurrentHandle(), handle);

    ImageStack images(60, 50, 5, [](int s, int x, int y) { return short((x * y + s) % 97); });
    auto viewer = markedViewer(images, 2, 30, 25);
    {
        PlotsConsole out;
        viewer->open3DPlot();
    }
    GnuplotWidget* slice = nullptr;
    for (GnuplotWidget* window : plotWindows())
        if (window->hasPicture() && window->windowTitle() == "Slice 3 - 3D plot")
            slice = window;
    ASSERT_NE(slice, nullptr) << "the slice plot is drawn";

    // The proposal joins the data folder with the file name of gnuplot's picture, Slice_2.png for
    // image 2 counted from 0.
    const QString proposal = QString::fromStdString(dataFolder.file("Slice_2.png"));
    LogRecorder log;
    {
        ScriptedPrompts prompts;
        // The scripted answer is the expected proposal itself; the record checked below shows that
        // the dialog really offered that path.
        prompts.expectSaveFile("Save image", proposal);
        for (QAction* action : slice->findChildren<QAction*>())
            if (action->text() == "save picture")
                action->trigger();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].folder, proposal);
    }
    EXPECT_FALSE(log.contains("File could not be saved.", KRV::Error));
    const QImage saved(proposal, "PNG");
    EXPECT_FALSE(saved.isNull()) << "the picture lies under the proposed name";
    // The picture saved in the data folder is compared with the one gnuplot left in the working
    // folder.
    EXPECT_EQ(saved.size(), QImage(QStringLiteral("Slice_2.png")).size());
    // The registry is a single instance shared by the whole program, so the volume is taken out
    // again and later tests do not find it as the current one.
    registry->releaseVolume(unsigned(handle));
}
