// Runs file readers where they may allocate no more than a small multiple of the file's length.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

namespace BoundedAllocation {

// What any reader holds whatever the file: its stream buffers, the MRC reader's 1 MiB table of voxel
// values, the log texts and the allocator's own growth.
constexpr std::uint64_t kReaderWorkingMemory = std::uint64_t(8) << 20;

// Runs `read` in a child process whose address space is what the process holds now, plus 4 times
// the file's length, plus the working memory above. Returns 0 when `read` returned,
// ChildProcess::kBadAlloc when it ran out of that space (an allocation the file cannot justify).
inline int readWithinFourTimesTheFile(std::uint64_t fileBytes, const std::function<void()>& read)
{
    return ChildProcess::run([&] {
               if (!ChildProcess::limitAddressSpace(4 * fileBytes + kReaderWorkingMemory))
                   return ChildProcess::kNoLimit;
               read();
               return 0;
           })
        .first;
}

struct File {
    std::string what;
    std::string bytes;
};

// Writes each file and expects `read(index, path)` to run within the bound above. Skipped under
// AddressSanitizer, which reserves more address space than any such limit.
inline void expectEveryReadWithinFourTimesTheFile(const std::vector<File>& files,
                                                  const std::function<void(std::size_t, const std::string&)>& read)
{
#ifdef KRV_TEST_UNDER_ASAN
    (void)files;
    (void)read;
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit the test could set";
#else
    ScratchDir dir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = dir.write("case", files[i].bytes);
        EXPECT_EQ(readWithinFourTimesTheFile(files[i].bytes.size(), [&] { read(i, path); }), 0) << files[i].what;
    }
#endif
}

}  // namespace BoundedAllocation
