// Cluster edits, line fits and cell finding in the difference-vector viewer, checked by value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DiffVectorFixtures.h"
#include "gui_support/ScriptedPrompts.h"
#include "support/LogRecorder.h"

namespace {

// Compares component by component within an absolute tolerance and goes on after a mismatch, so a
// wrong vector reports which of its components are off.
void expectNearDouble(const DVec& actual, const DVec& expected, double tolerance = 1e-9)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// Order counts here: the i-th additional centre must carry the i-th expected id exactly and lie
// within 1e-9 of its position. The size check comes first because the loop indexes both lists
// together. A failed ASSERT leaves just this helper, so the calling test runs on.
void expectAdditional(const DiffVectorViewer& viewer, const std::vector<std::pair<int, DVec>>& expected)
{
    const auto actual = additionalCentres(viewer);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "centre " << i;
        expectNearDouble(actual[i].second, expected[i].second);
    }
}

// The number of selectable additional spheres drawn, counted through the scene.
int drawnAdditionalSpheres(DiffVectorViewer& viewer)
{
    // With the default interest the search ends at the first match and fills no path list; ALL is
    // what makes getPaths() usable as a count. It counts paths, so a sphere node reachable twice
    // below the group would count twice.
    SoSearchAction search;
    search.setType(SoSphere::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.apply(viewer.additionalClustersGroup());
    return search.getPaths().getLength();
}

}  // namespace

// Runs each edit in a window of its own and checks the made centres three ways: by id and
// position, by the viewer's counter, and by the spheres in the scene.
TEST_F(DiffVectorWindowTest, EachEditMakesItsCentresWithNewNegativeIds)
{
    struct Case {
        const char* what;
        std::vector<int> selection;
        // Holds a pointer to a member function; calling it with the viewer as argument runs that
        // method on the viewer.
        std::function<bool(DiffVectorViewer&)> edit;
        // The expected ids count down from -1 in the order in which the edit makes its centres.
        std::vector<std::pair<int, DVec>> made;
    };
    // Centres 1 to 4: p = (10, 0, 0), q = (0, 12, 0), r = (1, 1, 14) and the origin centre.
    const std::vector<Case> cases = {
        {"halve one: middle of O and p", {1}, &DiffVectorViewer::halveCluster, {{-1, {5, 0, 0}}}},
        {"halve two: middle of p and q", {1, 2}, &DiffVectorViewer::halveCluster, {{-1, {5, 6, 0}}}},
        {"double three in selection order", {3, 1, 2}, &DiffVectorViewer::doubleCluster,
         {{-1, {2, 2, 28}}, {-2, {20, 0, 0}}, {-3, {0, 24, 0}}}},
        {"thirds of one", {1}, &DiffVectorViewer::thirdsCluster, {{-1, {10.0 / 3, 0, 0}}, {-2, {20.0 / 3, 0, 0}}}},
        {"thirds between two", {1, 2}, &DiffVectorViewer::thirdsCluster,
         {{-1, {10 - 10.0 / 3, 4, 0}}, {-2, {10 - 20.0 / 3, 8, 0}}}},
        {"invert two", {1, 3}, &DiffVectorViewer::invertCluster, {{-1, {-10, 0, 0}}, {-2, {-1, -1, -14}}}},
        {"family of r: every centre shifted by r", {3}, &DiffVectorViewer::addFamilieOfClusters,
         {{-1, {11, 1, 14}}, {-2, {1, 13, 14}}, {-3, {2, 2, 28}}, {-4, {1, 1, 14}}}},
    };
    // The fresh window per case matters: ids left over from an earlier edit would shift the
    // expected -1, -2 and so on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        // Picks follow the order of the list, which the result depends on: selecting 3, 1, 2 for
        // doubling gives 2r = (2, 2, 28) the id -1, then 2p the id -2 and 2q the id -3.
        for (int id : c.selection)
            pick(viewer(), id);
        ASSERT_TRUE(c.edit(viewer()));
        expectAdditional(viewer(), c.made);
        // The counter stands at the last id given out, so three doubled centres leave it at -3.
        EXPECT_EQ(viewer().additionalCounter(), -int(c.made.size()));
        EXPECT_EQ(drawnAdditionalSpheres(viewer()), int(c.made.size()));
        // Every new centre is selectable: its sphere carries its id.
        for (const auto& made : c.made) {
            // The path arrives with a reference held for the caller, which is why it is released
            // below once it has been found.
            SoPath* path = pathToSphere(viewer(), made.first);
            ASSERT_NE(path, nullptr);
            path->unref();
        }
        window.reset();
    }
}

