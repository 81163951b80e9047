// Every change of a data set's cell 0 reaches its open difference-vector window: the cell editor's
// edits and the conventional cell sent from the list show there, text and drawn axes, and the
// window's "send cell" then sends that cell, not an older one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSeparator.h>

#include <memory>
#include <vector>

#include "AnalysisFixtures.h"
#include "CellWindowFixtures.h"
#include "ClusterFixtures.h"
#include "OptionDialogFixtures.h"
#include "analysis/DiffVectorViewer.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/ConventionalCellWindow.h"
#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"
#include "analysis/SpaceTab.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "viewers/SoQtForTests.h"

namespace {

const double kRoutePixelSize = 2.0e8;

// The action of the window's menus with this text, or null.
QAction* menuAction(QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The three axes the window draws, as the ends of its three segments (origin at 0).
Base drawnAxes(DiffVectorViewer& viewer)
{
    Base out{};
    out.fill(1e300);
    auto* axes = viewer.cellGroup()->getNumChildren() == 1
                     ? dynamic_cast<SoSeparator*>(viewer.cellGroup()->getChild(0))
                     : nullptr;
    if (!axes || axes->getNumChildren() != 5)
        return out;
    for (int v = 0; v < 3; ++v) {
        auto* segment = dynamic_cast<SoSeparator*>(axes->getChild(2 + v));
        auto* points = segment ? dynamic_cast<SoCoordinate3*>(segment->getChild(1)) : nullptr;
        if (!points || points->point.getNum() != 2)
            return out;
        for (int k = 0; k < 3; ++k)
            out[std::size_t(3 * v + k)] = double(points->point[1][k]);
    }
    return out;
}

class DiffVectorCellRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        initSoQtForTests();
        previousServices = AnalysisServices::install(&services);
        clusters.addCluster({10, 0, 0});
        clusters.addCluster({0, 12, 0});
        clusters.addCluster({1, 1, 14});
        data = std::make_unique<RegisteredDataSet>(new ReflexVector(), float(kRoutePixelSize));
        hub = hubFor(shell);
        const Base first{0, 10, 0, 12, 0, 0, 1, 1, 14};  // the data set's frame
        UnitCell cell = reciprocalCell(first, kRoutePixelSize);
        hub->SetCell(handle(), 0, &cell);
        shell.show();
        shell.area->showCellEditor(true, int(handle()));
        editor = shell.properties->findChild<ChangeCellUiInstance*>();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

        // As the facade opens it: the cell in the viewer's frame, the window held by the hub.
        UnitCell viewerCell = reciprocalCell(exchangedXY(first), kRoutePixelSize);
        window = new DiffVectorViewerWidget(hub.get(), data->handle, &clusters.clusters, &viewerCell,
                                            &clusters.noise, nullptr);
        alive = window;
        hub->setDiffVecSpaceView(handle(), window);
        window->show();
    }
    void TearDown() override
    {
        hub.reset();
        EXPECT_TRUE(alive.isNull()) << "the hub deletes the window with the data set's places";
        data.reset();
        AnalysisServices::install(previousServices);
    }
    unsigned int handle() const { return unsigned(data->handle); }
    const UnitCell& stored() const { return *MRCDataHandler::getInstance()->getCell(data->handle, 0); }

    // The window shows the data set's cell 0: its own cell, info line and drawn axes.
    void expectWindowShowsStoredCell()
    {
        const Base inViewer = exchangedXY(flatBaseOf(stored()));
        std::unique_ptr<UnitCell> current(window->viewer()->getCurrentCell());
        EXPECT_TRUE(sameBase(flatBaseOf(*current), inViewer));
        EXPECT_EQ(window->cellInfoLine()->text().toLatin1().toStdString(), "Cell: " + current->getParameterAsString());
        EXPECT_TRUE(sameBase(drawnAxes(*window->viewer()), inViewer, 1e-6));
    }

    AnalysisServicesImpl services;
    AnalysisServices* previousServices = nullptr;
    ClusterData clusters;
    std::unique_ptr<RegisteredDataSet> data;
    CellShell shell;
    std::unique_ptr<UiInstanceHandler> hub;
    ChangeCellUiInstance* editor = nullptr;
    DiffVectorViewerWidget* window = nullptr;
    QPointer<QWidget> alive;
};

}  // namespace

