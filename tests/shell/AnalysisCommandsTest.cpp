// The main window's analysis, viewer and test commands on data sets in the real registry and hub,
// with the viewers and analysis front ends replaced by recording doubles.
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CommandsFixture.h"
#include "WindowDoubles.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/CurrentDataSetOwner.h"

namespace {

// The first basis is skewed and the second is not, and all six lengths differ, so swapped vectors,
// components or cells give other lattice points.
const double kA[3] = {10.0, 1.0, 0.0}, kB[3] = {0.0, 20.0, 2.0}, kC[3] = {3.0, 0.0, 30.0};
const double kA1[3] = {7.0, 0.0, 0.0}, kB1[3] = {0.0, 9.0, 0.0}, kC1[3] = {0.0, 0.0, 11.0};
const char kNoDataSetLine[] = "WARNING: No data set open. Please load data set first.";

// The FFT functions of the analysis front ends: the maxima 1.5, 2.5, 3.5 in call order, and a fixed cell.
class FftDoubles : public RecordingAnalysisServices {
public:
    double fftMaximumAlongDirection(ReflexVector* reflections, const double* direction, double resolution,
                                    int centreCode, bool plots, std::string name, double scale) override
    {
        // The three numbers are copied because the pointer belongs to the caller and may not
        // outlive the call.
        calls.push_back({reflections, {direction[0], direction[1], direction[2]}, resolution, centreCode, plots,
                         name, scale});
        // The call is already in the list here, so the first one returns 1.5 + 0, the second 2.5
        // and the third 3.5. A test can thus tell from the logged number which call it came from.
        return 1.5 + double(calls.size() - 1);
    }
    void fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreCode,
                     const std::string& folder) override
    {
        ++findCalls;
        foundFolder = folder;
        foundIn = reflections;
        foundCentreCode = centreCode;
        foundResolution = resolution;
        // The result goes back through the caller's cell. The test rebuilds the same base with the
        // same two flags to work out what the command should store.
        cell->setNewBase(foundA, foundB, foundC, false, true);
    }
    QDialog* createDetectCellParameterWidget(QWidget* parent, Parameter* parameter) override
    {
        // The pointer itself is kept, so a test can tell the data set's own record from a copy of
        // it.
        optionsParameter = parameter;
        auto* dialog = new QDialog(parent);
        // The tests queue their answers under this title, so the two texts must stay the same.
        dialog->setWindowTitle("cell options");
        return dialog;
    }

    struct Call {
        ReflexVector* reflections;
        std::vector<double> direction;
        double resolution;
        int centreCode;
        bool plots;
        std::string name;
        double scale;
    };
    std::vector<Call> calls;
    int findCalls = 0;
    std::string foundFolder;
    ReflexVector* foundIn = nullptr;
    int foundCentreCode = -1;
    double foundResolution = 0.0;
    Parameter* optionsParameter = nullptr;
    // The third vector has a y part, so the reciprocal cell is not just the inverse lengths on the
    // axes, and a skipped or doubled inversion shows.
    double foundA[3] = {0.05, 0.0, 0.0}, foundB[3] = {0.0, 0.04, 0.0}, foundC[3] = {0.0, 0.01, 0.02};
};

// Each caller passes the new list straight to the registry, and no test deletes it.
ReflexVector* someReflections()
{
    auto* list = new ReflexVector();
    list->push_back(new Reflex(1.0, 2.0, 3.0));
    list->push_back(new Reflex(4.0, 5.0, 6.0));
    return list;
}

std::vector<double> positionOf(const Reflex* r)
{
    return {r->getCenterInX(), r->getCenterInY(), r->getCenterInZ()};
}

// The bases passed in are small whole numbers, so these sums are exact in double and the tests can
// compare positions with == instead of a tolerance.
std::vector<double> latticePoint(const double* a, const double* b, const double* c, int i, int j, int k)
{
    return {i * a[0] + j * b[0] + k * c[0], i * a[1] + j * b[1] + k * c[1], i * a[2] + j * b[2] + k * c[2]};
}

}  // namespace

