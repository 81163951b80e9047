// The facade's analyses: when the reflection search and the cell determination run, what they store
// and show, and how the tilt-axis searches pass their angle on.
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "FacadeFixture.h"
#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/Reflex.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// A volume of 48 voxels a side with eight bright 3 x 3 x 3 blocks around its centre, or none.
TyxMRCData* blobVolume(bool withBlobs)
{
    TyxMRCData* data = makeDataSet(mrcH::MRCVOLUME, 48, 48, 48);
    // The volume without blocks is returned just as it was made, and a search in it finds nothing.
    // The empty-result test relies on that.
    if (!withBlobs)
        return data;
    // The three low bits of corner pick the sign of the x, y and z offset, so 0 to 7 give the
    // eight corners of a box. Corner 5 (binary 101) lies at x 34, y 15, z 32. The centres stay
    // between 14 and 34, so the blocks neither touch one another nor reach the edge of the volume.
    for (int corner = 0; corner < 8; ++corner) {
        const int cx = 24 + ((corner & 1) ? 10 : -10);
        const int cy = 24 + ((corner & 2) ? 9 : -9);
        const int cz = 24 + ((corner & 4) ? 8 : -8);
        // Slices are reached by z and voxels within a slice by y * 48 + x. The 48 is the width
        // given to makeDataSet and has to change with it.
        for (int z = cz - 1; z <= cz + 1; ++z)
            for (int y = cy - 1; y <= cy + 1; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x)
                    data->GetChunkPointer(unsigned(z))[y * 48 + x] = 2000;
    }
    return data;
}

// A list of one reflection stands for an earlier result: its size tells it apart from the eight
// that a search in blobVolume(true) finds. The list is handed on to the registry, and the tests
// read the pointer back from there.
ReflexVector* oneReflection(double x)
{
    auto* list = new ReflexVector();
    list->push_back(new Reflex(x, 1.0, 2.0));
    return list;
}

// A copy of the five flags by value, so that the state before a call can still be compared after
// the call has worked on the same Parameter.
struct Flags {
    bool loaded, reflex, diffVector, cluster, cell;
};

Flags flagsOf(const Parameter& p)
{
    // The values fill Flags by position and are all bool, so swapping two here, or two fields
    // there, would still compile and compare the wrong flags.
    return {p.reflectionLoaded(), p.getReflexOptionsChanged(), p.getDiffVectorOptionsChanged(),
            p.getClusterOptionsChanged(), p.getCellOptionsChanged()};
}

// EXPECT rather than ASSERT lets one run report all flags that differ, and the streamed name tells
// which one it was.
void expectFlags(const Parameter& p, const Flags& want)
{
    const Flags got = flagsOf(p);
    EXPECT_EQ(got.loaded, want.loaded) << "reflectionLoaded";
    EXPECT_EQ(got.reflex, want.reflex) << "reflexOptionsChanged";
    EXPECT_EQ(got.diffVector, want.diffVector) << "diffVectorOptionsChanged";
    EXPECT_EQ(got.cluster, want.cluster) << "clusterOptionsChanged";
    EXPECT_EQ(got.cell, want.cell) << "cellOptionsChanged";
}

}  // namespace

// With the options unchanged and the reflections not marked as loaded there is no reason to
// search, so the call must leave the list, the log and the status label as they were.
TEST(FacadeReflectionSearch, UnchangedOptionsDoNothing)
{
    FacadeFixture f;
    const int handle = f.add(blobVolume(true), "/data/volume.mrc");
    Parameter* parameter = f.registry()->getParameter(unsigned(handle));
    // A new data set starts with this flag set, so it has to be cleared to reach the case without
    // a search.
    parameter->setReflexOptionsChanged(false);
    f.registry()->setReflections(unsigned(handle), oneReflection(5.0));
    // The address is kept, not the content: a search that stored an equal new list would still
    // fail the comparison below.
    ReflexVector* stored = f.registry()->getReflections(unsigned(handle));
    // Entries from the set-up are dropped, so the emptiness check below covers the search alone.
    f.log.entries.clear();

    f.facade->SearchReflexes(handle, true);

    EXPECT_EQ(f.registry()->getReflections(unsigned(handle)), stored);
    EXPECT_TRUE(f.log.entries.empty()) << "nothing logged";
    EXPECT_TRUE(f.mainWindow.labels.isEmpty()) << "nothing shown";
}

