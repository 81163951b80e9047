// The visualization options dialog: the three display flags of the parameter plots.
#include "analysis/VisualizationOptionsWidget.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/Prompts.h"

namespace {

// Checks that the dialog loads three display flags of a Parameter into its check boxes, writes
// them back on OK and leaves them alone on Cancel. One index order ties the tests together: entry
// i of kBoxes, entry i of Flags and the i-th getter and setter below mean the same flag, so a
// change of order must be made in all of them. The tests find the boxes by these labels, so the
// spelling must match the dialog's exactly.
const char* const kBoxes[3] = {"Show parameter determiniation (for Eps).",
                               "Show parameter determiniation (for minPts).", "Show cluster size distribution."};

using Flags = std::array<bool, 3>;

Flags shownFlagsOf(const Parameter& p)
{
    return {p.getShowDetClusterParamEps(), p.getShowDetClusterParamMinPts(), p.getShowClusterSizeDistribution()};
}

void setFlags(Parameter& p, const Flags& f)
{
    p.setShowDetClusterParamEps(f[0]);
    p.setShowDetClusterParamMinPts(f[1]);
    p.setShowClusterSizeDistribution(f[2]);
}

TEST(VisualizationOptions, TheBoxesShowTheFlagsAndOkStoresTheClickedOnes)
{
    // A click toggles one box and must leave the other two alone: {true, false, true} with box 2
    // clicked gives {true, false, false}.
    const struct {
        Flags before;
        int clicked;  // -1: none
        Flags after;
    } cases[] = {
        {{false, false, false}, 1, {false, true, false}},
        {{false, false, false}, -1, {false, false, false}},
        {{true, true, true}, 0, {false, true, true}},
        {{true, false, true}, 2, {true, false, false}},
        {{false, true, false}, 0, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        Parameter p;
        setFlags(p, c.before);
        // Comes after setFlags and before the dialog exists, so that the stage flags checked at
        // the end reflect only what the dialog did.
        clearStageFlags(p);
        VisualizationOptionsWidget dialog(nullptr, &p);
        EXPECT_EQ(dialog.windowTitle(), "Find Cell Options Visualization");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(buttonWithText<QCheckBox>(dialog, kBoxes[i])->isChecked(), c.before[i]) << kBoxes[i];
        // Without this guard the -1 case would index before the start of kBoxes.
        if (c.clicked >= 0)
            QTest::mouseClick(buttonWithText<QCheckBox>(dialog, kBoxes[c.clicked]), Qt::LeftButton);
        QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(shownFlagsOf(p), c.after);
        // Display flags ask for no recomputation.
        EXPECT_EQ(stageFlags(p), (StageFlags{false, false, false, false}));
    }
}

TEST(VisualizationOptions, CancelLeavesTheFlagsAsTheyWere)
{
    Parameter p;
    setFlags(p, {true, false, false});
    VisualizationOptionsWidget dialog(nullptr, &p);
    // Every box is toggled, so the dialog shows {false, true, true} on Cancel and a wrongly stored
    // flag would differ from the record whichever it is.
    for (const char* box : kBoxes)
        QTest::mouseClick(buttonWithText<QCheckBox>(dialog, box), Qt::LeftButton);
    QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(shownFlagsOf(p), (Flags{true, false, false}));
    screenshotIfAsked(dialog, "VisualizationOptionsWidget");
}

TEST(VisualizationOptions, WithoutARecordTheDialogEditsItsOwn)
{
    // With a null record there is nothing to read flags back from, so only the accepted result is
    // checked.
    VisualizationOptionsWidget dialog(nullptr, nullptr);
    QTest::mouseClick(buttonWithText<QCheckBox>(dialog, kBoxes[2]), Qt::LeftButton);
    QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(VisualizationOptions, TheFactoryMakesTheDialogThatThePromptSeamRuns)
{
    RegisteredDataSet data(new ReflexVector());
    setFlags(*data.parameter(), {false, false, false});
    ScriptedPrompts prompts;
    AnalysisServicesImpl services;
    std::unique_ptr<QDialog> dialog(services.createVisualizationOptionsWidget(nullptr, data.parameter()));
    ASSERT_TRUE(dialog);
    // The script must be registered before prompt::exec runs, since its clicks are what close the
    // dialog and yield Accepted.
    prompts.expectExec("Find Cell Options Visualization", [](QDialog& d) {
        QTest::mouseClick(buttonWithText<QCheckBox>(d, kBoxes[1]), Qt::LeftButton);
        QTest::mouseClick(boxButton(d, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(prompt::exec(*dialog), QDialog::Accepted);
    EXPECT_EQ(shownFlagsOf(*data.parameter()), (Flags{false, true, false}));
}

}  // namespace
