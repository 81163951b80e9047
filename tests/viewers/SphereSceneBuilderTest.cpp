// The test scenes: the sphere lattice, the spheres at reflections, the scene around them, and the
// rating of a frame buffer by its non-black pixels.
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTranslation.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "krvcore/data/ReflexVector.h"
#include "viewers/Simple3DSceneViewer.h"
#include "viewers/SphereSceneBuilder.h"

namespace {

// Checks the sphere scenes by their node structure and by where Coin's traversal places each
// sphere, and the overlap rating on small hand-made pixel buffers. A scene is built inside a
// holder that sets up Coin first and keeps a reference, then a callback action walks it and
// collects centres and sizes in traversal order. What the ellipsoid scene prints while it is built
// is caught by a console capture, which therefore has to start before the scene does.
struct SphereConsole {
    SphereConsole() { testing::internal::CaptureStdout(); }
    // The capture can be ended only once, so the first call ends it and keeps the text for later
    // calls. The destructor goes through here too, which gives stdout back when a failed assertion
    // leaves the test early.
    std::string text() { return done ? captured : (done = true, captured = testing::internal::GetCapturedStdout()); }
    ~SphereConsole() { text(); }
    bool done = false;
    std::string captured;
};

// Builds a scene once Coin is set up, holds it for one test and releases it.
struct Scene {
    // The builder comes as a function, not as a finished node, because nodes may be created only
    // after SoDB::init(). The reference taken here keeps the root alive while actions are applied
    // to it.
    explicit Scene(const std::function<SoSeparator*()>& build)
    {
        SoDB::init();
        root = build();
        root->ref();
    }
    ~Scene() { root->unref(); }
    SoSeparator* root;
};

// Where each sphere of the scene lands, and its scale, as Coin traverses it.
struct PlacedSphere {
    SbVec3f centre;
    // Lengths of the transformed unit vectors, one for each axis. The sphere node's own radius
    // field is not multiplied in, so these are true radii only where that field is 1.
    SbVec3f radii;
};
std::vector<PlacedSphere> spheresOf(SoNode* root)
{
    std::vector<PlacedSphere> spheres;
    SoCallbackAction action;
    // The callback must be a plain function pointer, so the lambda captures nothing and gets the
    // result vector through the data pointer.
    action.addPreCallback(
        SoSphere::getClassTypeId(),
        [](void* data, SoCallbackAction* a, const SoNode*) {
            // The model matrix holds the transforms accumulated down to this sphere. Taking the
            // transformed origin away from each transformed unit vector removes the translation
            // and leaves the scale along that axis.
            const SbMatrix& m = a->getModelMatrix();
            SbVec3f centre, edgeX, edgeY, edgeZ;
            m.multVecMatrix(SbVec3f(0, 0, 0), centre);
            m.multVecMatrix(SbVec3f(1, 0, 0), edgeX);
            m.multVecMatrix(SbVec3f(0, 1, 0), edgeY);
            m.multVecMatrix(SbVec3f(0, 0, 1), edgeZ);
            static_cast<std::vector<PlacedSphere>*>(data)->push_back(
                {centre, SbVec3f((edgeX - centre).length(), (edgeY - centre).length(), (edgeZ - centre).length())});
            return SoCallbackAction::CONTINUE;
        },
        &spheres);
    action.apply(root);
    return spheres;
}

ReflexVector reflectionVectorAt(const std::vector<std::array<double, 3>>& centres)
{
    ReflexVector list;
    for (const auto& c : centres)
        list.push_back(new Reflex(c[0], c[1], c[2]));
    return list;
}

}  // namespace

