// A main window in the test process with a fake gnuplot, a private TMPDIR and scripted prompts,
// for the tests of opening, saving and closing data sets.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QString>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ScopedEnvironment.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/GnuplotRunner.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

// gnuplot as the start-up's self-test needs it: draws test.png where it is run.
class TestPictureGnuplot : public GnuplotRunner {
public:
    int execute(const std::string& /*scriptName*/) override
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.save(QStringLiteral("test.png"), "PNG") ? 0 : 1;
    }
};

class MainWindowWithData : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(start.file("log"));
        environment.set("TMPDIR", tmp.path());
        environment.set("HOME", home.path());
        window = std::make_unique<MainWindow>();
        // As the program's start watches its windows once the main window exists.
        watchProgramWindows(window.get());
        registry = MRCDataHandler::getInstance();
        // The registry is one per process: handles of earlier tests in the same run stay used.
        base = registry->getNumberOfPlaces();
    }
    void TearDown() override { window.reset(); }

    // The data sets' files, outside the working directory (the run's output folder).
    ScratchDir data, start, tmp, home;
    ScopedEnvironment environment;
    ScopedWorkingDirectory inStart{start.path()};
    TestPictureGnuplot gnuplot;
    ScopedGnuplotRunner useFakeGnuplot{&gnuplot};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    MRCDataHandler* registry = nullptr;
    int base = 0;
};

// Closed information windows delete themselves later (Qt::WA_DeleteOnClose); their destruction
// releases the data set and moves the current one. In the program the event loop does this.
// A window's destruction may post the deletion of its frame: twice.
inline void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where a user meets the window's actions: its menu bar (submenus included) and its own tool bars.
// With offeredOnly, only what can be chosen now: an enabled, visible action in a chain of enabled,
// visible menus or in an enabled tool bar that is not hidden.
inline QAction* actionInMenusOrToolBars(QWidget& window, const QString& text, bool offeredOnly)
{
    const auto usable = [offeredOnly](const QAction* action) {
        return !offeredOnly || (action->isEnabled() && action->isVisible());
    };
    std::function<QAction*(QMenu*)> inMenu = [&](QMenu* menu) -> QAction* {
        if (offeredOnly && !menu->isEnabled())
            return nullptr;
        for (QAction* action : menu->actions()) {
            if (!usable(action))
                continue;
            if (action->menu()) {
                if (QAction* found = inMenu(action->menu()))
                    return found;
            } else if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    };
    // A main window's menu bar, or the one a plain window holds as its own child.
    QMenuBar* bar = nullptr;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(&window))
        bar = mainWindow->menuBar();
    else
        bar = window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (bar) {
        for (QAction* top : bar->actions())
            if (top->menu() && usable(top))
                if (QAction* found = inMenu(top->menu()))
                    return found;
    }
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (bar->parentWidget() != &window || (offeredOnly && (!bar->isEnabled() || bar->isHidden())))
            continue;
        for (QAction* action : bar->actions())
            if (action->text() == text && usable(action))
                return action;
    }
    return nullptr;
}

// An action the window places in a menu or tool bar, offered now or not: for reading its state.
inline QAction* findAction(QWidget& window, const QString& text)
{
    QAction* action = actionInMenusOrToolBars(window, text, false);
    if (!action)
        ADD_FAILURE() << "no menu or tool bar holds the action " << text.toStdString();
    return action;
}

// An action no menu or tool bar holds: only a test of such an action may reach it.
inline QAction* unplacedAction(QWidget& window, const QString& text)
{
    if (actionInMenusOrToolBars(window, text, false)) {
        ADD_FAILURE() << "the action " << text.toStdString() << " is placed: reach it through its menu";
        return nullptr;
    }
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// An action of the window whether placed or not, for tests of every action alike.
inline QAction* placedOrUnplacedAction(QWidget& window, const QString& text)
{
    if (QAction* placed = actionInMenusOrToolBars(window, text, false))
        return placed;
    return unplacedAction(window, text);
}

// Triggers the action as a user does: only when an enabled, visible menu or tool bar offers it.
inline void triggerOffered(QWidget& window, const char* text)
{
    QAction* action = actionInMenusOrToolBars(window, QString::fromLatin1(text), true);
    ASSERT_NE(action, nullptr) << "no enabled menu or tool bar offers " << text;
    action->trigger();
    QCoreApplication::processEvents();
}

// The state the window's actions show, read from the whole table of states: 1 no data set, 2 a tilt
// series, 3 a volume; 0 when the items agree with no single state.
inline int actionState(QMainWindow& window)
{
    const auto menu = [&](const char* title) {
        for (QAction* top : window.menuBar()->actions())
            if (top->menu() && top->text() == QString::fromLatin1(title))
                return top->menu()->isEnabled();
        ADD_FAILURE() << "no menu " << title;
        return false;
    };
    const auto toolBar = [&](const char* title) {
        for (QToolBar* bar : window.findChildren<QToolBar*>())
            if (bar->parentWidget() == &window && bar->windowTitle() == QString::fromLatin1(title))
                return bar->isEnabled();
        ADD_FAILURE() << "no tool bar " << title;
        return false;
    };
    const auto action = [&](const char* text) {
        QAction* found = findAction(window, QString::fromLatin1(text));
        return found && found->isEnabled();
    };
    // Each item with the states it is on in.
    const std::vector<std::pair<bool, std::vector<int>>> items = {
        {action("&View MRC Header"), {2, 3}},
        {action("&Rebin MRC data (like on a CCD chip)"), {2}},
        {action("&Downsample MRC data (Gaussian filter)"), {2}},
        {action("&Substract Background"), {2}},
        {action("&Smooth"), {2}},
        {action("&Hot-spot filter"), {2}},
        {menu("&Data reduction"), {2}},
        {toolBar("Data reduction"), {2}},
        {menu("&2D functions"), {2}},
        {toolBar("2d functions"), {2}},
        {menu("&3D functions"), {3}},
        {toolBar("3d functions"), {3}},
        {action("&Save MRC file"), {2, 3}},
        {action("&Open CELL file"), {3}},
        {action("&Save CELL file"), {3}},
        {menu("&Options"), {3}},
    };
    for (int state = 1; state <= 3; ++state) {
        bool all = true;
        for (const auto& item : items) {
            const bool on = std::find(item.second.begin(), item.second.end(), state) != item.second.end();
            all = all && item.first == on;
        }
        if (all)
            return state;
    }
    return 0;
}

// Reconstructs the current tilt series through the menu and makes the new volume current with a
// click on its information window, as a user does before opening its 3D viewer. The volume's
// handle, or -1 after a failure.
inline int reconstructAndClickItsWindow(MainWindow& window, MRCDataHandler& registry)
{
    triggerOffered(window, "&3D interpolation");
    const int volume = registry.getCurrentHandle();
    if (volume < 0 || registry.getType(unsigned(volume)) != int(mrcH::MRCVOLUME)) {
        ADD_FAILURE() << "the reconstruction made no volume";
        return -1;
    }
    VolumeInfoWidget* info = window.windowHub()->getInfoWidgetReference(unsigned(volume));
    if (!info) {
        ADD_FAILURE() << "the volume has no information window";
        return -1;
    }
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    return volume;
}
