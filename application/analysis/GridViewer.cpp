/*
 * Shows found reflections against the lattice of one of several candidate cells in a 3D viewer.
 * The constructor copies the cells and shifts the reflections to the middle of the volume;
 * classifyReflections then spans the current cell's lattice over them and flags which reflections
 * and lattice points meet, and rebuildScene turns those flags into coloured point sets. Choosing
 * another cell repeats these two steps in that order, since the scene is drawn from the flags. The
 * show and hide methods only attach or detach ready-made parts, which the viewer keeps alive with
 * references of its own.
 */
#include "analysis/GridViewer.h"

#include <Inventor/SbVec3d.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>

#include "analysis/LineSegment.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/MRCDataHandler.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// The dual basis of the rows of v (row k is v_k* with v_j . v_k* = 1 for j = k, else 0); false for
// a cell whose volume is not above 1e-9 of the cube of its longest vector (flat or broken).
bool dualBasis(const double v[3][3], double dual[3][3])
{
    // Each cross product is perpendicular to two of the vectors, and dividing by the volume makes
    // its product with the third 1. For edges 2, 4 and 5 along x, y and z, dual[0] starts as (20,
    // 0, 0), the volume is 40 and a* becomes (0.5, 0, 0).
    BasicMath::Cross(v[1], v[2], dual[0]);
    BasicMath::Cross(v[2], v[0], dual[1]);
    BasicMath::Cross(v[0], v[1], dual[2]);
    const double volume = v[0][0] * dual[0][0] + v[0][1] * dual[0][1] + v[0][2] * dual[0][2];
    double longest = 0.0;
    for (int k = 0; k < 3; ++k)
        longest = std::max(longest, std::sqrt(v[k][0] * v[k][0] + v[k][1] * v[k][1] + v[k][2] * v[k][2]));
    constexpr double kFlatRelative = 1e-9;
    // The negated > also turns away a zero cell, where both sides are 0. A left-handed cell passes
    // thanks to fabs, and the signed division below keeps its dual right. On false, dual holds
    // undivided products and must not be used.
    if (!std::isfinite(volume) || !(std::fabs(volume) > kFlatRelative * longest * longest * longest))
        return false;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            dual[k][i] /= volume;
    return true;
}

