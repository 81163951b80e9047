// "FFT lattice directions" in the difference-vector window: the search runs on the data set's
// reflections without a window and its cell becomes the window's current cell.
#include <gtest/gtest.h>

#include <QAction>

#include <cmath>
#include <memory>

#include "../shell/ScopedEnvironment.h"
#include "AnalysisFixtures.h"
#include "DiffVectorFixtures.h"
#include "analysis/FFTLatticeDirections.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/TemporaryOutputFolder.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

QAction* fftEntry(QWidget& window)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "FFT lattice directions")
            return action;
    return nullptr;
}

class DiffVectorFFTEntry : public DiffVectorWindowTest {
protected:
    void SetUp() override
    {
        // A data set whose folder does not exist has its products in the home folder.
        environment.set("HOME", home.path());
        DiffVectorWindowTest::SetUp();
    }
    ScratchDir scratch, home;
    ScopedEnvironment environment;
    ScopedWorkingDirectory workingDirectory{scratch.path()};
    RecordingGnuplot gnuplot;
    ScopedGnuplotRunner runner{&gnuplot};
};

}  // namespace

TEST_F(DiffVectorFFTEntry, TheFoundCellBecomesTheWindowsCellAndNoWindowOpens)
{
    const Rows lattice = asymmetricLattice();
    // Around the origin of the reflections' frame, where the search projects from.
    ReflexVector* reflections = latticeReflections(lattice, 55.0, 0.2, 5, 0.0, 8);
    ASSERT_GT(reflections->size(), 200u);
    RegisteredDataSet::registry()->setReflections(unsigned(dataSet->handle), reflections);
    open();
    QAction* entry = fftEntry(*window);
    ASSERT_TRUE(entry);
    entry->trigger();

    // The same search run directly: its real cell, taken back to the reciprocal one.
    const double zero[3] = {0, 0, 0};
    UnitCell direct(zero, zero, zero, kPixelSize, false, true, LATTICE::aP);
    fftFindCell(reflections, &direct, 1.0, dataSet->parameter()->getWhichReflectionMiddleShouldUsed());
    ASSERT_TRUE(direct.isRealCell());
    std::unique_ptr<UnitCell> expected(direct.getReciprocalCell());
    std::unique_ptr<UnitCell> shown(viewer().getCurrentCell());
    const Rows got = baseOf(*shown), want = baseOf(*expected);
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[std::size_t(v)][std::size_t(k)], want[std::size_t(v)][std::size_t(k)],
                        1e-9 * std::fabs(want[std::size_t(v)][std::size_t(k)]) + 1e-12);
    EXPECT_FALSE(shown->isRealCell());
    EXPECT_EQ(latin1Text(window->cellInfoLine()->text()), "Cell: " + shown->getParameterAsString());
    EXPECT_TRUE(gnuplot.scripts.empty());
    EXPECT_TRUE(openGnuplotWindows().empty());
}

TEST_F(DiffVectorFFTEntry, WithoutReflectionsItSaysSoAndKeepsTheCell)
{
    open();
    std::unique_ptr<UnitCell> before(viewer().getCurrentCell());
    {
        ScriptedPrompts prompts;
        prompts.expectMessage(QMessageBox::Warning, "ERROR");
        fftEntry(*window)->trigger();
        EXPECT_EQ(prompts.records().back().text, "The FFT search needs the reflections of the data set.");
    }
    std::unique_ptr<UnitCell> after(viewer().getCurrentCell());
    EXPECT_EQ(baseOf(*after), baseOf(*before));
}

// The search's spectra, histograms and scan lists are products the user asked for: they go beside
// the data set, as every other product, and outlast the run's temporary folder (the working
// directory), which the program removes at exit. The log names them with their folder.
TEST_F(DiffVectorFFTEntry, ItsFilesStayBesideTheDataSetAfterTheRunsFolderIsRemoved)
{
    ScratchDir dataFolder;
    const QString tmp = makePrivateTemporaryFolder(QStringLiteral("KRV3D_run_"));
    ASSERT_FALSE(tmp.isEmpty());
    dataSet.reset();
    dataSet = std::make_unique<RegisteredDataSet>(new ReflexVector(), float(kPixelSize),
                                                  QString::fromStdString(dataFolder.file("run1.mrc")));
    RegisteredDataSet::registry()->setReflections(unsigned(dataSet->handle),
                                                  latticeReflections(asymmetricLattice(), 55.0, 0.2, 5, 0.0, 8));
    LogRecorder log;
    {
        ScopedWorkingDirectory inRunFolder{tmp.toStdString()};
        open();
        fftEntry(*window)->trigger();
        ASSERT_TRUE(viewer().getCurrentCell()->getPixelsize() > 0.0);
        // What the program does at exit.
        cleanAndDeleteTemporaryOutputFolder(tmp);
    }
    ASSERT_FALSE(std::filesystem::exists(tmp.toStdString())) << "the run's folder is gone";
    const char* files[] = {"fftMaxData.dat",   "fftRefinedMaxData.dat", "fftRefinedMaxData2.dat",
                           "fft_found_a.dat",  "fft_found_a.plt",       "fft_found_a2.dat",
                           "fft_found_a2.plt", "fft_found_b.dat",       "fft_found_b2.dat",
                           "fft_found_c.dat",  "fft_found_c2.dat",      "fft_found_c2.plt"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(dataFolder.file(name)));
        EXPECT_GT(std::filesystem::file_size(dataFolder.file(name)), 0u);
    }
    // A script beside its data draws them wherever gnuplot is started.
    EXPECT_NE(ScratchDir::read(dataFolder.file("fft_found_a.plt")).find("plot \"" + dataFolder.file("fft_found_a.dat") + "\""),
              std::string::npos);
    EXPECT_TRUE(log.contains("are in the folder " + dataFolder.path() + ": fft_found_a.dat", KRV::Normal));
    EXPECT_TRUE(log.contains("FFT search: the scan and its refined maxima are in the folder " + dataFolder.path() +
                                 ": fftMaxData.dat",
                             KRV::Normal));
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "nothing in the test's own working directory";
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}
