// The 3D viewer widget's cell display (cell 0, cell 1, multi-cell copies, axis arrows) and its
// cell keys, without drawing (the views exist but are never shown).
#include <QCoreApplication>
#include <QKeyEvent>

#include <Inventor/SbRotation.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoPickStyle.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/nodes/SoTranslation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gui_support/CameraDirection.h"
#include "SoQtForTests.h"
#include "support/SmallVolume.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisViewerWidget.h"

namespace {

// Checks one component at a time against an absolute tolerance and goes on after a mismatch, so a
// wrong vector reports each component that is off. The default of 1e-5 suits plain float
// arithmetic; callers pass 1e-4 where the value has been through a camera rotation.
void expectVec(const SbVec3f& actual, const SbVec3f& expected, const std::string& what, float tolerance = 1e-5f)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << ", component " << k;
}

// The camera node holds a position, an orientation and a focal distance but not the focal point
// itself, so it is worked out by going the focal distance from the position along the view
// direction. The sum is right only while that direction has unit length.
SbVec3f focalPoint(const SoCamera* camera)
{
    return camera->position.getValue() + camera->focalDistance.getValue() * cameraViewDirection(camera);
}

// The type is asserted before the cast, so a node of another type ends this helper instead of
// being read as a pick style. The caller still runs on, because a gtest ASSERT returns from the
// enclosing function only.
void expectUnpickable(SoNode* node)
{
    ASSERT_TRUE(node->isOfType(SoPickStyle::getClassTypeId()));
    EXPECT_EQ(static_cast<SoPickStyle*>(node)->style.getValue(), SoPickStyle::UNPICKABLE);
}

// Holds copies of the field values, not a pointer to the camera, so a state taken before an action
// can still be compared after the camera has moved.
struct CameraState {
    SbVec3f position;
    SbRotation orientation;
};

CameraState stateOf(const SoCamera* camera)
{
    return {camera->position.getValue(), camera->orientation.getValue()};
}

// The cell edges as drawn: the scale, the colour, the corner points and the 36 indices.
struct CellEdges {
    // One number is enough for the scale because edgesOf checks that the three components of the
    // transform are equal.
    float scale = 0;
    SbColor colour;
    std::vector<SbVec3f> corners;
    std::vector<int> indices;
};

// Reads the content by child position: pick style, transform, colour, corner points, line set. It
// uses EXPECT throughout because gtest's ASSERT cannot be used in a function that returns a value.
// With a wrong child count it returns empty edges, so a test that asserts eight corners stops
// there as well.
CellEdges edgesOf(SoSeparator* content)
{
    CellEdges edges;
    // First an unpickable style, so that voxel picks go through the cell to the volume.
    EXPECT_EQ(content->getNumChildren(), 5);
    if (content->getNumChildren() != 5)
        return edges;
    expectUnpickable(content->getChild(0));
    EXPECT_TRUE(content->getChild(1)->isOfType(SoTransform::getClassTypeId()));
    EXPECT_TRUE(content->getChild(2)->isOfType(SoBaseColor::getClassTypeId()));
    EXPECT_TRUE(content->getChild(3)->isOfType(SoCoordinate3::getClassTypeId()));
    EXPECT_TRUE(content->getChild(4)->isOfType(SoIndexedLineSet::getClassTypeId()));
    // The comparison is exact, since a uniform scale puts the same float into all three
    // components. An uneven scale would distort the cell against the volume.
    const SbVec3f scale = static_cast<SoTransform*>(content->getChild(1))->scaleFactor.getValue();
    EXPECT_EQ(scale[0], scale[1]);
    EXPECT_EQ(scale[0], scale[2]);
    edges.scale = scale[0];
    edges.colour = static_cast<SoBaseColor*>(content->getChild(2))->rgb[0];
    const SoMFVec3f& points = static_cast<SoCoordinate3*>(content->getChild(3))->point;
    for (int i = 0; i < points.getNum(); ++i)
        edges.corners.push_back(points[i]);
    // The -1 that ends each line is copied too. Twelve edges with two corner numbers and one -1
    // each give the 36 entries.
    const SoMFInt32& index = static_cast<SoIndexedLineSet*>(content->getChild(4))->coordIndex;
    for (int i = 0; i < index.getNum(); ++i)
        edges.indices.push_back(index[i]);
    return edges;
}

