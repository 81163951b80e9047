// Saves that replace a file whole or leave it as it was: new and replaced files, failures, abandoned
// saves, links, devices, permissions and the locale of the numbers.
#include "tyxcore/io/TyxAtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/FullDisk.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Writes small files through TyxAtomicFile in scratch folders and checks what is left on disk. A
// save follows one path: construct with the target, write to stream(), then commit() or discard().
// Afterwards the tests read the target back and often list the folder too, so that a leftover
// beside it would show. Size limits and a changed user id stay in child processes, while the umask
// and the global locale belong to this process and are set back at the end of their tests.
bool save(const std::string& target, const std::string& bytes)
{
    TyxAtomicFile file(target);
    file.stream() << bytes;
    return file.commit();
}

mode_t permissionsOf(const std::string& path)
{
    // Starts zeroed, so a failed stat yields 0, which matches neither of the modes the tests
    // expect.
    struct stat s {};
    ::stat(path.c_str(), &s);
    // Drops the file type bits and keeps the permission bits: 0100640 & 07777 is 0640.
    return s.st_mode & 07777;
}

TEST(AtomicFile, CommitPutsTheWholeFileInPlaceAndNothingElse)
{
    struct Case {
        const char* what;
        const char* previous;  // null: no file before
    };
    // The previous text has 42 bytes and the new one 16, so writing over the old file without
    // shortening it would leave a tail and fail the comparison.
    const Case cases[] = {{"new file", nullptr}, {"replaced file", "an older and longer file than the new one\n"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string target = dir.file("out.txt");
        if (c.previous)
            dir.write("out.txt", c.previous);
        TyxAtomicFile file(target);
        ASSERT_TRUE(file.isOpen()) << c.what;
        file.stream() << "new contents " << 42 << "\n";
        // Until the commit the target is untouched.
        if (c.previous)
            EXPECT_EQ(ScratchDir::read(target), c.previous) << c.what;
        else
            EXPECT_FALSE(fs::exists(target)) << c.what;
        ASSERT_TRUE(file.commit()) << c.what;
        EXPECT_EQ(ScratchDir::read(target), "new contents 42\n") << c.what;
        // The listing must hold the target alone: a temporary file left beside it would appear
        // here.
        EXPECT_EQ(FullDisk::filesIn(dir.path()), std::vector<std::string>{"out.txt"}) << c.what;
        EXPECT_FALSE(file.commit()) << c.what << ": a second commit has nothing to put in place";
        EXPECT_EQ(ScratchDir::read(target), "new contents 42\n") << c.what;
    }
}

TEST(AtomicFile, AbandonedSavesLeaveThePreviousFile)
{
    struct Case {
        const char* what;
        void (*abandon)(TyxAtomicFile&);
    };
    const Case cases[] = {
        {"discarded", [](TyxAtomicFile& f) { f.discard(); }},
        {"destroyed without commit (an exception, a cancel)", [](TyxAtomicFile&) {}},
        {"discarded, then committed", [](TyxAtomicFile& f) {
             // The discard is final: the commit after it reports false and the old file must still
             // be there.
             f.discard();
             EXPECT_FALSE(f.commit());
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string target = dir.write("kept.dat", "previous");
        {
            // The inner block ends the object's life before the checks, so they also cover what
            // its destructor does. The second case relies on the destructor alone.
            TyxAtomicFile file(target);
            file.stream() << "half of a new file";
            c.abandon(file);
        }
        EXPECT_EQ(ScratchDir::read(target), "previous") << c.what;
        EXPECT_EQ(FullDisk::filesIn(dir.path()), std::vector<std::string>{"kept.dat"}) << c.what;
    }
}

TEST(AtomicFile, FullDiskLeavesThePreviousFile)
{
    ScratchDir dir;
    FullDisk::expectPreviousFileKept("a save", dir, "full.dat",
                                     [&] { return save(dir.file("full.dat"), std::string(4096, 'x')); });
    // The second half has no earlier file to keep, so here the folder itself must end up empty.
    ScratchDir fresh;
    // The limit applies to a whole process, so it is set in a child and the remaining tests can
    // still write files.
    const int status = ChildProcess::run([&] {
                           if (!ChildProcess::limitFileSize(16))
                               return ChildProcess::kNoLimit;
                           // The exit status turns the result round: 0 means that the save of 4096
                           // bytes failed, as it must under a limit of 16.
                           return save(fresh.file("new.dat"), std::string(4096, 'x')) ? 1 : 0;
                       })
                           .first;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(FullDisk::filesIn(fresh.path()).empty()) << "a failed first save leaves no file at all";
}

TEST(AtomicFile, TargetsThatCannotBeWritten)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"folder missing", dir.file("no/such/folder/out.txt")},
        {"a folder", dir.path()},
        {"empty name", ""},
    };
    for (const Case& c : cases) {
        TyxAtomicFile file(c.target);
        EXPECT_FALSE(file.isOpen()) << c.what;
        // Writing to a save that did not open must be harmless, since callers may look only at the
        // result of commit().
        file.stream() << "ignored";
        EXPECT_FALSE(file.commit()) << c.what;
    }
    // Also shows that the missing parent folders were not created on the way: "no" would be listed
    // here.
    EXPECT_TRUE(FullDisk::filesIn(dir.path()).empty());
    EXPECT_TRUE(fs::is_directory(dir.path()));

    // A read-only file is refused as an ordinary open refuses it (root may write anything).
    if (geteuid() != 0) {
        const std::string readOnly = dir.write("read-only.txt", "protected");
        fs::permissions(readOnly, fs::perms::owner_read);
        // Renaming over a file needs write permission on the folder only, so the file's own
        // read-only mode has to be respected separately.
        EXPECT_FALSE(save(readOnly, "replaced"));
        EXPECT_EQ(ScratchDir::read(readOnly), "protected");
        EXPECT_EQ(FullDisk::filesIn(dir.path()), std::vector<std::string>{"read-only.txt"});
    }
}

