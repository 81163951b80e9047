/*
 * Checks the voxel arithmetic of VolumeMath on small volumes built in memory: turning (x, y, z)
 * into a linear index and back, reading voxels by either form, the zero test, and the conversion
 * of centred points to voxel and sub-voxel coordinates. Several volumes are filled so that the
 * value read tells which place was addressed, which ties the index arithmetic to the chunk layout.
 * The zero test uses a compare value shared by all callers, so the fixture puts it back after each
 * test.
 */
#include "krvcore/data/VolumeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "krvcore/data/TyxMRCData.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;
// Expected in place of a coordinate that falls outside the volume, in the int and the double
// results alike. Each axis is marked on its own, so the other two keep their values.
constexpr int kOut = 2147483647;

// Chunk z, position p holds 1000 * z + p, so a value names the place it was read from.
DataSetPtr placesNamed(unsigned size0, unsigned size1, unsigned size2)
{
    DataSetPtr data(TyxMRCData::Create3D(size0, size1, size2));
    // The names are unique while a chunk has at most 1000 places, and they must fit a short; the
    // largest one used here is 2015.
    for (unsigned z = 0; z < size2; ++z)
        for (unsigned p = 0; p < size0 * size1; ++p)
            data->GetChunkPointer(z)[p] = short(1000 * z + p);
    return data;
}

class VolumeMathTest : public testing::Test {
protected:
    // The value is set through a static call and outlives the test object, so a changed one would
    // leak into the next test.
    void TearDown() override { VolumeMath::setZeroCompareValue(25.0); }
};

TEST_F(VolumeMathTest, IndexOfSquareVolumeAndItsRange)
{
    const DataSetPtr data = placesNamed(4, 4, 3);
    struct Case {
        int x, y, z;
        std::int64_t index;
    };
    // y runs fastest, then x, then z. Each coordinate needs its own check: without it (0, 4, 0)
    // would give 4, the index of voxel (1, 0, 0).
    const std::vector<Case> cases = {
        {1, 2, 2, (4 * 2 + 1) * 4 + 2},  // 38
        {0, 0, 0, 0},
        {3, 3, 2, 47},
        {-1, 0, 0, -1},
        {4, 0, 0, -1},
        {0, 4, 0, -1},
        {0, 0, 3, -1},
        {0, -5, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeMath::calcIndex(c.x, c.y, c.z, data.get()), c.index) << c.x << "," << c.y << "," << c.z;
    int coordinates[3];
    // Backwards: 38 = 2 * 16 + 6 gives z = 2, and 6 = 1 * 4 + 2 gives x = 1, y = 2.
    VolumeMath::calcVoxelCoordinates(38, data.get(), coordinates);
    EXPECT_EQ(std::vector<int>(coordinates, coordinates + 3), (std::vector<int>{1, 2, 2}));
}

TEST_F(VolumeMathTest, NonSquareVolumeBoundsEachCoordinateByItsDimensionAndRoundTrips)
{
    // x runs along dimension 0 (5), y along dimension 1 (3): the voxel lies in chunk z at x * 3 + y.
    const DataSetPtr data = placesNamed(5, 3, 2);
    std::set<std::int64_t> seen;
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 3; ++y) {
                const std::int64_t index = VolumeMath::calcIndex(x, y, z, data.get());
                ASSERT_GE(index, 0);
                seen.insert(index);
                int back[3];
                VolumeMath::calcVoxelCoordinates(index, data.get(), back);
                EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{x, y, z}));
                const float named = float(1000 * z + x * 3 + y);
                EXPECT_EQ(VolumeMath::getValueOfVoxel(x, y, z, data.get()), named);
                EXPECT_EQ(VolumeMath::getValueOfVoxel(index, data.get()), named);
            }
    // Thirty different indices, none negative and the highest 29, fill 0 to 29 without a gap.
    EXPECT_EQ(seen.size(), 30u);
    EXPECT_EQ(*seen.rbegin(), 29);
    EXPECT_EQ(VolumeMath::calcIndex(4, 2, 1, data.get()), 29);
    // 3 * 3 + 4 = 13 is the index of (4, 1, 0), so a check of the final index alone would let this
    // through.
    EXPECT_EQ(VolumeMath::calcIndex(3, 4, 0, data.get()), -1);  // y beyond dimension 1
    EXPECT_EQ(VolumeMath::calcIndex(2, 3, 0, data.get()), -1);
    EXPECT_EQ(VolumeMath::calcIndex(5, 0, 0, data.get()), -1);  // x beyond dimension 0
}

