// The volume nodes' state without drawing: tables, sizes and voxel values.
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoClipPlane.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPickStyle.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <memory>

#include <vector>

#include "SoQtForTests.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"
#include "viewers/volume/SoVolumeRenderDetail.h"

namespace {

// Builds small volumes and colour maps with values known in advance and compares what the nodes
// return: table entries, box corners, single voxel values and the voxels met by a pick ray. SetUp
// runs initSoQtForTests ahead of each test body, because Inventor nodes may not be created before
// the library is initialised. The first three tests work on a single node held by ref and unref.
// The pick tests put a PickScene under a camera with pickAt and read the detail of the picked
// point, which belongs to the returned action, so that action has to outlive every use of the
// point.
struct Nodes : ::testing::Test {
    void SetUp() override { initSoQtForTests(); }
};

}  // namespace

TEST_F(Nodes, TransferTableFollowsTheColourMapType)
{
    SoTransferFunction* transfer = new SoTransferFunction;
    transfer->ref();
    // With any predefined map selected the colorMap field would be ignored, as the next test
    // shows.
    transfer->predefColorMap = SoTransferFunction::NONE;
    // The length of entry1 is also the number of components per entry for that type. Luminance is
    // repeated into red, green and blue, so {0.6, 0.25} becomes {0.6, 0.6, 0.6, 0.25}, and alpha
    // alone is paired with white.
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
        // setValues can lengthen the field but never shortens it. Without setNum the LUM_ALPHA
        // case, with 4 values, would keep the last 4 of the 8 RGBA values before it, and its entry
        // 2 would no longer count as missing.
        transfer->colorMap.setNum(int(map.size()));
        const SoTransferFunction::Table table = transfer->rgbaTable();
        for (int k = 0; k < 4; ++k) {
            // The table has four floats per voxel value, so entry 1 lies at 4..7 and entry 2, the
            // first one the map does not supply, at 8..11.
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
    // 256 opaque red entries of four components. The colour map type is left at its default, so
    // the checks after the switch to NONE need that default to be RGBA.
    std::vector<float> red(1024, 0.0f);
    for (int k = 0; k < 256; ++k) {
        red[std::size_t(4 * k)] = 1.0f;
        red[std::size_t(4 * k + 3)] = 1.0f;
    }
    transfer->colorMap.setValues(0, 1024, red.data());
    transfer->predefColorMap = SoTransferFunction::GREY;
    SoTransferFunction::Table table = transfer->rgbaTable();
    // Index 1021 is the green component of entry 255: 1 in the grey map but 0 in the red one, so
    // this one number tells which map was used.
    EXPECT_FLOAT_EQ(table[4 * 255 + 1], 1.0f) << "grey, not the red colour map";
    EXPECT_FLOAT_EQ(table[3], 0.0f) << "value 0 is transparent";
    transfer->predefColorMap = SoTransferFunction::NONE;
    table = transfer->rgbaTable();
    EXPECT_FLOAT_EQ(table[4 * 255 + 1], 0.0f);
    EXPECT_FLOAT_EQ(table[4 * 255 + 0], 1.0f);
    // The loop relies on the enumerators from GREY to SEISMIC being consecutive; a map added
    // outside that range would not be tested.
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
    // Voxels half a unit long, the zero beam (voxel 2, 1, 1) centred at the origin: the box runs from
    // -2.5 to 1.5 voxels along x, -1.5 to 0.5 along y and -1.5 to 1.5 along z.
    const SbBox3f box = data->getVolumeSize();
    EXPECT_FLOAT_EQ(box.getMin()[0], -1.25f);
    EXPECT_FLOAT_EQ(box.getMax()[0], 0.75f);
    EXPECT_FLOAT_EQ(box.getMin()[1], -0.75f);
    EXPECT_FLOAT_EQ(box.getMax()[1], 0.25f);
    EXPECT_FLOAT_EQ(box.getMin()[2], -0.75f);
    EXPECT_FLOAT_EQ(box.getMax()[2], 0.75f);
    // The byte at each index equals the index, so the value names the position that was read: (3,
    // 1, 2) gives 23, the last of the 24 bytes.
    EXPECT_EQ(data->getVoxelValue(3, 1, 2), (2 * 2 + 1) * 4 + 3) << "x fastest, then y, then z";
    EXPECT_EQ(data->getVoxelValue(4, 0, 0), 0) << "outside";
    EXPECT_EQ(data->getVoxelValue(-1, 0, 0), 0) << "outside";

    // 4095 fills 12 bits. Declared as 12-bit data it scales to the top byte value, 255; with 0 the
    // full 16-bit range is assumed, and 4095 / 256 truncates to 15.
    std::vector<unsigned short> shorts(8, 4095);
    data->setVolumeData(SbVec3s(2, 2, 2), shorts.data(), SoVolumeData::UNSIGNED_SHORT, 12);
    EXPECT_EQ(data->getVoxelValue(1, 1, 1), 255);
    data->setVolumeData(SbVec3s(2, 2, 2), shorts.data(), SoVolumeData::UNSIGNED_SHORT, 0);
    EXPECT_EQ(data->getVoxelValue(1, 1, 1), 15);
    data->unref();
}

namespace {

// Picks at a pixel of an 80 x 80 view whose orthographic camera looks down -z at the box -1..1.
std::unique_ptr<SoRayPickAction> pickAt(SoNode* content, short x, short y)
{
    // This root is a temporary parent for the camera and the content. The caller must hold its own
    // reference to the content, or releasing the root after a miss would delete the content as
    // well.
    auto* root = new SoSeparator;
    root->ref();
    auto* camera = new SoOrthographicCamera;
    camera->position.setValue(0, 0, 5);
    // A height of 2 over 80 pixels makes a pixel 0.025 units wide, with the centre of pixel n at
    // (n + 0.5) * 0.025 - 1. Pixel 40 therefore looks along 0.0125, just beside the axis.
    camera->height = 2.0f;
    root->addChild(camera);
    root->addChild(content);
    auto pick = std::make_unique<SoRayPickAction>(SbViewportRegion(80, 80));
    pick->setPoint(SbVec2s(x, y));
    pick->apply(root);
    // A picked point's path holds the root for as long as the action keeps the point.
    root->unref();
    return pick;
}

// A pickable volume whose children are, in order, pick style, data, transfer function and
// renderer; the state set by the first three reaches the renderer only because they precede it.
// The tests change voxels after setVolumeData has been given its address, so the vector must not
// be resized. The destructor body releases the nodes before the vector is destroyed.
struct PickScene {
    SoSeparator* root = new SoSeparator;
    SoPickStyle* style = new SoPickStyle;
    SoVolumeData* data = new SoVolumeData;
    std::vector<unsigned char> voxels;
    PickScene(int nx, int ny, int nz) : voxels(std::size_t(nx * ny * nz), 0)
    {
        root->ref();
            root->addChild(style);
        data->setVolumeData(SbVec3s(short(nx), short(ny), short(nz)), voxels.data(), SoVolumeData::UNSIGNED_BYTE);
        root->addChild(data);
        root->addChild(new SoTransferFunction);
        root->addChild(new SoVolumeRender);
    }
    ~PickScene() { root->unref(); }
};

}  // namespace

TEST_F(Nodes, PickGivesTheEntryPointAndTheVoxelsAlongTheRay)
{
    // The box runs from -1.125 to 0.875 along each axis (voxel 4 centred at the origin).
    PickScene scene(8, 8, 8);
    // Voxel column x = 6, y = 6 (object 0.375..0.625): values 10 * z.
    for (int z = 0; z < 8; ++z)
        scene.voxels[std::size_t((z * 8 + 6) * 8 + 6)] = static_cast<unsigned char>(10 * z);
    auto pick = pickAt(scene.root, 55, 55);  // pixel centre (55.5, 55.5): object x = y ~ 0.39
    const SoPickedPoint* point = pick->getPickedPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_NEAR(point->getPoint()[2], 0.875f, 1e-5) << "where the ray enters the box";
    const SoDetail* detail = point->getDetail();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->isOfType(SoVolumeRenderDetail::getClassTypeId()));
    const auto* profile = static_cast<const SoVolumeRenderDetail*>(detail);
    ASSERT_EQ(profile->getProfileDataPos(), 8);
    // The ray comes from +z, so profile index i is voxel z = 7 - i with value 10 * (7 - i). Its
    // centre lies at (7 - i - 4) * 0.25, which is 0.75 for i = 0 and -1.0 for i = 7.
    for (int i = 0; i < 8; ++i) {
        SbVec3s voxel(-1, -1, -1);
        SbVec3f object;
        const unsigned value = profile->getProfileValue(i, voxel, object);
        EXPECT_EQ(voxel, SbVec3s(6, 6, short(7 - i))) << "nearest the eye first, profile voxel " << i;
        EXPECT_EQ(value, unsigned(10 * (7 - i)));
        EXPECT_NEAR(object[0], 0.5f, 1e-5);
        EXPECT_NEAR(object[2], 0.75f - 0.25f * float(i), 1e-5);
    }
    SbVec3s untouched(-1, -1, -1);
    SbVec3f object;
    profile->getProfileValue(7, untouched, object, FALSE);
    EXPECT_EQ(untouched, SbVec3s(-1, -1, -1)) << "without voxel position";
    EXPECT_NEAR(object[2], -1.0f, 1e-5);
    EXPECT_EQ(profile->getProfileValue(8, untouched, object), 0u) << "beyond the profile";
}

