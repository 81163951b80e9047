// The difference-vector window's files: cell files, the centres as a peak file, the cluster file,
// and the list of conventional settings it offers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QPointer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DiffVectorFixtures.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/ConventionalCellWindow.h"
#include "analysis/DiffVectorClusterFile.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/data/PeakFileImportExport.h"
#include "support/LogRecorder.h"
#include "support/FullDisk.h"
#include "support/ScratchDir.h"

namespace {

// Compares the nine components one by one with an absolute tolerance, so a failure names the
// vector and component that differ. EXPECT_NEAR lets the loop go on, so one run shows all the
// wrong components.
void expectRowsNear(const Rows& actual, const Rows& expected, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(actual[std::size_t(i)][std::size_t(k)], expected[std::size_t(i)][std::size_t(k)], tolerance)
                << "vector " << i << " component " << k;
}

// A newline at the end of the text adds no empty last line, while blank lines inside it are kept.
// The exact line counts and indices in the cluster file tests rely on this.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads numbers up to the first thing that is not one and drops the rest without a word, so
// callers check the size of the result as well as the values. A line of one space gives an empty
// vector.
std::vector<double> numbersOf(const std::string& line)
{
    std::istringstream in(line);
    // A new stream takes the global locale; the classic one keeps the point as decimal separator
    // whatever the program has set.
    in.imbue(std::locale::classic());
    std::vector<double> out;
    for (double x; in >> x;)
        out.push_back(x);
    return out;
}

}  // namespace

// Checks the file on disk and the way back separately: a save and a load that both left out the
// exchange of x and y would still give the first cell back, but the file would be in the wrong
// frame.
TEST_F(DiffVectorWindowTest, SavedCellHoldsTheDataSetFrameAndLoadsBackUnchanged)
{
    ScratchDir dir;
    // Each vector has clearly different x and y, so a missed exchange shows far beyond the
    // tolerance of 1e-4: (10, 0.5, 0.25) has to stand in the file as (0.5, 10, 0.25).
    const Rows viewerCell{DVec{10, 0.5, 0.25}, DVec{0.25, 12, -1}, DVec{1, 2, 14}};
    open(viewerCell);
    const std::string file = dir.file("viewer.cell");
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(file));
        window->saveCell();
        EXPECT_EQ(prompts.records()[0].filter, "cell file (*.cell)");
        EXPECT_EQ(prompts.records()[0].folder, QDir::homePath()) << "/data does not exist here";
    }
    // A name typed without a suffix gets the filter's.
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(dir.file("typed")));
        window->saveCell();
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("typed.cell")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("typed")));
    // The file is in the data set's frame: x and y exchanged.
    double a[3], b[3], c[3];
    // Read with the core loader and not through the window, which would exchange x and y again and
    // hide the frame the file is in.
    ASSERT_TRUE(CellFileImportExport::loadCellFile(file, a, b, c, kPixelSize));
    expectRowsNear({DVec{a[0], a[1], a[2]}, DVec{b[0], b[1], b[2]}, DVec{c[0], c[1], c[2]}},
                   {DVec{0.5, 10, 0.25}, DVec{12, 0.25, -1}, DVec{2, 1, 14}}, 1e-4);

    // Loading it into a window with another cell gives the first cell back.
    open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
    // Starts after the second window is open, so the log line checked below can only come from the
    // load.
    LogRecorder log;
    {
        ScriptedPrompts prompts;
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(file));
        window->loadCell();
    }
    std::unique_ptr<UnitCell> loaded(viewer().getCurrentCell());
    expectRowsNear(baseOf(*loaded), viewerCell, 1e-4);
    EXPECT_EQ(loaded->getPixelsize(), kPixelSize);
    EXPECT_FALSE(loaded->isRealCell());
    // The log shows the vectors after the exchange, in the viewer's frame: a begins with 10 and
    // not with the file's 0.5.
    EXPECT_TRUE(log.contains("a 10  0.5  0.25\nb 0.25  12  -1\nc 1  2  14\nDeterminat: ", KRV::Normal));
    EXPECT_EQ(latin1Text(window->cellInfoLine()->text()), "Cell: " + loaded->getParameterAsString());
}

