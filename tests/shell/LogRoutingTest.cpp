// Log routing: the settings, the observer, the controller's five outputs and the log window.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/KRV3dSettings.h"
#include "shell/KRVLogWindow.h"
#include "shell/KRVLoggerObserverInstance.h"
#include "shell/KRVMessageController.h"
#include "shell/LogText.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {
// Each line gets its own line end, the last one too, so {"a", "b"} gives "a\nb\n" as in a log
// file. An empty list gives an empty text, which stands for an output that received nothing.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Undoes joinLines. Empty lines in the middle are kept, but a final line end opens no further
// line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Qt warnings of the set-up, collected while the catcher lives.
class QtWarnings {
public:
    // Installing a handler returns the one before it, which the destructor puts back. Catchers
    // that overlap must therefore end in reverse order of their creation.
    QtWarnings() { m_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    // The handler is a plain function without an object, so the texts live in a static list shared
    // by all catchers. They outlast the catcher and stay until someone clears them.
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Only warnings are collected. Other messages are dropped while the catcher lives, as
        // nothing is passed on to the previous handler.
        if (type == QtWarningMsg)
            texts().push_back(text.toStdString());
    }
    QtMessageHandler m_previous;
};

// A start folder of its own (with or without log/), the settings, the controller and a window.
class LoggingRig {
public:
    explicit LoggingRig(bool withLogFolder = true, const std::function<void(const ScratchDir&, KRV3dSettings&)>&
                                                         beforeController = nullptr)
        : m_cwd(m_start.path())
    {
        // The folder has to exist before the controller is built, because the controller looks for
        // it and opens its files during construction.
        if (withLogFolder)
            std::filesystem::create_directory(m_start.file("log"));
        KRVLogger::getInstance();  // its own construction lines are not the controller's
        // GoogleTest allows only one capture of standard output at a time, so the settings' lines
        // are captured and discarded before the controller's capture starts.
        testing::internal::CaptureStdout();
        settings = std::make_unique<KRV3dSettings>();
        testing::internal::GetCapturedStdout();
        // Called between the two constructions: the settings already hold the generated file
        // names, and the controller has not opened the files yet. This is the moment to put an
        // obstacle in their place.
        if (beforeController)
            beforeController(m_start, *settings);
        // The list is static and may hold warnings of an earlier rig.
        QtWarnings::texts().clear();
        testing::internal::CaptureStdout();
        {
            // This catcher covers only the controller's construction. A test that expects warnings
            // later needs one of its own.
            QtWarnings catcher;
            controller = std::make_unique<KRVMessageController>(settings.get(), nullptr);
        }
        setUpOutput = testing::internal::GetCapturedStdout();
        // The window is attached after the set-up, so only messages logged from here on can appear
        // in it.
        controller->setLogWindow(&window);
    }
    ~LoggingRig()
    {
        // The destructors print as well. Because this starts a capture, a test must not leave its
        // own capture open when the rig goes.
        testing::internal::CaptureStdout();
        // The controller was given a plain pointer to the settings, so it is released first. The
        // window is a member and lives until this body has ended.
        controller.reset();
        settings.reset();
        testing::internal::GetCapturedStdout();
    }

