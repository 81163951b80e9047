// Saving and closing data sets, the workspace menu, and the facade's lattice of
// reflections for the overlap test.
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CellTyping.h"
#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "WindowDoubles.h"
#include "gui_support/ActiveWindow.h"
#include "gui_support/LiveMessageBox.h"
#include "gui_support/RunningWindowManager.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/InfoWindowFrame.h"
#include "shell/KRVLogWindow.h"
#include "shell/MRCHeaderTableView.h"
#include "shell/PropertyWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "shell/VolumeInfoWidget.h"
#include "shell/WorkspaceWindow.h"
#include "support/TiltSeries.h"

namespace {

class DataSets : public MainWindowWithData {
protected:
    // Opens a tilt series (or a volume) of its own file and returns its handle.
    int open(const std::string& name, bool isVolume = false)
    {
        auto set = isVolume ? makeVolumeFile(16, 8, 4, 32.0f) : makeTiltSeriesFile(16, 8, 5, 0.02f);
        const std::string file = writeDataSet(*set, data.file(name));
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1);
        return registry->getCurrentHandle();
    }
    VolumeInfoWidget* infoWindow(int handle) { return window->windowHub()->getInfoWidgetReference(unsigned(handle)); }
    // The file name the details in the Properties Area show (their info tab's second row); empty
    // when none are shown.
    QString detailsFileName()
    {
        deleteClosedWindows();
        const QList<ViewDataSetInfoWidget*> shown = window->propertyWindow()->findChildren<ViewDataSetInfoWidget*>();
        if (shown.size() != 1)
            return QString();
        auto* page = qobject_cast<QScrollArea*>(shown[0]->widget(0));
        auto* grid = page ? qobject_cast<QGridLayout*>(page->widget()->layout()) : nullptr;
        auto* label = grid ? qobject_cast<QLabel*>(grid->itemAtPosition(1, 1)->widget()) : nullptr;
        return label ? label->toolTip() : QString();
    }
    QString logText() { return window->logView()->toPlainText(); }
    // A data set made by an operation: registered with its window, not yet saved.
    int addUnsaved(const std::string& name)
    {
        const QString file = QString::fromStdString(data.file(name));
        const int made = registry->AddVolume(makeTiltSeriesFile(16, 8, 5, 0.02f).release(), file);
        window->windowHub()->AddVolume();
        auto* made_window = new VolumeInfoWidgetTilted(window.get(), unsigned(made), window->facade(), file);
        window->windowHub()->setInfoWidgetReference(made_window, unsigned(made));
        addInfoWindowFrame(window->dataInspector()->workspace, made_window, window->currentDataSet());
        EXPECT_TRUE(registry->isUnsaved(unsigned(made)));
        return made;
    }
};

}  // namespace

TEST_F(DataSets, SavedFileReadsBackEqualAndClearsTheMark)
{
    const int handle = open("series.mrc");
    registry->setUnsaved(unsigned(handle), true);
    const std::string target = data.file("saved.mrc");

    EXPECT_TRUE(window->facade()->SaveMRCFile(handle, QString::fromStdString(target)));
    EXPECT_FALSE(registry->isUnsaved(unsigned(handle)));
    EXPECT_FALSE(window->progress()->isVisible());

    TyxMRCFileHandler reader;
    std::unique_ptr<TyxMRCData> back(reader.readMRCFile(target));
    ASSERT_NE(back, nullptr);
    const TyxMRCData& saved = *registry->getVolumeByHandle(handle);
    ASSERT_EQ(back->GetChunkCount(), saved.GetChunkCount());
    for (unsigned z = 0; z < saved.GetChunkCount(); ++z)
        EXPECT_EQ(std::memcmp(back->GetChunkPointer(z), saved.GetChunkPointer(z), saved.GetChunkSize() * 2), 0) << z;
    EXPECT_EQ(back->header.nx, saved.header.nx);
    EXPECT_EQ(back->header.ny, saved.header.ny);
    EXPECT_EQ(back->header.nz, saved.header.nz);
    EXPECT_EQ(back->header.type, saved.header.type);
    EXPECT_EQ(std::memcmp(back->header.a_tilt, saved.header.a_tilt, sizeof saved.header.a_tilt), 0);
    EXPECT_EQ(std::memcmp(back->header.pixelsize, saved.header.pixelsize, sizeof saved.header.pixelsize), 0);
    EXPECT_EQ(back->header.m_pixelsize, saved.header.m_pixelsize);
    // Only the saved file is left: no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 2);
}

