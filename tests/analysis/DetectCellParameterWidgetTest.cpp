// The cell-determination options dialog: loading, centre codes, unit conversion, what OK stores and marks, refused input and Reset.
#include "analysis/DetectCellParameterWidget.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/Prompts.h"

namespace {

// Pixel size 2e8 m: d pixels are 1e10 / (d * 2e8) = 50 / d Angstrom.
class DetectCellDialog : public ::testing::Test {
protected:
    // Fills the record with known values before the dialog loads them. The cut-off is on and the
    // resolution limit is off, which is why the tests find the first length field enabled and the
    // second disabled.
    void SetUp() override
    {
        Parameter& p = *data.parameter();
        p.setWhichReflectionMiddleShouldUsed(1);
        p.setDiffVectorCutOff(true);
        p.setDiffVectorLimitResolution(false);
        p.setUseHaldDiffVectorSpace(false);
        p.setMinLength(2.0);
        p.setMaxLength(25.0);
        p.setDBSCANEps(0.123456789);  // more digits than the field shows
        p.setDBSCANMinPts(6);
        p.setRefineCluster(false);
        p.setClusterRefinementPercent(40.0);
        // Cleared after the last setter, so a flag found set later in a test comes from what the
        // dialog did.
        clearStageFlags(p);
        open();
    }
    // Replaces the dialog with a fresh one that reloads the record. The field pointers belong to
    // the dialog, so they must be fetched again each time; pointers taken before this call dangle.
    void open()
    {
        dialog = std::make_unique<DetectCellParameterWidget>(nullptr, data.parameter());
        fields = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 5);
    }
    // The accessors rely on the order in which findChildren returns the fields, so adding or
    // moving a line edit in the dialog shifts these indexes.
    QLineEdit* minLength() const { return fields[0]; }
    QLineEdit* maxLength() const { return fields[1]; }
    QLineEdit* radius() const { return fields[2]; }
    QLineEdit* minPoints() const { return fields[3]; }
    QLineEdit* percent() const { return fields[4]; }
    QComboBox* centre() const { return dialog->findChild<QComboBox*>(); }
    QRadioButton* angstrom() { return buttonWithText<QRadioButton>(*dialog, "angstrom"); }
    QRadioButton* pixel() { return buttonWithText<QRadioButton>(*dialog, "pixel/voxel"); }
    void pressOk() { QTest::mouseClick(boxButton(*dialog, QDialogButtonBox::Ok), Qt::LeftButton); }

    // Declared before the dialog and therefore destroyed after it: the dialog works on this data
    // set's record through a raw pointer.
    RegisteredDataSet data{new ReflexVector()};
    ScriptedPrompts prompts;
    std::unique_ptr<DetectCellParameterWidget> dialog;
    QList<QLineEdit*> fields;
};

TEST_F(DetectCellDialog, OpensInPixelsWithTheRecordsValues)
{
    EXPECT_EQ(dialog->windowTitle(), "Find cell: options");
    EXPECT_EQ(dialog->maximumSize(), QSize(350, 750));
    EXPECT_TRUE(pixel()->isChecked());
    EXPECT_EQ(centre()->currentText(), "max. value");  // code 1
    EXPECT_EQ(minLength()->text(), "2");
    EXPECT_TRUE(minLength()->isEnabled());
    EXPECT_EQ(maxLength()->text(), "25");
    EXPECT_FALSE(maxLength()->isEnabled());
    // Six significant digits are shown, so 0.123456789 appears rounded. Later tests use this gap
    // to tell whether an untouched field was written back.
    EXPECT_EQ(radius()->text(), "0.123457");
    EXPECT_EQ(minPoints()->text(), "6");
    EXPECT_EQ(percent()->text(), "40");
    EXPECT_FALSE(percent()->isEnabled());
    // SetUp leaves refinement off, so the percent field starts disabled and this click must enable
    // it.
    QTest::mouseClick(buttonWithText<QCheckBox>(*dialog, "Refine cluster."), Qt::LeftButton);
    EXPECT_TRUE(percent()->isEnabled());
    screenshotIfAsked(*dialog, "DetectCellParameterWidget");
}

// Every OK writes the centre code, which marks the difference vectors and all after them.
TEST_F(DetectCellDialog, OkWithoutAnEditMarksTheLaterStagesButKeepsEveryValue)
{
    pressOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const Parameter& p = *data.parameter();
    // Had OK parsed the untouched field, the record would now hold 0.123457; the exact comparison
    // catches that.
    EXPECT_EQ(p.getDBSCANEps(), 0.123456789);
    EXPECT_EQ(p.getWhichReflectionMiddleShouldUsed(), 1);
    // The first flag belongs to the stage ahead of the difference vectors and stays clear.
    EXPECT_EQ(stageFlags(p), (StageFlags{false, true, true, true}));
}

