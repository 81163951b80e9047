// The current data set as the user sees it and as the commands take it: the information window
// highlighted in the data inspector, the data set the Properties Area names and the data set a
// command acts on are one, whatever the user did last.
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "gui_support/ActiveWindow.h"
#include "gui_support/LiveMessageBox.h"
#include "gui_support/Screenshot.h"
#include "shell/DataInspectorWindow.h"
#include "shell/InfoWindowFrame.h"
#include "shell/KRVLogWindow.h"
#include "shell/PropertyWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "shell/WorkspaceWindow.h"

namespace {

class CurrentDataSet : public MainWindowWithData {
protected:
    int open(const std::string& name)
    {
        auto set = makeTiltSeriesFile(16, 8, 5, 0.02f);
        const std::string file = writeDataSet(*set, data.file(name));
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1);
        return registry->getCurrentHandle();
    }
    VolumeInfoWidget* infoWindow(int handle) { return window->windowHub()->getInfoWidgetReference(unsigned(handle)); }
    QMdiArea* inspector() { return window->dataInspector()->workspace; }

    // The data set whose information window the data inspector highlights; -1 for none. While
    // another program holds the keyboard focus no frame is drawn active: the current frame is the
    // one drawn so again when the focus comes back.
    int highlighted()
    {
        QMdiSubWindow* frame = inspector()->currentSubWindow();
        for (int handle = base; frame && handle < registry->getNumberOfPlaces(); ++handle)
            if (registry->getVolumeByHandle(handle) && infoWindow(handle) == frame->widget())
                return handle;
        return -1;
    }
    // The Properties Area's details; null when there are none or more than one.
    QDockWidget* details()
    {
        deleteClosedWindows();  // the details replaced go later
        std::vector<QDockWidget*> found;
        for (QDockWidget* dock : window->propertyWindow()->findChildren<QDockWidget*>())
            if (dock->windowTitle().endsWith(QStringLiteral(": detailed dataset info")))
                found.push_back(dock);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The data set the details name in their header ("3: detailed dataset info"); -1 for none.
    int namedInProperties()
    {
        QDockWidget* dock = details();
        return dock ? dock->windowTitle().section(QLatin1Char(':'), 0, 0).toInt() : -1;
    }
    // The data set "&Save MRC file" acts on: the file its dialog proposes (the dialog is cancelled).
    std::string savedByTheCommand()
    {
        prompts.expectSaveFile("Save MRC file", "");
        triggerOffered(*window, "&Save MRC file");
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        return prompts.records().empty() ? std::string() : prompts.records().back().folder.toStdString();
    }
    // All three name the current data set, which is the one expected.
    void expectAgreement(int expected)
    {
        EXPECT_EQ(registry->getCurrentHandle(), expected) << "the registry's current data set";
        EXPECT_EQ(highlighted(), expected) << "the highlighted information window";
        EXPECT_EQ(namedInProperties(), expected) << "the Properties Area's header";
        EXPECT_EQ(savedByTheCommand(), registry->getFileName(expected).toStdString()) << "Save MRC file's data set";
    }
    void clickInto(QWidget* target)
    {
        ASSERT_TRUE(activateForKeys(target));
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCoreApplication::processEvents();
    }
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(activateForKeys(target));
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    QMdiSubWindow* frameOf(int handle)
    {
        VolumeInfoWidget* info = infoWindow(handle);
        return info ? qobject_cast<QMdiSubWindow*>(info->parentWidget()) : nullptr;
    }
    // A click on the frame's close button, where the style draws it in the frame's title bar, which
    // the frame's border of 4 pixels surrounds.
    void clickCloseButton(QMdiSubWindow* frame)
    {
        ASSERT_NE(frame, nullptr);
        scrollIntoView(inspector(), frame->widget());
        QStyleOptionTitleBar bar;
        bar.initFrom(frame);
        bar.subControls = QStyle::SC_All;
        bar.titleBarFlags = frame->windowFlags();
        bar.titleBarState = frame->windowState();
        const int border = 4;
        bar.rect = QRect(border, border, frame->width() - 2 * border,
                         frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, frame));
        const QPoint button =
            frame->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, frame).center();
        ASSERT_TRUE(activateForKeys(window->logView()));
        // The frame learns which of its buttons is under the pointer as the pointer moves.
        QMouseEvent move(QEvent::MouseMove, button, frame->mapToGlobal(button), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &move);
        QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, button);
        QCoreApplication::processEvents();
        deleteClosedWindows();
        QCoreApplication::processEvents();
    }
    // Hides the dock holding the content and shows it again by its toggle in "&View", the focus
    // given to focused first.
    void hideAndShowTheDockOf(QWidget* content, QWidget* focused)
    {
        ASSERT_TRUE(activateForKeys(focused));
        QDockWidget* holder = nullptr;
        for (QDockWidget* dock : window->findChildren<QDockWidget*>())
            if (dock->widget() == content)
                holder = dock;
        ASSERT_NE(holder, nullptr);
        for (int i = 0; i < 2; ++i) {
            holder->toggleViewAction()->trigger();
            QTest::qWait(20);
        }
    }
};