TEST_F(DataSets, FailedSaveKeepsTheMarkTheOldFileAndTheWindow)
{
    // Two folders no file can be made in: one without write permission (which a privileged user
    // may write all the same) and one below a plain file (which nobody can).
    std::filesystem::create_directory(data.file("locked"));
    ::chmod(data.file("locked").c_str(), 0500);
    const bool permissionsHold = ::access(data.file("locked").c_str(), W_OK) != 0;
    std::ofstream(data.file("plain")) << "a file, not a folder\n";
    std::filesystem::create_directory(data.file("folder.mrc"));
    struct Case {
        const char* name;
        std::string target;
        bool applies;
        const char* reason;  // in the writer's box
    };
    const Case cases[] = {
        {"folder without write permission", data.file("locked/x.mrc"), permissionsHold, "Permission denied"},
        {"folder below a plain file", data.file("plain/x.mrc"), true, "Not a directory"},
        {"a folder given as the file", data.file("folder.mrc"), true, "Is a directory"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applies)
            continue;
        const int handle = open("series" + std::to_string(n++) + ".mrc");
        registry->setUnsaved(unsigned(handle), true);

        // The writer's and the facade's Error lines.
        prompts.expectMessage(QMessageBox::Critical, "Error").expectMessage(QMessageBox::Critical, "Error");
        const std::size_t boxes = prompts.records().size();
        EXPECT_FALSE(window->facade()->SaveMRCFile(handle, QString::fromStdString(c.target)));
        ASSERT_EQ(prompts.records().size(), boxes + 2);
        EXPECT_TRUE(prompts.records()[boxes].text.contains(QString::fromStdString(c.target + ": " + c.reason)))
            << prompts.records()[boxes].text.toStdString();
        EXPECT_TRUE(registry->isUnsaved(unsigned(handle)));
        EXPECT_FALSE(window->progress()->isVisible());
        EXPECT_TRUE(logText().contains("ERROR: Save not successful!"));

        // Closing asks; Save to the same place fails again, and the window with the data set stays.
        prompts.expectMessage(QMessageBox::Question, "This data set has not been saved yet", QMessageBox::Save)
            .expectSaveFile("Save MRC file", QString::fromStdString(c.target))
            .expectMessage(QMessageBox::Critical, "Error")
            .expectMessage(QMessageBox::Critical, "Error");
        window->CloseCurrentPressed();
        deleteClosedWindows();
        EXPECT_NE(infoWindow(handle), nullptr);
        EXPECT_NE(registry->getVolumeByHandle(handle), nullptr);
        EXPECT_EQ(registry->getCurrentHandle(), handle);
        EXPECT_FALSE(window->progress()->isVisible());
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }
    ::chmod(data.file("locked").c_str(), 0700);
}

TEST_F(DataSets, CancelledSaveOverTheSourceLeavesItWhole)
{
    const int handle = open("series.mrc");
    const std::string source = data.file("series.mrc");
    const std::string before = ScratchDir::read(source);
    window->facade()->cancelExecution();  // the writer stops at its first slice
    prompts.expectMessage(QMessageBox::Critical, "Error");
    EXPECT_FALSE(window->facade()->SaveMRCFile(handle, QString::fromStdString(source)));
    EXPECT_EQ(ScratchDir::read(source), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1) << "no temporary file left";
}

TEST_F(DataSets, ASaveOverTheFileOfAnotherOpenDataSetIsRefusedWithItsName)
{
    const int series = open("series.mrc");
    const int volume = open("volume.mrc", true);
    registry->setUnsaved(unsigned(volume), true);
    const std::string seriesFile = data.file("series.mrc");
    const std::string before = ScratchDir::read(seriesFile);
    // The series' own file under three spellings of its path, the last through a link to its folder.
    std::filesystem::create_directory_symlink(data.path(), data.file("link"));
    for (const std::string& target : {seriesFile, data.path() + "/./series.mrc", data.file("link/series.mrc")}) {
        SCOPED_TRACE(target);
        prompts.expectSaveFile("Save MRC file", QString::fromStdString(target))
            .expectMessage(QMessageBox::Critical, "Error");
        window->SavePressed();
        EXPECT_EQ(ScratchDir::read(seriesFile), before) << "the series' only copy on disk stays";
        EXPECT_TRUE(registry->isUnsaved(unsigned(volume)));
        EXPECT_EQ(registry->getFileName(volume).toStdString(), data.file("volume.mrc"));
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }
    EXPECT_EQ(logText().count(QStringLiteral("is the file of the open data set %1:series").arg(series)), 3);
    EXPECT_FALSE(logText().contains("Save MRC file ...")) << "nothing was written";

    // A data set saved over its own file is no conflict.
    window->currentDataSet().choose(series);
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(seriesFile));
    window->SavePressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_TRUE(logText().contains("successful!"));
}

