// From a cell determination to the data set's cell through the difference-vector window: the clusters
// the driver stored are the window's centres, the cell found from them spans the lattice, and the
// cell sent back lands in the data set in the cell frame.
#include <gtest/gtest.h>

#include <cmath>

#include "DiffVectorFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/CalculateCell.h"
#include "krvcore/cell/CellFrame.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// Whole coefficients of each row in the lattice, and their determinant.
double wholeDeterminant(const Rows& vectors, const Rows& lattice)
{
    Rows whole;
    for (int v = 0; v < 3; ++v) {
        const Vec x = coefficients(vectors[std::size_t(v)], lattice);
        for (int k = 0; k < 3; ++k) {
            whole[std::size_t(v)][std::size_t(k)] = std::round(x[std::size_t(k)]);
            EXPECT_NEAR(x[std::size_t(k)], whole[std::size_t(v)][std::size_t(k)], 0.05)
                << "vector " << v << " component " << k;
        }
    }
    return det3(whole);
}

}  // namespace

TEST(DiffVectorRoad, ClustersOfACellDeterminationGiveTheLatticeBackToTheDataSet)
{
    initSoQtForTests();
    const Rows lattice = asymmetricLattice();
    RegisteredDataSet set(latticeReflections(lattice, 50.0, 0.2, 1));
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    WorkspaceShellView main;
    UiInstanceHandler hub(&main);
    main.hub = &hub;

    std::unique_ptr<UnitCell> found;
    {
        CalculateCell driver;
        double seconds = 0;
        found.reset(driver.determineCell(&hub, set.handle, &seconds));
    }
    ASSERT_TRUE(found);
    MRCDataHandler* registry = RegisteredDataSet::registry();
    auto* clusters = registry->getClusters(unsigned(set.handle));
    ASSERT_TRUE(clusters && !clusters->empty());

    // As the facade opens the window: the found cell taken into the viewer's frame.
    double a[3], b[3], c[3];
    found->getBase(a, b, c);
    CellFrame::exchangeXY(a, b, c);
    UnitCell viewerCell(a, b, c, found->getPixelsize(), false, true, LATTICE::aP);
    AnalysisServicesImpl services;
    std::unique_ptr<AnalysisServices::DiffVectorViewer> made(services.createDiffVectorViewerWidget(
        &hub, set.handle, clusters, &viewerCell, registry->getNoisePoints(unsigned(set.handle)), nullptr));
    auto* window = dynamic_cast<DiffVectorViewerWidget*>(made ? made->widget() : nullptr);
    ASSERT_NE(window, nullptr);
    DiffVectorViewer& viewer = *window->viewer();

    // The viewer's cell is the driver's in difference-vector space: it spans the lattice.
    std::unique_ptr<UnitCell> shown(viewer.getCurrentCell());
    EXPECT_NEAR(std::fabs(wholeDeterminant(baseOf(*shown), lattice)), 1.0, 1e-9);
    // The centres are the clusters' centres of gravity, then the origin.
    ASSERT_EQ(viewer.centres().size(), clusters->size() + 1);
    for (std::size_t i = 0; i < clusters->size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(viewer.centres()[i]->getData(k), (*clusters)[i]->getCenterOfGrafity(k));

    // A cell found from the centres is a basis of the lattice, and sent back it is stored in the
    // cell frame.
    ASSERT_TRUE(viewer.findCell());
    std::unique_ptr<UnitCell> reduced(viewer.getCurrentCell());
    EXPECT_NEAR(std::fabs(wholeDeterminant(baseOf(*reduced), lattice)), 1.0, 1e-9);
    window->sendCell();
    Rows stored = baseOf(*registry->getCell(set.handle, 0));
    for (Vec& v : stored)
        std::swap(v[0], v[1]);
    const Rows sent = baseOf(*reduced);
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(stored[std::size_t(v)][std::size_t(k)], sent[std::size_t(v)][std::size_t(k)], 1e-12);
}
