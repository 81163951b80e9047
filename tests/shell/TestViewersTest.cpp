// The facade's test operations through the viewer services: the reflection-search test's two scenes
// and the overlap test's one viewer.
#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/AppInterface.h"
#include "shell/ViewerServices.h"

namespace {

// Written once per createSphereScene call: the newest viewer's name, the mode as passed and the
// number of reflections, where 0 also stands for a null vector.
struct SceneRecord {
    std::string viewer;
    int mode = -1;
    size_t reflections = 0;
};

// Counts itself in and out through alive, which points to the services' counter, so a test can
// tell that a viewer was deleted without touching the dead object.
class RecordingSceneViewer : public ViewerServices::GrabViewer {
public:
    RecordingSceneViewer(std::string name, int* alive) : name(std::move(name)), alive(alive) { ++*alive; }
    ~RecordingSceneViewer() override { --*alive; }
    void addNode(std::string nodeName, SoNode* node) override
    {
        nodes.push_back(nodeName);
        // A new node has a reference count of 0, so ref() and unref() bring it back to 0 and
        // delete it, as no viewer here holds the scene. The node must not be used afterwards; just
        // its name is kept.
        node->ref();
        node->unref();
    }
    void show() override { shown = true; }
    void hide() override { shown = false; }

    std::string name;
    int* alive;
    std::vector<std::string> nodes;
    bool shown = false;
};

// Makes recording viewers and empty scenes, and remembers what it was given.
class TestViewerServices : public ViewerServices {
public:
    // The services installed before are kept and put back by the destructor, so the double lasts
    // for one test. Open Inventor must be initialised before createSphereScene can make a node.
    TestViewerServices() : previous(ViewerServices::install(this)) { SoDB::init(); }
    ~TestViewerServices() override { ViewerServices::install(previous); }
    AxisWindow* createAxisWindow(double, QWidget*, const QString&) override { return nullptr; }
    ImageViewer* createImageViewer(QWidget*, const QString&) override { return nullptr; }
    QWidget* createIndicateErrorPlotWidget(QWidget*) override { return nullptr; }
    SceneViewer* createSceneViewer(QWidget*, const char* name, bool, int, int) override
    {
        viewers.push_back(new RecordingSceneViewer(name, &alive));
        return viewers.back();
    }
    GrabViewer* createGrabViewer(QWidget*, const char* name, bool, int, int) override
    {
        viewers.push_back(new RecordingSceneViewer(name, &alive));
        return viewers.back();
    }
    SoNode* createSphereScene(ReflexVector* reflections, int mode) override
    {
        // The scene is credited to the newest viewer, which is right only if each viewer is
        // created before its scene.
        scenes.push_back({viewers.empty() ? "" : viewers.back()->name, mode, reflections ? reflections->size() : 0});
        return new SoSeparator;
    }

    ViewerServices* previous;
    int alive = 0;
    std::vector<RecordingSceneViewer*> viewers;  // not owned: the facade deletes them
    std::vector<SceneRecord> scenes;
};

class TestViewers : public MainWindowWithData {
protected:
    // Writes a 16 x 16 x 16 volume to disk, loads it through the main window and returns the
    // handle that is then current.
    int openVolume()
    {
        auto volume = makeVolumeFile(16, 16, 16, 32.0f);
        // A chunk is one z slice of 16 * 16 = 256 voxels. All are zeroed first, so that only the
        // two blocks stand out; voxel (x, y) lies at y * 16 + x, for example (4, 4) at 68.
        for (unsigned z = 0; z < 16; ++z)
            std::fill(volume->GetChunkPointer(z), volume->GetChunkPointer(z) + 256, short(0));
        // One bright block of 6 x 6 x 6 = 216 voxels (kept) and one of 8 (dropped).
        for (int z = 4; z < 10; ++z)
            for (int y = 4; y < 10; ++y)
                for (int x = 4; x < 10; ++x)
                    volume->GetChunkPointer(unsigned(z))[y * 16 + x] = 1000;
        // Indices 12 and 13 on each axis give 2 * 2 * 2 = 8 voxels; 10 and 11 stay empty, so the
        // two blocks do not touch.
        for (int z = 12; z < 14; ++z)
            for (int y = 12; y < 14; ++y)
                for (int x = 12; x < 14; ++x)
                    volume->GetChunkPointer(unsigned(z))[y * 16 + x] = 1000;
        const std::string file = writeDataSet(*volume, data.file("volume.mrc"));
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1);
        return registry->getCurrentHandle();
    }