TEST_F(VolumeMathTest, OutsideTheVolumeGivesTheSentinels)
{
    const DataSetPtr data = placesNamed(4, 4, 3);
    // For float, min() is the smallest positive normal number, not the most negative one.
    EXPECT_EQ(VolumeMath::getValueOfVoxel(4, 0, 0, data.get()), std::numeric_limits<float>::min());
    EXPECT_EQ(VolumeMath::getValueOfVoxel(0, 0, -1, data.get()), 1.1754944e-38f);
    // Reading by index has another sentinel than reading by coordinates: 0, which a stored voxel
    // can hold too.
    EXPECT_EQ(VolumeMath::getValueOfVoxel(std::int64_t(-1), data.get()), 0.0f);
    EXPECT_EQ(VolumeMath::getValueOfVoxel(std::int64_t(48), data.get()), 0.0f);
    EXPECT_EQ(VolumeMath::getValueOfVoxel(std::int64_t(47), data.get()), 2015.0f);  // chunk 2, position 15
}

TEST_F(VolumeMathTest, ZeroTestIsStrictlyBelowTheCompareValue)
{
    DataSetPtr data(TyxMRCData::Create3D(2, 2, 1));
    short* image = data->GetChunkPointer(0);
    image[0] = 24;
    image[1] = 25;
    image[2] = -3;
    image[3] = 100;
    struct Case {
        int x, y;
        double compare;
        bool zero;
        float value;
    };
    // Equality is not zero (25 at 25, 24 at 24), and the sign counts: -3 is below 25 and passes as
    // zero.
    const std::vector<Case> cases = {
        {0, 0, 25.0, true, 24.0f}, {0, 1, 25.0, false, 25.0f}, {1, 0, 25.0, true, -3.0f},
        {1, 1, 25.0, false, 100.0f}, {1, 1, 100.5, true, 100.0f}, {0, 0, 24.0, false, 24.0f},
    };
    for (const Case& c : cases) {
        VolumeMath::setZeroCompareValue(c.compare);
        EXPECT_EQ(VolumeMath::getZeroCompareValue(), float(c.compare));
        // No voxel holds -1, so a value that was not written would show.
        float value = -1.0f;
        EXPECT_EQ(VolumeMath::isZero(c.x, c.y, 0, data.get(), &value), c.zero) << c.x << "," << c.y;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(VolumeMath::isZero(c.x, c.y, 0, data.get(), nullptr), c.zero);
    }
    VolumeMath::setZeroCompareValue(25.0);
    EXPECT_TRUE(VolumeMath::isZero(5, 0, 0, data.get(), nullptr));  // the outside sentinel is tiny
}

TEST_F(VolumeMathTest, CentredPointsToVoxelAndSubVoxelCoordinates)
{
    DataSetPtr data(TyxMRCData::Create3D(64, 64, 9));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double p[3];
        int voxel[3];
        double sub[3];
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {32, 32, 4}, {32, 32, 4}},
        {{-32.6, 0, 0}, {kOut, 32, 4}, {kOut, 32, 4}},           // floor(-32.1) + 32 = -1
        {{-32.4, 31.4, -4.0}, {0, 63, 0}, {kOut, 63.4, 0}},      // -0.4 is outside the sub-voxel range
        {{31.5, -32.0, 4.49}, {kOut, 0, 8}, {63.5, 0, 8.49}},    // floor(32.0) + 32 = 64
        {{0.5, -0.5, 4.5}, {33, 32, kOut}, {32.5, 31.5, 8.5}},   // 9 / 2 = 4: floor(5) + 4 = 9 is outside
        {{nan, 1e300, -1e300}, {kOut, kOut, kOut}, {kOut, kOut, kOut}},
    };
    for (const Case& c : cases) {
        int voxel[3];
        double sub[3];
        VolumeMath::getVoxelCoordinates(c.p, data.get(), voxel);
        VolumeMath::getSubVoxelCoordinates(c.p, data.get(), sub);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(voxel[k], c.voxel[k]) << c.p[0] << "," << c.p[1] << "," << c.p[2] << " k " << k;
            // 31.4 + 32 is rounded in binary, so the sub-voxel results are compared to within a
            // few units in the last place.
            EXPECT_DOUBLE_EQ(sub[k], c.sub[k]) << c.p[0] << "," << c.p[1] << "," << c.p[2] << " k " << k;
        }
    }
}

}  // namespace