// The voxel-unit origins of the cell copies of the multi-cell content, with the number of times
// each is drawn; every copy must draw the given cell 0 content.
std::map<std::tuple<long, long, long>, int> copyOrigins(SoSeparator* multi, SoNode* cell0Content, float s)
{
    // Keyed by rounded voxel positions, so a copy drawn twice at one place raises a count instead
    // of adding a key. Cell vectors with whole-number components are needed for the keys to be
    // exact.
    std::map<std::tuple<long, long, long>, int> origins;
    // Translations that are direct children of the multi-cell separator add up during traversal,
    // so the running sum is what applies to the octant that follows. The translation inside a copy
    // is confined by that copy's own separator and must not be added to this sum.
    SbVec3f offset(0, 0, 0);
    for (int i = 0; i < multi->getNumChildren(); ++i) {
        SoNode* child = multi->getChild(i);
        if (child->isOfType(SoTranslation::getClassTypeId())) {
            offset += static_cast<SoTranslation*>(child)->translation.getValue();
            continue;
        }
        auto* octant = static_cast<SoGroup*>(child);
        for (int j = 0; j < octant->getNumChildren(); ++j) {
            auto* copy = static_cast<SoSeparator*>(octant->getChild(j));
            EXPECT_EQ(copy->getNumChildren(), 2);
            // Compares the pointers: the copies must refer to the very node that draws cell 0, not
            // to an equal duplicate, or a later change of cell 0 could leave them behind.
            EXPECT_EQ(copy->getChild(1), cell0Content) << "every copy shares the current cell 0 content";
            // Translations are in scene units and are divided by the voxel length to get voxels.
            // With s = 0.05 a total shift of -1.5 becomes -30, three cells back along a vector of
            // 10. Rounding then takes away the float error.
            const SbVec3f at = (offset + static_cast<SoTranslation*>(copy->getChild(0))->translation.getValue()) / s;
            ++origins[{std::lround(at[0]), std::lround(at[1]), std::lround(at[2])}];
        }
    }
    return origins;
}

// Gives each test its own widget inside a host that is never shown. A test calls showVolume before
// it relies on the voxel scale, then sets cells and reads the resulting scene graph back.
struct ViewerCell : ::testing::Test {
    void SetUp() override
    {
        // SoQt has to be initialised before the widget below creates its viewers and nodes.
        initSoQtForTests();
        host = std::make_unique<QWidget>();
        widget = new AxisViewerWidget(1.25, host.get());
    }
    // A 40-voxel cube: one voxel is 1/20 scene units long.
    void showVolume()
    {
        volume = std::make_unique<SmallVolume>(40, 40, 40);
        widget->updateView(*volume->get());
    }
    // Widens the vectors into the double arrays that updateCell takes. The step from float to
    // double is exact, so it adds no error of its own to the values the tests read back through
    // cellVector.
    void setCell(int number, SbVec3f a, SbVec3f b, SbVec3f c)
    {
        double va[3] = {a[0], a[1], a[2]}, vb[3] = {b[0], b[1], b[2]}, vc[3] = {c[0], c[1], c[2]};
        widget->updateCell(number, va, vb, vc);
    }
    SbVec3f cellVector(int cell, int axis) const
    {
        const double* v = widget->cellVector(cell, axis);
        return SbVec3f(float(v[0]), float(v[1]), float(v[2]));
    }
    SoCamera* camera() const { return widget->examinerView()->getCamera(); }
    // Hands the key straight to the widget's event filter, with the examiner's GL widget as the
    // watched object. That is the route a real key press takes, but it needs neither keyboard
    // focus nor a visible window nor a running event loop.
    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        widget->eventFilter(widget->examinerView()->getGLWidget(), &event);
    }

    std::unique_ptr<QWidget> host;
    AxisViewerWidget* widget = nullptr;  // owned by host
    std::unique_ptr<SmallVolume> volume;
};

}  // namespace

