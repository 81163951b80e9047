// The volume nodes drawn in a real GL context: known volumes through known tables give known
// pixels, read back inside the context right after the volume was drawn.
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <Inventor/Qt/SoQtRenderArea.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoClipPlane.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "SoQtForTests.h"
#include "support/LogRecorder.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"

namespace {

constexpr int kSide = 64;

struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // (x, y) from the bottom left, as GL counts.
    std::array<int, 3> at(int x, int y) const
    {
        const unsigned char* p = rgba.data() + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
        return {p[0], p[1], p[2]};
    }
};

void readPixels(void* closure, SoAction* action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    auto* pixels = static_cast<Pixels*>(closure);
    const SbVec2s size = SoViewportRegionElement::get(action->getState()).getViewportSizePixels();
    pixels->width = size[0];
    pixels->height = size[1];
    pixels->rgba.assign(std::size_t(size[0]) * std::size_t(size[1]) * 4, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size[0], size[1], GL_RGBA, GL_UNSIGNED_BYTE, pixels->rgba.data());
}

// Draws content under an orthographic camera that looks down -z at the box -1..1 and fills the
// square view with it.
Pixels render(SoNode* content)
{
    initSoQtForTests();
    Pixels pixels;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new SoQtRenderArea(&host);
    layout->addWidget(area->getWidget());
    host.resize(kSide, kSide);
    area->setBackgroundColor(SbColor(0, 0, 0));

    SoSeparator* root = new SoSeparator;
    root->ref();
    auto* camera = new SoOrthographicCamera;
    camera->position.setValue(0, 0, 5);
    camera->height = 2.0f;
    camera->nearDistance = 1.0f;
    camera->farDistance = 10.0f;
    root->addChild(camera);
    root->addChild(content);
    auto* reader = new SoCallback;
    reader->setCallback(readPixels, &pixels);
    root->addChild(reader);
    area->setSceneGraph(root);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The GL widget gets its context and size from the events that follow the exposure.
    QTest::qWait(50);
    area->render();
    area->setSceneGraph(nullptr);
    root->unref();
    delete area;
    return pixels;
}

std::vector<float> tableWith(std::initializer_list<std::pair<int, std::array<float, 4>>> entries)
{
    std::vector<float> table(1024, 0.0f);
    for (const auto& [index, rgba] : entries)
        for (int c = 0; c < 4; ++c)
            table[std::size_t(4 * index + c)] = rgba[std::size_t(c)];
    return table;
}

// A volume scene: data, transfer function (RGBA table) and renderer under one separator.
struct VolumeScene {
    bool ready = (initSoQtForTests(), true);
    SoSeparator* root = new SoSeparator;
    SoVolumeData* data = new SoVolumeData;
    SoTransferFunction* transfer = new SoTransferFunction;
    SoVolumeRender* render = new SoVolumeRender;

    VolumeScene(const std::vector<float>& table)
    {
        root->ref();
        data->storageHint = SoVolumeData::TEX3D;
        transfer->predefColorMap = SoTransferFunction::NONE;
        transfer->colorMapType = SoTransferFunction::RGBA;
        transfer->colorMap.setValues(0, int(table.size()), table.data());
        render->numSlicesControl = SoVolumeRender::MANUAL;
        render->numSlices = 250;
        root->addChild(data);
        root->addChild(transfer);
        root->addChild(render);
    }
    ~VolumeScene() { root->unref(); }
};

struct Voxels {
    int nx, ny, nz;
    std::vector<unsigned char> values;
    Voxels(int x, int y, int z, unsigned char fill) : nx(x), ny(y), nz(z), values(std::size_t(x * y * z), fill) {}
    unsigned char& at(int x, int y, int z) { return values[std::size_t((z * ny + y) * nx + x)]; }
};

void expectColour(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance, const char* where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], tolerance) << where << ", component " << c;
}

}  // namespace