TEST_F(DetectCellDialog, ComboIndexGivesTheCentreCode)
{
    // The list order differs from the codes: the last entry, index 2, is "max. value" with code 1,
    // so an index must not be stored as it stands.
    const std::vector<std::pair<int, int>> indexToCode = {{0, 2}, {1, 3}, {2, 1}};
    for (const auto& [index, code] : indexToCode) {
        SCOPED_TRACE(index);
        // The previous pass closed its dialog with OK, so each index gets a new one.
        open();
        centre()->setCurrentIndex(index);
        EXPECT_EQ(data.parameter()->getWhichReflectionMiddleShouldUsed(), 1);  // nothing before OK
        pressOk();
        EXPECT_EQ(data.parameter()->getWhichReflectionMiddleShouldUsed(), code);
        // Puts code 1 back before the next dialog loads the record; the check ahead of OK in the
        // next pass depends on it.
        data.parameter()->setWhichReflectionMiddleShouldUsed(1);
    }
}

TEST_F(DetectCellDialog, AngstromConvertsBothLengthsAndOkStoresPixels)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    EXPECT_EQ(minLength()->text(), "25");  // 50 / 2: the cut-off field holds the larger spacing
    EXPECT_EQ(maxLength()->text(), "2");   // 50 / 25
    EXPECT_EQ(radius()->text(), "0.123457");  // never converted
    // A second click on the unit already chosen must not convert again, or 25 would turn back into
    // 2.
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    EXPECT_EQ(minLength()->text(), "25");
    QTest::mouseClick(pixel(), Qt::LeftButton);
    EXPECT_EQ(minLength()->text(), "2");
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    // Typed in angstrom but stored in pixels: 50 / 10 = 5.
    typeInto(minLength(), "10");  // 5 pixels
    pressOk();
    const Parameter& p = *data.parameter();
    EXPECT_DOUBLE_EQ(p.getMinLength(), 5.0);
    EXPECT_EQ(p.getMaxLength(), 25.0);  // untouched field, unrounded
}

// These texts are all valid numbers, so the dialog accepts them and the record's setters decide. A
// percentage of 150 and a radius of 0 leave the old values, while the other changes from the same
// OK are stored.
TEST_F(DetectCellDialog, RefusedValuesOfTheRecordsSetters)
{
    // Must come first, because the percent field takes no typing until refinement is switched on.
    QTest::mouseClick(buttonWithText<QCheckBox>(*dialog, "Refine cluster."), Qt::LeftButton);
    typeInto(percent(), "150");
    typeInto(radius(), "0");
    typeInto(minLength(), "0");
    QTest::mouseClick(buttonWithText<QCheckBox>(*dialog, "use half difference vector space"), Qt::LeftButton);
    EXPECT_EQ(minLength()->text(), "0");  // the half-space box touches no other widget
    EXPECT_TRUE(minLength()->isEnabled());
    pressOk();
    const Parameter& p = *data.parameter();
    EXPECT_EQ(p.getClusterRefinementPercent(), 40.0);
    EXPECT_EQ(p.getDBSCANEps(), 0.123456789);
    EXPECT_EQ(p.getMinLength(), 0.0);  // a minimum length of 0 is stored
    EXPECT_TRUE(p.useHalfDiffVectorSpace());
    EXPECT_TRUE(p.getRefineCluster());
    EXPECT_EQ(stageFlags(p), (StageFlags{false, true, true, true}));
}

// Text that is no finite number is refused with a box; the dialog stays open and the record whole.
TEST_F(DetectCellDialog, InvalidNumbersAreRefusedAndNothingIsStored)
{
    // The field number is an index into fields, in the order of the accessors above: 0 and 1 are
    // the lengths, 2 the radius, 3 the point count and 4 the percentage.
    struct Case {
        int field;
        const char* text;
    };
    // Field 3 is a whole number, so "2.5" is refused there although it would do for a length.
    const std::vector<Case> cases = {{0, "abc"}, {1, "inf"}, {2, "nan"}, {3, "2.5"}, {4, ""}, {3, "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " '" + c.text + "'");
        open();
        // Index 1 stands for code 3, so finding code 1 after the refusal proves that not even this
        // valid change was stored.
        centre()->setCurrentIndex(1);
        // Set directly and not typed, since fields 1 and 4 are disabled here and would ignore
        // keys. Their text is checked on OK all the same.
        fields[c.field]->setText(c.text);
        // Queued before OK is pressed, because the box opens and must be answered during that
        // click.
        prompts.expectMessage(QMessageBox::Information, "Invalid number");
        pressOk();
        // Zero steps left means the expected box really appeared.
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(data.parameter()->getWhichReflectionMiddleShouldUsed(), 1);
        EXPECT_EQ(stageFlags(*data.parameter()), (StageFlags{false, false, false, false}));
    }
}

// A stored minimum length of 0 (no cut-off) has no finite spacing; it survives both unit switches and OK.
TEST_F(DetectCellDialog, AStoredLengthOfZeroShowsAsInfiniteAngstromAndStaysZero)
{
    data.parameter()->setMinLength(0.0);
    clearStageFlags(*data.parameter());
    // The dialog from SetUp had already loaded a length of 2, so a new one is needed to show the
    // 0.
    open();
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    EXPECT_TRUE(angstrom()->isChecked());
    // 50 / 0 has no finite result. Typed text of this kind is refused, but here the field is
    // untouched, so OK lets it pass.
    EXPECT_EQ(minLength()->text(), "inf");
    QTest::mouseClick(pixel(), Qt::LeftButton);
    EXPECT_EQ(minLength()->text(), "0");
    // OK is pressed while "inf" is on show, the case in which parsing the field would block the
    // dialog or spoil the stored 0.
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    pressOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getMinLength(), 0.0);
    EXPECT_EQ(data.parameter()->getMaxLength(), 25.0);
}