TEST_F(DataSets, ADataSetSavedUnderAnotherNameIsNamedAfterThatFile)
{
    const int series = open("series.mrc");
    const int volume = open("volume.mrc", true);
    ASSERT_EQ(detailsFileName().toStdString(), "volume.mrc");
    const std::string copy = data.file("copy.mrc");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(copy));
    window->SavePressed();
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(registry->getFileName(volume).toStdString(), copy);
    EXPECT_EQ(infoWindow(volume)->windowTitle(), QStringLiteral("%1:copy").arg(volume));
    EXPECT_EQ(infoWindow(series)->windowTitle(), QStringLiteral("%1:series").arg(series));
    EXPECT_EQ(detailsFileName().toStdString(), "copy.mrc") << "the details in the Properties Area";

    // The next save proposes the new file, and the other data set may no longer replace it.
    prompts.expectSaveFile("Save MRC file", "");
    window->SavePressed();
    EXPECT_EQ(prompts.records().back().folder.toStdString(), copy);
    window->currentDataSet().choose(series);
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(copy)).expectMessage(QMessageBox::Critical, "Error");
    window->SavePressed();
    EXPECT_TRUE(logText().contains(QStringLiteral("is the file of the open data set %1:copy").arg(volume)));
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The viewer windows of a data set saved under another name follow it, in their frames and so in
// the Workspace menu, which lists the frames' titles.
TEST_F(DataSets, TheViewerWindowsOfADataSetSavedUnderAnotherNameFollowIt)
{
    RecordingViewerServices viewers;
    const int series = open("series.mrc");
    window->View2DPressed();
    window->View3DPressed();
    ASSERT_NE(viewers.lastImageViewer, nullptr);
    ASSERT_NE(viewers.lastAxisWindow, nullptr);
    EXPECT_EQ(viewers.lastImageViewer->windowTitle(), QStringLiteral("2D:%1:series").arg(series));
    EXPECT_EQ(viewers.lastAxisWindow->windowTitle(), QStringLiteral("3D:%1:series").arg(series));
    auto* differenceVectors = new RecordingDiffVectorViewer();
    window->windowHub()->setDiffVecSpaceView(unsigned(series), differenceVectors);

    prompts.expectSaveFile("Save MRC file", QString::fromStdString(data.file("renamed.mrc")));
    window->SavePressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_EQ(differenceVectors->windowTitle(), QStringLiteral("Difference Vector Space Viewer:%1:renamed").arg(series))
        << "the difference-vector viewer is retitled with the new name";
    for (QWidget* viewer : {static_cast<QWidget*>(viewers.lastImageViewer), static_cast<QWidget*>(viewers.lastAxisWindow)}) {
        const QString prefix = viewer == viewers.lastImageViewer ? QStringLiteral("2D:") : QStringLiteral("3D:");
        EXPECT_EQ(viewer->windowTitle(), prefix + QStringLiteral("%1:renamed").arg(series));
        ASSERT_NE(viewer->parentWidget(), nullptr);
        EXPECT_EQ(viewer->parentWidget()->windowTitle(), prefix + QStringLiteral("%1:renamed").arg(series))
            << "the workspace frame";
    }
}

TEST_F(DataSets, AltWClosesTheCurrentDataSetWithoutAsking)
{
    const int first = open("first.mrc");
    const int second = open("second.mrc");
    registry->setUnsaved(unsigned(second), true);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(activateForKeys(window.get()));
    QTest::keyClick(window.get(), Qt::Key_W, Qt::AltModifier);
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(second), nullptr) << "Alt+W reached \"&Close Current Without Saving\"";
    EXPECT_EQ(registry->getCurrentHandle(), first);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(DataSets, SaveOfAnUnknownHandleIsRefused)
{
    prompts.expectMessage(QMessageBox::Critical, "Error");
    EXPECT_FALSE(window->facade()->SaveMRCFile(base + 5, QString::fromStdString(data.file("x.mrc"))));
    EXPECT_FALSE(std::filesystem::exists(data.file("x.mrc")));
}

