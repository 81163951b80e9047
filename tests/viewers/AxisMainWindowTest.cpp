// The 3D viewer window: its actions and menus, the tool windows it opens and closes, the transfer
// files it loads and saves, the cut-off radii, and cells edited in it reaching the data set through
// the window hub. Nothing is drawn: the window itself is never shown.
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SoQtForTests.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "support/CellBase.h"
#include "support/ScratchDir.h"
#include "support/SmallVolume.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisSDTDialog.h"
#include "viewers/AxisTransferChooserDialog.h"
#include "viewers/AxisSoClipPlaneManip.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/ConfigMultiCellDialog.h"
#include "viewers/TyxHistogramDialog.h"
#include "viewers/TyxQAction.h"
#include "viewers/TyxTransferDialog.h"
#include "viewers/ViewerServicesImpl.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoVolumeRender.h"
#include "viewers/volume/SoTransferFunction.h"

namespace {

// Closing a dialog with WA_DeleteOnClose, or calling deleteLater, merely posts an event. No event
// loop runs in these tests, so the deletion happens when this function delivers that event. Call
// it before checking that a dialog is gone or expecting a fresh one.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What fireSaveCell carried; the cell is copied, as every receiver must (it dies after the call).
struct SentCell {
    unsigned int handle;
    int cellNumber;
    // Nine numbers, the vectors a, b and c one after the other, so c starts at index 6.
    std::vector<double> base;
    double pixelSize;
    bool real;
    bool primitive;
    LATTICE::BravaisTypes type;
};

// A 40-voxel cube whose values run from 0 to 390 along x, with its histogram.
std::unique_ptr<SmallVolume> rampCube()
{
    // The value depends on x alone: 10 * 39 = 390 is the largest, which the windowing test uses to
    // turn bins into data values.
    auto volume = std::make_unique<SmallVolume>(40, 40, 40);
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                volume->set(x, y, z, short(10 * x));
    TyxMRCData* data = volume->get();
    data->m_vostHist = new TyxHistogram<short>(data, 256, {});
    // Counts the voxels as they stand now, so the loop above has to come first.
    data->m_vostHist->Update();
    return volume;
}

// Gives each test a fresh window and records its two outward channels: the tool windows handed
// over, and the cells sent with fireSaveCell. No hub is connected, so nothing answers a sent cell.
struct AxisWindow : ::testing::Test {
    void SetUp() override
    {
        // Inventor's node classes have to be initialised before the window creates its scene.
        initSoQtForTests();
        // The first argument is the pixel size, which comes back in the cells that the window
        // sends.
        window = std::make_unique<AxisMainWindow>(1.25e8, nullptr, QStringLiteral("Test"));
        // Three tool windows exist by the time this is called, made in the constructor. They are
        // expected in the list as well, so the call has to pass on earlier tools and not just
        // later ones.
        window->handToolsTo([this](QWidget* tool) { handed.push_back(tool); });
        // A lambda connected without a context object runs directly inside the emit, so the cell
        // is still alive while its values are copied.
        QObject::connect(window.get(), &AxisMainWindow::fireSaveCell,
                         [this](uint handle, int number, UnitCell* cell) {
                             sent.push_back({handle, number, flatCellBase(cell), cell->getPixelsize(),
                                             cell->isRealCell(), cell->isPrimitiv(), cell->getBravaisType()});
                         });
    }
    void TearDown() override
    {
        // The window goes first, while the vectors its callbacks write to still exist. Deletions
        // still pending are then carried out here and do not run into the next test.
        window.reset();
        runDeferredDeletes();
    }
    // Looks for the exact text. A miss is recorded with ADD_FAILURE because the ASSERT macros
    // cannot be used in a function that returns a value; the caller then gets null.
    QAction* action(const QString& text) const
    {
        for (QAction* a : window->windowActions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    // sendEvent delivers at once and passes through the event filters installed on the window, so
    // the effect can be checked on the next line.
    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(window.get(), &event);
    }

    std::unique_ptr<AxisMainWindow> window;
    std::vector<SentCell> sent;
    // The tool windows the window handed to the hub, which titles them.
    std::vector<QWidget*> handed;
    bool wasHanded(QWidget* tool) const { return std::find(handed.begin(), handed.end(), tool) != handed.end(); }
};

// The texts of a menu's entries, submenus as "menu:" and their title, separators as "-".
std::vector<std::string> entriesOf(QMenu* menu)
{
    std::vector<std::string> entries;
    // Separators are tested first, as they have no text worth listing.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            entries.push_back("-");
        else if (a->menu())
            entries.push_back("menu:" + a->text().toStdString());
        else
            entries.push_back(a->text().toStdString());
    }
    return entries;
}

// The title must include its '&' mnemonic mark, as in "Ad&just". Returns null if no submenu has
// it.
QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

}  // namespace

