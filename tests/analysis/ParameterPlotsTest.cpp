// The cell-determination parameter plots: which plots the display flags ask for, their data and
// script files, the gnuplot run and the window of each.
#include "analysis/CalculateCell.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/cell/Cluster.h"
#include "support/FileLines.h"
#include "support/LogRecorder.h"
#include "support/PicturesGnuplot.h"
#include "support/RecordingGnuplot.h"
#include "support/SlowGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

using Grid = CubicGrid<ClusterPoint<double>>;
using ClusterList = std::vector<Cluster<Point<double>>*>;

// A grid over the given points (the grid copies them).
std::unique_ptr<Grid> gridOf(const std::vector<Vec>& points)
{
    // The grid's constructor takes pointers, so each point is put on the heap first and deleted
    // once the grid has been built. No points give an empty list and a grid without points, which
    // the warning test relies on.
    std::vector<ClusterPoint<double>*> list;
    for (const Vec& p : points)
        list.push_back(new ClusterPoint<double>(p.data(), 3));
    auto grid = std::make_unique<Grid>(&list, 3);
    for (auto* p : list)
        delete p;
    return grid;
}

// Points at uneven spacings, so that neighbour distances and counts differ from point to point
// and their sorted order is not the grid's order; no distance lies near the radii 2.5 and 3 of
// the tests.
std::vector<Vec> unevenPoints()
{
    // The closest pair is (0, 0, 0) and (1, 0.5, 0.2) at 1.13578, and (12, 3, 4) stands alone with
    // its nearest neighbour at 5.38516. Literal values in the tests below depend on these
    // coordinates.
    return {Vec{0, 0, 0}, Vec{7, 1, 2}, Vec{1, 0.5, 0.2}, Vec{2.5, 1, 1}, Vec{12, 3, 4}, Vec{3, 2, 2}, Vec{8, 1, 1}};
}

