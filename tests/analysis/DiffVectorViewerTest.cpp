// The difference-vector viewer's scene, show/hide switches, selection and info texts, without drawing.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoScale.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>

#include <cmath>
#include <string>

#include "DiffVectorFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "support/LogRecorder.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// Gives null for a child that is no separator. The index is not checked, so the tests assert the
// number of children before they ask for one.
SoSeparator* childSeparator(SoGroup* group, int i)
{
    return dynamic_cast<SoSeparator*>(group->getChild(i));
}

// Works for a group whose first child is the colour node: the point clouds and also the line
// segments of the cell. Without such a node it gives -1 for all three components, a colour no real
// one can match, so a comparison fails instead of reading a null pointer.
DVec cloudColourOf(SoGroup* cloud)
{
    auto* colour = dynamic_cast<SoBaseColor*>(cloud->getChild(0));
    if (!colour)
        return {-1, -1, -1};
    const SbColor c = colour->rgb[0];
    return {c[0], c[1], c[2]};
}

// Relies on the coordinates being the second child, after the colour. A child of another type
// gives an empty list, which the size checks of the callers then report. The coordinates are
// stored as floats and widened to double here.
std::vector<DVec> cloudPointsOf(SoGroup* cloud)
{
    std::vector<DVec> out;
    auto* coordinates = dynamic_cast<SoCoordinate3*>(cloud->getChild(1));
    if (!coordinates)
        return out;
    for (int i = 0; i < coordinates->point.getNum(); ++i)
        out.push_back({coordinates->point[i][0], coordinates->point[i][1], coordinates->point[i][2]});
    return out;
}

