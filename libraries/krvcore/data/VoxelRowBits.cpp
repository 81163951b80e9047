#include "krvcore/data/VoxelRowBits.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(KRV_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace VoxelRowBits {

namespace {

// The bit of word `w` in the returned mask of the words that hold a set bit.
inline std::uint64_t holding(std::uint64_t word, int w)
{
    return std::uint64_t(word != 0) << (w % 64);
}

// The words from `base` (a multiple of 64) on, one voxel at a time.
std::uint64_t plainFrom(const short* row, int base, int size, int limit, std::uint64_t* words)
{
    std::uint64_t held = 0;
    for (; base < size; base += 64) {
        std::uint64_t word = 0;
        for (int k = 0; k < 64 && base + k < size; ++k)
            word |= std::uint64_t(int(row[base + k]) >= limit) << k;
        words[base / 64] = word;
        held |= holding(word, base / 64);
    }
    return held;
}

// The limit for a 16-bit comparison: below the 16-bit range (a compare value that is not a
// number makes no voxel zero) every value is at least the lowest one.
inline short boundOf(int limit)
{
    return short(limit < -32768 ? -32768 : limit);
}

}  // namespace

std::uint64_t plain(const short* row, int size, int limit, std::uint64_t* words)
{
    return plainFrom(row, 0, size, limit, words);
}

std::uint64_t sse2(const short* row, int size, int limit, std::uint64_t* words)
{
    int base = 0;
    std::uint64_t held = 0;
#ifdef __SSE2__
    // 16 comparisons at a time.
    const __m128i bound = _mm_set1_epi16(boundOf(limit));
    for (; base + 64 <= size; base += 64) {
        // Most words of a sparse volume hold nothing: their maximum says so in fewer steps.
        __m128i highest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
        for (int k = 8; k < 64; k += 8)
            highest = _mm_max_epi16(highest, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k)));
        if (_mm_movemask_epi8(_mm_cmplt_epi16(highest, bound)) == 0xffff) {
            words[base / 64] = 0;
            continue;
        }
        std::uint64_t word = 0;
        for (int k = 0; k < 64; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k + 8));
            const __m128i below = _mm_packs_epi16(_mm_cmplt_epi16(a, bound), _mm_cmplt_epi16(b, bound));
            word |= std::uint64_t(~unsigned(_mm_movemask_epi8(below)) & 0xffffu) << k;
        }
        words[base / 64] = word;
        held |= holding(word, base / 64);
    }
#endif
    return held | plainFrom(row, base, size, limit, words);
}

#if defined(KRV_AVX2_KERNELS)

namespace {

// The row's last word when it is not whole, from `base` (a multiple of 64) on, by the SSE2
// version; its bit in the mask of the whole row.
std::uint64_t sse2Tail(const short* row, int base, int size, int limit, std::uint64_t* words)
{
    if (base >= size)
        return 0;
    sse2(row + base, size - base, limit, words + base / 64);
    return holding(words[base / 64], base / 64);
}

// Bit k tells whether voxel k of the 32 at `at` lies below `bound`. The packing works within each
// 128-bit half, so the halves' quarters are put back in order before the signs are taken.
__attribute__((target("avx2"))) inline unsigned below32(const short* at, __m256i bound)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16));
    const __m256i packed = _mm256_packs_epi16(_mm256_cmpgt_epi16(bound, a), _mm256_cmpgt_epi16(bound, b));
    return unsigned(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xd8)));
}

}  // namespace

__attribute__((target("avx2"))) std::uint64_t avx2(const short* row, int size, int limit, std::uint64_t* words)
{
    const __m256i bound = _mm256_set1_epi16(boundOf(limit));
    int base = 0;
    std::uint64_t held = 0;
    // Every word in full, without a shortcut for empty ones: near reflections whether a word is
    // empty is a guess the processor often gets wrong.
    for (; base + 64 <= size; base += 64) {
        const short* at = row + base;
        const std::uint64_t word = ~(std::uint64_t(below32(at, bound)) | std::uint64_t(below32(at + 32, bound)) << 32);
        words[base / 64] = word;
        held |= holding(word, base / 64);
    }
    return held | sse2Tail(row, base, size, limit, words);
}

// A word's comparison gives its 64 bits at once, as two masks of 32.
__attribute__((target("avx512f,avx512bw"))) std::uint64_t avx512(const short* row, int size, int limit,
                                                                 std::uint64_t* words)
{
    const __m512i bound = _mm512_set1_epi16(boundOf(limit));
    int base = 0;
    std::uint64_t held = 0;
    for (; base + 64 <= size; base += 64) {
        const short* at = row + base;
        const std::uint64_t low = _mm512_cmpge_epi16_mask(_mm512_loadu_si512(at), bound);
        const std::uint64_t high = _mm512_cmpge_epi16_mask(_mm512_loadu_si512(at + 32), bound);
        const std::uint64_t word = low | high << 32;
        words[base / 64] = word;
        held |= holding(word, base / 64);
    }
    return held | sse2Tail(row, base, size, limit, words);
}

bool hasAvx2()
{
    // Idempotent; needed when the first call comes from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#else

std::uint64_t avx2(const short* row, int size, int limit, std::uint64_t* words)
{
    return sse2(row, size, limit, words);
}

std::uint64_t avx512(const short* row, int size, int limit, std::uint64_t* words)
{
    return sse2(row, size, limit, words);
}

bool hasAvx2()
{
    return false;
}

bool hasAvx512()
{
    return false;
}

#endif

Kernel fastest()
{
    static const Kernel chosen = hasAvx512() ? &avx512 : hasAvx2() ? &avx2 : &sse2;
    return chosen;
}

}  // namespace VoxelRowBits
