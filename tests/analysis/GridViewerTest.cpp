// The lattice-grid viewer and its window: the lattice over the reflections, good, wrong and missing
// reflections, the scene's parts, the cell list, saving and sending a cell in the data set's frame.
#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "DiffVectorFixtures.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"

namespace {

using P3 = std::array<double, 3>;
constexpr double kGridNaN = std::numeric_limits<double>::quiet_NaN();

// The volume is 64 voxels wide each way: reflections sit at the lattice coordinates plus 32.
int kDimensions[3] = {64, 64, 64};

// Reflections at the given points of the centred frame.
ReflexVector* reflectionsAt(const std::vector<P3>& points)
{
    auto* list = new ReflexVector();
    for (const P3& p : points)
        list->push_back(new Reflex(p[0] + 32, p[1] + 32, p[2] + 32));
    return list;
}

// A cell as the data set holds it for base vectors a, b, c of the reflections' frame.
std::unique_ptr<UnitCell> cellInDataSetFrame(const P3& a, const P3& b, const P3& c,
                                             LATTICE::BravaisTypes type = LATTICE::aP, double quality = -1.0,
                                             int cellCase = 0)
{
    auto cell = std::make_unique<UnitCell>(
        CellFrame::cellFromDifferenceVectors(a.data(), b.data(), c.data(), 2.0e8, false, true));
    cell->setBravaisType(type);
    if (quality >= 0.0)
        cell->setQualityIndex(quality);
    cell->setCellCase(cellCase);
    return cell;
}

// The hand-made lattice: asymmetric in x and y, so that a cell taken in the wrong frame misses.
const P3 kA{20, 2, 0}, kB{1, 25, 0}, kC{0, 0, 30};

P3 add(const P3& p, const P3& q) { return {p[0] + q[0], p[1] + q[1], p[2] + q[2]}; }

// The reflections of the hand-made case, with what the viewer must call them.
struct HandMade {
    std::vector<P3> points{
        P3{0, 0, 0},                       // on the origin: good
        add(kA, P3{3, 4, 0}),              // 5 from a: good
        add(kB, P3{8, 0, 0}),              // exactly 8 from b: good
        add(add(kA, kB), P3{8.001, 0, 0}), // just over 8 from a + b: wrong
        P3{10, 13, 15},                    // between lattice points: wrong
        add(kC, P3{0, -6, 0}),             // 6 from c: good
    };
    std::vector<bool> good{true, true, true, false, false, true};
};

std::vector<bool> pointFlagsOf(const std::vector<FlaggedPoint>& points)
{
    std::vector<bool> flags;
    for (const FlaggedPoint& p : points)
        flags.push_back(p.flag);
    return flags;
}

int countFlagged(const std::vector<FlaggedPoint>& points, bool flag)
{
    int n = 0;
    for (const FlaggedPoint& p : points)
        n += p.flag == flag ? 1 : 0;
    return n;
}

// The points of a part: the coordinates of its point set, or none when the part is empty.
std::vector<P3> partPointsOf(SoSeparator* part)
{
    std::vector<P3> out;
    if (part->getNumChildren() == 0)
        return out;
    auto* set = dynamic_cast<SoSeparator*>(part->getChild(0));
    if (!set)
        return out;
    for (int i = 0; i < set->getNumChildren(); ++i)
        if (auto* coordinates = dynamic_cast<SoCoordinate3*>(set->getChild(i)))
            for (int k = 0; k < coordinates->point.getNum(); ++k)
                out.push_back(P3{coordinates->point[k][0], coordinates->point[k][1], coordinates->point[k][2]});
    return out;
}

SbColor partColourOf(SoSeparator* part)
{
    auto* set = dynamic_cast<SoSeparator*>(part->getChild(0));
    auto* colour = set ? dynamic_cast<SoBaseColor*>(set->getChild(0)) : nullptr;
    return colour ? colour->rgb[0] : SbColor(-1, -1, -1);
}

// One viewer on the given reflections and cells, without a window.
class GridViewerTest : public ::testing::Test {
protected:
    void SetUp() override { initSoQtForTests(); }
    GridViewer& open(const std::vector<P3>& points, const std::vector<UnitCell*>& cellList)
    {
        // The old viewer goes before its host: the host would delete the viewer's GL widget under it.
        viewer.reset();
        reflections.reset(reflectionsAt(points));
        cells = cellList;
        host = std::make_unique<QWidget>();
        viewer = std::make_unique<GridViewer>(reflections.get(), &cells, kDimensions, host.get(), nullptr, true,
                                              SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
        return *viewer;
    }
    void TearDown() override
    {
        viewer.reset();
        host.reset();
    }

    std::unique_ptr<ReflexVector> reflections;
    std::vector<UnitCell*> cells;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<GridViewer> viewer;
};

TEST_F(GridViewerTest, ClassesTheHandMadeReflectionsAsGoodOrWrongAndTheUnmatchedLatticeAsMissing)
{
    const HandMade made;
    auto cell = cellInDataSetFrame(kA, kB, kC);
    LogRecorder log;
    GridViewer& v = open(made.points, {cell.get()});
    EXPECT_EQ(pointFlagsOf(v.reflectionPoints()), made.good);

    // The lattice spans the reflections: along each vector the largest index |r . v*| that a
    // reflection has, v* of the dual basis, rounded.
    std::vector<P3> expected;
    int extent[3] = {0, 0, 0};
    const P3 base[3] = {kA, kB, kC};
    auto cross = [](const P3& p, const P3& q) {
        return P3{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    auto dot = [](const P3& p, const P3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    const double volume = dot(kA, cross(kB, kC));
    for (int axis = 0; axis < 3; ++axis)
        for (const P3& r : made.points) {
            const P3 dual = cross(base[(axis + 1) % 3], base[(axis + 2) % 3]);
            extent[axis] = std::max(extent[axis], int(std::fabs(dot(r, dual) / volume) + 0.5));
        }
    for (int h = -extent[0]; h <= extent[0]; ++h)
        for (int k = -extent[1]; k <= extent[1]; ++k)
            for (int l = -extent[2]; l <= extent[2]; ++l)
                expected.push_back(P3{h * kA[0] + k * kB[0] + l * kC[0], h * kA[1] + k * kB[1] + l * kC[1],
                                      h * kA[2] + k * kB[2] + l * kC[2]});
    ASSERT_EQ(v.latticePoints().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(v.latticePoints()[i].point, expected[i]) << "lattice point " << i;
    // Four lattice points are observed (origin, a, b, c); every other one is missing.
    EXPECT_EQ(countFlagged(v.latticePoints(), true), 4);
    for (const FlaggedPoint& g : v.latticePoints()) {
        const bool observed = g.point == P3{0, 0, 0} || g.point == kA || g.point == kB || g.point == kC;
        EXPECT_EQ(g.flag, observed);
    }

    // The parts: good, wrong and missing hidden at first; their contents by flag and colour.
    EXPECT_EQ(v.differencesGroup()->getNumChildren(), 0);
    EXPECT_EQ(partPointsOf(v.goodPart()).size(), 4u);
    const std::vector<P3> wrong = partPointsOf(v.wrongPart());
    ASSERT_EQ(wrong.size(), 2u);
    EXPECT_FLOAT_EQ(float(wrong[0][0]), 29.001f);
    EXPECT_EQ(wrong[1], (P3{10, 13, 15}));
    EXPECT_EQ(partPointsOf(v.missingPart()).size(), expected.size() - 4);
    EXPECT_EQ(partPointsOf(v.gridPart()).size(), expected.size());
    EXPECT_EQ(partPointsOf(v.reflectionsPart()).size(), made.points.size());
    EXPECT_EQ(partColourOf(v.reflectionsPart()), SbColor(1, 0, 0));
    EXPECT_EQ(partColourOf(v.gridPart()), SbColor(0, 1, 0));
    EXPECT_EQ(partColourOf(v.goodPart()), SbColor(0, 1, 0));
    EXPECT_EQ(partColourOf(v.wrongPart()), SbColor(1, 0, 0));
    EXPECT_EQ(partColourOf(v.missingPart()), SbColor(0, 0, 1));
    EXPECT_TRUE(log.contains(">> constructor GridViewer", KRV::Debug));
    EXPECT_TRUE(log.contains("<< constructor GridViewer", KRV::Debug));
}

// The cell that "Sent to 3D Viewer" stores for a crystal of each centred Bravais type: the reciprocal
// of the conventional real cell, carrying the reciprocal lattice's type. On every reflection of the
// reciprocal lattice the grid of that cell finds them all and holds no point that is off the
// lattice, so that nothing it calls missing is a point no crystal of the type can have.
TEST_F(GridViewerTest, TheSentCellOfEveryCentredLatticeFitsAllItsReflections)
{
    // Pixels per reciprocal Angstrom: the closest points of every lattice here lie 17 pixels or
    // more apart, beyond twice the match distance of 8.
    const double scale = 100.0;
    const double radius = 90.0;
    for (const CentredLattice& t : centredLattices()) {
        SCOPED_TRACE(t.name);
        const SentLattice lattice = sentLattice(t, scale);
        const double(&sent)[3][3] = lattice.reciprocalConventional;
        const double(&primitive)[3][3] = lattice.reciprocalReduced;
        // The reflections at the lattice points within the radius, in the reflections' frame.
        std::vector<P3> points;
        const int n = 8;
        for (int u = -n; u <= n; ++u)
            for (int v = -n; v <= n; ++v)
                for (int w = -n; w <= n; ++w) {
                    P3 p;
                    for (int i = 0; i < 3; ++i)
                        p[i] = u * primitive[0][i] + v * primitive[1][i] + w * primitive[2][i];
                    if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= radius * radius)
                        points.push_back(P3{p[1], p[0], p[2]});
                }
        ASSERT_GT(points.size(), 80u);
        UnitCell cell(sent[0], sent[1], sent[2], 1.0e8, false, false, reciprocalType(t.type));
        cell.setCellCase(t.cellCase);
        GridViewer& viewer = open(points, {&cell});

        const int good = countFlagged(viewer.reflectionPoints(), true);
        EXPECT_GE(double(good), 0.95 * double(points.size())) << good << " of " << points.size();
        int offLattice = 0;
        for (const FlaggedPoint& g : viewer.latticePoints()) {
            const double v[3] = {g.point[1] / scale, g.point[0] / scale, g.point[2] / scale};
            for (int j = 0; j < 3; ++j) {
                const double index = BasicMath::Dot(v, lattice.reduced[j]);
                if (std::fabs(index - std::round(index)) > 1e-6) {
                    ++offLattice;
                    break;
                }
            }
        }
        EXPECT_EQ(offLattice, 0) << "of " << viewer.latticePoints().size() << " grid points";
        EXPECT_GT(countFlagged(viewer.latticePoints(), false), 0) << "the box's corners hold no reflection";
    }
}

TEST_F(GridViewerTest, ACellTakenInTheReflectionsFrameMissesTheLattice)
{
    // A lattice whose exchanged twin comes within 8 of only a few of its points.
    const P3 a{34, 4, 0}, b{0, 16, 3}, c{5, 0, 24};
    std::vector<P3> points;
    for (int h = -1; h <= 1; ++h)
        for (int k = -1; k <= 1; ++k)
            for (int l = -1; l <= 1; ++l)
                points.push_back(P3{h * a[0] + k * b[0] + l * c[0], h * a[1] + k * b[1] + l * c[1],
                                    h * a[2] + k * b[2] + l * c[2]});
    auto right = cellInDataSetFrame(a, b, c);
    EXPECT_EQ(countFlagged(open(points, {right.get()}).reflectionPoints(), true), 27);
    // The same vectors stored without the exchange, as the reflections' frame holds them.
    UnitCell unexchanged(a.data(), b.data(), c.data(), 2.0e8, false, true, LATTICE::aP);
    EXPECT_LT(countFlagged(open(points, {&unexchanged}).reflectionPoints(), true), 10);
}

TEST_F(GridViewerTest, AnObliqueLatticeIsBuiltOutToItsRimReflections)
{
    // Angles of 60 (a, b) and 120 degrees (b, c and a, c), lengths 20: a point six steps out along
    // a + b - c lies far beyond six steps of its projection onto a.
    const double h = 10.0 * std::sqrt(3.0), cz = std::sqrt(400.0 - 100.0 - 100.0 / 3.0);
    const P3 a{20, 0, 0}, b{10, h, 0}, c{-10, -100.0 / h, cz};
    struct Case {
        const char* what;
        int steps;
    };
    for (const Case& k : {Case{"one step", 1}, Case{"six steps", 6}}) {
        SCOPED_TRACE(k.what);
        std::vector<P3> points;
        for (int i = -k.steps; i <= k.steps; ++i)
            for (int j = -k.steps; j <= k.steps; ++j)
                for (int l = -k.steps; l <= k.steps; ++l)
                    points.push_back(P3{i * a[0] + j * b[0] + l * c[0], i * a[1] + j * b[1] + l * c[1],
                                        i * a[2] + j * b[2] + l * c[2]});
        auto cell = cellInDataSetFrame(a, b, c);
        GridViewer& v = open(points, {cell.get()});
        const int n = 2 * k.steps + 1;
        EXPECT_EQ(countFlagged(v.reflectionPoints(), true), n * n * n) << "every reflection on the lattice";
        EXPECT_EQ(int(v.latticePoints().size()), n * n * n) << "the lattice reaches just the rim";
        EXPECT_EQ(countFlagged(v.latticePoints(), false), 0) << "no lattice point missing";
    }
}

TEST_F(GridViewerTest, TheBaseVectorsAreDrawnInTheReflectionsFrame)
{
    auto cell = cellInDataSetFrame(kA, kB, kC);
    GridViewer& v = open({P3{0, 0, 0}, kA}, {cell.get()});
    ASSERT_EQ(v.cellPart()->getNumChildren(), 1);
    auto* vectors = dynamic_cast<SoSeparator*>(v.cellPart()->getChild(0));
    ASSERT_NE(vectors, nullptr);
    ASSERT_EQ(vectors->getNumChildren(), 3);
    const P3 ends[3] = {kA, kB, kC};
    const SbColor colours[3] = {SbColor(1, 0, 0), SbColor(0, 1, 0), SbColor(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        auto* segment = dynamic_cast<SoSeparator*>(vectors->getChild(i));
        ASSERT_NE(segment, nullptr);
        auto* colour = dynamic_cast<SoBaseColor*>(segment->getChild(0));
        auto* coordinates = dynamic_cast<SoCoordinate3*>(segment->getChild(1));
        ASSERT_TRUE(colour && coordinates);
        EXPECT_EQ(colour->rgb[0], colours[i]);
        EXPECT_EQ(coordinates->point[0], SbVec3f(0, 0, 0));
        EXPECT_EQ(coordinates->point[1], SbVec3f(float(ends[i][0]), float(ends[i][1]), float(ends[i][2])));
    }
}

TEST_F(GridViewerTest, EdgeCasesOfTheMatch)
{
    struct Row {
        const char* what;
        std::vector<P3> points;
        P3 a, b, c;
        LATTICE::BravaisTypes type;
        std::vector<bool> good;
        int latticeCount;
        int missing;
        bool primitive = true;
    };
    const std::vector<Row> rows = {
        // Half way between the origin and a (both within 8): the origin comes first in the order of
        // getGrid (h from -1 up), so a stays missing although a reflection lies within 8 of it.
        {"first in scan order, not the nearest", {P3{5, 0, 0}, P3{-10, 0, 0}}, P3{10, 0, 0}, P3{0, 40, 0},
         P3{0, 0, 40}, LATTICE::aP, {true, true}, 3, 1},
        {"several reflections mark one lattice point", {P3{1, 0, 0}, P3{-1, 0, 0}, P3{0, 2, 0}}, P3{30, 0, 0},
         P3{0, 30, 0}, P3{0, 0, 30}, LATTICE::aP, {true, true, true}, 1, 0},
        {"a conventional hR cell keeps -h + k + l = 3n: (1,1,0) and (-1,-1,0), not (1,0,0)",
         {P3{0, 0, 0}, add(kA, kB), kA}, kA, kB, kC, LATTICE::hR, {true, true, false}, 3, 1, false},
        {"a primitive base keeps every point whatever its type", {P3{0, 0, 0}, kA}, kA, kB, kC, LATTICE::hR,
         {true, true}, 3, 1},
        {"one reflection at the centre: the origin alone", {P3{0, 0, 0}}, kA, kB, kC, LATTICE::aP, {true}, 1, 0},
        {"a centring that drops (1,0,0)", {P3{0, 0, 0}, kA}, kA, kB, kC, LATTICE::oC, {true, false}, 1, 0, false},
        {"a NaN reflection matches nothing", {P3{kGridNaN, 0, 0}, P3{0, 0, 0}}, kA, kB, kC, LATTICE::aP, {false, true}, 1,
         0},
    };
    for (const Row& row : rows) {
        auto cell = cellInDataSetFrame(row.a, row.b, row.c, row.type);
        cell->setPrimitiv(row.primitive);
        GridViewer& v = open(row.points, {cell.get()});
        EXPECT_EQ(pointFlagsOf(v.reflectionPoints()), row.good) << row.what;
        EXPECT_EQ(int(v.latticePoints().size()), row.latticeCount) << row.what;
        EXPECT_EQ(countFlagged(v.latticePoints(), false), row.missing) << row.what;
        EXPECT_EQ(partPointsOf(v.missingPart()).size(), std::size_t(row.missing)) << row.what;
    }
}

TEST_F(GridViewerTest, ACellFarTooSmallForItsReflectionsBuildsNoLatticeAndSaysSo)
{
    auto tiny = cellInDataSetFrame(P3{0.01, 0, 0}, P3{0, 0.01, 0}, P3{0, 0, 0.01});
    LogRecorder log;
    GridViewer& v = open({P3{20, 20, 20}, P3{-25, 3, 0}}, {tiny.get()});
    EXPECT_TRUE(v.latticePoints().empty());
    EXPECT_EQ(countFlagged(v.reflectionPoints(), true), 0);
    EXPECT_TRUE(log.contains("it is not built", KRV::Error));

    // A zero base vector spans nothing: the lattice stays in the plane of the other two.
    auto flat = cellInDataSetFrame(P3{10, 0, 0}, P3{0, 10, 0}, P3{0, 0, 0});
    GridViewer& w = open({P3{20, 0, 0}, P3{0, 0, 20}}, {flat.get()});
    EXPECT_EQ(w.latticePoints().size(), 5u * 1u * 1u);
    EXPECT_EQ(pointFlagsOf(w.reflectionPoints()), (std::vector<bool>{true, false}));
}

TEST_F(GridViewerTest, SetCurrentCellRecomputesAndHidesTheDifferencesEvenForAnIndexOutside)
{
    auto first = cellInDataSetFrame(kA, kB, kC);
    auto second = cellInDataSetFrame(P3{40, 4, 0}, kB, kC);
    const HandMade made;
    GridViewer& v = open(made.points, {first.get(), second.get()});
    ASSERT_EQ(v.getNumberOfCells(), 2);
    for (int index : {-1, 2, 1, 7}) {
        v.showGoodReflections();
        v.showMissingReflections();
        ASSERT_EQ(v.differencesGroup()->getNumChildren(), 2);
        v.setCurrentCell(index);
        EXPECT_EQ(v.differencesGroup()->getNumChildren(), 0) << "index " << index;
        EXPECT_EQ(v.getCurrentCellIndex(), index == -1 || index == 2 ? 0 : 1) << "index " << index;
    }
    // With 2a the reflection 5 from a is wrong.
    EXPECT_FALSE(v.reflectionPoints()[1].flag);
    v.setCurrentCell(0);
    EXPECT_TRUE(v.reflectionPoints()[1].flag);
    // The cells are copies: the given ones are not the viewer's.
    EXPECT_NE(v.getCurrentCell(), first.get());
}

TEST_F(GridViewerTest, ShowingTwiceAddsOnceAndHidingOnceHides)
{
    auto cell = cellInDataSetFrame(kA, kB, kC);
    GridViewer& v = open({P3{0, 0, 0}, P3{9, 9, 9}}, {cell.get()});
    // Root after construction: reflections, cell, grid, differences.
    ASSERT_EQ(v.rootNode()->getNumChildren(), 4);
    EXPECT_EQ(v.rootNode()->getChild(0), v.reflectionsPart());
    EXPECT_EQ(v.rootNode()->getChild(1), v.cellPart());
    EXPECT_EQ(v.rootNode()->getChild(2), v.gridPart());
    EXPECT_EQ(v.rootNode()->getChild(3), v.differencesGroup());

    struct Row {
        const char* what;
        void (GridViewer::*show)();
        void (GridViewer::*hide)();
        SoSeparator* parent;
        SoSeparator* part;
    };
    const Row rows[] = {
        {"cell", &GridViewer::showCell, &GridViewer::hideCell, v.rootNode(), v.cellPart()},
        {"reflections", &GridViewer::showReflections, &GridViewer::hideReflections, v.rootNode(),
         v.reflectionsPart()},
        {"grid", &GridViewer::showGridOfCell, &GridViewer::hideGridOfCell, v.rootNode(), v.gridPart()},
        {"good", &GridViewer::showGoodReflections, &GridViewer::hideGoodReflections, v.differencesGroup(),
         v.goodPart()},
        {"wrong", &GridViewer::showWrongReflections, &GridViewer::hideWrongReflections, v.differencesGroup(),
         v.wrongPart()},
        {"missing", &GridViewer::showMissingReflections, &GridViewer::hideMissingReflections, v.differencesGroup(),
         v.missingPart()},
    };
    for (const Row& row : rows) {
        (v.*row.hide)();
        (v.*row.hide)(); // hiding what is hidden does nothing
        EXPECT_LT(row.parent->findChild(row.part), 0) << row.what;
        const int before = row.parent->getNumChildren();
        (v.*row.show)();
        (v.*row.show)();
        EXPECT_EQ(row.parent->getNumChildren(), before + 1) << row.what;
        // Shown again it goes behind the parent's other children.
        EXPECT_EQ(row.parent->findChild(row.part), before) << row.what;
        (v.*row.hide)();
        EXPECT_LT(row.parent->findChild(row.part), 0) << row.what;
        (v.*row.show)();
    }
}

TEST_F(GridViewerTest, WithoutReflectionsOrCellsThereIsNoSceneAndTheLogSaysWhy)
{
    auto cell = cellInDataSetFrame(kA, kB, kC);
    {
        LogRecorder log;
        GridViewer& v = open({}, {cell.get()});
        EXPECT_TRUE(log.contains("no reflections given", KRV::Error));
        EXPECT_EQ(v.getNumberOfCells(), 0);
        EXPECT_EQ(v.getSceneGraph(), nullptr);
        v.setCurrentCell(0);
        EXPECT_EQ(v.getCurrentCell(), nullptr);
    }
    {
        LogRecorder log;
        GridViewer& v = open({P3{1, 2, 3}}, {});
        EXPECT_TRUE(log.contains("no cells given", KRV::Error));
        EXPECT_EQ(v.getSceneGraph(), nullptr);
        EXPECT_EQ(v.getCellDescription(0, false, -1), "");
    }
}

TEST_F(GridViewerTest, TheCellDescriptionNamesQualityLengthsAnglesCaseAndType)
{
    RegisteredDataSet dataSet(new ReflexVector(), 2.0e8f);
    auto cell = cellInDataSetFrame(P3{10, 0, 0}, P3{0, 20, 0}, P3{0, 0, 25}, LATTICE::aP, 2.5, 31);
    GridViewer& v = open({P3{0, 0, 0}}, {cell.get()});
    EXPECT_EQ(v.getCellDescription(0, false, dataSet.handle),
              "2.5.  a=10  b=20  c=25  alpha=90  beta=90  gamma=90  -  31  -  " + LatticeSymmetry::toStr(LATTICE::aP));
    const MRCDataHandler* registry = MRCDataHandler::getInstance();
    EXPECT_EQ(v.getCellDescription(0, true, dataSet.handle),
              "2.5.  a=" + numberToString(registry->convertPixelToAngstrom(dataSet.handle, 10.0)) +
                  "  b=" + numberToString(registry->convertPixelToAngstrom(dataSet.handle, 20.0)) +
                  "  c=" + numberToString(registry->convertPixelToAngstrom(dataSet.handle, 25.0)) +
                  "  alpha=90  beta=90  gamma=90  -  31  -  aP");
    EXPECT_EQ(v.getCellDescription(1, false, dataSet.handle), "");
    EXPECT_EQ(v.getCellDescription(-1, false, dataSet.handle), "");
}

// In Angstrom a line reads as the crystal's real cell: the edges and angles of the real cell whose
// dual is the reciprocal cell listed, not each reciprocal length turned into Angstrom on its own with
// the reciprocal angles kept (which reads an oblique cell wrong: mC 10.29 ... beta=81.60).
TEST_F(GridViewerTest, TheCellDescriptionInAngstromIsTheRealCell)
{
    const double pixelSize = 2.0e8;
    RegisteredDataSet dataSet(new ReflexVector(), float(pixelSize));
    const struct {
        const char* name;
        LATTICE::BravaisTypes type;
        double a, b, c, alpha, beta, gamma;
        const char* angstromLine;
    } cases[] = {
        {"mC", LATTICE::mC, 10.40, 6.91, 12.24, 90, 98.40, 90,
         "0.5.  a=10.4  b=6.91  c=12.24  alpha=90  beta=98.4  gamma=90  -  10  -  mC"},
        {"aP", LATTICE::aP, 5.1, 7.3, 9.2, 78, 104, 97,
         "0.5.  a=5.1  b=7.3  c=9.2  alpha=78  beta=104  gamma=97  -  10  -  aP"},
        {"oP", LATTICE::oP, 8, 12.5, 20, 90, 90, 90,
         "0.5.  a=8  b=12.5  c=20  alpha=90  beta=90  gamma=90  -  10  -  oP"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The reciprocal cell in pixels: the dual of the real cell, 1e10 / pixel size pixels per 1/Angstrom.
        double real[3][3], reciprocal[3][3];
        cellFromParameters(t.a, t.b, t.c, t.alpha, t.beta, t.gamma, real);
        dualRows(real, reciprocal);
        P3 v[3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                v[r][std::size_t(k)] = reciprocal[r][k] * 1e10 / pixelSize;
        auto cell = cellInDataSetFrame(v[0], v[1], v[2], t.type, 0.5, 10);
        cell->setPrimitiv(t.type == LATTICE::aP || t.type == LATTICE::oP);
        // A cell may carry another pixel size than its data set (one loaded from a file or found
        // on a binned copy); the pixels of the list are the data set's.
        cell->setPixelsize(3.0 * pixelSize);
        GridViewer& viewer = open({P3{0, 0, 0}}, {cell.get()});
        EXPECT_EQ(viewer.getCellDescription(0, true, dataSet.handle), t.angstromLine);
        // In pixels the line stays the reciprocal cell.
        EXPECT_EQ(viewer.getCellDescription(0, false, dataSet.handle),
                  "0.5.  a=" + numberToString(cell->getLengthOfA()) + "  b=" + numberToString(cell->getLengthOfB()) +
                      "  c=" + numberToString(cell->getLengthOfC()) + "  alpha=" + numberToString(cell->getAlpha()) +
                      "  beta=" + numberToString(cell->getBeta()) + "  gamma=" + numberToString(cell->getGamma()) +
                      "  -  10  -  " + LatticeSymmetry::toStr(t.type));
    }
}

// A data set's cell is reciprocal and carries the type of the lattice it spans itself: the line
// names the crystal's lattice, so that a face-centred crystal's cell is not listed as body-centred.
TEST_F(GridViewerTest, TheCellDescriptionNamesTheRealLatticesType)
{
    RegisteredDataSet dataSet(new ReflexVector(), 2.0e8f);
    const struct {
        LATTICE::BravaisTypes stored;
        bool realCell;
        const char* shown;
    } cases[] = {
        {LATTICE::oI, false, "oF"}, {LATTICE::oF, false, "oI"}, {LATTICE::cF, false, "cI"},
        {LATTICE::cI, false, "cF"}, {LATTICE::hR, false, "hR"}, {LATTICE::oC, false, "oC"},
        {LATTICE::oI, true, "oI"},  {LATTICE::cF, true, "cF"},
    };
    double a[3] = {10, 0, 0}, b[3] = {0, 20, 0}, c3[3] = {0, 0, 25};
    for (const auto& c : cases) {
        UnitCell cell(a, b, c3, 2.0e8, c.realCell, false, c.stored);
        GridViewer& v = open({P3{0, 0, 0}}, {&cell});
        const std::string line = v.getCellDescription(0, false, dataSet.handle);
        EXPECT_EQ(line.substr(line.rfind("  -  ") + 5), c.shown)
            << LatticeSymmetry::toStr(c.stored) << (c.realCell ? " real" : " reciprocal");
        EXPECT_EQ(cell.getBravaisType(), c.stored) << "the stored type stays";
    }
}

// The bucketed match against the plain scan of the rule: first lattice point in list order within 8.
TEST(GridViewerMatch, EqualsThePlainScanInListOrder)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-60.0, 60.0);
    std::uniform_int_distribution<int> lattice(-6, 6);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<FlaggedPoint> grid, reflections;
        // Lattice points on an 8-pixel mesh in shuffled order, so that neighbours and ties abound.
        for (int i = 0; i < 400; ++i)
            grid.push_back(FlaggedPoint{false, {8.0 * lattice(random), 8.0 * lattice(random), 4.0 * lattice(random)}});
        for (int i = 0; i < 300; ++i)
            reflections.push_back(FlaggedPoint{false, {coordinate(random), coordinate(random), coordinate(random)}});
        // Exactly 8 away, a NaN and a far-out point.
        reflections.push_back(FlaggedPoint{false, {grid[5].point[0] + 8.0, grid[5].point[1], grid[5].point[2]}});
        reflections.push_back(FlaggedPoint{false, {kGridNaN, 0.0, 0.0}});
        reflections.push_back(FlaggedPoint{false, {1e300, 0.0, 0.0}});
        grid.push_back(FlaggedPoint{false, {1e300, 0.0, 4.0}});

        const std::vector<long long> fast = firstLatticeMatches(reflections, grid);
        ASSERT_EQ(fast.size(), reflections.size());
        for (std::size_t i = 0; i < reflections.size(); ++i) {
            long long plain = -1;
            for (std::size_t j = 0; j < grid.size() && plain < 0; ++j) {
                const auto& r = reflections[i].point;
                const auto& g = grid[j].point;
                const double d = std::sqrt((r[0] - g[0]) * (r[0] - g[0]) + (r[1] - g[1]) * (r[1] - g[1]) +
                                           (r[2] - g[2]) * (r[2] - g[2]));
                if (d <= 8.0)
                    plain = static_cast<long long>(j);
            }
            ASSERT_EQ(fast[i], plain) << "trial " << trial << " reflection " << i;
        }
        EXPECT_EQ(fast[fast.size() - 1], static_cast<long long>(grid.size() - 1));
    }
}

// ---------------------------------------------------------------------------------------------
// The window

class GridViewerWindowTest : public ::testing::Test {
protected:
    static constexpr double kPixelSize = 2.0e8;
    void SetUp() override
    {
        initSoQtForTests();
        const HandMade made;
        dataSet = std::make_unique<RegisteredDataSet>(reflectionsAt(made.points), float(kPixelSize),
                                                      QStringLiteral("/data/run1.mrc"));
        hub = std::make_unique<UiInstanceHandler>(&main);
        main.hub = hub.get();
        // Given worst first: the window lists them by ascending quality index.
        cellsOwned.push_back(cellInDataSetFrame(P3{40, 4, 0}, kB, kC, LATTICE::aP, 7.0, 31));
        cellsOwned.push_back(cellInDataSetFrame(kA, kB, kC, LATTICE::mP, 0.5, 33));
        cellsOwned.push_back(cellInDataSetFrame(kA, P3{2, 50, 0}, kC, LATTICE::aP, 3.0, 31));
        for (auto& c : cellsOwned)
            cells.push_back(c.get());
    }
    void TearDown() override
    {
        window.reset();
        hub.reset();
        dataSet.reset();
    }
    GridViewerWidget& open()
    {
        window = std::make_unique<GridViewerWidget>(hub.get(), unsigned(dataSet->handle),
                                                    MRCDataHandler::getInstance()->getReflections(dataSet->handle),
                                                    kDimensions, &cells, nullptr);
        return *window;
    }
    QAction* action(const char* text) const
    {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == QString::fromLatin1(text))
                return a;
        return nullptr;
    }

    WorkspaceShellView main;
    std::unique_ptr<RegisteredDataSet> dataSet;
    std::unique_ptr<UiInstanceHandler> hub;
    std::vector<std::unique_ptr<UnitCell>> cellsOwned;
    std::vector<UnitCell*> cells;
    std::unique_ptr<GridViewerWidget> window;
};

TEST_F(GridViewerWindowTest, ListsTheCellsByAscendingQualityAndSortsTheCreatorsListToo)
{
    GridViewerWidget& w = open();
    EXPECT_EQ(cells, (std::vector<UnitCell*>{cellsOwned[1].get(), cellsOwned[2].get(), cellsOwned[0].get()}));
    ASSERT_EQ(w.cellList()->count(), 3);
    EXPECT_EQ(w.cellList()->currentIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.cellList()->itemText(i).toStdString(), w.viewer()->getCellDescription(i, false, dataSet->handle));
    EXPECT_EQ(w.cellList()->itemText(0).left(5), "0.5. ");
    // The best cell is the hand-made lattice: its classification is the hand-made one.
    EXPECT_EQ(pointFlagsOf(w.viewer()->reflectionPoints()), HandMade().good);
    EXPECT_EQ(w.labelField()->text(), "current cell:");
    EXPECT_FALSE(w.labelField()->isEnabled());
    // Not squeezed below a usable size, yet small enough, with a frame, to stand in the 454 pixels
    // beside its viewer on a 1366 x 768 screen.
    EXPECT_GE(w.minimumWidth(), 400);
    EXPECT_LE(w.minimumWidth(), 450);
    EXPECT_GE(w.minimumHeight(), 300);

    // Choosing in the list chooses in the viewer.
    w.cellList()->setCurrentIndex(2);
    EXPECT_EQ(w.viewer()->getCurrentCellIndex(), 2);
    EXPECT_FALSE(w.viewer()->reflectionPoints()[1].flag);
}

TEST_F(GridViewerWindowTest, MenusAndActionsStandAsTheUserFindsThem)
{
    GridViewerWidget& w = open();
    const QList<QAction*> top = w.menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "&File");
    EXPECT_EQ(top[1]->text(), "&View");
    EXPECT_EQ(top[2]->text(), "&Options");
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    };
    EXPECT_EQ(texts(top[0]->menu()), (QStringList{"save cell", "send cell"}));
    EXPECT_EQ(texts(top[1]->menu()), (QStringList{"cell", "reflections", "grid of cell", "&differences"}));
    EXPECT_EQ(texts(top[1]->menu()->actions()[3]->menu()),
              (QStringList{"good reflections", "wrong reflections", "missing reflections"}));
    EXPECT_EQ(texts(top[2]->menu()), (QStringList{"in angstrom"}));
    struct Row {
        const char* text;
        bool checked;
    };
    for (const Row row : {Row{"cell", true}, Row{"reflections", true}, Row{"grid of cell", true},
                          Row{"good reflections", false}, Row{"wrong reflections", false},
                          Row{"missing reflections", false}, Row{"chose cell", true}, Row{"in angstrom", false}}) {
        QAction* a = action(row.text);
        ASSERT_NE(a, nullptr) << row.text;
        EXPECT_TRUE(a->isCheckable()) << row.text;
        EXPECT_EQ(a->isChecked(), row.checked) << row.text;
    }
    // "chose cell" stands in no menu.
    EXPECT_TRUE(action("chose cell")->associatedWidgets().isEmpty());

    // The view actions switch the parts.
    action("wrong reflections")->trigger();
    EXPECT_GE(w.viewer()->differencesGroup()->findChild(w.viewer()->wrongPart()), 0);
    action("grid of cell")->trigger();
    EXPECT_LT(w.viewer()->rootNode()->findChild(w.viewer()->gridPart()), 0);
    action("grid of cell")->trigger();
    EXPECT_GE(w.viewer()->rootNode()->findChild(w.viewer()->gridPart()), 0);
}

TEST_F(GridViewerWindowTest, AngstromSwitchesTheTextsKeepsTheCellAndHidesTheDifferences)
{
    GridViewerWidget& w = open();
    w.cellList()->setCurrentIndex(1);
    action("good reflections")->trigger();
    ASSERT_EQ(w.viewer()->differencesGroup()->getNumChildren(), 1);
    action("in angstrom")->trigger();
    EXPECT_EQ(w.cellList()->currentIndex(), 1);
    EXPECT_EQ(w.viewer()->getCurrentCellIndex(), 1);
    EXPECT_EQ(w.cellList()->itemText(0).toStdString(), w.viewer()->getCellDescription(0, true, dataSet->handle));
    EXPECT_NE(w.cellList()->itemText(0).toStdString(), w.viewer()->getCellDescription(0, false, dataSet->handle));
    // Refilling the list chose the cell again: the differences are hidden, their action still checked.
    EXPECT_EQ(w.viewer()->differencesGroup()->getNumChildren(), 0);
    EXPECT_TRUE(action("good reflections")->isChecked());
    action("in angstrom")->trigger();
    EXPECT_EQ(w.cellList()->itemText(0).toStdString(), w.viewer()->getCellDescription(0, false, dataSet->handle));
}

TEST_F(GridViewerWindowTest, SavesTheCurrentCellInTheDataSetsFrame)
{
    ScratchDir scratch;
    GridViewerWidget& w = open();
    const std::string name = scratch.file("chosen.cell");
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(name));
        w.saveCell();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].filter, "cell file (*.cell)");
    }
    double a[3], b[3], c[3];
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, a, b, c, kPixelSize));
    EXPECT_EQ(baseOf(UnitCell(a, b, c, kPixelSize, false, true, LATTICE::aP)), baseOf(*cellsOwned[1]));

    // A name typed without a suffix gets the filter's.
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(scratch.file("typed")));
        w.saveCell();
    }
    EXPECT_TRUE(CellFileImportExport::loadCellFile(scratch.file("typed.cell"), a, b, c, kPixelSize));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("typed")));

    // Cancelled: nothing; a failed write: the error box.
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", "");
        w.saveCell();
    }
    {
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(scratch.file("no/such/folder/x.cell")))
            .expectMessage(QMessageBox::Critical, "ERROR");
        LogRecorder log;
        w.saveCell();
        ASSERT_EQ(prompts.messages(QMessageBox::Critical).size(), 1u);
        EXPECT_EQ(prompts.messages(QMessageBox::Critical)[0].text, "Save cell parameters failed.");
    }
}

