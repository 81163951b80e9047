// The operations facade's own rules: how results are named, where tilt-axis results go, and how
// progress reports leave it.
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/AppInterface.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// suffix is a std::string because some rows build it with numberToString; the other two fields are
// plain literals.
struct NamingCase {
    const char* source;
    std::string suffix;
    const char* result;
};

}  // namespace

TEST(AppInterfaceNaming, ResultsAreNamedAfterTheirSource)
{
    const NamingCase cases[] = {
        {"/data/a.mrc", "_smooth", "/data/a_smooth.mrc"},
        // A folder keeps its name: the result lies beside its source.
        {"/data/x.mrc.d/a.mrc", "_smooth", "/data/x.mrc.d/a_smooth.mrc"},
        {"/data/a.mrc.mrc", "_smooth", "/data/a.mrc_smooth.mrc"},
        // Never the source's own name, whatever the source's ending.
        {"/data/t5.MRC", "_smooth", "/data/t5_smooth.mrc"},
        {"/data/t5.Mrc", "_re", "/data/t5_re.mrc"},
        {"/data/series", "_bg", "/data/series_bg.mrc"},
        {"/data/mP_sh_rot22.7", "_re", "/data/mP_sh_rot22.7_re.mrc"},
        {"/data/a.mrc", "_rot" + numberToString(-3.25), "/data/a_rot-3.25.mrc"},
        {"/data/a.mrc", "_rot" + numberToString(12.5), "/data/a_rot12.5.mrc"},
        {"relative/a.mrc", "_re", "relative/a_re.mrc"},
    };
    for (const NamingCase& c : cases) {
        EXPECT_EQ(AppInterface::resultFileName(QFileInfo(c.source), QString::fromStdString(c.suffix)).toStdString(),
                  c.result)
            << c.source << " + " << c.suffix;
    }
}

TEST(AppInterfaceResultFolder, MadeBesideTheFileAndReusedWithoutMovingTheWorkingDirectory)
{
    // Two separate folders, so that a working directory moved to the data would show in the last
    // check.
    ScratchDir data, work;
    const ScopedWorkingDirectory inWork(work.path());
    AppInterface facade(nullptr, nullptr);
    QFileInfo file(QString::fromStdString(data.file("series.rot.mrc")));

    const std::string first = facade.getNewResultFolder(&file, "tilt_angle_search");
    // The second call meets the folder made by the first and must return it, not fail or choose a
    // new name.
    const std::string second = facade.getNewResultFolder(&file, "tilt_angle_search");

    // The name loses .rot.mrc as a whole, and the path ends in a slash so that a file name can be
    // appended directly.
    EXPECT_EQ(first, data.file("series_tilt_angle_search") + "/");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_empty(first)) << "the write test left its file";
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.path()));
}

TEST(AppInterfaceResultFolder, AFolderThatCannotBeMadeGivesAnEmptyPath)
{
    ScratchDir data, work;
    const ScopedWorkingDirectory inWork(work.path());
    // A file with the folder's name makes creating the folder fail.
    data.write("series_tilt_angle_search", "a file where the folder would go");
    AppInterface facade(nullptr, nullptr);
    QFileInfo file(QString::fromStdString(data.file("series.mrc")));
    LogRecorder log;

    // The empty string is the only sign of failure the caller gets, so it has to be tested before
    // a file name is appended.
    EXPECT_EQ(facade.getNewResultFolder(&file, "tilt_angle_search"), "");
    EXPECT_TRUE(log.contains(
        "AppInterface::getNewResultFolder: Create and move to new folder failed!! cd cmd: 0 readable: 0", KRV::Error));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.path()));
}

TEST(AppInterfaceProgress, ReportsLeaveAsSignalsAndMessagesAreDropped)
{
    AppInterface facade(nullptr, nullptr);
    // The spies record only what is emitted after they are made, so they come before the calls.
    QSignalSpy steps(&facade, &AppInterface::signalSetSteps);
    QSignalSpy step(&facade, &AppInterface::signalUpdateStep);
    // The calls go through the base class, so this also checks that the facade overrides its
    // functions.
    TyxProgressObserver& observer = facade;
    LogRecorder log;

    observer.setSteps(7, " ");
    observer.updateStep(3);
    observer.logMessage("a computation's own text", Tyx::Error);

    // Asserted first, because the next lines index into the recorded signals.
    ASSERT_EQ(steps.count(), 1);
    EXPECT_EQ(steps[0][0].toInt(), 7);
    EXPECT_EQ(steps[0][1].toString(), " ");
    EXPECT_EQ(facade.steps(), 7);
    ASSERT_EQ(step.count(), 1);
    EXPECT_EQ(step[0][0].toInt(), 3);
    EXPECT_TRUE(log.entries.empty()) << "logMessage must neither log nor emit";
}

TEST(AppInterfaceProgress, CancelStaysSet)
{
    AppInterface facade(nullptr, nullptr);
    LogRecorder log;
    EXPECT_FALSE(facade.canceled());

    facade.cancelExecution();

    EXPECT_TRUE(facade.canceled());
    EXPECT_TRUE(log.contains("cancelExecution ...", KRV::Normal));
    // Starting another computation must not take the cancellation back.
    facade.setSteps(3, "next computation");
    EXPECT_TRUE(facade.canceled());
}
