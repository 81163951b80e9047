// The tilt-axis dialog in the program: it stays with the data set it was opened for while the user
// makes another one current, makes it current again on START, and goes when that data set is closed.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "gui_support/Screenshot.h"
#include "shell/DataInspectorWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"

namespace {

class TiltAxisDialogInTheProgram : public MainWindowWithData {
protected:
    void SetUp() override
    {
        MainWindowWithData::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    int open(const std::string& name)
    {
        auto series = makeTiltSeriesFile(16, 8, 5, 0.02f);
        const std::string file = writeDataSet(*series, data.file(name));
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1);
        return registry->getCurrentHandle();
    }
    VolumeInfoWidget* infoWindow(int handle) { return window->windowHub()->getInfoWidgetReference(unsigned(handle)); }
    // A click on the data set's information window, as a user makes it current.
    void clickInfoWindow(int handle)
    {
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(infoWindow(handle), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCoreApplication::processEvents();
    }
    RotateTiltAxisWidget* openDialog()
    {
        triggerOffered(*window, "&Refine Tilt Axis");
        const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }
    // "Manual input" with the angle, then START.
    static void rotateTo(RotateTiltAxisWidget* dialog, const QString& angle)
    {
        auto* field = dialog->findChild<QLineEdit*>("manualAngle");
        field->selectAll();
        QTest::keyClicks(field, angle);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "START")
                button->click();
        QCoreApplication::processEvents();
    }

    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
};

}  // namespace

TEST_F(TiltAxisDialogInTheProgram, StartTurnsTheSeriesItWasOpenedForNotTheCurrentOne)
{
    const int a = open("a.mrc");
    const int b = open("b.mrc");
    clickInfoWindow(a);
    ASSERT_EQ(registry->getCurrentHandle(), a);
    RotateTiltAxisWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    Screenshot::saveWidget(*dialog, "tilt_axis_dialog_bound");

    clickInfoWindow(b);
    ASSERT_EQ(registry->getCurrentHandle(), b) << "the dialog is not modal: B can be made current";
    const int places = registry->getNumberOfPlaces();
    rotateTo(dialog, "12.5");

    ASSERT_EQ(registry->getNumberOfPlaces(), places + 1);
    const int rotated = registry->getCurrentHandle();
    EXPECT_EQ(registry->getFileName(rotated).toStdString(), data.file("a_rot12.5.mrc")) << "A turned, not B";
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(TiltAxisDialogInTheProgram, ItGoesWithItsDataSet)
{
    const int a = open("a.mrc");
    QPointer<RotateTiltAxisWidget> dialog = openDialog();
    ASSERT_FALSE(dialog.isNull());
    open("b.mrc");
    ASSERT_TRUE(infoWindow(a)->close());
    deleteClosedWindows();
    ASSERT_EQ(registry->getVolumeByHandle(a), nullptr);
    EXPECT_TRUE(dialog.isNull()) << "no dialog is left to turn a series that is gone";
    EXPECT_TRUE(prompts.records().empty());
}

// The user has chosen another data set meanwhile: START first makes the dialog's own current again,
// highlighted, before anything else happens (here the refusal of an angle out of range).
TEST_F(TiltAxisDialogInTheProgram, StartMakesItsDataSetCurrentAndHighlightedFirst)
{
    const int a = open("a.mrc");
    const int b = open("b.mrc");
    clickInfoWindow(a);
    RotateTiltAxisWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Search OR rotate to tilt axis - " + registry->getVolumeName(a));
    clickInfoWindow(b);
    ASSERT_EQ(registry->getCurrentHandle(), b);

    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    rotateTo(dialog, "400");

    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_EQ(registry->getCurrentHandle(), a);
    QMdiSubWindow* highlighted = window->dataInspector()->workspace->activeSubWindow();
    ASSERT_NE(highlighted, nullptr);
    EXPECT_EQ(highlighted->widget(), infoWindow(a)) << "the highlight shows the data set START acts on";
}