// The two ends of a line segment made by the line-segment builder.
std::pair<DVec, DVec> segmentEnds(SoNode* node)
{
    auto* segment = dynamic_cast<SoSeparator*>(node);
    auto* coordinates = segment ? dynamic_cast<SoCoordinate3*>(segment->getChild(1)) : nullptr;
    // 1e300 lies far from the expected end points, so a missing or malformed segment shows up as a
    // failed comparison in expectNearFloat and not as a crash.
    if (!coordinates || coordinates->point.getNum() != 2)
        return {{1e300, 0, 0}, {1e300, 0, 0}};
    const SbVec3f a = coordinates->point[0], b = coordinates->point[1];
    return {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
}

// The scene keeps float values while the expected ones are double. Near 14, the largest coordinate
// of the cell, neighbouring floats are about 1e-6 apart, so 1e-5 absorbs the conversion and still
// catches a real difference.
void expectNearFloat(const DVec& actual, const DVec& expected, double tolerance = 1e-5)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// In Latin-1 the degree sign is the single byte B0, so the expected texts can end in \xB0. UTF-8
// would give two bytes and the comparisons would fail.
std::string latin1(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace

TEST_F(DiffVectorWindowTest, SceneHoldsCloudsSpheresAndCellInOrder)
{
    open();
    DiffVectorViewer& v = viewer();
    SoSeparator* root = v.rootNode();
    // The selection node wraps just the two groups of centres. An SoSelection records paths that
    // pass through itself, so points, cell and fitted lines, its siblings under the root, cannot
    // enter the selection.
    ASSERT_EQ(root->getNumChildren(), 5);
    EXPECT_EQ(root->getChild(0), v.clusterPointsGroup());
    EXPECT_EQ(root->getChild(1), v.noisePointsGroup());
    EXPECT_EQ(root->getChild(2), v.selectionNode());
    EXPECT_EQ(root->getChild(3), v.cellGroup());
    EXPECT_EQ(root->getChild(4), v.fittedLinesGroup());
    EXPECT_EQ(v.selectionNode()->policy.getValue(), int(SoSelection::SHIFT));
    ASSERT_EQ(v.selectionNode()->getNumChildren(), 2);
    EXPECT_EQ(v.selectionNode()->getChild(0), v.centresGroup());
    EXPECT_EQ(v.selectionNode()->getChild(1), v.additionalClustersGroup());
    EXPECT_EQ(v.additionalClustersGroup()->getNumChildren(), 0);
    EXPECT_EQ(v.fittedLinesGroup()->getNumChildren(), 0);

    // One cloud per cluster with its member points; the noise in grey.
    ASSERT_EQ(v.clusterPointsGroup()->getNumChildren(), 3);
    // Each cloud has the order colour, coordinates, draw style, point set. In an Inventor scene a
    // node affects what comes after it, so the point set has to be last, and cloudColourOf and
    // cloudPointsOf read children 0 and 1.
    for (int k = 0; k < 3; ++k) {
        SoSeparator* cloud = childSeparator(v.clusterPointsGroup(), k);
        ASSERT_NE(cloud, nullptr);
        ASSERT_EQ(cloud->getNumChildren(), 4);
        auto* style = dynamic_cast<SoDrawStyle*>(cloud->getChild(2));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->pointSize.getValue(), 2.0f);
        EXPECT_TRUE(cloud->getChild(3)->isOfType(SoPointSet::getClassTypeId()));
        const std::vector<DVec> points = cloudPointsOf(cloud);
        ASSERT_EQ(points.size(), std::size_t(data.clusters[std::size_t(k)]->getNumberOfPoints()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point<double>* p = data.clusters[std::size_t(k)]->getPointAt(int(i));
            expectNearFloat(points[i], {p->getData(0), p->getData(1), p->getData(2)});
        }
    }
    ASSERT_EQ(v.noisePointsGroup()->getNumChildren(), 1);
    SoSeparator* noiseCloud = childSeparator(v.noisePointsGroup(), 0);
    expectNearFloat(cloudColourOf(noiseCloud), {0.2, 0.2, 0.2});
    const std::vector<DVec> noise = cloudPointsOf(noiseCloud);
    ASSERT_EQ(noise.size(), 2u);
    expectNearFloat(noise[0], {3, 4, 5});
    expectNearFloat(noise[1], {-6, 7, 8});

    // Red spheres at the cluster centres with ids 1..n, then the origin centre with id n + 1.
    SoSeparator* centres = v.centresGroup();
    // One material for all spheres, then a separator for each. The separators keep every
    // translation to its own sphere; without them the offsets would add up from one sphere to the
    // next.
    ASSERT_EQ(centres->getNumChildren(), 1 + 4);
    auto* red = dynamic_cast<SoMaterial*>(centres->getChild(0));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->diffuseColor[0], SbColor(1, 0, 0));
    const DVec expected[4] = {{10, 0, 0}, {0, 12, 0}, {1, 1, 14}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        SoSeparator* place = childSeparator(centres, i + 1);
        ASSERT_NE(place, nullptr);
        auto* translation = dynamic_cast<SoTranslation*>(place->getChild(0));
        auto* sphere = dynamic_cast<SoSphere2*>(place->getChild(1));
        ASSERT_TRUE(translation && sphere);
        EXPECT_EQ(sphere->id, i + 1);
        EXPECT_EQ(sphere->radius.getValue(), 1.0f);
        const SbVec3f t = translation->translation.getValue();
        expectNearFloat({t[0], t[1], t[2]}, expected[i]);
        expectNearFloat(centreOf(v, i + 1), expected[i]);
    }

    // The cell: a white marker sphere of radius 0.3 at the scene origin, then a, b, c from O.
    ASSERT_EQ(v.cellGroup()->getNumChildren(), 1);
    auto* axes = childSeparator(v.cellGroup(), 0);
    ASSERT_NE(axes, nullptr);
    ASSERT_EQ(axes->getNumChildren(), 5);
    auto* marker = childSeparator(axes, 0);
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker->getNumChildren(), 3);
    EXPECT_EQ(dynamic_cast<SoMaterial*>(marker->getChild(0))->diffuseColor[0], SbColor(1, 1, 1));
    EXPECT_EQ(dynamic_cast<SoScale*>(marker->getChild(1))->scaleFactor.getValue(), SbVec3f(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(dynamic_cast<SoMaterial*>(axes->getChild(1))->diffuseColor[0], SbColor(0, 0, 1));
    const DVec ends[3] = {{10, 0, 0}, {0, 12, 0}, {1, 1, 14}};
    for (int i = 0; i < 3; ++i) {
        const auto segment = segmentEnds(axes->getChild(2 + i));
        expectNearFloat(segment.first, {0, 0, 0});
        expectNearFloat(segment.second, ends[i]);
        // Component i is set to 1, so a is red, b green and c blue. A segment carries its colour
        // as first child, like a cloud, and that colour takes the place of the blue material set
        // before it for the axes.
        DVec rgb{0, 0, 0};
        rgb[std::size_t(i)] = 1;
        expectNearFloat(cloudColourOf(static_cast<SoGroup*>(axes->getChild(2 + i))), rgb);
    }
    EXPECT_TRUE(v.hasBlackBackground());
}

TEST_F(DiffVectorWindowTest, ClusterCloudsCycleThroughEightColoursStartingWithGreen)
{
    // Fills up from the fixture's clusters to nine, one more than there are colours, before the
    // window builds its scene. The ninth cloud then shows that the colours start again: cluster k
    // gets colour k modulo 8.
    for (std::size_t i = data.clusters.size(); i < 9; ++i)
        data.addCluster({double(i) * 3, 1, 1});
    open();
    const DVec colours[9] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                             {1, 0.5, 0}, {1, 0, 0.5}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(viewer().clusterPointsGroup()->getNumChildren(), 9);
    for (int k = 0; k < 9; ++k)
        expectNearFloat(cloudColourOf(childSeparator(viewer().clusterPointsGroup(), k)), colours[k]);
}

TEST_F(DiffVectorWindowTest, WithoutNoiseThereIsNoNoiseCloudAndWithoutClustersNoSphereAtAll)
{
    for (auto* p : data.noise)
        delete p;
    data.noise.clear();
    open();
    EXPECT_EQ(viewer().noisePointsGroup()->getNumChildren(), 0);
    EXPECT_EQ(viewer().centresGroup()->getNumChildren(), 5);
    window.reset();

    ClusterData empty;
    empty.addNoise({1, 2, 3});
    UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    DiffVectorViewerWidget bare(hub.get(), dataSet->handle, &empty.clusters, &cell, &empty.noise, nullptr);
    EXPECT_EQ(bare.viewer()->clusterPointsGroup()->getNumChildren(), 0);
    EXPECT_EQ(bare.viewer()->centresGroup()->getNumChildren(), 0);
    EXPECT_EQ(bare.viewer()->noisePointsGroup()->getNumChildren(), 1);
    // The origin centre exists (id 1) but is not drawn.
    ASSERT_EQ(bare.viewer()->centres().size(), 1u);
    // The id rule n + 1 with n = 0 gives 1. The centre is kept in the viewer's list although no
    // sphere stands for it, hence the null path below.
    EXPECT_EQ(bare.viewer()->centres()[0]->getClusterID(), 1);
    EXPECT_EQ(pathToSphere(*bare.viewer(), 1), nullptr);
}

// Hiding a hidden group and showing a shown one change nothing, so the group is not in the scene
// twice. A group shown again is appended, not put back in its old place: the cluster points move
// from child 0 to child 4 of five.
TEST_F(DiffVectorWindowTest, ShowingAppendsOnceAndHidingRemovesSoTheRootOrderChanges)
{
    open();
    DiffVectorViewer& v = viewer();
    v.hideClusterPoints();
    v.hideClusterPoints();
    EXPECT_EQ(v.rootNode()->findChild(v.clusterPointsGroup()), -1);
    v.showClusterPoints();
    v.showClusterPoints();
    EXPECT_EQ(v.rootNode()->getNumChildren(), 5);
    EXPECT_EQ(v.rootNode()->findChild(v.clusterPointsGroup()), 4);

    // Pairs a slot of the window with the accessor of the group it switches, both as member
    // pointers. underSelection tells which parent to look in, the selection node or the root.
    struct Switch {
        const char* what;
        void (DiffVectorViewerWidget::*slot)(bool);
        SoSeparator* (DiffVectorViewer::*node)() const;
        bool underSelection;
    };
    const Switch switches[] = {
        {"noise", &DiffVectorViewerWidget::showNoisePoints, &DiffVectorViewer::noisePointsGroup, false},
        {"centres", &DiffVectorViewerWidget::showCluster, &DiffVectorViewer::centresGroup, true},
        {"additional", &DiffVectorViewerWidget::showAdditionalCluster, &DiffVectorViewer::additionalClustersGroup,
         true},
        {"cell", &DiffVectorViewerWidget::showCell, &DiffVectorViewer::cellGroup, false},
        {"lines", &DiffVectorViewerWidget::showFittedLines, &DiffVectorViewer::fittedLinesGroup, false},
        {"cluster points", &DiffVectorViewerWidget::showClusterPoints, &DiffVectorViewer::clusterPointsGroup, false},
    };
    for (const Switch& s : switches) {
        SoGroup* parent = s.underSelection ? static_cast<SoGroup*>(v.selectionNode()) : v.rootNode();
        (window.get()->*s.slot)(false);
        EXPECT_EQ(parent->findChild((v.*s.node)()), -1) << s.what;
        (window.get()->*s.slot)(true);
        EXPECT_EQ(parent->findChild((v.*s.node)()), parent->getNumChildren() - 1) << s.what;
    }
}

// One centre gives no text, the second one gives distance and angle. The centres (10, 0, 0) and
// (0, 12, 0) are sqrt(244), about 15.62, pixels apart, and the angle between them at the origin is
// 90 degrees.
TEST_F(DiffVectorWindowTest, TwoSelectedCentresShowDistanceAndAngleInPixelsAndAngstrom)
{
    open();
    pick(viewer(), 1);
    EXPECT_EQ(selectionText(), QString());
    pick(viewer(), 2);
    ASSERT_EQ(viewer().selectedIds(), (std::vector<int>{1, 2}));
    const double distance = std::sqrt(10.0 * 10.0 + 12.0 * 12.0);
    EXPECT_EQ(latin1(selectionText()), "Distance: " + numberToString(distance) + "   Angle: 90\xB0");

    window->findChild<QMenuBar*>();
    // The pixel positions are in reciprocal space, so a length in Angstrom is the inverse one:
    // 1e10 divided by pixels times pixel size. Larger distances in pixels become smaller ones in
    // Angstrom, and the angle stays as it is.
    window->unitAngstromTriggered(true);
    EXPECT_FALSE(window->pixelUnits());
    EXPECT_EQ(latin1(selectionText()),
              "Distance: " + numberToString(1e10 / (distance * kPixelSize)) + "   Angle: 90\xB0");
}

TEST_F(DiffVectorWindowTest, TheOriginCentreGivesTheDistanceFromTheOriginAndTheOriginCancelsInDistances)
{
    open();
    pick(viewer(), 3);
    pick(viewer(), 4);  // the origin centre of three clusters
    // Compares the distance alone: 10 is the length of "Distance: ", and the rest of the text is
    // an angle with a zero vector, which has no defined value. Centre 3 at (1, 1, 14) lies
    // sqrt(198) from the origin.
    EXPECT_EQ(latin1(selectionText()).substr(0, 10 + numberToString(std::sqrt(198.0)).size()),
              "Distance: " + numberToString(std::sqrt(1.0 + 1.0 + 196.0)));

    // Moving the origin to centre 3 leaves the distance between two centres as it was, but the
    // angle is now taken at the new origin.
    window.reset();
    open();
    pick(viewer(), 3);
    ASSERT_TRUE(viewer().setToCenter());
    // setToCenter worked on the selected centre 3; it is taken out again so that exactly two
    // centres are selected in the end, the number for which distance and angle are shown.
    pick(viewer(), 3, false);
    pick(viewer(), 1);
    pick(viewer(), 2);
    // The centres 1 and 2 seen from the new origin (1, 1, 14): (10, 0, 0) and (0, 12, 0) minus
    // that point. Their scalar product is 176 and their lengths are sqrt(278) and sqrt(318), so
    // the angle is about 53.7 degrees instead of 90. In p - q = (10, -12, 0) the origin drops out,
    // which leaves the distance at sqrt(244).
    const DVec p{9, -1, -14}, q{-1, 11, -14};
    const double angle = std::acos((p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) /
                                   (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) *
                                    std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]))) *
                         180.0 / M_PI;
    EXPECT_EQ(latin1(selectionText()), "Distance: " + numberToString(std::sqrt(244.0)) +
                                           "   Angle: " + numberToString(angle) + "\xB0");
}

