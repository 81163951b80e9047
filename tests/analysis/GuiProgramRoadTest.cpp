// The program as a user meets it, with the viewers and analysis front ends installed: a tilt series
// is opened and looked at, turned through the tilt-axis dialog, reconstructed, looked at in 3D,
// searched for reflections and given a cell, each step through the main window's own actions.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QRect>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/FindReflexes.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LatticeTiltSeries.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/SoQtForTests.h"
#include "viewers/TyxImageViewer.h"

namespace {

template <typename Window>
std::vector<Window*> windowsOfKind()
{
    std::vector<Window*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<Window*>(widget))
            found.push_back(window);
    return found;
}

// The four views of a 3D viewer window as drawn now: the examiner view, then plane views 1, 2, 3.
std::vector<QImage> drawnViews(AxisMainWindow* window)
{
    AxisViewerWidget* viewer = window->viewer();
    return {drawnNow(viewer->examinerView()), drawnNow(viewer->planeView(0)), drawnNow(viewer->planeView(1)),
            drawnNow(viewer->planeView(2))};
}

// Where a view shows something: the pixels that pass the test, left of and above the lower right
// corner in which the plane views draw their axis cross.
struct Drawn {
    int pixels = 0;
    QRect extent;
};

template <typename Test>
Drawn drawnWhere(const QImage& view, Test passes)
{
    Drawn drawn;
    const QRect cross(int(0.7 * view.width()), int(0.7 * view.height()), view.width(), view.height());
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            if (!cross.contains(x, y) && passes(x, y)) {
                ++drawn.pixels;
                drawn.extent |= QRect(x, y, 1, 1);
            }
    return drawn;
}

// Brighter than the black background of the views.
bool lit(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p) > 60;
}

// The colour of the reflection centres of the maximum voxel; the volume's own colours never reach it.
bool pureRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40;
}

// A part of the view at least this large, in each direction, is what a user calls "the volume".
constexpr double kFilledShare = 0.4;

class GuiProgramRoad : public MainWindowWithData {
protected:
    // The program sets SoQt up on its main window; the tests share one hidden widget for it.
    static void SetUpTestSuite() { initSoQtForTests(); }
    // A camera's pixel size in reciprocal metres per pixel, so that cells read in Angstrom.
    std::string writeSeries() { return writeCameraSeries(data.file("crystal.mrc"), 192, 11, 2.0e8f); }
    void trigger(const char* text) { triggerOffered(*window, text); }
    void shoot(QWidget* widget, const char* name)
    {
        Screenshot::save(name, [widget] { return grabWithViews(widget); });
    }
    bool inWorkspace(QWidget* widget) const
    {
        for (QMdiSubWindow* frame : window->findChildren<QMdiSubWindow*>())
            if (frame->widget() == widget)
                return true;
        return false;
    }

    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
};

}  // namespace

