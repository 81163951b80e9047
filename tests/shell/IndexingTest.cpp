// Indexing a data set's reflections through the facade, with its preparation, evaluation plots and
// window, the HKL file, and the main window's offer to write it.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandsFixture.h"
#include "WindowDoubles.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/SlowGnuplot.h"

namespace {

// Three cell vectors as rows of x, y and z. The array members a, b and c decay to the plain
// pointers that the UnitCell constructor and the command fixture's setCell take.
struct Base {
    double a[3], b[3], c[3];
};
// Three different lengths, so a tolerance measured against the wrong axis shows up: 0.15 of them
// is 1.5, 3 and 4.5.
const Base kDiagonal{{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
// The cell most tests use, with vectors of 4, 6 and 8. It is also what the fake cell driver
// reports as found.
const Base kSmall{{4, 0, 0}, {0, 6, 0}, {0, 0, 8}};

UnitCell cellOfBase(const Base& base)
{
    return UnitCell(base.a, base.b, base.c, 1.0, false, true, LATTICE::aP);
}

// One reflection at the lattice point (h, k, l) about the origin, moved by offset (reflection frame).
struct Placed {
    // The offset is added after the x/y exchange, so its first component runs along b and its
    // second along a for the bases used here.
    int h, k, l;
    std::array<double, 3> offset;
};

// Builds the peaks that a lattice would give: h*a + k*b + l*c, then the x/y exchange, then origin
// and offset. With the small cell and origin (16, 16, 8), (1, 0, 0) gives (4, 0, 0), exchanged (0,
// 4, 0), and so the peak (16, 20, 8). The list and its reflections are allocated here and not
// freed; each caller hands them to the registry's setReflections.
ReflexVector* latticeReflections(const Base& base, const double* origin, const std::vector<Placed>& placed)
{
    auto* list = new ReflexVector();
    for (const Placed& p : placed) {
        // The exchange works on three vectors at a time. Only the first matters here, so the other
        // two are zero vectors whose result is dropped.
        double point[3], unused1[3] = {0, 0, 0}, unused2[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            point[i] = p.h * base.a[i] + p.k * base.b[i] + p.l * base.c[i];
        CellFrame::exchangeXY(point, unused1, unused2);
        list->push_back(new Reflex(origin[0] + point[0] + p.offset[0], origin[1] + point[1] + p.offset[1],
                                   origin[2] + point[2] + p.offset[2]));
    }
    return list;
}

// The three axes and two mixed points with negative indices, so that a lost sign or a swapped axis
// cannot go unnoticed. Tests compare results with this list by position, so its order counts.
std::vector<Placed> onLattice()
{
    return {{1, 0, 0, {0, 0, 0}}, {0, 1, 0, {0, 0, 0}}, {0, 0, 1, {0, 0, 0}}, {1, -1, 2, {0, 0, 0}},
            {-2, 1, 1, {0, 0, 0}}};
}

// Gathers the indices into an array, which a test can compare with one == and which is printed
// whole when it differs.
std::array<int, 3> indicesOf(const Reflex* r)
{
    return {r->getH(), r->getK(), r->getL()};
}

// A file that cannot be opened counts as 0 lines, so a plot file that was never written fails the
// comparison instead of throwing. A last line without a line break counts too.
int lineCount(const std::string& file)
{
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// The records of an HKL file: fixed columns 3I4 2F8.2.
std::vector<std::array<int, 3>> readHKL(const std::string& file)
{
    std::vector<std::array<int, 3>> indices;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // 3 * 4 + 2 * 8 = 28 characters make a full record; anything shorter is passed over. The
        // two F8.2 columns are not read, so the tests compare the indices and their order only.
        if (line.size() < 28)
            continue;
        indices.push_back({std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)), std::stoi(line.substr(8, 4))});
    }
    return indices;
}

// Stands in for the cell determination: it reports a fixed cell at once and does not look at any
// reflections. The counter belongs to the services object that made the driver, so it goes on
// counting across drivers and must outlive them.
class LatticeDriver : public AnalysisServices::CellDeterminationDriver {
public:
    LatticeDriver(const UnitCell& cell, int* calls) : cell(cell), calls(calls) {}
    UnitCell* determineCell(UiInstanceHandler*, int, double* seconds) override
    {
        ++*calls;
        *seconds = 0.0;
        // A fresh copy on every call, so the caller gets an object of its own and the driver's
        // cell stays as it is.
        return new UnitCell(cell);
    }
    void createParameterPlots(AnalysisServices::DiffVectorGrid*, AnalysisServices::ClusterList*, Parameter*) override {}

private:
    UnitCell cell;
    int* calls;
};

// Makes a new driver for each request but counts their runs in one place. A test reads driverCalls
// to learn whether the indexing asked for a cell determination.
class DriverServices : public RecordingAnalysisServices {
public:
    CellDeterminationDriver* createCalculateCell() override { return new LatticeDriver(found, &driverCalls); }
    UnitCell found = cellOfBase(kSmall);
    int driverCalls = 0;
};

// Hands out plain widgets as evaluation windows and notes what was asked of it: a parent for each
// window created, and the window for each reload. Tests tell "opened anew" from "reused" by the
// lengths of these lists.
class EvaluationViewers : public RecordingViewerServices {
public:
    QWidget* createIndicateErrorPlotWidget(QWidget* parent) override
    {
        parents.push_back(parent);
        // Qt::Window makes it a window of its own although it has a parent. The QPointer in the
        // list turns null when the widget is deleted, which is how the tests see that a window is
        // gone.
        windows.emplace_back(new QWidget(parent, Qt::Window));
        windows.back()->setWindowTitle("Evaluation of indexation");
        return windows.back();
    }
    bool reloadIndicateErrorPlotWidget(QWidget* window) override
    {
        reloaded.push_back(window);
        // Reports the reload as done, so the facade can keep the window it has.
        return true;
    }
    std::vector<QWidget*> parents;
    std::vector<QPointer<QWidget>> windows;
    std::vector<QWidget*> reloaded;
};

// The scripts in the order in which gnuplot gets them. Tests compare the whole list, so a missing,
// repeated or reordered plot fails.
const std::vector<std::string> kPlotScripts = {"hklPlot.plt", "hPlot.plt", "kPlot.plt", "lPlot.plt",
                                               "indicateEvaluation.plt"};

}  // namespace

TEST(IndexingBins, HalfTheSumAndHalfTheLongestVector)
{
    struct Case {
        Base base;
        int all, one;
    };
    // The first number is half the length of a + b + c, the second half the longest vector, both
    // cut to whole numbers. Diagonal cell: sqrt(100 + 400 + 900) = 37.4 gives 18, and 30 gives 15.
    // Last case: the sum (3, 5, 1) has length 5.92, half of it 2.96, which becomes 2 and not 3;
    // the longest vector, of length 5, gives 2.5 and so 2.
    const Case cases[] = {
        {kDiagonal, 18, 15},
        {kSmall, 5, 4},
        {{{3, 4, 0}, {0, 0, 1}, {0, 1, 0}}, 2, 2},
    };
    for (const Case& c : cases) {
        // Starting at -1, a value that is never set cannot pass for a result.
        int all = -1, one = -1;
        AppInterface::evaluationBins(cellOfBase(c.base), &all, &one);
        EXPECT_EQ(all, c.all);
        EXPECT_EQ(one, c.one);
    }
}

// The facade on a fake main window with its hub, a recording gnuplot, a fake cell driver and
// recording evaluation windows; the working directory is a scratch folder.
class IndexingFacade : public ::testing::Test {
protected:
    // The hub can take the window's address here because mainWindow is declared before it. The
    // facade has to wait for the body, where the window already knows its hub.
    IndexingFacade() : hub(std::make_unique<UiInstanceHandler>(&mainWindow))
    {
        mainWindow.hub = hub.get();
        facade = std::make_unique<AppInterface>(&mainWindow, hub.get());
    }
    ~IndexingFacade() override
    {
        // The facade goes first, as it was built on the hub and the window. The data inspector is
        // closed while the hub still exists, and the window's plain pointer is cleared because the
        // window outlives the hub.
        facade.reset();
        mainWindow.closeDataInspector();
        hub.reset();
        mainWindow.hub = nullptr;
    }

