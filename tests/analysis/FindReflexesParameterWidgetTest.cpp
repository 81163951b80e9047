// The reflection-search options dialog: loading, unit conversion, what OK stores, refused input and Reset.
#include "analysis/FindReflexesParameterWidget.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <memory>
#include <vector>

#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "gui_support/ScriptedPrompts.h"
#include "analysis/AnalysisServicesImpl.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/Prompts.h"
#include "support/CommaDecimalLocale.h"

namespace {

// Pixel size 2e8 m: d pixels are 1e10 / (d * 2e8) = 50 / d Angstrom.
class FindReflexesDialog : public ::testing::Test {
protected:
    // The record gets known values before the dialog is built, because the dialog fills its fields
    // from it on construction. The stage flags are cleared after the setters, so a flag seen in a
    // test was raised later than this.
    void SetUp() override
    {
        Parameter& p = *data.parameter();
        p.setMinDistToZeroBeam(10.0);
        p.setLimitOfResolution(25.0);
        p.setCutOffZeroBeam(true);
        p.setLimitResolution(false);
        p.setMinCountOfVoxel(4);
        p.setMaxCountOfVoxel(900);
        p.setThreshold(123.456789);  // more digits than the field shows
        clearStageFlags(p);
        dialog = std::make_unique<FindReflexesParameterWidget>(nullptr, nullptr, data.parameter());
        // The accessors below go by position in this list, so adding or reordering line edits in
        // the dialog shifts their meaning. The size check stops the test before a wrong index is
        // used.
        fields = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 5);
    }
    QLineEdit* zeroBeam() const { return fields[0]; }
    QLineEdit* resolution() const { return fields[1]; }
    QLineEdit* minVolume() const { return fields[2]; }
    QLineEdit* maxVolume() const { return fields[3]; }
    QLineEdit* threshold() const { return fields[4]; }
    QRadioButton* angstrom() { return buttonWithText<QRadioButton>(*dialog, "angstrom"); }
    QRadioButton* pixel() { return buttonWithText<QRadioButton>(*dialog, "pixel/voxel"); }
    // Goes through the real button, so checking and storing run as for a user. A test that expects
    // a refusal must queue its message box before calling this, since the box opens during the
    // click.
    void pressOk() { QTest::mouseClick(boxButton(*dialog, QDialogButtonBox::Ok), Qt::LeftButton); }

    // Declared before the dialog, and so destroyed after it: the dialog works on this data set's
    // record.
    RegisteredDataSet data{new ReflexVector()};
    ScriptedPrompts prompts;
    std::unique_ptr<FindReflexesParameterWidget> dialog;
    // Borrowed pointers: the dialog owns the line edits. A test that replaces the dialog must
    // fetch this list again before using an accessor.
    QList<QLineEdit*> fields;
};

TEST_F(FindReflexesDialog, OpensInPixelsWithTheRecordsValues)
{
    EXPECT_EQ(dialog->windowTitle(), "Find Reflections: options");
    EXPECT_TRUE(pixel()->isChecked());
    EXPECT_FALSE(angstrom()->isChecked());
    EXPECT_TRUE(angstrom()->isEnabled());
    EXPECT_EQ(zeroBeam()->text(), "10");
    EXPECT_EQ(resolution()->text(), "25");
    EXPECT_EQ(minVolume()->text(), "4");
    EXPECT_EQ(maxVolume()->text(), "900");
    // Six significant digits are shown, so 123.456789 reads 123.457. The tests of OK below rely on
    // this gap between text and record.
    EXPECT_EQ(threshold()->text(), "123.457");
    EXPECT_TRUE(buttonWithText<QCheckBox>(*dialog, "cut off zero beam")->isChecked());
    EXPECT_TRUE(zeroBeam()->isEnabled());
    EXPECT_FALSE(buttonWithText<QCheckBox>(*dialog, "limit resolution")->isChecked());
    EXPECT_FALSE(resolution()->isEnabled());
    // Checking the box frees its field again.
    QTest::mouseClick(buttonWithText<QCheckBox>(*dialog, "limit resolution"), Qt::LeftButton);
    EXPECT_TRUE(resolution()->isEnabled());
    screenshotIfAsked(*dialog, "FindReflexesParameterWidget");
}

