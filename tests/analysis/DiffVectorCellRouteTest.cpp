// Every change of a data set's cell 0 reaches its open difference-vector window: the cell editor's
// edits and the conventional cell sent from the list show there, text and drawn axes, and the
// window's "send cell" then sends that cell, not an older one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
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
#include "analysis/SpaceTab.h"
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
        hub->showChangeCellWidget(true, handle());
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