    int addVolume(unsigned int nx, unsigned int ny, unsigned int nz)
    {
        return registered.add(makeDataSet(mrcH::MRCVOLUME, nx, ny, nz), "/data/volume.mrc");
    }
    void setCell(int handle, const UnitCell& cell)
    {
        // Whatever SetCell does through the pointer it gets, the caller's cell stays as it was.
        UnitCell copy(cell);
        hub->SetCell(unsigned(handle), 0, &copy);
    }
    // A 32 x 32 x 16 volume with the small cell and reflections on its lattice points.
    int addIndexableVolume()
    {
        const int handle = addVolume(32, 32, 16);
        // Half the volume's size on each axis, the point about which the indexing counts h, k and
        // l. Peaks built about another origin would miss their lattice points.
        const double origin[3] = {16, 16, 8};
        setCell(handle, cellOfBase(kSmall));
        registry()->setReflections(unsigned(handle), latticeReflections(kSmall, origin, onLattice()));
        return handle;
    }
    MRCDataHandler* registry() const { return MRCDataHandler::getInstance(); }
    // Matches the whole text and the type, so a line that merely contains the text does not count.
    bool logged(const std::string& text, KRV::MessageType type = KRV::Normal) const
    {
        for (const LogRecorder::Entry& e : log.entries)
            if (e.type == type && e.text == text)
                return true;
        return false;
    }