TEST_F(DataSets, ClosingMovesTheCurrentDataSetDown)
{
    const int h0 = open("a.mrc");
    const int h1 = open("b.mrc", true);
    const int h2 = open("c.mrc");
    ASSERT_EQ(h2, base + 2);

    struct Step {
        int closed;
        int current;
        int state;
        int frames;  // left in the data inspector
    };
    const Step steps[] = {{h2, h1, 3, 2}, {h1, h0, 2, 1}, {h0, -1, 1, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.closed);
        window->CloseCurrentPressed();
        deleteClosedWindows();
        EXPECT_EQ(registry->getVolumeByHandle(step.closed), nullptr) << "released";
        EXPECT_EQ(infoWindow(step.closed), nullptr);
        EXPECT_EQ(registry->getCurrentHandle(), step.current);
        EXPECT_EQ(actionState(*window), step.state);
        EXPECT_EQ(window->dataInspector()->workspace->subWindowList().size(), step.frames);
    }
    EXPECT_FALSE(window->propertiesDock()->isVisibleTo(window.get()));
    EXPECT_TRUE(prompts.records().empty()) << "opened data sets are not asked about";
}

// The program's exit after a data set was closed, two still open: the information windows go with
// the data inspector, and the first of them to go leaves a current data set that the inspector,
// itself being deleted, must not be asked to highlight. The sanitizer build runs this test: a use
// of the inspector or its workspace while they are deleted stops it there.
TEST_F(DataSets, ExitAfterClosingADataSetReleasesTheOthers)
{
    const int series = open("series.mrc");
    const int volume = open("volume.mrc", true);
    const int closed = open("closed.mrc");
    // The Properties Area on the header of the data set about to close: its table writes into the
    // record the close releases.
    triggerOffered(*window, "&View MRC Header");
    ASSERT_NE(window->propertyWindow()->findChild<MRCHeaderTableView*>(), nullptr);
    triggerOffered(*window, "&Close Current");
    deleteClosedWindows();
    ASSERT_EQ(registry->getVolumeByHandle(closed), nullptr);
    ASSERT_EQ(registry->getCurrentHandle(), volume);

    // The table shown now is the volume's: an edit there goes into its header.
    const QList<MRCHeaderTableView*> tables = window->propertyWindow()->findChildren<MRCHeaderTableView*>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_TRUE(typeIntoCell(*tables[0], tables[0]->model()->index(4, 1), "7"));
    EXPECT_EQ(registry->getVolumeByHandle(volume)->header.mx, 7);

    window.reset();
    EXPECT_EQ(registry->getVolumeByHandle(series), nullptr);
    EXPECT_EQ(registry->getVolumeByHandle(volume), nullptr);
    EXPECT_EQ(registry->getCurrentHandle(), -1);
}

TEST_F(DataSets, ClosingTheHighestHandleSkipsReleasedPlaces)
{
    const int low = open("a.mrc");
    const int middle = open("b.mrc");
    const int high = open("c.mrc", true);
    ASSERT_TRUE(infoWindow(middle)->close());
    deleteClosedWindows();
    window->currentDataSet().choose(high);
    window->CloseCurrentPressed();
    deleteClosedWindows();
    EXPECT_EQ(registry->getCurrentHandle(), low);
    EXPECT_EQ(actionState(*window), 2);
}

TEST_F(DataSets, ClosingAsksOnlyAboutUnsavedChanges)
{
    const int opened = open("a.mrc");
    const int made = addUnsaved("a_smooth.mrc");
    ASSERT_TRUE(registry->isUnsaved(unsigned(made)));

    prompts.expectMessage(QMessageBox::Question, "This data set has not been saved yet", QMessageBox::Cancel);
    findAction(*window, "&Close Current")->trigger();
    deleteClosedWindows();
    EXPECT_NE(infoWindow(made), nullptr) << "Cancel keeps it";

    findAction(*window, "&Close Current Without Saving")->trigger();  // asks nothing

    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(made), nullptr);
    EXPECT_EQ(registry->getCurrentHandle(), opened);
    findAction(*window, "&Close Current")->trigger();  // opened from a file: nothing to ask
    deleteClosedWindows();
    EXPECT_EQ(registry->getCurrentHandle(), -1);
}

