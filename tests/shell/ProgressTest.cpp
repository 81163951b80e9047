// The progress dialog "Executing": what its three slots change and keep, and the hider that every
// command slot keeps around its operation.
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "MainWindowFixture.h"
#include "shell/ProgressHider.h"

namespace {
class Progress : public MainWindowWithData {};
}  // namespace

TEST_F(Progress, ProgressSlotsKeepWhatTheyAreNotGiven)
{
    QProgressDialog* progress = window->progress();
    window->DisplayProgress(0, "Smoothing ...", 0, 0);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->labelText(), "Smoothing ...");
    EXPECT_EQ(progress->maximum(), 0) << "busy until the steps are known";

    window->ProgessSteps(10, " ");
    EXPECT_EQ(progress->maximum(), 10);
    EXPECT_EQ(progress->labelText(), "Smoothing ...") << "a single blank keeps the label";
    window->ProgessUpdate(3);
    EXPECT_EQ(progress->value(), 3);

    window->DisplayProgress(5);
    EXPECT_EQ(progress->labelText(), "Smoothing ...");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 10);
    EXPECT_EQ(progress->value(), 5);
    EXPECT_TRUE(progress->isVisible());

    window->DisplayProgress(6, "", 2, -1);
    EXPECT_EQ(progress->minimum(), 0) << "one bound of -1 keeps the range";
    EXPECT_EQ(progress->maximum(), 10);
    EXPECT_EQ(progress->labelText(), "Smoothing ...") << "an empty label keeps the label";

    window->ProgessSteps(12, "");
    EXPECT_EQ(progress->labelText(), "") << "ProgessSteps sets an empty label";
    EXPECT_EQ(progress->maximum(), 12);

    window->ProgessUpdate(12);
    EXPECT_FALSE(progress->isVisible()) << "the last step closes the dialog";

    window->DisplayProgress(0, "Loading MRC File.", 0, 0);
    EXPECT_TRUE(progress->isVisible()) << "the next operation shows it again";
    EXPECT_EQ(progress->maximum(), 0);
    window->CloseActiveProgress();
    EXPECT_FALSE(progress->isVisible());
}

// The computation runs in the GUI thread: a value that moves is the moment the windows repaint
// and the timers run; a value that stands, or a dialog that is not shown, lets nothing run.
TEST_F(Progress, AMovingValueLetsTheEventLoopTurn)
{
    int turns = 0;
    QTimer eventLoopTurn;
    QObject::connect(&eventLoopTurn, &QTimer::timeout, [&] { ++turns; });
    eventLoopTurn.start(0);

    window->DisplayProgress(0, "Cell determination...", 0, 0);
    window->ProgessSteps(6000, " ");
    window->ProgessUpdate(0);
    EXPECT_EQ(turns, 0) << "the value stood still";
    window->ProgessUpdate(1000);
    EXPECT_GE(turns, 1) << "the value moved";

    window->CloseActiveProgress();
    const int before = turns;
    window->ProgessUpdate(2000);
    EXPECT_EQ(turns, before) << "no dialog shown, no turn";
    eventLoopTurn.stop();
}

TEST_F(Progress, ProgressHiderHidesTheDialogHoweverTheOperationEnds)
{
    QProgressDialog* progress = window->progress();
    struct Case {
        const char* name;
        bool throws;
        int stepsReached;  // of 10; 10 would close the dialog by itself
    };
    const Case cases[] = {
        {"returns before any step", false, -1},
        {"stops early (an odd width when rebinning)", false, 4},
        {"throws std::bad_alloc", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->DisplayProgress(0, "Rebinning", 0, 0);
        ASSERT_TRUE(progress->isVisible());
        const auto operation = [&] {
            ProgressHider hider(window.get());
            if (c.stepsReached >= 0) {
                window->ProgessSteps(10);
                window->ProgessUpdate(c.stepsReached);
            }
            EXPECT_TRUE(progress->isVisible()) << "standing while the operation runs";
            if (c.throws)
                throw std::bad_alloc();
        };
        if (c.throws)
            EXPECT_THROW(operation(), std::bad_alloc);
        else
            operation();
        EXPECT_FALSE(progress->isVisible());
    }
    // A facade without main window has nothing to hide.
    EXPECT_NO_THROW({ ProgressHider hider(nullptr); });
}