// A failed save says why, as the system says it: the reason goes into every writer's message.
TEST(AtomicFile, AFailedSaveSaysWhy)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string target;
        const char* reason;
    };
    // The reasons are the system's texts for ENOENT, EISDIR and ENOSPC, compared exactly. A vector
    // holds the cases because the last one is added only where its device exists.
    std::vector<Case> cases = {
        {"folder missing", dir.file("no/such/folder/out.txt"), "No such file or directory"},
        {"a folder", dir.path(), "Is a directory"},
        {"empty name", "", "No such file or directory"},
    };
    if (fs::exists("/dev/full"))
        cases.push_back({"full disk", "/dev/full", "No space left on device"});
    for (const Case& c : cases) {
        TyxAtomicFile file(c.target);
        // /dev/full can be opened and refuses only the written bytes, so that case gets its reason
        // from a failed write, while the other three fail on opening.
        file.stream() << std::string(65536, 'x');
        EXPECT_FALSE(file.commit()) << c.what;
        EXPECT_EQ(file.failureReason(), c.reason) << c.what;
    }

    // A file that may not grow (a full quota): the write fails, and says so.
    const auto reasonInChild = [](const std::function<std::string()>& save, const char* expected) {
        // The child compares the reason itself and returns the outcome as its exit status. The
        // text goes to stderr so that the parent can show it when the check fails.
        const auto result = ChildProcess::run([&] {
            const std::string reason = save();
            std::fprintf(stderr, "%s", reason.c_str());
            return reason == expected ? 0 : 1;
        });
        EXPECT_EQ(result.first, 0) << "reason given: " << result.second;
    };
    reasonInChild(
        [&dir] {
            if (!ChildProcess::limitFileSize(16))
                return std::string("no limit");
            TyxAtomicFile file(dir.file("limited.dat"));
            file.stream() << std::string(65536, 'x');
            file.commit();
            return file.failureReason();
        },
        "File too large");

    // A folder the user may not write in; root writes anywhere, so the save runs as nobody.
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    // Others may read and enter the scratch folder, so the unprivileged user gets as far as
    // "locked" and is refused there rather than one level higher.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    reasonInChild(
        [&locked] {
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return std::string("could not drop root");
            TyxAtomicFile file(locked + "/out.dat");
            return file.isOpen() ? std::string("opened") : file.failureReason();
        },
        "Permission denied");
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(AtomicFile, PermissionsOfNewAndReplacedFiles)
{
    ScratchDir dir;
    // Fixes the mask so the expected mode does not depend on the caller's shell: 0666 without 022
    // is 0644.
    const mode_t previousMask = ::umask(022);
    ASSERT_TRUE(save(dir.file("new.txt"), "x"));
    EXPECT_EQ(permissionsOf(dir.file("new.txt")), mode_t(0644));

    // 0640 differs from the 0644 that a new file gets under this mask, so the check passes only if
    // the old mode is carried over.
    const std::string kept = dir.write("kept.txt", "old");
    ::chmod(kept.c_str(), 0640);
    ASSERT_TRUE(save(kept, "new"));
    EXPECT_EQ(permissionsOf(kept), mode_t(0640));
    ::umask(previousMask);
}

TEST(AtomicFile, LinkIsFollowedAndDeviceWrittenDirectly)
{
    ScratchDir dir;
    const std::string real = dir.write("real.txt", "old");
    const std::string link = dir.file("link.txt");
    // The link's text is relative and is resolved from the link's own folder, not from the current
    // one.
    fs::create_symlink("real.txt", link);
    ASSERT_TRUE(save(link, "through the link"));
    // A rename onto the link's name would put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ScratchDir::read(real), "through the link");
    EXPECT_EQ(FullDisk::filesIn(dir.path()), (std::vector<std::string>{"link.txt", "real.txt"}));

    // A device cannot be replaced by renaming; it is written as an ordinary open would.
    if (fs::exists("/dev/null")) {
        EXPECT_TRUE(save("/dev/null", "discarded"));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(save("/dev/full", std::string(65536, 'x')));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(AtomicFile, NumbersIgnoreTheGlobalLocale)
{
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Set before the save is constructed, because a stream takes the global locale when it is
    // created. The locale owns the facet and deletes it. With Comma in effect the first number
    // would read 1,5.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    ScratchDir dir;
    const std::string target = dir.file("numbers.txt");
    {
        TyxAtomicFile file(target);
        file.stream() << 1.5 << ' ' << 1234567;
        EXPECT_TRUE(file.commit());
    }
    std::locale::global(previous);
    EXPECT_EQ(ScratchDir::read(target), "1.5 1234567");
}

}  // namespace
