// Every window made for one data set names it in its title, follows a save under another name and
// goes when the data set is closed; a cell sent from a list of conventional cells is logged with its
// data set; the comparison window names the files it compares.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QRadioButton>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "../gui_support/ActiveWindow.h"
#include "../gui_support/RoomOnScreen.h"
#include "../gui_support/RunningWindowManager.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "AnalysisFixtures.h"
#include "ClusterFixtures.h"
#include "DiffVectorFixtures.h"
#include "TiltAxisSearch.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DetectCellWizard.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/InfoWindowFrame.h"
#include "shell/KRVLogWindow.h"
#include "support/LogRecorder.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/GnuplotWidget.h"
#include "viewers/IndicateErrorPlotWidget.h"

namespace {

// The newest shown top-level window of the kind, or null.
template <typename Window>
Window* shownWindow()
{
    Window* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible())
            found = window;
    return found;
}

class GuiDataSetWindows : public MainWindowWithData {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }
    void SetUp() override
    {
        MainWindowWithData::SetUp();
        window->resize(1100, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        clusters.addCluster({10, 0, 0});
        clusters.addCluster({0, 12, 0});
        clusters.addCluster({1, 1, 14});
    }

    // Opens the file as the user does; it becomes the current data set.
    int openSeries(const std::string& name)
    {
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(writeCameraSeries(data.file(name), 64, 5, 2.0e8f))), 1);
        return registry->getCurrentHandle();
    }
    // A volume with a small cell and reflections on its lattice: it can be indexed at once.
    int openVolume(const std::string& name)
    {
        EXPECT_EQ(window->loadMRCFile(
                      QString::fromStdString(writeDataSet(*makeVolumeFile(32, 32, 16, 32 * 2.0f), data.file(name)))),
                  1);
        const int handle = registry->getCurrentHandle();
        makeIndexable(*window->windowHub(), handle);
        return handle;
    }
    // The user chooses the data set by a click into its information window in the data inspector.
    void choose(int handle)
    {
        VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(handle));
        ASSERT_NE(info, nullptr);
        scrollIntoView(window->dataInspector()->workspace, info);
        ASSERT_TRUE(activateForKeys(info));
        QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCoreApplication::processEvents();
        ASSERT_EQ(registry->getCurrentHandle(), handle) << "the click chose another data set";
    }
    void closeDataSet(int handle)
    {
        VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(handle));
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(info->close());
        deleteClosedWindows();
        ASSERT_EQ(registry->getVolumeByHandle(handle), nullptr);
    }
    // The window newest in the main window's workspace.
    QWidget* newestInWorkspace()
    {
        const QList<QMdiSubWindow*> frames = window->centralWorkspace()->subWindowList(QMdiArea::CreationOrder);
        return frames.isEmpty() ? nullptr : frames.back()->widget();
    }
    // The difference-vector viewer of the handle, shown by the hub as the cell determination has it.
    DiffVectorViewerWidget* differenceVectors(int handle)
    {
        auto* viewer = new DiffVectorViewerWidget(window->windowHub(), handle, &clusters.clusters, &viewerCell,
                                                  &clusters.noise, nullptr);
        window->windowHub()->setDiffVecSpaceView(unsigned(handle), viewer);
        return viewer;
    }
    ConventionalCellWidget* conventionalCells(int handle)
    {
        DiffVectorViewerWidget* viewer = differenceVectors(handle);
        viewer->showConventionalSetting();
        const QList<ConventionalCellWidget*> lists = viewer->findChildren<ConventionalCellWidget*>();
        return lists.isEmpty() ? nullptr : lists.back();
    }

    // Opens the current volume's 3D window from the menus, then, with the other data set chosen
    // meanwhile, the tool window of its entry.
    std::function<QWidget*(int handle, const std::function<void()>& chooseTheOther)> toolOf3DWindow(
        const QString& entry)
    {
        return [this, entry](int, const std::function<void()>& chooseTheOther) -> QWidget* {
            triggerOffered(*window, "&3D Viewer");
            auto* axisWindow = qobject_cast<AxisMainWindow*>(newestInWorkspace());
            chooseTheOther();
            if (!axisWindow)
                return nullptr;
            for (QAction* action : axisWindow->windowActions())
                if (action->text() == entry) {
                    action->trigger();
                    for (QWidget* tool : axisWindow->findChildren<QWidget*>())
                        if (tool->isWindow() && tool->isVisible())
                            return tool;
                }
            return nullptr;
        };
    }

    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
    ClusterData clusters;
    UnitCell viewerCell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
};

}  // namespace

