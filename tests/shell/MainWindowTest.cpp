// The main window in the test process: its start-up sequence, docks, action states, closing and
// the order of its shutdown, with gnuplot replaced by a fake and every prompt scripted.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FolderContents.h"
#include "ScopedEnvironment.h"
#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/KRVLogWindow.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"
#include "support/CommaDecimalLocale.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// gnuplot as the self-test needs it: draws test.png where it is run. It can also log an Error
// while it runs, as a failing part of the start-up would before the log window exists.
class PictureGnuplot : public GnuplotRunner {
public:
    explicit PictureGnuplot(bool logAnError = false) : m_logAnError(logAnError) {}
    // Returns 0 when the picture was written and 1 when it was not, like a process's exit status.
    // The relative file name puts test.png into whatever folder is current at the time of the
    // call.
    int execute(const std::string& /*scriptName*/) override
    {
        // The logged Error does not change the return value: the picture is still drawn and the
        // run counts as successful.
        if (m_logAnError)
            KRVLogger::getInstance()->log("an early error", KRV::Error, KRV::Information);
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.save(QStringLiteral("test.png"), "PNG") ? 0 : 1;
    }

private:
    bool m_logAnError;
};

// A start folder with log/, a private TMPDIR and scripted prompts, as a user's start would have.
class MainWindowStart : public ::testing::Test {
protected:
    // Prepares the folders but builds no window, because each test must first install its own
    // gnuplot, which runs while the window is constructed. The private TMPDIR makes the run's
    // output folder appear under tmp, where the tests look for it.
    void SetUp() override
    {
        std::filesystem::create_directory(start.file("log"));
        environment.set("TMPDIR", tmp.path());
    }

    // As the program's start makes it: its windows watched once it exists.
    std::unique_ptr<MainWindow> makeWindow()
    {
        // The window has to be complete before it is handed to the watcher, so the two steps
        // cannot be swapped.
        auto window = std::make_unique<MainWindow>();
        watchProgramWindows(window.get());
        return window;
    }

    // Returns the text of the first entry in log/ that ends in ".debug", or an empty string when
    // there is none. The path goes through start because the window changes the working directory,
    // so a relative "log" would no longer lead there. The test for more than 6 characters keeps
    // size() - 6 from wrapping below zero.
    std::string debugFileText() const
    {
        for (const std::string& name : folderEntries(start.file("log")))
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".debug") == 0)
                return ScratchDir::read(start.file("log/" + name));
        return std::string();
    }

    // The order of these members matters: inStart is initialised from start and so must follow it.
    // Destruction runs backwards, so inStart ends before the scratch folders do.
    ScratchDir start, tmp;
    ScopedEnvironment environment;
    ScopedWorkingDirectory inStart{start.path()};
    ScriptedPrompts prompts;
};

// Searches the window's whole object tree, so it also finds actions that sit in no menu or tool
// bar. The text must match exactly, with its "&"; if several actions share it, the first one found
// is returned. A miss is recorded as a failure and gives null.
QAction* actionByText(QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Looks only at the top level of the menu bar. A submenu such as "Tests" has to be found by
// walking its parent menu.
QMenu* menuByTitle(QMainWindow& window, const QString& title)
{
    for (QAction* entry : window.menuBar()->actions())
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    ADD_FAILURE() << "no menu " << title.toStdString();
    return nullptr;
}

// Titles are compared case-sensitively and carry no "&": the bar is "2d functions" while the menu
// is "&2D functions".
QToolBar* toolBarByTitle(QMainWindow& window, const QString& title)
{
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        if (bar->windowTitle() == title)
            return bar;
    ADD_FAILURE() << "no tool bar " << title.toStdString();
    return nullptr;
}

// The entries of a menu as their texts, "-" for a separator.
std::vector<std::string> entries(QMenu* menu)
{
    // Separators are included, so comparing the result with a list checks the grouping as well as
    // the order.
    std::vector<std::string> texts;
    for (QAction* action : menu->actions())
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
}

// Whether each action, menu and tool bar of the window is enabled, by name.
std::map<std::string, bool> enabledStates(QMainWindow& window)
{
    // The prefix keeps kinds apart, since an action, a menu and a tool bar may carry the same
    // text. Two of the same kind and text share one key, and the later one wins. A map can be
    // compared as a whole, which shows whether anything at all was switched.
    std::map<std::string, bool> states;
    for (QAction* action : window.findChildren<QAction*>())
        states["action " + action->text().toStdString()] = action->isEnabled();
    for (QAction* entry : window.menuBar()->actions())
        states["menu " + entry->text().toStdString()] = entry->isEnabled();
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        states["toolbar " + bar->windowTitle().toStdString()] = bar->isEnabled();
    return states;
}

}  // namespace