TEST(GuiVolumeNodes, OpaqueValueShowsItsTableColourOverTheWholeBox)
{
    Voxels voxels(8, 8, 8, 200);
    VolumeScene scene(tableWith({{200, {1, 0, 0, 1}}}));
    scene.data->setVolumeData(SbVec3s(8, 8, 8), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
    const Pixels pixels = render(scene.root);
    ASSERT_EQ(pixels.width, kSide);
    // The box runs from -1.125 to 0.875 (voxel 4 at the origin): pixels 0 to 59 along each axis.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{32, 32}, {2, 2}, {57, 57}, {2, 57}})
        expectColour(pixels.at(x, y), {255, 0, 0}, 2, "inside the box");
    expectColour(pixels.at(62, 32), {0, 0, 0}, 0, "right of the box");
}

TEST(GuiVolumeNodes, VoxelsLieXFastestThenYThenZ)
{
    // Left half (x < 4) one value, right half another; then the same split along y.
    struct Case {
        const char* name;
        bool splitAlongY;
    };
    for (const Case& c : {Case{"x", false}, Case{"y", true}}) {
        Voxels voxels(8, 8, 8, 200);
        for (int z = 0; z < 8; ++z)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if ((c.splitAlongY ? y : x) < 4)
                        voxels.at(x, y, z) = 50;
        VolumeScene scene(tableWith({{50, {0, 1, 0, 1}}, {200, {1, 0, 0, 1}}}));
        scene.data->setVolumeData(SbVec3s(8, 8, 8), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
        const Pixels pixels = render(scene.root);
        ASSERT_EQ(pixels.width, kSide) << c.name;
        const std::array<int, 2> low = c.splitAlongY ? std::array<int, 2>{32, 12} : std::array<int, 2>{12, 32};
        const std::array<int, 2> high = c.splitAlongY ? std::array<int, 2>{32, 52} : std::array<int, 2>{52, 32};
        expectColour(pixels.at(low[0], low[1]), {0, 255, 0}, 2, c.name);
        expectColour(pixels.at(high[0], high[1]), {255, 0, 0}, 2, c.name);
    }
}

TEST(GuiVolumeNodes, LayersCompositeFrontToBackAlongTheView)
{
    // The camera sits at +z: the half z >= 4 is in front of an opaque green back. A table opacity is
    // a voxel's: the red front, opaque 0.5 from the box's face to the centre of voxel 4 (3.5 voxels;
    // the values between the halves fall on transparent entries), lets (1 - 0.5)^3.5 = 0.088 of
    // the back through, however many samples the ray takes; opacity 0 shows the back, 1 the front.
    struct Case {
        float frontAlpha;
        int slices;
        std::array<int, 3> expected;
        int tolerance;
    };
    const Case cases[] = {
        {0.5f, 250, {232, 23, 0}, 6}, {0.5f, 56, {232, 23, 0}, 6}, {0.0f, 4, {0, 255, 0}, 6},
        {1.0f, 4, {255, 0, 0}, 6},    {1.0f, 250, {255, 0, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "front opacity " << c.frontAlpha << ", " << c.slices << " slices");
        Voxels voxels(8, 8, 8, 50);
        for (int z = 4; z < 8; ++z)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    voxels.at(x, y, z) = 200;
        VolumeScene scene(tableWith({{50, {0, 1, 0, 1}}, {200, {1, 0, 0, c.frontAlpha}}}));
        scene.render->numSlices = c.slices;
        scene.data->setVolumeData(SbVec3s(8, 8, 8), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
        const Pixels pixels = render(scene.root);
        ASSERT_EQ(pixels.width, kSide);
        expectColour(pixels.at(28, 28), c.expected, c.tolerance, "centre");
    }
}

TEST(GuiVolumeNodes, LongestEdgeSpansTwoUnitsAndVoxelsStayCubes)
{
    // 8 x 4 x 8 voxels, a quarter unit each: the box reaches from -0.625 to 0.375 in y (voxel 2 at
    // the origin), so the top and the bottom of the view stay background.
    Voxels voxels(8, 4, 8, 200);
    VolumeScene scene(tableWith({{200, {1, 1, 1, 1}}}));
    scene.data->setVolumeData(SbVec3s(8, 4, 8), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
    const SbBox3f box = scene.data->getVolumeSize();
    EXPECT_FLOAT_EQ(box.getMin()[1], -0.625f);
    EXPECT_FLOAT_EQ(box.getMax()[1], 0.375f);
    EXPECT_FLOAT_EQ(box.getMax()[0] - box.getMin()[0], 2.0f);
    const Pixels pixels = render(scene.root);
    ASSERT_EQ(pixels.width, kSide);
    expectColour(pixels.at(32, 32), {255, 255, 255}, 2, "middle");
    expectColour(pixels.at(32, 4), {0, 0, 0}, 0, "bottom quarter");
    expectColour(pixels.at(32, 59), {0, 0, 0}, 0, "top quarter");
}

TEST(GuiVolumeNodes, PredefinedMapsAndSixteenBitVoxels)
{
    // GREY at full value is white; a 12-bit voxel at its top value is full value too.
    std::vector<unsigned short> wide(8 * 8 * 8, 4095);
    VolumeScene scene(tableWith({}));
    scene.transfer->predefColorMap = SoTransferFunction::GREY;
    scene.data->setVolumeData(SbVec3s(8, 8, 8), wide.data(), SoVolumeData::UNSIGNED_SHORT, 12);
    expectColour(render(scene.root).at(32, 32), {255, 255, 255}, 3, "12-bit top value through GREY");
    // The same voxels read as 16 bits are a sixteenth of full value: dark grey.
    scene.data->setVolumeData(SbVec3s(8, 8, 8), wide.data(), SoVolumeData::UNSIGNED_SHORT, 0);
    const auto dim = render(scene.root).at(32, 32);
    EXPECT_LT(dim[0], 40);
    EXPECT_GT(dim[0], 0);
}

TEST(GuiVolumeNodes, ReplacedVoxelsAreUploadedAgain)
{
    Voxels first(8, 8, 8, 200);
    Voxels second(8, 8, 8, 50);
    VolumeScene scene(tableWith({{50, {0, 1, 0, 1}}, {200, {1, 0, 0, 1}}}));
    scene.data->setVolumeData(SbVec3s(8, 8, 8), first.values.data(), SoVolumeData::UNSIGNED_BYTE);
    expectColour(render(scene.root).at(32, 32), {255, 0, 0}, 2, "first voxels");
    scene.data->setVolumeData(SbVec3s(8, 8, 8), second.values.data(), SoVolumeData::UNSIGNED_BYTE);
    expectColour(render(scene.root).at(32, 32), {0, 255, 0}, 2, "second voxels");
}

TEST(GuiVolumeNodes, VolumeBeyondTheTextureLimitIsNotDrawn)
{
    std::vector<unsigned char> line(5000, 200);
    VolumeScene scene(tableWith({{200, {1, 0, 0, 1}}}));
    scene.data->setVolumeData(SbVec3s(5000, 1, 1), line.data(), SoVolumeData::UNSIGNED_BYTE);
    LogRecorder log;
    testing::internal::CaptureStderr();
    const Pixels pixels = render(scene.root);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(pixels.width, kSide);
    expectColour(pixels.at(32, 32), {0, 0, 0}, 0, "nothing drawn");
    EXPECT_NE(err.find("exceeds the largest 3D texture"), std::string::npos) << err;
    // Also an Error the user sees, logged once the drawing is over: the log's message box must not
    // open inside a redraw.
    QTest::qWait(20);
    EXPECT_TRUE(log.contains("exceeds the largest 3D texture", KRV::Error));
}

TEST(GuiVolumeNodes, ObliqueSliceShowsTheVoxelsInItsPlane)
{
    // Plane z = 0.5 (normal +z) cuts the front half, which is red; the back half is green.
    Voxels voxels(8, 8, 8, 50);
    for (int z = 4; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                voxels.at(x, y, z) = 200;
    struct Case {
        float offset;
        std::array<int, 3> expected;
    };
    initSoQtForTests();
    for (const Case& c : {Case{0.5f, {255, 0, 0}}, Case{-0.5f, {0, 255, 0}}}) {
        SoSeparator* root = new SoSeparator;
        root->ref();
        auto* data = new SoVolumeData;
        data->setVolumeData(SbVec3s(8, 8, 8), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
        auto* transfer = new SoTransferFunction;
        const std::vector<float> table = tableWith({{50, {0, 1, 0, 1}}, {200, {1, 0, 0, 1}}});
        transfer->predefColorMap = SoTransferFunction::NONE;
        transfer->colorMap.setValues(0, int(table.size()), table.data());
        auto* slice = new SoObliqueSlice;
        slice->plane = SbPlane(SbVec3f(0, 0, 1), c.offset);
        root->addChild(data);
        root->addChild(transfer);
        root->addChild(slice);
        expectColour(render(root).at(32, 32), c.expected, 2, "slice");
        root->unref();
    }
}

// A value between two table entries draws the nearest entry's colour, in the volume and in the
// slice: 16-bit voxels at k + 0.4 and k + 0.6 of the 8-bit scale, with entry k red and k + 1 green.
TEST(GuiVolumeNodes, AValueBetweenTwoEntriesDrawsTheNearestOne)
{
    const int k = 100;
    struct Case {
        unsigned short voxel;  // 257 x (k + fraction): the 16-bit value the 8-bit scale reads as such
        std::array<int, 3> expected;
        const char* what;
    };
    const Case cases[] = {
        {static_cast<unsigned short>(257 * k + 103), {255, 0, 0}, "k + 0.4: entry k"},
        {static_cast<unsigned short>(257 * k + 154), {0, 255, 0}, "k + 0.6: entry k + 1"},
    };
    const std::vector<float> table = tableWith({{k, {1, 0, 0, 1}}, {k + 1, {0, 1, 0, 1}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned short> voxels(9 * 9 * 9, c.voxel);
        VolumeScene scene(table);
        scene.data->setVolumeData(SbVec3s(9, 9, 9), voxels.data(), SoVolumeData::UNSIGNED_SHORT, 16);
        expectColour(render(scene.root).at(32, 32), c.expected, 2, "volume");

        SoSeparator* root = new SoSeparator;
        root->ref();
        root->addChild(scene.data);
        root->addChild(scene.transfer);
        auto* slice = new SoObliqueSlice;
        slice->plane = SbPlane(SbVec3f(0, 0, 1), 0.0f);
        root->addChild(slice);
        expectColour(render(root).at(32, 32), c.expected, 2, "slice");
        root->unref();
    }
}

// The clip plane before the renderer cuts the volume: what lies on its far side is not drawn, the
// rest as before, and without it the whole volume is back.
TEST(GuiVolumeNodes, AClipPlaneCutsAwayItsFarSide)
{
    // 9 x 9 x 9 (voxel 4 at the origin): the front half z > 0 red, the rest green, all opaque.
    Voxels voxels(9, 9, 9, 50);
    for (int z = 5; z < 9; ++z)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                voxels.at(x, y, z) = 200;
    VolumeScene scene(tableWith({{50, {0, 1, 0, 1}}, {200, {1, 0, 0, 1}}}));
    scene.data->setVolumeData(SbVec3s(9, 9, 9), voxels.values.data(), SoVolumeData::UNSIGNED_BYTE);
    auto* clip = new SoClipPlane;
    scene.root->insertChild(clip, 2);  // as the window puts its manipulator: before the renderer

    struct Case {
        SbPlane plane;  // keeps n . p >= d
        std::array<int, 3> left, right;
        const char* what;
    };
    const Case cases[] = {
        {SbPlane(SbVec3f(0, 0, -1), -0.2f), {0, 255, 0}, {0, 255, 0}, "z <= 0.2 kept: the red front is gone"},
        {SbPlane(SbVec3f(-1, 0, 0), 0.0f), {255, 0, 0}, {0, 0, 0}, "x <= 0 kept: the right half is empty"},
        {SbPlane(SbVec3f(1, 0, 0), 0.0f), {0, 0, 0}, {255, 0, 0}, "x >= 0 kept: the left half is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clip->plane = c.plane;
        const Pixels pixels = render(scene.root);
        ASSERT_EQ(pixels.width, kSide);
        expectColour(pixels.at(16, 32), c.left, 2, "left");
        expectColour(pixels.at(48, 32), c.right, 2, "right");
    }
    scene.root->removeChild(clip);
    const Pixels whole = render(scene.root);
    expectColour(whole.at(16, 32), {255, 0, 0}, 2, "without the plane, left");
    expectColour(whole.at(48, 32), {255, 0, 0}, 2, "without the plane, right");
}