TEST(CheckDataTypes, PrintsThePlatformsIntegerRanges)
{
    // The command prints to standard output and not to the log, so the output has to be caught
    // around the call.
    testing::internal::CaptureStdout();
    MainWindow::checkDataTypes();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The short and int ranges are written out, while those of long are taken from the compiler,
    // since its width differs between platforms. The whole list is compared, so an extra or
    // missing line fails too.
    const std::vector<std::string> expected = {
        "######### checkDataTypes ############",
        "short: -32768  32767",
        "ushort: 0  65535",
        "int: -2147483648  2147483647",
        "uint: 0  4294967295",
        "long: " + std::to_string(std::numeric_limits<long>::min()) + "  " +
            std::to_string(std::numeric_limits<long>::max()),
        "ulong: 0  " + std::to_string(std::numeric_limits<unsigned long>::max()),
        std::string(36, '#'),
    };
    EXPECT_EQ(lines, expected);
#if defined(__LP64__)
    EXPECT_EQ(lines[5], "long: -9223372036854775808  9223372036854775807") << "long is 64 bits here";
#endif
}

class GridPointCommand : public CommandsWindow {};

TEST_F(GridPointCommand, EachSetCellAddsItsLatticeAndTheListCountsAsLoaded)
{
    struct Case {
        const char* name;
        bool cell0;
        bool cell1;
        std::size_t count;
    };
    // Eleven steps from -5 to 5 along each of three vectors give 11 * 11 * 11 = 1331 points per
    // cell, and two cells give 2662.
    const Case cases[] = {
        {"no cell set", false, false, 0},
        {"cell 0", true, false, 1331},
        {"cell 1", false, true, 1331},
        {"both cells", true, true, 2662},
    };
    for (const Case& c : cases) {
        // Each case gets a data set of its own, so cells set in an earlier case do not count in a
        // later one.
        const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
        if (c.cell0)
            setCell(handle, 0, kA, kB, kC);
        if (c.cell1)
            setCell(handle, 1, kA1, kB1, kC1);
        // The two reflections put in here must be gone afterwards: the case without a cell expects
        // an empty list, so the command replaces the list and does not append to it.
        registry->setReflections(unsigned(handle), someReflections());
        // Cleared after the list is set, so that a true flag at the end can only come from the
        // command.
        registry->getParameter(unsigned(handle))->setLoadedReflections(false);

        window->gridPointsAsReflectionsPressed();

        // Asked for again after the command, since the list object set above may no longer be the
        // one in the registry.
        ReflexVector* list = registry->getReflections(unsigned(handle));
        ASSERT_NE(list, nullptr) << c.name;
        ASSERT_EQ(list->size(), c.count) << c.name;
        EXPECT_TRUE(registry->getParameter(unsigned(handle))->reflectionLoaded()) << c.name;
        if (c.count == 0)
            continue;
        // The first cell that is set fills the start of the list, so with both set the first 1331
        // points belong to cell 0.
        const double* a = c.cell0 ? kA : kA1;
        const double* b = c.cell0 ? kB : kB1;
        const double* cc = c.cell0 ? kC : kC1;
        // i, then j, then k from -5 to 5: the origin is the middle one, the last is (5, 5, 5).
        EXPECT_EQ(positionOf((*list)[0]), latticePoint(a, b, cc, -5, -5, -5)) << c.name;
        // The place in the list is (i + 5) * 121 + (j + 5) * 11 + (k + 5): this point is at 1, the
        // origin at 605 + 55 + 5 = 665 and (5, 5, 5) at 1210 + 110 + 10 = 1330.
        EXPECT_EQ(positionOf((*list)[1]), latticePoint(a, b, cc, -5, -5, -4)) << c.name;
        EXPECT_EQ(positionOf((*list)[665]), latticePoint(a, b, cc, 0, 0, 0)) << c.name;
        EXPECT_EQ(positionOf((*list)[1330]), latticePoint(a, b, cc, 5, 5, 5)) << c.name;
        if (c.count == 2662) {
            EXPECT_EQ(positionOf((*list)[1331]), latticePoint(kA1, kB1, kC1, -5, -5, -5)) << "cell 1 follows";
        }
    }
    // One line per case, so the message comes even when no cell is set and the list ends up empty.
    EXPECT_EQ(countLines("NORMAL: Create reflections out of grid points..."), 4);
}

