// The logging options dialog: what it shows, what OK and Cancel write back, and its test button
// while it runs modally through the prompt seam.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CommandsFixture.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/KRV3dSettings.h"
#include "shell/KRVMessageController.h"
#include "shell/LoggingOptionsWidget.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// Gathers the seven plain option boxes so that tests can loop over them. The boxes for the debug
// types are not among them: they come from debugTypeBoxes(), and a test that wants to touch
// everything has to walk both lists.
std::vector<QCheckBox*> optionBoxes(const LoggingOptionsWidget& dialog)
{
    return {dialog.logWindowBox(), dialog.consoleBox(),  dialog.logFileBox(),  dialog.warningsBox(),
            dialog.warningBoxBox(), dialog.debugBox(), dialog.debugFileBox()};
}

// Finds the dialog's button box by type, so no button needs an accessor of its own. A failed
// ASSERT returns from this helper alone; the calling test goes on.
void clickButton(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

}  // namespace

TEST(LoggingOptionsDialog, ShowsTheDefaultSettings)
{
    KRV3dSettings settings;
    LoggingOptionsWidget dialog(nullptr, &settings);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "KRV3D - Global Settings");
    // The comparison itself yields the expected state: true for each box but the one for warnings
    // in a message box, which starts unchecked.
    for (QCheckBox* box : optionBoxes(dialog))
        EXPECT_EQ(box->isChecked(), box != dialog.warningBoxBox()) << box->text().toStdString();
    EXPECT_EQ(dialog.warningBoxBox()->text().toStdString(), "Show a message box on Warnings.");

    const std::vector<std::string> names = {"KRV::ObjectControl", "KRV::MethodControl", "KRV::LoopControl",
                                            "KRV::Test_misc",     "KRV::Gui_Interaction", "KRV::Information"};
    // Boxes 0, 1 and 4 are on, which as bits is 1 + 2 + 16 = 19, the mask that
    // CancelChangesNothing expects to find untouched.
    const bool checked[] = {true, true, false, false, true, false};
    // Must stop the test on a mismatch, since the loop below indexes six boxes.
    ASSERT_EQ(dialog.debugTypeBoxes().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dialog.debugTypeBoxes()[i]->text().toStdString(), names[i]);
        EXPECT_EQ(dialog.debugTypeBoxes()[i]->isChecked(), checked[i]) << names[i];
    }
    EXPECT_EQ(dialog.logFileLabel()->text().toStdString(), "Filename is : " + settings.getLogFileName());
    EXPECT_EQ(dialog.debugFileLabel()->text().toStdString(), "DEBUG filename is : " + settings.getDebugLogFileName());
    EXPECT_TRUE(dialog.okButton()->isEnabled());

    dialog.resize(dialog.sizeHint());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Screenshot::saveWidget(dialog, "logging-options");
}