TEST_F(AxisWindow, ActionsAreBuiltAsTheTableSays)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3D:Test"));
    // The largest unsigned value stands for "no handle", since 0 can be a real one.
    EXPECT_EQ(window->handle(), ~0u) << "no handle until the hub sets it";
    EXPECT_EQ(window->shownData(), nullptr);
    EXPECT_EQ(window->widget(), window.get());

    // The field tyx says whether the action has to be a TyxQAction; the others are plain QActions.
    struct Row {
        const char* text;
        bool tyx, checkable, checked, enabled;
    };
    // The rows follow windowActions, which is not the order of the menus: "Toggle Camera" is
    // seventh here but sits alone in the last menu. A new action needs its row at the same
    // position.
    const Row rows[] = {
        {"Load Transfer Function (TF)", false, false, false, true},
        {"Save Transfer Function (TF)", false, false, false, true},
        {"Transfer", true, true, false, true},
        {"Slice Transfer", true, false, false, true},
        {"Windowing", true, true, false, true},
        {"Quality", true, true, false, true},
        {"Toggle Camera", false, false, false, true},
        {"Cell Display", false, true, true, true},
        {"SECOND Cell Display", false, true, false, true},
        // Checked: the viewer draws the axes of cell 0 from the start.
        {"Cell Coord. System", false, true, true, true},
        {"MultiCell", false, true, false, true},
        {"config MultiCell", true, true, false, true},
        {"show min. dist of cut off", false, true, false, true},
        {"show max. dist of cut off", false, true, false, true},
        {"show refelections full", false, true, false, true},
        {"max. value (red)", false, true, false, true},
        {"mean value (yellow)", false, true, false, true},
        {"weighted mean value (green)", false, true, false, true},
        {"show volume rendering", false, true, true, false},
        {"show volume surface", false, true, false, false},
        {"threshold", true, false, false, false},
        {"Clip plane / oblique slice", false, true, false, true},
    };
    const QList<QAction*> actions = window->windowActions();
    // Has to stop the test on a mismatch, because the loop uses the action's index to read the
    // table.
    ASSERT_EQ(actions.size(), int(std::size(rows)));
    for (int i = 0; i < actions.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        QAction* a = actions[i];
        EXPECT_EQ(a->text(), QString::fromLatin1(row.text));
        EXPECT_EQ(qobject_cast<TyxQAction*>(a) != nullptr, row.tyx);
        EXPECT_EQ(a->isCheckable(), row.checkable);
        EXPECT_EQ(a->isChecked(), row.checked);
        EXPECT_EQ(a->isEnabled(), row.enabled);
        // Qt hands a key that matches a shortcut to the action, so the viewer's key handling might
        // no longer see it.
        EXPECT_TRUE(a->shortcut().isEmpty());
        EXPECT_EQ(a->parent(), window.get());
    }
}

TEST_F(AxisWindow, MenusHoldTheirEntriesInOrder)
{
    QMenuBar* bar = window->menuBar();
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The positions are part of the check: menu bar, viewer, then status bar from top to bottom.
    EXPECT_EQ(layout->itemAt(0)->widget(), bar);
    EXPECT_EQ(layout->itemAt(1)->widget(), window->viewer());
    EXPECT_EQ(layout->itemAt(2)->widget(), window->statusBar()) << "the pick's report below the views";

    std::vector<std::string> titles;
    for (QAction* a : bar->actions())
        titles.push_back(a->text().toStdString());
    // The lines below pick the menus by index, so a new menu in the middle shifts them too.
    EXPECT_EQ(titles, (std::vector<std::string>{"&Experimental data", "&Found reflections", "&Cell", "&View"}));
    QMenu* experimental = bar->actions()[0]->menu();
    EXPECT_EQ(entriesOf(experimental),
              (std::vector<std::string>{"show volume rendering", "menu:&Volume Rendering", "Clip plane / oblique slice",
                                        "-", "show volume surface", "menu:&Volume Surface"}));
    QMenu* rendering = submenu(experimental, "&Volume Rendering");
    ASSERT_NE(rendering, nullptr);
    EXPECT_EQ(entriesOf(rendering), (std::vector<std::string>{"menu:&Edit", "menu:Ad&just"}));
    EXPECT_EQ(entriesOf(submenu(rendering, "&Edit")),
              (std::vector<std::string>{"Load Transfer Function (TF)", "Save Transfer Function (TF)"}));
    EXPECT_EQ(entriesOf(submenu(rendering, "Ad&just")),
              (std::vector<std::string>{"Quality", "Transfer", "Windowing", "Slice Transfer"}));
    EXPECT_EQ(entriesOf(submenu(experimental, "&Volume Surface")), (std::vector<std::string>{"threshold"}));
    QMenu* reflections = bar->actions()[1]->menu();
    EXPECT_EQ(entriesOf(reflections),
              (std::vector<std::string>{"show min. dist of cut off", "show max. dist of cut off",
                                        "show refelections full", "menu:reflections centers"}));
    EXPECT_EQ(entriesOf(submenu(reflections, "reflections centers")),
              (std::vector<std::string>{"max. value (red)", "mean value (yellow)", "weighted mean value (green)"}));
    EXPECT_EQ(entriesOf(bar->actions()[2]->menu()),
              (std::vector<std::string>{"Cell Display", "SECOND Cell Display", "Cell Coord. System", "MultiCell",
                                        "config MultiCell"}));
    EXPECT_EQ(entriesOf(bar->actions()[3]->menu()), (std::vector<std::string>{"Toggle Camera"}));
}

