// "FFT lattice directions" in the difference-vector window: the search runs on the data set's
// reflections without a window and its cell becomes the window's current cell.
#include <gtest/gtest.h>

#include <QAction>

#include <cmath>
#include <memory>

#include "AnalysisFixtures.h"
#include "DiffVectorFixtures.h"
#include "analysis/FFTLatticeDirections.h"
#include "gui_support/ScriptedPrompts.h"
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
    ScratchDir scratch;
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