// Plain Euclidean distance, worked out apart from the grid, so that the expected values do not
// come from the code under test.
double distance(const Vec& p, const Vec& q)
{
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Clusters of the given sizes, all points at the origin.
struct Clusters {
    // Owns its clusters and deletes them at the end of its scope, so it has to outlive the calls
    // that are given the address of the list.
    ClusterList list;
    explicit Clusters(const std::vector<int>& sizes)
    {
        int id = 0;
        for (int n : sizes) {
            // The vector gets its full size before addresses are taken, so the pointers stay valid
            // while the cluster is constructed. They end with this pass of the loop.
            std::vector<Point<double>> owned(std::size_t(n), Point<double>(static_cast<unsigned short>(3)));
            std::vector<Point<double>*> pointers;
            for (auto& p : owned)
                pointers.push_back(&p);
            list.push_back(new Cluster<Point<double>>(&pointers, id++));
        }
    }
    ~Clusters()
    {
        for (auto* c : list)
            delete c;
    }
};

// Plots made in a scratch folder with a recording gnuplot; the windows are closed afterwards.
struct PlotRun {
    // The order of the members matters: cwd takes the folder's path and scope takes the address of
    // gnuplot, so each is constructed after what it uses and destroyed before it.
    ScratchDir folder;
    ScopedWorkingDirectory cwd{folder.path()};
    RecordingGnuplot gnuplot;
    ScopedGnuplotRunner scope{&gnuplot};
    LogRecorder log;
    CalculateCell driver;
    // A destructor's body runs before the members are destroyed, so the windows close while the
    // folder and the recording gnuplot still exist. It also lets the next table row count its
    // windows from zero.
    ~PlotRun() { closeGnuplotWindows(); }

    std::vector<std::string> lines(const std::string& name) const { return linesOfFile(folder.file(name)); }
    bool has(const std::string& name) const { return std::filesystem::exists(folder.file(name)); }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no specified order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Sorted, so that a comparison does not depend on the order in which the windows are listed.
std::vector<std::string> windowTitles()
{
    std::vector<std::string> titles;
    for (GnuplotWidget* w : openGnuplotWindows())
        titles.push_back(w->windowTitle().toStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The first string of a pair is the line expected before a plot and the second the line after it.
// The flag test searches for each with a newline behind it, so the wording must match the console
// output exactly.
const std::pair<std::string, std::string> kEps = {"Erzeuge eps-Parameterplot gestartet...",
                                                  "Erzeuge eps-Parameterplot beendet"};
const std::pair<std::string, std::string> kMinPts = {"Erzeuge minPts-Parameterplot gestartet...",
                                                     "Erzeuge minPts-Parameterplot beendet"};
// The umlaut and the sharp s as single Latin-1 bytes.
const std::pair<std::string, std::string> kSizes = {"Erzeuge Clustergr\xF6\xDF" "enverteilungsplot gestartet...",
                                                    "Erzeuge Clustergr\xF6\xDF" "enverteilungsplot beendet"};

// Whether every window has ended drawing within the time, the event loop running meanwhile.
bool drawnWithin(const std::vector<GnuplotWidget*>& windows, int milliseconds)
{
    // Returns as soon as no window is drawing, and false when the time runs out first. An empty
    // list counts as drawn at once, so the callers check the number of windows themselves. The end
    // of drawing does not prove a picture, which is why they ask hasPicture separately.
    return QTest::qWaitFor(
        [&] {
            return std::none_of(windows.begin(), windows.end(), [](GnuplotWidget* w) { return w->isDrawing(); });
        },
        milliseconds);
}

// With every visualisation option ticked the program keeps running while gnuplot draws the three
// plots: a heartbeat timer keeps firing, each window says it is drawing, and shows its picture when
// gnuplot has ended.
TEST(ParameterPlots, TheWindowKeepsRunningWhileGnuplotDrawsThePlots)
{
    // PlotRun is not used here because it brings the recording gnuplot, while this test needs one
    // that takes time.
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    SlowGnuplot gnuplot;
    ScopedGnuplotRunner scope(&gnuplot);
    CalculateCell driver;
    auto grid = gridOf(unevenPoints());
    Clusters clusters({4, 2});
    Parameter p;
    p.setDBSCANEps(3.0);
    p.setDBSCANMinPts(2);
    p.setShowDetClusterParamEps(true);
    p.setShowDetClusterParamMinPts(true);
    p.setShowClusterSizeDistribution(true);

    int beats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
    // The timer can fire only while the event loop runs, so a driver that blocked on gnuplot would
    // stop the count. At 20 ms a beat, 1.5 s has room for about 75 beats; asking for 20 leaves a
    // wide margin for a busy machine.
    heartbeat.start(20);
    // The capture stays open until the drawing has ended, because the windows print while gnuplot
    // runs. Its text is thrown away.
    testing::internal::CaptureStdout();
    driver.createParameterPlots(grid.get(), &clusters.list, &p);
    // Read straight after the call, before the event loop has run again: a driver that waited for
    // gnuplot would be caught here with windows that are no longer drawing.
    const std::vector<GnuplotWidget*> windows = openGnuplotWindows();
    ASSERT_EQ(windows.size(), 3u);
    for (GnuplotWidget* w : windows) {
        EXPECT_TRUE(w->isDrawing()) << w->windowTitle().toStdString() << ": drawn before the program went on";
        EXPECT_FALSE(w->hasPicture());
        w->show();
    }
    if (Screenshot::wanted()) {
        QTest::qWait(100);
        Screenshot::saveWidget(*windows.front(), "drawing_plot");
    }
    // Counted from here so that beats from the optional screenshot's wait are left out.
    const int beatsBefore = beats;
    EXPECT_TRUE(drawnWithin(windows, 20000));
    testing::internal::GetCapturedStdout();
    // gnuplot took 1.5 s for each plot, all three at once: the timer ticked all that time.
    EXPECT_GE(beats - beatsBefore, 20);
    for (GnuplotWidget* w : windows)
        EXPECT_TRUE(w->hasPicture()) << w->windowTitle().toStdString();
    Screenshot::saveWidget(*windows.front(), "drawn_plot");
    closeGnuplotWindows();
}

TEST(ParameterPlots, TheDisplayFlagsChooseThePlotsInTheirOrder)
{
    // Each row holds the three display flags, the scripts gnuplot must be given in that order, and
    // the console line pairs to look for.
    const struct {
        bool eps, minPts, sizes;
        std::vector<std::string> scripts;
        std::vector<std::pair<std::string, std::string>> console;
    } cases[] = {
        {false, false, false, {}, {}},
        {true, false, false, {"2minimumPoints.plt"}, {kEps}},
        {false, true, false, {"3radius.plt"}, {kMinPts}},
        {false, false, true, {"ClusterSizeDistribution.plt"}, {kSizes}},
        {true, true, true, {"2minimumPoints.plt", "3radius.plt", "ClusterSizeDistribution.plt"}, {kEps, kMinPts, kSizes}},
    };
    for (const auto& c : cases) {
        // A fresh run for each row, so that the files, scripts and windows of one row are not
        // counted in the next.
        PlotRun run;
        auto grid = gridOf(unevenPoints());
        Clusters clusters({4, 2});
        Parameter p;
        // These two values reach the file names in the table: minPts 2 gives "2minimumPoints" and
        // eps 3.0 gives "3radius". Changing one here means changing the table.
        p.setDBSCANEps(3.0);
        p.setDBSCANMinPts(2);
        p.setShowDetClusterParamEps(c.eps);
        p.setShowDetClusterParamMinPts(c.minPts);
        p.setShowClusterSizeDistribution(c.sizes);
        testing::internal::CaptureStdout();
        run.driver.createParameterPlots(grid.get(), &clusters.list, &p);
        // The capture ends directly after the call, so with the recording gnuplot both lines of
        // each plot must be out by then, without the event loop being run by the test.
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.gnuplot.scripts, c.scripts);
        EXPECT_EQ(openGnuplotWindows().size(), c.scripts.size());
        // Each plot's window prints its gnuplot run between the two lines.
        for (const auto& [start, end] : c.console) {
            // The end line is searched for from the start line onwards, so one printed too early
            // does not count. If the start line is missing, begins is npos, the second search
            // finds nothing either, and both checks fail.
            const std::size_t begins = console.find(start + "\n");
            EXPECT_NE(begins, std::string::npos) << console;
            EXPECT_NE(console.find(end + "\n", begins), std::string::npos) << console;
        }
        // Only the row without plots can demand complete silence and an empty folder.
        if (c.scripts.empty()) {
            EXPECT_EQ(console, "");
            EXPECT_TRUE(run.files().empty());
        }
    }
}

// Recomputes the nearest-neighbour distances by comparing every pair, then holds the data file and
// the whole script against them.
TEST(ParameterPlots, EpsPlotSortsTheKthNeighbourDistancesAndFixesTheConstantTerm)
{
    PlotRun run;
    const std::vector<Vec> points = unevenPoints();
    auto grid = gridOf(points);
    run.driver.createEpsPlot(grid.get(), 2);

    // The point itself is its nearest neighbour: k = 2 is the distance to the closest other point.
    std::vector<double> expected;
    for (const Vec& p : points) {
        double nearest = 1e300;
        // Points are told apart by address, not by value, so a second point at the same place
        // would count as a neighbour at distance 0.
        for (const Vec& q : points)
            if (&q != &p)
                nearest = std::min(nearest, distance(p, q));
        expected.push_back(nearest);
    }
    // Sorted, the seven distances are 1.13578 twice, 1.41421 twice, 1.5 twice and 5.38516.
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> data = run.lines("2minimumPoints.dat");
    // A fatal check, because the loop below reads expected by the index of the data line.
    ASSERT_EQ(data.size(), expected.size());
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        // Six significant digits, as a default stream writes them.
        std::ostringstream text;
        // Keeps the decimal point a point whatever the global locale is.
        text.imbue(std::locale::classic());
        text << expected[i];
        EXPECT_EQ(data[i], text.str()) << i;
    }
    // A literal beside the computed values: from (0, 0, 0) to (1, 0.5, 0.2) is the root of 1 +
    // 0.25 + 0.04 = 1.29, which is 1.13578. The same text must appear as g0 and h0 in the script.
    EXPECT_EQ(data.front(), "1.13578");

    // g0 and h0 are set to the smallest distance and left out of the via lists, so the fits vary
    // only the other coefficients. Gnuplot numbers the rows of a one-column file from 0, so both
    // curves start exactly at the first data value.
    EXPECT_EQ(run.lines("2minimumPoints.plt"),
              (std::vector<std::string>{
                  "set output \"2minimumPoints.png\"",
                  "set terminal png",
                  "set key left top",
                  "set grid",
                  "set title \"2 minimum points\"",
                  "set xlabel \"difference vectors\"",
                  "set ylabel \"radius\"",
                  "set fit maxiter 200",
                  "g0 = 1.13578",
                  "g(x)=g4*x**4+g3*x**3+g2*x**2+g1*x+g0",
                  "fit g(x) \"2minimumPoints.dat\" via g4, g3, g2, g1",
                  "h0 = 1.13578",
                  "h(x)=h3*x**3+h2*x**2+h1*x+h0",
                  "fit h(x) \"2minimumPoints.dat\" via h3, h2, h1",
                  "plot \"2minimumPoints.dat\" title \"original\" with lines, h(x) title \"fitted grad = 3\", "
                  "g(x) title \"fitted grad = 4\"",
              }));
    EXPECT_EQ(run.gnuplot.scripts, std::vector<std::string>{"2minimumPoints.plt"});
    EXPECT_EQ(windowTitles(), std::vector<std::string>{"Radius plot"});
}

TEST(ParameterPlots, MinimumPointsPlotIsNamedByTheRadiusAsTheStreamWritesIt)
{
    // The stem is the radius in a stream's default format: 3.0 loses its decimals and becomes "3",
    // while 2.5 stays "2.5". The data file, script, picture and title all carry it.
    const struct {
        double eps;
        const char* stem;
        const char* title;
    } cases[] = {{3.0, "3radius", "set title \"radius 3\""}, {2.5, "2.5radius", "set title \"radius 2.5\""}};
    const std::vector<Vec> points = unevenPoints();
    for (const auto& c : cases) {
        PlotRun run;
        auto grid = gridOf(points);
        run.driver.createMinPtsPlot(grid.get(), c.eps);
        const std::string stem = c.stem;

        std::vector<int> expected;
        // Each point counts itself, since its distance 0 is within any radius here, so no count is
        // below 1.
        for (const Vec& p : points)
            expected.push_back(int(std::count_if(points.begin(), points.end(),
                                                 [&](const Vec& q) { return distance(p, q) <= c.eps; })));
        // For radius 3 the sorted counts are 1, 2, 2, 2, 3, 3, 4. For 2.5 they are 1, 2, 2, 2, 2,
        // 3, 3, because the pair (0, 0, 0) and (2.5, 1, 1), 2.872 apart, drops out.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> expectedLines;
        for (int n : expected)
            expectedLines.push_back(std::to_string(n));
        EXPECT_EQ(run.lines(stem + ".dat"), expectedLines) << stem;

        const std::vector<std::string> script = run.lines(stem + ".plt");
        // Fatal, since indices up to 14 are read below. The lines at 3, 5, 9, 10 and 12 are not
        // compared by this test.
        ASSERT_EQ(script.size(), 15u) << stem;
        EXPECT_EQ(script[0], "set output \"" + stem + ".png\"");
        EXPECT_EQ(script[1], "set terminal png");
        EXPECT_EQ(script[2], "set key right bottom");
        EXPECT_EQ(script[4], c.title);
        EXPECT_EQ(script[6], "set ylabel \"minimum points\"");
        EXPECT_EQ(script[7], "set fit maxiter 200");
        // The constant term is the smallest count, here 1 for both radii: (12, 3, 4) has no
        // neighbour within either of them.
        EXPECT_EQ(script[8], "g0 = " + expectedLines.front());
        EXPECT_EQ(script[11], "h0 = " + expectedLines.front());
        EXPECT_EQ(script[13], "fit h(x) \"" + stem + ".dat\" via h3, h2, h1");
        EXPECT_EQ(script[14], "plot \"" + stem + ".dat\" title \"original\" with lines, h(x) title \"fitted grad = 3\", "
                              "g(x) title \"fitted grad = 4\"");
        EXPECT_EQ(run.gnuplot.scripts, std::vector<std::string>{stem + ".plt"});
        EXPECT_EQ(windowTitles(), std::vector<std::string>{"Minimum points plot"});
    }
}

TEST(ParameterPlots, ClusterSizesAreSortedAndAnEmptyListStillPlots)
{
    // The first row shows that equal sizes are kept, one line per cluster: 5, 1, 3, 3 becomes 1,
    // 3, 3, 5. The second is a list that exists but is empty, unlike the null list of the next
    // test, which is only warned about.
    const struct {
        std::vector<int> sizes;
        std::vector<std::string> data;
    } cases[] = {{{5, 1, 3, 3}, {"1", "3", "3", "5"}}, {{}, {}}};
    for (const auto& c : cases) {
        PlotRun run;
        Clusters clusters(c.sizes);
        run.driver.createClusterSizePlot(&clusters.list);
        // With no clusters the expected data are no lines at all, so the file's existence is
        // checked on its own.
        EXPECT_TRUE(run.has("ClusterSizeDistribution.dat"));
        EXPECT_EQ(run.lines("ClusterSizeDistribution.dat"), c.data);
        EXPECT_EQ(run.lines("ClusterSizeDistribution.plt"),
                  (std::vector<std::string>{
                      "set output \"ClusterSizeDistribution.png\"",
                      "set terminal png",
                      "set title \"Cluster size distribution\"",
                      "set nokey",
                      "set xlabel \"cluster\"",
                      "set ylabel \"size of cluster\"",
                      "set offsets 0.5, 0.5, 0, 0",
                      "plot \"ClusterSizeDistribution.dat\" with impulses title \"Cluster size distribution\"",
                  }));
        EXPECT_EQ(run.gnuplot.scripts, std::vector<std::string>{"ClusterSizeDistribution.plt"});
        EXPECT_EQ(windowTitles(), std::vector<std::string>{"Cluster size distribution"});
    }
}

TEST(ParameterPlots, NothingToPlotIsSkippedWithAWarning)
{
    PlotRun run;
    auto empty = gridOf({});
    Parameter p;
    p.setShowDetClusterParamEps(true);
    p.setShowDetClusterParamMinPts(true);
    p.setShowClusterSizeDistribution(true);
    // Both ways of having no vectors: no grid at all, and a grid without points. The cast gives
    // the list one element type, as a bare nullptr has a type of its own.
    for (Grid* grid : {static_cast<Grid*>(nullptr), empty.get()}) {
        // The count of 3 is for one pass, a warning for each of the three ticked plots, so the
        // entries of the pass before must go.
        run.log.entries.clear();
        testing::internal::CaptureStdout();
        run.driver.createParameterPlots(grid, nullptr, &p);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.log.count(KRV::Warning), 3);
    }
    // Without a parameter record there are no flags to read; the call must return and plot
    // nothing. The checks after it cover all three calls, as they share one run.
    run.driver.createParameterPlots(nullptr, nullptr, nullptr);
    EXPECT_TRUE(run.gnuplot.scripts.empty());
    EXPECT_TRUE(run.files().empty());
    EXPECT_TRUE(openGnuplotWindows().empty());
}

TEST(ParameterPlots, AFileThatCannotBeWrittenRunsNoGnuplotOnWhatAnEarlierPlotLeft)
{
    for (const char* blocked : {"ClusterSizeDistribution.dat", "ClusterSizeDistribution.plt"}) {
        PlotRun run;
        // A directory of the same name makes opening the file for writing fail, even for a user
        // whom file permissions would not stop. Blocking the data file and then the script covers
        // a failure at either step; gnuplot must not start in either case.
        std::filesystem::create_directory(run.folder.file(blocked));
        Clusters clusters({2});
        run.driver.createClusterSizePlot(&clusters.list);
        EXPECT_TRUE(run.log.contains(std::string("Could not write ") + blocked + ".", KRV::Error)) << blocked;
        EXPECT_TRUE(run.gnuplot.scripts.empty()) << blocked;
        EXPECT_TRUE(openGnuplotWindows().empty()) << blocked;
    }
}

TEST(ParameterPlots, LaterPlotsOfTheSameValueReplaceEarlierFiles)
{
    PlotRun run;
    Clusters many({1, 2, 3});
    Clusters few({9});
    run.driver.createClusterSizePlot(&many.list);
    run.driver.createClusterSizePlot(&few.list);
    // The single line shows that the file was replaced and not appended to: nothing is left of 1,
    // 2, 3.
    EXPECT_EQ(run.lines("ClusterSizeDistribution.dat"), std::vector<std::string>{"9"});
    auto grid = gridOf(unevenPoints());
    run.driver.createMinPtsPlot(grid.get(), 3.0);
    run.driver.createMinPtsPlot(grid.get(), 2.5);
    // The radius is part of the name, so plots of different radii leave each other's files alone.
    EXPECT_TRUE(run.has("3radius.dat"));
    EXPECT_TRUE(run.has("2.5radius.dat"));
}

TEST(ParameterPlots, RealGnuplotDrawsEveryPlotIntoItsWindow)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    // No ScopedGnuplotRunner is set up in this test or the next, unlike in those above that put
    // their own gnuplot in place.
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    CalculateCell driver;
    // Enough points for both fits; uneven so that the curves are not flat.
    std::vector<Vec> points;
    // The steps between neighbours grow from about 0.32 at the start to about 8.6 at the end, so
    // both the distances and the counts within radius 3 vary along the curve.
    for (int i = 0; i < 40; ++i)
        points.push_back(Vec{0.1 * i * i, 0.3 * i, 0.05 * i * i});
    auto grid = gridOf(points);
    Clusters clusters({7, 3, 12, 5});
    Parameter p;
    p.setDBSCANEps(3.0);
    p.setDBSCANMinPts(4);
    p.setShowDetClusterParamEps(true);
    p.setShowDetClusterParamMinPts(true);
    p.setShowClusterSizeDistribution(true);
    testing::internal::CaptureStdout();
    driver.createParameterPlots(grid.get(), &clusters.list, &p);
    const std::vector<GnuplotWidget*> windows = openGnuplotWindows();
    EXPECT_EQ(windows.size(), 3u);
    // An upper limit, not a pause: the wait ends once all the windows have finished.
    EXPECT_TRUE(drawnWithin(windows, 60000));
    testing::internal::GetCapturedStdout();
    for (GnuplotWidget* w : windows)
        EXPECT_TRUE(w->hasPicture()) << w->windowTitle().toStdString();
    // Loading the files proves that gnuplot wrote readable pictures under the names set in the
    // scripts; the 4 comes from minPts and the 3 from eps.
    for (const char* picture : {"4minimumPoints.png", "3radius.png", "ClusterSizeDistribution.png"}) {
        QImage image;
        EXPECT_TRUE(image.load(QString::fromLatin1(folder.file(picture).c_str()))) << picture;
    }
    // A look at the windows as a user sees them, when asked for.
    if (Screenshot::wanted()) {
        for (GnuplotWidget* w : windows) {
            w->show();
            QApplication::processEvents();
            Screenshot::saveWidget(*w, w->windowTitle().replace(' ', '_'));
        }
    }
    // There is no PlotRun here to close the windows, so the test does it while the scratch folder
    // still exists.
    closeGnuplotWindows();
}

