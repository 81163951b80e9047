// Memory that really runs out during a command: the command runs in a child process of this program
// whose address space is limited, so the limit never reaches the test program itself.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "WindowDoubles.h"
#include "support/ChildProcess.h"
#include "support/LogRecorder.h"

namespace {

// Set in the child: the test body then plays the child's part.
const char* const kChildVariable = "KRV_MEMORY_EXHAUSTION_CHILD";

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

struct ChildRun {
    int exitCode;
    std::string output;
};

// Runs the current test alone in a new process of this program, on Qt's offscreen platform (a forked
// copy would share this process's connection to the display).
ChildRun runCurrentTestInChild()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        return {-1, "the child did not finish"};
    }
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : ChildProcess::kCrashed;
    return {code, child.readAll().toStdString()};
}

// Lowers the soft limit of the address space to what the process uses now plus the headroom, and
// raises it again when it goes: the child's own checks after the command need their memory.
class LowerAddressSpace {
public:
    explicit LowerAddressSpace(std::uint64_t headroomBytes)
    {
        getrlimit(RLIMIT_AS, &previous);
        const rlim_t inUse = ChildProcess::addressSpaceInUse();
        if (inUse == 0)
            return;
        rlimit lowered = previous;
        lowered.rlim_cur = inUse + rlim_t(headroomBytes);
        active = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~LowerAddressSpace()
    {
        if (active)
            setrlimit(RLIMIT_AS, &previous);
    }
    LowerAddressSpace(const LowerAddressSpace&) = delete;
    LowerAddressSpace& operator=(const LowerAddressSpace&) = delete;

    bool active = false;

private:
    rlimit previous{};
};

// A result of 20 MiB cannot be held in 8 MiB more than the process has.
constexpr std::uint64_t kHeadroom = std::uint64_t(8) << 20;

class MemoryExhaustion : public MainWindowWithData {
protected:
    void SetUp() override
    {
#ifdef KRV_TEST_UNDER_ASAN
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
#endif
        if (!inChild())
            return;
        MainWindowWithData::SetUp();
        KRVLogger::getInstance()->registerObserver(&log);
        // 512 x 512 x 40 voxels: 20 MiB.
        registered.add(makeTiltSeriesFile(512, 512, 40, 0.02f).release(),
                       QString::fromStdString(data.file("series.mrc")));
    }
    void TearDown() override
    {
        if (inChild())
            MainWindowWithData::TearDown();
    }
    // In the parent: the child must pass.
    void expectChildPasses()
    {
        const ChildRun run = runCurrentTestInChild();
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // Where a line of that type and text is in the log, or -1.
    int position(const std::string& text, KRV::MessageType type) const
    {
        for (std::size_t i = 0; i < log.entries.size(); ++i)
            if (log.entries[i].type == type && log.entries[i].text == text)
                return int(i);
        return -1;
    }
    void expectTheBox(const char* text)
    {
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].title, "Error allocating memory");
        EXPECT_EQ(prompts.records()[0].text, text);
        EXPECT_EQ(prompts.records()[0].parent, static_cast<QWidget*>(window.get()));
    }

    RegisteredDataSets registered;
    LogRecorder log;
};

const char* const kErrorLine = "ERROR: Exception catched: std::bad_alloc";

}  // namespace

TEST_F(MemoryExhaustion, SmoothingShowsTheBoxThenLogsItsFailure)
{
    if (!inChild())
        return expectChildPasses();
    prompts.expectMessage(QMessageBox::Information, "Error allocating memory");
    {
        LowerAddressSpace limit(kHeadroom);
        ASSERT_TRUE(limit.active);
        window->SmoothPressed();
    }
    const int error = position(kErrorLine, KRV::Error);
    const int failure = position("ERROR: smooth failed!!", KRV::Warning);
    EXPECT_GE(error, 0);
    EXPECT_GT(failure, error);
    EXPECT_FALSE(window->progress()->isVisible());
    expectTheBox("Sorry, your system could not allocate enough memory.\n");
    EXPECT_EQ(registry->getNumberOfPlaces(), base + 1) << "nothing registered";
}

TEST_F(MemoryExhaustion, HotSpotFilteringShowsTheBoxAndNothingMore)
{
    if (!inChild())
        return expectChildPasses();
    prompts.expectMessage(QMessageBox::Information, "Error allocating memory");
    {
        LowerAddressSpace limit(kHeadroom);
        ASSERT_TRUE(limit.active);
        window->HotSpotFilterPressed();
    }
    const int error = position(kErrorLine, KRV::Error);
    ASSERT_GE(error, 0);
    EXPECT_EQ(std::size_t(error), log.entries.size() - 1) << "nothing is logged after the Error line";
    EXPECT_EQ(log.count(KRV::Warning), 0);
    EXPECT_FALSE(window->progress()->isVisible());
    expectTheBox("Sorry, your system could not allocate enough memory.\n");
}

TEST_F(MemoryExhaustion, ATiltAxisSearchReturnsMinusOne)
{
    if (!inChild())
        return expectChildPasses();
    prompts.expectMessage(QMessageBox::Information, "Error allocating memory");
    float result = 0.0f;
    {
        LowerAddressSpace limit(kHeadroom);
        ASSERT_TRUE(limit.active);
        result = window->searchTiltAxisManual(-2.0, 2.0, 1.0);
    }
    EXPECT_EQ(result, -1.0f);
    const int error = position(kErrorLine, KRV::Error);
    EXPECT_GE(error, 0);
    EXPECT_GT(position("Best tilt axis angle found is: -1", KRV::Normal), error);
    EXPECT_FALSE(window->progress()->isVisible());
    expectTheBox("Sorry, your system could not allocate enough memory.\n Please use 2D binning before image rotation.");
}
