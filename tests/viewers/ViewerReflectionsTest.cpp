// The 3D viewer widget's reflection displays, cut-off spheres and voxel picking, on data sets held
// by the registry, without drawing (the views exist but are never shown).
#include <QCoreApplication>
#include <QMouseEvent>

#include <Inventor/SoSceneManager.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoHandleEventAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "SoQtForTests.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include "support/LogRecorder.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/volume/SoVolumeRenderDetail.h"

namespace {

// A grown reflection: one centre per centre code and, when given, its voxel set.
class GrownReflection : public Reflex {
public:
    using Centres = std::array<std::array<double, 3>, 4>;  // index 1..3 by centre code
    // Takes ownership of the voxel set, which may be null for a reflection that has centres only.
    // The base class is given the centre of code 1.
    GrownReflection(const Centres& centres, std::set<int>* voxels)
        : Reflex(centres[1][0], centres[1][1], centres[1][2]), m_centres(centres), m_voxels(voxels)
    {
    }
    using Reflex::getCenter;
    // The using declaration above keeps the base class's other getCenter overloads visible, which
    // this override would otherwise hide. The arguments come as dimension, then code, while the
    // table is indexed by code first; a code above 3 would read past it.
    double getCenter(int dimension, int code) const override
    {
        if (m_throwOnCentre)
            throw std::bad_alloc();
        return m_centres[std::size_t(code)][std::size_t(dimension)];
    }
    // The caller gets a plain pointer to a set that this object still owns, or null when there is
    // none, so it must neither delete it nor keep it longer than the reflection lives.
    std::set<int>* getPoints() override
    {
        if (m_throwOnPoints)
            throw std::bad_alloc();
        return m_voxels.get();
    }
    // Both switches are off at first, so a display can be built normally and then be made to run
    // out of memory by setting one of them on the same reflection.
    bool m_throwOnCentre = false;
    bool m_throwOnPoints = false;

private:
    Centres m_centres;
    std::unique_ptr<std::set<int>> m_voxels;
};

// The volume's storage is split into chunks, so it is filled chunk by chunk and not as one block.
// Starting from zero means that a voxel set later by a test is the only bright one. The caller has
// to pass the result to the registry or delete it.
TyxMRCData* zeroedData(unsigned int n0, unsigned int n1, unsigned int n2)
{
    TyxMRCData* data = TyxMRCData::Create3D(n0, n1, n2);
    for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
        std::fill(data->GetChunkPointer(c), data->GetChunkPointer(c) + data->GetChunkSize(), short(0));
    return data;
}

void expectPoint(const SbVec3f& actual, const SbVec3f& expected, const std::string& what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << ", component " << k;
}

// The defaults, no points and size 0, are what a failed read returns, and no mode is expected to
// draw with size 0.
struct PointCloud {
    SbColor colour;
    std::vector<SbVec3f> points;
    float pointSize = 0;
};

// The content of a mode separator: exactly one child separator of colour, points, size and point set.
PointCloud cloudOf(SoSeparator* mode)
{
    // Counts are checked before children are fetched, and a wrong count returns the empty cloud.
    // The checks are EXPECTs because the function returns a value, so the calling test goes on and
    // reports its own mismatches too.
    PointCloud cloud;
    EXPECT_EQ(mode->getNumChildren(), 1);
    if (mode->getNumChildren() != 1)
        return cloud;
    auto* inner = static_cast<SoSeparator*>(mode->getChild(0));
    EXPECT_EQ(inner->getNumChildren(), 4);
    if (inner->getNumChildren() != 4)
        return cloud;
    EXPECT_TRUE(inner->getChild(0)->isOfType(SoBaseColor::getClassTypeId()));
    EXPECT_TRUE(inner->getChild(1)->isOfType(SoCoordinate3::getClassTypeId()));
    EXPECT_TRUE(inner->getChild(2)->isOfType(SoDrawStyle::getClassTypeId()));
    EXPECT_TRUE(inner->getChild(3)->isOfType(SoPointSet::getClassTypeId()));
    cloud.colour = static_cast<SoBaseColor*>(inner->getChild(0))->rgb[0];
    const SoMFVec3f& points = static_cast<SoCoordinate3*>(inner->getChild(1))->point;
    for (int i = 0; i < points.getNum(); ++i)
        cloud.points.push_back(points[i]);
    cloud.pointSize = static_cast<SoDrawStyle*>(inner->getChild(2))->pointSize.getValue();
    return cloud;
}

// Data sets go through the registry because the widget finds the reflection list of a volume
// there. The handles are collected so that TearDown can give back every volume a test has added.
struct ViewerReflections : ::testing::Test {
    void SetUp() override
    {
        initSoQtForTests();
        host = std::make_unique<QWidget>();
        widget = new AxisViewerWidget(1.0, host.get());
        // The pick state is static and outlives a widget, so it is set back here. Otherwise a test
        // could see the voxel or ray that an earlier one picked.
        AxisViewerWidget::pickState() = AxisViewerWidget::PickState();
    }
    void TearDown() override
    {
        // The widget goes first, while the volumes it shows still exist; only then are they
        // released from the registry. The current data set is cleared last, so the next test
        // starts without one.
        host.reset();
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        for (int handle : handles)
            registry->releaseVolume(unsigned(handle));
        CurrentDataSetOwner().clear();
    }
    // Registers the data set (which becomes current) and shows it in the widget.
    TyxMRCData* show(TyxMRCData* data, ReflexVector* reflections)
    {
        // The order matters: the data set must be registered to have a handle, and the list must
        // be attached to that handle before updateView, which builds the reflection displays from
        // it. A null list leaves the data set without reflections.
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        const int handle = registry->AddVolume(data, QStringLiteral("reflections.mrc"));
        handles.push_back(handle);
        if (reflections)
            registry->setReflections(unsigned(handle), reflections);
        widget->updateView(*data);
        return data;
    }
    SoSeparator* mode(int i) const { return widget->reflectionModeSeparator(i); }