TEST_F(FindReflexesDialog, OkWithoutAnEditStoresNothingAndKeepsEveryDigit)
{
    pressOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const Parameter& p = *data.parameter();
    // Compared exactly: reading the shown 123.457 back into the record would change it by
    // 0.000211.
    EXPECT_EQ(p.getThreshold(), 123.456789);
    EXPECT_EQ(p.getMinDistToZeroBeam(), 10.0);
    EXPECT_EQ(stageFlags(p), (StageFlags{false, false, false, false}));
}

// The shown number typed again in another spelling is no edit: the record keeps every digit.
TEST_F(FindReflexesDialog, TheShownThresholdRetypedInAnotherSpellingKeepsEveryDigit)
{
    // All three spellings parse to 123.457 but differ as text, so an edit has to be recognised by
    // its number and not by its characters.
    for (const char* typed : {"123.4570", "+123.457", "1.23457e2"}) {
        SCOPED_TRACE(typed);
        typeInto(threshold(), typed);
        pressOk();
        const Parameter& p = *data.parameter();
        EXPECT_EQ(p.getThreshold(), 123.456789);
        EXPECT_EQ(stageFlags(p), (StageFlags{false, false, false, false}));
    }
    // Another number is stored.
    typeInto(threshold(), "123.458");
    pressOk();
    EXPECT_EQ(data.parameter()->getThreshold(), 123.458);
}

TEST_F(FindReflexesDialog, AngstromConvertsBothDistancesOnceAndBackExactly)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    EXPECT_EQ(zeroBeam()->text(), "5");  // 50 / 10
    EXPECT_EQ(resolution()->text(), "2");  // 50 / 25
    EXPECT_EQ(threshold()->text(), "123.457");  // never converted
    // A click on the unit already chosen must not convert again: a second pass would turn 5 into
    // 50 / 5 = 10.
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    EXPECT_EQ(zeroBeam()->text(), "5");
    QTest::mouseClick(pixel(), Qt::LeftButton);
    EXPECT_EQ(zeroBeam()->text(), "10");
    EXPECT_EQ(resolution()->text(), "25");
}

TEST_F(FindReflexesDialog, OkInAngstromStoresPixelsAndMarksEveryStage)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    // The record holds pixels whatever unit is shown, so OK has to convert the typed distance
    // back.
    typeInto(zeroBeam(), "2.5");  // 50 / 2.5 = 20 pixels
    typeInto(minVolume(), "7");
    pressOk();
    const Parameter& p = *data.parameter();
    EXPECT_DOUBLE_EQ(p.getMinDistToZeroBeam(), 20.0);
    // The field showed 2 Angstrom. The exact comparison demands the record's own 25, not a value
    // that has been through the conversion.
    EXPECT_EQ(p.getLimitOfResolution(), 25.0);  // untouched field, unrounded
    EXPECT_EQ(p.getMinCountOfVoxel(), 7);
    // All four flags are raised although only two values were edited.
    EXPECT_EQ(stageFlags(p), (StageFlags{true, true, true, true}));
}

TEST_F(FindReflexesDialog, ADistanceOfZeroPixelsIsNotStored)
{
    // Zero pixels has no Angstrom counterpart, as 50 / 0 is not finite. Here OK still closes the
    // dialog without a box and the old distance stays, whereas zero typed in Angstrom is refused
    // further down.
    typeInto(zeroBeam(), "0");
    pressOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getMinDistToZeroBeam(), 10.0);
    EXPECT_EQ(stageFlags(*data.parameter()), (StageFlags{false, false, false, false}));
}