// With O at r, the vector p - O is (9, -1, -14). Half of it added to O gives (5.5, 0.5, 7), twice
// it gives (19, -1, -14), and subtracting it gives (-8, 2, 28). Halving two centres takes their
// midpoint, so O must not enter the fourth result.
TEST_F(DiffVectorWindowTest, EditsMeasureFromTheOriginExceptHalvingAndThirdsOfTwo)
{
    open();
    pick(viewer(), 3);
    ASSERT_TRUE(viewer().setToCenter());  // O = (1, 1, 14)
    expectNearDouble({viewer().origin().getData(0), viewer().origin().getData(1), viewer().origin().getData(2)},
                     {1, 1, 14});
    // r has to leave the selection first: with r and p both selected, halving would take the
    // midpoint of the pair instead of measuring from O.
    pick(viewer(), 3, false);
    pick(viewer(), 1);
    ASSERT_TRUE(viewer().halveCluster());   // O + (p - O)/2
    ASSERT_TRUE(viewer().doubleCluster());  // O + 2 (p - O)
    ASSERT_TRUE(viewer().invertCluster());  // O - (p - O)
    // p is still selected from the edits above, so this pick completes the pair p and q.
    pick(viewer(), 2);
    ASSERT_TRUE(viewer().halveCluster());   // (p + q)/2, O ignored
    expectAdditional(viewer(), {{-1, {5.5, 0.5, 7}}, {-2, {19, -1, -14}}, {-3, {-8, 2, 28}}, {-4, {5, 6, 0}}});

    // The cell is drawn from O.
    SoSeparator* axes = dynamic_cast<SoSeparator*>(viewer().cellGroup()->getChild(0));
    ASSERT_NE(axes, nullptr);
    auto* coordinates = dynamic_cast<SoCoordinate3*>(static_cast<SoGroup*>(axes->getChild(2))->getChild(1));
    ASSERT_NE(coordinates, nullptr);
    // The first axis runs from O to O plus the first cell vector: (1, 1, 14) + (10, 0, 0) = (11,
    // 1, 14). These small whole numbers are exact in float, so no tolerance is needed.
    EXPECT_EQ(coordinates->point[0], SbVec3f(1, 1, 14));
    EXPECT_EQ(coordinates->point[1], SbVec3f(11, 1, 14));

    window->setCenterToOrigin();
    EXPECT_EQ(viewer().origin().getData(2), 0.0);
}

