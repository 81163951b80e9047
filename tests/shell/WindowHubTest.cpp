// The window hub: viewer windows created on request and deleted at release, the docks it replaces, and
// the one road of cell changes into the registry, the header and the windows.
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WindowDoubles.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "support/CellBase.h"
#include "support/LogRecorder.h"

namespace {
// These nine components are all exact in binary floating point, so the tests may compare them with
// == even after the header has narrowed them to float. A value such as 0.1 would differ between
// the float and the double and break the header check.
const double kA[3] = {1.0, 2.0, 3.0};
const double kB[3] = {-0.25, 0.5, 0.75};
const double kC[3] = {4.0, -5.0, 6.5};

// The caller owns the returned cell. The tests pass only its raw pointer on, so it has to stay
// alive until the call that takes it has returned.
std::unique_ptr<UnitCell> testCell()
{
    return std::make_unique<UnitCell>(kA, kB, kC, 1e8, false, true, LATTICE::aP);
}

// Widens the header's floats to double so that they compare directly with the same expected
// vectors as the registry cells.
std::vector<double> headerVectorsOf(const TyxMRCData* data)
{
    std::vector<double> v;
    for (float f : data->header.cellBaseVectors)
        v.push_back(f);
    return v;
}

// What both registry cells of a newly added data set hold; a cell that still equals this after a
// call was left alone.
const std::vector<double> kUnitBase = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// kA, kB and kC one after the other, the order in which the cell base, the header and the recorded
// window updates are flattened.
const std::vector<double> kTestBase = {1.0, 2.0, 3.0, -0.25, 0.5, 0.75, 4.0, -5.0, 6.5};

}  // namespace

