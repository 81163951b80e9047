// "FFT lattice directions" in the difference-vector window: the search runs on the data set's
// reflections without a window and its cell becomes the window's current cell.
#include <gtest/gtest.h>

#include <QAction>

#include <cmath>
#include <memory>
#include <random>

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

// Reflections of the lattice around the origin of the reflections' frame.
ReflexVector* latticeAroundOrigin(const Rows& rows, double radius)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    auto* list = new ReflexVector();
    for (int h = -8; h <= 8; ++h)
        for (int k = -8; k <= 8; ++k)
            for (int l = -8; l <= 8; ++l) {
                double p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = h * rows[0][std::size_t(i)] + k * rows[1][std::size_t(i)] + l * rows[2][std::size_t(i)];
                if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) > radius)
                    continue;
                list->push_back(new Reflex(p[0] + jitter(random), p[1] + jitter(random), p[2] + jitter(random)));
            }
    return list;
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
    ReflexVector* reflections = latticeAroundOrigin(lattice, 55.0);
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
