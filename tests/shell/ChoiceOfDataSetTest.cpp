// Which events at the information windows' frames are the user's choice of a data set: sequences of
// the facts the windows forward to the current data set's owner, and the data set each one chooses.
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"

namespace {

// What a window forwards, or what happens between two events.
enum class Fact {
    Pressed,                       // a press activated the frame
    Activated,                     // a key or the program activated the frame
    InspectorShowing,              // the data inspector is being shown again (the watcher's word)
    InspectorShown,                // the data inspector's showing has ended
    ReleasedInWindow,              // the press's release, in the window
    ReleasedOnFrame,               // the press's release, on the frame's title bar or close button
    WaitingEventsRun,              // the events left waiting have run (the frame's own handling)
    // From here until CloseCancelled or Closed the question is waiting, and activations and clicks
    // on either window choose nothing.
    CloseAsked,
    CloseCancelled,
    Closed,  // the window went and released its data set
};

// The two data sets of every row: the current one at the start, and another one.
enum DataSet { Current = 0, Other = 1, None = -1 };

// For the inspector's steps and WaitingEventsRun the field at has no effect, since apply passes no
// handle on for them.
struct ChoiceStep {
    Fact fact;
    DataSet at;
};

// One sequence with its expected outcome. The name also becomes the name of the test, so it must
// be unique and consist of letters, digits and underscores.
struct ChoiceRow {
    std::string name;
    std::vector<ChoiceStep> steps;
    DataSet chosen;  // the data set the steps make current; None when the current one stays
};

// GoogleTest finds this function through the namespace of ChoiceRow, so it has to stay beside the
// type. Failures then show the row's name and not its bytes.
void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

// The rows come in pairs or groups that differ in a step or two. A press needs its release to
// choose, while an activation without a press chooses at once. An inspector being shown or a
// waiting close question blocks both, and a press made during the showing stays without effect
// even if its release comes later.
const std::vector<ChoiceRow> choiceRows = {
    {"AClickInTheWindowChoosesAtTheRelease",
     {{Fact::Pressed, Other}, {Fact::ReleasedInWindow, Other}},
     Other},
    {"AClickOnTheTitleBarChoosesOnceTheFrameHandledTheRelease",
     {{Fact::Pressed, Other}, {Fact::ReleasedOnFrame, Other}, {Fact::WaitingEventsRun, Other}},
     Other},
    {"AReleaseOnTheFrameChoosesNothingBeforeTheFrameHandledIt",
     {{Fact::Pressed, Other}, {Fact::ReleasedOnFrame, Other}},
     None},
    {"APressAloneChoosesNothing", {{Fact::Pressed, Other}}, None},
    {"AReleaseWithoutTheActivatingPressChoosesNothing", {{Fact::ReleasedInWindow, Other}}, None},
    {"ACloseAskedAfterTheReleaseOnTheFrameIsNoChoice",
     {{Fact::Pressed, Other},
      {Fact::ReleasedOnFrame, Other},
      {Fact::CloseAsked, Other},
      {Fact::WaitingEventsRun, Other}},
     None},
    {"ACloseAskedThenCancelledIsNoChoice",
     {{Fact::Pressed, Other},
      {Fact::ReleasedOnFrame, Other},
      {Fact::CloseAsked, Other},
      {Fact::CloseCancelled, Other},
      {Fact::WaitingEventsRun, Other}},
     None},
    {"AClosedWindowIsNoChoice",
     {{Fact::Pressed, Other},
      {Fact::ReleasedOnFrame, Other},
      {Fact::CloseAsked, Other},
      {Fact::Closed, Other},
      {Fact::WaitingEventsRun, Other}},
     None},
    {"AClickAfterACancelledCloseChooses",
     {{Fact::CloseAsked, Other},
      {Fact::CloseCancelled, Other},
      {Fact::Pressed, Other},
      {Fact::ReleasedInWindow, Other}},
     Other},
    {"AKeyActivatingTheFrameChooses", {{Fact::Activated, Other}}, Other},
    {"AnActivationWhileTheInspectorShowsIsNoChoice",
     {{Fact::InspectorShowing, None}, {Fact::Activated, Other}},
     None},
    {"AReleaseAfterAnActivationWhileTheInspectorShowsIsNoChoice",
     {{Fact::InspectorShowing, None}, {Fact::Activated, Other}, {Fact::ReleasedInWindow, Other}},
     None},
    {"APressWhileTheInspectorShowsIsNoChoice",
     {{Fact::InspectorShowing, None}, {Fact::Pressed, Other}, {Fact::ReleasedInWindow, Other}},
     None},
    {"APressWhileTheInspectorShowsReleasedAfterItsShowingIsNoChoice",
     {{Fact::InspectorShowing, None},
      {Fact::Pressed, Other},
      {Fact::InspectorShown, None},
      {Fact::ReleasedOnFrame, Other},
      {Fact::WaitingEventsRun, None}},
     None},
    {"AnActivationAfterTheInspectorsShowingChooses",
     {{Fact::InspectorShowing, None}, {Fact::Activated, Current}, {Fact::InspectorShown, None}, {Fact::Activated, Other}},
     Other},
    {"AClickAfterTheInspectorsShowingChooses",
     {{Fact::InspectorShowing, None},
      {Fact::InspectorShown, None},
      {Fact::Pressed, Other},
      {Fact::ReleasedInWindow, Other}},
     Other},
    {"AClickOnAnotherFrameWhileACloseQuestionWaitsIsNoChoice",
     {{Fact::CloseAsked, Current}, {Fact::Pressed, Other}, {Fact::ReleasedInWindow, Other}},
     None},
    {"AClickOnAnotherTitleBarWhileACloseQuestionWaitsIsNoChoice",
     {{Fact::CloseAsked, Current},
      {Fact::Pressed, Other},
      {Fact::ReleasedOnFrame, Other},
      {Fact::WaitingEventsRun, Other}},
     None},
    {"AnActivationWhileACloseQuestionWaitsIsNoChoice",
     {{Fact::CloseAsked, Current}, {Fact::Activated, Other}},
     None},
    {"AnActivationAfterTheQuestionWasCancelledChooses",
     {{Fact::CloseAsked, Current}, {Fact::CloseCancelled, Current}, {Fact::Activated, Other}},
     Other},
    {"TheCurrentDataSetClosedHandsTheChoiceToTheRemainingOne",
     {{Fact::CloseAsked, Current}, {Fact::Closed, Current}},
     Other},
};

// The registry is one object shared by the whole test program, so each test adds two data sets of
// its own and afterwards puts back the current handle it found.
class ChoiceOfDataSet : public ::testing::TestWithParam<ChoiceRow> {
protected:
    void SetUp() override
    {
        // Read before anything is added, so that TearDown can return to the state before the test.
        currentBefore = registry().getCurrentHandle();
        for (int k = 0; k < 2; ++k) {
            TyxMRCData* data = TyxMRCData::Create3D(8, 8, 4);
            ASSERT_NE(data, nullptr);
            data->header.type = mrcH::TILT_SERIES;
            // The names are choice0.mrc and choice1.mrc; the index k matches the values of Current
            // and Other.
            handles[k] = registry().AddVolume(data, QStringLiteral("choice%1.mrc").arg(k));
            ASSERT_GE(handles[k], 0);
        }
        // Chosen before the test body makes its spy, so this change isn't counted among those of
        // the steps.
        owner.choose(handles[Current]);
        ASSERT_EQ(owner.handle(), handles[Current]);
    }
    void TearDown() override
    {
        // A handle is still -1 if SetUp stopped early, and a row with Closed has already released
        // its data set, so both are checked before releasing.
        for (int handle : handles)
            if (handle >= 0 && registry().getVolumeByHandle(handle))
                registry().releaseVolume(unsigned(handle));
        // A new owner does the restoring, free of any close question or inspector state that the
        // steps left in the fixture's owner.
        CurrentDataSetOwner restorer;
        // There may have been no current data set before the test, or it may be gone; then the
        // choice is cleared.
        if (registry().getVolumeByHandle(currentBefore))
            restorer.choose(currentBefore);
        else
            restorer.clear();
    }
    static MRCDataHandler& registry() { return *MRCDataHandler::getInstance(); }