TEST_F(AxisWindow, ToolWindowsStartHiddenAndTheDefaultTransferFunctionIsInForce)
{
    // The editor and the histogram window are made with the main window and merely hidden, so the
    // pointers are valid from the start.
    EXPECT_FALSE(window->transferEditor()->isVisible());
    EXPECT_FALSE(window->histogramWindow()->isVisible());
    EXPECT_EQ(window->transferEditor()->parent(), window.get());
    EXPECT_EQ(window->histogramWindow()->parent(), window.get());
    EXPECT_TRUE(window->colourMapChooser()->isModal());
    // These two dialogs are made when their action is checked; until then the getters return null.
    EXPECT_EQ(window->sliceCountDialog(), nullptr);
    EXPECT_EQ(window->multiCellDialog(), nullptr);

    // default.trf (loaded last) wins over gray.trf: loading default.trf again changes nothing,
    // loading gray.trf does. The table is read from the editor's rendering, so every table here
    // comes from the window's own editor.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/transfer");
    ASSERT_TRUE(QFileInfo::exists(folder + "/default.trf")) << "the program files are copied beside the tests";
    // Copied, because the viewer's table is read again after each load and has to be compared with
    // this state.
    const std::vector<float> atStart(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024);
    ASSERT_TRUE(window->transferEditor()->loadTransferFunction(folder + "/gray.trf"));
    const std::vector<float> gray(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024);
    // This step gives the last comparison its meaning: if loading did nothing, the table would
    // equal the start state anyway.
    EXPECT_NE(gray, atStart) << "the editor's new table reaches the viewer";
    ASSERT_TRUE(window->transferEditor()->loadTransferFunction(folder + "/default.trf"));
    const std::vector<float> again(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024);
    EXPECT_EQ(again, atStart);
}

