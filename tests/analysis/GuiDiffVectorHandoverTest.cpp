// The difference-vector window on a large scene: its clouds join the view over several frames,
// the event loop turns between them, and the scene and the view end as if drawn at once.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <Inventor/SbLinear.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "DiffVectorFixtures.h"

namespace {

constexpr qint64 kHandoverLimitMilliseconds = 30000;

// A cluster of n points on a small helix about the centre: distinct, so that a cloud's order shows.
Cluster<Point<double>>* helixCluster(const DVec& centre, int id, long long n)
{
    std::vector<Point<double>*> points;
    points.reserve(std::size_t(n));
    for (long long i = 0; i < n; ++i) {
        const double t = 0.01 * double(i);
        const double p[3] = {centre[0] + std::cos(t), centre[1] + std::sin(t), centre[2] + 1e-4 * double(i)};
        points.push_back(new Point<double>(p, 3));
    }
    return clusterOf(points, id);
}

// What a cloud shows: its colour, point size, shape and points.
struct CloudContent {
    SbColor colour;
    float pointSize = -1;
    bool pointSet = false;
    std::vector<SbVec3f> points;
    bool operator==(const CloudContent& o) const
    {
        return colour == o.colour && pointSize == o.pointSize && pointSet == o.pointSet && points == o.points;
    }
};

// A failure names a cloud by its colour, size and ends, not by all its bytes.
void PrintTo(const CloudContent& cloud, std::ostream* out)
{
    *out << "cloud (" << cloud.colour[0] << ", " << cloud.colour[1] << ", " << cloud.colour[2] << ") of "
         << cloud.points.size() << " points of size " << cloud.pointSize << (cloud.pointSet ? "" : ", no point set");
    if (!cloud.points.empty())
        *out << " from " << cloud.points.front()[0] << " to " << cloud.points.back()[0];
}

std::vector<CloudContent> cloudsOf(SoGroup* group)
{
    std::vector<CloudContent> clouds;
    for (int i = 0; i < group->getNumChildren(); ++i) {
        auto* cloud = dynamic_cast<SoGroup*>(group->getChild(i));
        CloudContent content;
        if (cloud && cloud->getNumChildren() == 4) {
            if (auto* colour = dynamic_cast<SoBaseColor*>(cloud->getChild(0)))
                content.colour = colour->rgb[0];
            if (auto* coordinates = dynamic_cast<SoCoordinate3*>(cloud->getChild(1)))
                content.points.assign(coordinates->point.getValues(0),
                                      coordinates->point.getValues(0) + coordinates->point.getNum());
            if (auto* style = dynamic_cast<SoDrawStyle*>(cloud->getChild(2)))
                content.pointSize = style->pointSize.getValue();
            content.pointSet = cloud->getChild(3)->isOfType(SoPointSet::getClassTypeId());
        }
        clouds.push_back(content);
    }
    return clouds;
}

// Where the camera stands and what it takes in.
struct View {
    SbVec3f position;
    SbRotation orientation;
    float focalDistance = 0;
    SbMatrix volume;
};

View viewOf(SoCamera* camera)
{
    SbMatrix affine, projection;
    camera->getViewVolume(1.0f).getMatrices(affine, projection);
    return {camera->position.getValue(), camera->orientation.getValue(), camera->focalDistance.getValue(),
            affine.multRight(projection)};
}

void expectSameView(const View& actual, const View& expected, const char* when)
{
    EXPECT_TRUE(actual.position.equals(expected.position, 1e-4f)) << when;
    EXPECT_TRUE(actual.orientation.equals(expected.orientation, 1e-6f)) << when;
    EXPECT_FLOAT_EQ(actual.focalDistance, expected.focalDistance) << when;
    EXPECT_TRUE(actual.volume.equals(expected.volume, 1e-5f)) << when;
}

int cloudCount(DiffVectorViewer& viewer)
{
    return viewer.clusterPointsGroup()->getNumChildren() + viewer.noisePointsGroup()->getNumChildren();
}

void onDeletedCloud(void* deleted, SoSensor*) { ++*static_cast<int*>(deleted); }

// Clusters of half a frame's points each and as many noise points: the clouds take several frames.
class GuiDiffVectorHandover : public DiffVectorWindowTest {
protected:
    static constexpr long long kHalfFrame = DiffVectorViewer::kPointsPerFrame / 2 + 1;
    static constexpr int kLargeClusters = 11;

    void SetUp() override
    {
        DiffVectorWindowTest::SetUp();
        for (int k = 0; k < kLargeClusters; ++k)
            data.clusters.push_back(
                helixCluster({20.0 * k, -15.0 + 3.0 * k, 4.0 * k}, int(data.clusters.size()) + 1, kHalfFrame));
        for (long long i = 0; i < kHalfFrame; ++i)
            data.addNoise({-40.0 + 1e-3 * double(i), 30.0, -25.0});
    }

    // The clouds the scene builder makes of the points at once, the plain way.
    template <typename Points>
    static std::vector<CloudContent> builtAtOnce(void (DiffVectorSceneBuilder::*add)(SoSeparator*, const Points&) const,
                                                 const Points& points)
    {
        SoSeparator* group = new SoSeparator;
        group->ref();
        (DiffVectorSceneBuilder().*add)(group, points);
        std::vector<CloudContent> clouds = cloudsOf(group);
        group->unref();
        return clouds;
    }
    std::vector<CloudContent> plainClusterClouds() const
    {
        return builtAtOnce(&DiffVectorSceneBuilder::addClusterPoints, data.clusters);
    }
    std::vector<CloudContent> plainNoiseClouds() const
    {
        return builtAtOnce(&DiffVectorSceneBuilder::addNoisePoints, data.noise);
    }