TEST_F(MainWindowStart, ShowsReadyFirstAndNoBoxForWhatWasLoggedBeforeTheLogWindow)
{
    PictureGnuplot gnuplot(/*logAnError=*/true);
    // The order of these locals matters: the runner is given a pointer to gnuplot, and the window
    // is made while the runner is in place. They are destroyed in reverse, so the window goes
    // first and gnuplot last.
    ScopedGnuplotRunner useFake(&gnuplot);

    auto window = makeWindow();

    EXPECT_FALSE(window->isQuitRequested());
    EXPECT_TRUE(prompts.records().empty()) << "an Error logged before the log window must open no box";
    // The view must begin with "Ready..." and must not repeat the early error either: neither a
    // box nor a line in the window is made of it afterwards.
    const QString shown = window->logView()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Ready...")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("an early error"));
    EXPECT_EQ(window->windowTitle(), "KRV 3D Analysis 1.3.1 build 2433");
    EXPECT_EQ(window->objectName(), window->windowTitle());
    EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
    // The run's output folder is the working directory, and it is private to this run.
    EXPECT_EQ(std::filesystem::current_path().parent_path(), std::filesystem::path(tmp.path()));
}

// The calibration table ships without rows on purpose: a stated state, said once in plain words,
// no warning.
TEST_F(MainWindowStart, TheShippedCalibrationTableWithoutRowsIsSaidOnceWithoutAWarning)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    const std::string said = "The fine-calibration table fineCalibration.txt holds no rows: the pixel sizes in the "
                             "data sets' headers are used.";
    // Counts occurrences instead of only looking for the text, so a second copy of the message
    // would fail too.
    EXPECT_EQ(window->logView()->toPlainText().count(QString::fromStdString(said)), 1)
        << window->logView()->toPlainText().toStdString();
    // Said as a plain message: the debug log names each line's level.
    const std::string debugLog = debugFileText();
    // The level in front and the line break behind pin the whole message: the same words logged as
    // a warning would not match.
    EXPECT_NE(debugLog.find("NORMAL: " + said + "\n"), std::string::npos) << debugLog;
    EXPECT_FALSE(window->logView()->toPlainText().contains("Fine calibration doesn't work."));
    EXPECT_TRUE(MRCDataHandler::getInstance()->isFineCalibrationEmpty());
    // The flag lives in the process-wide handler and would carry over into later tests. The checks
    // above are EXPECTs, which go on after a failure, so this reset is still reached.
    MRCDataHandler::getInstance()->setFineCalibrationEmpty(false);
}