// Calls the window's slots rather than the viewer's methods, because the warning box belongs to
// the window. After each refusal the number of centres, the cell and the origin's x must be as
// before.
TEST_F(DiffVectorWindowTest, RefusedSelectionsWarnAndChangeNothing)
{
    struct Case {
        std::vector<int> selection;
        void (DiffVectorViewerWidget::*slot)();
        const char* warning;
    };
    // Where a slot depends on the selection, the counts lie just outside what it accepts: setCell
    // needs three and gets two and four, halveCluster takes one or two and gets none and three.
    // The warnings are compared letter for letter.
    const std::vector<Case> cases = {
        {{}, &DiffVectorViewerWidget::setToCenter, "Please select one Cluster."},
        {{1, 2}, &DiffVectorViewerWidget::setToCenter, "Please select one Cluster."},
        {{1, 2}, &DiffVectorViewerWidget::setCell, "Please select three clusters."},
        {{1, 2, 3, 4}, &DiffVectorViewerWidget::setCell, "Please select three clusters."},
        {{}, &DiffVectorViewerWidget::halveCluster, "Please select one or two Cluster."},
        {{1, 2, 3}, &DiffVectorViewerWidget::halveCluster, "Please select one or two Cluster."},
        {{}, &DiffVectorViewerWidget::doubleCluster, "Error during double."},
        {{1, 2, 3}, &DiffVectorViewerWidget::thirdsCluster, "Please slect one or two Cluster."},
        {{}, &DiffVectorViewerWidget::invertCluster, "Error during invert."},
        {{1, 2}, &DiffVectorViewerWidget::addFamilieOfClusters, "Please select one Cluster."},
        {{}, &DiffVectorViewerWidget::deleteCluster, "Not implemented yet."},
        {{}, &DiffVectorViewerWidget::deleteFamilieOfClusters, "Not implemented yet."},
        {{}, &DiffVectorViewerWidget::showHistogram, "Not implemented yet."},
        {{}, &DiffVectorViewerWidget::refineCluster, "Not implemented yet."},
        {{}, &DiffVectorViewerWidget::loadCluster, "Not working yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        open();
        for (int id : c.selection)
            pick(viewer(), id);
        // getCurrentCell() hands over a cell that the caller must delete, hence the unique_ptr
        // here and in the other tests.
        std::unique_ptr<UnitCell> before(viewer().getCurrentCell());
        const std::size_t centres = viewer().centres().size();
        {
            // The expected box is registered before the slot runs, since the slot raises it during
            // the call. The records are read inside the same block, while the script object still
            // exists.
            ScriptedPrompts prompts;
            prompts.expectMessage(QMessageBox::Warning, "ERROR");
            (window.get()->*c.slot)();
            ASSERT_EQ(prompts.records().size(), 1u);
            EXPECT_EQ(prompts.records()[0].text, c.warning);
            // The box must have the window as its parent, not stand alone.
            EXPECT_EQ(prompts.records()[0].parent, window.get());
        }
        EXPECT_EQ(viewer().centres().size(), centres);
        std::unique_ptr<UnitCell> after(viewer().getCurrentCell());
        EXPECT_EQ(baseOf(*after), baseOf(*before));
        EXPECT_EQ(viewer().origin().getData(0), 0.0);
        window.reset();
    }
}

TEST_F(DiffVectorWindowTest, SetCellOnCentresInOnePlaneRefusesAndChangesNoCell)
{
    // Centre 4 is p + q: with p and q it lies in one plane; the origin centre (now 5) is no vector
    // at all.
    data.addCluster({10, 12, 0});
    // In the first two selections p + q is the sum of the other two vectors, so the determinant is
    // 0 whichever order they come in. The third contains the zero vector, which gives 0 as well.
    const std::vector<std::vector<int>> selections = {{1, 2, 4}, {4, 1, 2}, {1, 3, 5}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(::testing::PrintToString(selection));
        // The starting cell is the unit cell, which no selection here could produce, so an
        // unwanted change would show in both the base and the text line.
        open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
        for (int id : selection)
            pick(viewer(), id);
        const QString shownBefore = cellText();
        {
            ScriptedPrompts prompts;
            prompts.expectMessage(QMessageBox::Warning, "ERROR");
            window->setCell();
            ASSERT_EQ(prompts.records().size(), 1u);
            EXPECT_EQ(prompts.records()[0].text,
                      "The three selected centres lie in one plane with the origin: they span no cell.");
        }
        std::unique_ptr<UnitCell> cell(viewer().getCurrentCell());
        EXPECT_EQ(baseOf(*cell), (Rows{DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}}));
        EXPECT_EQ(cellText(), shownBefore);
        window.reset();
    }
    // Three centres off one plane still make the cell.
    open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
    // Confirms that the added cluster took id 4 and pushed the origin centre to 5, the numbering
    // the selections above rely on.
    ASSERT_EQ(centreOf(viewer(), 5), (DVec{0, 0, 0}));
    for (int id : {1, 4, 3})
        pick(viewer(), id);
    window->setCell();
    std::unique_ptr<UnitCell> cell(viewer().getCurrentCell());
    // The rows follow the pick order 1, 4, 3. Their determinant is 10 * 12 * 14 = 1680, well away
    // from 0, though p + q is again among them.
    EXPECT_EQ(baseOf(*cell), (Rows{DVec{10, 0, 0}, DVec{10, 12, 0}, DVec{1, 1, 14}}));
}

// Undoing must reset the centres, the selection, the id counter and the drawn group together; the
// halving at the end depends on the first three.
TEST_F(DiffVectorWindowTest, UndoAllRemovesTheAdditionalCentresAndCountsAgainFromMinusOne)
{
    open();
    pick(viewer(), 1);
    ASSERT_TRUE(viewer().doubleCluster());
    ASSERT_TRUE(viewer().doubleCluster());
    // Hides the group before the deletion, so that the check for a visible new group has something
    // to prove.
    window->showAdditionalCluster(false);
    window->deleteAllAdditionalClusters();
    EXPECT_TRUE(additionalCentres(viewer()).empty());
    // What remains is the three clusters and the origin centre.
    EXPECT_EQ(viewer().centres().size(), 4u);
    EXPECT_TRUE(viewer().selectedIds().empty());
    EXPECT_EQ(viewer().additionalCounter(), 0);
    // The new, empty group is shown even though the old one was hidden.
    EXPECT_EQ(viewer().selectionNode()->findChild(viewer().additionalClustersGroup()), 1);
    EXPECT_EQ(viewer().additionalClustersGroup()->getNumChildren(), 0);

    pick(viewer(), 2);
    ASSERT_TRUE(viewer().halveCluster());
    // The id is -1 again because the counter went back to 0. The position also shows that the old
    // selection is gone: with p still selected the result would be the midpoint (5, 6, 0).
    expectAdditional(viewer(), {{-1, {0, 6, 0}}});
}

