// The volume nodes' state without drawing: tables, sizes and voxel values.
#include <gtest/gtest.h>

#include <vector>

#include "SoQtForTests.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"

namespace {

struct Nodes : ::testing::Test {
    void SetUp() override { initSoQtForTests(); }
};

}  // namespace

TEST_F(Nodes, TransferTableFollowsTheColourMapType)
{
    SoTransferFunction* transfer = new SoTransferFunction;
    transfer->ref();
    transfer->predefColorMap = SoTransferFunction::NONE;
    struct Case {
        SoTransferFunction::ColorMapType type;
        std::vector<float> entry1;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {SoTransferFunction::RGBA, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {SoTransferFunction::LUM_ALPHA, {0.6f, 0.25f}, {0.6f, 0.6f, 0.6f, 0.25f}},
        {SoTransferFunction::ALPHA, {0.75f}, {1.0f, 1.0f, 1.0f, 0.75f}},
        // Out of range components are clamped.
        {SoTransferFunction::RGBA, {-1.0f, 2.0f, 0.5f, 1.5f}, {0.0f, 1.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        transfer->colorMapType = c.type;
        // Entry 0 zero, entry 1 the case's values; the rest of the 256 entries missing.
        std::vector<float> map(c.entry1.size(), 0.0f);
        map.insert(map.end(), c.entry1.begin(), c.entry1.end());
        transfer->colorMap.setValues(0, int(map.size()), map.data());
        transfer->colorMap.setNum(int(map.size()));
        const SoTransferFunction::Table table = transfer->rgbaTable();
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(table[std::size_t(4 + k)], c.expected[std::size_t(k)]) << "type " << c.type;
            EXPECT_FLOAT_EQ(table[std::size_t(8 + k)], 0.0f) << "missing entries are transparent black";
        }
    }
    transfer->unref();
}

TEST_F(Nodes, PredefinedMapOverridesTheColourMapAndReachesFullValue)
{
    SoTransferFunction* transfer = new SoTransferFunction;
    transfer->ref();
    std::vector<float> red(1024, 0.0f);
    for (int k = 0; k < 256; ++k) {
        red[std::size_t(4 * k)] = 1.0f;
        red[std::size_t(4 * k + 3)] = 1.0f;
    }
    transfer->colorMap.setValues(0, 1024, red.data());
    transfer->predefColorMap = SoTransferFunction::GREY;
    SoTransferFunction::Table table = transfer->rgbaTable();
    EXPECT_FLOAT_EQ(table[4 * 255 + 1], 1.0f) << "grey, not the red colour map";
    EXPECT_FLOAT_EQ(table[3], 0.0f) << "value 0 is transparent";
    transfer->predefColorMap = SoTransferFunction::NONE;
    table = transfer->rgbaTable();
    EXPECT_FLOAT_EQ(table[4 * 255 + 1], 0.0f);
    EXPECT_FLOAT_EQ(table[4 * 255 + 0], 1.0f);
    for (int map = SoTransferFunction::GREY; map <= SoTransferFunction::SEISMIC; ++map) {
        const auto predefined = SoTransferFunction::predefinedTable(SoTransferFunction::PredefColorMap(map));
        for (float v : predefined) {
            EXPECT_GE(v, 0.0f) << "map " << map;
            EXPECT_LE(v, 1.0f) << "map " << map;
        }
        EXPECT_GT(predefined[4 * 255 + 3], 0.9f) << "map " << map << " shows its top value";
    }
    transfer->unref();
}

TEST_F(Nodes, VolumeSizeAndVoxelValues)
{
    SoVolumeData* data = new SoVolumeData;
    data->ref();
    EXPECT_TRUE(data->getVolumeSize().isEmpty()) << "no data, no box";
    std::vector<unsigned char> bytes(4 * 2 * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    const auto version = data->getDataVersion();
    data->setVolumeData(SbVec3s(4, 2, 3), bytes.data(), SoVolumeData::UNSIGNED_BYTE);
    EXPECT_NE(data->getDataVersion(), version);
    const SbBox3f box = data->getVolumeSize();
    EXPECT_FLOAT_EQ(box.getMin()[0], -1.0f);
    EXPECT_FLOAT_EQ(box.getMax()[1], 0.5f);
    EXPECT_FLOAT_EQ(box.getMax()[2], 0.75f);
    EXPECT_EQ(data->getVoxelValue(3, 1, 2), (2 * 2 + 1) * 4 + 3) << "x fastest, then y, then z";
    EXPECT_EQ(data->getVoxelValue(4, 0, 0), 0) << "outside";
    EXPECT_EQ(data->getVoxelValue(-1, 0, 0), 0) << "outside";

    std::vector<unsigned short> shorts(8, 4095);
    data->setVolumeData(SbVec3s(2, 2, 2), shorts.data(), SoVolumeData::UNSIGNED_SHORT, 12);
    EXPECT_EQ(data->getVoxelValue(1, 1, 1), 255);
    data->setVolumeData(SbVec3s(2, 2, 2), shorts.data(), SoVolumeData::UNSIGNED_SHORT, 0);
    EXPECT_EQ(data->getVoxelValue(1, 1, 1), 15);
    data->unref();
}