TEST_F(ViewerCell, CellsAreDrawnFromTheirBaseVectorsScaledToTheVolume)
{
    showVolume();
    const float s = 2.0f / 40.0f;
    const SbVec3f a(10, 1, 0), b(-2, 12, 3), c(0.5f, -1, 20);
    setCell(0, a, b, c);
    // Cell 1 gets a doubled and c reversed, so the two cells differ in length and in direction and
    // content built from the wrong cell cannot pass.
    setCell(1, 2.0f * a, b, -1.0f * c);

    // Pairs of corner numbers, each closed by -1. Corner 0 starts the three edges along a, b and
    // c; 1, 4 runs from a to a + b and so is a copy of b; the last three edges meet in corner 7,
    // the one opposite the origin.
    const std::vector<int> edgeIndices = {0, 1, -1, 0, 2, -1, 0, 3, -1, 1, 4, -1, 1, 6, -1, 2, 4, -1,
                                          2, 5, -1, 3, 5, -1, 3, 6, -1, 4, 7, -1, 5, 7, -1, 6, 7, -1};
    struct Case {
        int part;
        SbColor colour;
        SbVec3f a, b, c;
    };
    const Case cases[] = {{0, {1, 1, 0}, a, b, c}, {1, {1, 0, 1}, 2.0f * a, b, -1.0f * c}};
    for (const Case& k : cases) {
        SCOPED_TRACE("cell " + std::to_string(k.part));
        const CellEdges edges = edgesOf(widget->cellContentSeparator(k.part));
        EXPECT_FLOAT_EQ(edges.scale, s);
        EXPECT_EQ(edges.colour, k.colour);
        // The order must fit the indices above: 4 is a + b, 5 is b + c, 6 is a + c. For cell 0
        // corner 4 is (10, 1, 0) + (-2, 12, 3) = (8, 13, 3). Swapping two of these points would
        // keep the same corners but draw face diagonals instead of edges.
        const SbVec3f expected[8] = {SbVec3f(0, 0, 0), k.a,       k.b,       k.c, k.a + k.b,
                                     k.b + k.c,        k.a + k.c, k.a + k.b + k.c};
        // Asserted, since the loop below indexes eight corners and would read past the end of a
        // shorter vector.
        ASSERT_EQ(edges.corners.size(), 8u);
        for (int i = 0; i < 8; ++i)
            expectVec(edges.corners[std::size_t(i)], expected[i], "corner " + std::to_string(i));
        EXPECT_EQ(edges.indices, edgeIndices);
    }
    // Any cell number but 0 is cell 1, and leaves cell 0 and the plane views alone.
    setCell(7, SbVec3f(1, 2, 3), SbVec3f(4, 5, 6), SbVec3f(7, 8, 10));
    expectVec(cellVector(1, 2), SbVec3f(7, 8, 10), "cell 1 vector c");
    expectVec(cellVector(0, 0), a, "cell 0 vector a");
}

