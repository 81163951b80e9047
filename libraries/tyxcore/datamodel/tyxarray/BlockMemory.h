// One block of memory for all chunks of a large array, mapped on demand with transparent huge pages.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace TyxBlockMemory {

// A volume is first touched page by page when it is filled; with 4 KiB pages a 512-wide
// reconstruction takes some sixty thousand page faults, each costly under a hypervisor. Blocks of
// at least this size are mapped on their own, aligned to it and offered to the kernel for 2 MiB
// pages (where the system allows them only on request); smaller ones come from the heap.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Offers the whole pages inside [start, start + bytes) to the kernel for 2 MiB pages. Only a hint:
// without huge pages the memory works with ordinary pages. A range below one huge page is left
// alone, since it cannot hold one.
inline void offerHugePages(void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePage)
        return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const std::uintptr_t page = std::uintptr_t(pageSize);
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// Every chunk starts on a cache line, as the heap's own blocks did not guarantee but vector loads
// of whole chunks prefer.
constexpr std::size_t kChunkAlignment = 64;

struct Block {
    void* start = nullptr;     // what the chunks use
    void* mapping = nullptr;   // what is released: the mapping, or null for a heap block
    std::size_t mappedBytes = 0;
};

// Blocks given back are kept for the next array of the same size: a search that rotates and
// reconstructs a volume per trial would otherwise have each trial's volumes mapped and zeroed by the
// kernel anew. The oldest go back to the system beyond a few blocks or this many bytes, so that
// closing a large data set frees its memory.
constexpr std::size_t kKeptBytes = std::size_t(512) << 20;
constexpr std::size_t kKeptBlocks = 8;

class ReleasedBlocks {
public:
    // A kept mapping of exactly this many bytes, or null.
    void* take(std::size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = m_kept.size(); i-- > 0;) {
            if (m_kept[i].mappedBytes == bytes) {
                void* mapping = m_kept[i].mapping;
                m_keptBytes -= bytes;
                m_kept.erase(m_kept.begin() + std::ptrdiff_t(i));
                return mapping;
            }
        }
        return nullptr;
    }

    void keep(const Block& block) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (block.mappedBytes > kKeptBytes) {
            ::munmap(block.mapping, block.mappedBytes);
            return;
        }
        try {
            m_kept.push_back(block);
        } catch (...) {
            ::munmap(block.mapping, block.mappedBytes);
            return;
        }
        m_keptBytes += block.mappedBytes;
        while (m_kept.size() > kKeptBlocks || m_keptBytes > kKeptBytes) {
            ::munmap(m_kept.front().mapping, m_kept.front().mappedBytes);
            m_keptBytes -= m_kept.front().mappedBytes;
            m_kept.erase(m_kept.begin());
        }
    }

    // Gives every kept block back to the system (a benchmark that wants a first touch).
    void releaseAll() noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Block& block : m_kept)
            ::munmap(block.mapping, block.mappedBytes);
        m_kept.clear();
        m_keptBytes = 0;
    }

private:
    std::mutex m_mutex;
    std::vector<Block> m_kept;  // oldest first
    std::size_t m_keptBytes = 0;
};

// Never destroyed: an array held in a static may be released after every other static is gone.
inline ReleasedBlocks& releasedBlocks()
{
    static ReleasedBlocks* blocks = new ReleasedBlocks;
    return *blocks;
}

// Throws std::bad_alloc when the memory cannot be had, as new[] does.
inline Block allocate(std::size_t bytes)
{
    Block block;
    if (bytes < kHugePage) {
        block.start = ::operator new(bytes == 0 ? kChunkAlignment : bytes, std::align_val_t(kChunkAlignment));
        return block;
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes || rounded + kHugePage < rounded)
        throw std::bad_alloc();
    if (void* kept = releasedBlocks().take(rounded)) {
        block.start = kept;
        block.mapping = kept;
        block.mappedBytes = rounded;
        return block;
    }
    // Mapped one huge page larger than asked, so that an aligned start lies inside; the unused
    // head and tail are given back at once.
    const std::size_t mapped = rounded + kHugePage;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t head = aligned - address;
    const std::size_t tail = mapped - head - rounded;
    if (head != 0)
        ::munmap(raw, head);
    if (tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    offerHugePages(reinterpret_cast<void*>(aligned), rounded);
    block.start = reinterpret_cast<void*>(aligned);
    block.mapping = block.start;
    block.mappedBytes = rounded;
    return block;
}

inline void release(const Block& block) noexcept
{
    if (block.mapping)
        releasedBlocks().keep(block);
    else if (block.start)
        ::operator delete(block.start, std::align_val_t(kChunkAlignment));
}

}  // namespace TyxBlockMemory