// Without reflections the scene falls back to a lattice of 6 x 6 x 6 = 216 spheres. It starts at
// -6 * 5 / 2 = -15 and its last sphere is at -15 + 5 * 5 = 10, so it is not centred on the origin.
TEST(SphereScenes, TheDefaultLatticeHas216SpheresFromMinus15To10)
{
    Scene scene([&] { return SphereSceneBuilder::createScene(nullptr, 0); });
    ASSERT_EQ(scene.root->getNumChildren(), 3);
    auto* hints = dynamic_cast<SoShapeHints*>(scene.root->getChild(0));
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->vertexOrdering.getValue(), SoShapeHints::COUNTERCLOCKWISE);
    EXPECT_EQ(hints->shapeType.getValue(), SoShapeHints::SOLID);
    auto* material = dynamic_cast<SoMaterial*>(scene.root->getChild(1));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->diffuseColor[0], SbColor(1.0f, 1.0f, 0.5f));

    const auto spheres = spheresOf(scene.root);
    ASSERT_EQ(spheres.size(), 216u);
    std::set<std::array<int, 3>> centres;
    for (const PlacedSphere& s : spheres) {
        std::array<int, 3> c{};
        for (int axis = 0; axis < 3; ++axis) {
            // Whole numbers make the centres comparable in a set; the check below ensures that
            // rounding did not hide an offset.
            c[std::size_t(axis)] = int(std::lround(s.centre[axis]));
            EXPECT_NEAR(s.centre[axis], c[std::size_t(axis)], 1e-4);
            EXPECT_NEAR(s.radii[axis], 1.0f, 1e-5);
        }
        centres.insert(c);
    }
    std::set<std::array<int, 3>> expected;
    for (int z = -15; z <= 10; z += 5)
        for (int y = -15; y <= 10; y += 5)
            for (int x = -15; x <= 10; x += 5)
                expected.insert({x, y, z});
    // A set drops duplicates, so together with the count of 216 this equality means that each
    // lattice point holds exactly one sphere.
    EXPECT_EQ(centres, expected);
}

TEST(SphereScenes, LatticesOfOtherSizes)
{
    const struct {
        float spacing, radius;
        int n;
    } cases[] = {{2.0f, 0.5f, 3}, {10.0f, 3.0f, 1}, {1.0f, 1.0f, 0}};
    for (const auto& c : cases) {
        Scene scene([&] { return SphereSceneBuilder::createSphereLattice(c.spacing, c.radius, c.n); });
        const auto spheres = spheresOf(scene.root);
        ASSERT_EQ(spheres.size(), std::size_t(c.n * c.n * c.n)) << c.n;
        std::map<float, int> perX;
        for (const PlacedSphere& s : spheres) {
            EXPECT_NEAR(s.radii[0], c.radius, 1e-5);
            // Rounding to thousandths gives spheres of one lattice plane the same key. Below, an x
            // where no sphere lies reads as a count of 0 and fails the comparison.
            perX[std::round(s.centre[0] * 1000) / 1000]++;
        }
        for (int k = 0; k < c.n; ++k)
            EXPECT_EQ(perX[-c.n * c.spacing / 2 + k * c.spacing], c.n * c.n) << c.n << " k" << k;
    }
}