// The active frame's title bar is drawn in the style's highlight, the others' not: the colour of a
// point of each title bar, read from the data inspector as it is drawn.
QRgb titleBarColour(QMdiSubWindow* frame, const QImage& picture, QWidget* inspector)
{
    const QPoint inside = frame->mapTo(inspector, QPoint(frame->width() / 2, 4));
    EXPECT_TRUE(picture.rect().contains(inside)) << frame->windowTitle().toStdString() << " is out of view";
    return picture.rect().contains(inside) ? picture.pixel(inside) : 0;
}

}  // namespace

TEST_F(CurrentDataSet, TheHighlightThePropertiesAndTheCommandsAgreeAfterEveryStep)
{
    const int first = open("first.mrc");
    const int second = open("second.mrc");
    const int third = open("third.mrc");
    const int fourth = open("fourth.mrc");
    window->resize(1100, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    expectAgreement(fourth);

    QMenu* workspaceMenu = nullptr;
    for (QAction* entry : window->menuBar()->actions())
        if (entry->text() == "Wor&kspace")
            workspaceMenu = entry->menu();
    ASSERT_NE(workspaceMenu, nullptr);
    // A window of the main workspace, active before the menu chooses the viewer.
    auto* other = new QWidget;
    other->setWindowTitle(QStringLiteral("another window"));
    QMdiSubWindow* otherFrame = showInWorkspace(window->centralWorkspace(), other, QSize(200, 150));
    QWidget* viewer = nullptr;
    QMdiSubWindow* viewerFrame = nullptr;

    int before = -1;
    int centred = -1;
    // The frame's close button of a data set made by a command, not saved and not current: neither
    // the click nor the event loop of the question it asks choose it, whatever the answer.
    const auto closeUnsavedByItsButton = [&](QMessageBox::StandardButton answer) {
        ASSERT_NE(centred, before);
        ASSERT_TRUE(registry->isUnsaved(unsigned(centred)));
        const QString name = infoWindow(centred)->windowTitle();
        prompts.expectMessage(QMessageBox::Question, "This data set has not been saved yet", answer);
        clickCloseButton(frameOf(centred));
        ASSERT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_EQ(prompts.records().back().text,
                  QStringLiteral("Data set %1\n\nDo you want to save your changes?").arg(name));
    };
    // The window Qt activated, which must be another than before.
    const auto activatedByQt = [&] { return highlighted() != before ? highlighted() : -1; };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<int()> expected;  // the data set that must be current after the step
    };
    const std::vector<Step> steps = {
        {"a click into the second data set's window", [&] { clickInto(infoWindow(second)); }, [&] { return second; }},
        // The current is closed by its key: the highest handle left is current, not the next window
        // that Qt activates when the closed one goes (the third).
        {"Ctrl+W closes the current of four",
         [&] {
             press(infoWindow(second), Qt::Key_W, Qt::ControlModifier);
             deleteClosedWindows();
             QCoreApplication::processEvents();
             ASSERT_EQ(registry->getVolumeByHandle(second), nullptr);
         },
         [&] { return fourth; }},
        {"Ctrl+Tab in the data inspector", [&] { press(infoWindow(before), Qt::Key_Tab, Qt::ControlModifier); },
         activatedByQt},
        {"Ctrl+Tab again", [&] { press(infoWindow(before), Qt::Key_Tab, Qt::ControlModifier); }, activatedByQt},
        {"a click into the third data set's window", [&] { clickInto(infoWindow(third)); }, [&] { return third; }},
        // Tab from the log moves the keyboard focus along the main window until it enters the data
        // inspector, whose first window is the first data set's: it enters at the current one's.
        {"Tab from the log into the data inspector",
         [&] {
             press(window->logView(), Qt::Key_Tab);
             for (int i = 0; i < 40 && !qobject_cast<VolumeInfoWidget*>(QApplication::focusWidget()); ++i)
                 press(QApplication::focusWidget(), Qt::Key_Tab);
             ASSERT_EQ(QApplication::focusWidget(), infoWindow(before)) << "Tab entered another window";
         },
         [&] { return before; }},
        // A viewer names its data set in its title; choosing it chooses a window, not a data set.
        {"a Workspace menu choice of another data set's viewer",
         [&] {
             viewer = new QWidget;
             viewer->setWindowTitle(QStringLiteral("2D:%1:fourth").arg(fourth));
             viewer->setFocusPolicy(Qt::StrongFocus);
             viewerFrame = showInWorkspace(window->centralWorkspace(), viewer, QSize(200, 150));
             window->centralWorkspace()->setActiveSubWindow(otherFrame);
             emit workspaceMenu->aboutToShow();
             QAction* entry = nullptr;
             for (QAction* action : workspaceMenu->actions())
                 if (action->text().endsWith(viewer->windowTitle()))
                     entry = action;
             ASSERT_NE(entry, nullptr);
             entry->trigger();
             QCoreApplication::processEvents();
             ASSERT_EQ(window->centralWorkspace()->activeSubWindow(), viewerFrame);
         },
         [&] { return before; }},
        {"a click into the viewer", [&] { clickInto(viewer); }, [&] { return before; }},
        {"the log dock toggled while the log has the focus",
         [&] { hideAndShowTheDockOf(window->logView(), window->logView()); }, [&] { return before; }},
        // Showing the data inspector again activates each of its windows in turn as it shows it.
        {"the Data Inspector dock toggled", [&] { hideAndShowTheDockOf(window->dataInspector(), window.get()); },
         [&] { return before; }},
        {"a click into the other window of the first and the third",
         [&] { clickInto(infoWindow(before == third ? first : third)); },
         [&] { return before == third ? first : third; }},
        // Qt activates the frames in the order they were last active, ending at the current one:
        // the first of three, whose frame was activated before the others', is current here.
        {"the Data Inspector dock toggled with the first data set current",
         [&] { hideAndShowTheDockOf(window->dataInspector(), infoWindow(before)); }, [&] { return before; }},
        // A command's new data set is made from the current one and becomes current itself.
        {"Pattern centering",
         [&] {
             const QString source = QFileInfo(registry->getFileName(before)).completeBaseName();
             triggerOffered(*window, "&Pattern centering");
             ASSERT_NE(registry->getCurrentHandle(), before);
             EXPECT_EQ(QFileInfo(registry->getFileName(registry->getCurrentHandle())).completeBaseName(),
                       source + QStringLiteral("_sh"))
                 << "made from the highlighted data set";
             centred = registry->getCurrentHandle();
         },
         [&] { return registry->getCurrentHandle(); }},
        {"a click into the first data set's window", [&] { clickInto(infoWindow(first)); }, [&] { return first; }},
        {"the close button of an unsaved data set's frame, the question cancelled",
         [&] {
             closeUnsavedByItsButton(QMessageBox::Cancel);
             ASSERT_NE(registry->getVolumeByHandle(centred), nullptr) << "Cancel keeps it";
         },
         [&] { return before; }},
        {"the close button of an unsaved data set's frame, its changes discarded",
         [&] {
             closeUnsavedByItsButton(QMessageBox::Discard);
             ASSERT_EQ(registry->getVolumeByHandle(centred), nullptr);
         },
         [&] { return before; }},
        // The press activates the frame before its release closes it; the highest handle left is the
        // data set Pattern centering made.
        {"the close button of the third data set's frame",
         [&] {
             clickCloseButton(frameOf(third));
             ASSERT_EQ(registry->getVolumeByHandle(third), nullptr);
         },
         [&] { return before; }},
        // The closed frame stood at the bottom of the column, out of view: the data set current
        // next is brought into view, and the column, shorter once the frame has gone, keeps it there.
        {"Ctrl+W closes the highest of seven with the data inspector scrolled to its top",
         [&] {
             for (const char* name : {"fifth.mrc", "sixth.mrc", "seventh.mrc", "eighth.mrc", "ninth.mrc"})
                 open(name);
             ASSERT_EQ(inspector()->subWindowList().size(), 7);
             // Each frame's title bar, its close button included, lies beside the scroll bar.
             ASSERT_TRUE(inspector()->verticalScrollBar()->isVisible());
             for (QMdiSubWindow* frame : inspector()->subWindowList())
                 EXPECT_LE(frame->geometry().right(), inspector()->viewport()->rect().right())
                     << frame->windowTitle().toStdString() << " reaches under the scroll bar";
             const int highest = registry->getCurrentHandle();
             ASSERT_TRUE(activateForKeys(window->logView()));
             inspector()->verticalScrollBar()->setValue(0);
             QTest::keyClick(window->logView(), Qt::Key_W, Qt::ControlModifier);
             deleteClosedWindows();
             QTest::qWait(50);
             ASSERT_EQ(registry->getVolumeByHandle(highest), nullptr);
             QMdiSubWindow* shown = frameOf(registry->getCurrentHandle());
             ASSERT_NE(shown, nullptr);
             const QRect view = inspector()->viewport()->rect();
             EXPECT_TRUE(shown->geometry().top() >= view.top() && shown->geometry().bottom() <= view.bottom())
                 << "the frame at y " << shown->geometry().y() << " of a view " << inspector()->viewport()->height()
                 << " high";
         },
         [&] { return registry->getCurrentHandle(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        before = registry->getCurrentHandle();
        const QPointer<QDockWidget> detailsBefore = details();
        step.act();
        if (testing::Test::HasFatalFailure())
            return;
        const int expected = step.expected();
        ASSERT_NE(expected, -1);
        // A step that keeps the current data set rebuilds nothing on its way either.
        if (expected == before) {
            EXPECT_EQ(details(), detailsBefore.data()) << "the details were built anew";
        }
        expectAgreement(expected);
    }

    // The highlight can be seen: the active frame's title bar differs from the others'.
    window->centralWorkspace()->closeAllSubWindows();
    ASSERT_TRUE(activateForKeys(infoWindow(first)));
    // The windows stand in a column that a small screen shows in part: each frame is compared in view.
    QWidget* inspectorWindow = window->dataInspector();
    const auto grabShowing = [&](QMdiSubWindow* frame) {
        scrollIntoView(inspector(), frame->widget());
        return inspectorWindow->grab().toImage();
    };
    QMdiSubWindow* active = inspector()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->widget(), infoWindow(first));
    const QImage picture = grabShowing(active);
    Screenshot::save(picture, "current_data_set_highlight");
    const QRgb chosen = titleBarColour(active, picture, inspectorWindow);
    for (QMdiSubWindow* frame : inspector()->subWindowList()) {
        if (frame != active) {
            EXPECT_NE(titleBarColour(frame, grabShowing(frame), inspectorWindow), chosen)
                << frame->windowTitle().toStdString();
        }
    }
    EXPECT_EQ(inspector()->activeSubWindow(), active) << "scrolling chose nothing";
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The close button of a data set that is not current, whose question waits: the press on the button
// highlighted that data set's frame, yet the current data set's window is the one highlighted while
// the box waits, and after it is cancelled.
TEST_F(CurrentDataSet, WhileTheUnsavedQuestionWaitsTheCurrentDataSetStaysHighlighted)
{
    const int closed = open("closed.mrc");
    const int current = open("current.mrc");
    registry->setUnsaved(unsigned(closed), true);
    window->resize(1100, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(highlighted(), current);

    int highlightedWhileWaiting = -2;
    LiveMessageBox live(QStringLiteral("This data set has not been saved yet"),
                        [&](QMessageBox&) { highlightedWhileWaiting = highlighted(); });
    // The box's first button is Save: its dialog, cancelled, keeps the data set.
    prompts.expectSaveFile("Save MRC file", "");
    clickCloseButton(frameOf(closed));
    ASSERT_EQ(live.shown, 1);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_EQ(highlightedWhileWaiting, current);
    ASSERT_NE(registry->getVolumeByHandle(closed), nullptr);
    expectAgreement(current);
    registry->setUnsaved(unsigned(closed), false);
}

// A closed data set's window leaves no empty place in the data inspector's column: the windows after
// it move up. One step of the mouse wheel scrolls the column by less than one window.
TEST_F(CurrentDataSet, TheColumnClosesUpAndScrollsByLessThanAWindowPerWheelStep)
{
    std::vector<int> handles;
    for (int i = 0; i < 12; ++i)
        handles.push_back(open("set" + std::to_string(i) + ".mrc"));
    window->resize(1100, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QScrollBar* bar = inspector()->verticalScrollBar();
    // Each frame's top in the column, whatever part of it is scrolled into view.
    const auto tops = [&] {
        std::vector<int> result;
        for (QMdiSubWindow* frame : inspector()->subWindowList(QMdiArea::CreationOrder))
            result.push_back(frame->y() + bar->value());
        return result;
    };
    const std::vector<int> before = tops();
    ASSERT_EQ(before.size(), 12u);
    const int step = before[1] - before[0];
    ASSERT_GT(step, 0);

    const struct {
        const char* what;
        int closed;
    } rows[] = {{"a window in the middle, not current", handles[1]}, {"the first window", handles[0]}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(infoWindow(row.closed)->close());
        deleteClosedWindows();
        QCoreApplication::processEvents();
        const std::vector<int> after = tops();
        ASSERT_FALSE(after.empty());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], before[0] + int(i) * step) << "window " << i << " of the column";
    }

    ASSERT_GT(bar->maximum(), 3 * step) << "the column is longer than the view by several windows";
    bar->setValue(0);
    QWidget* viewport = inspector()->viewport();
    const QPoint inside(viewport->width() / 2, viewport->height() / 2);
    QWheelEvent oneStep(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &oneStep);
    EXPECT_GT(bar->value(), 0) << "the wheel scrolls";
    EXPECT_LT(bar->value(), step) << "less than one window";
}