    // The view of the whole scene: a window on the same data with every cloud in its scene, its
    // camera set to view all of it.
    View plainView()
    {
        UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}}, kPixelSize);
        DiffVectorViewerWidget plain(hub.get(), dataSet->handle, &data.clusters, &cell, &data.noise, nullptr);
        plain.viewer()->handOverRemainingClouds();
        plain.viewer()->viewAll();
        return viewOf(plain.viewer()->getCamera());
    }

    // Shows the window and turns the event loop until its first frame is drawn.
    void showUntilDrawn()
    {
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QElapsedTimer waited;
        waited.start();
        const int atOpening = cloudCount(viewer());
        while (cloudCount(viewer()) == atOpening && waited.elapsed() < kHandoverLimitMilliseconds)
            QTest::qWait(5);
    }

    // Turns the event loop until every cloud has joined; the cloud count at each turn.
    std::vector<int> turnUntilHandedOver()
    {
        std::vector<int> counts;
        QElapsedTimer waited;
        waited.start();
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] { counts.push_back(cloudCount(viewer())); });
        turn.start(0);
        while (viewer().handingOver() && waited.elapsed() < kHandoverLimitMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        turn.stop();
        return counts;
    }
};

}  // namespace

// The clouds arrive in batches, the loop turning between them, and end as the plain scene: the
// same clouds with the same colours, sizes and points in the same order, seen by the same camera.
TEST_F(GuiDiffVectorHandover, EndsWithThePlainSceneAndViewWhileTheLoopTurns)
{
    open();
    ASSERT_TRUE(viewer().handingOver());
    const View whole = plainView();
    expectSameView(viewOf(viewer().getCamera()), whole, "before the first frame");
    const int atOpening = cloudCount(viewer());
    EXPECT_GE(atOpening, 1);
    EXPECT_LT(atOpening, int(data.clusters.size()) + 1);

    showUntilDrawn();
    const std::vector<int> counts = turnUntilHandedOver();
    ASSERT_FALSE(viewer().handingOver()) << "the clouds did not all join within the limit";
    EXPECT_TRUE(viewer().waitingClouds().empty());

    // Several batches, each seen by turns of the loop: the count grows in steps, never all at once.
    const std::set<int> steps(counts.begin(), counts.end());
    EXPECT_GE(steps.size(), 3u) << "the clouds joined in too few frames";
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i - 1], counts[i]);
    EXPECT_GT(counts.size(), steps.size()) << "no turn of the loop between the batches";

    EXPECT_EQ(cloudsOf(viewer().clusterPointsGroup()), plainClusterClouds());
    EXPECT_EQ(cloudsOf(viewer().noisePointsGroup()), plainNoiseClouds());
    const View shown = viewOf(viewer().getCamera());
    EXPECT_TRUE(shown.position.equals(whole.position, 1e-4f));
    EXPECT_TRUE(shown.orientation.equals(whole.orientation, 1e-6f));
    EXPECT_FLOAT_EQ(shown.focalDistance, whole.focalDistance);
    window->hide();
}

// The window is usable meanwhile: "cluster points" hides them mid-way, the clouds still all join,
// and shown again the scene is the plain one.
TEST_F(GuiDiffVectorHandover, HidingTheClusterPointsMidwayLosesNoCloud)
{
    open();
    showUntilDrawn();
    ASSERT_TRUE(viewer().handingOver());
    QAction* clusterPoints = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == "cluster points")
            clusterPoints = action;
    ASSERT_NE(clusterPoints, nullptr);
    clusterPoints->trigger();
    EXPECT_EQ(viewer().rootNode()->findChild(viewer().clusterPointsGroup()), -1);
    turnUntilHandedOver();
    ASSERT_FALSE(viewer().handingOver()) << "hidden, the clouds stopped joining";
    clusterPoints->trigger();
    EXPECT_GE(viewer().rootNode()->findChild(viewer().clusterPointsGroup()), 0);
    EXPECT_EQ(cloudsOf(viewer().clusterPointsGroup()), plainClusterClouds());
    EXPECT_EQ(cloudsOf(viewer().noisePointsGroup()), plainNoiseClouds());
    window->hide();
}

// Closing the data set while clouds wait frees every waiting cloud, and nothing runs afterwards on
// the closed window.
TEST_F(GuiDiffVectorHandover, ClosingTheDataSetMidwayFreesTheWaitingClouds)
{
    main.resize(1200, 900);
    main.show();
    open();
    DiffVectorViewerWidget* shown = window.get();
    hub->setDiffVecSpaceView(unsigned(dataSet->handle), window.release());
    QElapsedTimer waited;
    waited.start();
    const int atOpening = cloudCount(*shown->viewer());
    while (cloudCount(*shown->viewer()) == atOpening && waited.elapsed() < kHandoverLimitMilliseconds)
        QTest::qWait(5);
    ASSERT_TRUE(shown->viewer()->handingOver()) << "no cloud was left waiting to close on";

    const std::vector<SoSeparator*> waiting = shown->viewer()->waitingClouds();
    ASSERT_FALSE(waiting.empty());
    int deleted = 0;
    std::vector<std::unique_ptr<SoNodeSensor>> sensors;
    for (SoSeparator* cloud : waiting) {
        sensors.push_back(std::make_unique<SoNodeSensor>());
        sensors.back()->setDeleteCallback(&onDeletedCloud, &deleted);
        sensors.back()->attach(cloud);
    }
    hub->releaseVolume(unsigned(dataSet->handle));
    QTest::qWait(100);
    EXPECT_EQ(deleted, int(waiting.size())) << "waiting clouds outlived their window";
    main.hide();
}
