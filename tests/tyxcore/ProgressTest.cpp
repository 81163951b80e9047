#include "tyxcore/progress/TyxProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgressRecorder.h"

namespace {

// Only setSteps keeps the base behaviour: it records the count and drops the label.
class MinimalObserver : public TyxProgressObserver {
public:
    void updateStep(int) override {}
    void logMessage(const char*, Tyx::MessageType) override {}
};

class Computation : public TyxProgressObservable {
public:
    // Runs `steps` steps, stopping when cancelled; returns how many ran.
    int run(int steps)
    {
        std::string label = "working";
        setSteps(steps, label);
        label.assign("changed after the call");
        int done = 0;
        for (int i = 0; i < steps; ++i) {
            if (canceled())
                break;
            updateStep(i + 1);
            ++done;
        }
        logMessage("finished", Tyx::Error);
        return done;
    }
    bool isCanceled() const { return canceled(); }
};

TEST(ProgressProtocol, WithoutObserverRunsToTheEndAndDropsReports)
{
    Computation c;
    EXPECT_FALSE(c.isCanceled());
    EXPECT_EQ(c.run(5), 5);
}

TEST(ProgressProtocol, ObserverSeesStepsLabelsAndMessagesInOrder)
{
    Computation c;
    ProgressRecorder o;
    c.registerObserver(&o);
    EXPECT_EQ(c.run(3), 3);
    EXPECT_EQ(o.steps(), 3);
    ASSERT_EQ(o.labels.size(), 1u);
    EXPECT_EQ(o.labels[0], "working");
    EXPECT_EQ(o.updates, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0], "finished");
    EXPECT_EQ(o.types[0], Tyx::Error);
}

TEST(ProgressProtocol, CancelStopsTheComputationUntilTheObserverIsRemoved)
{
    Computation c;
    ProgressRecorder o;
    c.registerObserver(&o);
    o.cancel();
    EXPECT_TRUE(c.isCanceled());
    EXPECT_EQ(c.run(4), 0);
    // Cancel is for good on that observer: a second computation sees it too.
    Computation other;
    other.registerObserver(&o);
    EXPECT_TRUE(other.isCanceled());
    c.registerObserver(nullptr);
    EXPECT_FALSE(c.isCanceled());
    EXPECT_EQ(c.run(4), 4);
}

TEST(ProgressProtocol, ReplacingTheObserverRoutesToTheNewOneOnly)
{
    Computation c;
    ProgressRecorder first, second;
    c.registerObserver(&first);
    c.registerObserver(&second);
    c.run(2);
    EXPECT_TRUE(first.updates.empty());
    EXPECT_EQ(second.updates.size(), 2u);
}

TEST(ProgressProtocol, BaseSetStepsRecordsTheCount)
{
    Computation c;
    MinimalObserver o;
    EXPECT_EQ(o.steps(), 0);
    EXPECT_FALSE(o.canceled());
    c.registerObserver(&o);
    c.run(7);
    EXPECT_EQ(o.steps(), 7);
}

}  // namespace
