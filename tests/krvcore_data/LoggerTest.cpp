/*
 * Checks what the process-wide logger passes to its one registered observer and what happens when
 * there is none. Fixture tests log through the singleton and compare the recorded text and types
 * with literal expectations. Tests of first creation, of logging after the holder and of process
 * teardown run in child processes, because each needs a singleton state that the running test
 * program cannot go back to. Those children report their result through the exit code.
 */
#include "krvcore/data/KRVLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Message = std::tuple<std::string, int, int>;

// Keeps a copy of each text, so an entry stays valid after the caller's buffer is gone. Both types
// are stored as plain int, which lets a test compare numbers that no enumerator has.
class RecordingLogObserver : public KRVLogObserver {
public:
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) override
    {
        // The fatal assertion leaves the function here on null, since building a std::string from
        // a null pointer is undefined.
        ASSERT_NE(text, nullptr);
        messages.emplace_back(text, type, debugType);
    }
    std::vector<Message> messages;
};

// Registers an observer for one test and always unregisters it, so no test leaves
// the process-wide logger pointing at a dead object.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { KRVLogger::getInstance()->registerObserver(&observer); }
    void TearDown() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    RecordingLogObserver observer;
};

TEST_F(LoggerTest, TestAllLogMessageSendsTheFifteenMessagesInOrder)
{
    using namespace KRV;
    KRVLogger::getInstance()->testAllLogMessage();
    const std::vector<Message> expected = {
        {"----------- Test all log message ----------------", Normal, Information},
        {"test without type", Normal, Information},
        {"test KRV::Normal", Normal, Information},
        {"test KRV::Important", Important, Information},
        {"test KRV::Warning", Warning, Information},
        {"test KRV::Critical", Critical, Information},
        {"test KRV::Error", Error, Information},
        {"test KRV::Debug", Debug, Information},
        {"test KRV::Debug , KRV::ObjectControl", Debug, ObjectControl},
        {"test KRV::Debug , KRV::MethodControl", Debug, MethodControl},
        {"test KRV::Debug , KRV::LoopControl", Debug, LoopControl},
        {"test KRV::Debug , KRV::Test_misc", Debug, Test_misc},
        {"test KRV::Debug , KRV::Gui_Interaction", Debug, Gui_Interaction},
        {"test KRV::Debug , KRV::Information", Debug, Information},
        {"----------- END Test all log message ----------------", Normal, Information},
    };
    // Comparing whole vectors checks number, order, text and both types at once; an extra or
    // missing message fails too.
    EXPECT_EQ(observer.messages, expected);
}

TEST_F(LoggerTest, TypesPassUnchangedIncludingValuesOutsideTheEnumerations)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log("plain");
    logger->log(std::string("from string"), KRV::Warning, KRV::LoopControl);
    // An empty text still counts as a message: the observer must get one entry with "" and the
    // default types.
    logger->log(std::string());
    logger->log("odd", static_cast<KRV::MessageType>(42), static_cast<KRV::DebugMessageType>(-3));
    const std::vector<Message> expected = {
        {"plain", KRV::Normal, KRV::Information},
        {"from string", KRV::Warning, KRV::LoopControl},
        {"", KRV::Normal, KRV::Information},
        {"odd", 42, -3},
    };
    EXPECT_EQ(observer.messages, expected);
}

TEST_F(LoggerTest, ReplacedOrRemovedObserversReceiveNothingFurther)
{
    KRVLogger* logger = KRVLogger::getInstance();
    RecordingLogObserver second;
    logger->registerObserver(&second);
    logger->log("to the second");
    // `second` is a local that dies before TearDown runs, so it must be unregistered here and not
    // left to the fixture.
    logger->registerObserver(nullptr);
    logger->log("dropped");
    EXPECT_TRUE(observer.messages.empty());
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(std::get<0>(second.messages[0]), "to the second");
}

// Uses no fixture, so no observer is registered here; this relies on the TearDown of the fixture
// tests having cleared theirs.
TEST(Logger, IsOneInstance)
{
    EXPECT_EQ(KRVLogger::getInstance(), KRVLogger::getInstance());
    // Without an observer a message goes nowhere and nothing fails.
    KRVLogger::getInstance()->log("nobody listens", KRV::Error);
}

// A fresh process shows the first creation: the constructor lines appear once only.
TEST(LoggerDeathTest, FirstCreationPrintsTheConstructorLinesOnce)
{
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // a logger that earlier tests had already created, and no constructor lines would be printed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::internal::CaptureStdout();
            KRVLogger* first = KRVLogger::getInstance();
            KRVLogger* second = KRVLogger::getInstance();
            const std::string out = testing::internal::GetCapturedStdout();
            const bool ok = first == second && out == "  >> constructor KRVLogger\n  << constructor KRVLogger\n";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What the library's static holder does at process exit; a class that kept the
// logger pointer may still log afterwards, and that must be harmless.
TEST(LoggerDeathTest, LoggingAfterTheHolderHasRunIsDroppedSafely)
{
    // The child is a fresh process, so ending the holder's life there leaves the logger of the
    // other tests untouched. The inner braces end it before the late message is logged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingLogObserver observerOfTheChild;
            KRVLogger* kept = KRVLogger::getInstance();
            kept->registerObserver(&observerOfTheChild);
            { KRVLoggerDestroyer holder(kept); }
            kept->log("late message", KRV::Error);
            KRVLogger::getInstance()->log("later message");
            const bool ok = observerOfTheChild.messages.empty() && KRVLogger::getInstance() == kept;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Set only in the child of the teardown test. The teardown function below runs in other processes
// of this program as well, and there the false value keeps it silent.
bool g_logDuringFinalTeardown = false;

// Runs while the process tears down its statics.
__attribute__((destructor)) void logDuringProcessTeardown()
{
    if (g_logDuringFinalTeardown)
        KRVLogger::getInstance()->log("message during teardown", KRV::Error);
}

TEST(LoggerDeathTest, LoggingDuringProcessTeardownIsSafe)
{
    // std::exit runs the static destructors, which std::_Exit would skip, so the logger is used
    // while the process is being torn down. A crash there ends the child by a signal instead of
    // code 0 and fails the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Lives to the very end, as the program's log observer is unregistered, not freed, late.
            static RecordingLogObserver& lastingObserver = *new RecordingLogObserver;
            KRVLogger::getInstance()->registerObserver(&lastingObserver);
            g_logDuringFinalTeardown = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