void logGridViewer(const std::string& text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

// To be called only from inside a catch block: the bare throw passes on the exception being
// handled, and with none it ends the program.
[[noreturn]] void rethrowOutOfMemory()
{
    logGridViewer("Could not allocate enough memory.", KRV::Error, KRV::Information);
    throw;
}

SoBaseColor* colour(float r, float g, float b)
{
    auto* node = new SoBaseColor;
    node->rgb.setValue(r, g, b);
    return node;
}

double distance(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Buckets as wide as the match distance: every lattice point within it of a reflection lies in
// the 3 x 3 x 3 buckets around the reflection's own.
struct BucketKey {
    std::int64_t x, y, z;
    bool operator==(const BucketKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct BucketHash {
    std::size_t operator()(const BucketKey& k) const
    {
        std::size_t h = std::hash<std::int64_t>()(k.x);
        h = h * 1000003u ^ std::hash<std::int64_t>()(k.y);
        return h * 1000003u ^ std::hash<std::int64_t>()(k.z);
    }
};
// Coordinates beyond this many buckets from the origin (and NaN) are not bucketed but scanned.
constexpr double kLargestBucket = 1e15;

bool bucketOf(const std::array<double, 3>& p, BucketKey& key)
{
    std::int64_t k[3];
    for (int i = 0; i < 3; ++i) {
        // floor, not truncation, keeps the buckets equally wide: half a match distance to either
        // side of zero gives 0 and -1, whereas truncation would put both into 0.
        const double b = std::floor(p[std::size_t(i)] / GridViewer::kMatchDistance);
        // The bound keeps the cast to int64 defined and leaves room for the +1 and -1 of the
        // neighbour search. NaN fails the comparison as well.
        if (!(std::fabs(b) < kLargestBucket))
            return false;
        k[i] = std::int64_t(b);
    }
    key = {k[0], k[1], k[2]};
    return true;
}

}  // namespace

// For each reflection, the smallest index of a lattice point within the match distance, or -1. It
// is the first in list order, not the nearest: with points 3 and 7 both in reach, 3 is returned
// even if 7 is closer. Several reflections may get the same point.
std::vector<long long> firstLatticeMatches(const std::vector<FlaggedPoint>& reflections,
                                           const std::vector<FlaggedPoint>& lattice)
{
    std::unordered_map<BucketKey, std::vector<long long>, BucketHash> buckets;
    std::vector<long long> unbucketed;
    for (std::size_t j = 0; j < lattice.size(); ++j) {
        BucketKey key{};
        if (bucketOf(lattice[j].point, key))
            buckets[key].push_back(static_cast<long long>(j));
        else
            unbucketed.push_back(static_cast<long long>(j));
    }
    std::vector<long long> matches(reflections.size(), -1);
    for (std::size_t i = 0; i < reflections.size(); ++i) {
        const std::array<double, 3>& r = reflections[i].point;
        long long first = -1;
        // The index is compared first, so that a point that could not replace the present match
        // costs no distance. A distance of NaN fails the <= and so gives no match.
        auto consider = [&](long long j) {
            if ((first < 0 || j < first) && distance(r, lattice[std::size_t(j)].point) <= GridViewer::kMatchDistance)
                first = j;
        };
        BucketKey key{};
        if (bucketOf(r, key)) {
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        const auto found = buckets.find(BucketKey{key.x + dx, key.y + dy, key.z + dz});
                        if (found == buckets.end())
                            continue;
                        // Ascending within the bucket: nothing after the first match can come first.
                        for (long long j : found->second) {
                            if (first >= 0 && j > first)
                                break;
                            consider(j);
                        }
                    }
            // A reflection just inside the bucket limit can still have a lattice point just
            // outside it in reach, so those points are tried too.
            for (long long j : unbucketed)
                consider(j);
        } else {
            // Not finite or too far out for a bucket: the plain scan.
            for (std::size_t j = 0; j < lattice.size(); ++j)
                consider(static_cast<long long>(j));
        }
        matches[i] = first;
    }
    return matches;
}

GridViewer::GridViewer(ReflexVector* reflexes, std::vector<UnitCell*>* candidateCells, int* dimensions,
                       QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                       SoQtViewer::Type type)
    : SoQtExaminerViewer(parent, name, embed, flag, type)
{
    logGridViewer(">> constructor GridViewer", KRV::Debug, KRV::ObjectControl);
    // Comes before the early returns, so that the show and hide methods find real nodes even when
    // there is nothing to draw.
    createNodes();
    if (!reflexes || reflexes->empty()) {
        logGridViewer("no reflections given", KRV::Error, KRV::Information);
        return;
    }
    const int d[3] = {dimensions ? dimensions[0] : 0, dimensions ? dimensions[1] : 0, dimensions ? dimensions[2] : 0};
    reflections.reserve(reflexes->size());
    for (const Reflex* reflex : *reflexes) {
        // A list may hold null places; they are no reflection.
        if (!reflex)
            continue;
        FlaggedPoint p;
        // Moves the origin to the middle of the volume, where the lattice has its own. The halving
        // is in whole numbers: a side of 256 takes off 128, a side of 255 takes off 127. Without
        // dimensions nothing is shifted.
        for (int k = 0; k < 3; ++k)
            p.point[std::size_t(k)] = reflex->getCenter(k) - d[k] / 2;
        reflections.push_back(p);
    }
    if (!candidateCells || candidateCells->empty()) {
        logGridViewer("no cells given", KRV::Error, KRV::Information);
        return;
    }
    // The viewer owns its copies. Null places are dropped, which shifts the indices: from a list
    // of A, null, B the cell B gets index 1.
    for (UnitCell* cell : *candidateCells)
        if (cell)
            cells.push_back(std::make_unique<UnitCell>(cell));
    if (cells.empty()) {
        logGridViewer("no cells given", KRV::Error, KRV::Information);
        return;
    }
    currentCell = 0;
    classifyReflections();
    initScene();
    toggleCameraType();
    setSceneGraph(root);
    logGridViewer("<< constructor GridViewer", KRV::Debug, KRV::ObjectControl);
}

GridViewer::~GridViewer()
{
    // The base releases the scene graph it was given; these references are the viewer's own.
    for (SoSeparator* node : {root, cellNode, reflectionsNode, gridNode, differencesNode, goodNode, wrongNode,
                              missingNode})
        if (node)
            node->unref();
    logGridViewer("<< destructor GridViewer", KRV::Debug, KRV::ObjectControl);
}

void GridViewer::createNodes()
{
    try {
        // The reference held here keeps a part alive while it is hidden; without it, removing the
        // part from its parent would delete it along with its contents.
        for (SoSeparator** node : {&root, &cellNode, &reflectionsNode, &gridNode, &differencesNode, &goodNode,
                                   &wrongNode, &missingNode}) {
            *node = new SoSeparator;
            (*node)->ref();
        }
    } catch (const std::bad_alloc&) {
        rethrowOutOfMemory();
    }
}

UnitCell* GridViewer::getCurrentCell() const
{
    return currentCell >= 0 && currentCell < int(cells.size()) ? cells[std::size_t(currentCell)].get() : nullptr;
}

void GridViewer::setCurrentCell(int index)
{
    // An index out of range keeps the present cell, which is then classified and drawn again.
    if (index >= 0 && index < int(cells.size()))
        currentCell = index;
    if (!getCurrentCell())
        return;
    classifyReflections();
    rebuildScene();
}

void GridViewer::classifyReflections()
{
    const UnitCell* cell = getCurrentCell();
    if (!cell)
        return;
    double v[3][3];
    cell->getBase(v[0], v[1], v[2]);
    CellFrame::exchangeXY(v[0], v[1], v[2]);

    // n_v: the largest index along v that a reflection needs, halves rounded up. The index of r
    // along a is r . a*, with a* = (b x c) / (a . (b x c)) of the dual basis. The projection
    // |r . a| / |a|^2 falls short of it for oblique cells (with 60 and 120 degree angles a point
    // six steps out projects to three), leaving rim reflections without their lattice points.
    double extent[3] = {0.0, 0.0, 0.0};
    double dual[3][3];
    const bool spans = dualBasis(v, dual);
    for (int axis = 0; axis < 3; ++axis) {
        const double origin[3] = {0.0, 0.0, 0.0};
        Line<double> line(origin, v[axis], 3);
        const double length = Point<double>(v[axis], 3).getLength();
        // A zero or broken base vector spans nothing: no lattice points along it.
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        for (const FlaggedPoint& r : reflections) {
            double index;
            if (spans) {
                index = std::fabs(r.point[0] * dual[axis][0] + r.point[1] * dual[axis][1] +
                                  r.point[2] * dual[axis][2]);
            } else {
                // A flat cell has no dual basis; its lattice reaches along each vector as far as the
                // reflections' projections do.
                Point<double> p(r.point.data(), 3);
                std::unique_ptr<Point<double>> foot(line.getFootOfAPerpendicular(&p));
                if (!foot)
                    continue;
                // The foot is the reflection's projection onto the line along the vector, so a
                // foot 30 from the origin on a vector of length 10 gives index 3.
                index = foot->getLength() / length;
            }
            // 2.4 gives 2 and 2.5 gives 3. A NaN index fails the comparison below and leaves the
            // extent as it was.
            const double n = std::trunc(index + 0.5);
            if (n > extent[axis])
                extent[axis] = n;
        }
    }
    lattice.clear();
    // Indices run from -n to n along each vector, so extents 10, 10 and 5 give 21 * 21 * 11 = 4851
    // points. Counted in double, since a product of int could overflow; an infinite count fails
    // the test too, and the lattice then stays empty.
    const double count = (2 * extent[0] + 1) * (2 * extent[1] + 1) * (2 * extent[2] + 1);
    if (!(count <= double(kMaximumLatticePoints))) {
        logGridViewer("The lattice of the cell over the reflections would hold " + numberToString(count) +
                " points, more than " + numberToString(kMaximumLatticePoints) +
                "; it is not built and every reflection counts as wrong.",
            KRV::Error, KRV::Information);
    } else {
        int n[3] = {int(extent[0]), int(extent[1]), int(extent[2])};
        // getGrid hands over arrays that belong to this method from then on; each is copied and
        // deleted in turn.
        std::vector<double*> points;
        cell->getGrid(n, &points);
        lattice.reserve(points.size());
        for (double* p : points) {
            FlaggedPoint g;
            std::copy(p, p + 3, g.point.begin());
            lattice.push_back(g);
            delete[] p;
        }
    }

    for (FlaggedPoint& g : lattice)
        g.flag = false;
    const std::vector<long long> matches = firstLatticeMatches(reflections, lattice);
    // A reflection with a match is good, one without is wrong. Lattice points that were no
    // reflection's first match keep a clear flag and are drawn as missing.
    for (std::size_t i = 0; i < reflections.size(); ++i) {
        reflections[i].flag = matches[i] >= 0;
        if (matches[i] >= 0)
            lattice[std::size_t(matches[i])].flag = true;
    }
}

void GridViewer::initScene()
{
    // Filled once only: the reflections stay the same for every cell, and this set ignores the
    // flags, so rebuildScene leaves it alone.
    if (SoSeparator* all = makePointSet(reflections, Selection::All, colour(1, 0, 0), 2.0f))
        reflectionsNode->addChild(all);
    root->addChild(reflectionsNode);
    root->addChild(cellNode);
    root->addChild(gridNode);
    root->addChild(differencesNode);
    rebuildScene();
}

void GridViewer::rebuildScene()
{
    // Emptying differencesNode also takes the good, wrong and missing parts out of view; they are
    // filled again below but come back only through their show methods.
    for (SoSeparator* part : {cellNode, gridNode, differencesNode, goodNode, wrongNode, missingNode})
        part->removeAllChildren();
    const UnitCell* cell = getCurrentCell();
    if (!cell)
        return;
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    CellFrame::exchangeXY(a, b, c);
    cellNode->addChild(makeBaseVectors(a, b, c));
    auto addTo = [](SoSeparator* part, SoSeparator* contents) {
        if (contents)
            part->addChild(contents);
    };
    addTo(gridNode, makePointSet(lattice, Selection::All, colour(0, 1, 0), 2.0f));
    addTo(goodNode, makePointSet(reflections, Selection::FlagSet, colour(0, 1, 0), 2.0f));
    addTo(wrongNode, makePointSet(reflections, Selection::FlagClear, colour(1, 0, 0), 2.0f));
    addTo(missingNode, makePointSet(lattice, Selection::FlagClear, colour(0, 0, 1), 2.0f));
}

// Null when there are no points at all, but a group with an empty set when there are points and
// none is selected. The caller gets the group with no reference held and has to add it to a parent
// or reference it.
SoSeparator* GridViewer::makePointSet(const std::vector<FlaggedPoint>& points, Selection selection, SoNode* colourNode,
                                      float pointSize)
{
    // Held so that a colour node that ends up in no separator is released.
    if (colourNode)
        colourNode->ref();
    SoSeparator* group = nullptr;
    try {
        if (!points.empty()) {
            group = new SoSeparator;
            group->ref();
            if (colourNode)
                group->addChild(colourNode);
            auto* coordinates = new SoCoordinate3;
            group->addChild(coordinates);
            std::vector<SbVec3f> selected;
            selected.reserve(points.size());
            for (const FlaggedPoint& p : points) {
                if (selection == Selection::FlagSet && !p.flag)
                    continue;
                if (selection == Selection::FlagClear && p.flag)
                    continue;
                selected.emplace_back(float(p.point[0]), float(p.point[1]), float(p.point[2]));
            }
            // A new SoCoordinate3 already holds the point (0, 0, 0); without clearing it, an empty
            // selection would draw a dot at the origin.
            coordinates->point.setNum(0);
            if (!selected.empty())
                coordinates->point.setValues(0, int(selected.size()), selected.data());
            auto* style = new SoDrawStyle;
            group->addChild(style);
            style->pointSize.setValue(pointSize);
            group->addChild(new SoPointSet);
        }
    } catch (const std::bad_alloc&) {
        if (group)
            group->unref();
        if (colourNode)
            colourNode->unref();
        rethrowOutOfMemory();
    }
    if (colourNode)
        colourNode->unref();
    // Gives up the reference that protected the group while it was built, without deleting it; a
    // plain unref would destroy it when the count reaches zero.
    if (group)
        group->unrefNoDelete();
    return group;
}

SoSeparator* GridViewer::makeBaseVectors(const double* a, const double* b, const double* c)
{
    SoSeparator* group = nullptr;
    try {
        group = new SoSeparator;
        group->ref();
        const SbVec3d origin(0.0, 0.0, 0.0);
        group->addChild(makeLineSegment(origin, SbVec3d(a[0], a[1], a[2]), colour(1, 0, 0)));
        group->addChild(makeLineSegment(origin, SbVec3d(b[0], b[1], b[2]), colour(0, 1, 0)));
        group->addChild(makeLineSegment(origin, SbVec3d(c[0], c[1], c[2]), colour(0, 0, 1)));
    } catch (const std::bad_alloc&) {
        if (group)
            group->unref();
        rethrowOutOfMemory();
    }
    group->unrefNoDelete();
    return group;
}

void GridViewer::showPart(SoSeparator* parent, SoSeparator* part)
{
    // Adding a part twice would draw it twice, and one later hide would remove just one of them.
    if (parent->findChild(part) < 0)
        parent->addChild(part);
}

void GridViewer::hidePart(SoSeparator* parent, SoSeparator* part)
{
    const int at = parent->findChild(part);
    if (at >= 0)
        parent->removeChild(at);
}

void GridViewer::showCell() { showPart(root, cellNode); }
void GridViewer::hideCell() { hidePart(root, cellNode); }
void GridViewer::showReflections() { showPart(root, reflectionsNode); }
void GridViewer::hideReflections() { hidePart(root, reflectionsNode); }
void GridViewer::showGridOfCell() { showPart(root, gridNode); }
void GridViewer::hideGridOfCell() { hidePart(root, gridNode); }
// The parts of the comparison hang under differencesNode and not under root, which is why
// rebuildScene can take all three out at once.
void GridViewer::showGoodReflections() { showPart(differencesNode, goodNode); }
void GridViewer::hideGoodReflections() { hidePart(differencesNode, goodNode); }
void GridViewer::showWrongReflections() { showPart(differencesNode, wrongNode); }
void GridViewer::hideWrongReflections() { hidePart(differencesNode, wrongNode); }
void GridViewer::showMissingReflections() { showPart(differencesNode, missingNode); }
void GridViewer::hideMissingReflections() { hidePart(differencesNode, missingNode); }

std::string GridViewer::getCellDescription(int index, bool angstrom, int handle) const
{
    if (index < 0 || index >= int(cells.size()))
        return std::string();
    const UnitCell& cell = *cells[std::size_t(index)];
    // In Angstrom the line is the real cell: the dual of the reciprocal base, with the data set's pixel
    // size. A reciprocal length turned into Angstrom on its own is no edge of the real cell, and the
    // reciprocal angles are not its angles, unless all three are right angles.
    std::unique_ptr<UnitCell> real;
    if (angstrom && !cell.isRealCell()) {
        // Works on a copy, so the stored cell keeps its own pixel size.
        UnitCell reciprocal(cell);
        reciprocal.setPixelsize(MRCDataHandler::getInstance()->getPixelSize(handle));
        real.reset(reciprocal.getReciprocalCell());
    }
    const UnitCell& shown = real ? *real : cell;
    // Quality index, case and lattice type come from the stored cell, while lengths and angles
    // come from the cell chosen above.
    return numberToString<double>(cell.getQualityIndex()) + ".  a=" + numberToString<double>(shown.getLengthOfA()) +
           "  b=" + numberToString<double>(shown.getLengthOfB()) + "  c=" + numberToString<double>(shown.getLengthOfC()) +
           "  alpha=" + numberToString<double>(shown.getAlpha()) + "  beta=" + numberToString<double>(shown.getBeta()) +
           "  gamma=" + numberToString<double>(shown.getGamma()) + "  -  " + numberToString<int>(cell.getCellCase()) +
           "  -  " + LatticeSymmetry::toStr(cell.realLatticeType());
}