// Each kind of unusable file has to end the same way: one critical message, one warning in the
// log, and the window's cell as it was.
TEST_F(DiffVectorWindowTest, BadOrMissingCellFilesAreRefusedAndTheCellKept)
{
    ScratchDir dir;
    const Rows start{DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}};
    struct Case {
        const char* what;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"missing", dir.file("none.cell")},
        {"empty", dir.write("empty.cell", "")},
        {"truncated binary", dir.write("short.cell", std::string(20, '\x01'))},
        {"text that is no cell", dir.write("words.cell", "this is not a cell file\nat all\n")},
    };
    // A new window with the start cell for each case, so a cell changed by one file cannot spoil
    // the check of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(start);
        LogRecorder log;
        ScriptedPrompts prompts;
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(c.file))
            .expectMessage(QMessageBox::Critical, "load cell parameters from file");
        window->loadCell();
        // No step left over means that both the file dialog and the message box came up. This
        // check does not stop the test, hence the guard before back() is called on the records.
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        if (!prompts.records().empty()) {
            EXPECT_EQ(prompts.records().back().text, "DiffVectorViewerWidget::loadCell failed!!!\n");
        }
        EXPECT_TRUE(log.contains("ERROR: DiffVectorViewerWidget::loadCell failed!!!", KRV::Warning));
        std::unique_ptr<UnitCell> kept(viewer().getCurrentCell());
        // Compared exactly, without a tolerance: a refused file must not touch the cell at all,
        // not even by converting it there and back.
        EXPECT_EQ(baseOf(*kept), start);
    }

    // A cancelled load only logs.
    LogRecorder log;
    ScriptedPrompts prompts;
    // An empty file name is what a cancelled dialog returns. No message step is scripted, as
    // cancelling is not an error.
    prompts.expectOpenFile("Open CELL file", "");
    window->loadCell();
    EXPECT_TRUE(log.contains("open cell file canceled!", KRV::Normal));
}

TEST_F(DiffVectorWindowTest, ACellThatCannotBeWrittenIsReported)
{
    ScratchDir dir;
    open();
    ScriptedPrompts prompts;
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(dir.file("no/such/folder/x.cell")))
        .expectMessage(QMessageBox::Critical, "ERROR");
    window->saveCell();
    // Has to stop the test when it fails, as the second record is read next: the file dialog is
    // record 0, the message box record 1.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].text, "Save cell parameters failed.");
    EXPECT_EQ(prompts.records()[1].parent, nullptr);
}

TEST_F(DiffVectorWindowTest, CentresAreWrittenAsPeakFileBesideTheDataSet)
{
    ScratchDir dir;
    open();
    // Sphere 2 belongs to the cluster at (0, 12, 0); halving it adds a centre at half that vector
    // and leaves the cluster's own centre in the list.
    pick(viewer(), 2);
    ASSERT_TRUE(viewer().halveCluster());  // one additional centre (0, 6, 0)
    const std::string file = dir.file("run1_cluster.peaks");
    LogRecorder log;
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save cluster file", QString::fromStdString(file));
        window->saveCluster2();
        // The proposal keeps the data set's folder even though /data does not exist, unlike the
        // cell dialog, which falls back to the home folder.
        EXPECT_EQ(prompts.records()[0].folder, "/data/run1_cluster.peaks");
        EXPECT_EQ(prompts.records()[0].filter, "Peak file (*.peaks)");
    }
    EXPECT_TRUE(log.contains("Save clusters...", KRV::Normal));
    EXPECT_TRUE(log.contains("...finished.", KRV::Normal));

    // The file holds the centres themselves: cluster centres, the origin centre, the additional one.
    const std::vector<std::string> lines = linesOf(ScratchDir::read(file));
    const std::vector<DVec> expected{{10, 0, 0}, {0, 12, 0}, {1, 1, 14}, {0, 0, 0}, {0, 6, 0}};
    ASSERT_GE(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Counted from the end, so lines before the centres do not matter: with five centres, i =
        // 0 reads the fifth line from the bottom. The size check above keeps the index from going
        // below zero.
        const std::vector<double> xyz = numbersOf(lines[lines.size() - expected.size() + i]);
        ASSERT_EQ(xyz.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(xyz[std::size_t(k)], expected[i][std::size_t(k)], 1e-9);
    }
    // Read back by the peak reader, which puts the volume's half size (4, 4, 4) on again.
    ReflexVector back;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(file, &back));
    ASSERT_EQ(back.size(), expected.size());
    // The centre (10, 0, 0) comes back from the reader as (14, 4, 4), so 4 is taken off each
    // component before comparing.
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[i]->getCenter(k) - 4.0, expected[i][std::size_t(k)], 1e-9);
    // A name typed without a suffix gets the filter's.
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save cluster file", QString::fromStdString(dir.file("typed")));
        window->saveCluster2();
    }
    ReflexVector typed;
    EXPECT_TRUE(PeakFileImportExport::loadPeakFile(dir.file("typed.peaks"), &typed));
    EXPECT_EQ(typed.size(), expected.size());
    EXPECT_FALSE(std::filesystem::exists(dir.file("typed")));
}