TEST_F(ViewerCell, AxisArrowsRunToTwiceTheVectorsWithTheConeOnTheirEnds)
{
    showVolume();
    // a along x, b along -y (the cone axis turned half round), c a general direction.
    const SbVec3f a(30, 0, 0), b(0, -25, 0), c(3, 4, 12);
    setCell(0, a, b, c);
    SoSeparator* axes = widget->cellContentSeparator(3);
    // The pick style and the scale come first and so act on the three arrows, which are children 2
    // to 4 in the order a, b, c.
    ASSERT_EQ(axes->getNumChildren(), 5);
    expectUnpickable(axes->getChild(0));
    ASSERT_TRUE(axes->getChild(1)->isOfType(SoTransform::getClassTypeId()));
    EXPECT_FLOAT_EQ(static_cast<SoTransform*>(axes->getChild(1))->scaleFactor.getValue()[0], 2.0f / 40.0f);

    const SbColor colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const SbVec3f vectors[3] = {a, b, c};
    // Null during the first pass, so the comparison starts with the second arrow. Each arrow is
    // compared with the one before it, which proves that all three hold the same node.
    SoNode* sharedCone = nullptr;
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        auto* arrow = static_cast<SoSeparator*>(axes->getChild(axis + 2));
        EXPECT_EQ(arrow, widget->axisSeparator(axis));
        ASSERT_EQ(arrow->getNumChildren(), 5);
        EXPECT_EQ(static_cast<SoBaseColor*>(arrow->getChild(0))->rgb[0], colours[axis]);
        const SoMFVec3f& line = static_cast<SoCoordinate3*>(arrow->getChild(1))->point;
        ASSERT_EQ(line.getNum(), 2);
        expectVec(line[0], SbVec3f(0, 0, 0), "line start");
        // Points are in voxel units, as the scale sits above the arrows: a = (30, 0, 0) ends at
        // (60, 0, 0), which is 3 scene units from the origin.
        expectVec(line[1], 2.0f * vectors[axis], "line end");
        EXPECT_EQ(static_cast<SoLineSet*>(arrow->getChild(2))->numVertices[0], 2);
        auto* place = static_cast<SoTransform*>(arrow->getChild(3));
        expectVec(place->translation.getValue(), 2.0f * vectors[axis], "cone centre");
        SbVec3f coneAxis;
        // An SoCone points along +y in its own space, so turning (0, 1, 0) by the rotation shows
        // where the drawn cone points. For c = (3, 4, 12), of length 13, that must be (3/13, 4/13,
        // 12/13).
        place->rotation.getValue().multVec(SbVec3f(0, 1, 0), coneAxis);
        SbVec3f direction = vectors[axis];
        direction.normalize();
        expectVec(coneAxis, direction, "cone axis along the vector");
        ASSERT_TRUE(arrow->getChild(4)->isOfType(SoCone::getClassTypeId()));
        auto* cone = static_cast<SoCone*>(arrow->getChild(4));
        // The cone is sized in voxels as well. Under the scale of 0.05 it comes out with a radius
        // of 0.075 and a height of 0.2 scene units, so it looks smaller in a larger volume.
        EXPECT_FLOAT_EQ(cone->bottomRadius.getValue(), 1.5f);
        EXPECT_FLOAT_EQ(cone->height.getValue(), 4.0f);
        if (sharedCone) {
            EXPECT_EQ(cone, sharedCone) << "one cone serves all three arrows";
        }
        sharedCone = cone;
    }

    // A zero vector draws a point-long line and an unturned cone, never NaN.
    setCell(0, SbVec3f(0, 0, 0), b, c);
    // Looked up again after setCell, because a new cell brings new content and the arrow read in
    // the loop above may no longer be the current one.
    auto* place = static_cast<SoTransform*>(widget->axisSeparator(0)->getChild(3));
    float q0, q1, q2, q3;
    place->rotation.getValue().getValue(q0, q1, q2, q3);
    EXPECT_FALSE(std::isnan(q0) || std::isnan(q1) || std::isnan(q2) || std::isnan(q3));
}

TEST_F(ViewerCell, ShowFlagsPutTheCurrentContentIntoItsSwitchOnce)
{
    showVolume();
    // Start: cell 0 and the axes shown, cell 1 and the multi-cell not.
    const bool initial[4] = {true, false, false, true};
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(widget->cellPartShown(part), initial[part]) << "part " << part;
        EXPECT_EQ(widget->cellSwitchSeparator(part)->getNumChildren(), initial[part] ? 1 : 0) << "part " << part;
    }
    // Through function objects: GCC 12's vptr check misreads a member-pointer call in a test body.
    const std::function<void(AxisViewerWidget*, bool)> show[4] = {
        &AxisViewerWidget::showCell, &AxisViewerWidget::showCell2, &AxisViewerWidget::showMultiCell,
        &AxisViewerWidget::showCellCoordSystem};
    for (int part = 0; part < 4; ++part) {
        SCOPED_TRACE("part " + std::to_string(part));
        SoSeparator* switchSeparator = widget->cellSwitchSeparator(part);
        // The second true would reveal a content inserted twice, and the false that it is really
        // taken out. The closing true leaves the part shown, which the replacement check below and
        // the final check of all parts build on.
        for (bool on : {true, true, false, true}) {
            show[part](widget, on);
            ASSERT_EQ(switchSeparator->getNumChildren(), on ? 1 : 0);
            if (on) {
                EXPECT_EQ(switchSeparator->getChild(0), widget->cellContentSeparator(part));
            }
        }
        // A new cell replaces the content; the shown switch holds the new one.
        SoSeparator* before = widget->cellContentSeparator(part);
        // Changing cell 0 is expected to renew the content of every part, that of cell 1 included,
        // which is why one call serves all four passes. The third vector grows from 22 to 25, so
        // each pass sets a different cell.
        setCell(0, SbVec3f(20, 0, 0), SbVec3f(0, 21, 0), SbVec3f(0, 0, 22 + part));
        EXPECT_NE(widget->cellContentSeparator(part), before);
        ASSERT_EQ(switchSeparator->getNumChildren(), 1);
        EXPECT_EQ(switchSeparator->getChild(0), widget->cellContentSeparator(part));
    }
    // The switches sit in the scene, and a new volume build keeps what is shown.
    SoSeparator* root = widget->rootSeparator();
    // findChild gives -1 for a node that is not a direct child, so any index from 0 up means the
    // switch hangs in the root.
    for (int part = 0; part < 4; ++part)
        EXPECT_GE(root->findChild(widget->cellSwitchSeparator(part)), 0) << "part " << part;
    // With cell 1 off and the rest on, the flags differ from those at the start, so a rebuild that
    // fell back to the defaults would be noticed.
    widget->showCell2(false);
    widget->updateView(*volume->get());
    const bool after[4] = {true, false, true, true};
    for (int part = 0; part < 4; ++part)
        EXPECT_EQ(widget->cellSwitchSeparator(part)->getNumChildren(), after[part] ? 1 : 0) << "part " << part;
}

