// The command slots' one handling of memory exhaustion: Error line, hidden dialog, then the box.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "WindowDoubles.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/MemoryGuard.h"
#include "support/LogRecorder.h"

namespace {

// Notes how many log lines had arrived when the dialog was hidden, to see the order of the steps.
class OrderRecordingView : public FakeShellView {
public:
    // The log is held by reference, so it has to outlive the view; each test declares it first and
    // it is destroyed last.
    explicit OrderRecordingView(const LogRecorder& log) : log(log) {}
    void hideProgressDialog() override
    {
        // The base class still does its own part, as the tests also read progressHidden from it.
        FakeShellView::hideProgressDialog();
        logLinesAtHide = int(log.entries.size());
    }
    const LogRecorder& log;
    // Stays -1 until the dialog is hidden, so a hide before the first log line (0) differs from no
    // hide at all.
    int logLinesAtHide = -1;
};

const QString kText = "Sorry, your system could not allocate enough memory.\nPlease use 2D binning before going on.";

}  // namespace

TEST(MemoryGuard, AnOperationThatReturnsHidesTheDialogAndShowsNoBox)
{
    LogRecorder log;
    OrderRecordingView view(log);
    ScriptedPrompts prompts;
    int runs = 0;

    // The view goes in twice because it is both the shell view whose dialog is hidden and the
    // widget that a message box gets as its parent.
    const bool completed = runWithMemoryGuard(&view, &view, kText, [&] { ++runs; });

    EXPECT_TRUE(completed);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(view.progressHidden, 1) << "every command hides the dialog when its operation returns";
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(log.count(KRV::Error), 0);
}

TEST(MemoryGuard, MemoryExhaustionIsLoggedThenTheDialogHiddenThenTheBoxShown)
{
    LogRecorder log;
    OrderRecordingView view(log);
    ScriptedPrompts prompts;
    // The box is raised inside the guarded call, so the answer has to be scripted before that call
    // starts.
    prompts.expectMessage(QMessageBox::Information, "Error allocating memory");

    const bool completed = runWithMemoryGuard(&view, &view, kText, [] { throw std::bad_alloc(); });

    EXPECT_FALSE(completed);
    // Stops the test here if the log is empty, since entries[0] is read next.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, "ERROR: Exception catched: std::bad_alloc");
    EXPECT_EQ(log.entries[0].type, KRV::Error);
    EXPECT_EQ(log.entries[0].debugType, KRV::Information);
    EXPECT_EQ(view.progressHidden, 1);
    // With one Error line in all, 1 means it had arrived before the hide; 0 would mean the reverse
    // order.
    EXPECT_EQ(view.logLinesAtHide, 1) << "the Error line comes before the dialog is hidden";
    ASSERT_EQ(prompts.records().size(), 1u);
    const ScriptedPrompts::Record& box = prompts.records()[0];
    EXPECT_EQ(box.text, kText);
    EXPECT_EQ(box.parent, static_cast<QWidget*>(&view));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MemoryGuard, OtherExceptionsPassButTheDialogIsHidden)
{
    LogRecorder log;
    OrderRecordingView view(log);
    ScriptedPrompts prompts;

    // No message is scripted: a runtime_error has to leave the guard unchanged, with neither the
    // box nor the Error line that bad_alloc gets.
    EXPECT_THROW(runWithMemoryGuard(&view, &view, kText, [] { throw std::runtime_error("not memory"); }),
                 std::runtime_error);

    EXPECT_EQ(view.progressHidden, 1);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(log.count(KRV::Error), 0);
}