// Neither outcome may look like a finished save: a cancel leaves no saving message in the log, and
// a folder that does not exist gives an error entry without the finishing line.
TEST_F(DiffVectorWindowTest, ACancelledOrFailedPeakFileSaysSoAndNothingElse)
{
    ScratchDir dir;
    open();
    {
        LogRecorder log;
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save cluster file", "");
        window->saveCluster2();
        EXPECT_TRUE(log.entries.empty() || !log.contains("Save clusters", KRV::Normal));
    }
    LogRecorder log;
    ScriptedPrompts prompts;
    prompts.expectSaveFile("Save cluster file", QString::fromStdString(dir.file("missing/folder/c.peaks")));
    window->saveCluster2();
    EXPECT_TRUE(log.contains("Save clusters failed.", KRV::Error));
    EXPECT_FALSE(log.contains("...finished.", KRV::Normal));
}

// Only the last suffix gives way to _cluster.peaks, so run1.tilt.mrc keeps its .tilt. A name
// without a suffix gets the fixed name clusterFile.peaks in the same folder, and a dot in a folder
// name, as in /data.v2/run1, does not count as a suffix.
TEST(DiffVectorPeakFileName, IsTheDataSetsNameWithClusterPeaks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/run1.mrc", "/data/run1_cluster.peaks"},
        {"/data/run1.tilt.mrc", "/data/run1.tilt_cluster.peaks"},
        {"/data/run1", "/data/clusterFile.peaks"},
        {"/data.v2/run1", "/data.v2/clusterFile.peaks"},
        {"run1", "clusterFile.peaks"},
        {"", "clusterFile.peaks"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiffVectorClusterFile::defaultPeakFileName(c.first), c.second) << c.first;
}

// Pins the layout line by line: the noise points, a separator line, then for each cluster its
// number and centre, its points and a line of one space, and last the additional centres. The
// origin is in the viewer's list of centres but gets no lines here.
TEST_F(DiffVectorWindowTest, TheClusterFileHoldsNoiseClustersAndAdditionalCentres)
{
    ScratchDir dir;
    open();
    pick(viewer(), 1);
    ASSERT_TRUE(viewer().halveCluster());  // (5, 0, 0), the sixth... fifth centre of the list
    const std::string file = dir.file("all.cluster");
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CLUSTER file", QString::fromStdString(file));
        window->saveCluster();
        EXPECT_EQ(prompts.records()[0].filter, "cluster file (*.cluster)");
    }
    const std::vector<std::string> lines = linesOf(ScratchDir::read(file));
    // 2 noise lines, the 0xB4 line, 3 clusters of 1 + 6 + 1 lines, one additional centre of 2 lines.
    ASSERT_EQ(lines.size(), 2u + 1u + 3u * 8u + 2u);
    EXPECT_EQ(numbersOf(lines[0]), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(numbersOf(lines[1]), (std::vector<double>{-6, 7, 8}));
    // One raw byte, not the two bytes that UTF-8 would use for this character.
    EXPECT_EQ(lines[2], "\xB4");
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t head = 3 + 8 * k;
        const Cluster<Point<double>>* cluster = data.clusters[k];
        const std::vector<double> idAndCentre = numbersOf(lines[head]);
        ASSERT_EQ(idAndCentre.size(), 4u);
        EXPECT_EQ(idAndCentre[0], double(k + 1));
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(idAndCentre[std::size_t(d) + 1], cluster->getCenterOfGrafity(d), 1e-5);
        for (int i = 0; i < 6; ++i) {
            const std::vector<double> xyz = numbersOf(lines[head + 1 + std::size_t(i)]);
            ASSERT_EQ(xyz.size(), 3u);
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(xyz[std::size_t(d)], cluster->getPointAt(i)->getData(d), 1e-5);
        }
        EXPECT_EQ(lines[head + 7], " ");
    }
    // The three clusters and the origin take places 1 to 4, so the halved centre (5, 0, 0) is
    // written with the number 5. The line begins at index 2 + 1 + 3 * 8 = 27.
    EXPECT_EQ(numbersOf(lines[27]), (std::vector<double>{5, 5, 0, 0}));  // place 5 in the centres list
    EXPECT_EQ(lines[28], " ");
}