TEST_F(DiffVectorWindowTest, ThreeSelectedCentresBecomeTheCellFromTheOrigin)
{
    open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
    // The order 2, 3, 1 differs from the id order, so the expected rows q, r, p show that the cell
    // takes its vectors as they were picked, not sorted by id.
    pick(viewer(), 2);
    pick(viewer(), 3);
    pick(viewer(), 1);
    window->setCell();
    std::unique_ptr<UnitCell> cell(viewer().getCurrentCell());
    EXPECT_EQ(baseOf(*cell), (Rows{DVec{0, 12, 0}, DVec{1, 1, 14}, DVec{10, 0, 0}}));
    // Difference vectors are reciprocal, so the cell made from them must be marked reciprocal and
    // primitive and carry the data set's pixel size.
    EXPECT_FALSE(cell->isRealCell());
    EXPECT_TRUE(cell->isPrimitiv());
    EXPECT_EQ(cell->getPixelsize(), kPixelSize);
    EXPECT_EQ(window->cellInfoLine()->text().toLatin1().toStdString(), "Cell: " + cell->getParameterAsString());
    // A measured cell's six numbers do not fit the 380 pixels of the read-only line: it starts at
    // "Cell:" and its tooltip holds every number.
    QLineEdit* line = window->cellInfoLine();
    EXPECT_EQ(line->cursorPosition(), 0);
    EXPECT_EQ(line->toolTip(), line->text());
}

// Reduction may return any equivalent base of the lattice, so the test compares no rows. It checks
// the volume and that each found vector is a whole-number combination of a, b and c.
TEST_F(DiffVectorWindowTest, FindCellReducesTheCentresAndLeavesOutTheOrigin)
{
    // Centres of a, b, c and of a + b: the reduced cell spans the lattice of a, b, c.
    data.addCluster({10, 12, 0});
    open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
    window->findCell();
    std::unique_ptr<UnitCell> cell(viewer().getCurrentCell());
    const Rows found = baseOf(*cell);
    // The lattice's determinant is 10 * 12 * 14 = 1680; the absolute value leaves the handedness
    // open.
    EXPECT_NEAR(std::fabs(det3(found)), 10.0 * 12.0 * 14.0, 1e-6);
    const Rows lattice{DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}};
    // Both checks are needed: whole coefficients alone would also accept a coarser sublattice, and
    // the right volume alone a different lattice of equal size.
    for (const DVec& v : found) {
        const DVec x = coefficients(v, lattice);
        for (double xi : x)
            EXPECT_NEAR(xi, std::round(xi), 1e-9) << "a base vector off the lattice";
    }

    // With O on centre 1 that centre drops out and the origin centre counts as -O: the vectors
    // are q - p, r - p, (a + b) - p and -p, which still span the same lattice.
    pick(viewer(), 1);
    // Moving O changes the vectors but not the lattice they span, so the volume stays 1680.
    ASSERT_TRUE(viewer().setToCenter());
    window->findCell();
    std::unique_ptr<UnitCell> moved(viewer().getCurrentCell());
    EXPECT_NEAR(std::fabs(det3(baseOf(*moved))), 10.0 * 12.0 * 14.0, 1e-6);
}

// Two clusters and the origin centre leave at most two non-zero vectors, too few for a cell. The
// window is built directly from local data, since the fixture's clusters would already be enough
// for one.
TEST_F(DiffVectorWindowTest, FindCellWithTooFewCentresKeepsTheCellAndSaysSo)
{
    ClusterData two;
    two.addCluster({10, 0, 0});
    two.addCluster({0, 12, 0});
    UnitCell cell = cellOf({DVec{3, 0, 0}, DVec{0, 4, 0}, DVec{0, 0, 5}});
    DiffVectorViewerWidget w(hub.get(), dataSet->handle, &two.clusters, &cell, &two.noise, nullptr);
    // Recording starts after the window is built, so messages from its construction cannot satisfy
    // the check below.
    LogRecorder log;
    EXPECT_FALSE(w.viewer()->findCell());
    std::unique_ptr<UnitCell> kept(w.viewer()->getCurrentCell());
    EXPECT_EQ(baseOf(*kept), baseOf(cell));
    EXPECT_TRUE(log.contains("span no cell", KRV::Warning));
}

