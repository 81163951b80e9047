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
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../gui_support/RunningWindowManager.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "AnalysisFixtures.h"
#include "ClusterFixtures.h"
#include "DiffVectorFixtures.h"
#include "TiltAxisSearch.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/LogRecorder.h"
#include "viewers/AxisMainWindow.h"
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

    // Opens the current volume's 3D window from the menus, then the tool window of its entry.
    std::function<QWidget*(int handle)> toolOf3DWindow(const QString& entry)
    {
        return [this, entry](int) -> QWidget* {
            triggerOffered(*window, "&3D Viewer");
            auto* axisWindow = qobject_cast<AxisMainWindow*>(newestInWorkspace());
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
    struct Row {
        const char* name;
        Kind kind;
        QString titlePrefix;
        std::function<QWidget*(int handle)> open;
    };
    const std::vector<Row> rows = {
        {"information window", Series, "",
         [this](int h) -> QWidget* { return window->windowHub()->getInfoWidgetReference(unsigned(h)); }},
        {"2D viewer", Series, "2D:",
         [this](int) {
             triggerOffered(*window, "&2D Viewer");
             return newestInWorkspace();
         }},
        {"3D viewer", Volume, "3D:",
         [this](int) {
             triggerOffered(*window, "&3D Viewer");
             return newestInWorkspace();
         }},
        {"difference-vector viewer", Volume, "Difference Vector Space Viewer:",
         [this](int h) -> QWidget* { return differenceVectors(h); }},
        {"list of conventional cells", Volume, "List of conventional cells - ",
         [this](int h) -> QWidget* { return conventionalCells(h); }},
        {"lattice grid", Volume, "lattice grid - ",
         [this](int h) {
             DiffVectorViewerWidget* viewer = differenceVectors(h);
             viewer->showLatticeGrid();
             QWidget* grid = viewer->latticeGridWindow();
             EXPECT_TRUE(grid && grid->isWindow() && grid->parentWidget() == viewer)
                 << "a window of the viewer it came from, which it goes with";
             return grid;
         }},
        {"evaluation window", Volume, "Evaluation of indexation - ",
         [this](int) -> QWidget* {
             prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
             window->IndicateReflexesPressed();
             (void)QTest::qWaitFor([] { return shownWindow<IndicateErrorPlotWidget>() != nullptr; }, 20000);
             return shownWindow<IndicateErrorPlotWidget>();
         }},
        {"tilt-axis dialog", Series, "Search OR rotate to tilt axis - ",
         [this](int) -> QWidget* {
             triggerOffered(*window, "&Refine Tilt Axis");
             const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
             return dialogs.isEmpty() ? nullptr : dialogs.back();
         }},
        // A search's plot, which stays when START rotates the series and hides the dialog.
        {"tilt-axis picture after the rotation", Series, "tilt axis search results - gnuplot image - ",
         [this](int) -> QWidget* {
             TiltPlotGnuplot gnuplot;
             ScopedGnuplotRunner useGnuplot(&gnuplot);
             triggerOffered(*window, "&Refine Tilt Axis");
             const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
             if (dialogs.isEmpty())
                 return nullptr;
             prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
             startManualSearch(dialogs.back());
             clickStart(dialogs.back());
             for (QWidget* widget : QApplication::topLevelWidgets())
                 if (widget->isVisible() && widget->windowTitle().startsWith("tilt axis search results"))
                     return widget;
             return nullptr;
         }},
        // The 3D window's tool windows, each as its menu entry opens it.
        {"3D histogram", Volume, "Histogram - ", toolOf3DWindow("Windowing")},
        {"3D transfer function", Volume, "Transfer Function - ", toolOf3DWindow("Transfer")},
        {"3D quality", Volume, "Quality - ", toolOf3DWindow("Quality")},
        {"3D multi-cell", Volume, "Config MultiCell View - ", toolOf3DWindow("config MultiCell")},
        {"3D slice transfer", Volume, "Slice Transfer Function - ", toolOf3DWindow("Slice Transfer")},
        {"2D peak search", Series, "Peak Search - ",
         [this](int) -> QWidget* {
             triggerOffered(*window, "2D Peak Search");
             return shownWindow<findReflex2dGUI>();
         }},
        {"Reflex Viewer", Series, "Reflex Viewer - ",
         [this](int) -> QWidget* {
             triggerOffered(*window, "2D Peak Search");
             findReflex2dGUI* tool = shownWindow<findReflex2dGUI>();
             if (!tool)
                 return nullptr;
             QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton);
             return shownWindow<ViewerWidget>();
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
        ASSERT_EQ(registry->getCurrentHandle(), mine);
        QPointer<QWidget> shown = row.open(mine);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->windowTitle(), row.titlePrefix + QStringLiteral("%1:%2").arg(mine).arg(base.c_str()));
        if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR")) {
            QTest::qWait(500);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromLatin1(folder) + "/data_set_window_" + QString::fromLatin1(row.name).replace(' ', '_') +
                ".png");
        }

        registry->setCurrentHandle(mine);
        prompts.expectSaveFile("Save MRC file", QString::fromStdString(data.file(base + "renamed.mrc")));
        window->SavePressed();
        ASSERT_EQ(prompts.pendingSteps(), 0u);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->windowTitle(),
                  row.titlePrefix + QStringLiteral("%1:%2renamed").arg(mine).arg(base.c_str()))
            << "retitled after the save under another name";

        closeDataSet(mine);
        EXPECT_TRUE(shown.isNull()) << "it went with its data set";
        closeDataSet(other);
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
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 30000))
        << "the main window was not framed";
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
    // both data sets open at one spot of it, and the screen has the room beside them.
    QTest::qWait(300);
    for (ConventionalCellWidget* list : {one, two}) {
        QWidget* viewer = list->parentWidget();
        ASSERT_NE(viewer, nullptr);
        QWidget* inWorkspace = qobject_cast<QMdiSubWindow*>(viewer->parentWidget()) ? viewer->parentWidget() : viewer;
        const QRect viewerFrame(inWorkspace->mapToGlobal(QPoint(0, 0)), inWorkspace->size());
        const QRect screen = list->screen()->availableGeometry(), listFrame = list->frameGeometry();
        const bool room = std::max(screen.right() - viewerFrame.right(), viewerFrame.left() - screen.left()) >=
                              listFrame.width() ||
                          std::max(screen.bottom() - viewerFrame.bottom(), viewerFrame.top() - screen.top()) >=
                              listFrame.height();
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