    std::string logFile() const { return ScratchDir::read(m_start.file("log/" + settings->logFileName)); }
    std::string debugFile() const { return ScratchDir::read(m_start.file("log/" + settings->debugLogFileName)); }
    bool logFolderHasFiles() const
    {
        // is_empty throws for a path that does not exist, so existence is tested first.
        const std::string folder = m_start.file("log");
        return std::filesystem::exists(folder) && !std::filesystem::is_empty(folder);
    }
    // Runs the logging and returns what reached the console.
    std::string console(const std::function<void()>& logging)
    {
        // The function passed in must not capture standard output itself, since captures cannot be
        // nested.
        testing::internal::CaptureStdout();
        logging();
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> windowLines() const
    {
        // Each message ends with a line break, which leaves an empty line at the end of the
        // window's text. The loop removes it, but it also removes empty messages logged last, so a
        // test about empty messages needs a further text after them.
        std::vector<std::string> lines = splitLines(window.toPlainText().toStdString());
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
    const ScratchDir& start() const { return m_start; }

    std::unique_ptr<KRV3dSettings> settings;
    std::unique_ptr<KRVMessageController> controller;
    KRVLogWindow window;
    std::string setUpOutput;

private:
    // The folder is declared before the working directory that uses its path. Destruction runs the
    // other way round, so the old working directory is restored before the folder is released.
    ScratchDir m_start;
    ScopedWorkingDirectory m_cwd;
};

const std::vector<std::string> kPlainLines = {
    "----------- Test all log message ----------------",
    "test without type",
    "test KRV::Normal",
    "test KRV::Important",
    "test KRV::Warning",
    "test KRV::Critical",
    "test KRV::Error",
    "----------- END Test all log message ----------------",
};

// What testAllLogMessage writes in the log file, each text behind its type's prefix.
const std::vector<std::string> kLogFileLines = [] {
    // The prefixes pair with kPlainLines by position, eight of each, so a line added there needs
    // one here. The second shows that a message logged without a type counts as Normal.
    const char* prefixes[] = {"NORMAL: ",   "NORMAL: ",   "NORMAL: ", "IMPORTANT: ",
                              "WARNING: ",  "CRITICAL: ", "ERROR: ",  "NORMAL: "};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kPlainLines.size(); ++i)
        lines.push_back(prefixes[i] + kPlainLines[i]);
    return lines;
}();

// Every line before the footer, then the Debug lines, then the footer.
std::vector<std::string> beforeFooter(const std::vector<std::string>& lines, const std::vector<std::string>& debug)
{
    // The last line is taken as the footer, so the list must not be empty. Eight lines and six
    // Debug lines give fourteen, with the END line still last.
    std::vector<std::string> merged(lines.begin(), lines.end() - 1);
    merged.insert(merged.end(), debug.begin(), debug.end());
    merged.push_back(lines.back());
    return merged;
}

// A Debug message without a debug type appears as Information. These lines do not depend on the
// console mask: the case with mask 0 expects the same debug file.
const std::vector<std::string> kDebugFileLines = beforeFooter(
    kLogFileLines, {
                       "DEBUG:Information: test KRV::Debug",
                       "DEBUG:ObjectControl: test KRV::Debug , KRV::ObjectControl",
                       "DEBUG:MethodControl: test KRV::Debug , KRV::MethodControl",
                       "DEBUG:Test_misc: test KRV::Debug , KRV::Test_misc",
                       "DEBUG:Gui_Interaction: test KRV::Debug , KRV::Gui_Interaction",
                       "DEBUG:Information: test KRV::Debug , KRV::Information",
                   });

// The mask 19 lets ObjectControl, MethodControl and Gui_Interaction through.
const std::vector<std::string> kConsoleLines = beforeFooter(kPlainLines, {
                                                                             "test KRV::Debug , KRV::ObjectControl",
                                                                             "test KRV::Debug , KRV::MethodControl",
                                                                             "test KRV::Debug , KRV::Gui_Interaction",
                                                                         });

struct BoxStep {
    QMessageBox::Icon icon;
    const char* title;
    const char* text;
};

struct RoutingCase {
    const char* name;
    bool logFolder;
    // Changes the settings after the controller exists; null leaves the defaults.
    std::function<void(KRV3dSettings&)> change;
    // The boxes in the order in which they must open.
    std::vector<BoxStep> boxes;
    std::vector<std::string> window;
    std::vector<std::string> logFile;    // empty: no file at all
    std::vector<std::string> debugFile;  // empty: no file at all
    std::vector<std::string> console;
};

// Drops each line that contains the part. With "test KRV::Debug ," these are just the three Debug
// lines of the console, since no other line there has that text with its comma.
std::vector<std::string> without(std::vector<std::string> lines, const std::string& part)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.find(part) == std::string::npos)
            kept.push_back(line);
    }
    return kept;
}
}  // namespace