    TestViewerServices services;
};

}  // namespace

TEST_F(TestViewers, OverlapTestKeepsOneViewer)
{
    const int handle = openVolume();
    window->facade()->MaxOverlap(handle, 2);
    window->facade()->MaxOverlap(handle, 2);
    // Two viewers were made and one lives. The list keeps the pointer to the deleted one, so from
    // here on only back() may be read.
    EXPECT_EQ(services.alive, 1) << "the earlier viewer is deleted";
    ASSERT_EQ(services.viewers.size(), 2u);
    RecordingSceneViewer* viewer = services.viewers.back();
    EXPECT_EQ(viewer->name, "max overlap test");
    EXPECT_TRUE(viewer->shown);
    EXPECT_EQ(viewer->nodes, std::vector<std::string>{"ReflexAsSpherePrimitives"});
    ASSERT_EQ(services.scenes.size(), 2u);
    EXPECT_EQ(services.scenes.back().reflections, 4096u);
    EXPECT_EQ(services.scenes.back().mode, 0);

    // Mode 1 shows the empty viewer, but not for a handle without data set.
    window->facade()->MaxOverlap(handle, 1);
    // The empty node list shows that this is a new viewer, as the previous one had been given a
    // node.
    EXPECT_TRUE(services.viewers.back()->shown);
    EXPECT_TRUE(services.viewers.back()->nodes.empty());
    testing::internal::CaptureStdout();
    window->facade()->MaxOverlap(base + 9, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDV] dataHandler->getVolumeByHandle(handle) failed."), std::string::npos) << out;
    // After the refused call one viewer still exists, but it is hidden.
    EXPECT_FALSE(services.viewers.back()->shown);
    EXPECT_EQ(services.alive, 1);
}

TEST_F(TestViewers, ReflectionSearchTestShowsTwoScenesAndStoresNothing)
{
    const int handle = openVolume();
    Parameter* options = registry->getParameter(unsigned(handle));
    // 500 lies between the background's 0 and the blocks' 1000, so the search starts with both
    // blocks.
    options->setThreshold(500);
    options->setMinCountOfVoxel(1);
    options->setCutOffZeroBeam(false);
    options->setLimitResolution(false);
    testing::internal::CaptureStdout();
    window->facade()->SearchReflexesTest(handle);
    const std::string out = testing::internal::GetCapturedStdout();
    // Both blocks are found, then the one of 8 voxels is dropped and the one of 216 remains.
    EXPECT_NE(out.find(" before 2\n after 1\n"), std::string::npos) << out;
    ASSERT_EQ(services.scenes.size(), 2u);
    EXPECT_EQ(services.scenes[0].viewer, "ReflexVector Test Spheres");
    EXPECT_EQ(services.scenes[0].mode, 0);
    EXPECT_EQ(services.scenes[1].viewer, "ReflexVector Test Ellipsoid");
    EXPECT_EQ(services.scenes[1].mode, 1);
    // The second scene gets the single reflection that is left after the drop.
    EXPECT_EQ(services.scenes[1].reflections, 1u);
    for (RecordingSceneViewer* viewer : services.viewers) {
        EXPECT_TRUE(viewer->shown);
        EXPECT_EQ(viewer->nodes, std::vector<std::string>{"egal"});
    }
    EXPECT_EQ(registry->getReflections(unsigned(handle)), nullptr) << "the test stores no reflections";
}

TEST_F(TestViewers, UnknownHandleIsRefusedWithoutViewers)
{
    // Scripted before the call that opens the box; pendingSteps() at 0 below shows that the box
    // did appear.
    prompts.expectMessage(QMessageBox::Critical, "Error");
    testing::internal::CaptureStdout();
    window->facade()->SearchReflexesTest(base + 9);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SearchReflexes Test Vyq"), std::string::npos) << "no search started";
    EXPECT_TRUE(services.viewers.empty());
    EXPECT_TRUE(services.scenes.empty());
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