    // Members are built from top to bottom and destroyed in reverse, so the order matters: the
    // scratch folder exists before it becomes the working directory, and each recording gnuplot
    // exists before the runner that points to it.
    ScratchDir work;
    ScopedWorkingDirectory inWork{work.path()};
    RecordingGnuplot gnuplot;
    ScopedGnuplotRunner useGnuplot{&gnuplot};
    DriverServices analysis;
    EvaluationViewers viewers;
    RegisteredDataSets registered;
    FakeShellView mainWindow;
    std::unique_ptr<UiInstanceHandler> hub;
    std::unique_ptr<AppInterface> facade;
    LogRecorder log;
};

TEST_F(IndexingFacade, IndexesAboutTheVolumeCentreWithinTheTolerance)
{
    const int handle = addVolume(400, 400, 301);
    setCell(handle, cellOfBase(kDiagonal));
    // Whole-number halves of the size: 301 / 2 gives 150. The peak moved by -4.4 along c then lies
    // 4.4 / 30 = 0.147 from its lattice point; counted from 150.5 it would be 4.9 / 30 = 0.163
    // away and fall outside 0.15.
    const double origin[3] = {200, 200, 150};
    // Offsets just inside 0.15 of the cell length along each axis; an origin half a voxel off, as
    // 301 / 2.0 would give, pushes one of each pair out. The last lies a quarter cell off.
    const std::vector<Placed> placed = {
        {1, 0, 0, {0, 1.4, 0}},  {-1, 2, 0, {0, -1.4, 0}}, {0, 1, 0, {2.9, 0, 0}}, {0, -1, 1, {-2.9, 0, 0}},
        {0, 0, 1, {0, 0, 4.4}}, {2, 0, -1, {0, 0, -4.4}}, {1, 1, 1, {0, 0, 7.5}},
    };
    // For the other axes the offsets are 1.4 / 10 = 0.14 along a and 2.9 / 20 = 0.145 along b.
    // They also prove the x/y exchange: 2.9 taken along a would be 0.29 and refused.
    registry()->setReflections(unsigned(handle), latticeReflections(kDiagonal, origin, placed));
    registry()->getParameter(unsigned(handle))->setLoadedReflections(true);

    facade->IndicateReflexes(handle);

    ReflexVector* list = registry()->getReflections(unsigned(handle));
    ASSERT_EQ(list->size(), placed.size());
    for (std::size_t i = 0; i + 1 < placed.size(); ++i)
        EXPECT_EQ(indicesOf((*list)[i]), (std::array<int, 3>{placed[i].h, placed[i].k, placed[i].l})) << i;
    // 7.5 / 30 = 0.25 of the c vector lies beyond the tolerance, so this peak stays without
    // indices. The loop above stops one short for that reason.
    EXPECT_FALSE((*list)[placed.size() - 1]->isIndicated());
    EXPECT_EQ(analysis.driverCalls, 0);
    EXPECT_EQ(gnuplot.scripts, kPlotScripts);
    EXPECT_TRUE(logged("Indication started..."));
    EXPECT_EQ(log.count(KRV::Error), 0);
}

// Runs the indexing with the cell missing, with the reflections missing, and with both present.
// Counting driver runs and looking for the search's log line tells which preparation was made.
TEST_F(IndexingFacade, PreparesOnlyWhatIsMissing)
{
    const double origin[3] = {16, 16, 8};
    struct Case {
        const char* name;
        bool cellSet;
        bool reflections;
        int driverCalls;
        bool searched;
        bool indexed;
    };
    const Case cases[] = {
        {"standard cell: the cell determination", false, true, 1, false, true},
        {"no reflections: the search only", true, false, 0, true, false},
        {"both present: neither, options changed or not", true, true, 0, false, true},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so counters, scripts and log are emptied first; otherwise
        // an earlier case's lines would satisfy a later check.
        analysis.driverCalls = 0;
        gnuplot.scripts.clear();
        log.entries.clear();
        const int handle = addVolume(32, 32, 16);
        Parameter* parameter = registry()->getParameter(unsigned(handle));
        if (c.cellSet)
            setCell(handle, cellOfBase(kSmall));
        if (c.reflections) {
            registry()->setReflections(unsigned(handle), latticeReflections(kSmall, origin, onLattice()));
            // Loaded reflections are never searched again by the cell determination.
            parameter->setLoadedReflections(true);
        }
        // Set in every case, but telling in the third: cell and reflections are there, and changed
        // options alone must not start the search or the cell determination again.
        parameter->setReflexOptionsChanged(true);
        parameter->setCellOptionsChanged(true);

        facade->IndicateReflexes(handle);

        // In the first case the driver supplies the small cell, the one the reflections were built
        // from. That is why they can be indexed although no cell was set.
        EXPECT_EQ(analysis.driverCalls, c.driverCalls) << c.name;
        EXPECT_EQ(logged("Search of reflections started..."), c.searched) << c.name;
        if (c.indexed) {
            EXPECT_EQ(gnuplot.scripts, kPlotScripts) << c.name;
            ReflexVector* list = registry()->getReflections(unsigned(handle));
            ASSERT_NE(list, nullptr);
            for (std::size_t i = 0; i < list->size(); ++i)
                EXPECT_EQ(indicesOf((*list)[i]),
                          (std::array<int, 3>{onLattice()[i].h, onLattice()[i].k, onLattice()[i].l}))
                    << c.name;
        } else {
            // An empty volume has no reflections: the indexing's own refusal, then "...failed".
            EXPECT_TRUE(logged("...failed")) << c.name;
            EXPECT_TRUE(gnuplot.scripts.empty()) << c.name;
        }
    }
}

TEST_F(IndexingFacade, PlotsTakeTheirBinsFromTheCell)
{
    const int handle = addIndexableVolume();
    // Half of |(4, 6, 8)| = 10.77 is 5.4, cut to 5 bins; half of the longest vector, 8, is 4.
    facade->IndicateReflexes(handle);
    // A heading line, then one line per bin: 5 for the sum of the vectors, 4 for the longest one.
    EXPECT_EQ(lineCount(work.file("hklPlot.dat")), 1 + 5);
    for (const char* one : {"hPlot.dat", "kPlot.dat", "lPlot.dat"})
        EXPECT_EQ(lineCount(work.file(one)), 1 + 4) << one;
    EXPECT_TRUE(std::filesystem::exists(work.file("indicateEvaluation.dat")));
}

// One evaluation window under the main window serves every run while it is open; closed, the next
// run opens a new one; the one still open goes with the facade.
TEST_F(IndexingFacade, OneEvaluationWindowUnderTheMainWindowServesEveryRunAndGoesWithTheFacade)
{
    const int handle = addIndexableVolume();
    facade->IndicateReflexes(handle);
    facade->IndicateReflexes(handle);
    ASSERT_EQ(viewers.windows.size(), 1u);
    // One parent for two runs: the second did not ask for another window but reloaded the first,
    // as the reloaded list shows below.
    EXPECT_EQ(viewers.parents, (std::vector<QWidget*>{&mainWindow}));
    // Named as the 2D and 3D windows of the data set are.
    const QString name = registry()->getVolumeName(handle);
    EXPECT_EQ(name, QString::number(handle) + ":volume");
    // The viewer set only the first part of this title; the facade adds the data set's name to it.
    EXPECT_EQ(viewers.windows[0]->windowTitle(), "Evaluation of indexation - " + name);
    EXPECT_EQ(viewers.reloaded, (std::vector<QWidget*>{viewers.windows[0].data()}));
    EXPECT_TRUE(viewers.windows[0]->isVisible());

    viewers.windows[0]->close();
    // A closed window is deleted later, through a posted event. No event loop runs here, so the
    // event is delivered by hand; without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(viewers.windows[0].isNull()) << "it goes when it is closed";
    facade->IndicateReflexes(handle);
    ASSERT_EQ(viewers.windows.size(), 2u);
    // Still the one reload from the second run: the third run opened a window and did not reload
    // the deleted one.
    EXPECT_EQ(viewers.reloaded.size(), 1u);
    EXPECT_TRUE(viewers.windows[1]->isVisible());

    // No events are handled between this and the check, so the facade must delete the window
    // directly and not leave it to a later event. The fixture's own reset then finds an empty
    // pointer and does nothing.
    facade.reset();
    EXPECT_TRUE(viewers.windows[1].isNull());
}

namespace {
// Runs body(facade, handle) on a facade of its own whose registry holds a 32x32x16 volume with the
// small cell and its lattice reflections, then takes everything down again.
template <typename Body>
void onIndexableVolume(Body body)
{
    FakeShellView mainWindow;
    auto hub = std::make_unique<UiInstanceHandler>(&mainWindow);
    mainWindow.hub = hub.get();
    {
        // The inner block ends the facade first and then the registered data sets, both before the
        // inspector is closed and the hub goes. A body that starts work outlasting its call must
        // wait for it itself.
        RegisteredDataSets registered;
        AppInterface facade(&mainWindow, hub.get());
        const int handle = registered.add(makeDataSet(mrcH::MRCVOLUME, 32, 32, 16), "/data/v.mrc");
        UnitCell cell = cellOfBase(kSmall);
        hub->SetCell(unsigned(handle), 0, &cell);
        const double origin[3] = {16, 16, 8};
        MRCDataHandler::getInstance()->setReflections(unsigned(handle),
                                                      latticeReflections(kSmall, origin, onLattice()));
        body(facade, handle);
    }
    mainWindow.closeDataInspector();
    hub.reset();
}
}  // namespace

// Uses no fixture, because the fixture has recording viewers as a member.
TEST(IndexingWithoutViewers, WritesThePlotsButOpensNoWindow)
{
    ScratchDir work;
    const ScopedWorkingDirectory inWork(work.path());
    RecordingGnuplot gnuplot;
    const ScopedGnuplotRunner useGnuplot(&gnuplot);
    // The premise of the test: viewer services left installed by another test would make the
    // result meaningless, so it stops here.
    ASSERT_EQ(ViewerServices::installed(), nullptr);
    onIndexableVolume([&](AppInterface& facade, int handle) {
        // Counted inside the body, after the fake main window exists, so the difference covers the
        // indexing alone.
        const int before = QApplication::topLevelWidgets().size();
        facade.IndicateReflexes(handle);
        EXPECT_EQ(gnuplot.scripts, kPlotScripts);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
        for (const char* stem : {"hklPlot", "hPlot", "kPlot", "lPlot", "indicateEvaluation"})
            EXPECT_TRUE(std::filesystem::exists(work.file(std::string(stem) + ".plt"))) << stem;
    });
}

TEST_F(IndexingFacade, RefusalsLogFailedAndDrawNothing)
{
    const double origin[3] = {16, 16, 8};
    // A cell without volume cannot be inverted: the core's Error, then the facade's line.
    const int flat = addVolume(32, 32, 16);
    // b is twice a, so the three vectors lie in one plane and the determinant is 0.
    const Base coplanar{{4, 0, 0}, {8, 0, 0}, {0, 0, 8}};
    UnitCell singular(coplanar.a, coplanar.b, coplanar.c, 1.0, false, true, LATTICE::aP);
    setCell(flat, singular);
    registry()->setReflections(unsigned(flat), latticeReflections(kSmall, origin, onLattice()));
    std::string reason;
    EXPECT_FALSE(facade->IndicateReflexes(flat, &reason));
    EXPECT_NE(reason.find("refused"), std::string::npos) << reason;
    EXPECT_TRUE(logged("...failed"));
    EXPECT_GE(log.count(KRV::Error), 1);
    EXPECT_TRUE(gnuplot.scripts.empty());

    // An empty list: the plots are drawn empty, and the run reports that nothing was indexed.
    log.entries.clear();
    const int empty = addVolume(32, 32, 16);
    setCell(empty, cellOfBase(kSmall));
    registry()->setReflections(unsigned(empty), new ReflexVector());
    // Emptied so that the text of the first refusal cannot answer for this one.
    reason.clear();
    EXPECT_FALSE(facade->IndicateReflexes(empty, &reason));
    EXPECT_NE(reason.find("no reflection"), std::string::npos) << reason;
    // An empty list differs from a singular cell: the run goes through to its plots, yet returns
    // false with a reason because no reflection got its indices.
    EXPECT_FALSE(logged("...failed"));
    EXPECT_TRUE(logged("No reflection was indexed."));
    EXPECT_EQ(gnuplot.scripts, kPlotScripts);

    // No data set for the handle: one Error, nothing else.
    log.entries.clear();
    gnuplot.scripts.clear();
    facade->IndicateReflexes(-1);
    facade->SaveHKLFile(-1, QString::fromStdString(work.file("none.hkl")));
    // One error from the indexing and one from the saving.
    EXPECT_EQ(log.count(KRV::Error), 2);
    EXPECT_FALSE(logged("Indication started..."));
    EXPECT_FALSE(std::filesystem::exists(work.file("none.hkl")));
    EXPECT_TRUE(gnuplot.scripts.empty());
}

// gnuplot takes its time on every plot: the program goes on meanwhile (a heartbeat timer keeps
// ticking), and the evaluation window comes when the last picture is drawn, showing all five.
TEST_F(IndexingFacade, TheWindowGoesOnWhileGnuplotDrawsAndTheEvaluationComesWhenAllAreDrawn)
{
    SlowGnuplot slow;
    // Takes the place of the fixture's recording runner until the end of this test.
    const ScopedGnuplotRunner useSlow(&slow);
    const int handle = addIndexableVolume();
    const std::vector<std::string> pictures = {"hklPlot.png", "hPlot.png", "kPlot.png", "lPlot.png",
                                               "indicateEvaluation.png"};
    // Leftovers under the same names. The indexing must remove them before it draws, or old
    // pictures could be taken for new ones.
    for (const std::string& picture : pictures)
        std::ofstream(work.file(picture)) << "a picture of an earlier run";

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGap = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        // The time between two ticks grows when something keeps the event loop from running, so
        // the longest gap measures the longest standstill.
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    heartbeat.start(10);
    EXPECT_TRUE(facade->IndicateReflexes(handle));
    // No tick may have come during the call, so the time since the last one is counted here as
    // well. A call that waited for gnuplot would show up in it.
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);