// The number of selected centres picks the text: none for one, distance and angle for two, a
// marked cell for three, none again for four. The order of picking is kept, and it fixes which
// centre becomes a, b and c.
TEST_F(DiffVectorWindowTest, SelectionCountsDecideTheTextAndAReselectionChangesNothing)
{
    open();
    pick(viewer(), 1);
    pick(viewer(), 1);
    EXPECT_EQ(viewer().selectedIds(), std::vector<int>{1});
    pick(viewer(), 2);
    pick(viewer(), 3);
    UnitCell marked = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    EXPECT_EQ(latin1(selectionText()), "marked cell: " + marked.getParameterAsString());

    pick(viewer(), 4);
    EXPECT_EQ(viewer().selectedIds().size(), 4u);
    EXPECT_EQ(selectionText(), QString());

    // Deselecting the first leaves 2, 3, 4 (the origin centre): a marked cell with a zero vector.
    pick(viewer(), 1, false);
    EXPECT_EQ(viewer().selectedIds(), (std::vector<int>{2, 3, 4}));
    // The vectors stand in the order of the remaining ids 2, 3, 4. The zero vector of the origin
    // centre makes the volume 0, and the text has to be the one the cell class gives for that.
    UnitCell degenerate = cellOf({DVec{0, 12, 0}, DVec{1, 1, 14}, DVec{0, 0, 0}});
    EXPECT_EQ(latin1(selectionText()), "marked cell: " + degenerate.getParameterAsString());

    // The marked cell in Angstrom is the real cell.
    pick(viewer(), 4, false);
    pick(viewer(), 1);
    window->unitPixelTriggered(false);
    std::unique_ptr<UnitCell> real(cellOf({DVec{0, 12, 0}, DVec{1, 1, 14}, DVec{10, 0, 0}}).getReciprocalCell());
    EXPECT_EQ(latin1(selectionText()), "marked cell: " + real->getParameterAsString());
}

