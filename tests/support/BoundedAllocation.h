// Runs a file reader where it may allocate no more than a small multiple of the file's length.
#pragma once

#include <cstdint>
#include <functional>

#include "support/ChildProcess.h"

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

}  // namespace BoundedAllocation
