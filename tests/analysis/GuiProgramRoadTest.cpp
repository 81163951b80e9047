// The program as a user meets it, with the viewers and analysis front ends installed: a tilt series
// is opened and looked at, turned through the tilt-axis dialog, reconstructed, looked at in 3D,
// searched for reflections and given a cell, each step through the main window's own actions.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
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
#include "krvcore/data/FindReflexes.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LatticeTiltSeries.h"
#include "viewers/AxisMainWindow.h"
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

class GuiProgramRoad : public MainWindowWithData {
protected:
    // The program sets SoQt up on its main window; the tests share one hidden widget for it.
    static void SetUpTestSuite() { initSoQtForTests(); }
    std::string writeSeries()
    {
        const LatticeTiltSeries spec = measuredAcquisition(192, 61, 2.0f, 11);
        std::unique_ptr<TyxMRCData> series = spec.make();
        series->header.next = 152 * spec.tilts;
        // A camera's pixel size in reciprocal metres per pixel, so that cells read in Angstrom.
        for (int t = 0; t < spec.tilts; ++t)
            series->header.pixelsize[t] = 2.0e8f;
        return writeDataSet(*series, data.file("crystal.mrc"));
    }
    void trigger(const char* text)
    {
        QAction* action = findAction(*window, text);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << text;
        action->trigger();
        QCoreApplication::processEvents();
    }
    void shoot(QWidget* widget, const char* name)
    {
        if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
            grabWithViews(widget).save(QString::fromLatin1(folder) + "/" + name + ".png");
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
    window->resize(1180, 860);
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

    trigger("&3D interpolation");
    const int volume = registry->getCurrentHandle();
    ASSERT_EQ(registry->getType(unsigned(volume)), int(mrcH::MRCVOLUME));
    VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(volume));
    ASSERT_NE(info, nullptr);
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();

    // The 3D viewer window of the volume, in the workspace.
    trigger("&3D Viewer");
    std::vector<AxisMainWindow*> axisWindows = windowsOfKind<AxisMainWindow>();
    ASSERT_EQ(axisWindows.size(), 1u);
    EXPECT_TRUE(inWorkspace(axisWindows.front()));
    EXPECT_TRUE(axisWindows.front()->isVisible());

    trigger("&Peak search");
    ReflexVector* reflections = registry->getReflections(unsigned(volume));
    ASSERT_NE(reflections, nullptr);
    EXPECT_GT(reflections->size(), 10u);
    QTest::qWait(200);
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
