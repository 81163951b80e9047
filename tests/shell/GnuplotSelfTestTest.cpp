// The start-up gnuplot check against fake gnuplot programs on PATH: it passes only when gnuplot
// exits 0 and leaves a picture that loads, works in a private folder that it removes, and never
// touches the start folder.
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FolderContents.h"
#include "ScopedEnvironment.h"
#include "shell/GnuplotSelfTest.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// Replaces the folders and programs that gnuplotSelfTest() meets, so that each outcome has one
// known cause. Each row of a table holds the shell commands of a fake gnuplot, the expected result
// and the log line of a failure. The fixture prepares scratch folders and environment variables,
// then the parameterised test installs the fake, runs the check and inspects the folders, the log
// and the recorded script. Separate tests cover the exit status in the log, an unusable temporary
// folder and the installed gnuplot. Environment and working directory belong to the whole process,
// so they must be set before the check is called.
struct FakeGnuplot {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Shell commands run by the fake after it has kept a copy of the script; empty: no gnuplot on PATH.
    const char* action;
    bool passes;
    // A log line the failure must leave (type and text); none for a pass.
    KRV::MessageType failureType;
    // Read only when passes is false; the empty text of the passing row is not looked up.
    const char* failureLine;
};

// The first two rows draw the same good picture and differ only in the exit status; the third and
// fourth exit 0 and differ only in the picture, so each condition is tested alone. The commands
// name /bin/cp and /bin/head in full because PATH leads only to the fake. The corrupt picture
// keeps 40 bytes: the 8-byte PNG signature, the 25-byte header chunk and 7 bytes of the chunk
// after it.
const FakeGnuplot kFakes[] = {
    {"DrawsAPicture", "/bin/cp \"$FIXTURE/good.png\" test.png; exit 0", true, KRV::Normal, ""},
    {"ExitsWithStatusOne", "/bin/cp \"$FIXTURE/good.png\" test.png; exit 1", false, KRV::Warning,
     "No gnuplot available. Please install gnuplot."},
    {"DrawsNoPicture", "exit 0", false, KRV::Debug, "Error during loading the picture."},
    {"DrawsACorruptPicture", "/bin/head -c 40 \"$FIXTURE/good.png\" > test.png; exit 0", false, KRV::Debug,
     "Error during loading the picture."},
    {"IsNotInstalled", "", false, KRV::Warning, "No gnuplot available. Please install gnuplot."},
};

class GnuplotSelfTest : public ::testing::TestWithParam<FakeGnuplot> {
protected:
    // Runs before each row on a new fixture; a fatal failure here keeps the test body from
    // running.
    void SetUp() override
    {
        std::filesystem::create_directories(bin.file("bin"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(fixture.file("good.png")), "PNG"));
        environment.set("FIXTURE", fixture.path());
        environment.set("RECORD", record.path());
        environment.set("TMPDIR", tmp.path());
        // Only the fake is found: the real gnuplot lives in /usr/bin.
        environment.set("PATH", bin.file("bin"));
    }

    // The script first copies its first argument into the record folder, because the check's own
    // folder is gone by the time the test looks. The action follows and its exit decides the
    // status the caller sees; its relative test.png lands in the folder the fake was started in.
    void installFake(const std::string& action)
    {
        const std::string script = "#!/bin/sh\n/bin/cp \"$1\" \"$RECORD/script.plt\"\n" + action + "\n";
        const std::string name = bin.write("bin/gnuplot", script);
        // A newly written file is not executable, and the shell could not start it as gnuplot.
        std::filesystem::permissions(name, std::filesystem::perms::owner_all);
    }

    ScratchDir bin, fixture, record, tmp, start;
    // Declared after the folders, so it is destroyed before the folders that its variables name.
    ScopedEnvironment environment;
};

}  // namespace

