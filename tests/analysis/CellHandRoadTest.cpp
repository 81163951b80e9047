// The hand of the cells the program makes: planted lattices through the cell determination, the
// difference-vector window and its list of conventional cells, each cell sent to the data set and
// indexed. Every cell is right-handed among the reflections, the indexing warns about none of them
// and its indices keep the hand of the crystal's right-handed basis; a left-handed cell the user
// gives is still warned about.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "DiffVectorFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/CalculateCell.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/ConventionalCellWindow.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/IndicateWithHKL.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// A crystal: its conventional real cell (right-handed as cellFromParameters builds it), the lattice
// character whose matrix gives its reduced cell, and how many pixels one reciprocal Angstrom spans
// (the shortest reciprocal vectors 8 to 13 px, within the default length window).
struct Planted {
    CentredLattice lattice;
    double pixelsPerInverseAngstrom;
};

const Planted kPlanted[] = {
    {{"oF", 26, LATTICE::oF, 4, 4, 6, 5, 90, 90, 90, faceCentred}, 35.0},
    {{"oP", 32, LATTICE::oP, 1, 7, 9, 11.5, 90, 90, 90, nullptr}, 100.0},
    {{"hP", 12, LATTICE::hP, 1, 6, 6, 9, 90, 90, 120, nullptr}, 70.0},
};

using Matrix = double[3][3];

// Rows turned round as a whole when they are left-handed.
void rightHandedRows(Matrix rows)
{
    if (det3(rows) > 0.0)
        return;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[r][k] = -rows[r][k];
}

// The base of a cell as rows in the reflections' frame, for a cell held in the data set's frame.
void reflectionRows(const UnitCell& held, Matrix rows)
{
    held.getBase(rows[0], rows[1], rows[2]);
    CellFrame::exchangeXY(rows[0], rows[1], rows[2]);
}

// The coefficients of the rows v in the basis, which must be whole numbers; their determinant.
double wholeDeterminantIn(const Matrix basis, const Matrix v, const std::string& what)
{
    double K[3][3];
    for (int r = 0; r < 3; ++r) {
        coordinatesIn(basis, v[r], K[r]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(K[r][k], std::round(K[r][k]), 0.1) << what << ": vector " << r << " component " << k;
    }
    for (auto& row : K)
        for (double& x : row)
            x = std::round(x);
    return det3(K);
}

// Indexes the data set's reflections with a copy of its cell 0 about the volume's centre, as the
// peak integration does: how many of how many reflections were indexed.
void indexCell0(int handle, int& indexed, int& total)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    UnitCell cell(*registry->getCell(handle, 0));
    ReflexVector* reflections = registry->getReflections(unsigned(handle));
    double origin[3] = {32, 32, 32};
    std::vector<double> lists[8];
    double seconds = 0.0;
    ASSERT_EQ(IndicateWithHKL::indicate(nullptr, &cell, reflections, origin, 2, 0.15, &seconds, &lists[0], &lists[1],
                                        &lists[2], &lists[3], &lists[4], &lists[5], &lists[6], &lists[7]),
              0);
    indexed = int(lists[0].size());
    total = int(reflections->size());
}

class CellHandRoad : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(CellHandRoad, EveryCellTheProgramMakesIsRightHandedAmongTheReflections)
{
    initSoQtForTests();
    const Planted& planted = kPlanted[GetParam()];
    const SentLattice lattice = sentLattice(planted.lattice, planted.pixelsPerInverseAngstrom);
    // The crystal in a general orientation; its right-handed primitive bases, real (Angstrom) and
    // reciprocal (pixels), in the reflections' frame.
    double R[3][3], real[3][3], reciprocal[3][3];
    rotationFromSeed(std::uint32_t(31 + GetParam()), R);
    rotateRows(R, lattice.reduced, real);
    rotateRows(R, lattice.reciprocalReduced, reciprocal);
    rightHandedRows(real);
    rightHandedRows(reciprocal);
    Rows rows;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[std::size_t(r)][std::size_t(k)] = reciprocal[r][k];

    // A camera of 2e8 reciprocal metres per pixel: 50 pixels per reciprocal Angstrom, so the real
    // cells of the list come out in the crystal's Angstrom times 50 / pixelsPerInverseAngstrom.
    RegisteredDataSet set(latticeReflections(rows, 50.0, 0.2, 7));
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    WorkspaceShellView main;
    UiInstanceHandler hub(&main);
    main.hub = &hub;
    MRCDataHandler* registry = MRCDataHandler::getInstance();