TEST(LoggingOptionsDialog, OkWritesTheDebugTypeMaskFromTheBoxes)
{
    struct Case {
        bool checked;
        int mask;
    };
    // All six boxes on give 1 + 2 + 4 + 8 + 16 + 32 = 63. Both masks differ from the default 19,
    // so a dialog that wrote nothing would fail either case.
    for (const Case& c : {Case{false, 0}, Case{true, 63}}) {
        // Fresh settings in each pass keep the mask of the first case from reaching the second.
        KRV3dSettings settings;
        LoggingOptionsWidget dialog(nullptr, &settings);
        for (QCheckBox* box : dialog.debugTypeBoxes())
            box->setChecked(c.checked);
        dialog.OkPressed();
        EXPECT_EQ(settings.debugTypeMask, c.mask);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(LoggingOptionsDialog, WithoutSettingsItReportsTheErrorAndCannotBeAccepted)
{
    // The recorder has to exist before the dialog, because the messages checked below come from
    // the constructor.
    LogRecorder log;
    LoggingOptionsWidget dialog(nullptr, nullptr);
    EXPECT_TRUE(log.contains("LoggingOptionsWidget: KRV3dSettings Object is NULL", KRV::Error));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    for (QCheckBox* box : optionBoxes(dialog))
        EXPECT_FALSE(box->isChecked());
    // Calls the handler directly, past the disabled button, to show that it also refuses by
    // itself.
    dialog.OkPressed();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(log.contains(" >> constructor LoggingOptionsWidget", KRV::Debug));
    EXPECT_TRUE(log.contains(" << constructor LoggingOptionsWidget", KRV::Debug));
}

TEST(LoggingOptionsDialog, WithoutALogFolderTheFileBoxIsUncheckedButNamed)
{
    ScratchDir start;
    const ScopedWorkingDirectory inStart(start.path());
    KRV3dSettings settings;
    {
        // The controller is built first, in the scratch folder. With default settings and no
        // controller the file box is checked, as the first test shows, so the unchecked box comes
        // from this step.
        KRVMessageController controller(&settings, nullptr);
        LoggingOptionsWidget dialog(nullptr, &settings);
        EXPECT_FALSE(dialog.logFileBox()->isChecked());
        EXPECT_EQ(dialog.logFileLabel()->text().toStdString(), "Filename is : " + settings.getLogFileName());
    }
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class LoggingOptionsFromTheMainWindow : public CommandsWindow {};

TEST_F(LoggingOptionsFromTheMainWindow, CancelChangesNothing)
{
    KRV3dSettings* settings = window->loggingSettings();
    ASSERT_NE(settings, nullptr);
    // The script is registered before the dialog opens, because openLoggingOptionsWidget() returns
    // only after the modal run. The cast relies on the window title to pick the right dialog.
    prompts.expectExec("KRV3D - Global Settings", [](QDialog& dialog) {
        auto& options = static_cast<LoggingOptionsWidget&>(dialog);
        // Flipping every box makes each setting differ from its default, so a single value written
        // on Cancel would show below.
        for (QCheckBox* box : optionBoxes(options))
            box->setChecked(!box->isChecked());
        for (QCheckBox* box : options.debugTypeBoxes())
            box->setChecked(!box->isChecked());
        clickButton(dialog, QDialogButtonBox::Cancel);
    });
    window->openLoggingOptionsWidget();
    EXPECT_TRUE(settings->logToWindow);
    EXPECT_TRUE(settings->logToConsole);
    EXPECT_TRUE(settings->logToFile);
    EXPECT_TRUE(settings->logWarnings);
    EXPECT_FALSE(settings->warningAsMessageBox);
    EXPECT_TRUE(settings->logDebug);
    EXPECT_TRUE(settings->logToDebugFile);
    // The flipped boxes stand for 63 - 19 = 44, so 19 proves that the mask was not written.
    EXPECT_EQ(settings->debugTypeMask, 19);
    EXPECT_TRUE(logged("NORMAL: Logging Options Dialog rejected."));
}

TEST_F(LoggingOptionsFromTheMainWindow, WindowOutputOffStopsTheErrorBoxes)
{
    // While the window gets the log, an Error opens its box.
    prompts.expectMessage(QMessageBox::Critical, "Error");
    KRVLogger::getInstance()->log("first error", KRV::Error, KRV::Information);
    // No step left means that the error box really opened. Without this check the later silence
    // would prove nothing.
    ASSERT_EQ(prompts.pendingSteps(), 0u);

    prompts.expectExec("KRV3D - Global Settings", [](QDialog& dialog) {
        static_cast<LoggingOptionsWidget&>(dialog).logWindowBox()->setChecked(false);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    window->openLoggingOptionsWidget();
    EXPECT_FALSE(window->loggingSettings()->logToWindow);
    EXPECT_TRUE(logged("NORMAL: Logging Options Dialog accepted."));

    // Any further prompt would fail the test: the scripted prompts expect none.
    KRVLogger::getInstance()->log("second error", KRV::Error, KRV::Information);
    EXPECT_TRUE(logged("ERROR: second error")) << "the file still gets it";
    // The two records are the first error's box and the options dialog; the second error added
    // none.
    EXPECT_EQ(prompts.records().size(), 2u);
}

TEST_F(LoggingOptionsFromTheMainWindow, TestLoggingRunsWhileTheDialogIsOpen)
{
    // The expectations are queued in the order of opening: the dialog first, then the box that the
    // click inside this script raises.
    prompts.expectExec("KRV3D - Global Settings", [](QDialog& dialog) {
        auto& options = static_cast<LoggingOptionsWidget&>(dialog);
        QTest::mouseClick(options.testButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // The test messages' Error opens its box on top of the running dialog.
    prompts.expectMessage(QMessageBox::Critical, "Error");
    window->openLoggingOptionsWidget();
    EXPECT_TRUE(logged("ERROR: test KRV::Error"));
    EXPECT_TRUE(logged("WARNING: test KRV::Warning"));
    EXPECT_TRUE(logged("NORMAL: ----------- END Test all log message ----------------"));
    // Guards the index 1 below. Record 0 is the dialog and record 1 the error box, whose text
    // lacks the "ERROR: " prefix of the log line.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].text.toStdString(), "test KRV::Error");
}