    EXPECT_TRUE(facade->drawingEvaluationPlots());
    EXPECT_TRUE(viewers.windows.empty()) << "no window before the pictures are drawn";
    for (const std::string& picture : pictures)
        EXPECT_FALSE(std::filesystem::exists(work.file(picture))) << picture << ": the earlier run's is gone";

    // Runs the event loop while it waits, which lets the heartbeat tick and the drawing finish. It
    // gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !facade->drawingEvaluationPlots(); }, 20000));
    heartbeat.stop();
    ASSERT_EQ(viewers.windows.size(), 1u);
    EXPECT_TRUE(viewers.windows[0]->isVisible());
    // A file that is no image loads with width 0, so the leftover text written above could not
    // pass.
    for (const std::string& picture : pictures)
        EXPECT_TRUE(QImage(QString::fromStdString(work.file(picture))).width() > 0) << picture;
    // Not a speed limit: waiting for any one of the five runs would leave a gap of its whole time.
    EXPECT_LT(longestGap, SlowGnuplot::kMilliseconds) << "the window stood still while gnuplot drew";
    // Shows that the drawing really took time. With an instant gnuplot the limit on the gap would
    // prove nothing.
    EXPECT_GE(clock.elapsed(), SlowGnuplot::kMilliseconds);
}