TEST_F(DiffVectorWindowTest, LinesAreFittedOncePerClusterAndSphericalClustersAreReported)
{
    data.addCluster({20, 20, 20}, true);  // id 4, elongated along x from 10 to 30
    open();
    LogRecorder log;
    pick(viewer(), 4);
    window->fitLine();
    ASSERT_EQ(viewer().fittedLines().size(), 1u);
    // Cluster 4 already has its line, so fitting it again must add neither a line nor a drawn
    // segment.
    window->fitLine();
    EXPECT_EQ(viewer().fittedLines().size(), 1u);
    ASSERT_EQ(viewer().fittedLinesGroup()->getNumChildren(), 1);

    // The white segment spans the cluster's extent along its line.
    auto* segment = dynamic_cast<SoSeparator*>(viewer().fittedLinesGroup()->getChild(0));
    ASSERT_NE(segment, nullptr);
    auto* white = dynamic_cast<SoBaseColor*>(segment->getChild(0));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->rgb[0], SbColor(1, 1, 1));
    auto* coordinates = dynamic_cast<SoCoordinate3*>(segment->getChild(1));
    ASSERT_NE(coordinates, nullptr);
    // The extent from x = 10 to x = 30 gives a length of 20. Which end comes first is left open:
    // below, both ends are checked just for y and z, which are 20 along the whole line.
    const float length = (coordinates->point[1] - coordinates->point[0]).length();
    EXPECT_NEAR(length, 20.0, 0.05);
    for (int end = 0; end < 2; ++end) {
        EXPECT_NEAR(coordinates->point[end][1], 20.0, 0.05);
        EXPECT_NEAR(coordinates->point[end][2], 20.0, 0.05);
    }
    EXPECT_FALSE(log.contains("spherical", KRV::Warning));

    // A selected spherical cluster is reported; fitting all reports once and skips three.
    pick(viewer(), 1);
    // Clusters 1 and 4 are both selected now. Cluster 4 is already fitted, so the single warning
    // comes from the spherical cluster 1.
    window->fitLine();
    EXPECT_EQ(log.count(KRV::Warning), 1);
    pick(viewer(), 1, false);
    pick(viewer(), 4, false);
    // The three spherical clusters share one warning, which takes the total from 1 to 2 and not to
    // 4.
    window->fitLine();  // nothing selected: every cluster
    EXPECT_EQ(log.count(KRV::Warning), 2);
    EXPECT_EQ(viewer().fittedLines().size(), 1u);
}

// Starts without any fitted line, so the one found afterwards shows that the search does the
// fitting itself. With a single elongated cluster along x, the direction must be that of x.
TEST_F(DiffVectorWindowTest, TheProblematicDirectionFitsAllFirstAndIsAHundredLong)
{
    data.addCluster({20, 20, 20}, true);
    open();
    ASSERT_TRUE(viewer().fittedLines().empty());
    window->findProblematicDirection();
    ASSERT_EQ(viewer().fittedLines().size(), 1u);
    // Child 0 holds the cell's axes and child 1 the added direction.
    ASSERT_EQ(viewer().cellGroup()->getNumChildren(), 2);
    auto* segment = dynamic_cast<SoSeparator*>(viewer().cellGroup()->getChild(1));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(dynamic_cast<SoBaseColor*>(segment->getChild(0))->rgb[0], SbColor(1, 0, 1));
    auto* coordinates = dynamic_cast<SoCoordinate3*>(segment->getChild(1));
    EXPECT_EQ(coordinates->point[0], SbVec3f(0, 0, 0));
    EXPECT_NEAR(coordinates->point[1].length(), 100.0f, 1e-3);
    // A fitted line has no preferred sign, so the end may lie at x = +100 or -100.
    EXPECT_NEAR(std::fabs(coordinates->point[1][0]), 100.0f, 0.05);

    // The next redraw of the cell removes it.
    viewer().redrawCell();
    EXPECT_EQ(viewer().cellGroup()->getNumChildren(), 1);

    // Without any fittable cluster nothing is drawn.
    window.reset();
    ClusterData round;
    round.addCluster({10, 0, 0});
    UnitCell cell = cellOf({DVec{3, 0, 0}, DVec{0, 4, 0}, DVec{0, 0, 5}});
    // Its one cluster is spherical and gives no line, so the cell group keeps just the axes.
    DiffVectorViewerWidget w(hub.get(), dataSet->handle, &round.clusters, &cell, &round.noise, nullptr);
    w.findProblematicDirection();
    EXPECT_EQ(w.viewer()->cellGroup()->getNumChildren(), 1);
}

