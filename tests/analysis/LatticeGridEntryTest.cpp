// The lattice grid opened from the difference-vector window's analysis menu: on the data set's
// reflections, with the conventional settings and the current cell, telling a right cell from one
// a few percent off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QtTest/QTest>

#include <Inventor/nodes/SoCamera.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "AnalysisFixtures.h"
#include "CellWindowFixtures.h"
#include "ClusterFixtures.h"
#include "GridPicture.h"
#include "analysis/DiffVectorViewer.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "gui_support/Screenshot.h"
#include "gui_support/WorkspaceShellView.h"
#include "viewers/SoQtForTests.h"
#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"

namespace {

const double kGridEntryPixelSize = 2.0e8;

// RegisteredDataSet's volume is 8 voxels each way: its centre, the lattice's origin, lies at 4.
constexpr double kCentre = 4.0;

// A lattice with lengths of 40 to 50 pixels whose x and y differ throughout.
Rows wideLattice()
{
    Rows rows = asymmetricLattice();
    for (Vec& v : rows)
        for (double& x : v)
            x *= 4.0;
    return rows;
}

// A reciprocal cell of the rows, in pixels.
UnitCell gridCellOf(const Rows& rows, double pixelSize)
{
    return UnitCell(rows[0].data(), rows[1].data(), rows[2].data(), pixelSize, false, true, LATTICE::aP);
}

QAction* actionNamed(QWidget& window, const char* text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QString::fromLatin1(text))
            return action;
    return nullptr;
}

class LatticeGridEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        initSoQtForTests();
        // Radius 600: a lattice 3 % too long is more than 8 pixels off beyond 267 pixels, that is
        // for nine in ten reflections.
        dataSet = std::make_unique<RegisteredDataSet>(latticeReflections(lattice, 600.0, 0.5, 7, kCentre, 20),
                                                      float(kGridEntryPixelSize));
        hub = std::make_unique<UiInstanceHandler>(&main);
        main.hub = hub.get();
        // In the viewer's frame, the reflections' own.
        UnitCell cell = gridCellOf(lattice, kGridEntryPixelSize);
        window = new DiffVectorViewerWidget(hub.get(), dataSet->handle, &clusters.clusters, &cell, &clusters.noise,
                                            nullptr);
        alive = window;
        hub->setDiffVecSpaceView(unsigned(dataSet->handle), window);
    }
    void TearDown() override
    {
        hub.reset();
        dataSet.reset();
    }

    // Chooses "lattice grid" from the analysis menu and returns the grid window it shows.
    GridViewerWidget* openGrid()
    {
        QMenu* analysis = nullptr;
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->title() == "analysis")
                analysis = menu;
        EXPECT_TRUE(analysis);
        if (!analysis)
            return nullptr;
        QAction* entry = actionNamed(*window, "lattice grid");
        EXPECT_TRUE(entry && analysis->actions().contains(entry));
        if (!entry)
            return nullptr;
        entry->trigger();
        auto* grid = qobject_cast<GridViewerWidget*>(window->latticeGridWindow());
        EXPECT_TRUE(grid && grid->isVisible());
        return grid;
    }

    // Selects the listed cell that is the difference-vector window's current cell, as "Sent to 3D
    // Viewer" would store it; false when none is.
    bool selectCurrentCell(GridViewerWidget& grid)
    {
        std::unique_ptr<UnitCell> current(window->viewer()->getCurrentCell());
        const Base wanted = exchangedXY(flatBaseOf(*current));
        for (int i = 0; i < grid.cellList()->count(); ++i) {
            grid.cellList()->setCurrentIndex(i);
            if (sameBase(flatBaseOf(*grid.viewer()->getCurrentCell()), wanted))
                return true;
        }
        return false;
    }

    static double goodShare(const GridViewer& viewer)
    {
        int good = 0;
        for (const FlaggedPoint& p : viewer.reflectionPoints())
            good += p.flag ? 1 : 0;
        return viewer.reflectionPoints().empty() ? 0.0 : double(good) / double(viewer.reflectionPoints().size());
    }

    const Rows lattice = wideLattice();
    ClusterData clusters;
    WorkspaceShellView main;
    std::unique_ptr<RegisteredDataSet> dataSet;
    std::unique_ptr<UiInstanceHandler> hub;
    DiffVectorViewerWidget* window = nullptr;
    QPointer<QWidget> alive;
};

class GuiLatticeGridEntry : public LatticeGridEntry {};

}  // namespace

TEST_F(LatticeGridEntry, TheMenuOpensTheGridOnTheDataSetsReflectionsAndTellsTheRightCellFromOneThreePercentOff)
{
    GridViewerWidget* grid = openGrid();
    ASSERT_TRUE(grid);
    const std::size_t reflections = RegisteredDataSet::registry()->getReflections(unsigned(dataSet->handle))->size();
    ASSERT_GT(reflections, 1000u);
    EXPECT_EQ(grid->viewer()->reflectionPoints().size(), reflections);
    // The current cell and at least its own conventional (primitive triclinic) setting.
    EXPECT_GE(grid->cellList()->count(), 2);
    ASSERT_TRUE(selectCurrentCell(*grid));
    EXPECT_GE(goodShare(*grid->viewer()), 0.95);

    // A cell 3 % too long; the grid opened again is the one window, renewed with the new cell.
    QPointer<QWidget> first = grid;
    Rows longer = lattice;
    for (Vec& v : longer)
        for (double& x : v)
            x *= 1.03;
    UnitCell off = gridCellOf(longer, kGridEntryPixelSize);
    window->viewer()->takeCell(&off);
    grid = openGrid();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(first.isNull()) << "the earlier grid window gave way to the new one";
    ASSERT_TRUE(selectCurrentCell(*grid));
    EXPECT_LT(goodShare(*grid->viewer()), 0.5);

    // The grid window goes with its difference-vector window.
    QPointer<QWidget> last = grid;
    hub->deleteDiffVecSpaceView(unsigned(dataSet->handle));
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(last.isNull());
}

TEST_F(LatticeGridEntry, WithTheDataSetGoneTheEntryOpensNothing)
{
    // The window may outlive its data set; the grid then has no reflections to show.
    dataSet.reset();
    QAction* entry = actionNamed(*window, "lattice grid");
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_EQ(window->latticeGridWindow(), nullptr);
}

TEST_F(GuiLatticeGridEntry, DrawsTheGridOpenedFromTheMenu)
{
    window->show();
    GridViewerWidget* grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(selectCurrentCell(*grid));
    grid->resize(900, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    grid->viewer()->getCamera()->orientation.setValue(SbRotation(SbVec3f(1, 1, 0), 0.8f));
    grid->viewer()->viewAll();
    QTest::qWait(300);
    const QImage image = pictureOfGrid(*grid);
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            coloured += (qRed(p) > 150 || qGreen(p) > 150) && qBlue(p) < 80;
        }
    EXPECT_GT(coloured, 50) << "reflections and lattice points drawn";
    if (Screenshot::wanted()) {
        Screenshot::save(image, "lattice_grid_from_menu");
        // The window's two menus with their new entries, open on the screen.
        for (const char* title : {"analysis", "&File"}) {
            for (QMenu* menu : window->findChildren<QMenu*>()) {
                if (menu->title() != QString::fromLatin1(title))
                    continue;
                menu->popup(window->mapToGlobal(QPoint(20, 30)));
                QTest::qWait(300);
                Screenshot::saveScreen("diffvector_menu_" + QString::fromLatin1(title).remove('&'),
                                       QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size()));
                menu->hide();
            }
        }
    }
}