TEST_F(ViewerCell, MultiCellCopiesRunFromMinusNToNMinusOneAlongEachAxis)
{
    showVolume();
    const float s = 2.0f / 40.0f;
    // Each vector lies on its own axis with its own power of ten, so a copy's origin tells its
    // three cell numbers directly: (-20, 100, 0) is the copy -2, 1, 0.
    setCell(0, SbVec3f(10, 0, 0), SbVec3f(0, 100, 0), SbVec3f(0, 0, 1000));
    struct Case {
        int nA, nB, nC;
    };
    // Default 3 x 3 x 3 gives 216 cells; the dialog's smallest and largest counts; unequal counts.
    for (const Case& k : {Case{3, 3, 3}, Case{1, 1, 1}, Case{15, 15, 15}, Case{2, 1, 3}}) {
        SCOPED_TRACE(std::to_string(k.nA) + " x " + std::to_string(k.nB) + " x " + std::to_string(k.nC));
        // The default counts are left unconfigured, so the first case tests what the widget starts
        // with. It has to stay first, because later cases change the counts.
        if (k.nA != 3 || k.nB != 3 || k.nC != 3)
            widget->configMultiCell(k.nA, k.nB, k.nC);
        EXPECT_EQ(widget->multiCellCount(0), k.nA);
        EXPECT_EQ(widget->multiCellCount(2), k.nC);
        const auto origins = copyOrigins(widget->cellContentSeparator(2), widget->cellContentSeparator(0), s);
        // Along an axis with count n there are 2n copies, hence 8 times the product. Counts 2, 1,
        // 3 give 4 x 2 x 6 = 48.
        ASSERT_EQ(origins.size(), std::size_t(8 * k.nA * k.nB * k.nC));
        std::set<std::tuple<long, long, long>> expected;
        // The range is half open because an origin is the low corner of its cell: with n = 2 the
        // origins -20, -10, 0 and 10 fill the span from -20 to 20 evenly about the zero point.
        for (int i = -k.nA; i < k.nA; ++i)
            for (int j = -k.nB; j < k.nB; ++j)
                for (int m = -k.nC; m < k.nC; ++m)
                    expected.insert({10L * i, 100L * j, 1000L * m});
        std::set<std::tuple<long, long, long>> drawn;
        for (const auto& [origin, count] : origins) {
            EXPECT_EQ(count, 1) << "each copy once";
            drawn.insert(origin);
        }
        EXPECT_EQ(drawn, expected);
    }
    // Shown: the switch gets the new content at once.
    widget->showMultiCell(true);
    widget->configMultiCell(1, 2, 1);
    ASSERT_EQ(widget->cellSwitchSeparator(2)->getNumChildren(), 1);
    EXPECT_EQ(widget->cellSwitchSeparator(2)->getChild(0), widget->cellContentSeparator(2));
    // 8 x 1 x 2 x 1 = 16 copies, so the content in the switch belongs to the new counts and not to
    // the 15 or 3 used before.
    EXPECT_EQ(copyOrigins(widget->cellContentSeparator(2), widget->cellContentSeparator(0), s).size(), 16u);
}