    void apply(const ChoiceStep& step)
    {
        // at serves as the index into handles, so Current must stay 0 and Other 1. None would
        // index before the array and becomes the handle -1 instead.
        const int handle = step.at == None ? -1 : handles[step.at];
        switch (step.fact) {
        case Fact::Pressed: owner.pressed(handle); break;
        case Fact::Activated: owner.activated(handle); break;
        case Fact::InspectorShowing: owner.inspectorShowing(true); break;
        case Fact::InspectorShown: owner.inspectorShowing(false); break;
        // The second argument tells where the release fell. In the window the owner chooses at
        // once; on the frame it waits until the pending events have run, so that a close asked by
        // the same click can still prevent the choice.
        case Fact::ReleasedInWindow: owner.released(handle, true); break;
        case Fact::ReleasedOnFrame: owner.released(handle, false); break;
        // Runs what the owner left waiting after a release on the frame. Rows without this step
        // check the state before that.
        case Fact::WaitingEventsRun: QCoreApplication::processEvents(); break;
        case Fact::CloseAsked: owner.closing(handle); break;
        case Fact::CloseCancelled: owner.keptOpen(handle); break;
        case Fact::Closed:
            // The data set is released before the owner hears of it, so the owner can only fall
            // back on one that is still there. When Current closes, that is Other.
            registry().releaseVolume(unsigned(handle));
            owner.closed(handle);
            break;
        }
    }

    CurrentDataSetOwner owner;
    int handles[2] = {-1, -1};
    int currentBefore = -1;
};

TEST_P(ChoiceOfDataSet, TheFactsChooseTheDataSetOrNone)
{
    const ChoiceRow& row = GetParam();
    // Made after SetUp, so only changes caused by the row's steps are counted.
    QSignalSpy changes(&owner, &CurrentDataSetOwner::changed);
    for (const ChoiceStep& step : row.steps)
        apply(step);
    if (row.chosen == None) {
        // The handle alone would not show a change that was made and taken back, so the absence of
        // a signal is checked too.
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(owner.handle(), handles[Current]);
    } else {
        // Exactly one signal: a press and its release together must not announce the same choice
        // twice.
        ASSERT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.front().front().toInt(), handles[row.chosen]);
        EXPECT_EQ(owner.handle(), handles[row.chosen]);
    }
    // The owner and the registry must name the same current data set in both outcomes.
    EXPECT_EQ(registry().getCurrentHandle(), owner.handle());
}

// Each row runs as a test of its own with fresh data sets, so no sequence inherits the state of
// another.
INSTANTIATE_TEST_SUITE_P(Sequences, ChoiceOfDataSet, ::testing::ValuesIn(choiceRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) { return info.param.name; });

}  // namespace