    std::unique_ptr<QWidget> host;
    AxisViewerWidget* widget = nullptr;  // owned by host
    std::vector<int> handles;
};

// Row 0 is a filler, as the centre codes start at 1. The three real rows differ from each other,
// so a mode that asked for the wrong code would draw its point in the wrong place.
const GrownReflection::Centres kCentresA = {{{0, 0, 0}, {1, 2, 3}, {1.5, 2.5, 2.5}, {1.25, 2.25, 2.75}}};
const GrownReflection::Centres kCentresB = {{{0, 0, 0}, {5, 4, 0}, {4.5, 3.5, 0.5}, {4.75, 3.75, 0.25}}};

}  // namespace

TEST_F(ViewerReflections, FourModesDrawTheirPointsAndAreSwitchedIntoTheGroup)
{
    // 6 x 5 x 4: the zero beam at voxel 3, 2, 2 and one voxel 2/6 scene units long.
    TyxMRCData* data = zeroedData(6, 5, 4);
    // The set is given the two indices in the order v2, v1, but a std::set runs through them by
    // size, so the order of insertion has no effect on the points drawn.
    const int v1 = int(VolumeMath::calcIndex(1, 2, 3, data));
    const int v2 = int(VolumeMath::calcIndex(5, 4, 0, data));
    auto* reflections = new ReflexVector;
    reflections->push_back(new GrownReflection(kCentresA, new std::set<int>{v2, v1}));
    reflections->push_back(new GrownReflection(kCentresB, nullptr));  // no voxel set: centres only
    testing::internal::CaptureStdout();
    show(data, reflections);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Count = 2\n"), std::string::npos) << out;
    EXPECT_DOUBLE_EQ(widget->getScaleFactor(), 2.0 / 6.0);

    const float s = 2.0f / 6.0f;
    // Takes the zero beam off and scales, with the first voxel coordinate going to the scene's y
    // and the second to its x. Voxel (5, 4, 0) becomes ((4 - 2) / 3, (5 - 3) / 3, (0 - 2) / 3),
    // about (0.667, 0.667, -0.667).
    auto scene = [s](double q0, double q1, double q2) {
        return SbVec3f(float((q1 - 2) * s), float((q0 - 3) * s), float((q2 - 2) * s));
    };
    struct Case {
        int mode;
        SbColor colour;
        float pointSize;
        std::vector<SbVec3f> points;
        // Through a function object: GCC 12's vptr check misreads a member-pointer call in a test body.
        std::function<void(AxisViewerWidget*, bool)> show;
    };
    // Mode 0 draws one point per voxel and so gets both its points from the first reflection, the
    // second having no set. The other modes draw one point per reflection, in the order of the
    // list.
    const Case cases[] = {
        // The voxels in ascending index order: (5, 4, 0) comes before (1, 2, 3).
        {0, {0, 0, 1}, 2.0f, {scene(5, 4, 0), scene(1, 2, 3)}, &AxisViewerWidget::showReflectionsFull},
        {1, {1, 0, 0}, 5.0f, {scene(1, 2, 3), scene(5, 4, 0)}, &AxisViewerWidget::showReflectionsCenters},
        {2, {1, 1, 0}, 5.0f, {scene(1.5, 2.5, 2.5), scene(4.5, 3.5, 0.5)}, &AxisViewerWidget::showReflectionsMean},
        {3, {0, 1, 0}, 5.0f, {scene(1.25, 2.25, 2.75), scene(4.75, 3.75, 0.25)},
         &AxisViewerWidget::showReflectionsWeightenedMean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const PointCloud cloud = cloudOf(mode(c.mode));
        EXPECT_EQ(cloud.colour, c.colour);
        EXPECT_FLOAT_EQ(cloud.pointSize, c.pointSize);
        ASSERT_EQ(cloud.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i)
            expectPoint(cloud.points[i], c.points[i], "point " + std::to_string(i));

        SoSeparator* group = widget->reflectionGroup();
        // Holds in every pass, not just the first, because each case switches its mode off again
        // before the next one starts.
        ASSERT_EQ(group->getNumChildren(), 0) << "no mode is on at start";
        c.show(widget, true);
        c.show(widget, true);
        EXPECT_TRUE(widget->reflectionModeShown(c.mode));
        ASSERT_EQ(group->getNumChildren(), 1) << "held once however often it is switched on";
        EXPECT_EQ(group->getChild(0), mode(c.mode));
        c.show(widget, false);
        EXPECT_EQ(group->getNumChildren(), 0);
        EXPECT_FALSE(widget->reflectionModeShown(c.mode));
    }
}

TEST_F(ViewerReflections, RebuildKeepsTheModesOnAndShowsTheNewList)
{
    TyxMRCData* data = zeroedData(6, 5, 4);
    auto* reflections = new ReflexVector;
    // One reflection with one voxel now, against two reflections and three voxels in the later
    // list. The point counts alone therefore tell which list a display was built from.
    reflections->push_back(new GrownReflection(kCentresA, new std::set<int>{0}));
    show(data, reflections);
    widget->showReflectionsCenters(true);
    widget->showReflectionsWeightenedMean(true);

    auto* longer = new ReflexVector;
    longer->push_back(new GrownReflection(kCentresA, new std::set<int>{0, 1, 2}));
    longer->push_back(new GrownReflection(kCentresB, nullptr));
    // Replacing the list in the registry is one step and showing it is another: rebuildReflections
    // has to follow before the new list is checked in the scene.
    MRCDataHandler::getInstance()->setReflections(unsigned(handles.back()), longer);
    widget->rebuildReflections();

    SoSeparator* root = widget->rootSeparator();
    // Fetched after the rebuild, because a rebuild puts a new group into the root and a pointer
    // taken earlier would not name it.
    SoSeparator* group = widget->reflectionGroup();
    EXPECT_EQ(root->getChild(root->getNumChildren() - 1), group) << "the new group is the root's last child";
    EXPECT_EQ(root->findChild(group), root->getNumChildren() - 1);
    ASSERT_EQ(group->getNumChildren(), 2);
    // The modes that are on stand in the order of their numbers. Mode 1 is the group's first child
    // and mode 3 its second, with no gap left for the ones that are off.
    EXPECT_EQ(group->getChild(0), mode(1));
    EXPECT_EQ(group->getChild(1), mode(3));
    EXPECT_EQ(cloudOf(mode(0)).points.size(), 3u);
    EXPECT_EQ(cloudOf(mode(1)).points.size(), 2u);
    EXPECT_EQ(cloudOf(mode(3)).points.size(), 2u);

    // A new volume build renews the displays too and keeps the modes on.
    widget->updateView(*data);
    ASSERT_EQ(widget->reflectionGroup()->getNumChildren(), 2);
    EXPECT_EQ(widget->reflectionGroup()->getChild(0), mode(1));
    EXPECT_EQ(cloudOf(mode(0)).points.size(), 3u);
}

TEST_F(ViewerReflections, WithoutListOrOutsideTheRegistryTheModesStayEmpty)
{
    struct Case {
        const char* what;
        bool withList;
        bool registered;
        const char* printed;  // null: "Count = " must not appear
    };
    const Case cases[] = {
        {"no reflection list", false, true, nullptr},
        {"an empty list", true, true, "Count = 0\n"},
        {"a data set the registry does not hold", true, false, nullptr},
    };
    // All cases run on one widget, one after the other, so each has to leave the modes off and the
    // widget on a data set that stays alive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TyxMRCData> unregistered;
        if (c.registered) {
            show(zeroedData(6, 5, 4), c.withList ? new ReflexVector : nullptr);
        } else {
            // Another data set, current and with reflections, is not the one shown.
            show(zeroedData(6, 5, 4), new ReflexVector);
            unregistered.reset(zeroedData(6, 5, 4));
            widget->updateView(*unregistered);
        }
        // Capturing starts after the volume is shown, so the count that the first build may have
        // printed is not mistaken for the output of this rebuild.
        testing::internal::CaptureStdout();
        widget->rebuildReflections();
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.printed)
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Count = "), std::string::npos) << out;
        // An empty list still gives each mode its inner separator, with zero points in it. Without
        // a list, or for a data set unknown to the registry, the mode separators get no child at
        // all, so cloudOf cannot be used on them.
        if (c.withList && c.registered) {
            EXPECT_EQ(cloudOf(mode(0)).points.size(), 0u);
            EXPECT_EQ(cloudOf(mode(2)).points.size(), 0u);
        } else {
            for (int m = 0; m < 4; ++m)
                EXPECT_EQ(mode(m)->getNumChildren(), 0) << "mode " << m;
        }
        widget->showReflectionsFull(true);
        widget->showReflectionsMean(true);
        EXPECT_EQ(widget->reflectionGroup()->getNumChildren(), 2) << "switched on, showing nothing";
        // Switched off again because the flags live in the widget and would carry over into the
        // next case.
        widget->showReflectionsFull(false);
        widget->showReflectionsMean(false);
        // The widget must not be left showing a data set that goes at the end of this case.
        if (unregistered)
            widget->updateView(*MRCDataHandler::getInstance()->getVolumeByHandle(handles.back()));
    }
}