TEST(SphereScenes, OneSphereAtEachReflectionInListOrder)
{
    ReflexVector reflections = reflectionVectorAt({{1.5, -2.0, 30.0}, {100.0, 0.25, -7.0}});
    Scene scene([&] { return SphereSceneBuilder::createReflexSpheres(&reflections, false); });
    ASSERT_EQ(scene.root->getNumChildren(), 2);
    for (int k = 0; k < 2; ++k) {
        // Each sphere needs a separator of its own: without it the translations would add up, and
        // the second sphere would land at (101.5, -1.75, 23).
        auto* place = dynamic_cast<SoSeparator*>(scene.root->getChild(k));
        ASSERT_TRUE(place);
        ASSERT_EQ(place->getNumChildren(), 3);
        auto* translation = dynamic_cast<SoTranslation*>(place->getChild(0));
        ASSERT_TRUE(translation);
        const Reflex* r = reflections[std::size_t(k)];
        // The coordinates chosen have exact float values, so they can be compared without a
        // tolerance.
        EXPECT_EQ(translation->translation.getValue(),
                  SbVec3f(float(r->getCenterInX()), float(r->getCenterInY()), float(r->getCenterInZ())));
        auto* scale = dynamic_cast<SoScale*>(place->getChild(1));
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->scaleFactor.getValue(), SbVec3f(1, 1, 1));
        auto* sphere = dynamic_cast<SoSphere*>(place->getChild(2));
        ASSERT_TRUE(sphere);
        EXPECT_EQ(sphere->radius.getValue(), 1.0f);
    }

    // The scene puts them after the shape hints and the material.
    Scene whole([&] { return SphereSceneBuilder::createScene(&reflections, 0); });
    ASSERT_EQ(whole.root->getNumChildren(), 3);
    auto* spheres = dynamic_cast<SoSeparator*>(whole.root->getChild(2));
    ASSERT_TRUE(spheres);
    EXPECT_EQ(spheres->getNumChildren(), 2);
    const auto placed = spheresOf(whole.root);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].centre, SbVec3f(100.0f, 0.25f, -7.0f));

    // An empty list gives a root without children, not the default lattice that a null list gives
    // createScene.
    ReflexVector none;
    Scene empty([&] { return SphereSceneBuilder::createReflexSpheres(&none, false); });
    EXPECT_EQ(empty.root->getNumChildren(), 0);
}

TEST(SphereScenes, EllipsoidsCarryAMatrixOfTheirSemiAxes)
{
    ReflexVector reflections = reflectionVectorAt({{4, 5, 6}, {7, 8, 9}});
    // Declared before the scene because the semi-axes are printed during the build, one line for
    // each reflection.
    SphereConsole out;
    Scene scene([&] { return SphereSceneBuilder::createScene(&reflections, 1); });
    EXPECT_EQ(out.text(), "       1 1 1 \n       1 1 1 \n");
    auto* spheres = dynamic_cast<SoSeparator*>(scene.root->getChild(2));
    ASSERT_TRUE(spheres);
    for (int k = 0; k < 2; ++k) {
        auto* place = dynamic_cast<SoSeparator*>(spheres->getChild(k));
        ASSERT_TRUE(place);
        // In this mode a matrix takes the place of the scale node, again after the translation.
        // Reflections given only a centre have semi-axes 1 1 1, so the matrix is exactly the
        // identity.
        auto* axes = dynamic_cast<SoMatrixTransform*>(place->getChild(1));
        ASSERT_TRUE(axes);
        EXPECT_TRUE(axes->matrix.getValue().equals(SbMatrix::identity(), 0.0f));
    }
    const auto placed = spheresOf(scene.root);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].centre, SbVec3f(4, 5, 6));
    EXPECT_EQ(placed[0].radii, SbVec3f(1, 1, 1));
}

TEST(OverlapRating, SharesOfNonBlackPixelsIgnoreAlpha)
{
    // Four bytes make a pixel, with alpha last. One non-zero colour byte is enough to count it:
    // the third case has one green, one blue and one black pixel, hence 2/3. With no pixels the
    // rate must be 0, not the NaN of 0 / 0.
    const struct {
        const char* what;
        std::vector<unsigned char> pixels;
        int width, height;
        float rate;
    } cases[] = {
        {"all black, alpha set", {0, 0, 0, 255, 0, 0, 0, 255}, 2, 1, 0.0f},
        {"one red of four", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 2, 0.25f},
        {"green and blue", {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 3, 1, 2.0f / 3.0f},
        {"the fill value", std::vector<unsigned char>(4 * 6, 5), 3, 2, 1.0f},
        {"no pixels", {}, 0, 0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Simple3DGrabViewer::rateNonBlack(c.width, c.height, 4, c.pixels.data()), c.rate) << c.what;
}
