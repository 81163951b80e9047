// The cell-determination driver on data sets in the registry: the cell in the cell frame, the
// two cell files, reuse of stored results, progress, and every way a run can fail.
#include "analysis/CalculateCell.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "../shell/MainWindowFixture.h"
#include "AnalysisFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/ChangeCellUiInstance.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/UnitCell.h"
#include "shell/AppInterface.h"
#include "support/LogRecorder.h"
#include "support/ProgressRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// A driver with a progress recorder, run in a scratch folder as working directory.
struct DriverRun {
    ScratchDir folder;
    ScopedWorkingDirectory cwd{folder.path()};
    ProgressRecorder progress;
    LogRecorder log;
    CalculateCell driver;
    double seconds = -5.0;

    DriverRun() { driver.registerObserver(&progress); }
    std::unique_ptr<UnitCell> run(int handle) { return std::unique_ptr<UnitCell>(driver.determineCell(nullptr, handle, &seconds)); }
    bool wrote(const char* name) const { return std::filesystem::exists(folder.file(name)); }
};

constexpr int kStageSteps = CalculateCell::kStageSteps;

// The stages whose first step the progress reported, in the order reported.
std::vector<int> stagesReached(const std::vector<int>& updates)
{
    std::vector<int> stages;
    for (int step : updates)
        if (step % kStageSteps == 0)
            stages.push_back(step / kStageSteps);
    return stages;
}

bool strictlyRising(const std::vector<int>& updates)
{
    return std::adjacent_find(updates.begin(), updates.end(), [](int a, int b) { return b <= a; }) == updates.end();
}

// Reports inside a stage's span, after its first step and before the next stage's.
long reportsInside(const std::vector<int>& updates, int stage)
{
    return std::count_if(updates.begin(), updates.end(), [stage](int step) {
        return step > stage * kStageSteps && step < (stage + 1) * kStageSteps;
    });
}

// Back from the cell frame into difference-vector coordinates, written out here rather than
// through the helper under test.
Rows unexchanged(const Rows& m)
{
    Rows out = m;
    for (Vec& v : out)
        std::swap(v[0], v[1]);
    return out;
}

// Whole coefficients in the lattice for every row; returns the coefficient matrix.
Rows wholeCoefficients(const Rows& vectors, const Rows& lattice, const char* what)
{
    Rows whole;
    for (int v = 0; v < 3; ++v) {
        const Vec x = coefficients(vectors[v], lattice);
        for (int k = 0; k < 3; ++k) {
            whole[v][k] = std::round(x[k]);
            EXPECT_NEAR(x[k], whole[v][k], 0.05) << what << " vector " << v << " component " << k;
        }
    }
    return whole;
}

Rows readCellFile(const std::string& name)
{
    Rows m{};
    EXPECT_TRUE(CellFileImportExport::loadCellFile(name, m[0].data(), m[1].data(), m[2].data(), 1.0)) << name;
    return m;
}