TEST_F(AxisWindow, CellKeysSendCellZeroWithTheWindowsHandle)
{
    auto volume = rampCube();
    window->setHandle(4);
    // The data set fixes the scale for the picked voxel below: 40 voxels span 2 scene units, so
    // one voxel is 0.05 long.
    window->updateView(*volume->get());
    double a[3] = {30, 0, 0}, b[3] = {0, 40, 0}, c[3] = {0, 0, 50};
    window->updateCell(0, a, b, c);
    SoCamera* camera = window->viewer()->examinerView()->getCamera();
    ASSERT_NE(camera, nullptr);
    // With the identity rotation the camera looks along the z axis, which makes the result of the
    // key predictable: b turns from (0, 40, 0) to (0, 0, 40) and keeps its length of 40.
    camera->orientation.setValue(SbRotation::identity());

    // Key presses on the window reach the viewer through its event filter.
    SoSeparator* drawn = window->viewer()->cellContentSeparator(0);
    testing::internal::CaptureStdout();
    press(Qt::Key_B, Qt::ShiftModifier);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searched for rather than compared whole, so other output around these two lines does no
    // harm.
    EXPECT_NE(out.find("emit fireSaveCell \nemit fireSaveCell done\n"), std::string::npos) << out;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].handle, 4u);
    EXPECT_EQ(sent[0].cellNumber, 0);
    // a and c stay as they were; the 40 has moved from the y to the z place of b.
    EXPECT_EQ(sent[0].base, (std::vector<double>{30, 0, 0, 0, 0, 40, 0, 0, 50}));
    EXPECT_DOUBLE_EQ(sent[0].pixelSize, 1.25e8);
    EXPECT_FALSE(sent[0].real);
    EXPECT_TRUE(sent[0].primitive);
    EXPECT_EQ(sent[0].type, LATTICE::aP);

    // The widget keeps the new vector at once, but without a hub nothing comes back through
    // updateCell: the drawn cell stays the old one.
    EXPECT_EQ(window->viewer()->cellVector(0, 1)[2], 40.0);
    EXPECT_EQ(window->viewer()->cellContentSeparator(0), drawn);

    // The Alt keys take the picked voxel; a plain key sends nothing.
    AxisViewerWidget::markerCoordinates()->point.set1Value(0, SbVec3f(0.1f, 0.2f, 0.3f));
    press(Qt::Key_C, Qt::AltModifier);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].handle, 4u);
    EXPECT_EQ(sent[1].cellNumber, 0);
    // The marker's scene coordinates are divided by the voxel length, so c becomes about (2, 4, 6)
    // in voxels. The tolerance allows for the marker's float coordinates.
    EXPECT_NEAR(sent[1].base[6], 0.1 / 0.05, 1e-5);
    EXPECT_NEAR(sent[1].base[7], 0.2 / 0.05, 1e-5);
    EXPECT_NEAR(sent[1].base[8], 0.3 / 0.05, 1e-5);
    press(Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(AxisWindow, SpaceWithThePointerOnTheWindowKeepsAllFourViews)
{
    // The window passes its own events to the viewer: entering it on the menu bar records the window.
    QEvent enter(QEvent::Enter);
    // The viewer remembers the widget the pointer entered last. The window itself is none of the
    // four views, so Space has nothing to single out.
    QCoreApplication::sendEvent(window.get(), &enter);
    press(Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(window->viewer()->singleViewMode());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(window->viewer()->viewFrame(i)->isHidden()) << "frame " << i;

    // In a view's drawing area only that view stays.
    QCoreApplication::sendEvent(window->viewer()->examinerView()->getGLWidget(), &enter);
    press(Qt::Key_Space, Qt::NoModifier);
    EXPECT_TRUE(window->viewer()->singleViewMode());
    // isHidden is used because the window is not shown: isVisible would be false for all frames,
    // while isHidden tells which ones were hidden explicitly.
    EXPECT_FALSE(window->viewer()->viewFrame(0)->isHidden());
    EXPECT_TRUE(window->viewer()->viewFrame(1)->isHidden());
}

TEST_F(AxisWindow, TheQualitySliderReachesOneSamplePerVoxel)
{
    // A 40-voxel cube: its diagonal is 40 x sqrt(3) = 69.3 voxels, fewer than the 250 slices of the
    // slider; a 300 x 300 x 40 volume needs 427 for one sample per voxel length.
    auto cube = rampCube();
    window->updateView(*cube->get());
    QAction* quality = action("Quality");
    quality->trigger();
    ASSERT_NE(window->sliceCountDialog(), nullptr);
    EXPECT_EQ(window->sliceCountDialog()->slider()->maximum(), 250);
    // Unchecking deletes the dialog. The slider's maximum is chosen when a dialog is made, so the
    // next volume needs a new one.
    quality->trigger();
    runDeferredDeletes();

    SmallVolume wide(300, 300, 40);
    wide.set(1, 1, 1, 100);
    window->updateView(*wide.get());
    // The square root of 300*300 + 300*300 + 40*40 = 181600 is 426.1, rounded up to 427.
    EXPECT_EQ(window->viewer()->slicesForOneSamplePerVoxel(), 427);
    quality->trigger();
    ASSERT_NE(window->sliceCountDialog(), nullptr);
    EXPECT_EQ(window->sliceCountDialog()->slider()->maximum(), 427);
    // The slider acts at once, without a button to confirm, so the viewer has the value on the
    // next line.
    window->sliceCountDialog()->slider()->setValue(427);
    EXPECT_EQ(window->viewer()->numberOfSlices(), 427);
    quality->trigger();
    runDeferredDeletes();
    window->updateView(*cube->get());
}

TEST_F(AxisWindow, TheClipPlaneEntryPutsTheManipulatorAndTheSliceIntoTheScene)
{
    auto cube = rampCube();
    window->updateView(*cube->get());
    AxisViewerWidget* viewer = window->viewer();
    SoSeparator* root = viewer->rootSeparator();
    // Counts are taken before the change, so the test compares differences and does not depend on
    // what else the scene holds.
    const int children = root->getNumChildren();
    // The cast relies on the volume's separator being the second child of the root; inserting a
    // node before it breaks this and the index 4 below.
    auto* volumeSeparator = static_cast<SoSeparator*>(root->getChild(1));
    ASSERT_EQ(volumeSeparator->getNumChildren(), 2);

    QAction* clip = action("Clip plane / oblique slice");
    clip->trigger();
    EXPECT_TRUE(clip->isChecked());
    EXPECT_TRUE(viewer->clipPlaneShown());
    ASSERT_EQ(volumeSeparator->getNumChildren(), 3);
    // Inventor applies a clip plane to the nodes that follow it within the same separator. The
    // manipulator must therefore stand before the render node; placed after it, it would cut
    // nothing.
    EXPECT_EQ(volumeSeparator->getChild(1), viewer->clipPlaneManip()) << "the manipulator cuts the volume";
    EXPECT_EQ(volumeSeparator->getChild(2), static_cast<SoNode*>(viewer->volumeRenderNode()));
    ASSERT_EQ(root->getNumChildren(), children + 1);
    // The slice hangs from the root, outside the volume's separator, so the manipulator's plane
    // does not clip it.
    EXPECT_EQ(root->getChild(4), viewer->sliceSeparator()) << "the slice follows the event callback";
    auto* slice = dynamic_cast<SoObliqueSlice*>(viewer->sliceSeparator()->getChild(1));
    ASSERT_NE(slice, nullptr);
    // The colour map comes before the slice for the same reason: property nodes act on what is
    // traversed after them.
    EXPECT_EQ(viewer->sliceSeparator()->getChild(0), viewer->sliceTransferFunction());
    // The slice lies in the manipulator's plane, wherever the user turns it.
    viewer->clipPlaneManip()->plane = SbPlane(SbVec3f(0, 0.6f, 0.8f), 0.25f);
    const SbPlane turned = viewer->clipPlaneManip()->plane.getValue();
    // Guards the two comparisons below, which would also hold if the manipulator had kept its old
    // plane and the slice had followed that one. The limit 0.5 lies below the 0.6 just set.
    EXPECT_GT(std::fabs(turned.getNormal()[1]), 0.5f) << "the manipulator took the turn";
    // Compared exactly, since the slice takes over the plane's value and does not compute its own.
    EXPECT_EQ(slice->plane.getValue().getNormal(), turned.getNormal());
    EXPECT_EQ(slice->plane.getValue().getDistanceFromOrigin(), turned.getDistanceFromOrigin());

    // A windowing change keeps both; switching off takes both out again.
    viewer->setHistogramRange(20, 200);
    EXPECT_EQ(volumeSeparator->getNumChildren(), 3);
    EXPECT_EQ(root->getNumChildren(), children + 1);
    clip->trigger();
    EXPECT_FALSE(viewer->clipPlaneShown());
    EXPECT_EQ(volumeSeparator->getNumChildren(), 2);
    EXPECT_EQ(root->getNumChildren(), children);
    // findChild returns -1 for a node that is not there. The count alone would not show that the
    // right node was removed.
    EXPECT_EQ(root->findChild(viewer->sliceSeparator()), -1);

    // "Slice Transfer" in "Ad&just" opens the slice colour-map chooser.
    action("Slice Transfer")->trigger();
    EXPECT_TRUE(window->colourMapChooser()->isVisible());
    // Closes the chooser without applying a colour map.
    window->colourMapChooser()->reject();
}

TEST_F(AxisWindow, QualityDialogLivesWhileItsActionIsChecked)
{
    QAction* quality = action("Quality");
    quality->trigger();
    // A QPointer turns null when its object is destroyed, so the test can watch the deletion
    // without touching freed memory.
    QPointer<AxisSDTDialog> dialog = window->sliceCountDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parent(), window.get());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quality"));
    EXPECT_TRUE(wasHanded(dialog)) << "the hub names it after the data set";
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog->slider()->minimum(), 1);
    EXPECT_EQ(dialog->slider()->maximum(), 250);
    EXPECT_EQ(dialog->slider()->value(), 250) << "the viewer's slice count";
    EXPECT_EQ(dialog->slider()->orientation(), Qt::Horizontal);
    // An empty name matches any label, and the search is limited to direct children so that labels
    // inside nested widgets are not found.
    auto* label = dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("&Quality"));
    // The buddy receives the focus when the label's '&' shortcut is pressed.
    EXPECT_EQ(label->buddy(), dialog->slider());

    dialog->slider()->setValue(40);
    EXPECT_EQ(window->viewer()->numberOfSlices(), 40);

    // Closing deletes it and clears the check mark without a new dialog.
    dialog->close();
    runDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(quality->isChecked());
    EXPECT_EQ(window->sliceCountDialog(), nullptr);

    // The next check makes a fresh one with the count in force; unchecking deletes it.
    quality->trigger();
    dialog = window->sliceCountDialog();
    ASSERT_FALSE(dialog.isNull());
    // The count survives the dialog because the viewer holds it; the slider is merely set from
    // there.
    EXPECT_EQ(dialog->slider()->value(), 40);
    // The second way out: unchecking the action deletes the dialog without the user closing it.
    quality->trigger();
    runDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(quality->isChecked());
}

