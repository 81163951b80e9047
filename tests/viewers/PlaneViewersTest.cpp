// The plane views' cameras, the examiner view and the clip-plane manipulator, without drawing.
#include <QWidget>

#include <Inventor/draggers/SoDragger.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <memory>

#include "SoQtForTests.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisSoClipPlaneManip.h"

namespace {

// Checks where the plane view puts and aims its camera, and which handles of the clip-plane
// manipulator are empty, by reading node fields instead of pictures. The fixture builds a view on
// a host widget and gives it an empty scene graph, because the view has no camera until a scene is
// set. The setter tests put the camera at a known place, run a setter and compare position,
// viewing direction and up vector. Teardown deletes the view first, while its host widget and the
// referenced scene still exist.
struct PlaneView : ::testing::Test {
    void SetUp() override
    {
        initSoQtForTests();
        host = std::make_unique<QWidget>();
        view = new AxisPlaneViewer(host.get(), nullptr, TRUE, SoQtViewer::BROWSER);
        scene = new SoSeparator;
        scene->ref();
        view->setSceneGraph(scene);
    }
    void TearDown() override
    {
        delete view;
        scene->unref();
    }
    // Puts the camera at position with focal distance 10 looking down -z.
    void placeCamera(const SbVec3f& position)
    {
        SoCamera* camera = view->getCamera();
        camera->position = position;
        camera->orientation = SbRotation::identity();
        // The focal point is the position plus 10 along -z, so a camera at (1, 2, 13) looks at (1,
        // 2, 3).
        camera->focalDistance = 10.0f;
    }
    SbVec3f direction() const
    {
        // An unrotated Inventor camera looks down -z with +y up, so turning those two vectors by
        // the orientation gives the actual viewing direction here and the up vector in up().
        SbVec3f d;
        view->getCamera()->orientation.getValue().multVec(SbVec3f(0, 0, -1), d);
        return d;
    }
    SbVec3f up() const
    {
        SbVec3f u;
        view->getCamera()->orientation.getValue().multVec(SbVec3f(0, 1, 0), u);
        return u;
    }

    std::unique_ptr<QWidget> host;
    AxisPlaneViewer* view = nullptr;
    SoSeparator* scene = nullptr;
};

// The owner's way: assign the setter, then run it. (A direct member-pointer call in a test body also
// trips GCC 12's vptr sanitizer, which loads the object pointer truncated.)
void aim(AxisPlaneViewer* view, AxisPlaneViewer::CameraSetter setter)
{
    view->setCameraSetter(setter);
    view->runCameraSetter();
}

void expectVector(const SbVec3f& got, const SbVec3f& want, const char* what, const char* setter)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << what << " of " << setter << ", component " << i;
}

struct SetterCase {
    const char* name;
    AxisPlaneViewer::CameraSetter setter;
    SbVec3f position;  // from the focal point (0, 0, 0) at distance 10
    SbVec3f direction;
    SbVec3f up;
};