TEST_P(GnuplotSelfTest, PassesOnlyOnAPictureAndLeavesNothingBehind)
{
    const FakeGnuplot& fake = GetParam();
    // The row with an empty action leaves the bin folder empty, so the shell's search for gnuplot
    // fails.
    if (*fake.action)
        installFake(fake.action);
    // A user's own files of the test's names in the start folder.
    start.write("test.png", "the user's picture");
    start.write("test.plt", "the user's script");
    // From here a relative path means the start folder, so a check that wrote its files without
    // changing folder would overwrite the two above.
    const ScopedWorkingDirectory inStart(start.path());
    LogRecorder log;

    EXPECT_EQ(gnuplotSelfTest(), fake.passes);

    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(start.path()));
    EXPECT_EQ(ScratchDir::read(start.file("test.png")), "the user's picture");
    EXPECT_EQ(ScratchDir::read(start.file("test.plt")), "the user's script");
    EXPECT_EQ(folderEntries(start.path()), (std::set<std::string>{"test.plt", "test.png"}));
    EXPECT_TRUE(folderEntries(tmp.path()).empty()) << "the private folder was not removed";
    // Expected for every row, also where no gnuplot can be found.
    EXPECT_TRUE(log.contains("command to execute is: \ngnuplot test.plt\n", KRV::Debug));
    if (*fake.action) {
        EXPECT_EQ(ScratchDir::read(record.file("script.plt")), "set output \"test.png\"\nset terminal png\ntest \n");
    }
    if (fake.passes) {
        EXPECT_EQ(log.count(KRV::Warning), 0);
        EXPECT_EQ(log.count(KRV::Error), 0);
    } else {
        EXPECT_TRUE(log.contains(fake.failureLine, fake.failureType)) << fake.failureLine;
    }
}

INSTANTIATE_TEST_SUITE_P(FakeGnuplots, GnuplotSelfTest, ::testing::ValuesIn(kFakes),
                         [](const ::testing::TestParamInfo<FakeGnuplot>& info) { return info.param.name; });

TEST(GnuplotSelfTestFailures, AFailedRunLogsItsExitStatusBeforeTheAdvice)
{
    ScratchDir bin, tmp;
    ScopedEnvironment environment;
    environment.set("TMPDIR", tmp.path());
    environment.set("PATH", bin.path());  // no gnuplot at all: the shell answers 127
    LogRecorder log;

    EXPECT_FALSE(gnuplotSelfTest());

    // Guards the index below: with fewer than two entries, size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(log.entries.size(), 2u);
    const LogRecorder::Entry& status = log.entries[log.entries.size() - 2];
    EXPECT_EQ(status.type, KRV::Warning);
    EXPECT_NE(status.text.find("exit status 127"), std::string::npos) << status.text;
    EXPECT_EQ(log.entries.back().text, "No gnuplot available. Please install gnuplot.");
}

TEST(GnuplotSelfTestFailures, AnUnwritableTemporaryFolderFailsWithTheScriptLine)
{
    ScratchDir parent;
    ScopedEnvironment environment;
    environment.set("TMPDIR", parent.file("missing"));
    LogRecorder log;
    const std::string before = std::filesystem::current_path().string();

    ::testing::internal::CaptureStdout();
    // Kept in a variable so that the capture ends before an expectation can print; the script
    // error is looked for on standard output, not in the log.
    const bool passed = gnuplotSelfTest();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(passed);
    EXPECT_NE(out.find("Error: writing to test.plt file!!!\n"), std::string::npos) << out;
    EXPECT_TRUE(log.entries.empty()) << "gnuplot must not run without its script";
    EXPECT_EQ(std::filesystem::current_path().string(), before);
}

#if KRV_GNUPLOT_FOUND
// PATH stays as it is, so that the real program is found; only the temporary folder is redirected,
// to see that it is left empty.
TEST(GnuplotSelfTestFailures, TheInstalledGnuplotPasses)
{
    ScratchDir tmp;
    ScopedEnvironment environment;
    environment.set("TMPDIR", tmp.path());
    LogRecorder log;

    EXPECT_TRUE(gnuplotSelfTest());
    EXPECT_TRUE(folderEntries(tmp.path()).empty());
}
#endif