TEST_F(DiffVectorWindowTest, HidingCentresOrAdditionalCentresForgetsTheSelection)
{
    open();
    // Both centres picked belong to the first group, yet hiding the group of additional centres
    // has to clear them too: hiding either group empties the whole selection.
    for (auto slot : {&DiffVectorViewerWidget::showCluster, &DiffVectorViewerWidget::showAdditionalCluster}) {
        pick(viewer(), 1);
        pick(viewer(), 2);
        ASSERT_EQ(viewer().selectedIds().size(), 2u);
        (window.get()->*slot)(false);
        EXPECT_TRUE(viewer().selectedIds().empty());
        EXPECT_EQ(viewer().selectionNode()->getNumSelected(), 0);
        (window.get()->*slot)(true);
        EXPECT_TRUE(viewer().selectedIds().empty());
    }
}

TEST_F(DiffVectorWindowTest, UnitsArePairedAndTheCellLineFollowsThem)
{
    open();
    const UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    EXPECT_EQ(latin1(cellText()), "Cell: " + cell.getParameterAsString());
    QAction* pixel = nullptr;
    QAction* angstrom = nullptr;
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->text() == "pixel")
            pixel = a;
        if (a->text() == "angstrom")
            angstrom = a;
    }
    ASSERT_TRUE(pixel && angstrom);
    EXPECT_TRUE(pixel->isChecked());
    EXPECT_FALSE(angstrom->isChecked());

    // trigger() flips a checkable action before it reports the new state, just as a user's click
    // does. One action being checked has to uncheck the other, and the cell line changes at once.
    angstrom->trigger();  // checks it
    EXPECT_FALSE(pixel->isChecked());
    std::unique_ptr<UnitCell> real(cell.getReciprocalCell());
    EXPECT_EQ(latin1(cellText()), "Cell: " + real->getParameterAsString());

    angstrom->trigger();  // unchecking the checked one checks the other
    EXPECT_TRUE(pixel->isChecked());
    EXPECT_EQ(latin1(cellText()), "Cell: " + cell.getParameterAsString());
    // The same rule from the other side: pixel is checked, so triggering it clears it and angstrom
    // takes over. After each trigger exactly one of the two is checked.
    pixel->trigger();
    EXPECT_TRUE(angstrom->isChecked());
    EXPECT_FALSE(pixel->isChecked());
    pixel->trigger();
    EXPECT_TRUE(pixel->isChecked());
    EXPECT_FALSE(angstrom->isChecked());
}