TEST(LogRouting, AllTestMessagesReachEachOutputAsTheSettingsSay)
{
    const BoxStep errorBox{QMessageBox::Critical, "Error", "test KRV::Error"};
    const BoxStep warningBox{QMessageBox::Information, "Warning", "test KRV::Warning"};
    // Two dependencies show in this table. Boxes belong to the window output: with it off, neither
    // the error box nor an enabled warning box opens. The mask acts on the console only, so mask 0
    // leaves the window and both files unchanged. Where both boxes open, the warning comes first
    // because it is logged first.
    const std::vector<RoutingCase> cases = {
        {"defaults", true, nullptr, {errorBox}, kPlainLines, kLogFileLines, kDebugFileLines, kConsoleLines},
        {"debug mask 0", true, [](KRV3dSettings& s) { s.debugTypeMask = 0; }, {errorBox}, kPlainLines,
         kLogFileLines, kDebugFileLines, without(kConsoleLines, "test KRV::Debug ,")},
        {"window output off", true, [](KRV3dSettings& s) { s.logToWindow = false; }, {}, {}, kLogFileLines,
         kDebugFileLines, kConsoleLines},
        {"warning box on", true, [](KRV3dSettings& s) { s.warningAsMessageBox = true; }, {warningBox, errorBox},
         kPlainLines, kLogFileLines, kDebugFileLines, kConsoleLines},
        {"warning box on, window off", true,
         [](KRV3dSettings& s) {
             s.warningAsMessageBox = true;
             s.logToWindow = false;
         },
         {}, {}, kLogFileLines, kDebugFileLines, kConsoleLines},
        {"files and console off", true,
         [](KRV3dSettings& s) {
             s.logToFile = false;
             s.logToDebugFile = false;
             s.logToConsole = false;
         },
         {errorBox}, kPlainLines, {}, {}, {}},
        {"no log folder", false, nullptr, {errorBox}, kPlainLines, {}, {}, kConsoleLines},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is built with default settings and changed afterwards, so each case also
        // requires the controller to read the settings at every message and not to keep a copy
        // from its construction.
        LoggingRig rig(c.logFolder);
        if (c.change)
            c.change(*rig.settings);
        ScriptedPrompts prompts;
        // A message box blocks until it is answered, so the answers must be in place before
        // anything is logged.
        for (const BoxStep& box : c.boxes)
            prompts.expectMessage(box.icon, box.title);

        const std::string console = rig.console([] { KRVLogger::getInstance()->testAllLogMessage(); });

        // Has to stop the test on failure, because the loop below indexes the records by the
        // number of expected boxes.
        ASSERT_EQ(prompts.records().size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const ScriptedPrompts::Record& record = prompts.records()[i];
            EXPECT_EQ(record.text, c.boxes[i].text);
            EXPECT_EQ(record.parent, &rig.window) << "no window is active: over the log's window";
            EXPECT_EQ(record.buttons, QMessageBox::Ok);
        }
        EXPECT_EQ(rig.windowLines(), c.window);
        // The files are opened during construction, before the case changes its settings, so an
        // output switched off later must have no content. Without the log folder, no file may have
        // been made at all.
        if (c.logFile.empty()) {
            if (!c.logFolder)
                EXPECT_FALSE(rig.logFolderHasFiles());
            else
                EXPECT_EQ(rig.logFile(), "");
        } else {
            EXPECT_EQ(rig.logFile(), joinLines(c.logFile));
        }
        if (!c.debugFile.empty()) {
            EXPECT_EQ(rig.debugFile(), joinLines(c.debugFile));
        } else if (c.logFolder) {
            EXPECT_EQ(rig.debugFile(), "");
        }
        EXPECT_EQ(console, joinLines(c.console));
    }
}

// The boxes open over the window the user works in, which Qt centres them on; the controller itself
// is never shown.
TEST(LogRouting, ErrorAndWarningBoxesOpenOverTheActiveWindow)
{
    LoggingRig rig;
    // Warning boxes are off by default, so without this only the error would open one.
    rig.settings->warningAsMessageBox = true;
    QWidget working;
    working.setWindowTitle("working");
    working.resize(300, 200);
    working.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&working));
    QApplication::setActiveWindow(&working);
    // Without an active window the boxes would fall back to the log window as parent, and the
    // checks at the end would fail for a reason that has nothing to do with the controller.
    ASSERT_EQ(QApplication::activeWindow(), &working);
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Critical, "Error");
    prompts.expectMessage(QMessageBox::Information, "Warning");
    rig.console([] {
        // Here the error is logged before the warning, so the scripted boxes stand in the opposite
        // order to those of the routing cases.
        KRVLogger::getInstance()->log("an error", KRV::Error, KRV::Information);
        KRVLogger::getInstance()->log("a warning", KRV::Warning, KRV::Information);
    });
    ASSERT_EQ(prompts.records().size(), 2u);
    for (const ScriptedPrompts::Record& record : prompts.records())
        EXPECT_EQ(record.parent, &working) << record.title.toStdString();
}