TEST_F(MainWindowStart, DocksAndTheViewMenuAreBuiltInOrder)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    // A child of a hidden window never counts as visible, so the isVisible() checks on the docks
    // mean something only once the window is on screen.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    struct DockCase {
        const char* title;
        const char* suffix;
        Qt::DockWidgetArea area;
        Qt::DockWidgetAreas allowed;
        bool visible;
    };
    const DockCase docks[] = {
        {"Log", "LogDock", Qt::BottomDockWidgetArea, Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea, true},
        {"Data Inspector", "InspectorDock", Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea,
         true},
        {"Properties Area", "PropertyWindowDock", Qt::RightDockWidgetArea,
         Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, false},
    };
    for (const DockCase& d : docks) {
        // A dock's object name is the window title followed by the suffix, for example "KRV 3D
        // Analysis 1.3.1 build 2433LogDock". A change of the title therefore changes the names of
        // the docks as well.
        QDockWidget* dock = window->findChild<QDockWidget*>(window->windowTitle() + d.suffix);
        ASSERT_NE(dock, nullptr) << d.suffix;
        EXPECT_EQ(dock->windowTitle(), d.title);
        EXPECT_EQ(window->dockWidgetArea(dock), d.area) << d.title;
        EXPECT_EQ(dock->allowedAreas(), d.allowed) << d.title;
        // The properties dock exists and has its area from the start but stays hidden, unlike the
        // other two.
        EXPECT_EQ(dock->isVisible(), d.visible) << d.title;
    }
    EXPECT_EQ(entries(menuByTitle(*window, "&View")),
              (std::vector<std::string>{"-", "&View MRC Header", "-", "Log", "Data Inspector", "Properties Area", "-",
                                        "HKL Viewer"}));
    EXPECT_EQ(entries(menuByTitle(*window, "&File")),
              (std::vector<std::string>{"&Open MRC file", "&Save MRC file", "-", "&Open CELL file", "&Save CELL file",
                                        "-", "&Close Current", "&Close Current Without Saving", "-", "&Test 3D View",
                                        "Tests", "-", "&Exit"}));
    // "Tests" is a submenu of "&File", so menuByTitle() cannot find it. The assertion below guards
    // entries(), which uses the pointer unchecked.
    QMenu* tests = nullptr;
    for (QAction* entry : menuByTitle(*window, "&File")->actions())
        if (entry->menu() && entry->text() == "Tests")
            tests = entry->menu();
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(entries(tests),
              (std::vector<std::string>{"&Max Overlap", "&Max Overlap Spheres", "&Find Reflections Vyq"}));
    // The pre-processing steps and the tools that had no menu entry are offered.
    EXPECT_EQ(entries(menuByTitle(*window, "&Data reduction")),
              (std::vector<std::string>{"&Rebin MRC data (like on a CCD chip)", "&Downsample MRC data (Gaussian filter)",
                                        "-", "&Substract Background", "&Smooth", "&Hot-spot filter"}));
    EXPECT_EQ(entries(menuByTitle(*window, "&2D functions")),
              (std::vector<std::string>{"&2D Viewer", "-", "&Pattern centering", "&Refine Tilt Axis", "2D Peak Search",
                                        "-", "&3D interpolation"}));
    EXPECT_EQ(entries(menuByTitle(*window, "&3D functions")),
              (std::vector<std::string>{"&3D Viewer", "&View cell parameters", "-", "&Peak search",
                                        "&Cell determination", "Find Cell", "&Peak integration", "-",
                                        "Save and load"}));
    // Each menu as a user opens it, for a look with a tilt series (2) and a volume (3) current.
    if (Screenshot::wanted()) {
        // Nothing in this branch is an expectation. It leaves the window in state 3, which does
        // not disturb the check after it, as that compares only the menus' texts.
        for (int state : {2, 3}) {
            window->updateActionStatus(state);
            for (QMenu* menu : {menuByTitle(*window, "&File"), tests, menuByTitle(*window, "&Data reduction"),
                                menuByTitle(*window, "&2D functions"), menuByTitle(*window, "&3D functions")}) {
                // popup() returns at once, where exec() would block until the menu closes. That
                // leaves room to let it paint for 100 ms, save it and hide it again.
                menu->popup(window->mapToGlobal(QPoint(40, 40)));
                QTest::qWait(100);
                // The file name comes from the state and the title without "&" and with
                // underscores for spaces: "&Data reduction" in state 2 gives
                // menu_2_Data_reduction.
                Screenshot::saveWidget(
                    *menu, QStringLiteral("menu_%1_%2").arg(state).arg(menu->title().remove('&').replace(' ', '_')));
                menu->hide();
            }
        }
        Screenshot::saveWidget(*window, "main_window");
    }
    std::vector<std::string> menus;
    for (QAction* entry : window->menuBar()->actions())
        menus.push_back(entry->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&View", "&Data reduction", "&2D functions", "&3D functions",
                                               "Wor&kspace", "&Options", "&Help"}));
}

