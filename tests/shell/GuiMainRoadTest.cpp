// The main road through the program's menus: a tilt series opened, centred, turned to its tilt axis,
// reconstructed, searched for reflections and saved, each step as a user starts it.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "shell/AppInterface.h"
#include "shell/KRVLogWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LatticeTiltSeries.h"
#include "support/TiltSeries.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

class GuiMainRoad : public MainWindowWithData {
protected:
    // The series as the camera writes it, with the pixel size of the synthetic series.
    std::string writeSeries() { return writeCameraSeries(data.file("crystal.mrc"), 128, 5, 0.01f); }
    void trigger(const char* text) { triggerOffered(*window, text); }
    // After each step: the new data set is current, unsaved, named after the one before.
    void expectCurrent(const std::string& name)
    {
        const int current = registry->getCurrentHandle();
        ASSERT_GE(current, base);
        EXPECT_EQ(registry->getFileName(current).toStdString(), data.file(name));
        EXPECT_TRUE(registry->isUnsaved(unsigned(current))) << name;
    }
    QProgressDialog* progress() { return window->progress(); }
};

}  // namespace

TEST_F(GuiMainRoad, FromTheTiltSeriesToItsReflectionsAndTheSavedVolume)
{
    const std::string file = writeSeries();
    window->resize(1180, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    trigger("&Open MRC file");
    const int opened = registry->getCurrentHandle();
    ASSERT_EQ(opened, base);
    EXPECT_FALSE(registry->isUnsaved(unsigned(opened)));

    trigger("&Pattern centering");
    expectCurrent("crystal_sh.mrc");
    EXPECT_EQ(progress()->labelText(), "CenterShift ...");
    EXPECT_FALSE(progress()->isVisible());
    const int centred = registry->getCurrentHandle();

    // As the tilt-axis dialog does with the header's angle.
    const double angle = registry->getVolumeByHandle(centred)->header.tiltaxis[0];
    ASSERT_EQ(angle, -23.5);
    window->rotateToTiltAxis(angle);
    const std::string rotatedName = "crystal_sh_rot" + numberToString(angle) + ".mrc";
    expectCurrent(rotatedName);
    EXPECT_EQ(progress()->labelText(), "RotateToTiltAxis ...");
    EXPECT_FALSE(progress()->isVisible());
    const int rotated = registry->getCurrentHandle();

    trigger("&3D interpolation");
    expectCurrent("crystal_sh_rot-23.5_re.mrc");
    EXPECT_EQ(progress()->labelText(), "Interpolating volume ...");
    EXPECT_FALSE(progress()->isVisible());
    const int volume = registry->getCurrentHandle();
    ASSERT_EQ(registry->getType(unsigned(volume)), int(mrcH::MRCVOLUME));

    // A click on the volume's information window brings the volume's actions.
    VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(volume));
    ASSERT_NE(info, nullptr);
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_TRUE(findAction(*window, "&Open CELL file")->isEnabled()) << "state 3";

    trigger("&Peak search");
    EXPECT_EQ(progress()->labelText(), "Search of reflections...");
    EXPECT_FALSE(progress()->isVisible());
    Parameter* parameter = registry->getParameter(unsigned(volume));
    EXPECT_FALSE(parameter->reflectionLoaded());
    EXPECT_FALSE(parameter->getReflexOptionsChanged());
    EXPECT_TRUE(parameter->getDiffVectorOptionsChanged());
    EXPECT_TRUE(parameter->getClusterOptionsChanged());
    EXPECT_TRUE(parameter->getCellOptionsChanged());

    // The shell changes no computation: the core's search with that data set's options.
    Parameter copy(*parameter);
    std::unique_ptr<ReflexVector> coreReflections(
        FindReflexes().findAllReflexes(registry->getVolumeByHandle(volume), &copy, true, nullptr));
    ReflexVector* stored = registry->getReflections(unsigned(volume));
    ASSERT_NE(stored, nullptr);
    ASSERT_GT(stored->size(), 10u);
    ASSERT_EQ(stored->size(), coreReflections->size());
    for (std::size_t i = 0; i < stored->size(); ++i)
        for (int d = 0; d < 3; ++d)
            ASSERT_EQ((*stored)[i]->getCenter(d, 2), (*coreReflections)[i]->getCenter(d, 2)) << i;

    Screenshot::saveWidget(*window, "main_road");

    const std::string saved = data.file("volume.mrc");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(saved));
    trigger("&Save MRC file");
    EXPECT_FALSE(registry->isUnsaved(unsigned(volume))) << "saved";
    EXPECT_EQ(prompts.records().back().folder.toStdString(), data.file("crystal_sh_rot-23.5_re.mrc"))
        << "the dialog proposes the data set's own name";

    // The core's steps on the same file give the same volume.
    TyxMRCFileHandler files;
    std::unique_ptr<TyxMRCData> series(files.readMRCFile(file));
    ASSERT_TRUE(series);
    TyxMRCstemProcessing processing;
    std::unique_ptr<TyxMRCData> coreCentred(processing.step2_CenterShift(series.get(), true));
    ASSERT_TRUE(coreCentred);
    std::unique_ptr<TyxMRCData> coreRotated(processing.step3_Rotation2TiltAxis(coreCentred.get(), true, angle, 2));
    ASSERT_TRUE(coreRotated);
    std::unique_ptr<TyxMRCData> coreVolume(
        processing.recoByAngle(coreRotated.get(), registry->recalculatePixelSize(unsigned(rotated)), 0, true));
    ASSERT_TRUE(coreVolume);
    std::unique_ptr<TyxMRCData> savedVolume(files.readMRCFile(saved));
    ASSERT_TRUE(savedVolume);
    EXPECT_EQ(savedVolume->GetDims(), coreVolume->GetDims());
    EXPECT_TRUE(storedVoxels(*savedVolume) == storedVoxels(*coreVolume)) << "voxel-identical";

    // An Error message would have opened its box, which the script does not expect.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
