// KRV3D from the outside: started by tools/run.sh as a user starts it, watched and driven through
// the X server with xdotool, under a German locale and a private TMPDIR.
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QScreen>
#include <QSize>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "FolderContents.h"
#include "support/ScratchDir.h"

namespace {

const QString kTitle = QStringLiteral("KRV 3D Analysis 1.3.1 build 2433");
const QString kRunScript = QStringLiteral(KRV_SOURCE_DIR "/tools/run.sh");
const std::string kRunFolder = KRV_BINARY_DIR "/run";

QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The visible windows a process shows, by X window id.
QStringList visibleWindows(qint64 pid, const QString& namePattern = QStringLiteral(".*"))
{
    const QString found =
        xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", namePattern});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

QString windowSize(const QString& window)
{
    const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+x\\d+)"));
    return geometry.match(xdotool({"getwindowgeometry", window})).captured(1);
}

// Gives the window the keyboard focus and sends it the keys; Qt takes shortcuts only in an active
// window, and Xvfb has no window manager to activate one.
void pressKeys(const QString& window, const QString& keys)
{
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--window", window, keys});
    // The window may go away on the press (ctrl+q ends the program), and xdotool then stops before
    // its releases: the keys would stay down on the display the test suites share and repeat into
    // the windows of other tests.
    xdotool({"keyup", keys});
}

// Polls until the condition holds or the time is up; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        QThread::msleep(200);
    }
    return condition();
}

class GuiProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of tools/test.sh";
        // Debian images carry no compiled German locale: build one, as the user's would be.
        const std::string build = "localedef -i de_DE -f UTF-8 '" + locales.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(build.c_str()), 0) << "localedef could not build de_DE.UTF-8";

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(tmp.path()));
        // Without a runtime folder Qt makes one in TMPDIR; that is Qt's, not the program's.
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
        environment.insert("LOCPATH", QString::fromStdString(locales.path()));
        environment.insert("LC_ALL", "de_DE.UTF-8");
        environment.insert("KRV_BUILD_DIR", KRV_BINARY_DIR);
        environment.insert("KRV_JOBS", "2");
        program.setProcessChannelMode(QProcess::MergedChannels);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void start()
    {
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral("bash"), {kRunScript});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // run.sh builds first (nothing to do here) and then becomes the program itself.
    // True once it has ended; waitForFinished alone answers false for a program that already has.
    bool finished(int seconds)
    {
        if (program.state() != QProcess::NotRunning)
            program.waitForFinished(seconds * 1000);
        return program.state() == QProcess::NotRunning;
    }
    std::string output() { return QString::fromLocal8Bit(program.readAll()).toStdString(); }

    ScratchDir tmp, runtime, locales, bin;
    QProcessEnvironment environment;
    QProcess program;
};

std::set<std::string> logFiles()
{
    return folderEntries(kRunFolder + "/log");
}

}  // namespace

TEST_F(GuiProgram, StartsShowsItsMainWindowAndEndsOnCtrlQ)
{
    const std::set<std::string> logsBefore = logFiles();
    start();
    const qint64 pid = program.processId();

    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList found = visibleWindows(pid, "^" + QRegularExpression::escape(kTitle) + "$");
            window = found.isEmpty() ? QString() : found.first();
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(180)));
    ASSERT_FALSE(window.isEmpty()) << "no main window; output:\n" << output();
    // The program takes the X server's screen (the virtual desktop where it is one screen) and leaves
    // 150 pixels of it free each way.
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    const QSize screen = screens.size() == 1 ? screens.first()->virtualSize() : screens.first()->size();
    EXPECT_EQ(windowSize(window).toStdString(),
              std::to_string(screen.width() - 150) + "x" + std::to_string(screen.height() - 150));
    EXPECT_TRUE(waitFor([&] { return visibleWindows(pid) == QStringList{window}; }, std::chrono::seconds(30)))
        << "the splash screen (or another window) is still shown";

    // Other GUI tests share the X server and may take the focus in between: try a few times.
    for (int attempt = 0; attempt < 3 && program.state() != QProcess::NotRunning; ++attempt) {
        pressKeys(window, "ctrl+q");
        finished(10);
    }
    ASSERT_TRUE(finished(10)) << "Ctrl+Q did not end the program";
    const std::string out = output();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << out;

    std::set<std::string> added;
    for (const std::string& name : logFiles())
        if (!logsBefore.count(name))
            added.insert(name);
    ASSERT_EQ(added.size(), 2u) << "expected one log and one debug file in run/log";
    const std::string stem = added.begin()->substr(0, added.begin()->rfind('.'));
    EXPECT_EQ(stem.rfind("log_KRV3D_run_", 0), 0u) << stem;
    EXPECT_EQ(added, (std::set<std::string>{stem + ".debug", stem + ".log"}));
    EXPECT_EQ(folderEntries(tmp.path()), std::set<std::string>()) << "the run left files in TMPDIR";
    // The German locale reached the program, and numbers are still written with a point.
    EXPECT_NE(out.find("LOCALE decimalPoint: ,"), std::string::npos) << out;
    EXPECT_NE(out.find("Bildschirm: " + std::to_string(screen.width()) + " x " + std::to_string(screen.height())),
              std::string::npos)
        << out;
}

TEST_F(GuiProgram, WithoutADisplayRunSaysSoAndFails)
{
    environment.remove("DISPLAY");
    start();
    ASSERT_TRUE(finished(180));
    const std::string out = output();
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
}

TEST_F(GuiProgram, AFailingGnuplotShowsItsBoxAndNoMainWindow)
{
    const std::string fake = bin.write("gnuplot", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    environment.insert("PATH", QString::fromStdString(bin.path()) + ":" + environment.value("PATH"));
    start();
    const qint64 pid = program.processId();

    QString box;
    bool mainWindowSeen = false;
    ASSERT_TRUE(waitFor(
        [&] {
            mainWindowSeen = mainWindowSeen || !visibleWindows(pid, "^" + QRegularExpression::escape(kTitle) + "$").isEmpty();
            const QStringList found = visibleWindows(pid, "^Gnuplot$");
            box = found.isEmpty() ? QString() : found.first();
            return !box.isEmpty() || program.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(180)));
    ASSERT_FALSE(box.isEmpty()) << "no \"Gnuplot\" box; output:\n" << output();

    for (int attempt = 0; attempt < 3 && program.state() != QProcess::NotRunning; ++attempt) {
        pressKeys(box, "Return");
        finished(10);
    }
    ASSERT_TRUE(finished(10)) << "Return did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(mainWindowSeen);
    EXPECT_EQ(folderEntries(tmp.path()), std::set<std::string>()) << "the run left files in TMPDIR";
}