TEST_F(ViewerCell, NewCellZeroTurnsThePlaneViewsToItsAxes)
{
    // The volume centres each plane view's focal point on the origin, which the cell setters aim at.
    showVolume();
    const AxisPlaneViewer::CameraSetter setters[3] = {&AxisPlaneViewer::lookAlongCellA, &AxisPlaneViewer::lookAlongCellB,
                                                      &AxisPlaneViewer::lookAlongCellC};
    // The vectors are permuted, a along z, b along x and c along y, so no view can pass by simply
    // looking along the axis of its own number. Each view must look against its vector, which then
    // points at the viewer.
    setCell(0, SbVec3f(0, 0, 7), SbVec3f(5, 0, 0), SbVec3f(0, 3, 0));
    const SbVec3f along[3] = {SbVec3f(0, 0, -1), SbVec3f(-1, 0, 0), SbVec3f(0, -1, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(widget->planeView(i)->cameraSetter(), setters[i]);
        expectVec(cameraViewDirection(widget->planeView(i)->getCamera()), along[i],
                  "plane view " + std::to_string(i + 1), 1e-4f);
    }
    // Cell 1 leaves them where they are.
    const CameraState before = stateOf(widget->planeView(0)->getCamera());
    setCell(1, SbVec3f(1, 1, 0), SbVec3f(0, 1, 1), SbVec3f(1, 0, 1));
    EXPECT_EQ(stateOf(widget->planeView(0)->getCamera()).orientation, before.orientation);
}

TEST_F(ViewerCell, PlainCellKeysTurnOnlyTheExaminerCameraAboutItsFocalPoint)
{
    showVolume();
    const SbVec3f a(20, 5, 0), b(-3, 0, 18), c(1, 25, 2);
    setCell(0, a, b, c);
    SoCamera* cam = camera();
    ASSERT_NE(cam, nullptr);
    // Starts from a tilted camera that looks along none of the cell vectors, so already the first
    // key has to turn it.
    cam->orientation.setValue(SbRotation(SbVec3f(1, 1, 0), 0.4f));
    const CameraState planesBefore[3] = {stateOf(widget->planeView(0)->getCamera()),
                                         stateOf(widget->planeView(1)->getCamera()),
                                         stateOf(widget->planeView(2)->getCamera())};
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        SbVec3f vector;
    };
    // Modifiers other than exactly Shift or exactly Alt count as none.
    const Case cases[] = {{Qt::Key_A, Qt::NoModifier, a},
                          {Qt::Key_B, Qt::NoModifier, b},
                          {Qt::Key_C, Qt::ControlModifier, c},
                          {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, a}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        // Taken afresh before each key. Turning about the focal point moves the camera's position,
        // so the position cannot be used as the fixed reference.
        const SbVec3f focal = focalPoint(cam);
        testing::internal::CaptureStdout();
        press(k.key, k.modifiers);
        const std::string out = testing::internal::GetCapturedStdout();
        // Qt's codes for the letter keys equal the capital letters' character codes, so the cast
        // gives the letter expected in the message.
        EXPECT_NE(out.find(std::string("  key ") + char(k.key) + " pressed \n"), std::string::npos) << out;
        // The camera looks against the vector: for a = (20, 5, 0) the direction is (-20, -5, 0)
        // divided by its length. Only the direction counts, so the target is normalised.
        SbVec3f target = -1.0f * k.vector;
        target.normalize();
        expectVec(cameraViewDirection(cam), target, "camera looks along minus the cell vector", 1e-4f);
        expectVec(focalPoint(cam), focal, "focal point kept", 1e-4f);
    }
    for (int axis = 0; axis < 3; ++axis)
        expectVec(cellVector(0, axis), (SbVec3f[]){a, b, c}[axis], "cell unchanged");
    for (int i = 0; i < 3; ++i) {
        // Compared exactly, without a tolerance: the plane cameras must not be written at all, not
        // even with nearly the same values.
        const CameraState after = stateOf(widget->planeView(i)->getCamera());
        EXPECT_EQ(after.position, planesBefore[i].position) << "plane view " << i + 1;
        EXPECT_EQ(after.orientation, planesBefore[i].orientation) << "plane view " << i + 1;
    }

    // A zero cell vector has no direction: the camera stays.
    setCell(0, SbVec3f(0, 0, 0), b, c);
    const CameraState before = stateOf(cam);
    widget->alignCameraToCellAxis(0);
    EXPECT_EQ(stateOf(cam).position, before.position);
    EXPECT_EQ(stateOf(cam).orientation, before.orientation);
}