TEST_F(GridPointCommand, WithoutADataSetOnlyTheWarning)
{
    window->currentDataSet().clear();
    window->gridPointsAsReflectionsPressed();
    EXPECT_TRUE(logged(kNoDataSetLine));
    // The check for a data set has to come before the message that announces the work.
    EXPECT_FALSE(logged("NORMAL: Create reflections out of grid points..."));
}

class FftCellTest : public CommandsWindow {
protected:
    // No test hands this object to the window: its existence is enough for the commands to reach
    // it. As a member of the derived fixture it is destroyed before the base part.
    FftDoubles analysis;
};

TEST_F(FftCellTest, LogsThreeGrowingMessagesWritesTheCellAndMakesItCell0)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    ReflexVector* reflections = someReflections();
    registry->setReflections(unsigned(handle), reflections);
    // Lines logged while the data set was being added are left out of the counts below.
    const std::size_t before = logLines().size();

    window->privateButtonPressed();

    // The directions: the reciprocal of cell 0, taken into difference-vector space.
    std::unique_ptr<UnitCell> reciprocal(registry->getCell(handle, 0)->getReciprocalCell());
    double ra[3], rb[3], rc[3];
    ASSERT_EQ(analysis.calls.size(), 3u);
    // The plot files go beside the data set, not into the working directory, which is removed at exit.
    const char* names[] = {"fft_old_a", "fft_old_b", "fft_old_c"};
    for (int i = 0; i < 3; ++i) {
        // The calls must come in the order a, b, c, since the double numbers its results by call
        // and the log names them by letter.
        const auto& call = analysis.calls[i];
        EXPECT_EQ(call.reflections, reflections);
        EXPECT_EQ(call.name, data.file(names[i]));
        EXPECT_EQ(call.resolution, 1.0);
        EXPECT_EQ(call.centreCode, 2);
        EXPECT_TRUE(call.plots);
        EXPECT_EQ(call.scale, 1.0);
    }
    // Cell 0 is the found cell now; the directions came from the cell before.
    UnitCell original(kA, kB, kC, 1.0, false, true, LATTICE::aP);
    reciprocal.reset(original.getReciprocalCell());
    reciprocal->getBase(ra, rb, rc);
    CellFrame::exchangeXY(ra, rb, rc);
    EXPECT_EQ(analysis.calls[0].direction, std::vector<double>(ra, ra + 3));
    EXPECT_EQ(analysis.calls[1].direction, std::vector<double>(rb, rb + 3));
    EXPECT_EQ(analysis.calls[2].direction, std::vector<double>(rc, rc + 3));

    EXPECT_EQ(analysis.findCalls, 1);
    EXPECT_EQ(analysis.foundIn, reflections);
    // Compared as paths and not as strings, so a doubled separator makes no difference.
    EXPECT_EQ(std::filesystem::path(analysis.foundFolder), std::filesystem::path(data.path()));
    // The cell search takes its centre code from the data set's record, while the three direction
    // calls above use a fixed 2.
    EXPECT_EQ(analysis.foundCentreCode, registry->getParameter(unsigned(handle))->getWhichReflectionMiddleShouldUsed());

    // Three messages, each repeating the one before: the maxima three times, the cell-test lines
    // twice, the closing lines once.
    const std::vector<std::string> lines = linesFrom(before);
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    // Only the first line of a message carries the level, so this text has the prefix and the ones
    // that follow do not. The count compares whole lines, trailing spaces included.
    EXPECT_EQ(count("NORMAL: Max in a: 1.5"), 3);
    EXPECT_EQ(count("Max in b: 2.5"), 3);
    EXPECT_EQ(count("Max in c: 3.5"), 3);
    EXPECT_EQ(count("CELL-TEST "), 2);
    EXPECT_EQ(count("CELL-TEST-ENDE "), 1);

    // The written and the stored cell: the found cell's reciprocal, normalised, back in the cell frame.
    UnitCell found(analysis.foundA, analysis.foundB, analysis.foundC, 1.0, false, true, LATTICE::aP);
    std::unique_ptr<UnitCell> expected(found.getReciprocalCell());
    // The order matters: first the reciprocal, then normalising, and only then the change of
    // frame, as the normalised vectors are what the frame change works on.
    expected->normalize();
    double ea[3], eb[3], ec[3];
    expected->getBase(ea, eb, ec);
    const UnitCell expectedCell = CellFrame::cellFromDifferenceVectors(ea, eb, ec, 1.0, false, true);
    double sa[3], sb[3], sc[3], xa[3], xb[3], xc[3];
    registry->getCell(handle, 0)->getBase(sa, sb, sc);
    expectedCell.getBase(xa, xb, xc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(sa[i], xa[i]);
        EXPECT_DOUBLE_EQ(sb[i], xb[i]);
        EXPECT_DOUBLE_EQ(sc[i], xc[i]);
    }
    UnitCell written;
    // The name is relative, so unlike the plot files this one is looked for in the working
    // directory.
    ASSERT_TRUE(CellFileImportExport::loadCellFile("FFTcell.cell", &written, 1.0)) << "in the working directory";
    double wa[3], wb[3], wc[3];
    written.getBase(wa, wb, wc);
    for (int i = 0; i < 3; ++i) {
        // The file holds the numbers as written out, so a relative error of 1e-4 is allowed. The
        // added 1e-9 keeps a margin for components that are exactly 0.
        EXPECT_NEAR(wa[i], xa[i], 1e-4 * std::abs(xa[i]) + 1e-9);
        EXPECT_NEAR(wc[i], xc[i], 1e-4 * std::abs(xc[i]) + 1e-9);
    }
}

