// The 3D viewer window as the window hub creates and drives it: a cell edited with the cell keys
// reaches the registry and the MRC header through the hub and comes back drawn. The main window is
// a frame with a workspace that is never shown, so nothing is drawn.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QAction>

#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "SoQtForTests.h"
#include "gui_support/WorkspaceShellView.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/CurrentDataSetOwner.h"
#include "viewers/TyxHistogramDialog.h"
#include "shell/MRCDataHandler.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/ViewerServicesImpl.h"
#include "support/CellBase.h"

namespace {

// Builds an n by n by n volume of zeros with just the header fields filled in by hand that the
// tests lean on. The caller gets a raw pointer and passes it on to the registry's AddVolume.
TyxMRCData* zeroCubeVolume(unsigned int n)
{
    TyxMRCData* data = TyxMRCData::Create3D(n, n, n);
    // The samples lie in separate chunks, so each is cleared on its own; the byte count assumes
    // 16-bit samples, which agrees with mode 1 set below.
    for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
        std::memset(data->GetChunkPointer(c), 0, sizeof(short) * data->GetChunkSize());
    data->header.type = mrcH::MRCVOLUME;
    data->header.nx = data->header.ny = data->header.nz = int(n);
    data->header.mode = 1;
    data->header.m_pixelsize = 1e8f;
    data->header.xlen = float(n);
    return data;
}

// The points of a reflection display (the mode separator holds one cloud: colour, points, size, set).
std::vector<SbVec3f> drawnPoints(SoSeparator* mode)
{
    // Stays empty unless the mode separator has exactly one child, so an empty result means that
    // no cloud is drawn, or one without points.
    std::vector<SbVec3f> points;
    if (mode->getNumChildren() != 1)
        return points;
    // The casts are unchecked and rely on the child order given above: index 1 must stay the
    // coordinate node.
    const SoMFVec3f& field = static_cast<SoCoordinate3*>(static_cast<SoSeparator*>(mode->getChild(0))->getChild(1))->point;
    for (int i = 0; i < field.getNum(); ++i)
        points.push_back(field[i]);
    return points;
}

// Makes one heap-allocated Reflex per centre, in the order given. The tests pass the list to
// setReflections and do not delete it themselves.
ReflexVector* newReflectionListAt(std::initializer_list<SbVec3f> centres)
{
    auto* list = new ReflexVector;
    for (const SbVec3f& c : centres)
        list->push_back(new Reflex(double(c[0]), double(c[1]), double(c[2])));
    return list;
}

// Reads one corner from the cell's coordinate node, which has to be child 3 of the content
// separator. The tests use corner 1 as the tip of a and corner 2 as the tip of b.
std::vector<double> drawnCorner(SoSeparator* content, int corner)
{
    const SbVec3f p = static_cast<SoCoordinate3*>(content->getChild(3))->point[corner];
    return {p[0], p[1], p[2]};
}

struct AxisWindowHub : ::testing::Test {
    void SetUp() override
    {
        // SoQt has to be initialised before any viewer widget is built, hence before a test can
        // open a window.
        initSoQtForTests();
        // The replaced services are kept so that TearDown can put them back for whatever runs next
        // in the process.
        previous = ViewerServices::install(&services);
        // Hub and shell refer to each other: the hub takes the shell's address when built, and the
        // shell then gets a plain pointer back, which TearDown clears before the hub is destroyed.
        hub = std::make_unique<UiInstanceHandler>(&shell);
        shell.hub = hub.get();
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        handle = registry->AddVolume(zeroCubeVolume(32), QStringLiteral("/data/volume.mrc"));
        // A negative handle means the volume was not added; the check matters because the handle
        // is cast to unsigned from here on.
        ASSERT_GE(handle, 0);
    }
    void TearDown() override
    {
        // The hub goes first because its release closes the window that still shows the data; only
        // then does the registry let go of the volume. Two tests have already made the hub call,
        // so it must also cope with a handle released before.
        hub->releaseVolume(unsigned(handle));
        MRCDataHandler::getInstance()->releaseVolume(unsigned(handle));
        shell.hub = nullptr;
        hub.reset();
        ViewerServices::install(previous);
    }
    AxisMainWindow* openWindow()
    {
        hub->Open3DViewer(unsigned(handle), QStringLiteral("volume"));
        const QList<QMdiSubWindow*> frames = shell.workspace->subWindowList();
        // Null unless the workspace holds exactly one frame, so a test can use this for its first
        // window only. The qobject_cast also gives null if the frame holds another kind of widget.
        if (frames.size() != 1)
            return nullptr;
        return qobject_cast<AxisMainWindow*>(frames[0]->widget());
    }
    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        // sendEvent delivers synchronously, so the effects can be checked on the next line, and
        // the event may live on the stack.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    ViewerServicesImpl services;
    ViewerServices* previous = nullptr;
    WorkspaceShellView shell;
    std::unique_ptr<UiInstanceHandler> hub;
    int handle = -1;
};

}  // namespace