// Several data sets may wait to be closed: the question names the one it asks about, and opens
// over its information window, where the user looks, not in the middle of the main window.
TEST_F(DataSets, TheUnsavedQuestionNamesItsDataSetAndOpensOverItsWindow)
{
    RunningWindowManager manager;
    window->move(0, 0);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    open("a.mrc");
    const int made = addUnsaved("a_smooth.mrc");
    VolumeInfoWidget* info = infoWindow(made);
    info->show();
    scrollIntoView(window->dataInspector()->workspace, info);
    QTest::qWait(50);
    LiveMessageBox live("This data set has not been saved yet", [&](QMessageBox& box) {
        EXPECT_EQ(box.text(), QStringLiteral("Data set %1:a_smooth\n\nDo you want to save your changes?").arg(made));
        const QRect over(info->mapToGlobal(QPoint()), info->size());
        EXPECT_TRUE(box.frameGeometry().contains(over.center()))
            << "the box at " << box.frameGeometry().x() << "," << box.frameGeometry().y() << " "
            << box.frameGeometry().width() << "x" << box.frameGeometry().height() << ", the window's centre at "
            << over.center().x() << "," << over.center().y();
        if (Screenshot::wanted()) {
            QTest::qWait(300);
            Screenshot::saveScreen("unsaved_question_over_its_window");
        }
    });
    // The box is answered with its first button, Save; the save dialog cancelled keeps the data set.
    prompts.expectSaveFile("Save MRC file", "");
    info->close();
    deleteClosedWindows();
    EXPECT_EQ(live.shown, 1);
    EXPECT_NE(registry->getVolumeByHandle(made), nullptr);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// Ctrl+W is "&Close Current"'s key also while a window of the workspace or the data set's own
// information window is active: their frames' "Close" would share it, and Qt runs neither of two
// actions on one key.
TEST_F(DataSets, CtrlWClosesTheCurrentDataSetWhileAWorkspaceWindowIsActive)
{
    const int first = open("first.mrc");
    const int second = open("second.mrc");
    ASSERT_EQ(registry->getCurrentHandle(), second);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* viewer = new QWidget;
    viewer->setWindowTitle(QStringLiteral("viewer of second.mrc"));
    viewer->setFocusPolicy(Qt::StrongFocus);
    QMdiSubWindow* frame = showInWorkspace(window->centralWorkspace(), viewer, QSize(200, 150));
    window->centralWorkspace()->setActiveSubWindow(frame);
    ASSERT_TRUE(activateForKeys(viewer));
    ASSERT_EQ(window->centralWorkspace()->activeSubWindow(), frame);
    for (QAction* action : frame->systemMenu()->actions())
        EXPECT_FALSE(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W))) << action->text().toStdString();

    QTest::keyClick(viewer, Qt::Key_W, Qt::ControlModifier);
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(second), nullptr) << "the current data set is closed";
    EXPECT_EQ(registry->getCurrentHandle(), first);

    // In the data inspector: the information window of the data set, active, closes it.
    VolumeInfoWidget* info = infoWindow(first);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(activateForKeys(info));
    QTest::keyClick(info, Qt::Key_W, Qt::ControlModifier);
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(first), nullptr);
    EXPECT_EQ(registry->getCurrentHandle(), -1);
    EXPECT_TRUE(prompts.records().empty()) << "opened from files: nothing to ask";
}

// The main window's keys in the program's other windows, as the program's start has them offered:
// a window of its own gets them, one that uses a key itself keeps that key for its own use, and a
// modal box (which waits for its answer first), a popup or a widget inside a window get none.
TEST_F(DataSets, TheMainWindowsKeysComeToTheProgramsOtherWindowsButNotOverTheirOwn)
{
    const int first = open("first.mrc");
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAction* exit = nullptr;
    QAction* closeCurrent = nullptr;
    for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->text() == "&Exit")
            exit = action;
        if (action->text() == "&Close Current")
            closeCurrent = action;
    }
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(closeCurrent, nullptr);

    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        bool offered;
    };
    int ownCtrlW = 0;
    QWidget* usesCtrlW = nullptr;
    const Case cases[] = {
        {"a window of its own", [] { return new QWidget; }, true},
        {"a window that uses Ctrl+W itself",
         [&] {
             usesCtrlW = new QWidget;
             auto* own = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), usesCtrlW);
             QObject::connect(own, &QShortcut::activated, [&ownCtrlW] { ++ownCtrlW; });
             return usesCtrlW;
         },
         true},
        {"a modal box",
         [] {
             auto* box = new QDialog;
             box->setModal(true);
             return box;
         },
         false},
        {"a popup", [] { return new QWidget(nullptr, Qt::Popup); }, false},
        {"a widget inside a window", [&] { return new QWidget(usesCtrlW); }, false},
    };
    std::vector<std::unique_ptr<QWidget>> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* widget = c.make();
        if (!widget->parentWidget())
            shown.emplace_back(widget);
        widget->resize(200, 100);
        widget->show();
        const bool isUsingCtrlW = widget == usesCtrlW;
        EXPECT_EQ(widget->actions().contains(exit), c.offered);
        EXPECT_EQ(widget->actions().contains(closeCurrent), c.offered && !isUsingCtrlW);
        if (widget->windowType() == Qt::Popup || widget->isModal())
            widget->close();
    }

    // What the user meets: Ctrl+W in the window that uses it does that window's work and closes no
    // data set (Qt runs neither of two shortcuts on one key).
    ASSERT_TRUE(activateForKeys(usesCtrlW));
    QTest::keyClick(usesCtrlW, Qt::Key_W, Qt::ControlModifier);
    deleteClosedWindows();
    EXPECT_EQ(ownCtrlW, 1);
    EXPECT_NE(registry->getVolumeByHandle(first), nullptr);
    // In a window of its own, Ctrl+W closes the current data set.
    QWidget* plain = shown.front().get();
    ASSERT_TRUE(activateForKeys(plain));
    QTest::keyClick(plain, Qt::Key_W, Qt::ControlModifier);
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(first), nullptr) << "Ctrl+W in a window of its own did nothing";
    EXPECT_TRUE(prompts.records().empty()) << "opened from files: nothing to ask";
}