TEST(LogRouting, MissingLogFolderIsReportedAndSwitchesTheLogFileOff)
{
    LoggingRig rig(false);
    EXPECT_FALSE(rig.settings->logToFile);
    EXPECT_TRUE(rig.settings->logToDebugFile);  // only its lines are dropped
    // The missing folder gives one warning in total, not one for each of the two files.
    EXPECT_EQ(QtWarnings::texts(), std::vector<std::string>{"ERROR: Cannot find the \"/log\" directory"});
    // The nesting records the order of construction: the observer is created inside setUpLogging,
    // which itself runs inside the controller's constructor.
    EXPECT_EQ(rig.setUpOutput,
              "  >> constructor KRVMessageController\n"
              "   >> KRVMessageController::setUpLogging()\n"
              "  >> constructor KRVLoggerObserverInstance\n"
              "  << KRVMessageController::setUpLogging()\n"
              "  << constructor KRVMessageController\n");
    EXPECT_FALSE(std::filesystem::exists(rig.start().file("log")));
}

TEST(LogRouting, FilesThatCannotBeCreatedAreReportedAndSwitchedOff)
{
    // A folder in the file's place cannot be opened for writing, also not by root.
    LoggingRig rig(true, [](const ScratchDir& start, KRV3dSettings& settings) {
        std::filesystem::create_directory(start.file("log/" + settings.logFileName));
        std::filesystem::create_directory(start.file("log/" + settings.debugLogFileName));
    });
    // Unlike with a missing folder, both file outputs are switched off here, each with a warning
    // that names its own file.
    EXPECT_FALSE(rig.settings->logToFile);
    EXPECT_FALSE(rig.settings->logToDebugFile);
    ASSERT_EQ(QtWarnings::texts().size(), 2u);
    EXPECT_EQ(QtWarnings::texts()[0], "ERROR: Cannot create the logfile log/" + rig.settings->logFileName);
    EXPECT_EQ(QtWarnings::texts()[1], "ERROR: Cannot create the debug logfile log/" + rig.settings->debugLogFileName);

    ScriptedPrompts prompts;
    // Losing both files must not stop the message on its way to the console and the window.
    const std::string console = rig.console([] { KRVLogger::getInstance()->log("still routed"); });
    EXPECT_EQ(console, "still routed\n");
    EXPECT_EQ(rig.windowLines(), std::vector<std::string>{"still routed"});
    // Switching the output on again writes nowhere: the files never opened.
    rig.settings->logToFile = true;
    rig.console([] { KRVLogger::getInstance()->log("again"); });
    // The folder in the file's place must survive, so switching the output on again neither
    // replaced it nor wrote over it.
    EXPECT_TRUE(std::filesystem::is_directory(rig.start().file("log/" + rig.settings->logFileName)));
}

TEST(LogRouting, FileThatCannotBeWrittenIsReportedOnceAndSwitchedOff)
{
    // A full disk: every write to /dev/full fails.
    LoggingRig rig(true, [](const ScratchDir& start, KRV3dSettings& settings) {
        // The link lets the opening succeed and moves the failure to the first write, which the
        // controller can notice only while logging.
        std::filesystem::create_symlink("/dev/full", start.file("log/" + settings.logFileName));
    });
    // Confirms that the set-up itself went through. Otherwise the output would already be off and
    // the test would prove nothing about writing.
    ASSERT_TRUE(rig.settings->logToFile);
    ScriptedPrompts prompts;
    QtWarnings::texts().clear();
    // The rig's own catcher ended with the construction, so a new one is needed for warnings
    // raised while logging.
    QtWarnings catcher;
    rig.console([] {
        // Two messages but only one expected warning: the first failure switches the output off,
        // so the second message does not try the file again.
        KRVLogger::getInstance()->log("first");
        KRVLogger::getInstance()->log("second");
    });
    EXPECT_FALSE(rig.settings->logToFile);
    EXPECT_EQ(QtWarnings::texts(),
              std::vector<std::string>{"ERROR: Cannot write the logfile log/" + rig.settings->logFileName});
    EXPECT_EQ(rig.debugFile(), "NORMAL: first\nNORMAL: second\n");  // the other file goes on
    EXPECT_EQ(rig.windowLines(), (std::vector<std::string>{"first", "second"}));
}

TEST(LogRouting, SettingUpAgainKeepsOneObserverAndReopensTheFiles)
{
    LoggingRig rig;
    ScriptedPrompts prompts;
    rig.console([] { KRVLogger::getInstance()->log("before"); });
    // Run through the console helper only to swallow the lines the set-up prints.
    rig.console([&rig] { rig.controller->setUpLogging(); });
    rig.console([] { KRVLogger::getInstance()->log("after"); });
    // A second observer left registered beside the first would show "after" twice.
    EXPECT_EQ(rig.windowLines(), (std::vector<std::string>{"before", "after"}));  // routed once each
    EXPECT_EQ(rig.logFile(), "NORMAL: after\n");  // truncated by the second opening
}

