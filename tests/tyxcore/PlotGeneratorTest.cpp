// gnuplot export: exact data files, plot scripts and driver scripts, and unwritable folders.
#include "tyxcore/plot/TyxPlotGenerator.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/CommaDecimalLocale.h"
#include "support/PlotSeries.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

// A fixed log ID makes the file names predictable for genPlot, which uses the ID it finds. It has
// the layout of idAt, without leading zeros.
const std::string kID = "2011-5-3_9-7-5";

// Builds a plot from a title and its series in one expression, so the test cases can be written as
// tables.
TyxPlot plot(const std::string& title, const std::vector<TyxPlotData>& data)
{
    TyxPlot p(title);
    p.data = data;
    return p;
}

// Collects the bare file names as a set, because directory iteration has no defined order.
// Comparing the whole set also reveals files that should not have been written.
std::set<std::string> filesIn(const ScratchDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(PlotGenerator, ConstructionDefaults)
{
    const TyxPlotGenerator g;
    EXPECT_EQ(g.logID, "not_specified");
    EXPECT_TRUE(g.makeEps);
    EXPECT_TRUE(g.makePPM);
    EXPECT_TRUE(g.plots.empty());
}

TEST(PlotGenerator, PlotWritesStrippedFileNamesAndExactContents)
{
    ScratchDir dir;
    TyxPlotGenerator g;
    g.logID = kID;
    ASSERT_TRUE(g.genPlot(plot("Mean Value", {plotSeries("Score|All", {{1, 2}, {0.5f, 1.23456789f}})}),
                          dir.path() + "/"));

    // File names are lower-cased, with a space turned into an underscore and the bar into a hash
    // sign. The titles inside the files keep their original spelling.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{kID + "_score#all.dat", kID + "_mean_value.plt"}));
    // Each number is followed by a space, including the last of a line. Numbers have six
    // significant digits, so 1.23456789 is written as 1.23457.
    EXPECT_EQ(ScratchDir::read(dir.file(kID + "_score#all.dat")), "#Score|All\n1 0.5 \n2 1.23457 \n");
    EXPECT_EQ(ScratchDir::read(dir.file(kID + "_mean_value.plt")),
              "set title \"Mean Value\"\n"
              "plot \"" + kID + "_score#all.dat\"title \"Score|All\" with lines;\n");
}

// The first series decides between plot and splot, since gnuplot draws a whole figure in either
// two or three dimensions. The style follows each series on its own: lines for two columns, dots
// for three. Only the later series have a space between file name and title.
TEST(PlotGenerator, ScriptStyleFollowsTheColumnCounts)
{
    const struct {
        const char* what;
        std::vector<TyxPlotData> data;
        std::string script;
    } cases[] = {
        {"2D first, 3D second",
         {plotSeries("A", {{1}, {2}}), plotSeries("B^C", {{1}, {2}, {3}})},
         "set title \"T\"\nplot \"" + kID + "_a.dat\"title \"A\" with lines,\"" + kID +
             "_b c.dat\" title \"B^C\" with dots;\n"},
        {"3D first",
         {plotSeries("P", {{1}, {2}, {3}}), plotSeries("Q", {{1}, {2}})},
         "set title \"T\"\nset size ratio -1\nsplot \"" + kID + "_p.dat\"title \"P\" with dots,\"" + kID +
             "_q.dat\" title \"Q\" with lines;\n"},
    };
    for (const auto& c : cases) {
        // Both cases use the title T and hence the same script name, so each gets its own folder
        // and can't read the other's result.
        ScratchDir dir;
        TyxPlotGenerator g;
        g.logID = kID;
        ASSERT_TRUE(g.genPlot(plot("T", c.data), dir.path() + "/")) << c.what;
        EXPECT_EQ(ScratchDir::read(dir.file(kID + "_t.plt")), c.script) << c.what;
    }
}

TEST(PlotGenerator, EdgeCasesOfSeriesAndPlots)
{
    ScratchDir dir;
    TyxPlotGenerator g;
    g.logID = kID;
    // Names that strip to the same file: the second replaces the first.
    ASSERT_TRUE(g.genPlot(plot("Same", {plotSeries("Ab c", {{1}}), plotSeries("aB_C", {{2}})}), dir.path() + "/"));
    // The two names both strip to ab_c, so one file remains and holds the series written last,
    // including its header.
    EXPECT_EQ(ScratchDir::read(dir.file(kID + "_ab_c.dat")), "#aB_C\n2 \n");
    // An empty first column gives the header line only.
    ASSERT_TRUE(g.genPlot(plot("Empty", {plotSeries("E", {{}, {}})}), dir.path() + "/"));
    EXPECT_EQ(ScratchDir::read(dir.file(kID + "_e.dat")), "#E\n");
    // A plot without series writes nothing.
    const auto before = filesIn(dir);
    // The call succeeds although there is nothing to plot, so a caller can't take true as proof
    // that a script exists.
    ASSERT_TRUE(g.genPlot(plot("Nothing", {}), dir.path() + "/"));
    EXPECT_EQ(filesIn(dir), before);
}

TEST(PlotGenerator, NumbersIgnoreACommaDecimalLocale)
{
    CommaDecimalLocale german;
    // Without such a locale the test would prove nothing, because the decimal separator would be a
    // point anyway.
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    ScratchDir dir;
    TyxPlotGenerator g;
    g.logID = kID;
    ASSERT_TRUE(g.genPlot(plot("L", {plotSeries("s", {{0.5f}, {1234567.0f}})}), dir.path() + "/"));
    // Under the comma locale an unprotected stream would write 0,5, which gnuplot would not read
    // as the intended number. The seven-digit value also shows the switch to exponent form at six
    // significant digits.
    EXPECT_EQ(ScratchDir::read(dir.file(kID + "_s.dat")), "#s\n0.5 1.23457e+06 \n");
}

TEST(PlotGenerator, FailuresAreReportedAndStopThePlot)
{
    ScratchDir dir;
    TyxPlotGenerator g;
    g.logID = kID;
    testing::internal::CaptureStdout();
    // The target folder doesn't exist and isn't created. The message must match exactly, so one
    // failed write gives one line even though the plot would consist of several files.
    EXPECT_FALSE(g.genPlot(plot("T", {plotSeries("s", {{1}})}), dir.path() + "/missing/"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fehler beim Schreiben\n");

    // A column shorter than the first would be read past its end: refused, nothing written.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g.genPlot(plot("T", {plotSeries("s", {{1, 2}, {1}})}), dir.path() + "/"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Fehler beim Schreiben"), std::string::npos);
    // No data file may be left either, so the column lengths have to be checked before the first
    // file is opened.
    EXPECT_TRUE(filesIn(dir).empty());

}

// Both local times around the call, so that a second boundary cannot fail the test.
std::string idAt(std::time_t t)
{
    std::tm l{};
    localtime_r(&t, &l);
    // tm_year counts from 1900 and tm_mon from 0, so May 2011 is stored as 111 and 4. to_string
    // adds no leading zeros, which gives the form 2011-5-3_9-7-5.
    return std::to_string(l.tm_year + 1900) + "-" + std::to_string(l.tm_mon + 1) + "-" +
           std::to_string(l.tm_mday) + "_" + std::to_string(l.tm_hour) + "-" + std::to_string(l.tm_min) + "-" +
           std::to_string(l.tm_sec);
}

TEST(PlotGenerator, PlotsWritesEveryPlotAndTheThreeDriverScripts)
{
    ScratchDir dir;
    TyxPlotGenerator g;
    // No log ID is set here: genPlots makes one from the current time, unlike genPlot, which takes
    // the ID as given.
    g.plots = {plot("First Plot", {plotSeries("a", {{1}, {2}})}), plot("Second", {plotSeries("b", {{3}, {4}})})};
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(g.genPlots(dir.path() + "/"));
    const std::time_t after = std::time(nullptr);
    // The clock may move on during the call, so the ID of either moment is accepted. The assertion
    // stops the test otherwise, because the file names below are built from this ID.
    ASSERT_TRUE(g.logID == idAt(before) || g.logID == idAt(after)) << g.logID;
    const std::string id = g.logID;
    const std::string t1 = id + "_first_plot", t2 = id + "_second";

    // The PPM driver is the one file without the ID in its name, so exports into the same folder
    // share it, while the other files are kept apart by their time.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{id + "_a.dat", id + "_b.dat", t1 + ".plt", t2 + ".plt",
                                                    id + "_makeEps.plt", "plot_makePPM.plt", id + "_stat.plt"}));
    // The terminal is set once at the top. The plots then follow in list order, each with its
    // output file set before its script is loaded, since gnuplot writes to the output that is
    // current when it draws.
    EXPECT_EQ(ScratchDir::read(dir.file(id + "_makeEps.plt")),
              "set terminal postscript eps enhanced color;\n"
              "set output \"" + t1 + ".eps\";\nload \"" + t1 + ".plt\";\n\n"
              "set output \"" + t2 + ".eps\";\nload \"" + t2 + ".plt\";\n\n");
    EXPECT_EQ(ScratchDir::read(dir.file("plot_makePPM.plt")),
              "set terminal pbm small color;\n"
              "set output \"plot1.ppm\";\nload \"" + t1 + ".plt\";\n\n"
              "set output \"plot1.ppm\";\nload \"" + t2 + ".plt\";\n\n");
    EXPECT_EQ(ScratchDir::read(dir.file(id + "_stat.plt")),
              "load \"" + t1 + ".plt\";\n\nload \"" + t2 + ".plt\";\n\n");
}

TEST(PlotGenerator, PlotsWithoutDriversOrWithoutPlots)
{
    ScratchDir dir;
    TyxPlotGenerator g;
    g.makeEps = false;
    g.makePPM = false;
    g.plots = {plot("P", {plotSeries("s", {{1}})})};
    ASSERT_TRUE(g.genPlots(dir.path() + "/"));
    const std::string id = g.logID;
    // Turning off both picture formats leaves the data, the plot script and the driver that just
    // loads the scripts, which doesn't depend on either switch.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{id + "_s.dat", id + "_p.plt", id + "_stat.plt"}));

    ScratchDir empty;
    TyxPlotGenerator none;
    // An empty list of plots is a success that writes no files, not even the drivers that are on
    // by default. The log ID is replaced all the same, so it is set before the list is examined or
    // regardless of it.
    ASSERT_TRUE(none.genPlots(empty.path() + "/"));
    EXPECT_NE(none.logID, "not_specified");
    EXPECT_TRUE(filesIn(empty).empty());
}

}  // namespace