TEST_F(DataSets, ClosingWithoutDataSetOnlyWarns)
{
    window->CloseCurrentPressed();
    deleteClosedWindows();
    window->CloseCurrentWithoutSavingPressed();
    deleteClosedWindows();
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(logText().count("no current dataset available"), 2);
}

TEST_F(DataSets, WorkspaceMenuListsTheViewerWindows)
{
    QMdiArea* workspace = window->centralWorkspace();
    std::vector<QMdiSubWindow*> frames;
    for (int i = 0; i < 10; ++i) {
        auto* viewer = new QWidget;
        viewer->setWindowTitle(QStringLiteral("viewer %1").arg(i));
        frames.push_back(workspace->addSubWindow(viewer));
        viewer->show();
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    workspace->setActiveSubWindow(frames[3]);

    QMenu* menu = nullptr;
    for (QAction* entry : window->menuBar()->actions())
        if (entry->text() == "Wor&kspace")
            menu = entry->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::vector<QString> texts;
    std::vector<QAction*> windowEntries;
    for (QAction* action : menu->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
        if (action->isCheckable())
            windowEntries.push_back(action);
    }
    std::vector<QString> expected{"Cl&ose Current", "Close &All", "-", "&Tile", "&Cascade", "-"};
    for (int i = 0; i < 10; ++i)
        expected.push_back((i < 9 ? QStringLiteral("&%1 viewer %2") : QStringLiteral("%1 viewer %2")).arg(i + 1).arg(i));
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(windowEntries.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(windowEntries[i]->isChecked(), i == 3) << i;

    windowEntries[7]->trigger();
    EXPECT_EQ(workspace->activeSubWindow(), frames[7]);
    emit menu->aboutToShow();  // rebuilt: ten entries again, not twenty
    int checkable = 0;
    for (QAction* action : menu->actions())
        checkable += action->isCheckable() ? 1 : 0;
    EXPECT_EQ(checkable, 10);

    // A viewer window closed by Shift+F4 is only hidden: the menu leaves it out and numbers the rest.
    frames[2]->setAttribute(Qt::WA_DeleteOnClose, false);  // as the hub's viewer frames
    workspace->setActiveSubWindow(frames[2]);
    findAction(*window, "Cl&ose Current")->trigger();
    ASSERT_TRUE(frames[2]->isHidden());
    emit menu->aboutToShow();
    std::vector<QString> listed;
    for (QAction* action : menu->actions())
        if (action->isCheckable())
            listed.push_back(action->text());
    ASSERT_EQ(listed.size(), 9u);
    EXPECT_EQ(listed[1], QStringLiteral("&2 viewer 1"));
    EXPECT_EQ(listed[2], QStringLiteral("&3 viewer 3"));
}

TEST_F(DataSets, LatticeOfTheFirstCellForTheOverlapTest)
{
    const int handle = open("volume.mrc", true);
    const double a[3] = {1, 0, 0}, b[3] = {0, 2, 0}, c[3] = {0, 0, 3};
    UnitCell cell(a, b, c, 1.0, false, true, LATTICE::aP);
    window->windowHub()->SetCell(unsigned(handle), 0, &cell);

    ReflexVector lattice = window->facade()->createLatticeReflexes(handle);
    ASSERT_EQ(lattice.size(), 4096u);
    const auto at = [&](size_t i) {
        return std::vector<double>{lattice[i]->getCenterInX(), lattice[i]->getCenterInY(), lattice[i]->getCenterInZ()};
    };
    EXPECT_EQ(at(0), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(at(1), (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(at(2), (std::vector<double>{0, 0, 6}));
    EXPECT_EQ(at(16), (std::vector<double>{0, 2, 0}));
    EXPECT_EQ(at(256), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(at(4095), (std::vector<double>{15, 30, 45}));

    prompts.expectMessage(QMessageBox::Critical, "Error");
    EXPECT_TRUE(window->facade()->createLatticeReflexes(base + 7).empty());
}

TEST_F(DataSets, UnimplementedActionSaysSoOnTheConsoleAndInABox)
{
    prompts.expectMessage(QMessageBox::Information, "option disabled");
    testing::internal::CaptureStdout();
    window->UnimplementedAction();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "The action has no implementation at the moment.\n");
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "The action has no implementation at the moment.\n");
    EXPECT_EQ(prompts.records()[0].buttons, QMessageBox::Ok);
}

namespace {

// Whether the command ends the application's main loop: run inside that loop, as in the program. A
// command that does not end it is followed by an exit of this helper's own.
bool endsTheMainLoop(const std::function<void()>& command)
{
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        command();
        fallback.start(0);
    });
    start.start(0);
    return QCoreApplication::exec() == 0;
}

}  // namespace

TEST_F(DataSets, ExitAndClosingTheWindowAskAboutUnsavedDataSets)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Large enough to be reconstructed.
    auto series = makeTiltSeriesFile(32, 32, 9, 0.02f);
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeDataSet(*series, data.file("series.mrc")))), 1);
    triggerOffered(*window, "&3D interpolation");
    const int volume = registry->getCurrentHandle();
    ASSERT_EQ(registry->getType(unsigned(volume)), int(mrcH::MRCVOLUME));
    ASSERT_TRUE(registry->isUnsaved(unsigned(volume)));
    const QString volumeName = registry->getFileName(volume);
    const auto exit = [this] { triggerOffered(*window, "&Exit"); };
    const auto question = [this](QMessageBox::StandardButton answer) {
        prompts.expectMessage(QMessageBox::Question, "Unsaved data sets", answer);
    };
    // Each save dialog of "Save all" names its data set.
    const auto saveDialog = [&] { return QStringLiteral("Save MRC file - ") + registry->getVolumeName(volume); };
    const auto savedEqual = [&](const std::string& file) {
        TyxMRCFileHandler reader;
        std::unique_ptr<TyxMRCData> back(reader.readMRCFile(file));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(storedVoxels(*back), storedVoxels(*registry->getVolumeByHandle(volume)));
        EXPECT_FALSE(registry->isUnsaved(unsigned(volume)));
    };

    // Cancel keeps the program and the data set as they were.
    question(QMessageBox::Cancel);
    EXPECT_FALSE(endsTheMainLoop(exit));
    const ScriptedPrompts::Record asked = prompts.records().back();
    EXPECT_TRUE(asked.text.contains(volumeName)) << asked.text.toStdString();
    EXPECT_EQ(asked.buttons, QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(asked.parent, static_cast<QWidget*>(window.get()));
    question(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(registry->isUnsaved(unsigned(volume)));

    // Save all writes it, then the program ends.
    question(QMessageBox::SaveAll);
    prompts.expectSaveFile(saveDialog(), QString::fromStdString(data.file("exit.mrc")));
    EXPECT_TRUE(endsTheMainLoop(exit));
    savedEqual(data.file("exit.mrc"));

    // Nothing unsaved: "&Exit" ends without a word, closing asks its general question.
    EXPECT_TRUE(endsTheMainLoop(exit));
    prompts.expectMessage(QMessageBox::Question, "Close?", QMessageBox::No);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompts.pendingSteps(), 0u);

    // Discard ends, for "&Exit" and for closing alike.
    registry->setUnsaved(unsigned(volume), true);
    question(QMessageBox::Discard);
    EXPECT_TRUE(endsTheMainLoop(exit));
    question(QMessageBox::Discard);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());

    // Save all on closing the window.
    window->show();
    question(QMessageBox::SaveAll);
    prompts.expectSaveFile(saveDialog(), QString::fromStdString(data.file("close.mrc")));
    EXPECT_TRUE(window->close());
    savedEqual(data.file("close.mrc"));

    // Save all with a name typed without the suffix: written under the name with it, which the data
    // set takes, so that the Open dialog lists it.
    window->show();
    registry->setUnsaved(unsigned(volume), true);
    question(QMessageBox::SaveAll);
    prompts.expectSaveFile(saveDialog(), QString::fromStdString(data.file("typed")));
    EXPECT_TRUE(endsTheMainLoop(exit));
    savedEqual(data.file("typed.mrc"));
    EXPECT_FALSE(std::filesystem::exists(data.file("typed")));
    EXPECT_EQ(registry->getFileName(volume).toStdString(), data.file("typed.mrc"));
    // The information window's "File name:" row names the file the data set now is.
    const QWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(volume));
    ASSERT_NE(info, nullptr);
    QStringList shown;
    for (const QLabel* label : info->findChildren<QLabel*>())
        shown << label->text().remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains("typed.mrc")) << shown.join(" | ").toStdString();

    // A save dialog cancelled keeps the program.
    window->show();
    registry->setUnsaved(unsigned(volume), true);
    question(QMessageBox::SaveAll);
    prompts.expectSaveFile(saveDialog(), "");
    EXPECT_FALSE(endsTheMainLoop(exit));
    EXPECT_TRUE(registry->isUnsaved(unsigned(volume)));
    registry->setUnsaved(unsigned(volume), false);
}