TEST(LogRouting, UnknownTypesAreWrittenBehindTheirShouldNotHappenPrefixes)
{
    LoggingRig rig;
    ScriptedPrompts prompts;
    const std::string console = rig.console([] {
        // The type lies outside the enum's names. Such a message still reaches every output; only
        // the prefixes in the two files change.
        KRVLogger::getInstance()->log("seven", static_cast<KRV::MessageType>(7), KRV::Information);
        KRVLogger::getInstance()->log("nine", KRV::Debug, static_cast<KRV::DebugMessageType>(9));
        // LoopControl is expected in no output at all: its bit, value 4, is not in the mask 19,
        // and the debug file below does not list it either.
        KRVLogger::getInstance()->log("loop", KRV::Debug, KRV::LoopControl);
    });
    EXPECT_EQ(rig.windowLines(), std::vector<std::string>{"seven"});
    EXPECT_EQ(rig.logFile(), "TYPE UNKOWN - SHOULD NOT HAPPEN: seven\n");
    EXPECT_EQ(rig.debugFile(),
              "MESSAGE TYPE UNKOWN - SHOULD NOT HAPPEN: seven\n"
              "UNKOWN KRV::DebugMessageType - SHOULD NOT HAPPEN: nine\n");
    // Type 9 stands for the bit 512, and 19 & 512 is 0. Seven is no Debug message, so the mask
    // does not apply to it.
    EXPECT_EQ(console, "seven\n");  // debug type 9 has no bit in the mask

    rig.settings->debugTypeMask = -1;  // every bit, also 9
    EXPECT_EQ(rig.console([] { KRVLogger::getInstance()->log("nine", KRV::Debug, static_cast<KRV::DebugMessageType>(9)); }),
              "nine\n");
}

TEST(LogRouting, TextsKeepTheirCharactersInWindowFilesAndConsole)
{
    LoggingRig rig;
    ScriptedPrompts prompts;
    // The single byte \xb0 is not valid UTF-8, so the text is read as Latin-1, where it is the
    // degree sign. Everywhere it is written out again it becomes the two bytes \xc2\xb0.
    const std::string latin1Degree = "tilt 60\xb0";
    const std::string utf8Path = "/data/M\xc3\xbcller/sample.mrc";
    const std::string longText(5000, 'x');
    const std::string console = rig.console([&] {
        KRVLogger::getInstance()->log("a<b & c");
        KRVLogger::getInstance()->log("<<x>> \"q\"");
        // In the file only the first line of a message gets the prefix; the second follows bare.
        KRVLogger::getInstance()->log("line one\nline two", KRV::Important);
        KRVLogger::getInstance()->log("");
        KRVLogger::getInstance()->log(latin1Degree);
        KRVLogger::getInstance()->log(utf8Path);
        KRVLogger::getInstance()->log(longText);
        // Logged last for two reasons: the empty message before it is not trimmed from the
        // window's lines, and its format shows whether markup from earlier messages leaked.
        KRVLogger::getInstance()->log("after");
    });
    // Eight messages give nine window lines, because the one with a line break fills two. The
    // empty message keeps a line of its own.
    const std::vector<std::string> shown = {
        "a<b & c", "<<x>> \"q\"", "line one", "line two", "", "tilt 60\xc2\xb0", utf8Path, longText, "after",
    };
    EXPECT_EQ(rig.windowLines(), shown);
    EXPECT_EQ(rig.logFile(), "NORMAL: a<b & c\n"
                             "NORMAL: <<x>> \"q\"\n"
                             "IMPORTANT: line one\nline two\n"
                             "NORMAL: \n"
                             "NORMAL: tilt 60\xc2\xb0\n"
                             "NORMAL: " + utf8Path + "\n"
                             "NORMAL: " + longText + "\n"
                             "NORMAL: after\n");
    EXPECT_EQ(console, "a<b & c\n<<x>> \"q\"\nline one\nline two\n\ntilt 60\xc2\xb0\n" + utf8Path + "\n" + longText +
                           "\nafter\n");

    // An unescaped "<b" would have made everything after it bold.
    QTextCursor found = rig.window.document()->find("after");
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.charFormat().fontWeight(), QFont::Normal);
    // The Important message earlier is underlined, and its underline must end with that message.
    EXPECT_FALSE(found.charFormat().fontUnderline());
}