// Text that is no finite number is refused with a box; the dialog stays open and the record whole.
TEST_F(FindReflexesDialog, InvalidNumbersAreRefusedAndNothingIsStored)
{
    struct Case {
        int field;
        const char* text;
    };
    // The first number is the position in fields: 0 and 1 are the distances, 2 and 3 the volumes,
    // 4 the threshold. "1.5" is a number but no whole one, as a volume must be; "inf" and "nan"
    // are number spellings without a finite value.
    const std::vector<Case> cases = {{0, "abc"}, {1, "inf"}, {2, "abc"}, {3, "1.5"}, {4, "nan"}, {4, ""}, {2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " '" + c.text + "'");
        // A new dialog for each case, so that no text or tick from the round before remains. The
        // old line edits die with the old dialog, hence the new list.
        dialog = std::make_unique<FindReflexesParameterWidget>(nullptr, nullptr, data.parameter());
        fields = dialog->findChildren<QLineEdit*>();
        typeInto(minVolume(), "8");  // a valid edit that must not be stored either
        // Frees the resolution field for the "inf" case and is a second valid edit. In the cases
        // for field 2 the bad text replaces the 8, so this tick is the only valid edit left to be
        // held back.
        QTest::mouseClick(buttonWithText<QCheckBox>(*dialog, "limit resolution"), Qt::LeftButton);
        fields[c.field]->setText(c.text);
        prompts.expectMessage(QMessageBox::Information, "Invalid number");
        pressOk();
        // Zero steps left proves that the box really appeared.
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(data.parameter()->getMinCountOfVoxel(), 4);
        EXPECT_FALSE(data.parameter()->getLimitResolution());
        EXPECT_EQ(stageFlags(*data.parameter()), (StageFlags{false, false, false, false}));
    }
}

TEST_F(FindReflexesDialog, AMinimumVolumeAboveTheMaximumIsRefusedNamingBoth)
{
    struct Case {
        const char* min;
        const char* max;
        bool refused;
    };
    // The limits are inclusive: 900 to 900 passes. With 4 and 3 the minimum equals the record's,
    // so lowering the maximum alone must be caught as well.
    const std::vector<Case> cases = {{"901", "900", true}, {"4", "3", true}, {"900", "900", false}, {"3", "4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " .. " + c.max);
        dialog = std::make_unique<FindReflexesParameterWidget>(nullptr, nullptr, data.parameter());
        fields = dialog->findChildren<QLineEdit*>();
        typeInto(minVolume(), c.min);
        typeInto(maxVolume(), c.max);
        if (c.refused)
            prompts.expectMessage(QMessageBox::Information, "Invalid number");
        // The prompts object lives through all rounds and its records add up, so a refusal is
        // checked as one more than before.
        const std::size_t before = prompts.records().size();
        pressOk();
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_EQ(dialog->result() == QDialog::Accepted, !c.refused);
        if (c.refused) {
            ASSERT_EQ(prompts.records().size(), before + 1);
            const QString text = prompts.records().back().text;
            EXPECT_TRUE(text.contains(QStringLiteral("\"Min. volume\" (%1)").arg(c.min))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\"Max. volume\" (%1)").arg(c.max))) << text.toStdString();
            EXPECT_EQ(data.parameter()->getMinCountOfVoxel(), 4);
            EXPECT_EQ(data.parameter()->getMaxCountOfVoxel(), 900);
            EXPECT_EQ(stageFlags(*data.parameter()), (StageFlags{false, false, false, false}));
        } else {
            EXPECT_EQ(data.parameter()->getMinCountOfVoxel(), std::stoi(c.min));
            EXPECT_EQ(data.parameter()->getMaxCountOfVoxel(), std::stoi(c.max));
            // An accepted round has changed the record. The next one expects 4, 900 and clear
            // flags again, and the flags go last, after the setters.
            data.parameter()->setMinCountOfVoxel(4);
            data.parameter()->setMaxCountOfVoxel(900);
            clearStageFlags(*data.parameter());
        }
    }
}

TEST_F(FindReflexesDialog, ZeroAngstromIsRefusedAndTheUnitStays)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    typeInto(zeroBeam(), "0");
    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    // Leaving Angstrom would need 50 / 0 pixels, so the switch is refused and the choice springs
    // back with the typed text kept. OK meets the same zero and needs its own queued box.
    QTest::mouseClick(pixel(), Qt::LeftButton);
    EXPECT_TRUE(angstrom()->isChecked());
    EXPECT_EQ(zeroBeam()->text(), "0");
    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    pressOk();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getMinDistToZeroBeam(), 10.0);
}