TEST_F(AxisWindowHub, CellEditedInTheWindowReachesTheDataSetAndComesBackDrawn)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    // Three different lengths on three different axes, so a swapped or mixed-up vector shows in
    // the numbers.
    const double a[3] = {8, 0, 0}, b[3] = {0, 9, 0}, c[3] = {0, 0, 10};
    UnitCell start(a, b, c, 1e8, false, true, LATTICE::aP);
    // Set before the window exists, so the window has to fetch the cell itself when it opens.
    hub->SetCell(unsigned(handle), 0, &start);

    AxisMainWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3D:") + registry->getVolumeName(handle));
    EXPECT_EQ(window->handle(), unsigned(handle));
    EXPECT_EQ(window->shownData(), registry->getVolumeByHandle(handle));
    AxisViewerWidget* viewer = window->viewer();
    EXPECT_EQ(viewer->pixelSize(), double(registry->getPixelSize(handle)));
    EXPECT_EQ(std::vector<double>(viewer->cellVector(0, 1), viewer->cellVector(0, 1) + 3),
              (std::vector<double>{0, 9, 0}))
        << "the window opens with the data set's cell 0";

    // Shift+A while looking along -z: a turns towards the viewer, keeping its length.
    SoCamera* camera = viewer->examinerView()->getCamera();
    ASSERT_NE(camera, nullptr);
    // An unrotated camera looks along -z with x to the right and y up. The quarter turn then takes
    // a from (8, 0, 0) to (0, 0, 8), whatever view the viewer had chosen.
    camera->orientation.setValue(SbRotation::identity());
    SoSeparator* drawnBefore = viewer->cellContentSeparator(0);
    press(window, Qt::Key_A, Qt::ShiftModifier);
    const std::vector<double> expected = {0, 0, 8, 0, 9, 0, 0, 0, 10};
    EXPECT_EQ(flatCellBase(registry->getCell(handle, 0)), expected) << "stored in the registry";
    const float* header = registry->getVolumeByHandle(handle)->header.cellBaseVectors;
    EXPECT_EQ(std::vector<double>(header, header + 9), expected) << "copied into the MRC header";
    EXPECT_NE(viewer->cellContentSeparator(0), drawnBefore) << "the hub's updateCell redraws the cell";
    EXPECT_EQ(drawnCorner(viewer->cellContentSeparator(0), 1), (std::vector<double>{0, 0, 8}));
    EXPECT_EQ(flatCellBase(registry->getCell(handle, 1)), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}))
        << "cell 1 untouched";

    // Alt+B after a pick: b becomes the picked voxel, in voxel units (one voxel is 1/16).
    AxisViewerWidget::markerCoordinates()->point.setNum(0);
    AxisViewerWidget::markerCoordinates()->point.set1Value(0, SbVec3f(0.25f, -0.5f, 0.75f));
    // Sent to the GL widget this time, not the window, so the key must work from there too. The
    // pick times 16 gives b: 0.25, -0.5, 0.75 become 4, -8, 12.
    press(viewer->examinerView()->getGLWidget(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(flatCellBase(registry->getCell(handle, 0)), (std::vector<double>{0, 0, 8, 4, -8, 12, 0, 0, 10}));
    EXPECT_EQ(drawnCorner(viewer->cellContentSeparator(0), 2), (std::vector<double>{4, -8, 12}));

    // A cell 1 set elsewhere reaches the window too.
    UnitCell second(c, a, b, 1e8, false, true, LATTICE::aP);
    hub->SetCell(unsigned(handle), 1, &second);
    EXPECT_EQ(std::vector<double>(viewer->cellVector(1, 0), viewer->cellVector(1, 0) + 3),
              (std::vector<double>{0, 0, 10}));

    // Releasing the data set deletes the window.
    QPointer<AxisMainWindow> alive(window);
    hub->releaseVolume(unsigned(handle));
    EXPECT_TRUE(alive.isNull());
}

TEST_F(AxisWindowHub, TheWindowDrawsItsOwnReflectionsWhicheverDataSetIsCurrent)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    TyxMRCData* own = registry->getVolumeByHandle(handle);
    own->GetValue(3, 3, 3) = 1000;  // a value range for the windowing
    own->m_vostHist = new TyxHistogram<short>(own, 256, {});
    own->m_vostHist->Update();
    registry->setReflections(unsigned(handle), newReflectionListAt({{4, 5, 6}, {20, 10, 12}}));

    AxisMainWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    // The action is found by its label; if the label changes, nothing is triggered and the
    // reflectionModeShown check below fails.
    for (QAction* action : window->windowActions())
        if (action->text() == QStringLiteral("max. value (red)"))
            action->trigger();
    AxisViewerWidget* viewer = window->viewer();
    ASSERT_TRUE(viewer->reflectionModeShown(1));
    const std::vector<SbVec3f> drawn = drawnPoints(viewer->reflectionModeSeparator(1));
    ASSERT_EQ(drawn.size(), 2u);

    // Another data set with other reflections gets the focus; then the user changes the windowing.
    const int other = registry->AddVolume(zeroCubeVolume(32), QStringLiteral("/data/other.mrc"));
    ASSERT_GE(other, 0);
    hub->AddVolume();
    // Three reflections at other places, so both the count and the positions would differ if the
    // window took the current data set's list.
    registry->setReflections(unsigned(other), newReflectionListAt({{1, 1, 1}, {2, 2, 2}, {30, 30, 30}}));
    shell.currentDataSet().choose(other);
    // Emitting the dialog's signal directly stands for the user choosing a new range, with no need
    // to operate the dialog.
    emit window->histogramWindow()->selectionChanged(10, 200);
    EXPECT_EQ(drawnPoints(viewer->reflectionModeSeparator(1)), drawn) << "its own two reflections, where they were";
    EXPECT_TRUE(viewer->reflectionModeShown(1));

    // Without a list of its own it draws none, whatever the current data set holds.
    registry->setReflections(unsigned(handle), nullptr);
    window->updateReflections();
    EXPECT_TRUE(drawnPoints(viewer->reflectionModeSeparator(1)).empty());
    // TearDown releases only the fixture's own handle, so the second volume is released here, in
    // the same order: hub, then registry.
    hub->releaseVolume(unsigned(other));
    registry->releaseVolume(unsigned(other));
}