TEST_F(DiffVectorWindowTest, BackgroundTogglesToWhiteFirst)
{
    open();
    EXPECT_TRUE(viewer().hasBlackBackground());
    window->toggleBackgroundColor(false);
    EXPECT_FALSE(viewer().hasBlackBackground());
    EXPECT_EQ(viewer().getBackgroundColor(), SbColor(1, 1, 1));
    window->toggleBackgroundColor(true);
    EXPECT_TRUE(viewer().hasBlackBackground());
    EXPECT_EQ(viewer().getBackgroundColor(), SbColor(0, 0, 0));
}

TEST_F(DiffVectorWindowTest, MenusHoldTheirActionsInOrderAndTheInfoLinesAreReadOnly)
{
    open();
    // Puts a bar where a separator stands, so the expected lists fix the place of the separators
    // as well as the order of the actions.
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    };
    QList<QAction*> top = window->menus()->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), "&File");
    EXPECT_EQ(texts(top[0]->menu()),
              (QStringList{"load cell", "save cell", "send cell to 3DViewer", "|", "save cluster", "save cluster file"}));
    EXPECT_EQ(texts(top[1]->menu()), (QStringList{"cluster points", "noise points", "cluster", "additional cluster",
                                                  "cell", "fitted lines", "|", "toggle background color",
                                                  "toggle mode"}));
    EXPECT_EQ(top[2]->text(), "&Tools");
    QList<QAction*> tools = top[2]->menu()->actions();
    ASSERT_EQ(tools.size(), 5);
    EXPECT_EQ(tools[0]->text(), "centring");
    EXPECT_EQ(texts(tools[0]->menu()), (QStringList{"set to center", "center to origin"}));
    EXPECT_EQ(tools[1]->text(), "add clusters");
    EXPECT_EQ(texts(tools[1]->menu()), (QStringList{"thirds", "halve", "double", "invert", "add family", "|", "undo all"}));
    EXPECT_EQ(tools[2]->text(), "analysis");
    EXPECT_EQ(texts(tools[2]->menu()),
              (QStringList{"fit line of cluster", "find problematic direction", "conventional setting",
                           "lattice grid", "FFT lattice directions"}));
    EXPECT_EQ(tools[3]->text(), "set cell");
    EXPECT_EQ(tools[4]->text(), "find cell");
    EXPECT_EQ(texts(top[3]->menu()), (QStringList{"pixel", "angstrom"}));

    for (QLineEdit* line : {window->cellInfoLine(), window->selectionInfoLine()}) {
        EXPECT_FALSE(line->isEnabled());
        EXPECT_EQ(line->width(), 380);
    }
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    // The meta-object's slots keep their published order (index 0 .. 33 after QWidget's own), the
    // slots of the later entries behind them.
    const QMetaObject* meta = window->metaObject();
    // methodOffset() counts the inherited methods, so first is the class's own first entry. moc
    // numbers slots in the order of declaration; a slot put in between would move the later ones,
    // so new ones go to the end, as entries 34 and 35 do.
    const int first = meta->methodOffset();
    EXPECT_EQ(meta->method(first).name(), "showNoisePoints");
    EXPECT_EQ(meta->method(first + 33).name(), "updateCellFromOutside");
    EXPECT_EQ(meta->method(first + 29).name(), "setCell");
    EXPECT_EQ(meta->method(first + 34).name(), "showLatticeGrid");
    EXPECT_EQ(meta->method(first + 35).name(), "findLatticeDirectionsByFFT");
}