TEST_F(AxisWindow, MultiCellDialogSendsItsCountsOnApply)
{
    QAction* config = action("config MultiCell");
    config->trigger();
    // Held in a QPointer for the same reason as the quality dialog: its deletion is checked
    // further down.
    QPointer<ConfigMultiCellDialog> dialog = window->multiCellDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Config MultiCell View"));
    EXPECT_TRUE(wasHanded(dialog)) << "the hub names it after the data set";
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    const char* labels[3] = {"&Multiple factor X", "&Multiple factor Y", "&Multiple factor Z"};
    for (int axis = 0; axis < 3; ++axis) {
        QSpinBox* box = dialog->spinBox(axis);
        EXPECT_EQ(box->value(), 3) << "the viewer's count, axis " << axis;
        EXPECT_EQ(box->minimum(), 1);
        // The largest value used below is 15, so it is also accepted as the limit itself and not
        // cut down.
        EXPECT_EQ(box->maximum(), 15);
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(axis, 0)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(labels[axis]));
        EXPECT_EQ(label->buddy(), box);
        EXPECT_EQ(grid->itemAtPosition(axis, 1)->widget(), box);
    }
    // The button stands in grid row 4, while the three factors take rows 0 to 2.
    EXPECT_EQ(grid->itemAtPosition(4, 0)->widget(), dialog->applyButton());
    EXPECT_EQ(dialog->applyButton()->text(), QStringLiteral("Apply"));

    // Three different values, so a mix-up of the axes would be noticed. Unlike the quality slider,
    // the boxes do not reach the viewer when they change.
    dialog->spinBox(0)->setValue(1);
    dialog->spinBox(1)->setValue(15);
    dialog->spinBox(2)->setValue(2);
    EXPECT_EQ(window->viewer()->multiCellCount(1), 3) << "nothing before Apply";
    // The press alone applies, before any release.
    QTest::mousePress(dialog->applyButton(), Qt::LeftButton);
    EXPECT_EQ(window->viewer()->multiCellCount(0), 1);
    EXPECT_EQ(window->viewer()->multiCellCount(1), 15);
    EXPECT_EQ(window->viewer()->multiCellCount(2), 2);
    QTest::mouseRelease(dialog->applyButton(), Qt::LeftButton);

    dialog->close();
    runDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(config->isChecked());
    config->trigger();
    ASSERT_NE(window->multiCellDialog(), nullptr);
    // The new dialog starts from the viewer's counts, so the 15 applied before must be there
    // instead of the initial 3.
    EXPECT_EQ(window->multiCellDialog()->spinBox(1)->value(), 15);
}

