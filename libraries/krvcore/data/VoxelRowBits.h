// The threshold test of a whole row of 16-bit voxels as a bit per voxel, for the reflection search:
// a plain version, and vector versions for SSE2 and, chosen at run time, AVX2 and AVX-512, which
// must give the same bits.
#pragma once

#include <cstdint>

namespace VoxelRowBits {

// Bit y % 64 of words[(y / 64)] tells whether row[y] is at least `limit` (not zero); bits past the
// row's end are 0. words holds (size + 63) / 64 words. limit is at most 32767; one below the
// 16-bit range makes every bit 1. Returns which words hold a set bit: bit k % 64 is set when
// words[k] is not 0, so a row of at most 64 words need not test its words again; 0 for a row
// without a voxel that is not zero.
using Kernel = std::uint64_t (*)(const short* row, int size, int limit, std::uint64_t* words);

std::uint64_t plain(const short* row, int size, int limit, std::uint64_t* words);
std::uint64_t sse2(const short* row, int size, int limit, std::uint64_t* words);
// Requires hasAvx2().
std::uint64_t avx2(const short* row, int size, int limit, std::uint64_t* words);
// Requires hasAvx512().
std::uint64_t avx512(const short* row, int size, int limit, std::uint64_t* words);

bool hasAvx2();
bool hasAvx512();
// The fastest version this processor runs.
Kernel fastest();

}  // namespace VoxelRowBits