// A new indexing while gnuplot still draws the last one's pictures ends those runs: one window,
// shown once, with the new pictures.
TEST_F(IndexingFacade, ANewIndexingWhileTheLastOnesPlotsAreDrawnEndsThoseRuns)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    const int handle = addIndexableVolume();
    facade->IndicateReflexes(handle);
    facade->IndicateReflexes(handle);
    // All five runs of the first indexing count as ended as soon as the second call returns,
    // before any events are handled.
    EXPECT_EQ(slow.endedUnfinished, int(kPlotScripts.size())) << "the first indexing's runs are ended";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !facade->drawingEvaluationPlots(); }, 20000));
    // Gives events still on their way from the ended runs time to arrive before the final counts
    // are checked.
    QTest::qWait(100);
    EXPECT_EQ(slow.endedUnfinished, int(kPlotScripts.size())) << "the second indexing's runs drew";
    EXPECT_EQ(viewers.windows.size(), 1u);
    // Had the first indexing opened a window, the second would have reloaded it.
    EXPECT_TRUE(viewers.reloaded.empty()) << "the first run's window never came";
    EXPECT_FALSE(log.contains("gnuplot failed", KRV::Warning)) << "an ended run is no failed one";
}

// A data set closed while gnuplot draws its evaluation: its runs are ended and no window comes for
// it; the runs of another data set's indexing go on when a data set closes.
TEST_F(IndexingFacade, ClosingTheDataSetWhileGnuplotDrawsEndsItsRunsAndNoWindowComes)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    const int closed = addIndexableVolume();
    const int other = addIndexableVolume();
    facade->IndicateReflexes(closed);
    ASSERT_TRUE(facade->drawingEvaluationPlots());
    // The registry lets go of the data and the hub of its part. The checks follow without an event
    // loop between, so the runs must end within these calls.
    registry()->releaseVolume(unsigned(closed));
    hub->releaseVolume(unsigned(closed));
    EXPECT_EQ(slow.endedUnfinished, int(kPlotScripts.size()));
    EXPECT_FALSE(facade->drawingEvaluationPlots());
    // Longer than a drawing takes, so a window that was still to come would have appeared by now.
    QTest::qWait(SlowGnuplot::kMilliseconds + 300);
    EXPECT_TRUE(viewers.windows.empty()) << "no evaluation window for a data set that is gone";

    slow.endedUnfinished = 0;
    facade->IndicateReflexes(other);
    // The hub reports the closed handle once more while the other data set is being drawn. The
    // runs belong to another handle and must go on, hence the count of 0.
    hub->releaseVolume(unsigned(closed));
    EXPECT_EQ(slow.endedUnfinished, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !facade->drawingEvaluationPlots(); }, 20000));
    ASSERT_EQ(viewers.windows.size(), 1u);
    EXPECT_EQ(viewers.windows[0]->windowTitle(), "Evaluation of indexation - " + registry()->getVolumeName(other));
}