TEST_F(AxisWindow, TransferAndWindowingShowTheirWindowsAndCloseUncheckThem)
{
    QAction* transfer = action("Transfer");
    transfer->trigger();
    EXPECT_TRUE(window->transferEditor()->isVisible());
    // The editor is hidden on closing, not deleted like the quality dialog, so the same object can
    // be asked again and shown a second time.
    window->transferEditor()->close();
    EXPECT_FALSE(transfer->isChecked()) << "closing the editor clears the check mark";
    EXPECT_FALSE(window->transferEditor()->isVisible());
    transfer->trigger();
    EXPECT_TRUE(window->transferEditor()->isVisible());
    transfer->trigger();
    EXPECT_FALSE(window->transferEditor()->isVisible());

    // Before any data set the selection is 0 to 255.
    QAction* windowing = action("Windowing");
    TyxHistogramDialog* histogram = window->histogramWindow();
    // Puts other numbers in first, so the 0 and 255 expected below must come from opening the
    // window and are not leftovers.
    histogram->setSelection(30, 60);
    windowing->trigger();
    EXPECT_TRUE(histogram->isVisible());
    EXPECT_EQ(histogram->leftSpinBox()->value(), 0);
    EXPECT_EQ(histogram->rightSpinBox()->value(), 255);
    histogram->close();
    EXPECT_FALSE(windowing->isChecked());

    // A selection re-maps the volume; opening the window again keeps those bins and the display
    // window, although the viewer's borders are now data values.
    auto volume = rampCube();
    window->updateView(*volume->get());
    EXPECT_EQ(window->shownData(), volume->get());
    windowing->trigger();
    histogram->setSelection(20, 200);
    // setSelection by itself does not carry the choice to the viewer, as the reset of 30 and 60
    // above shows. The signal does that.
    emit histogram->selectionChanged(20, 200);  // as a finished drag does
    const float left = window->viewer()->getLeftInterpolationBorder();
    const float right = window->viewer()->getRightInterpolationBorder();
    // Bins become data values with 390 / 255 per bin: 20 gives 30.6 and 200 gives 305.9.
    EXPECT_NEAR(left, 20 * 390.0 / 255.0, 1e-3);
    EXPECT_NEAR(right, 200 * 390.0 / 255.0, 1e-3);
    histogram->close();
    windowing->trigger();
    // The spin boxes count bins. Taking the borders 30.6 and 305.9 for bins would show wrong
    // numbers here, and the second does not even fit the 256 bins.
    EXPECT_EQ(histogram->leftSpinBox()->value(), 20);
    EXPECT_EQ(histogram->rightSpinBox()->value(), 200);
    // Opening the window must not re-map the volume either; setting the boxes while it opens could
    // otherwise send a new selection.
    EXPECT_FLOAT_EQ(window->viewer()->getLeftInterpolationBorder(), left);
    EXPECT_FLOAT_EQ(window->viewer()->getRightInterpolationBorder(), right);
    // A new view maps the whole range again.
    histogram->close();
    // The same volume is enough: a call to updateView resets the window even if the data set has
    // not changed.
    window->updateView(*volume->get());
    windowing->trigger();
    EXPECT_EQ(histogram->leftSpinBox()->value(), 0);
    EXPECT_EQ(histogram->rightSpinBox()->value(), 255);
}