// The x and y of each vector differ, so a missing or doubled exchange would show in the compared
// rows.
TEST_F(DiffVectorWindowTest, SendingTheCellExchangesXAndYIntoTheDataSet)
{
    open({DVec{10, 0.5, 0}, DVec{0.25, 12, 0}, DVec{1, 2, 14}});
    LogRecorder log;
    window->sendCell();
    const UnitCell* stored = MRCDataHandler::getInstance()->getCell(dataSet->handle, 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(baseOf(*stored), (Rows{DVec{0.5, 10, 0}, DVec{12, 0.25, 0}, DVec{2, 1, 14}}));
    // The viewer's frame is the reflections': its right-handed cell is right-handed, though the
    // data set holds it mirrored.
    EXPECT_FALSE(log.contains("The chosen cell is not right-handed.", KRV::Warning));
    // The viewer's rows have the determinant 14 * (10 * 12 - 0.5 * 0.25) = 1678.25. The exchange
    // turns its sign in the stored rows, yet isRightHanded() must still answer true.
    EXPECT_TRUE(stored->isRightHanded());

    // And back: the viewer takes the registry's cell through the same exchange.
    open({DVec{1, 0, 0}, DVec{0, 1, 0}, DVec{0, 0, 1}});
    // The reopened window starts from the unit cell, so the rows below can come only from the data
    // set. Exchanging x and y a second time restores the cell that was sent.
    window->updateCellFromOutside();
    std::unique_ptr<UnitCell> back(viewer().getCurrentCell());
    EXPECT_EQ(baseOf(*back), (Rows{DVec{10, 0.5, 0}, DVec{0.25, 12, 0}, DVec{1, 2, 14}}));
    EXPECT_EQ(latin1Text(window->cellInfoLine()->text()), "Cell: " + back->getParameterAsString());

    // A left-handed cell of the user's: reported, sent anyway.
    open({DVec{10, 0.5, 0}, DVec{0.25, 12, 0}, DVec{-1, -2, -14}});
    // Negating the third vector makes the determinant -1678.25. A new recorder keeps this warning
    // apart from the earlier send, which had to stay silent.
    LogRecorder left;
    window->sendCell();
    EXPECT_TRUE(left.contains("The chosen cell is not right-handed.", KRV::Warning));
    EXPECT_EQ(baseOf(*MRCDataHandler::getInstance()->getCell(dataSet->handle, 0)),
              (Rows{DVec{0.5, 10, 0}, DVec{12, 0.25, 0}, DVec{-2, -1, -14}}));
}

// p stays selected after the doubling, so the family is built from p without another pick. The
// shift covers the centres present at the start; including new ones would keep feeding the loop.
// Equal positions are kept: p + p falls on the doubled centre at (20, 0, 0) and still gets its own
// id -2.
TEST_F(DiffVectorWindowTest, AFamilyIsDrawnAsOneGroupAndShiftsOnlyTheCentresThatExistedBefore)
{
    open();
    pick(viewer(), 1);
    ASSERT_TRUE(viewer().doubleCluster());  // -1 at (20, 0, 0)
    ASSERT_TRUE(viewer().addFamilieOfClusters());
    // Five centres existed (three clusters, the origin centre, -1): five new ones, shifted by p.
    expectAdditional(viewer(), {{-1, {20, 0, 0}},
                                {-2, {20, 0, 0}},
                                {-3, {10, 12, 0}},
                                {-4, {11, 1, 14}},
                                {-5, {10, 0, 0}},
                                {-6, {30, 0, 0}}});
    // Each of the two edits adds one child: the doubled centre first, then the family with its
    // five spheres, which makes six spheres in all.
    ASSERT_EQ(viewer().additionalClustersGroup()->getNumChildren(), 2);
    auto* family = dynamic_cast<SoSeparator*>(viewer().additionalClustersGroup()->getChild(1));
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->getNumChildren(), 5);
    EXPECT_EQ(drawnAdditionalSpheres(viewer()), 6);
}