TEST_F(ViewerReflections, CubicVolumeCentreVoxelLiesAtTheOrigin)
{
    TyxMRCData* data = zeroedData(101, 101, 101);
    // With 101 voxels to a side the middle one has index 50, with 50 voxels on either side of it.
    // It must land exactly on the scene's origin, with no half-voxel shift.
    const int centre = int(VolumeMath::calcIndex(50, 50, 50, data));
    const int offRow = int(VolumeMath::calcIndex(51, 50, 50, data));
    auto* reflections = new ReflexVector;
    reflections->push_back(new GrownReflection({{{0, 0, 0}, {50, 50, 50}, {50, 50, 50}, {50, 50, 50}}},
                                               new std::set<int>{centre, offRow}));
    show(data, reflections);
    const double s = 2.0 / 101.0;
    EXPECT_DOUBLE_EQ(widget->getScaleFactor(), s);
    const PointCloud all = cloudOf(mode(0));
    ASSERT_EQ(all.points.size(), 2u);
    expectPoint(all.points[0], SbVec3f(0, 0, 0), "voxel (50, 50, 50)");
    // The first voxel coordinate counts rows, and rows run along y. One step is 2/101, about
    // 0.0198 scene units, and x and z stay at 0.
    expectPoint(all.points[1], SbVec3f(0, float(s), 0), "one row further: along the scene's y");
    expectPoint(cloudOf(mode(1)).points.at(0), SbVec3f(0, 0, 0), "centre");
}