// Each row opens all the windows that can show a cell, sends one cell through the hub, and then
// compares the registry, the header and every window with the row. A window is checked by how much
// its record grew, because opening it has already sent it cells.
TEST(WindowHub, SetCellStoresByCellNumberAndInformsTheWindows)
{
    struct Case {
        const char* what;
        int cellNumber;
        bool release;                  // the data set is released before the cell arrives
        // The registry and header columns are left empty for the released handle, since those
        // checks are skipped when there is no data set to read.
        std::vector<double> cell0;     // registry cell 0 afterwards
        std::vector<double> cell1;     // registry cell 1 afterwards
        std::vector<double> header;    // the header's nine floats afterwards
        int errors;
        bool informed;                 // the editor, details and 3D window hear of it
        int diffReloads;               // the difference-vector window takes cell 0 again
    };
    // The header starts as nine zeros and follows cell 0 only, so storing cell 1 has to leave it
    // at zero.
    const std::vector<double> zeros(9, 0.0);
    // Cell number 2 is the mixed case: the registry refuses it, one error is logged and both
    // stored cells stay at the unit base, yet the 3D window, editor and details are still
    // informed. Only cell 0 makes the difference-vector window reload.
    const std::vector<Case> cases = {
        {"cell 0", 0, false, kTestBase, kUnitBase, kTestBase, 0, true, 1},
        {"cell 1", 1, false, kUnitBase, kTestBase, zeros, 0, true, 0},
        {"cell 2", 2, false, kUnitBase, kUnitBase, zeros, 1, true, 0},
        {"released handle", 0, true, {}, {}, {}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row keeps the counts, stored cells and windows of one case out of
        // the next.
        WindowsFixture f;
        const int handle = f.addVolume();
        f.hub->Open3DViewer(unsigned(handle), "3:volume");
        f.mainWindow.area->showDetails(handle);
        f.mainWindow.area->showCellEditor(true, handle);
        auto* diffViewer = new RecordingDiffVectorViewer();
        // Tracks the viewer without owning it: the pointer turns null if the hub deletes the
        // viewer, which is tested before the raw pointer is used again.
        QPointer<QWidget> diffViewerAlive = diffViewer;
        f.hub->setDiffVecSpaceView(unsigned(handle), diffViewer);
        RecordingAxisWindow* window = f.viewers.lastAxisWindow;
        RecordingCellEditor* editor = f.analysis.lastEditor;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(editor, nullptr);
        // Opening the 3D window already delivered cells 0 and 1, so the record stands at 2 here
        // and an informed case must end at 3.
        const std::size_t windowCellsBefore = window->cells.size();
        const std::size_t editorUpdatesBefore = editor->updates.size();
        // Holds on to the present page of the cell tab. If the details window rebuilds that tab,
        // the old page is destroyed and this pointer becomes null.
        QPointer<QWidget> cellTabBefore = f.mainWindow.findChild<ViewDataSetInfoWidget*>()->widget(2);
        // Only the registry is told of the release, not the hub, so the windows are still open and
        // can show that no cell reaches them.
        if (c.release)
            f.registry()->releaseVolume(unsigned(handle));

        // Recording starts after the set-up, so the error count belongs to SetCell alone.
        LogRecorder log;
        auto cell = testCell();
        f.hub->SetCell(unsigned(handle), c.cellNumber, cell.get());
        // A page that is dropped with a deferred delete is destroyed only once those deletes have
        // run; without this step the null check on the old tab could come too early.
        runDeferredDeletes();

        EXPECT_EQ(log.count(KRV::Error), c.errors);
        if (!c.release) {
            EXPECT_EQ(flatCellBase(f.registry()->getCell(handle, 0)), c.cell0);
            EXPECT_EQ(flatCellBase(f.registry()->getCell(handle, 1)), c.cell1);
            EXPECT_EQ(headerVectorsOf(f.registry()->getVolumeByHandle(handle)), c.header);
            EXPECT_NE(f.registry()->getCell(handle, 0), cell.get()) << "the registry keeps its own copy";
        }
        EXPECT_EQ(window->cells.size(), windowCellsBefore + (c.informed ? 1 : 0));
        EXPECT_EQ(editor->updates.size(), editorUpdatesBefore + (c.informed ? 1 : 0));
        EXPECT_EQ(cellTabBefore.isNull(), c.informed) << "the details window rebuilds its cell tab";
        ASSERT_FALSE(diffViewerAlive.isNull());
        // An absolute count with no value taken beforehand: registering the viewer must not count
        // as a reload, only the arrival of cell 0.
        EXPECT_EQ(diffViewer->cellReloads, c.diffReloads);
        if (c.informed) {
            EXPECT_EQ(window->cells.back().cellNumber, c.cellNumber);
            EXPECT_EQ(window->cells.back().vectors, kTestBase);
            EXPECT_EQ(editor->updates.back().cellNumber, c.cellNumber);
        }
    }
}

// The hub is not called directly here; the cells start in the window doubles, so the test fails if
// either window is not connected to the hub. Each window sends a different cell number, so the
// second check cannot pass on what the first one stored.
TEST(WindowHub, CellsFromTheWindowsSignalsReachTheRegistry)
{
    WindowsFixture f;
    const int handle = f.addVolume();
    f.hub->Open3DViewer(unsigned(handle), "volume");
    f.mainWindow.area->showCellEditor(true, handle);
    auto cell = testCell();
    f.viewers.lastAxisWindow->sendCell(0, cell.get());
    EXPECT_EQ(flatCellBase(f.registry()->getCell(handle, 0)), kTestBase);
    f.analysis.lastEditor->sendCell(1, cell.get());
    EXPECT_EQ(flatCellBase(f.registry()->getCell(handle, 1)), kTestBase);
}

// One editor serves one data set. The cell of the other data set must still be stored under its
// own handle while the editor and the shown data set's cell stay as they were.
TEST(WindowHub, ACellOfAnotherDataSetDoesNotReachTheCellEditor)
{
    WindowsFixture f;
    const int shown = f.addVolume();
    const int other = f.addVolume();
    f.mainWindow.area->showCellEditor(true, shown);
    RecordingCellEditor* editor = f.analysis.lastEditor;
    const std::size_t before = editor->updates.size();
    auto cell = testCell();
    f.hub->SetCell(unsigned(other), 0, cell.get());
    EXPECT_EQ(editor->updates.size(), before);
    EXPECT_EQ(flatCellBase(f.registry()->getCell(other, 0)), kTestBase);
    EXPECT_EQ(flatCellBase(f.registry()->getCell(shown, 0)), kUnitBase);
    // The counterpart: the same call with the shown handle does reach the editor, so the unchanged
    // count above is not merely the sign of a missing connection.
    f.hub->SetCell(unsigned(shown), 0, cell.get());
    EXPECT_EQ(editor->updates.size(), before + 1);
}

TEST(WindowHub, The3DViewerIsMadeOnceAndShowsTheDataSetAndItsCells)
{
    WindowsFixture f;
    const int handle = f.addVolume(40, 30, 20);
    auto cell = testCell();
    // Cell 1 is put into the registry before there is a window, so the window can only have it
    // from the registry when it opens. Cell 0 keeps the unit base, which tells the two apart
    // below.
    f.registry()->setCellPRIVATE_DONT_USE(handle, 1, cell.get());
    f.hub->Open3DViewer(unsigned(handle), "7:volume");
    ASSERT_EQ(f.viewers.axisWindowsMade, 1);
    RecordingAxisWindow* window = f.viewers.lastAxisWindow;
    // Titled after the data set as the registry names it, whatever name the caller gave.
    EXPECT_EQ(window->windowTitle(), "3D:" + f.registry()->getVolumeName(handle));
    EXPECT_EQ(window->pixelSize, double(f.registry()->getPixelSize(handle)));
    EXPECT_EQ(f.viewers.lastAxisParent, f.mainWindow.centralWorkspace());
    EXPECT_EQ(window->handle, unsigned(handle));
    ASSERT_EQ(window->shown.size(), 1u);
    EXPECT_EQ(window->shown[0], f.registry()->getVolumeByHandle(handle));
    ASSERT_EQ(window->cells.size(), 2u);
    EXPECT_EQ(window->cells[0].cellNumber, 0);
    EXPECT_EQ(window->cells[0].vectors, kUnitBase);
    EXPECT_EQ(window->cells[1].cellNumber, 1);
    EXPECT_EQ(window->cells[1].vectors, kTestBase);
    EXPECT_EQ(f.mainWindow.raised, 1);
    ASSERT_EQ(f.mainWindow.workspace->subWindowList().size(), 1);
    QMdiSubWindow* frame = f.mainWindow.workspace->subWindowList().at(0);
    EXPECT_EQ(frame->widget(), window);
    EXPECT_TRUE(window->isVisible());

    // Closing only hides it; opening again shows the same window without reloading anything.
    frame->close();
    // Had closing scheduled the frame for deletion, it would be destroyed here. The raw pointers
    // frame and window are used further down on the strength of closing being no more than hiding.
    runDeferredDeletes();
    EXPECT_FALSE(frame->isVisible());
    f.hub->Open3DViewer(unsigned(handle), "7:volume");
    EXPECT_EQ(f.viewers.axisWindowsMade, 1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(window->isVisible());
    // Still one data set and two cells, the same as after the first opening: the second request
    // did not load them again.
    EXPECT_EQ(window->shown.size(), 1u);
    EXPECT_EQ(window->cells.size(), 2u);

    f.hub->updateCutOff(unsigned(handle));
    f.hub->updateReflections(unsigned(handle));
    double a[3] = {1, 1, 1};
    // This call passes the vectors straight to the window, which makes the third recorded cell
    // after the two from opening.
    f.hub->UpdateCellin3DViewer(unsigned(handle), 1, a, a, a);
    EXPECT_EQ(window->cutOffs, 1);
    EXPECT_EQ(window->reflectionUpdates, 1);
    EXPECT_EQ(window->cells.size(), 3u);
}

// The viewer must work on the data set's memory and not on a copy, which is why image addresses
// are compared and not pixel values. With 61 images, the indices 0, 30 and 60 are the first, the
// middle and the last.
TEST(WindowHub, The2DViewerShowsTheDataSetsOwnImageBuffers)
{
    WindowsFixture f;
    const int handle = f.addTiltSeries(64, 48, 61);
    f.hub->OpenMRCViewer(unsigned(handle), "3:series");
    ASSERT_EQ(f.viewers.imageViewersMade, 1);
    RecordingImageViewer* viewer = f.viewers.lastImageViewer;
    EXPECT_EQ(viewer->windowTitle(), "2D:" + f.registry()->getVolumeName(handle));
    ASSERT_NE(viewer->images, nullptr);
    EXPECT_EQ(viewer->firstImage, 0);
    EXPECT_EQ(viewer->images->getImageCount(), 61);
    EXPECT_EQ(viewer->images->getImageWidth(), 64);
    EXPECT_EQ(viewer->images->getImageHeight(), 48);
    TyxMRCData* data = f.registry()->getVolumeByHandle(handle);
    for (int i : {0, 30, 60})
        EXPECT_EQ(viewer->images->getImage(i), data->GetChunkPointer(unsigned(i)));
    EXPECT_EQ(viewer->size(), QSize(650, 700));
    EXPECT_EQ(viewer->fitted, 1);
    EXPECT_TRUE(viewer->isVisible());

    f.hub->OpenMRCViewer(unsigned(handle), "3:series");
    EXPECT_EQ(f.viewers.imageViewersMade, 1);
}

// No deferred deletes are run in this test: the null checks follow directly on the hub calls, so
// the viewers and their frames have to be gone when those calls return.
TEST(WindowHub, ReleaseDeletesTheViewersAndTheDifferenceVectorViewer)
{
    WindowsFixture f;
    const int handle = f.addTiltSeries(16, 16, 4);
    const int other = f.addVolume();
    f.hub->OpenMRCViewer(unsigned(handle), "series");
    f.hub->Open3DViewer(unsigned(handle), "series");
    f.hub->Open3DViewer(unsigned(other), "volume");
    QPointer<QWidget> viewer2D = f.viewers.lastImageViewer;
    // Taken from the workspace by position, because opening the other data set's viewer has
    // overwritten lastAxisWindow. Sub-windows are listed in order of creation, so index 1 is this
    // data set's 3D window, after its 2D viewer at 0.
    QPointer<QWidget> viewer3D = f.mainWindow.workspace->subWindowList().at(1)->widget();
    QPointer<QWidget> otherViewer = f.viewers.lastAxisWindow;
    auto* first = new RecordingDiffVectorViewer();
    auto* second = new RecordingDiffVectorViewer();
    QPointer<QWidget> firstDiff = first, secondDiff = second;

    // Three frames at this point: two for the series and one for the volume. A difference-vector
    // viewer makes it four, and it stays four when another one replaces it.
    const int viewerFrames = int(f.mainWindow.workspace->subWindowList().size());
    f.hub->setDiffVecSpaceView(unsigned(handle), first);
    f.hub->setDiffVecSpaceView(unsigned(handle), first);
    EXPECT_FALSE(firstDiff.isNull()) << "registering the same viewer again keeps it";
    EXPECT_EQ(f.mainWindow.workspace->subWindowList().size(), viewerFrames + 1)
        << "in the workspace, as the 2D and 3D windows, in one frame";
    // The top-level window of the viewer is the main window, which shows that it is embedded and
    // not floating on its own.
    EXPECT_EQ(first->window(), &f.mainWindow);
    // A null viewer is no request to remove the present one: that one survives and still receives
    // the reload below.
    f.hub->setDiffVecSpaceView(unsigned(handle), nullptr);
    EXPECT_FALSE(firstDiff.isNull());
    f.hub->updateCellInDiffVecViewer(unsigned(handle));
    EXPECT_EQ(first->cellReloads, 1);
    f.hub->setDiffVecSpaceView(unsigned(handle), second);
    EXPECT_TRUE(firstDiff.isNull()) << "a new viewer replaces the one that points into the old clusters";
    EXPECT_EQ(f.mainWindow.workspace->subWindowList().size(), viewerFrames + 1) << "and its frame";
    // Before a determination replaces the clusters, the viewer on them goes.
    f.hub->deleteDiffVecSpaceView(unsigned(handle));
    EXPECT_TRUE(secondDiff.isNull());
    auto* third = new RecordingDiffVectorViewer();
    QPointer<QWidget> thirdDiff = third;
    f.hub->setDiffVecSpaceView(unsigned(handle), third);

    // The registry lets go of the data set first, so the hub has to find and delete the windows by
    // handle alone, without asking the registry for the data.
    f.registry()->releaseVolume(unsigned(handle));
    f.hub->releaseVolume(unsigned(handle));
    EXPECT_TRUE(viewer2D.isNull());
    EXPECT_TRUE(viewer3D.isNull());
    EXPECT_TRUE(thirdDiff.isNull());
    EXPECT_FALSE(otherViewer.isNull());
    EXPECT_EQ(f.mainWindow.workspace->subWindowList().size(), 1) << "the frames went with their viewers";
    // The released place answers nothing, and releasing again is harmless.
    f.hub->updateCellInDiffVecViewer(unsigned(handle));
    f.hub->releaseVolume(unsigned(handle));

    f.hub.reset();
    EXPECT_TRUE(otherViewer.isNull()) << "the hub releases every handle when it goes";
}

TEST(WindowHub, AViewerTheUserDeletedIsMadeAgain)
{
    WindowsFixture f;
    const int handle = f.addVolume();
    f.hub->Open3DViewer(unsigned(handle), "volume");
    // Deletes the window behind the hub's back. The hub must notice this, since the next call
    // would otherwise reach a destroyed window, and the following request must make a second one.
    delete f.viewers.lastAxisWindow;
    f.hub->updateCutOff(unsigned(handle));
    f.hub->Open3DViewer(unsigned(handle), "volume");
    EXPECT_EQ(f.viewers.axisWindowsMade, 2);
}

// Two different outcomes: with no services installed the requests pass silently and leave no frame
// or dock, whereas services that fail to create a viewer cause one error for each viewer.
TEST(WindowHub, WithoutServicesOrWithFailingOnesNothingIsShown)
{
    {
        WindowsFixture f;
        const int handle = f.addVolume();
        ViewerServices::install(nullptr);
        AnalysisServices::install(nullptr);
        LogRecorder log;
        f.hub->Open3DViewer(unsigned(handle), "volume");
        f.hub->OpenMRCViewer(unsigned(handle), "volume");
        f.mainWindow.area->showCellEditor(true, handle);
        EXPECT_EQ(log.count(KRV::Error), 0);
        EXPECT_TRUE(f.mainWindow.workspace->subWindowList().isEmpty());
        EXPECT_TRUE(f.mainWindow.properties->findChildren<QDockWidget*>().isEmpty());
        ViewerServices::install(&f.viewers);
        AnalysisServices::install(&f.analysis);
    }
    // Built only after the first fixture has gone, because the installed services are shared by
    // the whole process and not held by a fixture.
    WindowsFixture f;
    const int handle = f.addVolume();
    f.viewers.failCreation = true;
    LogRecorder log;
    f.hub->Open3DViewer(unsigned(handle), "volume");
    f.hub->OpenMRCViewer(unsigned(handle), "volume");
    EXPECT_TRUE(log.contains("AxisMainWindow - Update failed 0x01", KRV::Error));
    EXPECT_TRUE(log.contains("ERROR: OpenMRCViewer :  my2DViewer==0 ", KRV::Error));
    // Together with the two texts above, exactly two means that each failed viewer reports once
    // and nothing else complains.
    EXPECT_EQ(log.count(KRV::Error), 2);
}

TEST(WindowHub, DetailsAndCellEditorDocksAreReplacedNotStacked)
{
    WindowsFixture f;
    const int series = f.addTiltSeries(16, 16, 4);
    const int volume = f.addVolume();
    PropertyWindow* properties = f.mainWindow.properties;

    f.mainWindow.area->showDetails(series);
    EXPECT_TRUE(f.mainWindow.propertyDock->isVisible());
    auto docks = properties->findChildren<QDockWidget*>();
    ASSERT_EQ(docks.size(), 1);
    EXPECT_EQ(docks[0]->windowTitle(), QString::number(series) + ": detailed dataset info");
    EXPECT_EQ(docks[0]->objectName(), docks[0]->windowTitle());
    EXPECT_EQ(properties->dockWidgetArea(docks[0]), Qt::TopDockWidgetArea);
    EXPECT_EQ(docks[0]->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);

    // Asks for a different data set through the other entry point, so the one dock left has to be
    // the new one, opened at the header tab with index 1.
    f.mainWindow.area->showHeader(volume);
    runDeferredDeletes();
    docks = properties->findChildren<QDockWidget*>();
    ASSERT_EQ(docks.size(), 1) << "the earlier details dock is gone";
    auto* details = qobject_cast<ViewDataSetInfoWidget*>(docks[0]->widget());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->currentIndex(), 1);
    EXPECT_EQ(details->tabText(1), "MRC Header");

    f.mainWindow.area->showCellEditor(false, volume);  // none there: nothing happens
    f.mainWindow.area->showCellEditor(true, volume);
    RecordingCellEditor* editor = f.analysis.lastEditor;
    // The editor is filled on opening with cell 0 and then cell 1, and it is handed the registry's
    // own cell objects, as the pointer comparisons show.
    ASSERT_EQ(editor->updates.size(), 2u);
    EXPECT_EQ(editor->updates[0].cellNumber, 0);
    EXPECT_EQ(editor->updates[0].cell, f.registry()->getCell(volume, 0));
    EXPECT_EQ(editor->updates[1].cellNumber, 1);
    EXPECT_EQ(editor->updates[1].cell, f.registry()->getCell(volume, 1));
    QDockWidget* editorDock = nullptr;
    // Two docks exist now, the details at the top and the editor at the bottom, so the editor's
    // dock is found by the widget it holds and not by its position in the list.
    for (QDockWidget* dock : properties->findChildren<QDockWidget*>())
        if (dock->widget() == editor)
            editorDock = dock;
    ASSERT_NE(editorDock, nullptr);
    EXPECT_EQ(editorDock->windowTitle(), QString::number(volume) + ": edit / change cell informations");
    EXPECT_EQ(properties->dockWidgetArea(editorDock), Qt::BottomDockWidgetArea);

    QPointer<QWidget> oldEditor = editor;
    f.mainWindow.area->showCellEditor(false, volume);
    runDeferredDeletes();
    EXPECT_TRUE(oldEditor.isNull());
    // The dock that remains is the one with the details; removing the editor must not take it
    // along.
    EXPECT_EQ(properties->findChildren<QDockWidget*>().size(), 1);
}

// Asking for a released data set is worth a warning for each request, not an error. The details
// dock shown before the release has to go as well, so that no stale data stays in view.
TEST(WindowHub, DetailsOfAReleasedDataSetAreNotShown)
{
    WindowsFixture f;
    const int handle = f.addVolume();
    f.mainWindow.area->showDetails(handle);
    f.registry()->releaseVolume(unsigned(handle));
    LogRecorder log;
    f.mainWindow.area->showDetails(handle);
    f.mainWindow.area->showCellEditor(true, handle);
    runDeferredDeletes();
    EXPECT_TRUE(f.mainWindow.properties->findChildren<QDockWidget*>().isEmpty());
    EXPECT_EQ(log.count(KRV::Error), 0);
    EXPECT_EQ(log.count(KRV::Warning), 2);
}

namespace {

// Two volumes on a fake main window, the docks of whose Properties Area are counted after the hub
// was asked for the first volume's window and then for the first's or the second's.
struct TwoVolumes {
    // Must stay the first member: the two handles below are initialised by calling it, and members
    // are initialised in the order of declaration.
    WindowsFixture f;
    const int first = f.addVolume();
    const int second = f.addVolume();

    int asked(bool otherDataSet) const { return otherDataSet ? second : first; }
    // Runs the deferred deletes before looking, so docks that are merely waiting to be destroyed
    // are not counted, and leaves out hidden ones.
    std::vector<QDockWidget*> visibleDocks()
    {
        runDeferredDeletes();
        std::vector<QDockWidget*> docks;
        for (QDockWidget* dock : f.mainWindow.properties->findChildren<QDockWidget*>())
            if (dock->isVisible())
                docks.push_back(dock);
        return docks;
    }
};

}  // namespace

TEST(WindowHub, DetailsAskedForTwiceLeaveOneDockWithTheLastAskedDataSet)
{
    const struct {
        const char* name;
        bool otherDataSet;
    } rows[] = {
        {"the same data set", false},
        {"another data set", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoVolumes v;
        const int asked = v.asked(row.otherDataSet);
        v.f.mainWindow.area->showDetails(v.first);
        // Comes directly after the first request, with no deferred deletes run in between, so the
        // replacement has to work even while the earlier dock may still be waiting for its
        // deletion.
        v.f.mainWindow.area->showDetails(asked);

        const std::vector<QDockWidget*> docks = v.visibleDocks();
        ASSERT_EQ(docks.size(), 1u) << "no empty dock beside the details";
        auto* details = qobject_cast<ViewDataSetInfoWidget*>(docks[0]->widget());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->windowTitle(), QString::number(asked) + ": detailed dataset info");
        EXPECT_EQ(docks[0]->windowTitle(), details->windowTitle());
    }
}

TEST(WindowHub, CellEditorAskedForTwiceLeavesOneDockWithTheLastAskedEditor)
{
    const struct {
        const char* name;
        bool show;
        bool otherDataSet;
        // Also the number of docks expected, since no details are opened here: 1 when the second
        // call shows an editor, 0 when it removes the one just shown.
        int editorsExpected;
    } rows[] = {
        {"the same data set", true, false, 1},
        {"another data set", true, true, 1},
        {"removed afterwards", false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoVolumes v;
        const int asked = v.asked(row.otherDataSet);
        v.f.mainWindow.area->showCellEditor(true, v.first);
        v.f.mainWindow.area->showCellEditor(row.show, asked);

        const std::vector<QDockWidget*> docks = v.visibleDocks();
        ASSERT_EQ(int(docks.size()), row.editorsExpected);
        if (row.editorsExpected == 1) {
            auto* editor = qobject_cast<RecordingCellEditor*>(docks[0]->widget());
            ASSERT_NE(editor, nullptr) << "the dock holds its editor";
            // In the row with another data set this is the second volume's handle, so an editor
            // left over from the first request would fail here.
            EXPECT_EQ(editor->handle, unsigned(asked));
        }
    }
}

// A window made for a data set goes with it, titled after it; adopted again by another data set (the
// one evaluation window, taken over by another data set's indexing) it leaves the first one's
// windows, keeps its title's first part and goes with the other.
TEST(WindowHub, AnAdoptedWindowGoesWithTheDataSetThatAdoptedItLast)
{
    const struct {
        const char* what;
        // The order matters: {0, 1} and {1, 0} involve the same two data sets but end with
        // different owners, and the last one counts.
        std::vector<int> adoptedBy;  // 0: the first data set, 1: the second, in turn
        int goesWith;
    } rows[] = {
        {"adopted by the first", {0}, 0},
        {"adopted by the first twice", {0, 0}, 0},
        {"adopted by the first, then by the second", {0, 1}, 1},
        {"adopted by the second, then by the first", {1, 0}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WindowsFixture f;
        const int handles[2] = {f.addVolume(), f.addVolume()};
        QPointer<QWidget> window = new QWidget;
        window->setWindowTitle(QStringLiteral("Evaluation of indexation"));
        for (int which : row.adoptedBy)
            f.hub->adoptWindow(unsigned(handles[which]), window);
        // With two data sets, 1 - goesWith picks the one that is not the owner: goesWith 1 gives
        // the second as owner and the first as other.
        const int owner = handles[row.goesWith], other = handles[1 - row.goesWith];
        ASSERT_FALSE(window.isNull());
        // After {0, 1} the title must end in the second data set's name alone: the name is
        // replaced at each adoption, not added to the earlier one.
        EXPECT_EQ(window->windowTitle().toStdString(),
                  "Evaluation of indexation - " + f.registry()->getVolumeName(owner).toStdString());
        // The data set that does not own the window is released first; in the opposite order the
        // window would already be gone and its survival could not be seen.
        f.hub->releaseVolume(unsigned(other));
        EXPECT_FALSE(window.isNull()) << "it went with the other data set";
        f.hub->releaseVolume(unsigned(owner));
        EXPECT_TRUE(window.isNull()) << "it stayed after its data set";
        // Does nothing when the window has gone as expected, since deleting null has no effect; if
        // the check above failed, it keeps the window from outliving its row.
        delete window.data();
    }
}