TEST(DiffVectorClusterFileFormat, WithoutNoiseStartsWithTheFirstClusterAndWritesSixDigitsInC)
{
    ClusterData data;
    data.addCluster({1.0 / 3.0, 1234567.0, -2.5});
    std::vector<ClusterPoint<double>*> centres;
    std::ostringstream out;
    ASSERT_TRUE(DiffVectorClusterFile::write(out, &data.noise, &data.clusters, centres));
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_FALSE(lines.empty());
    // Six significant digits, not six decimals: 1/3 becomes 0.333333 and 1234567 becomes
    // 1.23457e+06, so large coordinates lose their last digits in the file.
    EXPECT_EQ(lines[0], "1 0.333333 1.23457e+06 -2.5");

    // A stream that fails is reported.
    std::ofstream closed;
    // A file stream that was never opened fails on the first output, and the writer has to pass
    // that on in its return value.
    EXPECT_FALSE(DiffVectorClusterFile::write(closed, &data.noise, &data.clusters, centres));
}

TEST_F(DiffVectorWindowTest, AClusterFileThatCannotBeWrittenIsReportedNotAnnounced)
{
    ScratchDir dir;
    open();
    LogRecorder log;
    ScriptedPrompts prompts;
    prompts.expectSaveFile("Save main CLUSTER file", QString::fromStdString(dir.file("missing/x.cluster")));
    testing::internal::CaptureStdout();
    window->saveCluster();
    // Ends the capture before the checks, so that their own output is not swallowed. The success
    // message goes to standard output, while the failure goes to the log with the path and the
    // system's reason.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Save cluster finished!"), std::string::npos);
    EXPECT_TRUE(log.contains("Save cluster failed: " + dir.file("missing/x.cluster") + ": No such file or directory",
                             KRV::Error));
}

TEST_F(DiffVectorWindowTest, SaveClusterFileStandsBesideSaveClusterAndWritesTheClusterFile)
{
    open();
    QMenu* file = nullptr;
    // The title contains the ampersand that marks the shortcut letter, so it has to be part of the
    // comparison.
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu->title() == "&File")
            file = menu;
    ASSERT_TRUE(file);
    QAction* entry = nullptr;
    for (QAction* a : file->actions())
        if (a->text() == "save cluster file")
            entry = a;
    ASSERT_TRUE(entry);

    ScratchDir dir;
    const std::string name = dir.file("menu.cluster");
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CLUSTER file", QString::fromStdString(name));
        entry->trigger();
    }
    std::ostringstream expected;
    // Builds the expected text with the same writer from the viewer's current centres and compares
    // whole files. This shows that the menu entry passes on the right data; the layout itself is
    // pinned by the tests above.
    ASSERT_TRUE(DiffVectorClusterFile::write(expected, &data.noise, &data.clusters, viewer().centres()));
    EXPECT_EQ(ScratchDir::read(name), expected.str());

    // Proposed under the data set's name in the folder the dialogs start in (the home folder, as the
    // data set's own is gone); a name typed without a suffix takes the filter's.
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CLUSTER file", QString::fromStdString(dir.file("typed")));
        entry->trigger();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].folder, QDir::home().filePath("run1.cluster"));
    }
    EXPECT_EQ(ScratchDir::read(dir.file("typed.cluster")), expected.str());
}

TEST_F(DiffVectorWindowTest, AClusterFileSavedOnAFullDiskKeepsThePreviousFile)
{
    open();
    ScratchDir dir;
    const std::string name = dir.file("full.cluster");
    // The callback holds just the save and returns whether it passed for a success, meaning that
    // no failure was logged. Prompts and log are made inside it, so each call starts with fresh
    // ones.
    FullDisk::expectPreviousFileKept("a cluster file", dir, "full.cluster", [&] {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CLUSTER file", QString::fromStdString(name));
        LogRecorder log;
        window->saveCluster();
        return !log.contains("Save cluster failed", KRV::Error);
    });
}