// Either condition is enough on its own to start a search. Each row sets just one of them, and the
// stored result is compared with that of the core's search run directly on the same volume.
TEST(FacadeReflectionSearch, ChangedOptionsOrLoadedReflectionsSearchAndReplace)
{
    struct Case {
        const char* name;
        bool loaded;
        bool reflexOptionsChanged;
    };
    const Case cases[] = {
        {"changed options", false, true},
        {"reflections loaded from a peak file, options unchanged", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeFixture f;
        const int handle = f.add(blobVolume(true), "/data/volume.mrc");
        // Cleared before the viewer is opened, so the assertion after it proves that this call
        // made the window.
        f.viewers.lastAxisWindow = nullptr;
        f.hub->Open3DViewer(unsigned(handle), "volume");
        ASSERT_NE(f.viewers.lastAxisWindow, nullptr);
        Parameter* parameter = f.registry()->getParameter(unsigned(handle));
        // The old list has one entry, so finding eight afterwards shows that the result replaced
        // it and was not appended, which would give nine.
        f.registry()->setReflections(unsigned(handle), oneReflection(5.0));
        // The flags are set after the list is stored, so the search meets exactly the values of
        // the row.
        parameter->setLoadedReflections(c.loaded);
        parameter->setReflexOptionsChanged(c.reflexOptionsChanged);
        // Cleared beforehand, so that finding it set afterwards is the work of the search.
        parameter->setCellOptionsChanged(false);
        // The direct search gets its own Parameter, so nothing it may change there can touch the
        // flags under test.
        Parameter copy(*parameter);
        std::unique_ptr<ReflexVector> expected(FindReflexes().findAllReflexes(
            f.registry()->getVolumeByHandle(handle), &copy, true, nullptr));
        // Without this check an empty result on both sides would pass as equal lists.
        ASSERT_EQ(expected->size(), 8u) << "the fixture's eight blocks";

        f.facade->SearchReflexes(handle, true);

        ReflexVector* stored = f.registry()->getReflections(unsigned(handle));
        ASSERT_NE(stored, nullptr);
        // The loop below reads both lists at the same index, so a difference in size has to end
        // the test first. The order of the reflections must agree too.
        ASSERT_EQ(stored->size(), expected->size());
        for (std::size_t i = 0; i < stored->size(); ++i)
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ((*stored)[i]->getCenter(d, 2), (*expected)[i]->getCenter(d, 2));
        // A finished search clears its own two flags and sets the three of the later stages, since
        // difference vectors, clusters and cell rest on the replaced reflections.
        expectFlags(*parameter, {false, false, true, true, true});
        EXPECT_EQ(f.viewers.lastAxisWindow->reflectionUpdates, 1);
        EXPECT_EQ(f.mainWindow.labels, QStringList{"Search of reflections..."});
        EXPECT_TRUE(f.log.contains("Search of reflections started...", KRV::Normal));
        // The expected text stops before the elapsed time, which differs from run to run.
        EXPECT_TRUE(f.log.contains("  Number of reflections found: 8\n...finished in ", KRV::Normal));
        EXPECT_EQ(f.log.count(KRV::Error), 0);
    }
}

TEST(FacadeReflectionSearch, WithoutViewerUpdateTheViewerIsLeftAlone)
{
    // No flag is set by hand: a new data set counts its reflex options as changed, so the search
    // runs.
    FacadeFixture f;
    const int handle = f.add(blobVolume(true), "/data/volume.mrc");
    f.hub->Open3DViewer(unsigned(handle), "volume");
    ASSERT_NE(f.viewers.lastAxisWindow, nullptr);

    f.facade->SearchReflexes(handle, false);

    // A stored list proves that the search ran. Without it, zero viewer updates would say nothing
    // about the second argument.
    ASSERT_NE(f.registry()->getReflections(unsigned(handle)), nullptr);
    EXPECT_EQ(f.viewers.lastAxisWindow->reflectionUpdates, 0);
}

// A search without result must not destroy an earlier one. As the flags stay too, the next call
// would search again.
TEST(FacadeReflectionSearch, AnEmptyResultKeepsTheStoredListAndEveryFlag)
{
    FacadeFixture f;
    const int handle = f.add(blobVolume(false), "/data/volume.mrc");
    Parameter* parameter = f.registry()->getParameter(unsigned(handle));
    f.registry()->setReflections(unsigned(handle), oneReflection(5.0));
    ReflexVector* stored = f.registry()->getReflections(unsigned(handle));
    // A successful search clears this flag, so setting it first makes a wrongly cleared flag
    // visible.
    parameter->setLoadedReflections(true);
    const Flags before = flagsOf(*parameter);

    f.facade->SearchReflexes(handle, true);

    EXPECT_EQ(f.registry()->getReflections(unsigned(handle)), stored);
    expectFlags(*parameter, before);
    // The failure and the summary with its count of 0 are logged as normal messages. Only the
    // reason counts as an error.
    EXPECT_TRUE(f.log.contains("...failed.", KRV::Normal));
    EXPECT_TRUE(f.log.contains("No reflections found.", KRV::Error));
    EXPECT_TRUE(f.log.contains("  Number of reflections found: 0\n...finished in ", KRV::Normal));
}

// Both kinds of bad handle are tried, a negative one and one past the last place of the registry.
// Each must log one error and return before a label is shown.
TEST(FacadeReflectionSearch, AHandleWithoutDataSetLogsAnError)
{
    FacadeFixture f;
    f.facade->SearchReflexes(-1, true);
    f.facade->SearchReflexes(f.registry()->getNumberOfPlaces() + 3, true);
    EXPECT_EQ(f.log.count(KRV::Error), 2);
    EXPECT_TRUE(f.mainWindow.labels.isEmpty());
}

namespace {

// What the fake cell-determination driver saw and what it answers.
struct DriverScript {
    std::unique_ptr<UnitCell> answer;  // a copy is returned; null: no cell found
    int determinations = 0;
    int plots = 0;
    // Noted during the call, because the list in the registry afterwards can't tell whether the
    // search came before or after the determination.
    ReflexVector* reflectionsAtDetermination = nullptr;
    bool earlierViewerGoneAtDetermination = false;
    // A QPointer turns null by itself when its widget is deleted. It is null before it is set as
    // well, so earlierViewerGoneAtDetermination means something only once a test has put a viewer
    // here.
    QPointer<QWidget> earlierViewer;
    Parameter* plottedParameter = nullptr;
};

// The driver keeps nothing itself. What it saw goes into the script, which the test can still read
// when the driver is gone.
class FakeDriver : public AnalysisServices::CellDeterminationDriver {
public:
    explicit FakeDriver(DriverScript& script) : script(script) {}
    UnitCell* determineCell(UiInstanceHandler*, int handle, double* seconds) override
    {
        ++script.determinations;
        script.reflectionsAtDetermination = MRCDataHandler::getInstance()->getReflections(unsigned(handle));
        script.earlierViewerGoneAtDetermination = script.earlierViewer.isNull();
        *seconds = 2.5;
        // The caller gets a copy of its own, so the script keeps its answer for a further call.
        // The fixed 2.5 seconds make the logged duration predictable.
        return script.answer ? new UnitCell(*script.answer) : nullptr;
    }
    void createParameterPlots(AnalysisServices::DiffVectorGrid*, AnalysisServices::ClusterList*,
                              Parameter* parameter) override
    {
        ++script.plots;
        script.plottedParameter = parameter;
    }
    // A reference, so the script has to outlive the driver.
    DriverScript& script;
};

// The cell's values are copied out during the call, so that the test needs no cell that is still
// alive afterwards. Clusters and noise points are kept as pointers, since the tests compare only
// their identity.
struct ViewerCall {
    int handle;
    double a[3], b[3], c[3];
    double pixelSize;
    bool realCell, primitive;
    LATTICE::BravaisTypes type;
    QWidget* parent;
    AnalysisServices::ClusterList* clusters;
    AnalysisServices::NoisePointList* noise;
};

// Constructing an object of this class is enough for the facade to use it: the tests don't pass it
// on anywhere. A test that needs the case without services must therefore make the facade call
// before the object exists.
class CellServices : public RecordingAnalysisServices {
public:
    CellDeterminationDriver* createCalculateCell() override { return new FakeDriver(script); }
    DiffVectorViewer* createDiffVectorViewerWidget(UiInstanceHandler*, int handle, ClusterList* clusters,
                                                   UnitCell* cell, NoisePointList* noise, QWidget* parent) override
    {
        ViewerCall call{};
        call.handle = handle;
        cell->getBase(call.a, call.b, call.c);
        call.pixelSize = cell->getPixelsize();
        call.realCell = cell->isRealCell();
        call.primitive = cell->isPrimitiv();
        call.type = cell->getBravaisType();
        call.parent = parent;
        call.clusters = clusters;
        call.noise = noise;
        // calls and viewers grow together, so the same index in both belongs to one viewer.
        calls.push_back(call);
        auto* viewer = new RecordingDiffVectorViewer();
        viewers.push_back(viewer);
        return viewer;
    }
    DriverScript script;
    std::vector<ViewerCall> calls;
    // QPointers, because the facade deletes viewers: a deleted one reads as null here instead of
    // dangling.
    std::vector<QPointer<QWidget>> viewers;
};

// Exact comparison fits here because the expected numbers are small whole ones that are stored and
// swapped, not computed. want must hold at least three values.
void expectVector(const double* got, std::vector<double> want, const char* name)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], want[std::size_t(i)]) << name << "[" << i << "]";
}