TEST(LogRouting, MessagesBeforeTheWindowIsSetOpenNoBoxAndAfterTheControllerAreDropped)
{
    auto rig = std::make_unique<LoggingRig>();
    // Takes the rig's window away again, which gives the state between the controller's
    // construction and the first setLogWindow.
    rig->controller->setLogWindow(nullptr);
    ScriptedPrompts prompts;  // no prompt expected
    rig->console([] { KRVLogger::getInstance()->log("early error", KRV::Error); });
    EXPECT_TRUE(prompts.records().empty());
    // Without a window the error opens no box, yet it still reaches the file.
    EXPECT_EQ(rig->logFile(), "ERROR: early error\n");

    const std::string logName = "log/" + rig->settings->logFileName;
    const std::string folder = rig->start().path();
    testing::internal::CaptureStdout();
    // Only the controller goes here; the settings stay. The rig's destructor resets the same
    // pointer again later, which does nothing on an empty unique_ptr.
    rig->controller.reset();
    const std::string teardown = testing::internal::GetCapturedStdout();
    // The observer is destroyed within the controller's destructor, so its line stands between the
    // controller's two.
    EXPECT_EQ(teardown,
              "  >> destructor KRVMessageController\n"
              "  >> destructor KRVLoggerObserverInstance\n"
              "  << destructor KRVMessageController\n");
    // The logger is a singleton and outlives the controller. It must no longer hold the destroyed
    // observer, and the file must keep its old content.
    KRVLogger::getInstance()->log("after the controller", KRV::Error);
    EXPECT_EQ(ScratchDir::read(folder + "/" + logName), "ERROR: early error\n");
}

TEST(LogRouting, ClosedLogWindowIsForgotten)
{
    LoggingRig rig;
    ScriptedPrompts prompts;
    auto* window = new KRVLogWindow();
    // Replaces the rig's own window, so the controller now points to one that the test can delete
    // early.
    rig.controller->setLogWindow(window);
    delete window;  // the dock goes first at shutdown
    // The message must pass by the deleted window and still reach the file. A pointer kept to that
    // window would be used here.
    rig.console([] { KRVLogger::getInstance()->log("no window any more"); });
    EXPECT_EQ(rig.logFile(), "NORMAL: no window any more\n");
}

TEST(LogRouting, ObserverEmitsTheDecodedTextWithBothTypes)
{
    KRVLoggerObserverInstance* observer = nullptr;
    testing::internal::CaptureStdout();
    observer = new KRVLoggerObserverInstance();
    std::vector<std::tuple<QString, KRV::MessageType, KRV::DebugMessageType>> seen;
    // The class has more than one broadcastLog, so qOverload picks the signal that carries a
    // QString.
    QObject::connect(observer,
                     qOverload<const QString&, KRV::MessageType, KRV::DebugMessageType>(
                         &KRVLoggerObserverInstance::broadcastLog),
                     [&seen](const QString& msg, KRV::MessageType t, KRV::DebugMessageType d) {
                         seen.emplace_back(msg, t, d);
                     });
    // The call goes through the base class, as the logger makes it, and must come out as the
    // signal with decoded text.
    KRVLogObserver& asObserver = *observer;
    asObserver.broadcastLog("60\xb0", KRV::Warning, KRV::Test_misc);
    // Deleted while the capture is still open, so that the destructor's line is part of the
    // compared output.
    delete observer;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  >> constructor KRVLoggerObserverInstance\n  >> destructor KRVLoggerObserverInstance\n");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), QString::fromUtf8("60\xc2\xb0"));
    EXPECT_EQ(std::get<1>(seen[0]), KRV::Warning);
    EXPECT_EQ(std::get<2>(seen[0]), KRV::Test_misc);
}

