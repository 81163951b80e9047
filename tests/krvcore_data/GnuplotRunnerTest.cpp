/*
 * Checks how plot scripts are turned into a gnuplot command, run and reported. The first tests put
 * a recording double in place of the real command, so they need no gnuplot and can choose the exit
 * status; the ones that start the real program depend on it being installed and work in a scratch
 * directory. Control goes through static calls that reach whichever runner is installed at that
 * moment, so each double is installed by a scope that ends before the double does. A log recorder
 * beside it shows which outcomes produce a warning.
 */
#include "krvcore/data/GnuplotRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

TEST(GnuplotRunnerTest, CommandLineIsGnuplotFollowedByTheScriptQuotedOnlyWhenNeeded)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // The name reaches a shell, where a space would split it and a semicolon would end the
    // command. A single quote cannot stand inside single quotes, so it's.plt closes the quotes,
    // adds an escaped quote and opens them again. The empty name still becomes '' so that an
    // argument is there.
    const Case cases[] = {
        {"hklPlot.plt", "gnuplot hklPlot.plt"},
        {"sub/plot_makePPM.plt", "gnuplot sub/plot_makePPM.plt"},
        {"my plot.plt", "gnuplot 'my plot.plt'"},
        {"a;rm x.plt", "gnuplot 'a;rm x.plt'"},
        {"it's.plt", "gnuplot 'it'\\''s.plt'"},
        {"", "gnuplot ''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GnuplotRunner::commandLine(c.script), c.expected) << c.script;
}

TEST(GnuplotRunnerTest, RunUsesTheInstalledRunnerAndLogsOnlyFailures)
{
    struct Case {
        int status;
        bool success;
    };
    // Only 0 counts as success. 127 is what a shell returns for a command it cannot find, and the
    // negative status must fail like the positive ones.
    const Case cases[] = {{0, true}, {1, false}, {127, false}, {-1, false}};
    for (const Case& c : cases) {
        RecordingGnuplot gnuplot(c.status);
        // Declared after the double and so destroyed before it: the runner is put back while the
        // double still exists.
        ScopedGnuplotRunner scope(&gnuplot);
        LogRecorder log;
        EXPECT_EQ(GnuplotRunner::run("test.plt"), c.success) << c.status;
        // Fatal on a wrong count, because the next line indexes the first element.
        ASSERT_EQ(gnuplot.scripts.size(), 1u);
        EXPECT_EQ(gnuplot.scripts[0], "test.plt");
        if (c.success) {
            EXPECT_TRUE(log.entries.empty());
        } else {
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].type, KRV::Warning);
            EXPECT_EQ(log.entries[0].text, "gnuplot failed on \"test.plt\": exit status " + std::to_string(c.status));
        }
    }
}

TEST(GnuplotRunnerTest, RunForStatusPassesTheRunnersStatusOnAndLogsLikeRun)
{
    // The same four outcomes as for run, but here the number itself must come back, -1 included.
    for (int status : {0, 1, 127, -1}) {
        RecordingGnuplot gnuplot(status);
        ScopedGnuplotRunner scope(&gnuplot);
        LogRecorder log;
        EXPECT_EQ(GnuplotRunner::runForStatus("plot.plt"), status);
        EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"plot.plt"});
        EXPECT_EQ(log.count(KRV::Warning), status == 0 ? 0 : 1) << status;
    }
}

TEST(GnuplotRunnerTest, InstallReturnsThePreviousRunnerAndScopesNest)
{
    RecordingGnuplot outer;
    RecordingGnuplot inner;
    {
        ScopedGnuplotRunner outerScope(&outer);
        {
            ScopedGnuplotRunner innerScope(&inner);
            // The innermost scope wins, so only inner records this script.
            GnuplotRunner::run("a.plt");
        }
        GnuplotRunner::run("b.plt");
    }
    EXPECT_EQ(inner.scripts, std::vector<std::string>{"a.plt"});
    EXPECT_EQ(outer.scripts, std::vector<std::string>{"b.plt"});
    // With every scope left, the real command is back: installing a double now returns it.
    RecordingGnuplot probe;
    // Installing is also the way to learn which runner was active, since the call hands back the
    // one it replaces.
    GnuplotRunner* previous = GnuplotRunner::install(&probe);
    EXPECT_NE(previous, &outer);
    EXPECT_NE(previous, &inner);
    // Puts the earlier runner back, so that no pointer to the local probe outlives this test.
    EXPECT_EQ(GnuplotRunner::install(previous), &probe);
}