TEST_F(MainWindowStart, ActionStatesFollowTheKindOfTheCurrentDataSet)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();

    struct Row {
        const char* kind;
        const char* name;
        bool on[3];  // states 1, 2, 3
    };
    // Each row lists what states 1, 2 and 3 must show. Rows with three equal values guard against
    // the opposite mistake, a state switching something it should leave alone.
    const Row rows[] = {
        {"action", "&View MRC Header", {false, true, true}},
        {"action", "&Rebin MRC data (like on a CCD chip)", {false, true, false}},
        {"action", "&Downsample MRC data (Gaussian filter)", {false, true, false}},
        {"action", "&Substract Background", {false, true, false}},
        {"action", "&Smooth", {false, true, false}},
        {"action", "&Hot-spot filter", {false, true, false}},
        {"menu", "&Data reduction", {false, true, false}},
        {"toolbar", "Data reduction", {false, true, false}},
        {"menu", "&2D functions", {false, true, false}},
        {"toolbar", "2d functions", {false, true, false}},
        {"menu", "&3D functions", {false, false, true}},
        {"toolbar", "3d functions", {false, false, true}},
        {"action", "&Save MRC file", {false, true, true}},
        {"action", "&Open CELL file", {false, false, true}},
        {"action", "&Save CELL file", {false, false, true}},
        {"menu", "&Options", {false, false, true}},
        // Never switched by the state.
        {"action", "&Open MRC file", {true, true, true}},
        {"action", "&Exit", {true, true, true}},
        {"menu", "&File", {true, true, true}},
        {"menu", "&Help", {true, true, true}},
        // Their windows come with the viewers and the analysis front ends, not installed here.
        {"action", "&2D Viewer", {false, false, false}},
        {"action", "&3D Viewer", {false, false, false}},
        {"action", "&Refine Tilt Axis", {false, false, false}},
        {"action", "Find Reflections Parameter", {false, false, false}},
        {"action", "HKL Viewer", {false, false, false}},
    };
    // The order goes both ways between 2 and 3 and between 3 and 1. An item that is switched on
    // but not off again, or the reverse, is caught on the way back.
    for (int status : {2, 3, 1, 3, 2}) {
        window->updateActionStatus(status);
        const std::map<std::string, bool> states = enabledStates(*window);
        for (const Row& row : rows) {
            const std::string key = std::string(row.kind) + " " + row.name;
            // Fatal, because at() in the next line throws for a missing key, and this way the
            // message names the item.
            ASSERT_TRUE(states.count(key)) << key;
            // States count from 1 and the array from 0, so state 3 reads on[2].
            EXPECT_EQ(states.at(key), row.on[status - 1]) << key << " in state " << status;
        }
    }

    // A tool bar that is on keeps the button of an action without its service off.
    window->updateActionStatus(2);
    // A button is usable only when both its tool bar and its own action are enabled. With the bar
    // on in state 2, the two buttons differ only through their actions.
    QToolBar* functions2d = toolBarByTitle(*window, "2d functions");
    EXPECT_FALSE(functions2d->widgetForAction(actionByText(*window, "&2D Viewer"))->isEnabled());
    EXPECT_TRUE(functions2d->widgetForAction(actionByText(*window, "&Pattern centering"))->isEnabled());
    // A menu that is off cannot be opened at all.
    window->updateActionStatus(1);
    EXPECT_FALSE(menuByTitle(*window, "&Data reduction")->isEnabled());
}

TEST_F(MainWindowStart, UnknownStatesPrintTheirErrorAndChangeNothing)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    // State 2 has some items on and others off, so a wrong switch in either direction would change
    // the map.
    window->updateActionStatus(2);
    const std::map<std::string, bool> before = enabledStates(*window);

    // 0 and 4 are the nearest values outside the valid range of 1 to 3.
    for (int status : {0, 4}) {
        ::testing::internal::CaptureStdout();
        window->updateActionStatus(status);
        // The output is compared character for character, so it also shows that nothing else was
        // printed during the call.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR MainWindow::updateActionStatus:  unkown status\n");
        EXPECT_EQ(enabledStates(*window), before) << "state " << status;
    }
}