TEST(CellDriver, FindsTheLatticeAndHandsItOverInTheCellFrame)
{
    const Rows lattice = asymmetricLattice();
    RegisteredDataSet set(latticeReflections(lattice, 50.0, 0.2, 1));
    DriverRun r;
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    ASSERT_TRUE(cell);

    // The cell holds stage four's lattice vectors with x and y exchanged.
    const Rows found = unexchanged(baseOf(*cell));
    const Rows whole = wholeCoefficients(found, lattice, "cell");
    EXPECT_GT(std::abs(det3(whole)), 0.5);
    EXPECT_FALSE(cell->isRealCell());
    EXPECT_TRUE(cell->isPrimitiv());
    EXPECT_EQ(cell->getBravaisType(), LATTICE::aP);
    EXPECT_FLOAT_EQ(float(cell->getPixelsize()), RegisteredDataSet::registry()->getPixelSize(set.handle));

    // currentCell.cell holds the cell; currentCellref.cell the reduced, refined basis in the same frame.
    const Rows file = readCellFile(r.folder.file("currentCell.cell"));
    const Rows base = baseOf(*cell);
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(file[v][i], base[v][i], 1e-4 * (1.0 + std::abs(base[v][i])));
    const Rows refined = unexchanged(readCellFile(r.folder.file("currentCellref.cell")));
    EXPECT_NEAR(std::abs(det3(wholeCoefficients(refined, lattice, "refined"))), 1.0, 1e-9);

    // The intermediate results stay with the data set; the cell options count as done.
    MRCDataHandler* registry = RegisteredDataSet::registry();
    ASSERT_TRUE(registry->getDiffVectors(set.handle));
    ASSERT_TRUE(registry->getClusters(set.handle));
    EXPECT_FALSE(registry->getClusters(set.handle)->empty());
    EXPECT_TRUE(registry->getNoisePoints(set.handle));
    EXPECT_FALSE(set.parameter()->getCellOptionsChanged());
    EXPECT_FALSE(set.parameter()->getDiffVectorOptionsChanged());
    EXPECT_FALSE(set.parameter()->getClusterOptionsChanged());

    // Six stages, each reached once; the difference vectors and the clustering move through
    // their stages' steps as their loops go, so that the dialog's value moves meanwhile. The
    // total time in the seconds and the log.
    EXPECT_EQ(r.progress.labels, std::vector<std::string>{" "});
    EXPECT_EQ(r.progress.steps(), 6 * kStageSteps);
    EXPECT_EQ(stagesReached(r.progress.updates), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(strictlyRising(r.progress.updates));
    EXPECT_GE(reportsInside(r.progress.updates, 1), 10) << "difference vectors";
    EXPECT_GE(reportsInside(r.progress.updates, 2), 5) << "clustering";
    for (int stage : {0, 3, 4, 5})
        EXPECT_EQ(reportsInside(r.progress.updates, stage), 0) << "stage " << stage;
    EXPECT_GE(r.seconds, 0.0);
    EXPECT_TRUE(r.log.contains("Cell determination started...", KRV::Normal));
    // "...finsihed in", the total with no blank before it, " seconds.".
    const std::string head = "...finsihed in", tail = " seconds.";
    bool timed = false;
    for (const LogRecorder::Entry& e : r.log.entries) {
        const std::string& t = e.text;
        if (t.size() <= head.size() + tail.size() || t.compare(0, head.size(), head) != 0 ||
            t.compare(t.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        timed = true;
        EXPECT_EQ(e.type, KRV::Normal);
        const std::string number = t.substr(head.size(), t.size() - head.size() - tail.size());
        EXPECT_EQ(number.find(' '), std::string::npos) << t;
        EXPECT_DOUBLE_EQ(std::stod(number), r.seconds) << t;
    }
    EXPECT_TRUE(timed);
    EXPECT_FALSE(r.log.contains("Diff vectors loaded", KRV::Normal));
    EXPECT_FALSE(r.log.contains("Cluster loaded", KRV::Normal));
}

TEST(CellDriver, StageFoursVectorsReachTheCellAndItsFileWithXAndYExchanged)
{
    // Stored clusters whose centres stage four takes as they are; the stored results are reused.
    RegisteredDataSet set(new ReflexVector());
    MRCDataHandler* registry = RegisteredDataSet::registry();
    const std::vector<Vec> centres = {Vec{10, 0, 0}, Vec{0, 11, 0}, Vec{0, 0, 14}};
    auto* clusters = new std::vector<Cluster<Point<double>>*>();
    std::vector<ClusterPoint<double>*> gridPoints;
    int id = 0;
    for (const Vec& v : centres) {
        Point<double> centre(v.data(), 3);
        clusters->push_back(new Cluster<Point<double>>(&centre, id++));
        gridPoints.push_back(new ClusterPoint<double>(v.data(), 3));
    }
    registry->setDiffVectors(unsigned(set.handle), new CubicGrid<ClusterPoint<double>>(&gridPoints, 3));
    for (auto* point : gridPoints)
        delete point;
    registry->setClusters(unsigned(set.handle), clusters);
    registry->setNoisePoints(unsigned(set.handle), new std::vector<ClusterPoint<double>*>());
    set.parameter()->setDiffVectorOptionsChanged(false);
    set.parameter()->setClusterOptionsChanged(false);

    DriverRun r;
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(r.log.contains("Diff vectors loaded", KRV::Normal));
    EXPECT_TRUE(r.log.contains("Cluster loaded", KRV::Normal));
    const Rows expected = {Vec{0, 10, 0}, Vec{11, 0, 0}, Vec{0, 0, 14}};
    EXPECT_EQ(baseOf(*cell), expected);
    EXPECT_EQ(readCellFile(r.folder.file("currentCell.cell")), expected);
    // The file is nine little-endian floats, a0 b0 c0 a1 b1 c1 a2 b2 c2.
    const std::string bytes = ScratchDir::read(r.folder.file("currentCell.cell"));
    ASSERT_EQ(bytes.size(), 36u);
    float first[3];
    std::memcpy(first, bytes.data(), sizeof first);
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_EQ(first[1], 11.0f);
    EXPECT_EQ(first[2], 0.0f);
}

TEST(CellDriver, StoredResultsAreReusedWhileTheirOptionsAreUnchanged)
{
    RegisteredDataSet set(latticeReflections(asymmetricLattice(), 50.0, 0.2, 2));
    MRCDataHandler* registry = RegisteredDataSet::registry();
    {
        DriverRun first;
        ASSERT_TRUE(first.run(set.handle));
    }
    auto* grid = registry->getDiffVectors(set.handle);
    auto* clusters = registry->getClusters(set.handle);

    // Only the cell asked for again: both stored results are taken as they are.
    set.parameter()->setCellOptionsChanged(true);
    {
        DriverRun again;
        ASSERT_TRUE(again.run(set.handle));
        EXPECT_TRUE(again.log.contains("Diff vectors loaded", KRV::Normal));
        EXPECT_TRUE(again.log.contains("Cluster loaded", KRV::Normal));
        EXPECT_EQ(registry->getDiffVectors(set.handle), grid);
        EXPECT_EQ(registry->getClusters(set.handle), clusters);
        EXPECT_EQ(again.progress.updates, (std::vector<int>{0, kStageSteps, 2 * kStageSteps, 3 * kStageSteps,
                                                            4 * kStageSteps, 5 * kStageSteps, 6 * kStageSteps}))
            << "nothing moves inside the stages that are not run";
    }

    // Stored difference vectors without a noise-point list: the clusters are made anew.
    registry->setNoisePoints(unsigned(set.handle), nullptr);
    set.parameter()->setCellOptionsChanged(true);
    {
        DriverRun noNoise;
        ASSERT_TRUE(noNoise.run(set.handle));
        EXPECT_TRUE(noNoise.log.contains("Diff vectors loaded", KRV::Normal));
        EXPECT_FALSE(noNoise.log.contains("Cluster loaded", KRV::Normal));
        EXPECT_EQ(registry->getDiffVectors(set.handle), grid);
        EXPECT_TRUE(registry->getNoisePoints(set.handle));
    }

    // Changed difference-vector options: stage two runs, and so stage three after it.
    set.parameter()->setMinLength(1.0);
    {
        DriverRun changed;
        ASSERT_TRUE(changed.run(set.handle));
        EXPECT_FALSE(changed.log.contains("Diff vectors loaded", KRV::Normal));
        EXPECT_FALSE(changed.log.contains("Cluster loaded", KRV::Normal));
    }
    // Changed clustering options alone: the stored difference vectors, new clusters.
    grid = registry->getDiffVectors(set.handle);
    set.parameter()->setDBSCANMinPts(set.parameter()->getDBSCANMinPts());
    {
        DriverRun clustering;
        ASSERT_TRUE(clustering.run(set.handle));
        EXPECT_TRUE(clustering.log.contains("Diff vectors loaded", KRV::Normal));
        EXPECT_FALSE(clustering.log.contains("Cluster loaded", KRV::Normal));
        EXPECT_EQ(registry->getDiffVectors(set.handle), grid);
    }
}

// What a failed run leaves: no cell, no seconds, no cell files, progress from the stage reached
// straight to the end (stage 6), the cell options still to do.
void expectFailedRun(DriverRun& r, const std::unique_ptr<UnitCell>& cell, const std::vector<int>& stages,
                     Parameter* parameter)
{
    EXPECT_FALSE(cell);
    EXPECT_EQ(r.seconds, -5.0);
    EXPECT_FALSE(r.wrote("currentCell.cell"));
    EXPECT_FALSE(r.wrote("currentCellref.cell"));
    EXPECT_EQ(stagesReached(r.progress.updates), stages);
    EXPECT_TRUE(strictlyRising(r.progress.updates));
    if (parameter) {
        EXPECT_TRUE(parameter->getCellOptionsChanged());
    }
    for (const LogRecorder::Entry& e : r.log.entries)
        EXPECT_EQ(e.text.find("finsihed"), std::string::npos) << e.text;
}

TEST(CellDriver, NoDifferenceVectorStoresNothing)
{
    RegisteredDataSet set(new ReflexVector());
    DriverRun r;
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    expectFailedRun(r, cell, {0, 1, 6}, set.parameter());
    EXPECT_TRUE(r.log.contains("Calculate diff vectors failed.", KRV::Error));
    EXPECT_FALSE(RegisteredDataSet::registry()->getDiffVectors(set.handle));
    EXPECT_FALSE(RegisteredDataSet::registry()->getClusters(set.handle));
}

TEST(CellDriver, ClusteringWithoutAClusterKeepsTheEmptyLists)
{
    RegisteredDataSet set(latticeReflections(asymmetricLattice(), 25.0, 0.2, 3));
    set.parameter()->setDBSCANMinPts(100000);
    DriverRun r;
    testing::internal::CaptureStdout();
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    const std::string console = testing::internal::GetCapturedStdout();
    expectFailedRun(r, cell, {0, 1, 2, 6}, set.parameter());
    EXPECT_NE(console.find("Clustering nix gefunden.\n"), std::string::npos) << console;
    // Said as an error, so that the program shows it in a box.
    EXPECT_TRUE(r.log.contains("No cluster centers found.", KRV::Error));
    MRCDataHandler* registry = RegisteredDataSet::registry();
    ASSERT_TRUE(registry->getDiffVectors(set.handle));
    ASSERT_TRUE(registry->getClusters(set.handle));
    EXPECT_TRUE(registry->getClusters(set.handle)->empty());
    ASSERT_TRUE(registry->getNoisePoints(set.handle));
    EXPECT_FALSE(set.parameter()->getClusterOptionsChanged());
}

TEST(CellDriver, APlanarLatticeHasNoThirdVector)
{
    // Reflections of one lattice plane only: every difference vector lies in z = 0.
    const Rows plane = {Vec{10.0, 0.5, 0.0}, Vec{1.0, 12.0, 0.0}, Vec{0.0, 0.0, 1000.0}};
    RegisteredDataSet set(latticeReflections(plane, 50.0, 0.2, 4));
    DriverRun r;
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    expectFailedRun(r, cell, {0, 1, 2, 3, 6}, set.parameter());
    EXPECT_TRUE(r.log.contains("Can't find three linear independent vectors.", KRV::Error));
    EXPECT_TRUE(RegisteredDataSet::registry()->getDiffVectors(set.handle));
    EXPECT_FALSE(RegisteredDataSet::registry()->getClusters(set.handle)->empty());
}

TEST(CellDriver, AHandleWithoutReflectionsOrOptionsIsRefused)
{
    RegisteredDataSet set(nullptr);
    const int beyond = RegisteredDataSet::registry()->getNumberOfPlaces();
    for (int handle : {set.handle, -1, beyond}) {
        DriverRun r;
        std::unique_ptr<UnitCell> cell = r.run(handle);
        expectFailedRun(r, cell, {0, 1, 6}, nullptr);
        EXPECT_EQ(r.log.count(KRV::Error), 1) << handle;
        EXPECT_TRUE(r.log.contains("none are stored for handle " + std::to_string(handle), KRV::Error)) << handle;
    }
    EXPECT_TRUE(set.parameter()->getCellOptionsChanged());
}

TEST(CellDriver, AnUnwritableCellFileStillGivesTheCell)
{
    RegisteredDataSet set(latticeReflections(asymmetricLattice(), 50.0, 0.2, 5));
    DriverRun r;
    // A folder under the file's name cannot be opened as a file, whoever runs the test.
    std::filesystem::create_directory(r.folder.file("currentCell.cell"));
    std::unique_ptr<UnitCell> cell = r.run(set.handle);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(r.log.contains("ERROR: Error while opening file to write currentCell.cell", KRV::Error));
    EXPECT_EQ(std::filesystem::file_size(r.folder.file("currentCellref.cell")), 36u);
    EXPECT_FALSE(set.parameter()->getCellOptionsChanged());
}

TEST(CellDriver, ConstructionAndDestructionAreTraced)
{
    LogRecorder log;
    { CalculateCell driver; }
    std::vector<std::string> traces;
    for (const LogRecorder::Entry& e : log.entries)
        if (e.debugType == KRV::ObjectControl && e.text.find("CalculateCell") != std::string::npos &&
            e.text.find("Algorithm") == std::string::npos)
            traces.push_back(e.text);
    EXPECT_EQ(traces, (std::vector<std::string>{">> constructor CalculateCell", "<< constructor CalculateCell",
                                                ">> destructor CalculateCell", "<< destructor CalculateCell"}));
}

TEST(AnalysisServicesFactory, MakesTheDriverAndTheWindows)
{
    AnalysisServicesImpl services;
    std::unique_ptr<AnalysisServices::CellDeterminationDriver> driver(services.createCalculateCell());
    EXPECT_TRUE(dynamic_cast<CalculateCell*>(driver.get()));
    std::unique_ptr<AnalysisServices::CellEditor> editor(services.createChangeCellUiInstance(nullptr, 0));
    EXPECT_TRUE(dynamic_cast<ChangeCellUiInstance*>(editor.get()));
    // The viewer copies the cell it is given: without one there is nothing to show.
    EXPECT_FALSE(services.createDiffVectorViewerWidget(nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    Parameter parameter;
    for (QDialog* made : {services.createDetectCellParameterWidget(nullptr, &parameter),
                          services.createFindReflexesParameterWidget(nullptr, nullptr, &parameter),
                          services.createVisualizationOptionsWidget(nullptr, &parameter)}) {
        std::unique_ptr<QDialog> dialog(made);
        EXPECT_TRUE(dialog);
    }
    for (QWidget* made : {services.createDetectCellWizard(-1, nullptr, nullptr),
                          services.createRotateTiltAxisWidget(nullptr, 0, 0.0f)}) {
        std::unique_ptr<QWidget> window(made);
        EXPECT_TRUE(window);
    }
}

}  // namespace

class CellDriverInTheWindow : public MainWindowWithData {};

// Through the program's own observer, the facade: the dialog's value moves while the difference
// vectors and the clusters are made, and each move lets the event loop run (a zero timer ticks).
TEST_F(CellDriverInTheWindow, TheProgressDialogsValueMovesWhileTheDifferenceVectorsAndClustersAreMade)
{
    RegisteredDataSet set(latticeReflections(asymmetricLattice(), 50.0, 0.2, 1));
    QProgressDialog* dialog = window->progress();
    std::vector<int> shown;
    QObject::connect(window->facade(), &AppInterface::signalUpdateStep, [&](int) {
        shown.push_back(dialog->value());
        // The window as it stands halfway through the difference vectors.
        if (shown.back() > 3 * kStageSteps / 2 && shown.size() > 1 && shown[shown.size() - 2] <= 3 * kStageSteps / 2) {
            Screenshot::saveWidget(*window, "cell_determination_window");
            Screenshot::saveWidget(*dialog, "cell_determination_progress");
        }
    });
    int turns = 0;
    QTimer eventLoopTurn;
    QObject::connect(&eventLoopTurn, &QTimer::timeout, [&] { ++turns; });
    eventLoopTurn.start(0);

    window->DisplayProgress(0, QStringLiteral("Cell determination..."), 0, 0);
    ScratchDir cellFiles;
    ScopedWorkingDirectory cwd{cellFiles.path()};
    CalculateCell driver;
    driver.registerObserver(window->facade());
    double seconds = 0.0;
    std::unique_ptr<UnitCell> cell(driver.determineCell(nullptr, set.handle, &seconds));
    ASSERT_TRUE(cell);
    eventLoopTurn.stop();

    std::vector<int> insideTheirStages;
    for (int value : shown)
        if (value > kStageSteps && value < 3 * kStageSteps && value % kStageSteps != 0)
            insideTheirStages.push_back(value);
    EXPECT_GE(insideTheirStages.size(), 15u);
    EXPECT_TRUE(strictlyRising(insideTheirStages));
    EXPECT_GE(turns, 1) << "the windows were served while the value moved";
    EXPECT_FALSE(dialog->isVisible()) << "the last step closes the dialog";
}
