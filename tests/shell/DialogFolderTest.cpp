// The one start folder of every file dialog: the current data set's folder, else the home folder,
// never the working directory.
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DataSetFiles.h"
#include "ScopedEnvironment.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// Checks the folder rule with three separate scratch folders for the data, the home folder and the
// working directory, so a wrong choice shows up as a different path. SetUp points HOME at the
// scratch home before each test body. One test feeds file names straight to dialogStartFolderFor,
// the other goes through the registry's current data set.
class DialogFolder : public ::testing::Test {
protected:
    void SetUp() override { environment.set("HOME", home.path()); }

    QString q(const std::string& text) { return QString::fromStdString(text); }

    // Declared ahead of inWorking, whose initializer reads working.path(); the folders also
    // outlive it.
    ScratchDir data, home, working;
    ScopedEnvironment environment;
    // The working directory is the run's output folder: no rule may fall back to it.
    ScopedWorkingDirectory inWorking{working.path()};
    LogRecorder log;
};

}  // namespace

TEST_F(DialogFolder, RuleForARegisteredFileName)
{
    // Only "series" is created. "removed" never exists, which stands for a folder deleted after
    // its file was registered.
    std::filesystem::create_directory(data.file("series"));
    struct Case {
        const char* name;
        QString fileName;
        QString folder;
    };
    const Case cases[] = {
        {"no data set", "", q(home.path())},
        {"file in an existing folder", q(data.file("series/a.mrc")), q(data.file("series"))},
        {"the file itself need not exist any more", q(data.file("gone.mrc")), q(data.path())},
        {"folder removed since", q(data.file("removed/a.mrc")), q(home.path())},
        {"relative name: would be the working directory", "series/a.mrc", q(home.path())},
        {"bare relative name", "a.mrc", q(home.path())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QDir(dialogStartFolderFor(c.fileName)), QDir(c.folder));
        // QDir takes an empty path as the current directory, so an empty result would also be
        // caught here.
        EXPECT_NE(QDir(dialogStartFolderFor(c.fileName)), QDir(q(working.path())));
    }
}

TEST_F(DialogFolder, FollowsTheCurrentDataSetUntilItIsReleased)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    auto set = makeTiltSeriesFile(8, 8, 2, 0.02f);
    // release() hands over the raw pointer; releaseVolume below ends the registration.
    const int handle = registry->AddVolume(set.release(), q(data.file("run7.mrc")));
    ASSERT_GE(handle, 0);
    // The checks below depend on the added set having become the current one.
    ASSERT_EQ(registry->getCurrentHandle(), handle);

    EXPECT_EQ(QDir(dialogStartFolder()), QDir(q(data.path())));
    EXPECT_EQ(dialogStartPath("currentCell.cell"), QDir(q(data.path())).filePath("currentCell.cell"))
        << "a proposed relative name is placed in the data set's folder";
    EXPECT_EQ(dialogStartPath("/elsewhere/x.hkl"), "/elsewhere/x.hkl") << "an absolute name stays";

    registry->releaseVolume(unsigned(handle));
    EXPECT_EQ(QDir(dialogStartFolder()), QDir(q(home.path()))) << "a released place has no folder";
    // The registry is shared by the whole process, so the current data set is cleared as well; the
    // home folder must be the answer both before and after this.
    CurrentDataSetOwner().clear();
    EXPECT_EQ(QDir(dialogStartFolder()), QDir(q(home.path())));
    EXPECT_EQ(dialogStartPath("currentCell.cell"), QDir(q(home.path())).filePath("currentCell.cell"));
}