TEST_F(ViewerCell, ShiftKeysPointTheVectorFromTheSceneToTheViewer)
{
    showVolume();
    // Three different lengths, so a vector that took over the length of another one would be
    // noticed.
    setCell(0, SbVec3f(30, 0, 0), SbVec3f(0, 40, 0), SbVec3f(0, 0, 50));
    SoCamera* cam = camera();
    ASSERT_NE(cam, nullptr);
    cam->orientation.setValue(SbRotation::identity());  // looking along -z

    testing::internal::CaptureStdout();
    press(Qt::Key_A, Qt::ShiftModifier);
    const std::string out = testing::internal::GetCapturedStdout();
    // The printed direction is the camera's view direction. The vector becomes its opposite times
    // the old length: -(0, 0, -1) x 30 = (0, 0, 30).
    EXPECT_NE(out.find("  Shift-A pressed \ndir 0 0 -1\n"), std::string::npos) << out;
    expectVec(cellVector(0, 0), SbVec3f(0, 0, 30), "a keeps its length, towards the viewer");

    // A quarter turn about y takes the view direction from -z to -x, so c with its length of 50
    // must become (50, 0, 0). The rounding of the rotation is multiplied by that length, hence the
    // wider tolerance.
    const SbRotation turn(SbVec3f(0, 1, 0), float(M_PI / 2));  // looking along -x
    cam->orientation.setValue(turn);
    press(Qt::Key_C, Qt::ShiftModifier);
    expectVec(cellVector(0, 2), SbVec3f(50, 0, 0), "c", 1e-4f);
    expectVec(cellVector(0, 1), SbVec3f(0, 40, 0), "b untouched");

    // Shift with any other key changes nothing.
    testing::internal::CaptureStdout();
    press(Qt::Key_X, Qt::ShiftModifier);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("  Shift-??? pressed \n"), std::string::npos);
    expectVec(cellVector(0, 1), SbVec3f(0, 40, 0), "b untouched by Shift+X");
}

TEST_F(ViewerCell, AltKeysTakeTheVoxelPickedLast)
{
    showVolume();
    const float s = 2.0f / 40.0f;
    setCell(0, SbVec3f(30, 0, 0), SbVec3f(0, 40, 0), SbVec3f(0, 0, 50));
    // The marker is reached through a static function and so is not tied to one widget. Emptiness
    // is asserted because the first key press below stands for the case without a pick.
    SoCoordinate3* marker = AxisViewerWidget::markerCoordinates();
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker->point.getNum(), 0) << "a new volume build starts with an empty marker";

    // No picked point: nothing changes.
    testing::internal::CaptureStdout();
    press(Qt::Key_B, Qt::AltModifier);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  Alt pressed \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("reflex"), std::string::npos) << out;
    expectVec(cellVector(0, 1), SbVec3f(0, 40, 0), "b without a pick");

    // Point 0 is the best voxel of the pick, point 1 the picked surface point.
    marker->point.set1Value(0, SbVec3f(0.5f, -0.25f, 0.125f));
    // A value far from point 0, so a key that read the surface point instead of the voxel could
    // not give the expected vector.
    marker->point.set1Value(1, SbVec3f(0.9f, 0.9f, 0.9f));
    testing::internal::CaptureStdout();
    press(Qt::Key_B, Qt::AltModifier);
    out = testing::internal::GetCapturedStdout();
    // Scene units divided by the voxel length of 0.05: 0.5 becomes 10, -0.25 becomes -5 and 0.125
    // becomes 2.5. The pick is reported before the key that uses it.
    EXPECT_NE(out.find("reflex 10 -5 2.5\n  Alt-B pressed \n"), std::string::npos) << out;
    expectVec(cellVector(0, 1), SbVec3f(0.5f / s, -0.25f / s, 0.125f / s), "b = picked voxel in voxel units");
    expectVec(cellVector(0, 0), SbVec3f(30, 0, 0), "a untouched");

    // Alt with another key only reports the pick.
    testing::internal::CaptureStdout();
    press(Qt::Key_Q, Qt::AltModifier);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("reflex 10 -5 2.5\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Alt-"), std::string::npos) << out;
    expectVec(cellVector(0, 2), SbVec3f(0, 0, 50), "c untouched");
}