TEST_F(Nodes, APickSkipsWhatAClipPlaneCutsAway)
{
    PickScene scene(9, 9, 9);  // voxel 4 at the origin, one voxel 2/9 long
    auto* clip = new SoClipPlane;
    clip->plane = SbPlane(SbVec3f(0, 0, -1), 0.0f);  // keeps z <= 0: the front half is cut away
    // Index 3 is the renderer's place among the four children, so the renderer moves to 4 and is
    // traversed with the plane in force.
    scene.root->insertChild(clip, 3);                 // after the data, before the renderer
    auto pick = pickAt(scene.root, 40, 40);
    const SoPickedPoint* point = pick->getPickedPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_NEAR(point->getPoint()[2], 0.0f, 0.01f) << "the ray starts at the cut";
    const auto* profile = dynamic_cast<const SoVolumeRenderDetail*>(point->getDetail());
    ASSERT_NE(profile, nullptr);
    // Voxel 4 reaches from -1/9 to 1/9, so the cut passes through its middle and it still counts
    // as the first voxel of the profile.
    ASSERT_EQ(profile->getProfileDataPos(), 5) << "the voxels z = 4 .. 0";
    SbVec3s voxel;
    SbVec3f object;
    profile->getProfileValue(0, voxel, object);
    EXPECT_EQ(voxel, SbVec3s(4, 4, 4));

    // A plane that cuts everything away leaves nothing to pick; without it the whole ray is back.
    clip->plane = SbPlane(SbVec3f(0, 0, 1), 2.0f);
    // The plane keeps z >= 2, while the box ends at z = 1. The action is a temporary here, so the
    // point may be compared within the statement but not kept.
    EXPECT_EQ(pickAt(scene.root, 40, 40)->getPickedPoint(), nullptr);
    // The scene held the only reference to the clip plane, so the pointer must not be used after
    // this.
    scene.root->removeChild(clip);
    pick = pickAt(scene.root, 40, 40);
    ASSERT_NE(pick->getPickedPoint(), nullptr);
    EXPECT_EQ(static_cast<const SoVolumeRenderDetail*>(pick->getPickedPoint()->getDetail())->getProfileDataPos(), 9);
}

TEST_F(Nodes, PickMissesOutsideTheBoxAndWhenUnpickable)
{
    PickScene scene(8, 4, 8);  // y from -0.625 to 0.375
    // Pixel 75 looks along y = 0.8875, above the top at 0.375, while pixel 40 at 0.0125 falls
    // inside the box.
    EXPECT_EQ(pickAt(scene.root, 40, 75)->getPickedPoint(), nullptr) << "above the box";
    EXPECT_NE(pickAt(scene.root, 40, 40)->getPickedPoint(), nullptr);
    scene.style->style = SoPickStyle::UNPICKABLE;
    EXPECT_EQ(pickAt(scene.root, 40, 40)->getPickedPoint(), nullptr) << "unpickable";
}