// With twelve zeros as data and g0 = h0 = 0, polynomials with all coefficients 0 fit without any
// residual. Gnuplot must still finish on that and leave a picture.
TEST(ParameterPlots, RealGnuplotEndsOnDataThatTheFitMeetsExactly)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    CalculateCell driver;
    // Coinciding difference vectors: every fourth-neighbour distance is 0, the smallest value too.
    auto grid = gridOf(std::vector<Vec>(12, Vec{4.0, 5.0, 6.0}));
    testing::internal::CaptureStdout();
    driver.createEpsPlot(grid.get(), 4);
    EXPECT_EQ(linesOfFile(folder.file("4minimumPoints.dat")), std::vector<std::string>(12, "0"));
    const std::vector<GnuplotWidget*> windows = openGnuplotWindows();
    // Fatal, because windows[0] is read below.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(drawnWithin(windows, 60000));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(windows[0]->hasPicture());
    closeGnuplotWindows();
}

}  // namespace

namespace {

// As the operations facade uses the driver: made by the installed services, determine the cell,
// then plot what the registry now holds for the data set.
TEST(ParameterPlots, AfterACellDeterminationThePlotsReadWhatTheRegistryHolds)
{
    // Declared before the run, so the data set stays registered until the plot windows are closed
    // and the driver and cell are gone.
    RegisteredDataSet set(latticeReflections(asymmetricLattice(), 50.0, 0.2, 7));
    // Used for its scratch folder and recording gnuplot; its own driver stays idle, as the one
    // made by the services does the work.
    PlotRun run;
    AnalysisServicesImpl services;
    std::unique_ptr<AnalysisServices::CellDeterminationDriver> driver(services.createCalculateCell());
    double seconds = 0.0;
    std::unique_ptr<UnitCell> cell(driver->determineCell(nullptr, set.handle, &seconds));
    ASSERT_TRUE(cell);

    MRCDataHandler* registry = RegisteredDataSet::registry();
    Parameter* p = set.parameter();
    // The flags are set only after the cell has been determined, so the plots checked here come
    // from the explicit call below.
    p->setShowDetClusterParamEps(true);
    p->setShowDetClusterParamMinPts(true);
    p->setShowClusterSizeDistribution(true);
    testing::internal::CaptureStdout();
    driver->createParameterPlots(registry->getDiffVectors(set.handle), registry->getClusters(set.handle), p);
    testing::internal::GetCapturedStdout();

    // The expected names are built from what the record holds after the determination, in the same
    // stream format as the file names, so the test is not tied to particular values.
    const std::string k = std::to_string(p->getDBSCANMinPts());
    std::ostringstream r;
    r.imbue(std::locale::classic());
    r << p->getDBSCANEps();
    EXPECT_EQ(run.gnuplot.scripts,
              (std::vector<std::string>{k + "minimumPoints.plt", r.str() + "radius.plt", "ClusterSizeDistribution.plt"}));
    // Both parameter plots write one line for each difference vector, so the two files have the
    // same length.
    const std::size_t vectors = registry->getDiffVectors(set.handle)->getPoints()->size();
    EXPECT_EQ(run.lines(k + "minimumPoints.dat").size(), vectors);
    EXPECT_EQ(run.lines(r.str() + "radius.dat").size(), vectors);
    const std::vector<std::string> sizes = run.lines("ClusterSizeDistribution.dat");
    ASSERT_EQ(sizes.size(), registry->getClusters(set.handle)->size());
    // Every cluster of a lattice holds more than one difference vector, the largest the most.
    EXPECT_GT(std::stoi(sizes.front()), 1);
    // Compared as numbers, because as text "10" would sort before "9".
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end(),
                               [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
    EXPECT_EQ(openGnuplotWindows().size(), 3u);
    // The plots change nothing the registry holds.
    EXPECT_FALSE(p->getCellOptionsChanged());
}

}  // namespace