TEST(LogText, ValidUtf8IsUtf8AndEverythingElseLatin1)
{
    struct Case {
        const char* bytes;
        QString expected;
    };
    // The choice is made for the whole text. A \xc3 at the end starts a two-byte sequence that
    // never finishes, so the entire text is read as Latin-1 and the byte becomes a character of
    // its own.
    const std::vector<Case> cases = {
        {"plain ascii", QStringLiteral("plain ascii")},
        {"/data/M\xc3\xbcller.mrc", QString::fromUtf8("/data/M\xc3\xbcller.mrc")},
        {"60\xb0", QString::fromLatin1("60\xb0")},
        {"ends inside a sequence \xc3", QString::fromLatin1("ends inside a sequence \xc3")},
        {"\xe2\x82\xac euro", QString::fromUtf8("\xe2\x82\xac euro")},
        {"", QString("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(logTextToQString(c.bytes), c.expected);
    }
    // QString treats a null and an empty string as equal, so this case needs isNull and cannot
    // stand in the table, where "" gives an empty text.
    EXPECT_TRUE(logTextToQString(nullptr).isNull());
}

TEST(LogWindow, WrapsEachTypeAndScrollsToTheEnd)
{
    struct Case {
        KRV::MessageType type;
        QString html;
    };
    // The text is escaped and then wrapped, and the line break follows the closing tag. Normal and
    // a type outside the enum get no tag at all.
    const std::vector<Case> cases = {
        {KRV::Normal, "a &lt;&lt; b<br>"},
        {KRV::Important, "<u>a &lt;&lt; b</u><br>"},
        {KRV::Critical, "<b>a &lt;&lt; b</b><br>"},
        {KRV::Error, "<font color=\"#FF0000\">a &lt;&lt; b</font><br>"},
        {KRV::Debug, "<i>a &lt;&lt; b</i><br>"},
        {KRV::Warning, "<font color=\"#FF9900\">a &lt;&lt; b</font><br>"},
        {static_cast<KRV::MessageType>(7), "a &lt;&lt; b<br>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KRVLogWindow::messageHtml("a << b", c.type), c.html) << c.type;
    // The line break must be made after the escaping, or its own angle brackets would be escaped
    // and shown as text.
    EXPECT_EQ(KRVLogWindow::messageHtml("x\ny & <z>", KRV::Normal), "x<br>y &amp; &lt;z&gt;<br>");

    KRVLogWindow window;
    EXPECT_TRUE(window.isReadOnly());
    EXPECT_EQ(window.sizeHint(), QSize(200, 60));
    EXPECT_EQ(window.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(window.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // Small enough that forty lines do not fit, so there is something to scroll.
    window.resize(300, 80);
    window.show();
    for (int i = 0; i < 40; ++i)
        window.appendMessage(QString("line %1").arg(i));
    QCoreApplication::processEvents();
    // With nothing to scroll, value and maximum would both be 0 and the next check would pass
    // without meaning.
    EXPECT_GT(window.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(window.verticalScrollBar()->value(), window.verticalScrollBar()->maximum());
}

TEST(LogWindow, ShowsErrorsRedAndWarningsOrange)
{
    KRVLogWindow window;
    window.resize(420, 200);
    window.appendMessage("Ready...");
    window.appendMessage("ERROR: something failed", KRV::Error);
    window.appendMessage("a warning", KRV::Warning);
    window.appendMessage("important", KRV::Important);
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    Screenshot::save(shot, "log-window");
    int red = 0, orange = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            // The comparisons add 0 or 1 for each pixel. Pure red is (255, 0, 0), and #FF9900 is
            // (255, 153, 0), whose green lies between 120 and 180, so no pixel counts for both.
            red += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
            orange += colour.red() > 200 && colour.green() > 120 && colour.green() < 180 && colour.blue() < 60;
        }
    }
    // The edges of letters blend with the background and fall outside the ranges, so a modest
    // minimum is asked for instead of an exact count.
    EXPECT_GT(red, 20);
    EXPECT_GT(orange, 20);
}

TEST(LoggingSettings, DefaultsCarryOneTimeStampInBothNames)
{
    testing::internal::CaptureStdout();
    // Held by pointer so that the destructor can run at a chosen moment, inside the last capture.
    auto owned = std::make_unique<KRV3dSettings>();
    KRV3dSettings& settings = *owned;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(settings.logToWindow);
    EXPECT_TRUE(settings.logToConsole);
    EXPECT_TRUE(settings.logToFile);
    EXPECT_TRUE(settings.logWarnings);
    EXPECT_FALSE(settings.warningAsMessageBox);
    EXPECT_TRUE(settings.logDebug);
    EXPECT_TRUE(settings.logToDebugFile);
    // 19 is 1 + 2 + 16, the bits 0, 1 and 4, which are the three levels printed as 1 in the
    // listing below.
    EXPECT_EQ(settings.debugTypeMask, 19);
    const QRegularExpression name("^log_KRV3D_run_(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)\\.log$");
    const QRegularExpressionMatch match = name.match(QString::fromStdString(settings.getLogFileName()));
    // Must stop the test on failure, since the captured time stamp is used to build the expected
    // name of the debug file.
    ASSERT_TRUE(match.hasMatch()) << settings.logFileName;
    EXPECT_EQ(settings.getDebugLogFileName(), "log_KRV3D_run_" + match.captured(1).toStdString() + ".debug");

    const std::string expected = ">> constructor KRV3dSettings\n"
                                 "\n"
                                 " ###### KRV3dSettings: PRINT #######\n"
                                 " Logging: Ausgabe in LogWindow       : 1\n"
                                 " Logging: Ausgabe in der Konsole     : 1\n"
                                 " Logging: Ausgabe in Logdatei        : 1\n"
                                 " Logging: Prefix der Logdatei        : " +
                                 settings.logFileName +
                                 "\n"
                                 " Logging: Ausgabe Debug aktiviert    : 1\n"
                                 " Logging: Ausgabe Warnungen aktiviert: 1\n"
                                 " Logging: Warnung als Hinweisbox     : 0\n"
                                 " Logging: Aktierung der einzelnen Debug Level: (Gesamtwert 19)\n"
                                 "  Debug Level 0  : 1 ( KRV::ObjectControl )\n"
                                 "  Debug Level 1  : 1 ( KRV::MethodControl )\n"
                                 "  Debug Level 2  : 0 ( KRV::LoopControl )\n"
                                 "  Debug Level 3  : 0 ( KRV::Test_misc )\n"
                                 "  Debug Level 4  : 1 ( KRV::Gui_Interaction )\n"
                                 "  Debug Level 5  : 0 ( KRV::Information )\n"
                                 " ###### KRV3dSettings #######\n"
                                 "\n"
                                 "<< constructor KRV3dSettings\n";
    EXPECT_EQ(printed, expected);

    // Both values are moved away from their defaults first; otherwise setDefaults could do nothing
    // and still pass.
    settings.logToWindow = false;
    settings.debugTypeMask = 0;
    settings.setDefaults();
    EXPECT_TRUE(settings.logToWindow);
    EXPECT_EQ(settings.debugTypeMask, 19);
    testing::internal::CaptureStdout();
    owned.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">> destructor KRV3dSettings\n<< destructor KRV3dSettings\n");
}

TEST(LoggingSettings, MaskHelpers)
{
    // Flag i stands for bit i, so true at 0, 1 and 4 gives 1 + 2 + 16 = 19.
    const bool flags[6] = {true, true, false, false, true, false};
    EXPECT_EQ(KRV3dSettings::boolArrayToMask(flags, 6), 19);
    EXPECT_EQ(KRV3dSettings::boolArrayToMask(flags, 1), 1);
    EXPECT_EQ(KRV3dSettings::boolArrayToMask(flags, 0), 0);
    // A negative count is treated like zero and gives an empty mask.
    EXPECT_EQ(KRV3dSettings::boolArrayToMask(flags, -3), 0);
    bool many[40];
    std::fill(std::begin(many), std::end(many), true);
    // Only the bits 0 to 30 can be set, so flags beyond them are ignored and the result never
    // turns negative.
    EXPECT_EQ(KRV3dSettings::boolArrayToMask(many, 40), 0x7fffffff);

    bool back[8];
    // Filled with true beforehand, so the last two elements show whether anything is written past
    // the count of 6.
    std::fill(std::begin(back), std::end(back), true);
    KRV3dSettings::maskToBoolArray(back, 6, 19);
    EXPECT_EQ(std::vector<bool>(back, back + 8), (std::vector<bool>{true, true, false, false, true, false, true, true}));

    struct BitCase {
        int index;
        int mask;
        bool set;
    };
    // With the mask -1 all 32 bits are set. Index 31 can therefore be read here, although
    // boolArrayToMask does not set it. Indexes below 0 or above 31 give false, as shifting an int
    // by such an amount is undefined.
    for (const BitCase& c : std::vector<BitCase>{
             {0, 19, true}, {2, 19, false}, {4, 19, true}, {-1, -1, false}, {31, -1, true}, {32, -1, false}, {99, -1, false}}) {
        EXPECT_EQ(KRV3dSettings::isBitSet(c.index, c.mask), c.set) << c.index << " of " << c.mask;
    }
    const std::vector<std::string> names = {"KRV::ObjectControl", "KRV::MethodControl", "KRV::LoopControl",
                                            "KRV::Test_misc",     "KRV::Gui_Interaction", "KRV::Information"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(KRV3dSettings::debugTypeName(i), names[i]);
    // The names cover 0 to 5. The neighbours on both sides, 6 and -1, must give the fallback text
    // and not read beyond the list.
    EXPECT_EQ(KRV3dSettings::debugTypeName(6), "SHOULD NOT HAPPEN");
    EXPECT_EQ(KRV3dSettings::debugTypeName(-1), "SHOULD NOT HAPPEN");
}