TEST_F(DiffVectorCellRoute, EditorChangesAndConventionalCellsReachTheWindowWhoseSendCellKeepsThem)
{
    expectWindowShowsStoredCell();

    // The cell editor: a new component of the first reciprocal vector.
    QLineEdit* field = editor->page(0)->form()->findChild<QLineEdit*>("vectorA_X");
    ASSERT_TRUE(field);
    typeInto(field, "3.5");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(flatBaseOf(stored())[0], 3.5);
    expectWindowShowsStoredCell();

    // A conventional cell sent from the list the window itself opens.
    QAction* conventional = menuAction(*window, "conventional setting");
    ASSERT_TRUE(conventional);
    conventional->trigger();
    auto* list = qobject_cast<ConventionalCellWidget*>(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<ConventionalCellWidget*>(w) && w->isVisible())
                    return w;
            return static_cast<QWidget*>(nullptr);
        }());
    ASSERT_TRUE(list);
    auto* combo = list->findChild<QComboBox*>();
    ASSERT_GT(combo->count(), 0);
    combo->setCurrentIndex(combo->count() - 1);
    const Base before = flatBaseOf(stored());
    QTest::mouseClick(list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    const Base sentFromList = flatBaseOf(stored());
    ASSERT_FALSE(sameBase(sentFromList, before)) << "the list's last cell differs from the cell it came from";
    expectWindowShowsStoredCell();

    // "send cell" sends what the window shows now: the list's cell stays the data set's.
    QAction* send = menuAction(*window, "send cell to 3DViewer");
    ASSERT_TRUE(send);
    send->trigger();
    EXPECT_TRUE(sameBase(flatBaseOf(stored()), sentFromList));
    expectWindowShowsStoredCell();
}

TEST_F(DiffVectorCellRoute, CellOneDoesNotReachTheWindow)
{
    std::unique_ptr<UnitCell> before(window->viewer()->getCurrentCell());
    const Base other{8, 0, 0, 0, 9, 0, 0, 0, 10};
    UnitCell cell = reciprocalCell(other, kRoutePixelSize);
    hub->SetCell(handle(), 1, &cell);
    std::unique_ptr<UnitCell> after(window->viewer()->getCurrentCell());
    EXPECT_EQ(flatBaseOf(*after), flatBaseOf(*before));
}

namespace {

// The cells each "conventional setting" offers, recorded as the list window receives them; the
// window itself is the program's.
struct OfferedSettings {
    OfferedSettings()
    {
        previous = ConventionalCellWindow::install(
            [this](std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle, QWidget* parent) {
                std::vector<std::unique_ptr<UnitCell>> copies;
                for (UnitCell* c : *cells)
                    copies.push_back(std::make_unique<UnitCell>(*c));
                offers.push_back(std::move(copies));
                return static_cast<QWidget*>(new ConventionalCellWidget(cells, hub, handle, parent));
            });
    }
    ~OfferedSettings() { ConventionalCellWindow::install(previous); }
    // The index of the first offered cell of the type in offer n, -1 when there is none.
    int indexOf(std::size_t n, LATTICE::BravaisTypes type) const
    {
        for (std::size_t i = 0; n < offers.size() && i < offers[n].size(); ++i)
            if (offers[n][i]->getBravaisType() == type)
                return int(i);
        return -1;
    }
    std::vector<std::vector<std::unique_ptr<UnitCell>>> offers;
    ConventionalCellWindow::Opener previous;
};

ConventionalCellWidget* shownList()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<ConventionalCellWidget*>(w); list && list->isVisible())
            return list;
    return nullptr;
}

}  // namespace