TEST_F(FindReflexesDialog, ResetStoresTheDefaultsAtOnceAndCancelKeepsThem)
{
    // Starting from Angstrom shows that Reset also returns the unit to pixels.
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    QTest::mousePress(buttonWithText<QPushButton>(*dialog, "Reset"), Qt::LeftButton);
    QTest::mouseRelease(buttonWithText<QPushButton>(*dialog, "Reset"), Qt::LeftButton);
    // The expected values come from the record's own defaults, so the test holds if these are
    // changed.
    Parameter defaults;
    defaults.setDefaultFindPeaksValues();
    const Parameter& p = *data.parameter();
    EXPECT_TRUE(pixel()->isChecked());
    EXPECT_EQ(p.getMinCountOfVoxel(), defaults.getMinCountOfVoxel());
    EXPECT_EQ(zeroBeam()->text().toStdString(), numberToString(p.getMinDistToZeroBeam()));
    EXPECT_EQ(minVolume()->text().toStdString(), numberToString(p.getMinCountOfVoxel()));
    EXPECT_TRUE(p.getCutOffZeroBeam());
    EXPECT_FALSE(p.getLimitResolution());
    // Reset has already written to the record, and Cancel does not take it back: the changed flag
    // is still up afterwards.
    QTest::mouseClick(boxButton(*dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(p.getReflexOptionsChanged());
}

// A user whose locale writes a decimal comma sees and types the decimal point all the same.
TEST_F(FindReflexesDialog, NumbersReadAndShownInTheCLocaleUnderACommaLocale)
{
    CommaDecimalLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale can be built here";
    // The default QLocale is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The dialog from SetUp was filled before the locale changed, so a new one is needed to test
    // how numbers are shown.
    dialog = std::make_unique<FindReflexesParameterWidget>(nullptr, nullptr, data.parameter());
    fields = dialog->findChildren<QLineEdit*>();
    EXPECT_EQ(threshold()->text(), "123.457");
    // The text must be refused as a whole, not read as 2 up to the comma or as 25 with the comma
    // skipped.
    typeInto(threshold(), "2,5");
    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    pressOk();
    EXPECT_EQ(data.parameter()->getThreshold(), 123.456789);
    typeInto(threshold(), "2.5");
    pressOk();
    EXPECT_EQ(data.parameter()->getThreshold(), 2.5);
    QLocale::setDefault(previous);
}

TEST(FindReflexesDialogWithoutDataSet, OffersNoAngstromAndEditsItsOwnRecord)
{
    // Leaves no current data set from an earlier test, so the dialog has neither a record passed
    // in nor a data set to take a pixel size from.
    CurrentDataSetOwner().clear();
    ScriptedPrompts prompts;
    FindReflexesParameterWidget dialog(nullptr, nullptr, nullptr);
    EXPECT_FALSE(buttonWithText<QRadioButton>(dialog, "angstrom")->isEnabled());
    dialog.useAngstromToggled(true);  // even when called, nothing converts with a pixel size of 0
    EXPECT_TRUE(buttonWithText<QRadioButton>(dialog, "pixel/voxel")->isChecked());
    typeInto(dialog.findChildren<QLineEdit*>()[2], "12");
    QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FindReflexesDialogService, TheFactoryMakesTheDialogThatThePromptSeamRuns)
{
    RegisteredDataSet data(new ReflexVector());
    ScriptedPrompts prompts;
    AnalysisServicesImpl services;
    std::unique_ptr<QDialog> dialog(services.createFindReflexesParameterWidget(nullptr, nullptr, data.parameter()));
    ASSERT_TRUE(dialog);
    // Queued before the dialog runs: the step is matched by window title, and its function plays
    // the user, typing the maximum volume and pressing OK so that exec returns.
    prompts.expectExec("Find Reflections: options", [](QDialog& d) {
        typeInto(d.findChildren<QLineEdit*>()[3], "1234");
        QTest::mouseClick(boxButton(d, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(prompt::exec(*dialog), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getMaxCountOfVoxel(), 1234);
}

}  // namespace