TEST_F(AxisWindow, ColourMapChooserAppliesOnOkOnly)
{
    AxisTransferChooserDialog* chooser = window->colourMapChooser();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Slice Transfer Function"));
    EXPECT_TRUE(wasHanded(chooser)) << "the hub names it after the data set";
    // Id 4 is "Glow", the colour map in force from the start.
    EXPECT_EQ(chooser->chosenId(), 4);
    EXPECT_EQ(chooser->buttonGroup()->checkedId(), 4);
    const char* texts[8] = {"Grey", "Temperature", "Physics", "Standard", "Glow", "Blue/Red", "Seismic", "Custom"};
    // The ids are the positions in this list, so reordering the buttons changes which colour map
    // an id selects.
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(chooser->buttonGroup()->button(id)->text(), QString::fromLatin1(texts[id])) << "id " << id;
    SoTransferFunction* slice = window->viewer()->sliceTransferFunction();

    int accepted = 0;
    QObject::connect(chooser, &QDialog::accepted, [&accepted] { ++accepted; });
    // Returns with the chooser still open although it is modal; the clicks below could not run if
    // it waited for an answer.
    window->chooseTransfer();
    EXPECT_TRUE(chooser->isVisible());
    // A click on a radio button changes the checked id alone; chosenId follows on Ok.
    chooser->buttonGroup()->button(1)->click();
    QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(chooser->chosenId(), 4) << "Cancel keeps the chosen id";
    EXPECT_EQ(slice->predefColorMap.getValue(), SoTransferFunction::GLOW);

    window->chooseTransfer();
    EXPECT_EQ(chooser->buttonGroup()->checkedId(), 1) << "the radio buttons keep their state";
    QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(chooser->chosenId(), 1);
    EXPECT_EQ(slice->predefColorMap.getValue(), SoTransferFunction::TEMPERATURE);

    // Ok again with the same button re-applies the same id.
    slice->predefColorMap = SoTransferFunction::GREY;
    window->chooseTransfer();
    QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(slice->predefColorMap.getValue(), SoTransferFunction::TEMPERATURE);
}