TEST_F(GuiProgramRoad, FromTheTiltSeriesToACellThroughTheProgramsWindows)
{
    const std::string file = writeSeries();
    // Room for the 3D window's views beside both docks: the reflections are judged by their pixels.
    window->resize(1270, 960);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    trigger("&Open MRC file");
    const int opened = registry->getCurrentHandle();
    ASSERT_EQ(opened, base);

    // The 2D viewer pages the tilt images inside the workspace.
    trigger("&2D Viewer");
    std::vector<TyxImageViewer*> imageViewers = windowsOfKind<TyxImageViewer>();
    ASSERT_EQ(imageViewers.size(), 1u);
    EXPECT_TRUE(inWorkspace(imageViewers.front()));
    EXPECT_TRUE(imageViewers.front()->isVisible());
    shoot(window.get(), "road_2d_viewer");

    trigger("&Pattern centering");
    const int centred = registry->getCurrentHandle();
    ASSERT_NE(centred, opened);

    // The tilt-axis dialog turns the series by the angle of its header.
    trigger("&Refine Tilt Axis");
    std::vector<RotateTiltAxisWidget*> dialogs = windowsOfKind<RotateTiltAxisWidget>();
    ASSERT_EQ(dialogs.size(), 1u);
    RotateTiltAxisWidget* dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    shoot(dialog, "road_tilt_axis_dialog");
    QRadioButton* fromHeader = nullptr;
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
        if (button->text() == "from MRC-Header")
            fromHeader = button;
    ASSERT_NE(fromHeader, nullptr);
    // The dialog opens on the automatic search; the user picks the header's angle.
    fromHeader->click();
    QAbstractButton* start = nullptr;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "START")
            start = button;
    ASSERT_NE(start, nullptr);
    start->click();
    QCoreApplication::processEvents();
    const int rotated = registry->getCurrentHandle();
    ASSERT_NE(rotated, centred);
    EXPECT_EQ(registry->getFileName(rotated).toStdString(), data.file("crystal_sh_rot-23.5.mrc"));
    EXPECT_FALSE(dialog->isVisible()) << "a rotation ends the dialog's visible life";

    const int volume = reconstructAndClickItsWindow(*window, *registry);
    ASSERT_GE(volume, 0);

    // The 3D viewer window of the volume, in the workspace.
    trigger("&3D Viewer");
    std::vector<AxisMainWindow*> axisWindows = windowsOfKind<AxisMainWindow>();
    ASSERT_EQ(axisWindows.size(), 1u);
    EXPECT_TRUE(inWorkspace(axisWindows.front()));
    EXPECT_TRUE(axisWindows.front()->isVisible());

    // The reciprocal lattice fills a good part of every view; the direct beam, ten times brighter
    // than any reflection, must not leave the reflections unseen.
    AxisMainWindow* axisWindow = axisWindows.front();
    QTest::qWait(200);
    const std::vector<QImage> volumeOnly = drawnViews(axisWindow);
    for (std::size_t v = 0; v < volumeOnly.size(); ++v) {
        SCOPED_TRACE("view " + std::to_string(v));
        const QImage& view = volumeOnly[v];
        const Drawn volumeDrawn = drawnWhere(view, [&](int x, int y) { return lit(view.pixel(x, y)); });
        EXPECT_GT(volumeDrawn.extent.width(), kFilledShare * view.width());
        EXPECT_GT(volumeDrawn.extent.height(), kFilledShare * view.height());
        EXPECT_GT(volumeDrawn.pixels, view.width() * view.height() / 20) << "the lattice, not the beam alone";
    }
    shoot(window.get(), "road_3d_viewer_volume");

    trigger("&Peak search");
    ReflexVector* reflections = registry->getReflections(unsigned(volume));
    ASSERT_NE(reflections, nullptr);
    EXPECT_GT(reflections->size(), 10u);

    // The found reflections, switched on from the window's menu, sit on the spots of the volume.
    QAction* centres = nullptr;
    for (QAction* action : axisWindow->windowActions())
        if (action->text() == "max. value (red)")
            centres = action;
    ASSERT_NE(centres, nullptr);
    centres->trigger();
    QTest::qWait(200);
    const std::vector<QImage> withReflections = drawnViews(axisWindow);
    for (std::size_t v = 0; v < withReflections.size(); ++v) {
        SCOPED_TRACE("view " + std::to_string(v));
        const QImage& before = volumeOnly[v];
        const QImage& after = withReflections[v];
        auto newRed = [&](int x, int y) { return pureRed(after.pixel(x, y)) && !pureRed(before.pixel(x, y)); };
        const Drawn centresDrawn = drawnWhere(after, newRed);
        EXPECT_GT(centresDrawn.pixels, 1000);
        EXPECT_GT(centresDrawn.extent.width(), kFilledShare * after.width());
        EXPECT_GT(centresDrawn.extent.height(), kFilledShare * after.height());
        // A reflection drawn at the wrong scale or with its axes mixed up lands beside the spots:
        // in a lattice this dense a quarter to a third of its pixels, against one in twenty.
        const QRect inside = before.rect().adjusted(1, 1, -1, -1);
        const Drawn onSpots = drawnWhere(after, [&](int x, int y) {
            if (!newRed(x, y) || !inside.contains(x, y))
                return false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (lit(before.pixel(x + dx, y + dy)))
                        return true;
            return false;
        });
        EXPECT_GT(onSpots.pixels, 0.85 * centresDrawn.pixels);
    }
    shoot(window.get(), "road_3d_viewer");

    // The cell determination opens the difference-vector window on the data set's clusters.
    trigger("&Cell determination");
    std::vector<DiffVectorViewerWidget*> diffWindows = windowsOfKind<DiffVectorViewerWidget>();
    ASSERT_EQ(diffWindows.size(), 1u);
    EXPECT_TRUE(diffWindows.front()->isVisible());
    QTest::qWait(200);
    shoot(diffWindows.front(), "road_difference_vectors");

    // The cell editor shows the data set's cell in a dock of the main window.
    trigger("&View cell parameters");
    bool editorDocked = false;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (dock->isVisible() && dock->windowTitle().endsWith(": edit / change cell informations"))
            editorDocked = true;
    EXPECT_TRUE(editorDocked);
    shoot(window.get(), "road_cell_editor");

    // An Error message would have opened its box, which the script does not expect.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