// "Save all" whose write fails ends nothing: the program stays open, the data set stays unsaved and
// no later data set is offered for saving as if the failure had not happened.
TEST_F(DataSets, SaveAllOnExitWhoseWriteFailsKeepsTheProgramAndTheDataSetsUnsaved)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto series = makeTiltSeriesFile(16, 16, 3, 0.02f);
    std::vector<int> loaded;
    for (const char* name : {"first.mrc", "second.mrc"}) {
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeDataSet(*series, data.file(name)))), 1);
        loaded.push_back(registry->getCurrentHandle());
        registry->setUnsaved(unsigned(loaded.back()), true);
    }
    const std::string unwritable = data.file("missing/first.mrc");
    prompts.expectMessage(QMessageBox::Question, "Unsaved data sets", QMessageBox::SaveAll)
        .expectSaveFile(QStringLiteral("Save MRC file - %1:first").arg(loaded[0]), QString::fromStdString(unwritable))
        .expectMessage(QMessageBox::Critical, "Error")   // the writer's
        .expectMessage(QMessageBox::Critical, "Error");  // the facade's "ERROR: Save not successful!"
    EXPECT_FALSE(endsTheMainLoop([this] { triggerOffered(*window, "&Exit"); }));
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    for (int handle : loaded) {
        EXPECT_TRUE(registry->isUnsaved(unsigned(handle))) << handle;
        registry->setUnsaved(unsigned(handle), false);
    }
}