TEST_F(IndexingFacade, TheHKLFileHoldsTheIndexedReflections)
{
    const int handle = addVolume(32, 32, 16);
    const double origin[3] = {16, 16, 8};
    setCell(handle, cellOfBase(kSmall));
    std::vector<Placed> placed = onLattice();
    // 3.5 / 8 = 0.44 along c, well over the tolerance of 0.15.
    placed.push_back({1, 1, 1, {0, 0, 3.5}});  // not indexed: left out of the file
    // 0.4 / 4 = 0.1 along a, inside the tolerance, so this peak gets the same 0 1 0 as the second
    // one. Seven peaks make six indexed ones and five records.
    placed.push_back({0, 1, 0, {0, 0.4, 0}});  // a spot found as two peaks: one record
    registry()->setReflections(unsigned(handle), latticeReflections(kSmall, origin, placed));
    EXPECT_TRUE(facade->IndicateReflexes(handle));
    EXPECT_TRUE(facade->SaveHKLFile(handle, QString::fromStdString(work.file("run.hkl"))));
    // Records are sorted by h, then k, then l, each rising from the negative side, and not kept in
    // the order of the peaks.
    const std::vector<std::array<int, 3>> expected = {{-2, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, -1, 2}, {1, 0, 0}};
    EXPECT_EQ(readHKL(work.file("run.hkl")), expected);
    // Where it went and how many records it holds (not how many peaks were indexed).
    EXPECT_TRUE(logged("HKL file written: " + work.file("run.hkl") + " (5 reflections)"));
    EXPECT_TRUE(logged("HKL: 2 peaks indexed alike were written as 1 record (one per h k l, their intensities summed)."));

    // An unwritable target: the writer's own Error.
    log.entries.clear();
    // The folder "missing" does not exist, so the file cannot be opened. The indexed reflections
    // are still there, so only the writing can fail.
    EXPECT_FALSE(facade->SaveHKLFile(handle, QString::fromStdString(work.file("missing/run.hkl"))));
    EXPECT_EQ(log.count(KRV::Error), 1);
    EXPECT_FALSE(logged("HKL file written: " + work.file("missing/run.hkl") + " (5 reflections)"));
}

