// The run's private output folder: made under TMPDIR, the working directory until the end of the
// run, then emptied and removed; without a writable TMPDIR the program's folder with one warning.
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "FolderContents.h"
#include "ScopedEnvironment.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/TemporaryOutputFolder.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// SetUp points TMPDIR at tmp, while inStart works with the separate folder start. Members are
// destroyed in reverse order, so inStart and environment end before the two scratch folders do;
// keep the folders declared first.
class TemporaryOutputFolder : public ::testing::Test {
protected:
    void SetUp() override { environment.set("TMPDIR", tmp.path()); }

    ScratchDir tmp, start;
    ScopedEnvironment environment;
    ScopedWorkingDirectory inStart{start.path()};
};

// A created folder comes back as "/a/b/", but current_path() gives "/a/b", and parent_path() of
// "/a/b/" would be "/a/b" instead of "/a". cleanPath drops the slash for both uses.
std::string withoutTrailingSlash(const QString& path)
{
    return QDir::cleanPath(path).toStdString();
}

}  // namespace

TEST_F(TemporaryOutputFolder, EachRunGetsItsOwnFolderAsWorkingDirectory)
{
    ScriptedPrompts prompts;  // no box may open

    const QString first = createTemporaryOutputFolder(nullptr);
    const QString second = createTemporaryOutputFolder(nullptr);

    EXPECT_NE(first, second) << "two runs must not share a folder";
    for (const QString& folder : {first, second}) {
        EXPECT_TRUE(folder.endsWith('/')) << folder.toStdString();
        EXPECT_EQ(std::filesystem::path(withoutTrailingSlash(folder)).parent_path(), std::filesystem::path(tmp.path()));
        EXPECT_TRUE(folderEntries(folder.toStdString()).empty()) << "the write test left its file";
    }
    // Each creation changes the working directory, so the later one counts.
    EXPECT_EQ(std::filesystem::current_path().string(), withoutTrailingSlash(second));
    EXPECT_TRUE(prompts.records().empty());

    cleanAndDeleteTemporaryOutputFolder(first);
    cleanAndDeleteTemporaryOutputFolder(second);
    EXPECT_TRUE(folderEntries(tmp.path()).empty());
}

TEST_F(TemporaryOutputFolder, CleanUpRemovesThePlainFilesThenTheFolder)
{
    const QString folder = createTemporaryOutputFolder(nullptr);
    // The names are appended without a separator because the folder's path ends with a slash.
    for (const char* name : {"plot.plt", "plot.dat", "currentCell.cell"})
        std::ofstream(folder.toStdString() + name) << "x";
    // Started after the folder is made, so that the first and last entries checked below belong to
    // the clean-up alone.
    LogRecorder log;

    cleanAndDeleteTemporaryOutputFolder(folder);

    EXPECT_FALSE(std::filesystem::exists(withoutTrailingSlash(folder)));
    // The clean-up moves the process to the program's folder, so it is not left standing in a
    // removed directory.
    EXPECT_EQ(std::filesystem::current_path().string(),
              QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(log.contains("file count in tmp folder: 3", KRV::Debug));
    for (const char* name : {"plot.plt", "plot.dat", "currentCell.cell"})
        EXPECT_TRUE(log.contains(name, KRV::Normal)) << name;
    EXPECT_EQ(log.count(KRV::Warning), 0);
    EXPECT_EQ(log.entries.front().text, ">> cleanAndDeleteTMPOutputFolder");
    EXPECT_EQ(log.entries.back().text, "<< cleanAndDeleteTMPOutputFolder");
}

TEST_F(TemporaryOutputFolder, WhatIsNotAPlainVisibleFileStaysAndKeepsTheFolder)
{
    const QString folder = createTemporaryOutputFolder(nullptr);
    const std::string path = withoutTrailingSlash(folder);
    std::filesystem::create_directory(path + "/result_folder");
    std::ofstream(path + "/.hidden") << "x";
    std::ofstream(path + "/plain.dat") << "x";
    LogRecorder log;

    cleanAndDeleteTemporaryOutputFolder(folder);

    // Just plain.dat was counted and removed. The hidden file and the subfolder are neither
    // counted nor touched, so the folder is not empty and its removal ends in a warning.
    EXPECT_EQ(folderEntries(path), (std::set<std::string>{".hidden", "result_folder"}));
    EXPECT_TRUE(log.contains("file count in tmp folder: 1", KRV::Debug));
    EXPECT_TRUE(log.contains("Can't remove tmp folder.", KRV::Warning));
    // The clean-up left the folder standing, so the test removes it with its contents.
    std::filesystem::remove_all(path);
}

TEST_F(TemporaryOutputFolder, WithoutAWritableTmpdirTheProgramFolderServesAndIsNeverEmptied)
{
    // Neither level of this path exists under tmp, and the creation falls back instead of making
    // them.
    environment.set("TMPDIR", tmp.file("missing/deeper"));
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "No permission");
    // Listed before the creation, so that the comparison at the end also catches a file left
    // behind by it, not just one deleted by the clean-up.
    const std::set<std::string> programFiles = folderEntries(QCoreApplication::applicationDirPath().toStdString());

    const QString folder = createTemporaryOutputFolder(nullptr);

    // This path has no slash at its end, unlike that of a folder made under TMPDIR.
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Can't create tmp folder.\nPlease contact the administrator.\n");
    EXPECT_EQ(std::filesystem::current_path().string(), folder.toStdString());

    LogRecorder log;
    cleanAndDeleteTemporaryOutputFolder(folder);
    EXPECT_TRUE(log.contains("QApplication::applicationDirPath() == tmpFolder", KRV::Warning));
    EXPECT_EQ(folderEntries(QCoreApplication::applicationDirPath().toStdString()), programFiles);
}