// The question at the exit lists every unsaved data set; with more than a screen's height of them the
// list scrolls inside the box, whose buttons stay on the screen. "Save all" then asks for each data
// set's file in a dialog that names it.
TEST_F(DataSets, TheExitQuestionAboutManyUnsavedDataSetsFitsTheScreen)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::vector<int> made;
    for (int i = 0; i < 80; ++i)
        made.push_back(addUnsaved("made" + std::to_string(i) + ".mrc"));
    const QString lastName = registry->getFileName(made.back());

    LiveMessageBox live(QStringLiteral("Unsaved data sets"), [&](QMessageBox& box) {
        const QRect screen = box.screen()->availableGeometry();
        const QRect frame = box.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "the box within the screen: " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height() << " on " << screen.width()
                                            << "x" << screen.height();
        for (QAbstractButton* button : box.buttons())
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint()), button->size())))
                << button->text().toStdString();
        QScrollArea* list = box.findChild<QScrollArea*>();
        ASSERT_NE(list, nullptr) << "the list scrolls";
        auto* text = qobject_cast<QLabel*>(list->widget());
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains(lastName)) << "the last data set is listed";
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        const QRect lastLine(list->widget()->mapTo(list->viewport(), QPoint(0, text->height() - 1)), QSize(1, 1));
        EXPECT_TRUE(list->viewport()->rect().intersects(lastLine)) << "scrolled to the end, the last line shows";
        Screenshot::saveScreen(QStringLiteral("unsaved_data_sets_scrolling"));
    });
    // The box's first button is "Save All"; the first save dialog, cancelled, keeps the program.
    prompts.expectSaveFile(QStringLiteral("Save MRC file - %1").arg(registry->getVolumeName(made.front())), "");
    EXPECT_FALSE(endsTheMainLoop([this] { triggerOffered(*window, "&Exit"); }));
    EXPECT_EQ(live.shown, 1);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    for (int handle : made)
        registry->setUnsaved(unsigned(handle), false);
}