TEST_F(DetectCellDialog, ZeroAngstromIsRefused)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    // In pixels a 0 is stored as it is, but 0 angstrom would need 50 / 0 pixels, which no record
    // value can express.
    typeInto(minLength(), "0");
    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    pressOk();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getMinLength(), 2.0);
}

TEST_F(DetectCellDialog, ResetStoresTheDefaultsAtOnceAndCancelKeepsThem)
{
    QTest::mouseClick(angstrom(), Qt::LeftButton);
    QPushButton* reset = buttonWithText<QPushButton>(*dialog, "Reset");
    QTest::mousePress(reset, Qt::LeftButton);
    QTest::mouseRelease(reset, Qt::LeftButton);
    // A second record filled with the defaults supplies the expected values, so this test needs no
    // change when a default does.
    Parameter defaults;
    defaults.setDefaultDetermineCellValues();
    const Parameter& p = *data.parameter();
    // Reset also leaves angstrom, so the fields below can be compared with the record's pixel
    // values directly.
    EXPECT_TRUE(pixel()->isChecked());
    EXPECT_EQ(p.getDBSCANMinPts(), defaults.getDBSCANMinPts());
    EXPECT_EQ(minPoints()->text().toStdString(), numberToString(p.getDBSCANMinPts()));
    EXPECT_EQ(maxLength()->text().toStdString(), numberToString(p.getMaxLength()));
    QTest::mouseClick(boxButton(*dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Cancel does not bring back the 6 from SetUp: Reset had already written to the record itself,
    // not just to the fields.
    EXPECT_EQ(p.getDBSCANMinPts(), defaults.getDBSCANMinPts());
}

// With no record to edit, the constructor must leave the dialog without a title or any child
// widget.
TEST(DetectCellDialogEdges, ANullRecordLeavesAnEmptyDialog)
{
    DetectCellParameterWidget dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_TRUE(dialog.findChildren<QWidget*>().isEmpty());
}

// The spacing is 1e10 / (d * pixel size), which has no finite value at a pixel size of 0, so
// pixels remain the one usable unit.
TEST(DetectCellDialogEdges, APixelSizeOfZeroOffersNoAngstrom)
{
    RegisteredDataSet data(new ReflexVector(), 0.0f);
    ScriptedPrompts prompts;
    DetectCellParameterWidget dialog(nullptr, data.parameter());
    EXPECT_FALSE(buttonWithText<QRadioButton>(dialog, "angstrom")->isEnabled());
    // Called directly because a disabled button can't be clicked; the dialog must fall back to
    // pixels and leave the lengths unconverted.
    dialog.useAngstromToggled(true);
    EXPECT_TRUE(buttonWithText<QRadioButton>(dialog, "pixel/voxel")->isChecked());
    EXPECT_EQ(dialog.findChildren<QLineEdit*>()[0]->text().toStdString(),
              numberToString(data.parameter()->getMinLength()));
}

TEST(DetectCellDialogService, TheFactoryMakesTheDialogThatThePromptSeamRuns)
{
    RegisteredDataSet data(new ReflexVector());
    ScriptedPrompts prompts;
    AnalysisServicesImpl services;
    // The dialog is made without a parent, so the caller has to delete it.
    std::unique_ptr<QDialog> dialog(services.createDetectCellParameterWidget(nullptr, data.parameter()));
    ASSERT_TRUE(dialog);
    // The script is queued before exec and runs in place of a user. Field 3 is the point count,
    // hence the 9 checked in the record afterwards.
    prompts.expectExec("Find cell: options", [](QDialog& d) {
        typeInto(d.findChildren<QLineEdit*>()[3], "9");
        QTest::mouseClick(boxButton(d, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(prompt::exec(*dialog), QDialog::Accepted);
    EXPECT_EQ(data.parameter()->getDBSCANMinPts(), 9);
}

}  // namespace