// One centre for everything the scene shows: a reflection's marker, the voxel it was grown from as
// drawn and as picked, and so the vector an Alt key takes from a pick, all sit at (voxel - zero beam)
// x s, the zero beam being the reconstruction's centre voxel. Even sizes are where they used to part.
TEST_F(ViewerReflections, MarkersDrawnVoxelsAndPicksShareTheReconstructionsCentre)
{
    struct Case {
        unsigned int size[3];
        int voxel[3];
    };
    // Even, odd and mixed sizes, flat volumes and voxels on either side of the middle. In the last
    // case the voxel is the zero beam itself, 32 / 2 = 16 on each axis, so everything has to meet
    // at the origin.
    const Case cases[] = {
        {{4, 4, 4}, {1, 2, 3}},         {{5, 5, 5}, {1, 2, 3}},         {{8, 8, 5}, {7, 4, 0}},
        {{256, 256, 3}, {130, 127, 2}}, {{101, 101, 2}, {50, 51, 1}},   {{32, 32, 32}, {16, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size[0] << " x " << c.size[1] << " x " << c.size[2] << ", voxel "
                                        << c.voxel[0] << ", " << c.voxel[1] << ", " << c.voxel[2]);
        TyxMRCData* data = zeroedData(c.size[0], c.size[1], c.size[2]);
        // The rest of the volume is zero, so this is the single voxel that the search along the
        // ray can find.
        data->GetValue(unsigned(c.voxel[0]), unsigned(c.voxel[1]), unsigned(c.voxel[2])) = 30000;
        const double q[3] = {double(c.voxel[0]), double(c.voxel[1]), double(c.voxel[2])};
        auto* reflections = new ReflexVector;
        // All three centre codes are given the chosen voxel, and the voxel set holds its index, so
        // the centre display and the all-voxels display must draw the same point.
        reflections->push_back(new GrownReflection(
            {{{0, 0, 0}, {q[0], q[1], q[2]}, {q[0], q[1], q[2]}, {q[0], q[1], q[2]}}},
            new std::set<int>{int(VolumeMath::calcIndex(c.voxel[0], c.voxel[1], c.voxel[2], data))}));
        show(data, reflections);

        // The zero beam as the reconstruction places it: the voxel of the point 0.
        const double origin[3] = {0, 0, 0};
        // Asked from the volume code instead of being written as half the size, so the test
        // follows the reconstruction's own rule for even and odd sizes.
        int zeroBeam[3];
        VolumeMath::getVoxelCoordinates(origin, data, zeroBeam);
        const double s = widget->getScaleFactor();
        // Rows run along the scene's y, columns along its x.
        const SbVec3f expected(float((q[1] - zeroBeam[1]) * s), float((q[0] - zeroBeam[0]) * s),
                               float((q[2] - zeroBeam[2]) * s));
        expectPoint(cloudOf(mode(1)).points.at(0), expected, "the reflection's centre");
        expectPoint(cloudOf(mode(0)).points.at(0), expected, "its voxel in the all-voxels display");

        // The rendered voxel under that point, found as a pick finds it: along a ray down z.
        SoRayPickAction pick(SbViewportRegion(100, 100));
        // Starts at z = 5, well in front of a volume at most 2 units long, and runs straight
        // through the expected x and y. As the ray is given in scene coordinates, the action needs
        // no camera and the viewport size above does not matter.
        pick.setRay(SbVec3f(expected[0], expected[1], 5.0f), SbVec3f(0, 0, -1));
        pick.apply(widget->rootSeparator());
        const SoPickedPoint* picked = pick.getPickedPoint();
        ASSERT_NE(picked, nullptr);
        // The hit must carry the volume's own detail, which lists the voxels along the ray. The
        // cast gives null for a hit on any other shape, so a cell line or a marker in the way
        // would be caught here.
        const auto* profile = dynamic_cast<const SoVolumeRenderDetail*>(picked->getDetail());
        ASSERT_NE(profile, nullptr);
        bool found = false;
        // Walks the voxels in the order of the ray and stops at the first one above the threshold.
        // Zero voxels stay below it, so what is found is the bright voxel; if none is found, the
        // flag stays false and the check after the loop fails.
        for (int i = 0; i < profile->getProfileDataPos() && !found; ++i) {
            SbVec3s voxel;
            SbVec3f centre;
            if (profile->getProfileValue(i, voxel, centre, TRUE) > 25) {
                found = true;
                // The allowed error is a hundred-thousandth of a voxel, so even a small part of a
                // half-voxel shift between the drawn volume and the markers would fail.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(centre[k], expected[k], 1e-5 * s) << "the rendered voxel's centre, component " << k;
                // What an Alt key makes of it: the vector from the zero beam in voxels.
                EXPECT_NEAR(centre[0] / s, q[1] - zeroBeam[1], 1e-4);
                EXPECT_NEAR(centre[1] / s, q[0] - zeroBeam[0], 1e-4);
                EXPECT_NEAR(centre[2] / s, q[2] - zeroBeam[2], 1e-4);
            }
        }
        EXPECT_TRUE(found) << "the bright voxel lies on the ray through its marker";
    }
}

TEST_F(ViewerReflections, ScaleFactorWithoutVolumeIsOne)
{
    // There is no side length to divide by yet. A factor of 1 leaves lengths as they are and can
    // be divided by, which a factor of 0 could not.
    EXPECT_DOUBLE_EQ(widget->getScaleFactor(), 1.0);
}

TEST_F(ViewerReflections, OutOfMemoryIsLoggedAndThrownOn)
{
    TyxMRCData* data = zeroedData(6, 5, 4);
    auto* reflections = new ReflexVector;
    // The pointer is kept beside the list so the test can make this reflection fail later, after a
    // first build with both switches off has succeeded.
    auto* reflection = new GrownReflection(kCentresA, new std::set<int>{0});
    reflections->push_back(reflection);
    show(data, reflections);
    widget->showReflectionsFull(true);

    LogRecorder log;
    reflection->m_throwOnPoints = true;
    EXPECT_THROW(widget->buildReflectionsFull(), std::bad_alloc);
    EXPECT_TRUE(log.contains("Could not allocate enough memory.", KRV::Error));
    // Mode 0 had content from the first build. The failed build must leave it empty instead of
    // keeping the old points, or the display would no longer match what was asked for.
    EXPECT_EQ(mode(0)->getNumChildren(), 0) << "no half-built display";

    reflection->m_throwOnPoints = false;
    reflection->m_throwOnCentre = true;
    // Emptied so that the message found below has to come from the second failure and not from the
    // first.
    log.entries.clear();
    EXPECT_THROW(widget->buildReflectionCenters(2), std::bad_alloc);
    EXPECT_TRUE(log.contains("Could not allocate enough memory.", KRV::Error));
    EXPECT_EQ(mode(2)->getNumChildren(), 0);
    ASSERT_FALSE(log.entries.empty());
    // The error is not the last thing logged: an entry of the information kind follows it even
    // when the build fails.
    EXPECT_EQ(log.entries.back().debugType, KRV::Information);

    reflection->m_throwOnCentre = false;
    const SoSeparator* before = mode(0);
    // Only 1 to 3 are centre modes. Asking for 0 or 4 must return without touching anything, above
    // all mode 0, whose separator belongs to the all-voxels display.
    widget->buildReflectionCenters(0);
    widget->buildReflectionCenters(4);
    EXPECT_EQ(mode(0), before) << "other modes change nothing";
}

TEST_F(ViewerReflections, CutOffSpheresFillAndEmptyTheirSeparators)
{
    struct Case {
        const char* what;
        // Both members are wrapped in function objects, so the minimum and the maximum sphere run
        // through the same checks and differ just in colour and transparency.
        std::function<void(AxisViewerWidget*, bool, double)> show;
        std::function<SoSeparator*(AxisViewerWidget*)> separator;
        SbColor colour;
        float transparency;
    };
    const Case cases[] = {
        {"minimum", &AxisViewerWidget::showMinDistCutOff, &AxisViewerWidget::minSphereSeparator, {1, 0, 0}, 0.7f},
        {"maximum", &AxisViewerWidget::showMaxDistCutOff, &AxisViewerWidget::maxSphereSeparator, {0, 1, 0}, 0.9f},
    };
    TyxMRCData* data = zeroedData(6, 5, 4);
    show(data, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoSeparator* sphere = c.separator(widget);
        EXPECT_EQ(sphere->getNumChildren(), 0) << "off at start";
        c.show(widget, true, 0.4);
        // The second call comes while the sphere is on. It must change the distance from 0.4 to
        // 1.7 in the content already there, not add a second material, scale and sphere.
        c.show(widget, true, 1.7);
        ASSERT_EQ(sphere->getNumChildren(), 3) << "switched on twice: the content once";
        auto* material = dynamic_cast<SoMaterial*>(sphere->getChild(0));
        auto* scale = dynamic_cast<SoScale*>(sphere->getChild(1));
        auto* shape = dynamic_cast<SoSphere*>(sphere->getChild(2));
        ASSERT_TRUE(material && scale && shape);
        EXPECT_EQ(material->diffuseColor[0], c.colour);
        EXPECT_FLOAT_EQ(material->transparency[0], c.transparency);
        // The distance sits in the scale node and the sphere keeps its radius of 1, so a sphere of
        // 1.7 is a unit sphere scaled by 1.7 on all three axes.
        EXPECT_EQ(scale->scaleFactor.getValue(), SbVec3f(1.7f, 1.7f, 1.7f));
        EXPECT_FLOAT_EQ(shape->radius.getValue(), 1.0f);

        widget->updateView(*data);
        // The pointer was taken before the volume build, so this also shows that the separator
        // itself is kept and goes on being used. The groups around it are looked up again after
        // the build.
        EXPECT_EQ(sphere->getNumChildren(), 3) << "kept across a volume build";
        SoSeparator* group = widget->cutOffGroup();
        EXPECT_GE(group->findChild(sphere), 0);
        EXPECT_GE(widget->rootSeparator()->findChild(group), 0);

        c.show(widget, false, 0.4);
        EXPECT_EQ(sphere->getNumChildren(), 0);
    }
    // Translucent shapes are drawn after the opaque ones, so the reflections inside a sphere show.
    EXPECT_EQ(widget->examinerView()->getTransparencyType(), SoGLRenderAction::DELAYED_BLEND);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(widget->planeView(i)->getTransparencyType(), SoGLRenderAction::DELAYED_BLEND) << "plane " << i;
}

// Picking through the scene's own event-callback node, as a click in a view delivers it.
struct ViewerPicking : ViewerReflections {
    // 9 x 9 x 9, dark but for voxels (4, 4, 0..3): a ray down the centre meets them at z = 3.
    void SetUp() override
    {
        // The base SetUp creates the widget and resets the pick state, and both are needed before
        // a volume can be shown.
        ViewerReflections::SetUp();
        data = zeroedData(9, 9, 9);
        for (unsigned z = 0; z < 4; ++z)
            data->GetValue(4, 4, z) = 30000;  // near the top of the display window
        show(data, nullptr);
        // The default cell and its arrows reach far beyond this small volume: viewAll would frame them.
        widget->showCell(false);
        widget->showCellCoordSystem(false);
        Axis3DViewer* examiner = widget->examinerView();
        // A view that is never shown gets no size from a layout, so one is set here. viewAll comes
        // last, because the camera it places depends on the viewport and on what is left visible.
        examiner->setSize(SbVec2s(300, 300));
        examiner->viewAll();
    }
    // A press of button 1 (or another event) at a pixel of the examiner view; whether it was handled.
    bool click(SbVec2s pixel, SoMouseButtonEvent::Button button = SoMouseButtonEvent::BUTTON1,
               SoButtonEvent::State state = SoButtonEvent::DOWN)
    {
        // Builds the Coin event directly, without a Qt mouse event. The action takes the viewport
        // region so that the pixel can be turned into a ray, and it keeps a pointer to the local
        // event, which lives until the action has been applied.
        Axis3DViewer* examiner = widget->examinerView();
        SoMouseButtonEvent event;
        event.setButton(button);
        event.setState(state);
        event.setPosition(pixel);
        SoHandleEventAction action(examiner->getViewportRegion());
        action.setEvent(&event);
        // Through the view's own graph, its camera above the shared scene, as a click reaches it.
        action.apply(examiner->getSceneManager()->getSceneGraph());
        return action.isHandled();
    }
    SbVec2s centre() const
    {
        // The size is read back from the viewport instead of assumed. For a 300 x 300 region the
        // result is pixel (150, 150), which looks straight down the middle of the volume.
        const SbVec2s size = widget->examinerView()->getViewportRegion().getViewportSizePixels();
        return SbVec2s(short(size[0] / 2), short(size[1] / 2));
    }
    std::vector<SbVec3f> marker() const
    {
        // Copied out of the shared field, so a list taken before a click can be compared with the
        // marker after it.
        std::vector<SbVec3f> points;
        const SoMFVec3f& field = AxisViewerWidget::markerCoordinates()->point;
        for (int i = 0; i < field.getNum(); ++i)
            points.push_back(field[i]);
        return points;
    }
    TyxMRCData* data = nullptr;
};

TEST_F(ViewerPicking, FirstBrightVoxelAlongTheRayIsMarked)
{
    ASSERT_NE(AxisViewerWidget::markerCoordinates(), nullptr);
    EXPECT_TRUE(marker().empty()) << "a volume build starts an empty marker";
    ASSERT_TRUE(click(centre()));
    const AxisViewerWidget::PickState& state = AxisViewerWidget::pickState();
    const float voxel = 2.0f / 9.0f;
    // A voxel's centre lies half a voxel above its low edge, and the volume begins at -1. Voxel
    // (4, 4, 3) gives x and y = -1 + 4.5 x 2/9 = 0 and z = -1 + 3.5 x 2/9, about -0.222.
    auto centreOf = [voxel](int x, int y, int z) {
        return SbVec3f(-1 + (x + 0.5f) * voxel, -1 + (y + 0.5f) * voxel, -1 + (z + 0.5f) * voxel);
    };
    EXPECT_EQ(state.bestVoxel, SbVec3s(4, 4, 3)) << "the camera looks down z: z = 8 .. 4 are dark";
    expectPoint(state.bestPoint, centreOf(4, 4, 3), "best point");
    // The ray ends are the centres of the first and the last voxel passed, z = 8 at about 0.889
    // and z = 0 at about -0.889. They are not the points where the ray meets the faces of the
    // volume.
    expectPoint(state.rayStart, centreOf(4, 4, 8), "ray start");
    expectPoint(state.rayEnd, centreOf(4, 4, 0), "ray end");
    const std::vector<SbVec3f> points = marker();
    ASSERT_EQ(points.size(), 2u);
    expectPoint(points[0], state.bestPoint, "marker point 0");
    EXPECT_NEAR(points[1][2], 1.0f, 1e-4) << "the picked point on the volume's front face";
    EXPECT_NEAR(points[1][0], 0.0f, 1e-4);

    // A second hit starts the marker again.
    ASSERT_TRUE(click(centre()));
    // Still two points, not four: a pick that finds a bright voxel empties the marker before it
    // writes the voxel and the surface point. Point 0 is thus the latest voxel, which the Alt keys
    // rely on.
    EXPECT_EQ(marker().size(), 2u);

    // A press on the widget draws the last ray as a white line.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent to the widget itself and not into the scene. The ends checked below come from the pick
    // state, so the position given in the event has no part in them.
    QCoreApplication::sendEvent(widget, &press);
    EXPECT_TRUE(press.isAccepted());
    SoSeparator* group = widget->pickRayGroup();
    ASSERT_EQ(group->getNumChildren(), 1);
    auto* ray = static_cast<SoSeparator*>(group->getChild(0));
    ASSERT_EQ(ray->getNumChildren(), 3);
    EXPECT_EQ(static_cast<SoBaseColor*>(ray->getChild(0))->rgb[0], SbColor(1, 1, 1));
    const SoMFVec3f& ends = static_cast<SoCoordinate3*>(ray->getChild(1))->point;
    ASSERT_EQ(ends.getNum(), 2);
    expectPoint(ends[0], state.rayStart, "line start");
    expectPoint(ends[1], state.rayEnd, "line end");
    auto* line = dynamic_cast<SoLineSet*>(ray->getChild(2));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->numVertices.getNum(), 1);
    EXPECT_EQ(line->numVertices[0], 2);
}