// A body-centred lattice sent from the list stays body-centred in the window: its cell keeps type,
// case and quality across the exchange of frames, and a second "conventional setting" starts from
// the lattice's primitive cell, so it offers the same body-centred cell again.
TEST_F(DiffVectorCellRoute, ACentredCellSentFromTheListKeepsItsFitInTheWindow)
{
    // The reduced primitive cell of an oI lattice (8 x 10 x 13 A), as the cell determination finds
    // it: reciprocal, in pixels, in the data set's frame.
    const double p1[3] = {8, 0, 0}, p2[3] = {4, 5, 6.5}, p3[3] = {4, -5, 6.5};
    const UnitCell real(p1, p2, p3, kRoutePixelSize, true, true, LATTICE::aP);
    std::unique_ptr<UnitCell> primitive(real.getReciprocalCell());
    hub->SetCell(handle(), 0, primitive.get());

    OfferedSettings offered;
    QAction* conventional = menuAction(*window, "conventional setting");
    ASSERT_TRUE(conventional);
    conventional->trigger();
    ConventionalCellWidget* list = shownList();
    ASSERT_TRUE(list);
    const int body = offered.indexOf(0, LATTICE::oI);
    ASSERT_GE(body, 0) << "the reduced cell of the lattice must offer its oI setting";
    list->findChild<QComboBox*>()->setCurrentIndex(body);
    QTest::mouseClick(list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_NE(stored().getBravaisType(), LATTICE::aP);
    ASSERT_NE(stored().getCellCase(), 0);

    std::unique_ptr<UnitCell> shown(window->viewer()->getCurrentCell());
    EXPECT_EQ(shown->getBravaisType(), stored().getBravaisType());
    EXPECT_EQ(shown->getCellCase(), stored().getCellCase());
    EXPECT_EQ(shown->getQualityIndex(), stored().getQualityIndex());
    EXPECT_EQ(shown->isPrimitiv(), stored().isPrimitiv());
    expectWindowShowsStoredCell();

    // The window's own "send cell" keeps it too.
    QAction* send = menuAction(*window, "send cell to 3DViewer");
    ASSERT_TRUE(send);
    const UnitCell before = stored();
    send->trigger();
    EXPECT_EQ(stored().getBravaisType(), before.getBravaisType());
    EXPECT_EQ(stored().getCellCase(), before.getCellCase());
    EXPECT_EQ(stored().getQualityIndex(), before.getQualityIndex());

    // The lattice grid opened from the window holds the window's cell with that type.
    {
        auto* reflections = new ReflexVector();
        double r[3][3];
        primitive->getBase(r[0], r[1], r[2]);
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                for (int k = -2; k <= 2; ++k) {
                    double v[3];
                    for (int x = 0; x < 3; ++x)
                        v[x] = i * r[0][x] + j * r[1][x] + k * r[2][x];
                    // Reflections lie in the difference vectors' frame, about the volume's centre.
                    reflections->push_back(new Reflex(4 + v[1], 4 + v[0], 4 + v[2]));
                }
        MRCDataHandler::getInstance()->setReflections(handle(), reflections);
    }
    QAction* latticeGrid = menuAction(*window, "lattice grid");
    ASSERT_TRUE(latticeGrid);
    latticeGrid->trigger();
    auto* grid = qobject_cast<GridViewerWidget*>(window->latticeGridWindow());
    ASSERT_TRUE(grid);
    bool listed = false;
    for (int i = 0; i < grid->cellList()->count(); ++i) {
        grid->cellList()->setCurrentIndex(i);
        const UnitCell* cell = grid->viewer()->getCurrentCell();
        if (cell && sameBase(flatBaseOf(*cell), flatBaseOf(stored()))) {
            listed = true;
            EXPECT_EQ(cell->getBravaisType(), stored().getBravaisType());
            EXPECT_EQ(cell->getCellCase(), stored().getCellCase());
        }
    }
    EXPECT_TRUE(listed) << "the grid lists the window's cell";

    // The second list offers the same body-centred cell, not the settings of a lattice of half the points.
    conventional->trigger();
    ASSERT_EQ(offered.offers.size(), 2u);
    const int again = offered.indexOf(1, LATTICE::oI);
    ASSERT_GE(again, 0) << "the second list offers no oI cell";
    const UnitCell& first = *offered.offers[0][std::size_t(body)];
    const UnitCell& second = *offered.offers[1][std::size_t(again)];
    EXPECT_NEAR(std::fabs(second.getDeterminant()), std::fabs(first.getDeterminant()),
                1e-6 * std::fabs(first.getDeterminant()));
    EXPECT_NEAR(second.getQualityIndex(), first.getQualityIndex(), 1e-6);
    // A look at the windows as a user sees them, when asked for.
    if (Screenshot::wanted()) {
        // From the screen: the 3D views draw through OpenGL, which a widget's own grab does not read.
        const auto shoot = [](QWidget* w, const char* name) {
            w->show();
            w->raise();
            if (!QTest::qWaitForWindowExposed(w))
                ADD_FAILURE() << name << " was never exposed";
            QTest::qWait(300);
            Screenshot::saveWindowOnScreen(*w, name);
        };
        shoot(window, "diffvector_window_oI");
        if (ConventionalCellWidget* again = shownList()) {
            again->findChild<QComboBox*>()->setCurrentIndex(offered.indexOf(1, LATTICE::oI));
            shoot(again, "second_conventional_list");
        }
        shoot(grid, "lattice_grid_oI");
    }
}