TEST_F(MainWindowStart, OnlyInertAndPrivateActionsSitInNoMenuAndNoToolBar)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();

    // Gathers the actions reachable through the menu bar or a tool bar. Comparing pointers, not
    // texts, keeps two actions with the same text apart.
    std::set<QAction*> placed;
    std::vector<QMenu*> menus;
    for (QAction* entry : window->menuBar()->actions())
        if (entry->menu())
            menus.push_back(entry->menu());
    // Walks the menus with a list of those still to visit, so submenus of any depth are covered.
    // The visiting order does not matter, since the result is a set.
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* action : menu->actions()) {
            placed.insert(action);
            if (action->menu())
                menus.push_back(action->menu());
        }
    }
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            placed.insert(action);
    // The window entries belong to the workspace menu, which lists them each time it opens.
    const std::set<QString> windowEntries = {"Cl&ose Current", "Close &All", "&Tile", "&Cascade",
                                             "Arrange &icons", "Ne&xt", "Pre&vious"};

    std::set<std::string> unplaced;
    // Direct children only: actions that belong to a dock, a menu or another child widget are not
    // the window's own and would be reported wrongly.
    for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The workspace entries are exempted by exact text. "Cl&ose Current" is one of them, while
        // "&Close Current" from the file menu differs in the place of its "&" and is still
        // checked.
        if (action->isSeparator() || action->menu() || windowEntries.count(action->text()) || placed.count(action))
            continue;
        unplaced.insert(action->text().toStdString());
    }
    // "&Index" has no slot, the wizard and the difference-vector files are unfinished, "format C:"
    // and the grid points are developer tests that overwrite the data set's cell or reflections.
    EXPECT_EQ(unplaced, (std::set<std::string>{"&Index", "Calculate cell with wizard", "format C:",
                                               "grid points as reflections", "save difference vectors",
                                               "load difference vectors"}));
}

TEST_F(MainWindowStart, IconsShortcutsAndTipsComeWithTheActions)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();

    QAction* open = actionByText(*window, "&Open MRC file");
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(open->statusTip(), "Open an existing MRC file");
    EXPECT_FALSE(open->icon().isNull()) << "the compiled-in icons are missing";
    QAction* centering = actionByText(*window, "&Pattern centering");
    // An icon that has no picture for the active mode falls back on the normal one, and the two
    // images would then be equal.
    const QImage normal = centering->icon().pixmap(32, 32, QIcon::Normal).toImage();
    const QImage active = centering->icon().pixmap(32, 32, QIcon::Active).toImage();
    EXPECT_NE(normal, active) << "the shining picture is the active mode";
    EXPECT_EQ(actionByText(*window, "&Exit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(actionByText(*window, "&Index")->shortcut(), QKeySequence("F1"));
    // The entry that does the indexing says so, under its own text.
    QAction* indexing = actionByText(*window, "&Peak integration");
    // A QAction without a tool tip of its own reports its text instead, so this value proves that
    // the tip was set separately.
    EXPECT_EQ(indexing->toolTip(), "Index the reflections (hkl) and evaluate");
    EXPECT_EQ(indexing->statusTip(), "Index the reflections (hkl) and evaluate");
    // The docks' own toggle actions are the docks' children, not the window's.
    for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
}

TEST_F(MainWindowStart, TheProgressDialogWaitsHiddenUntilAnOperationShowsIt)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    window->show();

    // The dialog is made together with the window and is kept for later operations, so its
    // settings can be read here before any of them has run.
    QProgressDialog* progress = window->progress();
    EXPECT_EQ(progress->labelText(), "Executing");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->minimumDuration(), 2000);
    EXPECT_TRUE(progress->isModal());
    EXPECT_TRUE(progress->findChildren<QPushButton*>().isEmpty()) << "no cancel button";
    // Past the minimum duration counted from its construction.
    QTest::qWait(2300);
    // QProgressDialog starts its timer when it is constructed and would show itself after the
    // minimum duration of 2000 ms. The wait of 2300 ms runs the event loop past that point, so the
    // dialog stays hidden only if that was prevented.
    EXPECT_FALSE(progress->isVisible()) << "\"Executing\" would block the window at start";
}

