#include "tyxcore/progress/TyxProgress.h"

#include <gtest/gtest.h>

#include <iterator>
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

TEST(ProgressProtocol, AShareOfTheWorkLandsInProportionInsideItsSpan)
{
    WorkRecorder whole;
    const TyxWorkDone secondHalf = tyxWorkShare(whole.report(), 0.5, 1.0);
    struct Case {
        std::uint64_t done, total;
        double expected;
    };
    const Case cases[] = {
        {0, 10, 0.5},   // its start is the span's start
        {5, 10, 0.75},  // in proportion
        {10, 10, 1.0},  // its whole is the span's end
        {12, 10, 1.0},  // more than the whole counts as the whole
        {0, 0, 1.0},    // nothing to do is done
    };
    for (const Case& c : cases)
        secondHalf(c.done, c.total);
    ASSERT_EQ(whole.fractions.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(whole.fractions[i], cases[i].expected, 1e-6) << "case " << i;

    // A share of a share, and no share of nobody listening.
    WorkRecorder nested;
    tyxWorkShare(tyxWorkShare(nested.report(), 0.2, 0.6), 0.5, 1.0)(1, 2);
    ASSERT_EQ(nested.fractions.size(), 1u);
    EXPECT_NEAR(nested.fractions[0], 0.5, 1e-6);
    EXPECT_FALSE(tyxWorkShare(TyxWorkDone(), 0.0, 1.0));
}