TEST_F(AxisWindow, TransferFilesAreLoadedAndSavedThroughTheFileDialogs)
{
    // Gives the files written here a folder of their own, away from the program's transfer files.
    ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.path());
    const QString transferFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/transfer");
    struct Case {
        const char* given;
        const char* written;
    };
    // ".trf" is added unless the name already ends with it in any letter case.
    for (const Case& c : {Case{"cell", "cell.trf"}, Case{"a.TRF", "a.TRF"}, Case{"b.trf", "b.trf"}}) {
        SCOPED_TRACE(c.given);
        // A new script for each name, so records holds just the one dialog of this round.
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Choose file to save", folder + "/" + c.given);
        window->saveTransfer();
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + c.written));
        ASSERT_EQ(prompts.records().size(), 1u);
        // The dialog opens in the program's transfer folder, whatever folder the file then chosen
        // lies in.
        EXPECT_EQ(prompts.records()[0].folder, transferFolder);
        EXPECT_EQ(prompts.records()[0].filter, QStringLiteral("Transfer Function Files (*.trf)"));
    }
    // A case-sensitive test of the ending would have written this file.
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.TRF.trf"));

    // Loading a saved file brings its curves back into the viewer's table.
    const std::vector<float> saved(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024);
    ASSERT_TRUE(window->transferEditor()->loadTransferFunction(transferFolder + "/gray.trf"));
    // Makes sure the table really changed, or the load below would prove nothing.
    ASSERT_NE(std::vector<float>(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024), saved);
    {
        // The block ends this script before the next one is set up.
        ScriptedPrompts prompts;
        prompts.expectOpenFile("Choose a file to open", folder + "/cell.trf");
        window->loadTransfer();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].folder, transferFolder);
        EXPECT_EQ(prompts.records()[0].filter, QStringLiteral("Transfer Function Files (*.trf);;All (*.*)"));
    }
    EXPECT_EQ(std::vector<float>(window->viewer()->transferTable(), window->viewer()->transferTable() + 1024), saved);

    // Cancelled dialogs do nothing; a file that cannot be read or written is reported, the table stays.
    const float before = window->viewer()->transferTable()[500];
    QFile bad(folder + "/bad.trf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text cannot be read as a number, so the load fails after the file has been opened.
    bad.write("not a number\n");
    bad.close();
    {
        ScriptedPrompts prompts;
        // The answers are used in the order of the four calls below. An empty name stands for a
        // cancelled dialog and brings no message; the unreadable file and the folder that does not
        // exist each bring one.
        prompts.expectOpenFile("Choose a file to open", "")
            .expectSaveFile("Choose file to save", "")
            .expectOpenFile("Choose a file to open", folder + "/bad.trf")
            .expectMessage(QMessageBox::Critical, "ERROR")
            .expectSaveFile("Choose file to save", folder + "/no/such/folder/x")
            .expectMessage(QMessageBox::Critical, "ERROR");
        window->loadTransfer();
        window->saveTransfer();
        window->loadTransfer();
        window->saveTransfer();
    }
    // A single entry stands for the whole table; a load that failed halfway must not have replaced
    // it.
    EXPECT_FLOAT_EQ(window->viewer()->transferTable()[500], before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/no/such/folder/x.trf"));
}

namespace {

// The radius of a filled cut-off sphere (its scale), or -1 when the sphere is empty.
double sphereRadius(SoSeparator* sphere)
{
    // A drawn sphere has three children: material, scale and shape. Other counts are reported as
    // -1, because 0 is a valid radius, used when the zero-beam option is off.
    if (sphere->getNumChildren() != 3)
        return -1.0;
    EXPECT_TRUE(sphere->getChild(0)->isOfType(SoMaterial::getClassTypeId()));
    // The x factor alone is read, taking the scale as equal in all directions.
    return static_cast<SoScale*>(sphere->getChild(1))->scaleFactor.getValue()[0];
}

}  // namespace

TEST_F(AxisWindow, CutOffRadiiComeFromTheDataSetsParameters)
{
    // A 64-voxel cube: one voxel is 1/32 scene units long.
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    TyxMRCData* data = TyxMRCData::Create3D(64, 64, 64);
    ASSERT_NE(data, nullptr);
    // The voxels lie in several chunks, so clearing the first one alone would leave the rest with
    // undefined values.
    for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
        std::fill(data->GetChunkPointer(c), data->GetChunkPointer(c) + data->GetChunkSize(), short(0));
    const int handle = registry->AddVolume(data, QStringLiteral("cutoff.mrc"));  // the registry owns it
    ASSERT_GE(handle, 0);
    window->updateView(*registry->getVolumeByHandle(handle));
    Parameter* parameter = registry->getParameter(unsigned(handle));
    ASSERT_NE(parameter, nullptr);
    SoSeparator* minSphere = window->viewer()->minSphereSeparator();
    SoSeparator* maxSphere = window->viewer()->maxSphereSeparator();

    // No handle yet: nothing is shown or hidden.
    window->showMinDistCutOff(true);
    window->showMaxDistCutOff(true);
    EXPECT_EQ(minSphere->getNumChildren(), 0);
    EXPECT_EQ(maxSphere->getNumChildren(), 0);

    // From here on the window finds the parameter object that the cases below change.
    window->setHandle(unsigned(handle));
    struct Case {
        const char* what;
        bool cutOff;
        double minDistance;
        bool limit;
        double resolution;
        double minRadius, maxRadius;
    };
    // Distances in voxels are divided by 32: 16 gives 0.5 and 48 gives 1.5. 80 and 200 would give
    // 2.5 and 6.25, and both are held at 1.7. With the options off, the inner sphere shrinks to 0
    // and the outer one takes the full 1.7.
    const Case cases[] = {
        {"within the volume", true, 16.0, true, 48.0, 0.5, 1.5},
        {"beyond it: at most 1.7", true, 80.0, true, 200.0, 1.7, 1.7},
        {"options off", false, 16.0, false, 48.0, 0.0, 1.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four settings are written in each round, so no case depends on the one before it.
        parameter->setCutOffZeroBeam(c.cutOff);
        parameter->setMinDistToZeroBeam(c.minDistance);
        parameter->setLimitResolution(c.limit);
        parameter->setLimitOfResolution(c.resolution);
        window->showMinDistCutOff(true);
        window->showMaxDistCutOff(true);
        EXPECT_NEAR(sphereRadius(minSphere), c.minRadius, 1e-6);
        EXPECT_NEAR(sphereRadius(maxSphere), c.maxRadius, 1e-6);
    }
    // updateCutOff follows the menu entries: both off empties both spheres; min on redraws it.
    window->updateCutOff();
    EXPECT_EQ(minSphere->getNumChildren(), 0);
    EXPECT_EQ(maxSphere->getNumChildren(), 0);
    action("show min. dist of cut off")->trigger();
    // The cut-off is still off from the last case, so a sphere of radius 0 is drawn; that differs
    // from an empty separator, which would give -1.
    EXPECT_NEAR(sphereRadius(minSphere), 0.0, 1e-6);
    parameter->setCutOffZeroBeam(true);
    window->updateCutOff();
    // The distance of 16 is still set, so switching the option on is enough to bring back 16 / 32
    // = 0.5.
    EXPECT_NEAR(sphereRadius(minSphere), 0.5, 1e-6);
    EXPECT_EQ(maxSphere->getNumChildren(), 0);

    // The window still refers to the volume that the registry is about to free, so it has to go
    // first. TearDown then resets an empty pointer, which does nothing.
    window.reset();
    registry->releaseVolume(unsigned(handle));
}

// Every tool window goes to the hub, which names it after the data set and lets it go with it:
// those made with the window and those its menu entries make later.
TEST_F(AxisWindow, HandsEveryToolWindowToTheHub)
{
    // Checked here because these two dialogs do not exist before their actions are triggered.
    action("Quality")->trigger();
    action("config MultiCell")->trigger();
    int tools = 0;
    for (QWidget* tool : window->findChildren<QWidget*>()) {
        // findChildren goes through the whole tree, where menus and tooltips are windows of their
        // own too. They are not tools and must not be counted.
        if (tool->isWindow() && tool->windowType() != Qt::Popup && tool->windowType() != Qt::ToolTip) {
            ++tools;
            EXPECT_TRUE(wasHanded(tool)) << tool->windowTitle().toStdString();
        }
    }
    // Three made with the window (transfer editor, histogram window and colour-map chooser) and
    // the two opened above.
    EXPECT_EQ(tools, 5);
    // Five tools found and five entries in the list leave no room for a duplicate or a stray one.
    EXPECT_EQ(handed.size(), 5u) << "each once";
}
