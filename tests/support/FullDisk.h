// A save that fails on a full disk: the writer runs in a child process whose files may not grow
// beyond a few bytes, over a previous file of the same name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

namespace FullDisk {

// The names of the files in a folder, sorted.
inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `write` saves to `target` in `dir` (and returns the writer's result). Expected: false, the
// previous file byte for byte as it was, and no other file in the folder (no temporary file).
inline void expectPreviousFileKept(const std::string& what, const ScratchDir& dir, const std::string& target,
                                   const std::function<bool()>& write, std::uint64_t limitBytes = 16)
{
    const std::string previous = "previous contents of " + what + " that a failed save must not touch\n";
    const std::string full = dir.write(target, previous);
    const std::vector<std::string> before = filesIn(dir.path());
    const int status = ChildProcess::run([&] {
                           if (!ChildProcess::limitFileSize(limitBytes))
                               return ChildProcess::kNoLimit;
                           return write() ? 1 : 0;
                       })
                           .first;
    EXPECT_EQ(status, 0) << what << ": a save that could not be completed must report false";
    EXPECT_EQ(ScratchDir::read(full), previous) << what << ": the previous file must stay byte-identical";
    EXPECT_EQ(filesIn(dir.path()), before) << what << ": no temporary or partial file may be left";
}

}  // namespace FullDisk