TEST_F(DiffVectorWindowTest, TheAnalysisServicesCreateTheWindowAsTheShellReachesIt)
{
    AnalysisServicesImpl services;
    UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    std::unique_ptr<AnalysisServices::DiffVectorViewer> made(services.createDiffVectorViewerWidget(
        hub.get(), dataSet->handle, &data.clusters, &cell, &data.noise, nullptr));
    ASSERT_NE(made, nullptr);
    auto* w = dynamic_cast<DiffVectorViewerWidget*>(made->widget());
    ASSERT_NE(w, nullptr);
    // The window copied the cell: changing the caller's afterwards leaves it alone.
    double big[3] = {99, 0, 0};
    cell.set_a(big);
    std::unique_ptr<UnitCell> held(w->viewer()->getCurrentCell());
    EXPECT_EQ(baseOf(*held)[0], (DVec{10, 0, 0}));
    EXPECT_EQ(services.createDiffVectorViewerWidget(hub.get(), dataSet->handle, &data.clusters, nullptr, &data.noise,
                                                    nullptr),
              nullptr);
}

TEST_F(DiffVectorWindowTest, ConstructionAndDestructionAreTraced)
{
    // The recorder has to exist before the window, or the constructor traces would be missed. The
    // loop checks that each trace is there, not their order.
    LogRecorder log;
    open();
    window.reset();
    for (const char* trace : {">> constructor DiffVectorViewerWidget", ">> constructor DiffVectorViewer",
                              "<< constructor DiffVectorViewer", "<< destructor DiffVectorViewer",
                              "<< destructor DiffVectorViewerWidget"})
        EXPECT_TRUE(log.contains(trace, KRV::Debug)) << trace;
}