    // The cell determination, its cell stored as cell 0.
    std::unique_ptr<UnitCell> found;
    {
        CalculateCell driver;
        double seconds = 0;
        found.reset(driver.determineCell(&hub, set.handle, &seconds));
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isRightHanded());
    {
        double v[3][3];
        reflectionRows(*found, v);
        EXPECT_EQ(wholeDeterminantIn(reciprocal, v, "determined cell"), 1.0) << "indices in the crystal's hand";
    }
    hub.SetCell(unsigned(set.handle), 0, found.get());
    {
        LogRecorder log;
        int indexed = 0, total = 0;
        indexCell0(set.handle, indexed, total);
        EXPECT_FALSE(log.contains("The cell is not right-handed.", KRV::Warning));
        EXPECT_GE(indexed, total * 9 / 10);
    }

    // The window opened on it, and its list of conventional cells.
    UnitCell viewerCell(*found);
    CellFrame::exchangeKeepingFit(viewerCell);
    AnalysisServicesImpl services;
    std::unique_ptr<AnalysisServices::DiffVectorViewer> made(services.createDiffVectorViewerWidget(
        &hub, set.handle, registry->getClusters(unsigned(set.handle)), &viewerCell,
        registry->getNoisePoints(unsigned(set.handle)), nullptr));
    auto* window = dynamic_cast<DiffVectorViewerWidget*>(made ? made->widget() : nullptr);
    ASSERT_NE(window, nullptr);
    std::vector<std::unique_ptr<UnitCell>> offered;
    ConventionalCellWidget* list = nullptr;
    const auto previous = ConventionalCellWindow::install(
        [&](std::vector<UnitCell*>* cells, UiInstanceHandler* h, unsigned int handle, QWidget* parent) -> QWidget* {
            for (UnitCell* c : *cells)
                offered.push_back(std::make_unique<UnitCell>(*c));
            list = new ConventionalCellWidget(cells, h, handle, parent);
            return list;
        });
    window->showConventionalSetting();
    ConventionalCellWindow::install(previous);
    ASSERT_TRUE(list);
    ASSERT_FALSE(offered.empty());
    bool ownType = false;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const UnitCell& line = *offered[i];
        const std::string what = std::to_string(i) + ": " + line.getCellInformationAsString();
        SCOPED_TRACE(what);
        ownType = ownType || line.getBravaisType() == planted.lattice.type;
        // The list holds real cells in the viewer's frame, the reflections' own, in Angstrom of the
        // camera: a right-handed setting of the crystal's lattice.
        ASSERT_TRUE(line.isRealCell());
        double v[3][3];
        line.getBase(v[0], v[1], v[2]);
        const double toCrystal = planted.pixelsPerInverseAngstrom / 50.0;
        for (auto& row : v)
            for (double& x : row)
                x *= toCrystal;
        EXPECT_GT(wholeDeterminantIn(real, v, what), 0.0) << "a setting in the crystal's hand";

        // Sent, it is right-handed in the data set and indexes without a warning.
        list->findChild<QComboBox*>()->setCurrentIndex(int(i));
        list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        const UnitCell& stored = *registry->getCell(set.handle, 0);
        EXPECT_TRUE(stored.isRightHanded());
        EXPECT_EQ(stored.getBravaisType(), ConventionalCellWindow::sentForm(line)->getBravaisType());
        LogRecorder log;
        int indexed = 0, total = 0;
        indexCell0(set.handle, indexed, total);
        EXPECT_FALSE(log.contains("The cell is not right-handed.", KRV::Warning));
        EXPECT_GE(indexed, total * 9 / 10);
    }
    EXPECT_TRUE(ownType) << "the list offers the crystal's own lattice type";

    // A cell the user gives in the other hand is still warned about.
    UnitCell typed(*found);
    double c[3];
    typed.get_c(c);
    for (double& x : c)
        x = -x;
    typed.set_c(c);
    hub.SetCell(unsigned(set.handle), 0, &typed);
    LogRecorder log;
    int indexed = 0, total = 0;
    indexCell0(set.handle, indexed, total);
    EXPECT_TRUE(log.contains("The cell is not right-handed.", KRV::Warning));
}

INSTANTIATE_TEST_SUITE_P(PlantedLattices, CellHandRoad, ::testing::Range(0, int(std::size(kPlanted))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kPlanted[info.param].lattice.name);
                         });