TEST_F(DiffVectorWindowTest, ConventionalSettingOffersTheCellsOfTheRealCellToTheListWindow)
{
    // A cubic reciprocal cell: its conventional settings include a cubic primitive one.
    open({DVec{10, 0, 0}, DVec{0, 10, 0}, DVec{0, 0, 10}});
    std::vector<UnitCell> offered;
    UiInstanceHandler* offeredHub = nullptr;
    unsigned int offeredHandle = 999;
    // Puts a recording function in place of the one that opens the list window, and keeps the
    // earlier one so that it can be put back.
    auto previous = ConventionalCellWindow::install(
        [&](std::vector<UnitCell*>* cells, UiInstanceHandler* h, unsigned int handle, QWidget* parent) -> QWidget* {
            // Copies the cells, so the checks after the call do not depend on how long the
            // pointers handed over stay valid.
            for (UnitCell* c : *cells)
                offered.push_back(*c);
            offeredHub = h;
            offeredHandle = handle;
            EXPECT_EQ(parent, window.get()) << "a window of the viewer that offers the cells";
            return nullptr;
        });
    window->showConventionalSetting();
    // Put back before the first ASSERT, which could leave the test early: the lambda refers to
    // local variables and must not stay installed once they are gone.
    ConventionalCellWindow::install(previous);
    EXPECT_EQ(offeredHub, hub.get());
    EXPECT_EQ(offeredHandle, unsigned(dataSet->handle));
    ASSERT_FALSE(offered.empty());
    // The real cell of 10 px at 2e8 px per m: 1e10 / (10 * 2e8) = 5 Angstrom, cubic primitive.
    const auto cubic = std::find_if(offered.begin(), offered.end(),
                                    [](const UnitCell& c) { return c.getBravaisType() == LATTICE::cP; });
    ASSERT_NE(cubic, offered.end());
    EXPECT_NEAR(cubic->getLengthOfA(), 5.0, 1e-6);
    EXPECT_NEAR(cubic->getLengthOfC(), 5.0, 1e-6);
    EXPECT_EQ(offered.front().getQualityIndex(), 0.0);
    // Limits only the step upwards between neighbours: a quality of 24 after 0 passes, 30 after 0
    // fails, and a drop of any size passes.
    for (std::size_t i = 1; i < offered.size(); ++i)
        EXPECT_LT(offered[i].getQualityIndex() - offered[i - 1].getQualityIndex(), 25.0);
}

TEST_F(DiffVectorWindowTest, TheListOfConventionalCellsBelongsToTheWindowThatOpenedIt)
{
    open({DVec{10, 0, 0}, DVec{0, 10, 0}, DVec{0, 0, 10}});
    // A dialog counts as a top-level widget in Qt even when it has a parent, so the list is found
    // here and not only among the window's children.
    auto listWindows = [] {
        std::vector<ConventionalCellWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = dynamic_cast<ConventionalCellWidget*>(w))
                found.push_back(list);
        return found;
    };
    // A list left open by an earlier test would make the counts below wrong.
    ASSERT_TRUE(listWindows().empty());

    window->showConventionalSetting();
    ASSERT_EQ(listWindows().size(), 1u);
    // A QPointer becomes null when its widget is destroyed, so the checks below tell a deleted
    // list from one that is merely hidden.
    QPointer<QWidget> first = listWindows().front();
    EXPECT_TRUE(first->isVisible());
    // A dialog of the viewer's window, which the window manager keeps above that: one click into
    // the viewer must not cover it.
    EXPECT_EQ(first->parentWidget(), window.get());
    EXPECT_EQ(first->windowType(), Qt::Dialog);

    // A second press replaces the list instead of leaving the first behind.
    window->showConventionalSetting();
    // No event loop runs between the call and this check, so the old list has to be deleted at
    // once; a deferred deletion would leave the pointer set.
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(listWindows().size(), 1u);
    QPointer<QWidget> second = listWindows().front();

    // Destroying the viewer's window has to take the list with it, as Qt deletes the children of a
    // widget together with it.
    window.reset();
    EXPECT_TRUE(second.isNull());
}