// Each position is the focal point minus 10 times the direction: looking along (-1, 0, 0) from the
// origin's far side means standing at (10, 0, 0). The cell rows rely on the axes a view has before
// setCellAxes is called.
const SetterCase kCoordinateCellCases[] = {
    {"lookAlongX", &AxisPlaneViewer::lookAlongX, {10, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
    {"lookAlongY", &AxisPlaneViewer::lookAlongY, {0, 10, 0}, {0, -1, 0}, {0, 0, -1}},
    {"lookAlongZ", &AxisPlaneViewer::lookAlongZ, {0, 0, 10}, {0, 0, -1}, {0, 1, 0}},
    // Cell vectors along the coordinate axes: the same directions, up ub for a and ua otherwise.
    {"lookAlongCellA", &AxisPlaneViewer::lookAlongCellA, {10, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
    {"lookAlongCellB", &AxisPlaneViewer::lookAlongCellB, {0, 10, 0}, {0, -1, 0}, {1, 0, 0}},
    {"lookAlongCellC", &AxisPlaneViewer::lookAlongCellC, {0, 0, 10}, {0, 0, -1}, {1, 0, 0}},
};

}  // namespace

TEST_F(PlaneView, SettersAimAlongTheirAxisFromTheFocalPoint)
{
    for (const SetterCase& c : kCoordinateCellCases) {
        // Starting over for each case puts the focal point back at the origin, so no setter builds
        // on the result of the one before.
        placeCamera(SbVec3f(0, 0, 10));
        aim(view, c.setter);
        expectVector(view->getCamera()->position.getValue(), c.position, "position", c.name);
        expectVector(direction(), c.direction, "direction", c.name);
        expectVector(up(), c.up, "up", c.name);
    }
}

TEST_F(PlaneView, AxisSettersKeepAnOffCentreFocalPoint)
{
    // Focal point (1, 2, 3): the axis setters keep it, the cell setters look at the origin.
    placeCamera(SbVec3f(1, 2, 13));
    // The focal point (1, 2, 3) plus 10 along x gives (11, 2, 3); only x moves.
    view->lookAlongX();
    expectVector(view->getCamera()->position.getValue(), SbVec3f(11, 2, 3), "position", "lookAlongX");
    placeCamera(SbVec3f(1, 2, 13));
    view->lookAlongCellA();
    expectVector(view->getCamera()->position.getValue(), SbVec3f(11, 2, 3), "position", "lookAlongCellA");
    // The cell setter arrives at the same position but turns towards the origin, so the expected
    // direction is (-11, -2, -3) divided by its length, not (-1, 0, 0).
    SbVec3f toOrigin = -view->getCamera()->position.getValue();
    toOrigin.normalize();
    expectVector(direction(), toOrigin, "direction", "lookAlongCellA");
}

TEST_F(PlaneView, CellAxesAreNormalisedDirections)
{
    // The lengths must drop out: a has length 5, so its unit vector is (0.6, 0, 0.8) and the
    // camera stands at (6, 0, 8), still 10 from the focal point. The negative c puts the camera on
    // the -z side.
    const double a[3] = {3, 0, 4}, b[3] = {0, 2, 0}, c[3] = {0, 0, -5};
    view->setCellAxes(a, b, c);
    struct Case {
        const char* name;
        AxisPlaneViewer::CameraSetter setter;
        SbVec3f position;
    };
    for (const Case& k : {Case{"a", &AxisPlaneViewer::lookAlongCellA, {6, 0, 8}},
                          Case{"b", &AxisPlaneViewer::lookAlongCellB, {0, 10, 0}},
                          Case{"c", &AxisPlaneViewer::lookAlongCellC, {0, 0, -10}}}) {
        placeCamera(SbVec3f(0, 0, 10));
        aim(view, k.setter);
        expectVector(view->getCamera()->position.getValue(), k.position, "position", k.name);
    }
    // A zero vector has no direction: the axis keeps the last one instead of turning NaN.
    const double zero[3] = {0, 0, 0};
    view->setCellAxes(zero, b, c);
    placeCamera(SbVec3f(0, 0, 10));
    view->lookAlongCellA();
    expectVector(view->getCamera()->position.getValue(), SbVec3f(6, 0, 8), "position", "zero a");
}

TEST_F(PlaneView, NewSceneGraphKeepsTheSetterAndTheOrthographicCamera)
{
    // The setter has to survive the change of scene and be run by it: after setSceneGraph the test
    // reads the new camera without calling runCameraSetter again. The perspective type set in
    // between must not carry over to that camera.
    view->setCameraSetter(&AxisPlaneViewer::lookAlongY);
    view->runCameraSetter();
    view->setCameraType(SoPerspectiveCamera::getClassTypeId());
    SoSeparator* other = new SoSeparator;
    other->ref();
    view->setSceneGraph(other);
    ASSERT_NE(view->getCamera(), nullptr);
    EXPECT_TRUE(view->getCamera()->isOfType(SoOrthographicCamera::getClassTypeId()));
    expectVector(direction(), SbVec3f(0, -1, 0), "direction", "lookAlongY after a new scene");
    expectVector(up(), SbVec3f(0, 0, -1), "up", "lookAlongY after a new scene");
    // The view goes back to the fixture's scene before the test gives up its reference to the
    // other one.
    view->setSceneGraph(scene);
    other->unref();
}

// Without a scene graph there is no camera, and each setter must then return without touching one.
// They are called directly, not assigned, so cameraSetter() still reports the initial lookAlongZ.
TEST(PlaneViewWithoutCamera, SettersDoNothing)
{
    initSoQtForTests();
    QWidget host;
    auto* view = new AxisPlaneViewer(&host, nullptr, TRUE, SoQtViewer::BROWSER);
    ASSERT_EQ(view->getCamera(), nullptr);
    for (const SetterCase& c : kCoordinateCellCases)
        (view->*c.setter)();
    EXPECT_EQ(view->cameraSetter(), &AxisPlaneViewer::lookAlongZ);
    delete view;
}

TEST(ClipPlaneManip, ScalingAndInPlaneTranslationHandlesAreEmpty)
{
    initSoQtForTests();
    auto* manip = new AxisSoClipPlaneManip;
    manip->ref();
    SoDragger* dragger = manip->getDragger();
    ASSERT_NE(dragger, nullptr);
    for (const char* part : {"scaler.scaler", "translator.xzFeedback", "translator.xzTranslator.translator"}) {
        // With FALSE the kit does not create a part that is absent, so a node found here was
        // already put there by the manipulator. An empty separator in a part's place leaves
        // nothing to draw or pick.
        SoNode* node = dragger->getPart(part, FALSE);
        ASSERT_NE(node, nullptr) << part;
        ASSERT_TRUE(node->isOfType(SoSeparator::getClassTypeId())) << part;
        EXPECT_EQ(static_cast<SoSeparator*>(node)->getNumChildren(), 0) << part;
    }
    // The handles that turn the plane and move it along its normal are still there.
    SoNode* rotator = dragger->getPart("rotator", FALSE);
    ASSERT_NE(rotator, nullptr);
    manip->unref();
}