TEST_F(ViewerPicking, CellDisplayInFrontOfTheVolumeDoesNotCatchThePick)
{
    // Cell 0, its copies and its arrows with lines and cones right on the pick ray down the centre.
    double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 4};
    // A voxel is 2/9 units long, so c ends at 4 x 2/9 = 0.889 and its arrow at twice that, about
    // 1.778. That is in front of the volume's face at z = 1, so the ray meets the arrow first.
    widget->updateCell(0, a, b, c);
    widget->showCell(true);
    widget->showCellCoordSystem(true);
    widget->showMultiCell(true);
    ASSERT_TRUE(click(centre()));
    EXPECT_EQ(AxisViewerWidget::pickState().bestVoxel, SbVec3s(4, 4, 3));
    ASSERT_EQ(marker().size(), 2u);
    // The surface point must be on the volume as well. A line or cone that caught the ray would
    // give a point nearer to the camera than z = 1.
    EXPECT_NEAR(marker()[1][2], 1.0f, 1e-4) << "the picked point on the volume's front face";
}

TEST_F(ViewerPicking, DarkRayAppendsThePickAndClearsTheState)
{
    ASSERT_TRUE(click(centre()));
    ASSERT_EQ(marker().size(), 2u);
    // Two voxels to the side every voxel along the ray is dark.
    const SbVec2s size = widget->examinerView()->getViewportRegion().getViewportSizePixels();
    // For a width of 300 this is pixel 150 + 33 = 183: far enough to leave the bright column, near
    // enough to stay on the volume. The check on x further down confirms the side step.
    const short side = short(size[0] / 2 + size[0] / 9);
    ASSERT_TRUE(click(SbVec2s(side, centre()[1])));
    const std::vector<SbVec3f> points = marker();
    // Two points from the first click and one from this one. With no bright voxel there is no new
    // best point, so point 0 still holds the voxel of the earlier pick.
    ASSERT_EQ(points.size(), 3u) << "the marker is not cleared; the picked point is appended";
    EXPECT_NEAR(points[2][2], 1.0f, 1e-4);
    EXPECT_GT(points[2][0], 0.1f);
    const AxisViewerWidget::PickState& state = AxisViewerWidget::pickState();
    // Everything in the state goes back to zero, so a later press on the widget cannot draw the
    // ray of the earlier, successful pick.
    EXPECT_EQ(state.rayStart, SbVec3f(0, 0, 0));
    EXPECT_EQ(state.rayEnd, SbVec3f(0, 0, 0));
    EXPECT_EQ(state.bestVoxel, SbVec3s(0, 0, 0));
    EXPECT_EQ(state.bestPoint, SbVec3f(0, 0, 0));
}