TEST_F(GridViewerWindowTest, SendsTheCurrentCellAsTheDataSetsCellZeroInItsOwnFrame)
{
    GridViewerWidget& w = open();
    w.cellList()->setCurrentIndex(1);
    const Rows cellOneBefore = baseOf(*MRCDataHandler::getInstance()->getCell(dataSet->handle, 1));
    action("send cell")->trigger();
    const UnitCell* stored = MRCDataHandler::getInstance()->getCell(dataSet->handle, 0);
    ASSERT_NE(stored, nullptr);
    // The data set holds the cell with x and y exchanged against the reflections: a is (2, 20, 0).
    EXPECT_EQ(baseOf(*stored), (Rows{Vec{2, 20, 0}, Vec{50, 2, 0}, Vec{0, 0, 30}}));
    EXPECT_EQ(baseOf(*stored), baseOf(*cellsOwned[2]));
    EXPECT_FALSE(stored->isRealCell());
    EXPECT_TRUE(stored->isPrimitiv());
    EXPECT_EQ(baseOf(*MRCDataHandler::getInstance()->getCell(dataSet->handle, 1)), cellOneBefore);

    // A round trip: a viewer given the stored cell finds the same good reflections.
    std::vector<UnitCell*> again{const_cast<UnitCell*>(stored)};
    QWidget host;
    GridViewer second(MRCDataHandler::getInstance()->getReflections(dataSet->handle), &again, kDimensions, &host,
                      nullptr, true, SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    EXPECT_EQ(pointFlagsOf(second.reflectionPoints()), pointFlagsOf(w.viewer()->reflectionPoints()));
}

TEST_F(GridViewerWindowTest, ACentredCellIsSentWithItsLatticeTypeCaseAndQuality)
{
    // The conventional cell of a C-centred lattice: half its grid points are no lattice points.
    auto centred = std::make_unique<UnitCell>(
        CellFrame::cellFromDifferenceVectors(kA.data(), kB.data(), kC.data(), kPixelSize, false, false));
    centred->setBravaisType(LATTICE::oC);
    centred->setCellCase(13);
    centred->setQualityIndex(0.25);
    cells = {centred.get()};
    GridViewerWidget& w = open();
    action("send cell")->trigger();
    const UnitCell* stored = MRCDataHandler::getInstance()->getCell(dataSet->handle, 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(baseOf(*stored), baseOf(*centred));
    EXPECT_FALSE(stored->isRealCell());
    EXPECT_FALSE(stored->isPrimitiv());
    EXPECT_EQ(stored->getBravaisType(), LATTICE::oC);
    EXPECT_EQ(stored->getCellCase(), 13);
    EXPECT_DOUBLE_EQ(stored->getQualityIndex(), 0.25);

    // The data set's lattice grid of the stored cell is the one the window showed.
    std::vector<UnitCell*> again{const_cast<UnitCell*>(stored)};
    QWidget host;
    GridViewer second(MRCDataHandler::getInstance()->getReflections(dataSet->handle), &again, kDimensions, &host,
                      nullptr, true, SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    EXPECT_EQ(pointFlagsOf(second.reflectionPoints()), pointFlagsOf(w.viewer()->reflectionPoints()));
}

TEST_F(GridViewerWindowTest, WithoutCellsTheListIsEmptyAndSaveAndSendDoNothing)
{
    cells.clear();
    LogRecorder log;
    GridViewerWidget& w = open();
    EXPECT_TRUE(log.contains("no cells given", KRV::Error));
    EXPECT_EQ(w.cellList()->count(), 0);
    const Rows before = baseOf(*MRCDataHandler::getInstance()->getCell(dataSet->handle, 0));
    ScriptedPrompts prompts; // any prompt would fail the test
    w.saveCell();
    w.sendCell();
    EXPECT_EQ(baseOf(*MRCDataHandler::getInstance()->getCell(dataSet->handle, 0)), before);
}

} // namespace