TEST_F(FftCellTest, WithoutReflectionsNothingHappens)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    const std::size_t before = logLines().size();
    // The first press finds no list set for the data set, the second an empty one; both must
    // return before anything is computed, logged or written.
    window->privateButtonPressed();
    registry->setReflections(unsigned(handle), new ReflexVector());
    window->privateButtonPressed();
    EXPECT_TRUE(analysis.calls.empty());
    EXPECT_EQ(analysis.findCalls, 0);
    EXPECT_TRUE(linesFrom(before).empty());
    EXPECT_FALSE(std::filesystem::exists("FFTcell.cell"));
    double a[3], b[3], c[3];
    registry->getCell(handle, 0)->getBase(a, b, c);
    // Cell 0 still has its old first vector, so the command did not put an unfilled cell in its
    // place.
    EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(kA, kA + 3));
}

TEST_F(FftCellTest, WithoutADataSetOnlyTheWarning)
{
    window->currentDataSet().clear();
    window->privateButtonPressed();
    EXPECT_TRUE(logged(kNoDataSetLine));
    EXPECT_TRUE(analysis.calls.empty());
    EXPECT_EQ(analysis.findCalls, 0);
}

TEST_F(FftCellTest, CellOptionsDialogRunsOnTheDataSetsRecordOrExplainsWhyNot)
{
    window->currentDataSet().clear();
    // The answer has to be queued before the call, which does not return while the message box is
    // open.
    prompts.expectMessage(QMessageBox::Information, "option disabled");
    window->openCellDetectParameterWidget();
    // Still null, so the dialog was never asked for.
    EXPECT_EQ(analysis.optionsParameter, nullptr);

    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    // The answers are used in order: the first opening is accepted and the second rejected, and
    // each leaves its own line in the log.
    prompts.expectExec("cell options", [](QDialog& dialog) { dialog.accept(); })
        .expectExec("cell options", [](QDialog& dialog) { dialog.reject(); });
    window->openCellDetectParameterWidget();
    window->openCellDetectParameterWidget();
    EXPECT_EQ(analysis.optionsParameter, registry->getParameter(unsigned(handle)));
    EXPECT_TRUE(logged("NORMAL: DetectCellParameter Dialog accepted."));
    EXPECT_TRUE(logged("NORMAL: DetectCellParameter Dialog rejected."));
}

