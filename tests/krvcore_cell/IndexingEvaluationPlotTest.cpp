/*
 * Checks the bar charts that IndicateWithHKL draws from an indexing run: the percentage of indexed
 * reflections per size class, and histograms of displacements in pixels. A chart is a data file, a
 * gnuplot script and a picture with one common stem in the current directory. A test therefore
 * enters a scratch directory first, puts its gnuplot runner in place, calls the generator and then
 * reads the files back. With the recording runner the text is compared exactly and nothing is
 * drawn; the last two tests run real gnuplot and look at the result. The expected script text is
 * kept in two constants and displacementScript, so a change of the script's wording has to be made
 * there too.
 */
#include "krvcore/cell/IndicateWithHKL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "support/CommaDecimalLocale.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

// A grown reflection of the given voxel count.
struct SizedReflex : Reflex {
    // The position plays no part here, so it stays at the origin. The indices are 0 0 1 rather
    // than 0 0 0, because 0 0 0 stands for the direct beam, which the indexing summary does not
    // count as a reflection.
    SizedReflex(int voxels, bool indexed) : Reflex(0, 0, 0), voxels(voxels)
    {
        if (indexed)
            setHKL(0, 0, 1);
    }
    int getNumberOfVoxels() const override { return voxels; }
    int voxels;
};