TEST_F(MainWindowStart, ClosingAsksAndNoKeepsTheProgramRunning)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The answer must be scripted before close(), because the question is asked and answered
    // inside that call.
    prompts.expectMessage(QMessageBox::Question, "Close?", QMessageBox::No);
    // close() returns false when the window's close event was not accepted, which is what the
    // answer No has to lead to.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Fatal, since the next line takes the first record. The exact count also shows that the
    // question was asked only once.
    ASSERT_EQ(prompts.records().size(), 1u);
    // Every use of this reference comes before the second close(), which asks again and may add a
    // record.
    const ScriptedPrompts::Record& question = prompts.records()[0];
    EXPECT_EQ(question.text, "Do you want to close the program?\n");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(question.parent, window.get());

    prompts.expectMessage(QMessageBox::Question, "Close?", QMessageBox::Yes);
    // Closing only hides the window here; the object lives on until the unique_ptr goes, so its
    // visibility can still be asked.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowStart, ShutdownRemovesTheOutputFolderAndLogsUntilTheController)
{
    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    // The working directory is the run's output folder by now, so the file lands there and the
    // removal has to cope with a folder that is not empty. The temporary stream closes at the end
    // of the statement, before the window is destroyed.
    std::ofstream("plot.plt") << "written by an operation under a relative name";
    // Makes sure that there is something to remove; otherwise the check after the reset would pass
    // without proving anything.
    ASSERT_FALSE(folderEntries(tmp.path()).empty());

    window.reset();

    EXPECT_TRUE(folderEntries(tmp.path()).empty()) << "the output folder was not removed";
    // Read only after the window is gone, because the line looked for is written during its
    // destruction.
    std::string text = debugFileText();
    // Trailing line breaks must go first, or the search for the last break would find the one at
    // the end and leave an empty last line.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // If the text has no line break, rfind() gives npos, and adding 1 wraps it to 0, so the whole
    // text counts as the last line. An empty text gives an empty line, which then fails the check
    // below.
    const std::string last = text.substr(text.rfind('\n') + 1);
    // Looks for the message inside the line, as the log puts the level in front of it.
    EXPECT_NE(last.find("delete m_logMessageController ..."), std::string::npos) << last;
}

TEST_F(MainWindowStart, AFailingGnuplotAsksToQuitAfterTheWholeConstruction)
{
    RecordingGnuplot gnuplot(1);
    ScopedGnuplotRunner useFake(&gnuplot);
    // Scripted before the window is made, since the box opens during the construction.
    prompts.expectMessage(QMessageBox::Critical, "Gnuplot");

    auto window = makeWindow();

    // The constructor only records the wish to quit and returns normally; the caller has to ask
    // for it afterwards.
    EXPECT_TRUE(window->isQuitRequested());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              "Sorry,\nThe GNUPLOT program could not be found on your system.\n"
              "It is required to use all features of the KRV3D program.\n"
              "Please check your installation. You can download Gnuplot from\n"
              "   http://www.gnuplot.info/download.html \n"
              "and you must set up the path to the executables correctly.");
    EXPECT_NE(window->progress(), nullptr) << "the constructor stops at no step";
    EXPECT_FALSE(window->isVisible());
    // A window that asked to quit must clean up like any other, so its output folder has to be
    // gone as well.
    window.reset();
    EXPECT_TRUE(folderEntries(tmp.path()).empty());
}

TEST_F(MainWindowStart, TheWorkspaceBackgroundFollowsTheScreenWidth)
{
    // Each limit is tested from both sides: 1049 still gives the small picture and 1050 the middle
    // one, 1249 still the middle one and 1250 the large one. 800 and 2560 stand for widths well
    // away from the limits.
    const std::pair<int, const char*> widths[] = {{800, "/img/back_800x591.png"},
                                                  {1049, "/img/back_800x591.png"},
                                                  {1050, "/img/back_1024x756.png"},
                                                  {1249, "/img/back_1024x756.png"},
                                                  {1250, "/img/back_1280x945.png"},
                                                  {2560, "/img/back_1280x945.png"}};
    // The choice depends on the width alone and needs no window, so it is checked before one is
    // built.
    for (const auto& [width, file] : widths)
        EXPECT_EQ(MainWindow::workspaceBackgroundFile(width).toStdString(), file) << width;

    PictureGnuplot gnuplot;
    ScopedGnuplotRunner useFake(&gnuplot);
    auto window = makeWindow();
    // A width of 1280 is at least 1250 and selects the large picture. The texture keeps the
    // picture's own height of 945, not the 1024 passed in.
    window->setWorkspaceBackground(1280, 1024);
    const QBrush brush = window->centralWorkspace()->background();
    // A picture that could not be loaded gives an empty pixmap of size 0 by 0, so the size also
    // tells whether the file was found.
    EXPECT_EQ(brush.texture().size(), QSize(1280, 945)) << "the pictures are not beside the program";
    EXPECT_EQ(brush.color(), QColor(Qt::yellow));
}