TEST_F(ViewerPicking, MissesAndOtherEventsLeaveTheMarker)
{
    ASSERT_TRUE(click(centre()));
    const std::vector<SbVec3f> before = marker();
    ASSERT_EQ(before.size(), 2u);

    // The event must stay unhandled as well as without effect, so that a release or another button
    // remains available to the rest of the scene and the viewer.
    EXPECT_FALSE(click(centre(), SoMouseButtonEvent::BUTTON1, SoButtonEvent::UP)) << "a release";
    EXPECT_FALSE(click(centre(), SoMouseButtonEvent::BUTTON2)) << "another button";
    EXPECT_EQ(marker().size(), 2u);
    EXPECT_NE(AxisViewerWidget::pickState().bestVoxel, SbVec3s(0, 0, 0)) << "those change no state";

    testing::internal::CaptureStdout();
    // Pixel (2, 2) is in the corner, outside the framed volume. Unlike the ignored events above,
    // this press does count as an attempt to pick: it prints the message and clears the state, yet
    // it is not marked as handled.
    EXPECT_FALSE(click(SbVec2s(2, 2))) << "a corner outside the volume stays unhandled";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n+++ you missed the volume! ++++\n\n");
    EXPECT_EQ(marker().size(), 2u) << "a miss leaves the marker as it was";
    // State and marker part here: the ray and the best voxel are zeroed, while the marker keeps
    // both points of the last hit.
    EXPECT_EQ(AxisViewerWidget::pickState().rayStart, SbVec3f(0, 0, 0));
    EXPECT_EQ(AxisViewerWidget::pickState().bestVoxel, SbVec3s(0, 0, 0));

    // A following press on the widget draws a line of zero length.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    auto* ray = static_cast<SoSeparator*>(widget->pickRayGroup()->getChild(0));
    const SoMFVec3f& ends = static_cast<SoCoordinate3*>(ray->getChild(1))->point;
    // Both ends come from the cleared state and are therefore the origin. The line is still built,
    // just without any length.
    EXPECT_EQ(ends[0], ends[1]);
}

TEST_F(ViewerPicking, MarkerOutlivesTheWidgetThatBuiltIt)
{
    ASSERT_TRUE(click(centre()));
    SoCoordinate3* coordinates = AxisViewerWidget::markerCoordinates();
    // Deletes the widget along with its host. The static marker must hold its own reference to the
    // coordinates, because those of the scene go with the widget. TearDown resets the host again,
    // which does nothing on an empty pointer.
    host.reset();  // the scene that held the marker is gone
    ASSERT_EQ(AxisViewerWidget::markerCoordinates(), coordinates);
    EXPECT_EQ(coordinates->point.getNum(), 2) << "the cell keys still read point 0";
}