// The tool windows name the data set the window shows, follow it when it is saved under another
// name, and go with it: two volumes' tools are told apart.
TEST_F(AxisWindowHub, ToolWindowsFollowTheNameOfTheDataSet)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    AxisMainWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    for (QAction* action : window->windowActions())
        if (action->text() == "Quality" || action->text() == "config MultiCell")
            action->trigger();
    // The registry must hold the new name before the hub is told to show it.
    registry->setFileName(unsigned(handle), QStringLiteral("/data/renamed.mrc"));
    hub->showDataSetName(unsigned(handle));
    // The shown name is the handle and the file name without directory or extension: handle 0
    // would give "0:renamed", and the first title "Quality - 0:renamed".
    const QString name = QString::number(handle) + QStringLiteral(":renamed");
    const std::vector<std::pair<QWidget*, QString>> tools = {
        {window->sliceCountDialog(), "Quality"},
        {window->multiCellDialog(), "Config MultiCell View"},
        {window->colourMapChooser(), "Slice Transfer Function"},
    };
    for (const auto& [tool, title] : tools) {
        ASSERT_NE(tool, nullptr) << title.toStdString();
        EXPECT_EQ(tool->windowTitle(), title + " - " + name);
    }
    std::vector<QPointer<QWidget>> shown;
    // Searches all descendants for those that are windows of their own; popups such as menus, and
    // tooltips, carry no data set name and are left out.
    for (QWidget* tool : window->findChildren<QWidget*>()) {
        if (tool->isWindow() && tool->windowType() != Qt::Popup && tool->windowType() != Qt::ToolTip) {
            EXPECT_TRUE(tool->windowTitle().endsWith(" - " + name)) << tool->windowTitle().toStdString();
            shown.emplace_back(tool);
        }
    }
    // Keeps the loop from passing by matching nothing. A tool window added to or removed from the
    // viewer changes this number.
    EXPECT_EQ(shown.size(), 5u);
    hub->releaseVolume(unsigned(handle));
    // Objects given to deleteLater are destroyed only when the event loop handles them, and none
    // runs here, so those deletions are carried out by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& tool : shown)
        EXPECT_TRUE(tool.isNull()) << "it went with its data set";
}
