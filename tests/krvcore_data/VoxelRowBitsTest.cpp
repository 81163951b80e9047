// The row threshold of the reflection search: every vector version gives the plain version's
// bits, on rows of every length around the 64-voxel words, at limits at the ends of the 16-bit
// range and below it, with values equal to the limit and one below it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "krvcore/data/VoxelGrid.h"
#include "krvcore/data/VoxelRowBits.h"

namespace {

struct Version {
    const char* name;
    VoxelRowBits::Kernel kernel;
};

std::vector<Version> versions()
{
    std::vector<Version> all = {{"sse2", &VoxelRowBits::sse2}};
    if (VoxelRowBits::hasAvx2())
        all.push_back({"avx2", &VoxelRowBits::avx2});
    if (VoxelRowBits::hasAvx512())
        all.push_back({"avx512", &VoxelRowBits::avx512});
    all.push_back({"fastest", VoxelRowBits::fastest()});
    return all;
}

}  // namespace

TEST(VoxelRowBits, VectorVersionsGiveThePlainBits)
{
    std::mt19937 rng(9127);
    std::uniform_int_distribution<int> any(-32768, 32767), near(-2, 1), kind(0, 3);
    const int limits[] = {-32769, -32768, -1, 0, 1, 100, 32766, 32767, -2147483647 - 1};
    // Short rows around the words' edges, and rows around 64 words, past which the mask of the
    // words that hold a bit folds over.
    std::vector<int> sizes;
    for (int size = 1; size <= 200; ++size)
        sizes.push_back(size);
    for (const int words : {63, 64, 65, 66, 130})
        for (const int tail : {0, 1, 17, 32, 33, 63})
            sizes.push_back((tail == 0 ? words : words - 1) * 64 + tail);
    for (const int limit : limits) {
        const int around = limit < -32768 ? -32768 : limit;
        for (const int size : sizes) {
            // Each size twice: values mixed around the limit, and one voxel at the limit in a
            // row below it, the only word that holds a bit.
            for (const bool single : {false, true}) {
                std::vector<short> row(std::size_t(size) + 16);  // room behind the row must not be read
                for (short& v : row) {
                    // Mostly values at the limit and just below it, sparse in some rows, dense in others.
                    const int k = kind(rng);
                    int value = k == 0 ? any(rng) : around + near(rng);
                    if (single || (k == 3 && size % 3 == 0))
                        value = around - 1;
                    v = short(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
                }
                if (single)
                    row[rng() % std::size_t(size)] = short(around);
                for (std::size_t i = std::size_t(size); i < row.size(); ++i)
                    row[i] = 32767;
                const std::size_t words = std::size_t(size + 63) / 64;
                std::vector<std::uint64_t> expected(words, ~std::uint64_t(0));
                const std::uint64_t plainHeld = VoxelRowBits::plain(row.data(), size, limit, expected.data());
                std::vector<std::uint64_t> voxelByVoxel(words, 0);
                for (int y = 0; y < size; ++y)
                    voxelByVoxel[std::size_t(y / 64)] |= std::uint64_t(int(row[std::size_t(y)]) >= limit) << (y % 64);
                ASSERT_EQ(expected, voxelByVoxel) << "plain, size " << size << ", limit " << limit;
                std::uint64_t expectedHeld = 0;
                for (std::size_t w = 0; w < words; ++w)
                    expectedHeld |= std::uint64_t(expected[w] != 0) << (w % 64);
                ASSERT_EQ(plainHeld, expectedHeld) << "plain, size " << size << ", limit " << limit;
                for (const Version& version : versions()) {
                    std::vector<std::uint64_t> bits(words, 0x5a5a5a5a5a5a5a5aull);
                    const std::uint64_t held = version.kernel(row.data(), size, limit, bits.data());
                    ASSERT_EQ(bits, expected) << version.name << ", size " << size << ", limit " << limit;
                    ASSERT_EQ(held, expectedHeld) << version.name << ", size " << size << ", limit " << limit;
                }
            }
        }
    }
}

namespace {

void expectSameRun(const RunValues& one, const RunValues& loop, const std::string& where)
{
    ASSERT_EQ(one.values, loop.values) << where;
    ASSERT_EQ(one.magnitudes, loop.magnitudes) << where;
    ASSERT_EQ(one.weightedY, loop.weightedY) << where;
    ASSERT_EQ(one.lowest, loop.lowest) << where;
    ASSERT_EQ(one.highest, loop.highest) << where;
    ASSERT_EQ(one.highestCount, loop.highestCount) << where;
    ASSERT_EQ(one.highestY, loop.highestY) << where;
}

}  // namespace

// The run sums of the search in one register against the voxel-by-voxel loop, on runs of 1 to 8
// voxels: ties of the highest value, the ends of the 16-bit range, mixed signs; and the version
// for runs without negative values on the same rows turned non-negative.
TEST(RunValues, ShortRunsInOneRegisterGiveTheLoopsSums)
{
    std::mt19937 rng(5501);
    std::uniform_int_distribution<int> any(-32768, 32767), few(0, 3), kind(0, 2);
    const short fewValues[4] = {-32768, 7, 7, 32767};
    for (int round = 0; round < 3000; ++round) {
        std::vector<short> row(40);
        const int k = kind(rng);
        for (short& v : row)
            v = k == 0 ? short(any(rng)) : k == 1 ? fewValues[few(rng)] : short(any(rng) % 5);
        const int length = 1 + round % 8;
        const int y0 = int(rng() % 30);
        const int y1 = y0 + length - 1;
        const std::string where = "round " + std::to_string(round);
        expectSameRun(shortRunValues(row.data(), y0, y1), RunValues(row.data(), y0, y1), where);
        std::vector<short> nonNegative(row);
        for (short& v : nonNegative)
            v = short(v < 0 ? -(v + 1) : v);
        expectSameRun(shortRunValues<false>(nonNegative.data(), y0, y1), RunValues(nonNegative.data(), y0, y1),
                      where + ", no negative values");
    }
}