class ViewerCommands : public CommandsWindow {
protected:
    RecordingViewerServices viewers;
};

TEST_F(ViewerCommands, TheTestViewShowsAVolumeThatGoesWithItsWindow)
{
    // No data set is added before this, so the command has to bring its own volume.
    window->Test3DView();
    ASSERT_EQ(viewers.axisWindowsMade, 1);
    RecordingAxisWindow* axis = viewers.lastAxisWindow;
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->pixelSize, 1.0);
    EXPECT_EQ(axis->windowTitle().toStdString(), "3D:Test");
    ASSERT_EQ(axis->shown.size(), 1u);
    const TyxMRCData* volume = axis->shown[0];
    EXPECT_GT(volume->GetDimSize(0), 0u);
    EXPECT_TRUE(logged("NORMAL: Test3DView: open Axis3DViewer ..."));

    // In the workspace, held by no data set; the volume is a child of the window and goes with it.
    bool inWorkspace = false;
    // A sub-window of the workspace wraps the viewer, so the viewer is compared with its inner
    // widget and not with the sub-window itself.
    for (QMdiSubWindow* sub : window->centralWorkspace()->subWindowList())
        inWorkspace = inWorkspace || sub->widget() == axis;
    EXPECT_TRUE(inWorkspace);
    // The search covers direct children only, so the object must belong to the window itself.
    // QPointer turns null when its object is destroyed, which makes the later check possible
    // without touching freed memory.
    QPointer<QObject> owner(axis->findChild<QObject*>("Test3DView volume", Qt::FindDirectChildrenOnly));
    ASSERT_FALSE(owner.isNull());
    delete axis;
    EXPECT_TRUE(owner.isNull());
}

TEST_F(ViewerCommands, The3DViewerOpensForTheCurrentDataSet)
{
    const int handle = addVolume("/data/sample.mrc");
    window->View3DPressed();
    ASSERT_EQ(viewers.axisWindowsMade, 1);
    // The title is built from the handle and the file name without folder and extension:
    // /data/sample.mrc gives "sample".
    EXPECT_EQ(viewers.lastAxisWindow->windowTitle().toStdString(), "3D:" + std::to_string(handle) + ":sample");
    EXPECT_TRUE(logged("NORMAL: open Axis3DViewer ..."));

    window->currentDataSet().clear();
    window->View3DPressed();
    // The count is still 1 from the first press, so the second one opened nothing.
    EXPECT_EQ(viewers.axisWindowsMade, 1);
    EXPECT_TRUE(logged(kNoDataSetLine));
}

TEST_F(ViewerCommands, TheOverlapTestsPrintTheirMarkFirst)
{
    addVolume(QString::fromStdString(data.file("volume.mrc")));
    testing::internal::CaptureStdout();
    window->MaxOverlapPressed();
    window->MaxOverlapSpheresPressed();
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // mark.
    EXPECT_EQ(out.rfind("Test\n", 0), 0u) << out;
    // Searching from 1 skips the mark at the start, so a match here is a second one.
    EXPECT_NE(out.find("Test\n", 1), std::string::npos) << "both slots print it";
}

TEST_F(ViewerCommands, WithoutADataSetTheOverlapTestsOnlyWarn)
{
    window->currentDataSet().clear();
    window->MaxOverlapPressed();
    window->MaxOverlapSpheresPressed();
    // One warning from each of the two slots.
    EXPECT_EQ(countLines(kNoDataSetLine), 2);
}