TEST_F(GuiDataSetWindows, EachWindowOfADataSetNamesItFollowsASaveAsAndGoesWithIt)
{
    enum Kind { Series, Volume };
    // Opens the window of the data set, which is current; the user chooses the other data set (by
    // `chooseTheOther`) before the window is made of what the command started, or at once after.
    using Opener = std::function<QWidget*(int handle, const std::function<void()>& chooseTheOther)>;
    struct Row {
        const char* name;
        Kind kind;
        QString titlePrefix;
        Opener open;
        // One window serves the program: the next data set's run takes it over.
        bool oneForAll = false;
    };
    // The window of the kind that the step shows, beside those shown before it.
    const auto newlyShown = [](auto* kind, const std::function<void()>& step, int waitMs = 0) {
        using Window = std::remove_pointer_t<decltype(kind)>;
        const auto shownNow = [] {
            std::vector<Window*> found;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible())
                    found.push_back(window);
            return found;
        };
        const std::vector<Window*> before = shownNow();
        step();
        Window* found = nullptr;
        const auto look = [&] {
            for (Window* window : shownNow())
                if (std::find(before.begin(), before.end(), window) == before.end())
                    found = window;
            return found != nullptr;
        };
        if (!look() && waitMs > 0)
            (void)QTest::qWaitFor(look, waitMs);
        return found;
    };
    const std::vector<Row> rows = {
        {"information window", Series, "",
         [this](int h, const std::function<void()>& chooseTheOther) -> QWidget* {
             chooseTheOther();
             return window->windowHub()->getInfoWidgetReference(unsigned(h));
         }},
        {"2D viewer", Series, "2D:",
         [this](int, const std::function<void()>& chooseTheOther) {
             triggerOffered(*window, "&2D Viewer");
             QWidget* viewer = newestInWorkspace();
             chooseTheOther();
             return viewer;
         }},
        // A plot the 2D viewer draws of the image on show, by its tool bar button: a window of its
        // own, not of the viewer.
        {"3D plot of the 2D viewer", Series, "Slice 1 - 3D plot - ",
         [this, newlyShown](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             triggerOffered(*window, "&2D Viewer");
             QWidget* viewer = newestInWorkspace();
             chooseTheOther();
             if (!viewer)
                 return nullptr;
             for (QToolBar* bar : viewer->findChildren<QToolBar*>())
                 for (QAction* action : bar->actions())
                     if (action->text() == "3D-plot" && bar->widgetForAction(action))
                         return newlyShown(static_cast<GnuplotWidget*>(nullptr), [&] {
                             QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
                         });
             return nullptr;
         }},
        {"3D viewer", Volume, "3D:",
         [this](int, const std::function<void()>& chooseTheOther) {
             triggerOffered(*window, "&3D Viewer");
             QWidget* viewer = newestInWorkspace();
             chooseTheOther();
             return viewer;
         }},
        {"difference-vector viewer", Volume, "Difference Vector Space Viewer:",
         [this](int h, const std::function<void()>& chooseTheOther) -> QWidget* {
             chooseTheOther();
             return differenceVectors(h);
         }},
        {"list of conventional cells", Volume, "List of conventional cells - ",
         [this](int h, const std::function<void()>& chooseTheOther) -> QWidget* {
             chooseTheOther();
             return conventionalCells(h);
         }},
        {"lattice grid", Volume, "lattice grid - ",
         [this](int h, const std::function<void()>& chooseTheOther) {
             DiffVectorViewerWidget* viewer = differenceVectors(h);
             chooseTheOther();
             viewer->showLatticeGrid();
             QWidget* grid = viewer->latticeGridWindow();
             EXPECT_TRUE(grid && grid->isWindow() && grid->parentWidget() == viewer)
                 << "a window of the viewer it came from, which it goes with";
             return grid;
         }},
        // The window the indexing shows, by its title: the second data set's run takes over the
        // window the first one showed.
        {"evaluation window", Volume, "Evaluation of indexation - ",
         [this](int h, const std::function<void()>& chooseTheOther) -> QWidget* {
             prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
             const QString title = QStringLiteral("Evaluation of indexation - ") + registry->getVolumeName(h);
             window->IndicateReflexesPressed();
             chooseTheOther();
             IndicateErrorPlotWidget* found = nullptr;
             (void)QTest::qWaitFor(
                 [&] {
                     for (QWidget* widget : QApplication::topLevelWidgets())
                         if (auto* plot = dynamic_cast<IndicateErrorPlotWidget*>(widget);
                             plot && plot->isVisible() && plot->windowTitle() == title)
                             found = plot;
                     return found != nullptr;
                 },
                 20000);
             return found;
         },
         true},
        {"tilt-axis dialog", Series, "Search OR rotate to tilt axis - ",
         [this](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             triggerOffered(*window, "&Refine Tilt Axis");
             const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
             chooseTheOther();
             return dialogs.isEmpty() ? nullptr : dialogs.back();
         }},
        // A search's plot, which stays when START rotates the series and hides the dialog.
        {"tilt-axis picture after the rotation", Series, "tilt axis search results - gnuplot image - ",
         [this](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             TiltPlotGnuplot gnuplot;
             ScopedGnuplotRunner useGnuplot(&gnuplot);
             const auto pictures = [] {
                 std::vector<QWidget*> found;
                 for (QWidget* widget : QApplication::topLevelWidgets())
                     if (widget->isVisible() && widget->windowTitle().startsWith("tilt axis search results"))
                         found.push_back(widget);
                 return found;
             };
             const std::vector<QWidget*> before = pictures();
             triggerOffered(*window, "&Refine Tilt Axis");
             const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
             if (dialogs.isEmpty())
                 return nullptr;
             prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
             startManualSearch(dialogs.back());
             clickStart(dialogs.back());
             chooseTheOther();
             for (QWidget* picture : pictures())
                 if (std::find(before.begin(), before.end(), picture) == before.end())
                     return picture;
             return nullptr;
         }},
        // The 3D window's tool windows, each as its menu entry opens it.
        {"3D histogram", Volume, "Histogram - ", toolOf3DWindow("Windowing")},
        {"3D transfer function", Volume, "Transfer Function - ", toolOf3DWindow("Transfer")},
        {"3D quality", Volume, "Quality - ", toolOf3DWindow("Quality")},
        {"3D multi-cell", Volume, "Config MultiCell View - ", toolOf3DWindow("config MultiCell")},
        {"3D slice transfer", Volume, "Slice Transfer Function - ", toolOf3DWindow("Slice Transfer")},
        {"2D peak search", Series, "Peak Search - ",
         [this, newlyShown](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             QWidget* tool = newlyShown(static_cast<findReflex2dGUI*>(nullptr),
                                        [&] { triggerOffered(*window, "2D Peak Search"); });
             chooseTheOther();
             return tool;
         }},
        // "Calculate cell with wizard" is in no menu and no tool bar, so no user reaches it: the row
        // runs the command its action would run, which hands the wizard to the hub.
        {"cell wizard", Volume, "Detect Cell Wizard - ",
         [this, newlyShown](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             QWidget* wizard = newlyShown(static_cast<DetectCellWizard*>(nullptr),
                                          [&] { window->calculateCellWithWizard(); });
             chooseTheOther();
             return wizard;
         }},
        // The viewer is made by the tool, after the user has chosen another data set.
        {"Reflex Viewer", Series, "Reflex Viewer - ",
         [this, newlyShown](int, const std::function<void()>& chooseTheOther) -> QWidget* {
             findReflex2dGUI* tool = newlyShown(static_cast<findReflex2dGUI*>(nullptr),
                                                [&] { triggerOffered(*window, "2D Peak Search"); });
             if (!tool)
                 return nullptr;
             chooseTheOther();
             return newlyShown(static_cast<ViewerWidget*>(nullptr),
                               [&] { QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton); });
         }},
    };

    // Under a window manager, as the user sees the windows.
    RunningWindowManager manager;
    int run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = "set" + std::to_string(run++);
        const auto open = [&](const std::string& name) {
            return row.kind == Series ? openSeries(name + ".mrc") : openVolume(name + ".mrc");
        };
        // Another data set is open: the title must tell them apart.
        const int other = open(base + "other");
        const int mine = open(base);
        // Each data set's window is opened while it is current, and made, or only shown, once the
        // user has chosen the other data set: it stays the window of its own.
        const auto openWith = [&](int handle, int meanwhile) {
            choose(handle);
            QPointer<QWidget> opened = row.open(handle, [&] { choose(meanwhile); });
            EXPECT_EQ(registry->getCurrentHandle(), meanwhile) << "the other data set was not chosen";
            return opened;
        };
        const QString othersTitle = row.titlePrefix + QStringLiteral("%1:%2other").arg(other).arg(base.c_str());
        QPointer<QWidget> othersWindow = openWith(other, mine);
        ASSERT_FALSE(othersWindow.isNull());
        EXPECT_EQ(othersWindow->windowTitle(), othersTitle);
        QPointer<QWidget> shown = openWith(mine, other);
        ASSERT_FALSE(shown.isNull());
        if (row.oneForAll) {
            EXPECT_EQ(shown.data(), othersWindow.data()) << "the one window, taken over";
        } else {
            ASSERT_NE(shown.data(), othersWindow.data());
            EXPECT_EQ(othersWindow->windowTitle(), othersTitle);
        }
        EXPECT_EQ(shown->windowTitle(), row.titlePrefix + QStringLiteral("%1:%2").arg(mine).arg(base.c_str()));
        if (Screenshot::wanted()) {
            QTest::qWait(500);
            Screenshot::saveScreen("data_set_window_" + QString::fromLatin1(row.name).replace(' ', '_'));
        }

        window->currentDataSet().choose(mine);
        prompts.expectSaveFile("Save MRC file", QString::fromStdString(data.file(base + "renamed.mrc")));
        window->SavePressed();
        ASSERT_EQ(prompts.pendingSteps(), 0u);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->windowTitle(),
                  row.titlePrefix + QStringLiteral("%1:%2renamed").arg(mine).arg(base.c_str()))
            << "retitled after the save under another name";
        if (!row.oneForAll) {
            ASSERT_FALSE(othersWindow.isNull());
            EXPECT_EQ(othersWindow->windowTitle(), othersTitle) << "retitled after another data set's save";
        }

        if (row.oneForAll) {
            closeDataSet(other);
            ASSERT_FALSE(shown.isNull()) << "it went with the data set it was taken from";
            EXPECT_EQ(shown->windowTitle(),
                      row.titlePrefix + QStringLiteral("%1:%2renamed").arg(mine).arg(base.c_str()));
        }
        closeDataSet(mine);
        EXPECT_TRUE(shown.isNull()) << "it went with its data set";
        if (!row.oneForAll) {
            ASSERT_FALSE(othersWindow.isNull()) << "it went with another data set";
            EXPECT_EQ(othersWindow->windowTitle(), othersTitle);
        }
        if (!row.oneForAll)
            closeDataSet(other);
        EXPECT_TRUE(othersWindow.isNull()) << "it went with its data set";
    }
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// Two data sets, two difference-vector viewers, two lists: each list names its data set and opens
// beside its own viewer, not at the other's spot; a cell sent from one is logged with its data set.
TEST_F(GuiDataSetWindows, EachListOfConventionalCellsNamesItsDataSetOpensBesideItsViewerAndLogsTheSend)
{
    RunningWindowManager manager;
    // Shown again under the window manager, as the program starts under one: the window manager
    // frames it, and Qt learns the frame a window gets, which the lists are placed by.
    window->hide();
    ASSERT_TRUE(showFramed(window.get(), 30000)) << "the main window was not framed";
    const int first = openVolume("first.mrc");
    const int second = openVolume("second.mrc");
    ConventionalCellWidget* one = conventionalCells(first);
    ConventionalCellWidget* two = conventionalCells(second);
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one) && QTest::qWaitForWindowExposed(two));
    EXPECT_EQ(one->windowTitle(), "List of conventional cells - " + registry->getVolumeName(first));
    EXPECT_EQ(two->windowTitle(), "List of conventional cells - " + registry->getVolumeName(second));
    EXPECT_NE(one->geometry().topLeft(), two->geometry().topLeft()) << "two lists at one spot";
    // Each beside its own viewer, as the viewer stands once shown in the workspace: the viewers of
    // both data sets open at one spot of it. Where the screen has the room beside them clear of the
    // main window's menus and log and of the other list, a list covers no part of its viewer.
    QTest::qWait(300);
    const QRect logFrame(window->logView()->parentWidget()->mapToGlobal(QPoint(0, 0)),
                    window->logView()->parentWidget()->size());
    for (ConventionalCellWidget* list : {one, two}) {
        QWidget* viewer = list->parentWidget();
        ASSERT_NE(viewer, nullptr);
        QWidget* inWorkspace = qobject_cast<QMdiSubWindow*>(viewer->parentWidget()) ? viewer->parentWidget() : viewer;
        const QRect viewerFrame(inWorkspace->mapToGlobal(QPoint(0, 0)), inWorkspace->size());
        const QRect screen = list->screen()->availableGeometry(), listFrame = list->frameGeometry();
        const QRect otherList = (list == one ? two : one)->frameGeometry();
        const bool room = roomFor(screen, listFrame.size(),
                                  {viewerFrame, logFrame, otherList, menusOnScreen(*window, window->frameGeometry())});
        if (!room) {
            EXPECT_FALSE(listFrame.contains(viewerFrame.topLeft() + QPoint(10, 10)))
                << "over its viewer's title bar and menus";
            continue;
        }
        EXPECT_FALSE(listFrame.intersects(viewerFrame))
            << list->windowTitle().toStdString() << " at (" << list->frameGeometry().x() << ", "
            << list->frameGeometry().y() << ") " << list->frameGeometry().width() << " x "
            << list->frameGeometry().height() << " over its viewer at (" << viewerFrame.x() << ", "
            << viewerFrame.y() << ") " << viewerFrame.width() << " x " << viewerFrame.height();
    }

    LogRecorder log;
    for (QAbstractButton* button : one->findChildren<QAbstractButton*>())
        if (button->text() == "Sent to 3D Viewer")
            button->click();
    EXPECT_TRUE(log.contains("Sent to 3D Viewer: cell 0 of data set " + registry->getVolumeName(first).toStdString(),
                             KRV::Normal));
    EXPECT_FALSE(log.contains(registry->getVolumeName(second).toStdString(), KRV::Normal));
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The main window's shortcuts work from the program's own windows: Ctrl+Q pressed in a list of
// conventional cells asks about the unsaved data set before the program would end (Cancel keeps it).
TEST_F(GuiDataSetWindows, TheMainWindowsShortcutsWorkFromAListOfConventionalCells)
{
    RunningWindowManager manager;
    const int handle = openVolume("first.mrc");
    registry->setUnsaved(unsigned(handle), true);
    ConventionalCellWidget* list = conventionalCells(handle);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    prompts.expectMessage(QMessageBox::Question, "Unsaved data sets", QMessageBox::Cancel);
    ASSERT_TRUE(activateForKeys(list));
    QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(prompts.pendingSteps(), 0u) << "Ctrl+Q in the list did nothing";
    EXPECT_NE(registry->getVolumeByHandle(handle), nullptr);
}

// The comparison window says which two HKL files it compares, as far as they are opened.
TEST_F(GuiDataSetWindows, TheComparisonWindowNamesTheFilesItCompares)
{
    triggerOffered(*window, "HKL Viewer");
    QPointer<ViewerWidget> comparison = shownWindow<ViewerWidget>();
    ASSERT_FALSE(comparison.isNull());
    EXPECT_EQ(comparison->windowTitle(),
              "HKL comparison: experimental (none opened) against theoretical (none opened)");
    const auto write = [&](const std::string& name) {
        std::ofstream out(data.file(name));
        out << "   1   0   0     100.0     1.0   1\n   0   1   0      50.0     1.0   1\n";
        return QString::fromStdString(data.file(name));
    };
    prompts.expectOpenFile("Open HKL file", write("measured.hkl"));
    comparison->openhkle();
    EXPECT_EQ(comparison->windowTitle(),
              "HKL comparison: experimental measured.hkl against theoretical (none opened)");
    prompts.expectOpenFile("Open HKL file", write("calculated.hkl"));
    comparison->openhklt();
    EXPECT_EQ(comparison->windowTitle(), "HKL comparison: experimental measured.hkl against theoretical calculated.hkl");
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    comparison->close();
    deleteClosedWindows();
}