// The vectors are taken by value so that data() gives writable pointers. The fixed arguments come
// back in the viewer's call as realCell false, primitive true and type aP.
UnitCell cellWithPixelSize(std::vector<double> a, std::vector<double> b, std::vector<double> c, double pixelSize)
{
    return UnitCell(a.data(), b.data(), c.data(), pixelSize, false, true, LATTICE::aP);
}

}  // namespace

// Only the determination depends on the changed flag. Plots and viewer come on each call, here
// with the cell that is already stored.
TEST(FacadeCellDetermination, UnchangedOptionsStillPlotAndShowTheStoredCellInDifferenceVectorSpace)
{
    FacadeFixture f;
    CellServices services;
    const int handle = f.add(blobVolume(true), "/data/volume.mrc");
    Parameter* parameter = f.registry()->getParameter(unsigned(handle));
    // The reflex options still count as changed, yet no search is expected below: with unchanged
    // cell options the search is skipped along with the determination.
    parameter->setCellOptionsChanged(false);
    UnitCell stored = cellWithPixelSize({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0.0125);
    f.hub->SetCell(unsigned(handle), 0, &stored);

    f.facade->DetermineCell(handle);

    EXPECT_EQ(services.script.determinations, 0);
    EXPECT_EQ(f.registry()->getReflections(unsigned(handle)), nullptr) << "no reflection search either";
    EXPECT_EQ(services.script.plots, 1);
    EXPECT_EQ(services.script.plottedParameter, parameter);
    ASSERT_EQ(services.calls.size(), 1u);
    const ViewerCall& call = services.calls[0];
    // Difference-vector space swaps x and y and keeps z, so the stored a of {1, 2, 3} reaches the
    // viewer as {2, 1, 3}.
    expectVector(call.a, {2, 1, 3}, "a");
    expectVector(call.b, {5, 4, 6}, "b");
    expectVector(call.c, {8, 7, 9}, "c");
    EXPECT_EQ(call.pixelSize, 0.0125);
    EXPECT_FALSE(call.realCell);
    EXPECT_TRUE(call.primitive);
    EXPECT_EQ(call.type, LATTICE::aP);
    EXPECT_EQ(call.parent, nullptr);
    // The viewer gets the registry's own lists, not copies. This is why it may not outlive them.
    EXPECT_EQ(call.clusters, f.registry()->getClusters(unsigned(handle)));
    EXPECT_EQ(call.noise, f.registry()->getNoisePoints(unsigned(handle)));
    ASSERT_FALSE(services.viewers[0].isNull());
    EXPECT_FALSE(services.viewers[0]->isHidden()) << "shown";
    // The viewer was created without a parent, so the frame found here was put around it later by
    // the facade's side.
    auto* frame = qobject_cast<QMdiSubWindow*>(services.viewers[0]->parentWidget());
    ASSERT_NE(frame, nullptr) << "a window of the main window's workspace, as the 2D and 3D windows are";
    EXPECT_EQ(frame->mdiArea(), f.mainWindow.workspace);
    EXPECT_TRUE(f.mainWindow.labels.isEmpty());
}

// Two calls are needed: the first leaves a viewer open, the second determines a new cell while
// that viewer exists.
TEST(FacadeCellDetermination, TheFoundCellGoesThroughTheHubAndTheEarlierViewerGoesFirst)
{
    FacadeFixture f;
    CellServices services;
    const int handle = f.add(blobVolume(true), "/data/volume.mrc");
    Parameter* parameter = f.registry()->getParameter(unsigned(handle));
    // Without this the second call would search for reflections first and add its label to the one
    // expected below.
    parameter->setReflexOptionsChanged(false);
    parameter->setCellOptionsChanged(false);
    // With unchanged cell options this call only opens the viewer, so the count of determinations
    // below stays at 1.
    f.facade->DetermineCell(handle);
    ASSERT_EQ(services.viewers.size(), 1u);
    services.script.earlierViewer = services.viewers[0];

    parameter->setCellOptionsChanged(true);
    services.script.answer = std::make_unique<UnitCell>(cellWithPixelSize({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0.02));
    f.facade->DetermineCell(handle);

    EXPECT_EQ(services.script.determinations, 1);
    // The driver looked at the pointer while it was called. A check after DetermineCell could not
    // tell a deletion before the determination from one after it.
    EXPECT_TRUE(services.script.earlierViewerGoneAtDetermination)
        << "the earlier viewer points into the clusters the determination replaces";
    double a[3], b[3], c[3];
    // The registry keeps the cell as it was determined. The swap of x and y is made for the viewer
    // alone.
    f.registry()->getCell(handle)->getBase(a, b, c);
    expectVector(a, {1, 2, 3}, "stored a");
    expectVector(b, {4, 5, 6}, "stored b");
    expectVector(c, {7, 8, 9}, "stored c");
    ASSERT_EQ(services.calls.size(), 2u);
    expectVector(services.calls[1].a, {2, 1, 3}, "viewer a");
    expectVector(services.calls[1].b, {5, 4, 6}, "viewer b");
    expectVector(services.calls[1].c, {8, 7, 9}, "viewer c");
    EXPECT_TRUE(services.viewers[0].isNull()) << "the earlier viewer is deleted";
    EXPECT_FALSE(services.viewers[1].isNull());
    EXPECT_EQ(f.mainWindow.workspace->subWindowList().size(), 1) << "its workspace frame went with it";
    EXPECT_EQ(f.mainWindow.labels, QStringList{"Cell determination..."});
    EXPECT_TRUE(f.log.contains("\nCell determination started...", KRV::Normal));
    EXPECT_TRUE(f.log.contains("...finished in 2.5 seconds.", KRV::Normal));
    EXPECT_TRUE(parameter->getCellOptionsChanged()) << "the facade never clears it";
}

// Both rows start with reflex and cell options changed, so the loaded flag alone makes the
// difference. SearchReflexes called directly would search in both cases, whereas DetermineCell
// must leave loaded reflections in place.
TEST(FacadeCellDetermination, ReflectionsAreSearchedFirstOnlyWhenNotLoaded)
{
    struct Case {
        const char* name;
        bool loaded;
        bool searched;
    };
    const Case cases[] = {
        {"own reflections with changed options", false, true},
        {"loaded reflections", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeFixture f;
        CellServices services;
        const int handle = f.add(blobVolume(true), "/data/volume.mrc");
        Parameter* parameter = f.registry()->getParameter(unsigned(handle));
        f.registry()->setReflections(unsigned(handle), oneReflection(3.0));
        ReflexVector* before = f.registry()->getReflections(unsigned(handle));
        parameter->setLoadedReflections(c.loaded);
        // Both rows rest on these starting values of a new Parameter. If they changed, the test
        // should stop here and not fail further down for another reason.
        ASSERT_TRUE(parameter->getReflexOptionsChanged());
        ASSERT_TRUE(parameter->getCellOptionsChanged());

        f.facade->DetermineCell(handle);

        EXPECT_EQ(services.script.determinations, 1);
        ReflexVector* after = f.registry()->getReflections(unsigned(handle));
        if (c.searched) {
            // The driver already met another list than the one stored at the start, so the search
            // came before the determination.
            EXPECT_NE(services.script.reflectionsAtDetermination, before);
            EXPECT_EQ(after->size(), 8u);
            EXPECT_TRUE(f.log.contains("Search of reflections started...", KRV::Normal));
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(services.script.reflectionsAtDetermination, before);
            EXPECT_FALSE(f.log.contains("Search of reflections started...", KRV::Normal));
        }
        ASSERT_EQ(services.calls.size(), 1u);
        // No cell found: the viewer shows the stored standard cell, in difference-vector space.
        expectVector(services.calls[0].a, {0, 1, 0}, "a");
        // The stored standard cell has b along y, {0, 1, 0}, which becomes {1, 0, 0} when x and y
        // are swapped. c lies along z and stays the same.
        expectVector(services.calls[0].b, {1, 0, 0}, "b");
        expectVector(services.calls[0].c, {0, 0, 1}, "c");
    }
}

TEST(FacadeCellDetermination, WithoutServicesOrDataSetItLogsAnErrorAndReturns)
{
    FacadeFixture f;
    const int handle = f.add(blobVolume(true), "/data/volume.mrc");
    // The data set is valid, so the one error can only come from the missing services.
    f.facade->DetermineCell(handle);
    EXPECT_EQ(f.log.count(KRV::Error), 1) << "no analysis services";

    CellServices services;
    // Now the services exist and the handle is the bad one. The error count runs on from 1 to 2.
    f.facade->DetermineCell(f.registry()->getNumberOfPlaces() + 2);
    EXPECT_EQ(f.log.count(KRV::Error), 2);
    EXPECT_EQ(services.script.plots, 0);
    EXPECT_TRUE(services.calls.empty());
}

namespace {

// The source path lies in data while the process works in work, so a result folder found in data
// was placed by the path and not by the working directory. Members are destroyed in reverse order,
// so inWork goes before the folders do.
struct TiltFixture : FacadeFixture {
    TiltFixture()
    {
        source = QString::fromStdString(data.file("series.rot.mrc"));
        // release() gives the data set away to the registry; the fixture keeps only the handle.
        handle = add(makeTiltSeriesFile(32, 32, 9, 0.02f).release(), source);
    }
    // The same search run on the core directly, into a folder of its own.
    template <typename Search>
    float direct(Search search)
    {
        // The data set is made with the same arguments as the one in the constructor. They have to
        // change together, or the two searches would no longer be comparable.
        KRVTiltAxisRefinement refinement;
        std::unique_ptr<TyxMRCData> copy = makeTiltSeriesFile(32, 32, 9, 0.02f);
        return search(refinement, copy.get(), compare.path() + "/");
    }
    ScratchDir data, work, compare;
    ScopedWorkingDirectory inWork{work.path()};
    QString source;
    int handle = -1;
};

}  // namespace

TEST(FacadeTiltAxisSearch, EachSearchPassesTheCoresAngleOnAndHidesTheDialog)
{
    struct Case {
        const char* name;
        // run calls the facade and core the matching search of the core. Both return the angle,
        // and the test demands that the facade passes it on unchanged.
        std::function<float(AppInterface&, int, const QFileInfo&)> run;
        std::function<float(KRVTiltAxisRefinement&, TyxMRCData*, const std::string&)> core;
        QString label;
        const char* folder;
    };
    const Case cases[] = {
        {"manual",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.SearchTiltAxisManual(h, i, -4.0, 4.0, 4.0); },
         [](KRVTiltAxisRefinement& r, TyxMRCData* d, const std::string& folder) {
             // These are the same three numbers as in the facade call above and must stay so.
             return r.searchTiltAxisManual3D(d, "series.rot.mrc", folder, -4.0, 4.0, 4.0);
         },
         "search tilt axis in 3D ...", "series_tilt_angle_search"},
        {"in 2D",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.SearchTiltAxisAutomated(h, i, 90.0, true); },
         [](KRVTiltAxisRefinement& r, TyxMRCData* d, const std::string& folder) {
             // The true in the facade call above selects this 2D search, and 90.0 is handed to
             // both.
             return r.searchTiltAxis2dBruteForce(d, "series.rot.mrc", folder, 90.0);
         },
         "search tilt axis in 3D automatically ...", "series_tilt_angle_search_in2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiltFixture f;
        const float expected = f.direct(c.core);

        const float angle = c.run(*f.facade, f.handle, QFileInfo(f.source));

        EXPECT_EQ(angle, expected);
        // The pattern scores in no trial, so the angle is the failure value either way: the
        // pictures of the trials show that the search ran.
        ASSERT_TRUE(std::filesystem::is_directory(f.data.file(c.folder)));
        // is_empty throws for a path that does not exist, so the assertion before it has to come
        // first.
        EXPECT_FALSE(std::filesystem::is_empty(f.data.file(c.folder))) << "the search ran";
        EXPECT_EQ(f.mainWindow.labels, QStringList{c.label});
        EXPECT_EQ(f.mainWindow.progressHidden, 1);
    }
}

TEST(FacadeTiltAxisSearch, AFolderThatCannotBeMadeOrNoDataSetGivesTheFailureValue)
{
    TiltFixture f;
    // Where the result folder would go lies a file.
    f.data.write("series_tilt_angle_search", "not a folder");

    // 777777.75 can be represented exactly as a float, so comparing for equality is sound.
    EXPECT_EQ(f.facade->SearchTiltAxisManual(f.handle, QFileInfo(f.source), 0.0, 1.0, 1.0), 777777.75f);
    EXPECT_EQ(f.facade->SearchTiltAxisAutomated(f.handle, QFileInfo(f.source), 1.0, false), 777777.75f);
    // The progress display is hidden once per call even when the search fails, so the user isn't
    // left with an open dialog.
    EXPECT_EQ(f.mainWindow.progressHidden, 2);

    // Labels from the two calls above are dropped, so the next check sees only the call without a
    // data set. That call must return before it shows a label or makes a folder.
    f.mainWindow.labels.clear();
    EXPECT_EQ(f.facade->SearchTiltAxisAutomated(-1, QFileInfo(f.source), 1.0, true), 777777.75f);
    EXPECT_TRUE(f.mainWindow.labels.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(f.data.file("series_tilt_angle_search_in2D")));
}