TEST(GnuplotRunnerTest, RealGnuplotDrawsTheScriptsPictureInTheWorkingDirectory)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    dir.write("picture.plt", "set terminal png size 200,100\nset output \"picture.png\"\nplot x\n");
    // The script names its output without a directory, so the picture lands wherever gnuplot is
    // started.
    ScopedWorkingDirectory cwd(dir.path());
    LogRecorder log;
    EXPECT_TRUE(GnuplotRunner::run("picture.plt"));
    EXPECT_TRUE(log.entries.empty());
    ASSERT_TRUE(std::filesystem::exists(dir.file("picture.png")));
    EXPECT_GT(std::filesystem::file_size(dir.file("picture.png")), 0u);
}

TEST(GnuplotRunnerTest, RealGnuplotFailureIsReportedWithItsExitStatus)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    dir.write("broken.plt", "this is not a gnuplot command\n");
    ScopedWorkingDirectory cwd(dir.path());
    LogRecorder log;
    EXPECT_FALSE(GnuplotRunner::run("broken.plt"));
    // The number is left open because gnuplot chooses it; the next check only rules out 0.
    EXPECT_TRUE(log.contains("gnuplot failed on \"broken.plt\": exit status ", KRV::Warning));
    EXPECT_FALSE(log.contains("exit status 0", KRV::Warning));
}

TEST(GnuplotRunnerTest, RealGnuplotStartedRunsOnWithoutWaitingAndAnAbandonedRunIsEnded)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    // The pause comes before the output is opened, which keeps gnuplot busy for a second and
    // leaves no picture if it is ended in that time.
    const auto script = [](const char* picture) {
        return std::string("pause 1\nset terminal png size 200,100\nset output \"") + picture + "\"\nplot x\n";
    };
    dir.write("late.plt", script("late.png"));
    ScopedWorkingDirectory cwd(dir.path());
    LogRecorder log;

    std::unique_ptr<GnuplotRun> run = GnuplotRunner::startRun("late.plt");
    // -7 is no status expected here, so a later 0 must have been written by the call.
    int status = -7;
    EXPECT_FALSE(run->finished(&status)) << "start waited for gnuplot";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    // The run is asked before the clock is read, so ended holds the latest answer when the loop
    // stops. The 60 second limit keeps a hung gnuplot from blocking the test.
    while (!(ended = run->finished(&status)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("late.png")));
    // Asked again, the run says the same.
    status = -7;
    EXPECT_TRUE(run->finished(&status));
    EXPECT_EQ(status, 0);

    // A run deleted before its end (its window closed) ends gnuplot, not only the shell that started
    // it: nothing is drawn later. The run is deleted only once gnuplot itself runs (it has written
    // the file that says so), and the picture is looked for well after the script's pause.
    dir.write("abandoned.plt", "set print \"running.txt\"\nprint \"running\"\nunset print\n" + script("abandoned.png"));
    std::unique_ptr<GnuplotRun> abandoned = GnuplotRunner::startRun("abandoned.plt");
    const auto startDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir.file("running.txt")) && std::chrono::steady_clock::now() < startDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(dir.file("running.txt"))) << "gnuplot did not start";
    // This falls within the script's one second pause, which starts just after running.txt is
    // written.
    abandoned.reset();
    // Four seconds against a pause of one leave a surviving gnuplot about three to draw its
    // picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_FALSE(std::filesystem::exists(dir.file("abandoned.png"))) << "gnuplot ran on and drew its picture";
    EXPECT_TRUE(log.entries.empty());
}

TEST(GnuplotRunnerTest, ARunnerOfItsOwnIsStartedThroughItsExecuteAndHasEndedAtOnce)
{
    // -1 must arrive as the status of an ended run, not be taken for one still going: the return
    // value alone tells the two apart.
    for (int status : {0, 1, -1}) {
        RecordingGnuplot gnuplot(status);
        ScopedGnuplotRunner scope(&gnuplot);
        std::unique_ptr<GnuplotRun> run = GnuplotRunner::startRun("plot.plt");
        int reported = -7;
        // Asked once without polling, as the double has no process to wait for.
        EXPECT_TRUE(run->finished(&reported));
        EXPECT_EQ(reported, status);
        EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"plot.plt"});
    }
}

}  // namespace