#if KRV_GNUPLOT_FOUND
TEST(IndexingWithGnuplot, DrawsFivePictures)
{
    ScratchDir work;
    const ScopedWorkingDirectory inWork(work.path());
    // With no replacement given, the program starts gnuplot itself, hence the build condition
    // around this test.
    const ScopedGnuplotRunner realGnuplot(nullptr);
    onIndexableVolume([](AppInterface& facade, int handle) {
        // The wait belongs inside the body: the facade is destroyed as soon as the body returns,
        // which would leave the pictures undrawn.
        facade.IndicateReflexes(handle);
        // gnuplot draws while the program goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !facade.drawingEvaluationPlots(); }, 60000));
    });
    for (const char* stem : {"hklPlot", "hPlot", "kPlot", "lPlot", "indicateEvaluation"}) {
        const std::string picture = work.file(std::string(stem) + ".png");
        ASSERT_TRUE(std::filesystem::exists(picture)) << stem;
        EXPECT_GT(std::filesystem::file_size(picture), 0u) << stem;
    }
}
#endif

// Runs the indexing through the main window's command instead of the facade. Answers to message
// boxes and file dialogs are scripted through prompts before the command is called, since it
// returns only after its questions are answered.
class IndexingCommand : public CommandsWindow {
protected:
    // A volume with an indexable lattice and its cell: the indexing needs no preparation.
    int addIndexableVolume(const QString& fileName)
    {
        const int handle = addVolume(fileName, 32, 32, 16);
        setCell(handle, 0, kSmall.a, kSmall.b, kSmall.c);
        const double origin[3] = {16, 16, 8};
        registry->setReflections(unsigned(handle), latticeReflections(kSmall, origin, onLattice()));
        return handle;
    }
};

TEST_F(IndexingCommand, NoMeansNoFileDialog)
{
    addIndexableVolume(QString::fromStdString(data.file("run.mrc")));
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    // A single record means that the question was the only prompt and no file dialog followed it.
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text.toStdString(), "Do you want to write hkl file?");
    EXPECT_EQ(prompts.records()[0].parent, window.get()) << "over the main window, which asks";
    EXPECT_EQ(prompts.records()[0].defaultButton, QMessageBox::Yes);
    EXPECT_TRUE(logged("NORMAL: Indication started..."));
    EXPECT_FALSE(window->progress()->isVisible());
}

// The user agrees to write the file but backs out of the file dialog. The log line proves that the
// command got as far as the dialog before it stopped.
TEST_F(IndexingCommand, YesThenCancelWritesNothing)
{
    addIndexableVolume(QString::fromStdString(data.file("run.mrc")));
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes).expectSaveFile("Save hkl file", "");
    window->IndicateReflexesPressed();
    EXPECT_TRUE(logged("NORMAL: save hkl file canceled!"));
    EXPECT_FALSE(std::filesystem::exists(data.file("run.hkl")));
}