// A scratch working directory with gnuplot replaced by a recorder.
class PlotFolder {
public:
    // The status given here is what the recorder reports as gnuplot's exit status: 0 lets a plot
    // succeed, 1 plays a failed run.
    explicit PlotFolder(int gnuplotStatus = 0) : gnuplot(gnuplotStatus), m_cwd(dir.path()), m_runner(&gnuplot) {}
    std::string read(const std::string& name) const { return ScratchDir::read(dir.file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }

    // The order of the members matters. The working directory needs the path of dir and the runner
    // takes the address of gnuplot, so both are declared after them; on destruction they are
    // undone first, while the directory and the recorder still exist.
    ScratchDir dir;
    RecordingGnuplot gnuplot;

private:
    ScopedWorkingDirectory m_cwd;
    ScopedGnuplotRunner m_runner;
};

// Appends count reflections of one size, the first ones indexed. Repeated calls build up a list
// class by class: (50, 30) and then (50, 29) give 59 of 100.
void addReflexes(ReflexVector& list, int count, int indexed, int voxels)
{
    for (int i = 0; i < count; ++i)
        list.push_back(new SizedReflex(voxels, i < indexed));
}

// The evaluation script is fixed text except for the x2tics line between this head and the tail,
// which carries the counts and so differs from list to list.
const char kEvaluationScriptHead[] =
    "set output \"indicateEvaluation.png\"\n"
    "set grid\n"
    "set xlabel \"Volume of reflections\"\n"
    "set ylabel \"Percent\"\n"
    "set yrange [0:100]\n"
    "set nokey\n"
    "set boxwidth 0.33\n"
    "set style fill solid border -1\n"
    "set style histogram rowstacked title offset character 0, 0, 0\n"
    "set style data histograms\n"
    "set x2tics nomirror rotate by 45 scale 0\n"
    "unset xtics\n"
    "set xtics (\"1-5\" 1 -1, \"6-10\" 2 -1, \"11-20\" 3 -1, \"21-40\" 4 -1, \"41-80\" 5 -1, \">80\" 6 -1, "
    "\"All\" 7 -1)\n";
// The empty file name '' repeats the data file named before it. "ti col" takes the key title from
// the column's first row, so the data file has to begin with a row that is no class.
const char kEvaluationScriptTail[] =
    "set terminal png font arial 11 size 500,330\n"
    "set title \"Indexed\"\n"
    "plot \"indicateEvaluation.dat\" using 2 ti col lc rgbcolor \"red\", '' using 3 ti col lc rgbcolor "
    "\"yellow\", '' using 4 ti col lc rgbcolor \"green\"\n";

TEST(IndexingEvaluationPlot, SizeClassesColumnsByShareAndCountsGolden)
{
    // Classes 1 to 5 get reflections at both their smallest and their largest voxel count, so a
    // limit shifted by one would move some into a neighbouring class and change two fractions.
    PlotFolder folder;
    ReflexVector list;
    addReflexes(list, 50, 30, 1);    // class 1: 59 of 100 -> red
    addReflexes(list, 50, 29, 5);
    addReflexes(list, 50, 30, 6);    // class 2: 60 of 100 -> yellow
    addReflexes(list, 50, 30, 10);
    addReflexes(list, 3, 3, 11);     // class 3: 3 of 4 -> 75, yellow
    addReflexes(list, 1, 0, 20);
    addReflexes(list, 50, 40, 21);   // class 4: 80 of 100 -> green
    addReflexes(list, 50, 40, 40);
    addReflexes(list, 1, 1, 41);     // class 5: 2 of 2 -> 100, green
    addReflexes(list, 1, 1, 80);
    addReflexes(list, 2, 0, 0);      // voxel count 0: only in "All"
    // Counting stops at the null entry. Were it merely skipped, the five reflections after it
    // would fill class 6 with 5/5 and turn the total into 209/313.
    list.push_back(nullptr);         // ends the count
    addReflexes(list, 5, 5, 100);
    // All: 204 of 308 -> 66 (66.2 truncated), yellow. Class 6 is empty.
    ASSERT_TRUE(IndicateWithHKL::generateEvaluationPlot(&list));

    // After the title row each row holds a position and then the red, yellow and green columns.
    // The percentage stands in just one of the three, which is how a bar gets its colour; an empty
    // class has zeros in all of them.
    EXPECT_EQ(folder.read("indicateEvaluation.dat"),
              "0 0 0 0\n"
              "0.5 59 0 0\n"
              "1.5 0 60 0\n"
              "2.5 0 75 0\n"
              "3.5 0 0 80\n"
              "4.5 0 0 100\n"
              "5.5 0 0 0\n"
              "6.5 0 66 0\n");
    // The labels give the unrounded counts, so they show what the truncated percentages hide. The
    // empty class is labelled 0/0.
    EXPECT_EQ(folder.read("indicateEvaluation.plt"),
              std::string(kEvaluationScriptHead) +
                  "set x2tics (\"59/100\" 1 -1,\"60/100\" 2 -1,\"3/4\" 3 -1,\"80/100\" 4 -1,\"2/2\" 5 -1,"
                  "\"0/0\" 6 -1,\"204/308\" 7 -1)\n" +
                  kEvaluationScriptTail);
    EXPECT_EQ(folder.gnuplot.scripts, std::vector<std::string>{"indicateEvaluation.plt"});
}

TEST(IndexingEvaluationPlot, ColourColumnBoundaries)
{
    struct Case {
        int indexed;  // of 100 reflections of one voxel
        const char* line;
    };
    // With 100 reflections the number indexed is also the percentage. Red ends at 59, yellow runs
    // from 60 to 79 and green starts at 80; at 0 no column holds a bar.
    const Case cases[] = {
        {0, "0.5 0 0 0\n"},   {59, "0.5 59 0 0\n"},  {60, "0.5 0 60 0\n"},
        {79, "0.5 0 79 0\n"}, {80, "0.5 0 0 80\n"}, {100, "0.5 0 0 100\n"},
    };
    for (const Case& c : cases) {
        PlotFolder folder;
        ReflexVector list;
        addReflexes(list, 100, c.indexed, 3);
        ASSERT_TRUE(IndicateWithHKL::generateEvaluationPlot(&list));
        const std::string data = folder.read("indicateEvaluation.dat");
        // The title row "0 0 0 0" and its line break take 8 characters, so offset 8 is the start
        // of the row for class 1, where reflections of 3 voxels belong.
        EXPECT_EQ(data.substr(8, std::string(c.line).size()), c.line) << c.indexed;
    }
}

TEST(IndexingEvaluationPlot, FullDiskLeavesThePreviousFileAndRunsNothing)
{
    PlotFolder folder;
    ReflexVector list;
    addReflexes(list, 40, 30, 7);
    LogRecorder log;
    FullDisk::expectPreviousFileKept("an evaluation plot's data file", folder.dir, "indicateEvaluation.dat",
                                     [&] { return IndicateWithHKL::generateEvaluationPlot(&list); });
    // A run of gnuplot after the failed write would draw the older data still on disk as if it
    // were the result of this call.
    EXPECT_TRUE(folder.gnuplot.scripts.empty());
}

TEST(IndexingEvaluationPlot, NullListWritesAndRunsNothing)
{
    PlotFolder folder;
    EXPECT_FALSE(IndicateWithHKL::generateEvaluationPlot(nullptr));
    EXPECT_FALSE(folder.exists("indicateEvaluation.dat"));
    EXPECT_TRUE(folder.gnuplot.scripts.empty());
}

// Builds the expected script of a displacement chart. The stem names both picture and data file.
// The end of the x range comes in as text, since with no bins it is "-0.5". "noenhanced" keeps
// gnuplot from reading the underscores in the column names as subscripts.
std::string displacementScript(const std::string& stem, const std::string& title, const std::string& xrangeEnd,
                               const std::string& tics)
{
    return "set output \"" + stem + ".png\"\n"
           "set grid\n"
           "set xlabel \"Displacement (pixel)\"\n"
           "set ylabel \"Indicated reflections (%)\"\n"
           "set boxwidth 0.5\n"
           "set style fill solid border -1\n"
           "set style histogram rowstacked title offset character 0, 0, 0\n"
           "set style data histograms\n"
           "set xrange [-0.5:" + xrangeEnd + "]\n"
           "set yrange [0:100]\n"
           "unset xtics\n"
           "set xtics (" + tics + ")\n"
           "set terminal png font arial 11 size 500,330\n"
           "set title \"" + title + "\"\n"
           "plot \"" + stem + ".dat\" using 2 title columnheader(2) noenhanced lc rgbcolor \"green\", '' using 3 title "
           "columnheader(3) noenhanced lc rgbcolor \"red\"\n";
}

// A NaN displacement belongs to no bin, and converting it to an integer bin number would be
// undefined behaviour in C++.
const double kPlotNaN = std::numeric_limits<double>::quiet_NaN();

TEST(IndexingEvaluationPlot, HklDisplacementHistogramGolden)
{
    PlotFolder folder;
    // Bins of one pixel: [0, 1), [1, 2), [2, 3); -0.1, 3.0 and NaN fall outside.
    std::vector<double> indexed = {0.0, 0.5, 2.0, 2.99, -0.1, 3.0, kPlotNaN};
    // Two values per filled bin out of 10 reflections make 20 percent. 15.3 lies beyond the three
    // bins and is left out instead of being added to the last one.
    std::vector<double> rejected = {1.0, 1.5, 15.3};
    ASSERT_TRUE(IndicateWithHKL::generateHKLplot(nullptr, 0.15, 10, 3, &indexed, &rejected));
    EXPECT_EQ(folder.read("hklPlot.dat"),
              "0 indicated_reflections not_indicated_reflections\n"
              "0.5 20 0\n"
              "1.5 0 20\n"
              "2.5 20 0\n");
    EXPECT_EQ(folder.read("hklPlot.plt"), displacementScript("hklPlot", "hkl displacement plot", "2.5",
                                                             "\"0\" -0.5, \"1\" 0.5, \"2\" 1.5, \"3\" 2.5"));
    EXPECT_EQ(folder.gnuplot.scripts, std::vector<std::string>{"hklPlot.plt"});
}

TEST(IndexingEvaluationPlot, BinCountIsLimitedToFifteenAndClampedAtZero)
{
    std::string fifteenTics;
    // N bins have N + 1 edges, and the label i sits at i - 0.5: 0 at -0.5, 1 at 0.5, 15 at 14.5.
    // Zero needs its own branch, because the text made from i - 1 would read "-1.5".
    for (int i = 0; i <= 15; ++i)
        fifteenTics += (i ? ", \"" : "\"") + std::to_string(i) + "\" " + (i == 0 ? "-0.5" : std::to_string(i - 1) + ".5");
    struct Case {
        int binCount;
        int lines;  // data lines after the title line
        const char* xrangeEnd;
        std::string tics;
    };
    // Requests above 15 are cut to 15. Zero and negative requests still succeed, with a data file
    // that holds only its title line and an x range that starts and ends at -0.5.
    const Case cases[] = {
        {20, 15, "14.5", fifteenTics},
        {15, 15, "14.5", fifteenTics},
        {0, 0, "-0.5", "\"0\" -0.5"},
        {-4, 0, "-0.5", "\"0\" -0.5"},
    };
    for (const Case& c : cases) {
        PlotFolder folder;
        std::vector<double> indexed = {14.9, 15.3};
        std::vector<double> rejected;
        ASSERT_TRUE(IndicateWithHKL::generatePlotOfOne(nullptr, 2, 0.15, 1, c.binCount, &indexed, &rejected));
        const std::string data = folder.read("kPlot.dat");
        // Starts at -1 so that the title line is not counted.
        int lines = -1;
        for (char ch : data)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << c.binCount;
        // The reflection count is 1, so a single value makes 100 percent. Had 15.3 been pushed
        // into the last bin, that row would read 200.
        if (c.lines == 15) {  // 14.9 in the last bin, 15.3 beyond it
            EXPECT_NE(data.find("\n14.5 100 0\n"), std::string::npos) << data;
        }
        EXPECT_EQ(folder.read("kPlot.plt"), displacementScript("kPlot", "k displacement plot", c.xrangeEnd, c.tics))
            << c.binCount;
    }
}

TEST(IndexingEvaluationPlot, PercentagesAreTruncatedShares)
{
    struct Case {
        int reflectionCount;
        std::size_t values;
        const char* line;
    };
    // The divisor is the reflection count passed in, not the length of the lists: 3 values of 200
    // give 1.5, written as 1. A count of zero or less gives 0; dividing 5 values by -7 would
    // otherwise yield -71.
    const Case cases[] = {
        {200, 3, "0.5 1 0\n"},  // 1.5 truncated
        {3, 1, "0.5 33 0\n"},
        {0, 5, "0.5 0 0\n"},    // no reflections: no share
        {-7, 5, "0.5 0 0\n"},
    };
    for (const Case& c : cases) {
        PlotFolder folder;
        std::vector<double> indexed(c.values, 0.25);
        std::vector<double> rejected;
        ASSERT_TRUE(IndicateWithHKL::generatePlotOfOne(nullptr, 1, 0.15, c.reflectionCount, 1, &indexed, &rejected));
        EXPECT_EQ(folder.read("hPlot.dat"), std::string("0 indicated_reflections not_indicated_reflections\n") + c.line)
            << c.reflectionCount;
    }
}

TEST(IndexingEvaluationPlot, ComponentPlotsNameTheirFilesByIndex)
{
    struct Case {
        int index;
        const char* stem;  // null: nothing written
        const char* title;
    };
    // Indices 1, 2 and 3 select h, k and l. The neighbours 0 and 4 are refused before anything is
    // written.
    const Case cases[] = {
        {1, "hPlot", "h displacement plot"}, {2, "kPlot", "k displacement plot"},
        {3, "lPlot", "l displacement plot"}, {0, nullptr, nullptr},
        {4, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PlotFolder folder;
        std::vector<double> values = {0.5};
        // The same list serves as indexed and rejected, so its one value is counted once in each
        // column and both read 100.
        const bool ok = IndicateWithHKL::generatePlotOfOne(nullptr, c.index, 0.15, 1, 1, &values, &values);
        if (!c.stem) {
            EXPECT_FALSE(ok) << c.index;
            // An empty directory shows that neither a data file nor a script was left behind.
            EXPECT_TRUE(std::filesystem::is_empty(folder.dir.path())) << c.index;
            EXPECT_TRUE(folder.gnuplot.scripts.empty()) << c.index;
            continue;
        }
        EXPECT_TRUE(ok) << c.index;
        const std::string stem = c.stem;
        EXPECT_EQ(folder.read(stem + ".dat"), "0 indicated_reflections not_indicated_reflections\n0.5 100 100\n");
        EXPECT_EQ(folder.read(stem + ".plt"), displacementScript(stem, c.title, "0.5", "\"0\" -0.5, \"1\" 0.5"));
        EXPECT_EQ(folder.gnuplot.scripts, std::vector<std::string>{stem + ".plt"});
    }
}

TEST(IndexingEvaluationPlot, StalePictureIsRemovedAndGnuplotFailureReported)
{
    PlotFolder folder(1);
    // If this picture outlived the failed run, it could be taken for the new result.
    folder.dir.write("lPlot.png", "picture of an earlier run");
    std::vector<double> values;
    LogRecorder log;
    // No values and zero bins are valid input, as the bin count test shows, so the false returned
    // here comes from gnuplot's exit status.
    EXPECT_FALSE(IndicateWithHKL::generatePlotOfOne(nullptr, 3, 0.15, 0, 0, &values, &values));
    EXPECT_FALSE(folder.exists("lPlot.png"));
    EXPECT_TRUE(log.contains("gnuplot failed on \"lPlot.plt\": exit status 1", KRV::Warning));
}

TEST(IndexingEvaluationPlot, UnwritableDataFileIsReportedAndGnuplotNotRun)
{
    PlotFolder folder;
    // Opening a directory for writing fails whatever rights the user has, so the test also works
    // when run as root, where a read-only file would not stop the write.
    std::filesystem::create_directory(folder.dir.file("hklPlot.dat"));  // a folder where the file should go
    std::vector<double> values = {0.5};
    LogRecorder log;
    EXPECT_FALSE(IndicateWithHKL::generateHKLplot(nullptr, 0.15, 1, 2, &values, &values));
    EXPECT_TRUE(log.contains("ERROR: Error while opening file to write hklPlot.dat", KRV::Error));
    EXPECT_TRUE(folder.gnuplot.scripts.empty());
}

TEST(IndexingEvaluationPlot, NumbersDoNotDependOnTheLocale)
{
    // In such a locale the C formatting functions write 0.5 as "0,5", which gnuplot would not read
    // as that number. Both the data file and the script's x range are checked, as each holds
    // fractions.
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    PlotFolder folder;
    std::vector<double> values = {0.5};
    ASSERT_TRUE(IndicateWithHKL::generateHKLplot(nullptr, 0.15, 1, 2, &values, &values));
    EXPECT_EQ(folder.read("hklPlot.dat"), "0 indicated_reflections not_indicated_reflections\n0.5 100 100\n1.5 0 0\n");
    EXPECT_NE(folder.read("hklPlot.plt").find("set xrange [-0.5:1.5]\n"), std::string::npos);
}

// Width and height from the IHDR chunk of a PNG file; 0, 0 when it is none.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& bytes)
{
    // A PNG starts with an 8-byte signature, followed by the first chunk: length at 8, type at 12,
    // width at 16 and height at 20. Hence 24 bytes are the least that can be read, and the size is
    // tested before any of them is touched.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto bigEndian = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        // PNG stores numbers with the highest byte first. The cast matters where char is signed:
        // in 00 00 01 F4 the last byte would otherwise be negative and set all the upper bits,
        // instead of giving 256 + 244 = 500.
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {bigEndian(16), bigEndian(20)};
}

// Real gnuplot on every script the program runs, with its picture terminal replaced by gnuplot's
// enhanced text terminal: what the picture would show as text, so a test reads the words gnuplot
// draws, not the words the script holds. Enhanced text is gnuplot's own, the same for every terminal.
class TextPictureGnuplot : public GnuplotRunner {
public:
    // Runs a changed copy of the script and leaves the script itself as the program wrote it. File
    // names are relative, so the working directory must already be the one the script was written
    // to.
    int execute(const std::string& scriptName) override
    {
        std::istringstream in(ScratchDir::read(scriptName));
        std::string line, script;
        int replaced = 0;
        while (std::getline(in, line)) {
            if (line.rfind("set terminal ", 0) == 0) {
                // "enhanced" is essential: with it, an underscore in a title that is not marked
                // noenhanced becomes a subscript and goes missing from the text, which is what the
                // test looks for.
                line = "set terminal dumb enhanced size 120,40";
                ++replaced;
            } else if (line.rfind("set output ", 0) == 0) {
                line = "set output \"" + scriptName + ".txt\"";
                ++replaced;
            }
            script += line + "\n";
        }
        // One terminal line and one output line are expected. With any other number the text
        // picture could end up in the wrong place or format, so the run counts as failed.
        if (replaced != 2)
            return -1;  // not a script of one picture: nothing drawn
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before gnuplot opens it.
        std::ofstream(scriptName + ".text.plt") << script;
        // The call names the base class, as a plain execute would come back to this override
        // without end.
        const int status = GnuplotRunner::execute(scriptName + ".text.plt");
        drawn[scriptName] = ScratchDir::read(scriptName + ".txt");
        return status;
    }
    // Keyed by the name of the original script. Looking up a script that was never run yields an
    // empty text, which then fails the search for the chart's title.
    std::map<std::string, std::string> drawn;
};

TEST(IndexingEvaluationPlot, TheKeyShowsTheColumnNamesAsWrittenInWhatGnuplotDraws)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    TextPictureGnuplot gnuplot;
    ScopedGnuplotRunner runner(&gnuplot);
    // Low bars (at most 20 %), so that none covers the key in the upper right corner.
    std::vector<double> indexed = {0.2, 1.4}, rejected = {2.5};
    ASSERT_TRUE(IndicateWithHKL::generateHKLplot(nullptr, 0.15, 10, 3, &indexed, &rejected));
    ASSERT_TRUE(IndicateWithHKL::generatePlotOfOne(nullptr, 2, 0.15, 10, 3, &indexed, &rejected));
    for (const char* script : {"hklPlot.plt", "kPlot.plt"}) {
        SCOPED_TRACE(script);
        const std::string& drawn = gnuplot.drawn[script];
        // The chart's title is looked for first, so that a picture that was not drawn is told
        // apart from one with wrong key names.
        ASSERT_NE(drawn.find("displacement plot"), std::string::npos) << "gnuplot drew no picture:\n" << drawn;
        // The leading space is needed: "indicated_reflections" is also the end of
        // "not_indicated_reflections", so without it the second name alone would satisfy this
        // check.
        EXPECT_NE(drawn.find(" indicated_reflections"), std::string::npos) << drawn;
        EXPECT_NE(drawn.find("not_indicated_reflections"), std::string::npos) << drawn;
    }
}

TEST(IndexingEvaluationPlot, GnuplotDrawsFivePicturesOfTheScriptsSize)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    // Two size classes are filled, 7 of 10 and 1 of 4, so the evaluation chart has a yellow bar at
    // 70 and a red one at 25 to draw.
    ReflexVector list;
    addReflexes(list, 10, 7, 3);
    addReflexes(list, 4, 1, 30);
    std::vector<double> indexed = {0.2, 0.7, 1.4}, rejected = {2.5, 3.1};
    LogRecorder log;
    EXPECT_TRUE(IndicateWithHKL::generateHKLplot(nullptr, 0.15, 14, 5, &indexed, &rejected));
    for (int index = 1; index <= 3; ++index)
        EXPECT_TRUE(IndicateWithHKL::generatePlotOfOne(nullptr, index, 0.15, 14, 4, &indexed, &rejected));
    EXPECT_TRUE(IndicateWithHKL::generateEvaluationPlot(&list));
    for (const char* stem : {"indicateEvaluation", "hklPlot", "hPlot", "kPlot", "lPlot"}) {
        const auto size = pngSize(ScratchDir::read(dir.file(std::string(stem) + ".png")));
        // 500 by 330 is the size set in the scripts' terminal line. Reading it from the picture
        // shows that gnuplot accepted that line and wrote a PNG with a proper header.
        EXPECT_EQ(size.first, 500u) << stem;
        EXPECT_EQ(size.second, 330u) << stem;
    }
    // A failing gnuplot run is logged as a warning, so the recorder is created before the first
    // chart and must have none at the end.
    EXPECT_EQ(log.count(KRV::Warning), 0);
}

}  // namespace