TEST_F(IndexingCommand, YesWithANameWritesTheIndices)
{
    addIndexableVolume(QString::fromStdString(data.file("run.mrc")));
    // A name typed without a suffix gets the filter's.
    for (const auto& [typed, written] : {std::pair<std::string, std::string>{"run.hkl", "run.hkl"}, {"typed", "typed.hkl"}}) {
        SCOPED_TRACE(typed);
        prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
            .expectSaveFile("Save hkl file", QString::fromStdString(data.file(typed)));
        window->IndicateReflexesPressed();
        // The same five sorted records as in the facade's test, in both passes: indexing the data
        // set again does not change the result.
        const std::vector<std::array<int, 3>> expected = {{-2, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, -1, 2}, {1, 0, 0}};
        EXPECT_EQ(readHKL(data.file(written)), expected);
        EXPECT_TRUE(logged("NORMAL: HKL file written: " + data.file(written) + " (5 reflections)"));
    }
    // The suffix goes into the name before the file is opened, so no second file without it is
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(data.file("typed")));
}

TEST_F(IndexingCommand, TheProposalSitsBesideTheDataSetOrInTheStartFolder)
{
    struct Case {
        std::string dataSetFile;
        std::string proposal;
    };
    // Only a suffix of the file name itself is replaced. In the second case the last dot belongs
    // to the folder run.2: cutting there would propose run.hkl in the folder above, whereas the
    // right proposal keeps the path and adds .hkl to series.
    const Case cases[] = {
        {"/data/a.b/run.mrc", "/data/a.b/run.hkl"},
        {data.file("run.2/series"), data.file("run.2/series.hkl")},
    };
    for (const Case& c : cases) {
        addIndexableVolume(QString::fromStdString(c.dataSetFile));
        prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
            .expectSaveFile("Save hkl file", "");
        window->IndicateReflexesPressed();
        // The save dialog is the last prompt of the pass, and its folder field holds the whole
        // proposed path, file name included.
        EXPECT_EQ(prompts.records().back().folder.toStdString(), c.proposal);
        EXPECT_EQ(prompts.records().back().filter.toStdString(), "hkl file (*.hkl)");
    }
}

TEST_F(IndexingCommand, AFailedIndexingAsksNothingAndWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(int)> prepare;
        const char* reason;
    };
    const double origin[3] = {16, 16, 8};
    // Each case breaks the indexing at another point: nothing to work on, peaks that all miss the
    // lattice (3.5 / 8 = 0.44 along c), and a cell with b = 2a that cannot be inverted. The reason
    // is the part of the message that must tell them apart.
    const Case cases[] = {
        // The preparation finds nothing (here the cell determination is not even installed).
        {"nothing to index", [](int) {}, "no reflections"},
        {"no reflection on the lattice",
         [&](int handle) {
             registry->setReflections(unsigned(handle),
                                      latticeReflections(kSmall, origin, {{1, 1, 1, {0, 0, 3.5}}}));
         },
         "no reflection lies on a lattice point"},
        {"a cell without volume",
         [&](int handle) {
             const double a[3] = {4, 0, 0}, b[3] = {8, 0, 0}, c[3] = {0, 0, 8};
             setCell(handle, 0, a, b, c);
             registry->setReflections(unsigned(handle), latticeReflections(kSmall, origin, onLattice()));
         },
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int handle = addVolume(QString::fromStdString(data.file("run.mrc")), 32, 32, 16);
        // Without a cell the first case goes through the preparation. The name is made a
        // std::string because comparing two char pointers would compare addresses. In the last
        // case prepare then replaces the cell set here.
        if (std::string(c.name) != "nothing to index")
            setCell(handle, 0, kSmall.a, kSmall.b, kSmall.c);
        c.prepare(handle);
        // The records pile up over the passes, so each one is measured against the count before
        // it.
        const std::size_t before = prompts.records().size();
        prompts.expectMessage(QMessageBox::Critical, "Peak integration");

        window->IndicateReflexesPressed();

        ASSERT_EQ(prompts.records().size(), before + 1) << "one box, and no question about the hkl file";
        const std::string text = prompts.records().back().text.toStdString();
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("No hkl file is written."), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(data.file("run.hkl")));
        EXPECT_FALSE(window->progress()->isVisible());
    }
}

// Each of the four commands must check for a data set on its own, before any prompt or start
// message: four calls, four warnings.
TEST_F(IndexingCommand, WithoutADataSetTheAnalysisCommandsOnlyWarn)
{
    window->currentDataSet().clear();
    window->CalculateCell();
    window->IndicateReflexesPressed();
    window->MaxOverlapPressed();
    window->MaxOverlapSpheresPressed();
    EXPECT_EQ(countLines("WARNING: No data set open. Please load data set first."), 4);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_FALSE(logged("NORMAL: Indication started..."));
}
