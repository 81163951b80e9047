/*
 * Draws clusters and noise of a difference vector space as an Open Inventor scene and lets the
 * user pick centres to measure, to add further centres and to set or find a cell. The ids in
 * m_centres link a picked sphere to its centre: from 1 up for the clusters and the origin centre,
 * from -1 down for added ones. Selection callbacks fill m_selectedIds, and the edit methods read
 * those ids in pick order, mostly relative to m_origin. A changed cell or origin is followed by
 * redrawCell. Large point clouds join the scene in batches, each after a drawn frame.
 */
#include "analysis/DiffVectorViewer.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <Inventor/SbColor.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <string>

#include "analysis/LineSegment.h"
#include "analysis/SpaceTab.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/MRCDataHandler.h"
#include "tyxcore/datamodel/TyxPoint.h"

SoSphere2::~SoSphere2() = default;

namespace {

void log(const std::string& text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

void reportOutOfMemory()
{
    log("Could not allocate enough memory.", KRV::Error, KRV::Information);
}

// Runs a step that builds nodes or lists; memory exhaustion is logged and passed on.
template <typename Step>
auto logOutOfMemory(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        // Guarded steps may be nested, and each level logs on the way out, so one failure can
        // appear in the log more than once.
        reportOutOfMemory();
        throw;
    }
}

// Reads three coordinates, so the point must have at least that many; the scene holds them in
// single precision.
SbVec3f toVec3f(const Point<double>& p)
{
    return SbVec3f(float(p.getData(0)), float(p.getData(1)), float(p.getData(2)));
}

// A Coin node starts with a reference count of zero and is deleted when its last reference goes.
// The reference taken here belongs to the caller, who must give it back with unref.
SoSeparator* newReferenced()
{
    auto* node = new SoSeparator;
    node->ref();
    return node;
}

// Adds the node as the last child unless it is a child already.
void attach(SoGroup* parent, SoNode* node)
{
    if (node && parent->findChild(node) < 0)
        parent->addChild(node);
}

// Removing drops the parent's reference, so a node that is to be shown again needs one held
// elsewhere. A null node or one that is not a child is ignored.
void detach(SoGroup* parent, SoNode* node)
{
    const int index = node ? parent->findChild(node) : -1;
    if (index >= 0)
        parent->removeChild(index);
}

// Translated through the window's context; the text may hold Latin-1 bytes (the degree sign).
QString windowText(const std::string& latin1)
{
    return QCoreApplication::translate("DiffVectorViewerWidget",
                                       QString::fromLatin1(latin1.c_str(), int(latin1.size())).toUtf8().constData());
}

// A cell's six numbers are wider than the fixed 380-pixel line, and the line is disabled, so the
// user cannot scroll it: it shows its start (what the numbers are) and holds the whole text in its
// tooltip.
void setLine(QLineEdit* line, const QString& text)
{
    if (!line)
        return;
    line->setText(text);
    line->setCursorPosition(0);
    line->setToolTip(text);
}

const float kClusterColours[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},   {0, 1, 1},
                                     {1, 0, 1}, {1, 1, 0}, {1, 0.5f, 0}, {1, 0, 0.5f}};

// Builds one cloud with a single colour. The order of the children matters twice: Coin applies
// colour, coordinates and style to the point set that follows them, and cloudSize looks for the
// coordinates at index 1.
SoSeparator* pointCloud(const float* rgb, const std::vector<SbVec3f>& points)
{
    auto* cloud = new SoSeparator;
    // Coin's automatic cache would compile the points into a display list at a later frame, which
    // costs as much as their first draw; drawn from their buffer they cost no more without it.
    cloud->renderCaching = SoSeparator::OFF;
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(rgb[0], rgb[1], rgb[2]);
    cloud->addChild(colour);
    auto* coordinates = new SoCoordinate3;
    coordinates->point.setValues(0, int(points.size()), points.data());
    cloud->addChild(coordinates);
    auto* style = new SoDrawStyle;
    style->pointSize.setValue(2.0f);
    cloud->addChild(style);
    cloud->addChild(new SoPointSet);
    return cloud;
}

// The points of a cloud made by pointCloud.
long long cloudSize(SoSeparator* cloud)
{
    auto* coordinates = cloud->getNumChildren() > 1 ? dynamic_cast<SoCoordinate3*>(cloud->getChild(1)) : nullptr;
    return coordinates ? coordinates->point.getNum() : 0;
}

// The sphere carries the centre's id, which is how a pick finds its way back to the entry in
// m_centres. The separator keeps the translation from moving the spheres after it.
SoSeparator* sphereAt(const ClusterPoint<double>& centre)
{
    auto* place = new SoSeparator;
    auto* translation = new SoTranslation;
    translation->translation.setValue(toVec3f(centre));
    place->addChild(translation);
    place->addChild(new SoSphere2(centre.getClusterID()));
    return place;
}

bool sameId(int a, int b) { return a == b; }

}  // namespace

// ---- scene builder ----

void DiffVectorSceneBuilder::addClusterPoints(SoSeparator* group, const std::vector<Cluster<Point<double>>*>& list) const
{
    logOutOfMemory([&] {
        // Counting starts at 1, so the first cluster takes colour 1 (green), the eighth colour 0
        // (red), and the ninth is green again. A null cluster still adds a cloud, so the children
        // keep the places of the list.
        for (std::size_t k = 1; k <= list.size(); ++k) {
            const Cluster<Point<double>>* cluster = list[k - 1];
            std::vector<SbVec3f> points;
            const int n = cluster ? cluster->getNumberOfPoints() : 0;
            points.reserve(std::size_t(std::max(n, 0)));
            for (int i = 0; i < n; ++i)
                points.push_back(toVec3f(*cluster->getPointAt(i)));
            group->addChild(pointCloud(kClusterColours[k % 8], points));
        }
    });
}

void DiffVectorSceneBuilder::addNoisePoints(SoSeparator* group, const std::vector<ClusterPoint<double>*>& list) const
{
    logOutOfMemory([&] {
        std::vector<SbVec3f> points;
        points.reserve(list.size());
        for (const ClusterPoint<double>* p : list)
            if (p)
                points.push_back(toVec3f(*p));
        // All noise goes into a single cloud, which therefore joins the scene in one piece however
        // many points it has.
        static const float grey[3] = {0.2f, 0.2f, 0.2f};
        group->addChild(pointCloud(grey, points));
    });
}

void DiffVectorSceneBuilder::addCentres(SoSeparator* group, const std::vector<ClusterPoint<double>*>& centres) const
{
    logOutOfMemory([&] {
        // The material stands before the spheres and so colours every one of them; it need not be
        // repeated for each centre.
        auto* red = new SoMaterial;
        red->diffuseColor.setValue(1, 0, 0);
        group->addChild(red);
        for (const ClusterPoint<double>* centre : centres)
            group->addChild(sphereAt(*centre));
    });
}

// Returns a separator nobody holds a reference to yet, so the caller must add it to a group or
// reference it. A missing vector or origin gives null instead of a partial drawing.
SoSeparator* DiffVectorSceneBuilder::cellAxes(const double* a, const double* b, const double* c,
                                              const double* origin) const
{
    if (!a || !b || !c || !origin)
        return nullptr;
    return logOutOfMemory([&] {
        auto* axes = new SoSeparator;
        // The marker has its own separator, so that neither its white material nor its scale of
        // 0.3 reaches the axes that follow.
        auto* marker = new SoSeparator;
        auto* white = new SoMaterial;
        white->diffuseColor.setValue(1, 1, 1);
        marker->addChild(white);
        auto* scale = new SoScale;
        scale->scaleFactor.setValue(0.3f, 0.3f, 0.3f);
        marker->addChild(scale);
        marker->addChild(new SoSphere);
        axes->addChild(marker);
        auto* blue = new SoMaterial;
        blue->diffuseColor.setValue(0, 0, 1);
        axes->addChild(blue);
        const SbVec3d o(origin[0], origin[1], origin[2]);
        const double* vectors[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            auto* colour = new SoBaseColor;
            // The first vector is drawn red, the second green and the third blue. Each segment
            // runs from the origin to origin plus vector.
            colour->rgb.setValue(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
            const double* v = vectors[i];
            axes->addChild(makeLineSegment(o, o + SbVec3d(v[0], v[1], v[2]), colour));
        }
        return axes;
    });
}

// An added centre is green and nine tenths transparent, which sets it apart from the red cluster
// centres. It uses the same sphere type with the centre's id, so it is picked and measured like
// any other.
SoSeparator* DiffVectorSceneBuilder::additionalCentre(const ClusterPoint<double>& centre) const
{
    return logOutOfMemory([&] {
        auto* sphere = new SoSeparator;
        auto* green = new SoMaterial;
        green->diffuseColor.setValue(0, 1, 0);
        green->transparency.setValue(0.9f);
        sphere->addChild(green);
        auto* translation = new SoTranslation;
        translation->translation.setValue(toVec3f(centre));
        sphere->addChild(translation);
        sphere->addChild(new SoSphere2(centre.getClusterID()));
        return sphere;
    });
}

// ---- viewer ----

DiffVectorViewerDetail::RenderActionHolder::RenderActionHolder() : renderAction(nullptr) {}

// The pointer stays null until the viewer's constructor has made the action, and deleting null
// does nothing.
DiffVectorViewerDetail::RenderActionHolder::~RenderActionHolder() { delete renderAction; }

DiffVectorViewer::DiffVectorViewer(ClusterList* clusterList, NoisePointList* noiseList, UnitCell* cell,
                                   QWidget* parentWidget, const char* name, bool embed,
                                   SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type)
    : SoQtExaminerViewer(parentWidget, name, embed, flag, type),
      parent(parentWidget),
      root(nullptr),
      clusterPoints(nullptr),
      noisePoints(nullptr),
      selection(nullptr),
      centresNode(nullptr),
      additionalClusters(nullptr),
      cellNode(nullptr),
      fittedLinesNode(nullptr),
      clusters(clusterList),
      noise(noiseList)
{
    log(">> constructor DiffVectorViewer", KRV::Debug, KRV::ObjectControl);
    logOutOfMemory([&] {
        sceneBuilder = std::make_unique<DiffVectorSceneBuilder>();
        // The viewer holds its own reference to each group. Hiding a group takes it out of its
        // parent, and without this reference it would be deleted then and could not be shown
        // again.
        root = newReferenced();
        clusterPoints = newReferenced();
        noisePoints = newReferenced();
        selection = new SoSelection;
        selection->ref();
        centresNode = newReferenced();
        additionalClusters = newReferenced();
        cellNode = newReferenced();
        fittedLinesNode = newReferenced();
        // They change while the clouds join; a cache of them would compile every point at once.
        for (SoSeparator* changing : {root, clusterPoints, noisePoints})
            changing->renderCaching = SoSeparator::OFF;
        setTitle("Difference Vector Space Viewer");

        // The reference point for vectors, cell axes and edits. It is separate from the origin
        // centre put into m_centres below: moving m_origin leaves that centre where it is.
        m_origin = std::make_unique<ClusterPoint<double>>(nullptr, 3, -1);
        const std::size_t n = clusters ? clusters->size() : 0;
        m_centres.reserve(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            double centre[3] = {0, 0, 0};
            if (Cluster<Point<double>>* cluster = (*clusters)[i])
                for (int k = 0; k < 3; ++k)
                    centre[k] = cluster->getDimension() > k ? cluster->getCenterOfGrafity(k) : 0.0;
            // Ids follow the place in the list, null clusters included, and those get a centre at
            // zero. With three clusters the ids are 1, 2 and 3.
            m_centres.push_back(new ClusterPoint<double>(centre, 3, short(i + 1)));
        }
        // The coordinate origin is a centre as well, so that it can be picked; with three clusters
        // its id is 4. It counts as no additional centre because its id is positive.
        m_centres.push_back(new ClusterPoint<double>(nullptr, 3, short(n + 1)));
        m_additionalCounter = 0;

        // A private copy, so edits in this viewer do not touch the caller's cell. The cell passed
        // in must not be null, and the copy must exist before showCellInfo and redrawCellAxesOnly
        // use it.
        m_currentCell = std::make_unique<UnitCell>(*cell);
        showCellInfo(unsigned(hostHandle()), hostPixelUnits());

        if (clusters && !clusters->empty())
            sceneBuilder->addClusterPoints(clusterPoints, *clusters);
        if (noise && !noise->empty())
            sceneBuilder->addNoisePoints(noisePoints, *noise);
        if (clusters && !clusters->empty())
            sceneBuilder->addCentres(centresNode, m_centres);
        // With this policy a plain click replaces the selection and a click with Shift held adds
        // or removes one item, which is how two or three centres get selected.
        selection->policy = SoSelection::SHIFT;
        selection->addSelectionCallback(&DiffVectorViewer::clusterSelectedCallback, this);
        selection->addDeselectionCallback(&DiffVectorViewer::clusterDeselectedCallback, this);
        // Only the two groups of centres lie below the selection node. Points, axes and fitted
        // lines hang on the root beside it and so are never selected.
        selection->addChild(centresNode);
        selection->addChild(additionalClusters);
        redrawCellAxesOnly();
        root->addChild(clusterPoints);
        root->addChild(noisePoints);
        root->addChild(selection);
        root->addChild(cellNode);
        root->addChild(fittedLinesNode);

        toggleCameraType();
        // The new camera views the whole scene before the clouds of later frames leave it.
        setSceneGraph(root);
        holdBackClouds();
        blackBackground = true;
        renderAction = new SoBoxHighlightRenderAction(getViewportRegion());
        setGLRenderAction(renderAction);
    });
    log("<< constructor DiffVectorViewer", KRV::Debug, KRV::ObjectControl);
}

DiffVectorViewer::~DiffVectorViewer()
{
    log(">> destructor DiffVectorViewer", KRV::Debug, KRV::ObjectControl);
    // The timer goes first, since its slot uses this viewer. Clouds that have not joined the scene
    // still carry the reference taken by holdBackClouds and have to be released one by one.
    m_handover.reset();
    for (std::size_t i = m_nextWaitingCloud; i < m_waitingClouds.size(); ++i)
        m_waitingClouds[i].cloud->unref();
    // The viewer lets go of the scene before the groups lose the references taken in the
    // constructor.
    setSceneGraph(nullptr);
    for (SoNode* node : std::initializer_list<SoNode*>{root, clusterPoints, noisePoints, selection, centresNode,
                                                        additionalClusters, cellNode, fittedLinesNode})
        if (node)
            node->unref();
    for (ClusterPoint<double>* centre : m_centres)
        delete centre;
    for (Line<double>* line : m_fittedLines)
        delete line;
    log("<< destructor DiffVectorViewer", KRV::Debug, KRV::ObjectControl);
}

// The host is the parent widget's own parent, if that implements the interface. Without one the
// viewer still works: the handle is then -1, units are pixels and the text lines are left alone.
DiffVectorViewerHost* DiffVectorViewer::host() const
{
    return parent ? dynamic_cast<DiffVectorViewerHost*>(parent->parentWidget()) : nullptr;
}

int DiffVectorViewer::hostHandle() const
{
    const DiffVectorViewerHost* h = host();
    return h ? h->dataSetHandle() : -1;
}

bool DiffVectorViewer::hostPixelUnits() const
{
    const DiffVectorViewerHost* h = host();
    return h ? h->pixelUnits() : true;
}

// Leaves in the scene only the clouds needed to reach kPointsPerFrame and puts the rest in a
// queue, so that the first frame comes quickly. Whole clouds are moved, never parts of one. If
// everything fits, no timer is made.
void DiffVectorViewer::holdBackClouds()
{
    std::vector<WaitingCloud> clouds;
    for (SoSeparator* group : {clusterPoints, noisePoints})
        for (int i = 0; i < group->getNumChildren(); ++i)
            clouds.push_back({group, static_cast<SoSeparator*>(group->getChild(i))});
    std::size_t kept = 0;
    // The cloud that reaches the limit still stays. With a limit of 100 and three clouds of 60
    // points, the sums are 60 and 120, so two stay and the third waits.
    for (long long points = 0; kept < clouds.size() && points < kPointsPerFrame; ++kept)
        points += cloudSize(clouds[kept].cloud);
    if (kept == clouds.size())
        return;
    m_handover = std::make_unique<QTimer>();
    // Single shot, because actualRedraw starts it anew after a frame; a repeating timer could add
    // clouds faster than they are drawn.
    m_handover->setSingleShot(true);
    m_handover->setInterval(0);
    QObject::connect(m_handover.get(), &QTimer::timeout, [this] {
        handOver(DiffVectorViewer::kPointsPerFrame);
        // Also when the clouds joined a hidden group: the next batch waits for a frame.
        scheduleRedraw();
    });
    m_waitingClouds.assign(clouds.begin() + std::ptrdiff_t(kept), clouds.end());
    for (const WaitingCloud& waiting : m_waitingClouds) {
        // The reference must be taken before the removal, which drops the group's reference and
        // would otherwise delete the cloud.
        waiting.cloud->ref();
        waiting.group->removeChild(waiting.cloud);
    }
}

// Moves waiting clouds back to their groups until at least the given number of points has joined
// or none is left. Clouds return in queue order, so each group gets back its original sequence.
void DiffVectorViewer::handOver(long long points)
{
    for (long long joined = 0; handingOver() && joined < points;) {
        const WaitingCloud& waiting = m_waitingClouds[m_nextWaitingCloud++];
        joined += cloudSize(waiting.cloud);
        // The group takes its reference before the queue gives up its own, so the cloud is never
        // without an owner.
        waiting.group->addChild(waiting.cloud);
        waiting.cloud->unref();
    }
    if (!handingOver()) {
        // Emptied only when the last cloud has joined; until then the index moves on and the
        // entries before it are spent.
        m_waitingClouds.clear();
        m_nextWaitingCloud = 0;
    }
}

// With the largest possible limit the loop stops only when the queue is empty, so everything joins
// in one call.
void DiffVectorViewer::handOverRemainingClouds()
{
    handOver(std::numeric_limits<long long>::max());
}

// The pointers are borrowed: the queue holds the references, and the next hand-over may release
// them.
std::vector<SoSeparator*> DiffVectorViewer::waitingClouds() const
{
    std::vector<SoSeparator*> clouds;
    for (std::size_t i = m_nextWaitingCloud; i < m_waitingClouds.size(); ++i)
        clouds.push_back(m_waitingClouds[i].cloud);
    return clouds;
}

// Draws first and then schedules the next batch. The zero interval lets the timer fire from the
// event loop, so user input is handled between batches, and starting a timer that already runs
// only restarts it.
void DiffVectorViewer::actualRedraw()
{
    SoQtExaminerViewer::actualRedraw();
    if (handingOver() && m_handover)
        m_handover->start();
}

// A group shown again is appended as the last child of its parent, so the order of children may
// differ from the one set up in the constructor.
void DiffVectorViewer::showClusterPoints() { attach(root, clusterPoints); }
void DiffVectorViewer::hideClusterPoints() { detach(root, clusterPoints); }
void DiffVectorViewer::showNoisePoints() { attach(root, noisePoints); }
void DiffVectorViewer::hideNoisePoints() { detach(root, noisePoints); }
void DiffVectorViewer::showClusterCentres() { attach(selection, centresNode); }

void DiffVectorViewer::hideClusterCentres()
{
    // Hidden spheres must not remain selected, so the selection is emptied while they are still in
    // the scene and the deselection callback can still find them. Both kinds of centre are
    // deselected, not just the hidden one.
    selection->deselectAll();
    m_selectedIds.clear();
    detach(selection, centresNode);
}

void DiffVectorViewer::showAdditionalClusters() { attach(selection, additionalClusters); }

void DiffVectorViewer::hideAdditionalClusters()
{
    // As with the cluster centres, the whole selection is given up before the group leaves the
    // scene.
    selection->deselectAll();
    m_selectedIds.clear();
    detach(selection, additionalClusters);
}

void DiffVectorViewer::showCellAxes() { attach(root, cellNode); }
void DiffVectorViewer::hideCellAxes() { detach(root, cellNode); }
void DiffVectorViewer::showFittedLines() { attach(root, fittedLinesNode); }
void DiffVectorViewer::hideFittedLines() { detach(root, fittedLinesNode); }

void DiffVectorViewer::toggleBackgroundColor()
{
    if (blackBackground) {
        setBackgroundColor(SbColor(1, 1, 1));
        blackBackground = false;
    } else {
        setBackgroundColor(SbColor(0, 0, 0));
        blackBackground = true;
    }
}

// Returns the first centre with the id, still owned by m_centres, or null if there is none.
ClusterPoint<double>* DiffVectorViewer::findCentre(int id) const
{
    for (ClusterPoint<double>* centre : m_centres)
        if (sameId(centre->getClusterID(), id))
            return centre;
    return nullptr;
}

// Writes three components. An id without a centre counts as the zero point, so the result is then
// minus m_origin.
void DiffVectorViewer::vectorFromOrigin(int id, double* out) const
{
    const ClusterPoint<double>* centre = findCentre(id);
    for (int k = 0; k < 3; ++k)
        out[k] = (centre ? centre->getData(k) : 0.0) - m_origin->getData(k);
}

void DiffVectorViewer::showCellInfo(unsigned int handle, bool pixel)
{
    std::cout << "setAngleInfo - handle " << handle << " - " << (pixel ? 1 : 0) << std::endl;
    // Both branches give a new cell, which the pointer deletes. The reciprocal cell is built for
    // display only; m_currentCell stays as it is.
    std::unique_ptr<UnitCell> shown(pixel ? new UnitCell(*m_currentCell) : m_currentCell->getReciprocalCell());
    if (const DiffVectorViewerHost* h = host())
        setLine(h->cellInfoLine(), windowText("Cell: " + shown->getParameterAsString()));
}

// The distance is between the two centres, while the angle is the one they form as seen from
// m_origin. With vectors (3,0,0) and (0,4,0) the difference is (3,-4,0), so the distance is 5 and
// the angle 90 degrees. Any other number of picks leaves the line alone.
void DiffVectorViewer::showDistanceInfo(unsigned int handle, bool pixel)
{
    if (m_selectedIds.size() != 2)
        return;
    double p[3], q[3], d[3];
    vectorFromOrigin(m_selectedIds[0], p);
    vectorFromOrigin(m_selectedIds[1], q);
    for (int k = 0; k < 3; ++k)
        d[k] = p[k] - q[k];
    double distance = BasicMath::Norm(d);
    const double angle = BasicMath::ConvertAngleFromRadianToDegree(BasicMath::CalcAngleBetweenAandB(p, q));
    // Only the length depends on the unit; the angle is shown as it is.
    if (!pixel)
        distance = MRCDataHandler::getInstance()->convertPixelToAngstrom(int(handle), distance);
    if (const DiffVectorViewerHost* h = host())
        setLine(h->selectionInfoLine(), windowText("Distance: " + numberToString<double>(distance) + "   Angle: " +
                                                   numberToString<double>(angle) + "\xB0"));
}

// Shows the cell that three picks would give, without taking it over. The order of picking decides
// which vector is a, b and c, and all three start at m_origin.
void DiffVectorViewer::showMarkedCellInfo(unsigned int, bool pixel)
{
    if (m_selectedIds.size() != 3)
        return;
    double a[3], b[3], c[3];
    vectorFromOrigin(m_selectedIds[0], a);
    vectorFromOrigin(m_selectedIds[1], b);
    vectorFromOrigin(m_selectedIds[2], c);
    UnitCell marked(a, b, c, m_currentCell->getPixelsize(), false, true, LATTICE::aP);
    std::unique_ptr<UnitCell> shown(pixel ? new UnitCell(marked) : marked.getReciprocalCell());
    if (const DiffVectorViewerHost* h = host())
        setLine(h->selectionInfoLine(), windowText("marked cell: " + shown->getParameterAsString()));
}

// Two picks show distance and angle, three show a cell, and any other number clears the line, so
// that no text of an earlier selection remains.
void DiffVectorViewer::updateSelectionInfo()
{
    const unsigned int handle = unsigned(hostHandle());
    const bool pixel = hostPixelUnits();
    switch (m_selectedIds.size()) {
    case 2:
        showDistanceInfo(handle, pixel);
        break;
    case 3:
        showMarkedCellInfo(handle, pixel);
        break;
    default:
        if (const DiffVectorViewerHost* h = host())
            setLine(h->selectionInfoLine(), QString());
    }
}

namespace {
// Gives 0 when the path does not end in a numbered sphere; centre ids count from 1 upwards or from
// -1 downwards.
int pickedId(SoPath* path)
{
    SoNode* tail = path ? path->getTail() : nullptr;
    auto* sphere = dynamic_cast<SoSphere2*>(tail);
    return sphere ? sphere->id : 0;
}
}  // namespace

// Coin calls this as a plain function, so the viewer comes in through data. Paths that do not end
// in a numbered sphere add no id.
void DiffVectorViewer::clusterSelectedCallback(void* data, SoPath* path)
{
    auto* viewer = static_cast<DiffVectorViewer*>(data);
    auto* sphere = dynamic_cast<SoSphere2*>(path ? path->getTail() : nullptr);
    if (sphere) {
        const int id = sphere->id;
        std::vector<int>& ids = viewer->m_selectedIds;
        // An id is entered once. New ids go to the end, so the list keeps the order of picking
        // that cell vectors and thirds depend on.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
            viewer->updateSelectionInfo();
        }
    }
    // Touching the node reports a change to the scene, so that a redraw shows the new highlight.
    viewer->selection->touch();
}

void DiffVectorViewer::clusterDeselectedCallback(void* data, SoPath* path)
{
    auto* viewer = static_cast<DiffVectorViewer*>(data);
    auto* sphere = dynamic_cast<SoSphere2*>(path ? path->getTail() : nullptr);
    if (sphere) {
        std::vector<int>& ids = viewer->m_selectedIds;
        auto it = std::find(ids.begin(), ids.end(), pickedId(path));
        if (it != ids.end()) {
            // Erasing keeps the order of the remaining ids: after 4, 2, 7 lose 2, the picks are 4
            // and 7, and the text changes from a cell to a distance.
            ids.erase(it);
            viewer->updateSelectionInfo();
        }
    }
    viewer->selection->touch();
}

void DiffVectorViewer::redrawCell()
{
    redrawCellAxesOnly();
    showCellInfo(unsigned(hostHandle()), hostPixelUnits());
}

// Redraws the axes at m_origin without touching the text. Everything under cellNode is removed
// first, which includes a line drawn by findProblematicDirection.
void DiffVectorViewer::redrawCellAxesOnly()
{
    double a[3], b[3], c[3], o[3];
    m_currentCell->getBase(a, b, c);
    m_origin->getData(o);
    cellNode->removeAllChildren();
    if (SoSeparator* axes = sceneBuilder->cellAxes(a, b, c, o))
        cellNode->addChild(axes);
}

// Copies the data set's cell number 0 into the viewer. If none is stored, the cell shown stays.
// Unlike takeCell, it passes the copy through CellFrame::exchangeKeepingFit before drawing.
void DiffVectorViewer::updateCellFromOutside(unsigned int handle)
{
    log(">> DiffVectorViewer updateCellFromOutside()", KRV::Debug, KRV::MethodControl);
    if (UnitCell* stored = MRCDataHandler::getInstance()->getCell(int(handle), 0)) {
        m_currentCell->setNewCell(stored);
        CellFrame::exchangeKeepingFit(*m_currentCell);
        redrawCell();
    }
    log("<< DiffVectorViewer updateCellFromOutside()", KRV::Debug, KRV::MethodControl);
}

void DiffVectorViewer::takeCell(UnitCell* cell)
{
    if (!cell)
        return;
    m_currentCell->setNewCell(cell);
    redrawCell();
}

// The caller gets a copy of its own and must delete it.
UnitCell* DiffVectorViewer::getCurrentCell() const { return new UnitCell(*m_currentCell); }

// ---- cluster edits and cell finding ----

void DiffVectorViewer::setCenterToOrigin()
{
    for (int k = 0; k < 3; ++k)
        m_origin->setData(0.0, k);
    redrawCell();
}

// Makes the one selected centre the new reference point; axes, vectors and later edits start
// there. Any other number of picks changes nothing and returns false.
bool DiffVectorViewer::setToCenter()
{
    if (m_selectedIds.size() != 1)
        return false;
    const ClusterPoint<double>* centre = findCentre(m_selectedIds[0]);
    for (int k = 0; k < 3; ++k)
        m_origin->setData(centre ? centre->getData(k) : 0.0, k);
    redrawCell();
    return true;
}

// Also false when the selection is not exactly three, so a false result alone does not mean that a
// cell can be made; setCellFromSelection tests the number as well.
bool DiffVectorViewer::selectionIsFlat() const
{
    if (m_selectedIds.size() != 3)
        return false;
    double a[3], b[3], c[3];
    vectorFromOrigin(m_selectedIds[0], a);
    vectorFromOrigin(m_selectedIds[1], b);
    vectorFromOrigin(m_selectedIds[2], c);
    return !spansAnEditableCell(UnitCell(a, b, c, m_currentCell->getPixelsize(), false, true, LATTICE::aP));
}

// The picks become a, b and c in order, measured from m_origin. A flat selection is refused before
// m_currentCell is touched.
bool DiffVectorViewer::setCellFromSelection()
{
    if (m_selectedIds.size() != 3 || selectionIsFlat())
        return false;
    double a[3], b[3], c[3];
    vectorFromOrigin(m_selectedIds[0], a);
    vectorFromOrigin(m_selectedIds[1], b);
    vectorFromOrigin(m_selectedIds[2], c);
    m_currentCell->setNewBase(a, b, c, false, true);
    redrawCell();
    return true;
}

void DiffVectorViewer::addAdditionalCentre(const double* position, SoSeparator* group)
{
    logOutOfMemory([&] {
        // Counts down before use, so the first added centre has id -1 and the next -2. The
        // negative sign is what deleteAllAdditionalClusters later sorts by.
        --m_additionalCounter;
        auto centre = std::make_unique<ClusterPoint<double>>(position, 3, short(m_additionalCounter));
        group->addChild(sceneBuilder->additionalCentre(*centre));
        m_centres.push_back(centre.release());
    });
}

// One pick gives the midpoint between m_origin and the centre, two picks the midpoint between the
// centres. In one component, origin 2 and centre 10 give 2 + 8 * 0.5 = 6; picks at 4 and 10 give 7
// wherever the origin lies.
bool DiffVectorViewer::halveCluster()
{
    double point[3];
    if (m_selectedIds.size() == 1) {
        double p[3];
        vectorFromOrigin(m_selectedIds[0], p);
        for (int k = 0; k < 3; ++k)
            point[k] = m_origin->getData(k) + p[k] * 0.5;
    } else if (m_selectedIds.size() == 2) {
        const ClusterPoint<double>* p = findCentre(m_selectedIds[0]);
        const ClusterPoint<double>* q = findCentre(m_selectedIds[1]);
        for (int k = 0; k < 3; ++k)
            point[k] = ((p ? p->getData(k) : 0.0) + (q ? q->getData(k) : 0.0)) * 0.5;
    } else {
        return false;
    }
    addAdditionalCentre(point, additionalClusters);
    return true;
}

// Adds one centre per pick on the line through m_origin. With origin 2 and centre 10 the vector is
// 8, so factor 2 gives 18 and factor -1 gives -6.
bool DiffVectorViewer::addScaledFromOrigin(double factor)
{
    if (m_selectedIds.empty())
        return false;
    const std::vector<int> ids = m_selectedIds;
    for (int id : ids) {
        double p[3], point[3];
        vectorFromOrigin(id, p);
        for (int k = 0; k < 3; ++k)
            point[k] = m_origin->getData(k) + factor * p[k];
        addAdditionalCentre(point, additionalClusters);
    }
    return true;
}

bool DiffVectorViewer::doubleCluster()
{
    return addScaledFromOrigin(2.0);
}

// Adds the two points that cut a stretch into three equal parts: from m_origin to the single pick,
// or from the first pick to the second. Picks at 3 and 12 give a step of 9 and new centres at 6
// and 9.
bool DiffVectorViewer::thirdsCluster()
{
    double start[3], step[3];
    if (m_selectedIds.size() == 1) {
        vectorFromOrigin(m_selectedIds[0], step);
        m_origin->getData(start);
    } else if (m_selectedIds.size() == 2) {
        const ClusterPoint<double>* p = findCentre(m_selectedIds[0]);
        const ClusterPoint<double>* q = findCentre(m_selectedIds[1]);
        for (int k = 0; k < 3; ++k) {
            start[k] = p ? p->getData(k) : 0.0;
            step[k] = (q ? q->getData(k) : 0.0) - start[k];
        }
    } else {
        return false;
    }
    for (double fraction : {1.0, 2.0}) {
        double point[3];
        for (int k = 0; k < 3; ++k)
            point[k] = start[k] + fraction * step[k] / 3.0;
        addAdditionalCentre(point, additionalClusters);
    }
    return true;
}

bool DiffVectorViewer::invertCluster()
{
    return addScaledFromOrigin(-1.0);
}

// Adds a copy of every centre, shifted by the vector from m_origin to the one selected. Earlier
// additional centres and the origin centre are copied too, so each call doubles the list.
bool DiffVectorViewer::addFamilieOfClusters()
{
    if (m_selectedIds.size() != 1)
        return false;
    logOutOfMemory([&] {
        double shift[3];
        vectorFromOrigin(m_selectedIds[0], shift);
        // Built aside and taken over whole, so that a failure leaves neither centres without
        // spheres nor used ids behind.
        std::vector<std::unique_ptr<ClusterPoint<double>>> family;
        family.reserve(m_centres.size());
        // Counts on a local copy that is stored only at the end. With a counter of -2 and four
        // centres, the new ids are -3 to -6 and the counter ends at -6.
        int counter = m_additionalCounter;
        for (const ClusterPoint<double>* c : m_centres) {
            double point[3];
            for (int k = 0; k < 3; ++k)
                point[k] = c->getData(k) + shift[k];
            family.push_back(std::make_unique<ClusterPoint<double>>(point, 3, short(--counter)));
        }
        SoSeparator* spheres = newReferenced();
        try {
            for (const auto& centre : family)
                spheres->addChild(sceneBuilder->additionalCentre(*centre));
            // With the room reserved here, the push_back calls further down cannot reallocate or
            // throw, so the spheres in the scene and the entries in the list stay in step.
            m_centres.reserve(m_centres.size() + family.size());
        } catch (...) {
            spheres->unref();
            throw;
        }
        // The parent now holds the group, so the reference taken when it was made can be given
        // back.
        additionalClusters->addChild(spheres);
        spheres->unref();
        for (auto& centre : family)
            m_centres.push_back(centre.release());
        m_additionalCounter = counter;
    });
    return true;
}

// Replaces the group by an empty one and deletes every centre with a negative id. The ids of the
// selection are dropped before the centres are deleted, so that none refers to a centre that is
// gone.
void DiffVectorViewer::deleteAllAdditionalClusters()
{
    detach(selection, additionalClusters);
    selection->deselectAll();
    additionalClusters->unref();
    m_selectedIds.clear();
    additionalClusters = logOutOfMemory([] { return newReferenced(); });
    selection->addChild(additionalClusters);
    // Numbering starts at -1 again, which cannot clash because all negative ids go below.
    m_additionalCounter = 0;
    // The cluster centres and the origin centre keep their order; the additional ones go.
    auto kept = std::stable_partition(m_centres.begin(), m_centres.end(),
                                      [](const ClusterPoint<double>* c) { return c->getClusterID() >= 0; });
    for (auto it = kept; it != m_centres.end(); ++it)
        delete *it;
    m_centres.erase(kept, m_centres.end());
}

namespace {

// Keeps a line from being drawn and stored twice, whether it comes from a repeated call or from
// another cluster with an equal line.
bool knownLine(const std::vector<Line<double>*>& lines, Line<double>* line)
{
    for (Line<double>* known : lines)
        if (known->equalTo(line))
            return true;
    return false;
}

}  // namespace

// Fits a line to each selected cluster. The match is by the cluster's own id, which must agree
// with the number its centre got from the list; an id that no cluster carries draws nothing.
void DiffVectorViewer::fitLine()
{
    log(">> DiffVectorViewer::fitLine", KRV::Debug, KRV::MethodControl);
    if (clusters) {
        for (int id : m_selectedIds) {
            for (Cluster<Point<double>>* cluster : *clusters) {
                if (!cluster || cluster->getClusterID() != id)
                    continue;
                logOutOfMemory([&] {
                    auto line = std::make_unique<Line<double>>(cluster->getDimension());
                    if (!cluster->getLine(line.get())) {
                        log("No line fitted because of spherical Cluster", KRV::Warning, KRV::Information);
                        // Leaves only this step; the loops go on with the next cluster.
                        return;
                    }
                    if (knownLine(m_fittedLines, line.get()))
                        return;
                    // Until it is stored, the line belongs to the local pointer, so an exception
                    // while drawing frees it and leaves m_fittedLines unchanged.
                    drawLine(line.get(), cluster);
                    m_fittedLines.push_back(line.release());
                });
            }
        }
    }
    log("<< DiffVectorViewer::fitLine", KRV::Debug, KRV::MethodControl);
}

// Does the same for every cluster, whatever is selected. Lines already in m_fittedLines are kept
// and not drawn again.
void DiffVectorViewer::fitAllLine()
{
    log(">> DiffVectorViewer::fitAllLine", KRV::Debug, KRV::MethodControl);
    // One warning covers the whole pass, however many clusters give no line.
    bool warned = false;
    if (clusters) {
        for (Cluster<Point<double>>* cluster : *clusters) {
            if (!cluster)
                continue;
            logOutOfMemory([&] {
                auto line = std::make_unique<Line<double>>(cluster->getDimension());
                if (!cluster->getLine(line.get())) {
                    if (!warned)
                        log("No line fitted because of spherical Cluster", KRV::Warning, KRV::Information);
                    warned = true;
                    return;
                }
                if (knownLine(m_fittedLines, line.get()))
                    return;
                drawLine(line.get(), cluster);
                m_fittedLines.push_back(line.release());
            });
        }
    }
    log("<< DiffVectorViewer::fitAllLine", KRV::Debug, KRV::MethodControl);
}

// Draws the part of the line beside its cluster: the lowest and highest corner of the cluster's
// bounding box are projected onto the line and joined. For a line along the x axis and a box from
// (0,-1,-1) to (10,1,1) the segment runs from (0,0,0) to (10,0,0).
void DiffVectorViewer::drawLine(Line<double>* line, Cluster<Point<double>>* cluster)
{
    log(">> DiffVectorViewer::drawLine", KRV::Debug, KRV::MethodControl);
    if (!line || !cluster || !line->getPoint() || line->getPoint()->getDimension() != 3) {
        log("Line must be of dimension 3", KRV::Error, KRV::Information);
        return;
    }
    logOutOfMemory([&] {
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = cluster->getMin(k);
            hi[k] = cluster->getMax(k);
        }
        Point<double> p(lo, 3), q(hi, 3);
        std::unique_ptr<Point<double>> f1(line->getFootOfAPerpendicular(&p));
        std::unique_ptr<Point<double>> f2(line->getFootOfAPerpendicular(&q));
        if (!f1 || !f2)
            return;
        auto* white = new SoBaseColor;
        white->rgb.setValue(1, 1, 1);
        fittedLinesNode->addChild(
            makeLineSegment(SbVec3d(f1->getData(0), f1->getData(1), f1->getData(2)),
                            SbVec3d(f2->getData(0), f2->getData(1), f2->getData(2)), white));
    });
    log("<< DiffVectorViewer::drawLine", KRV::Debug, KRV::MethodControl);
}

// Draws the mean direction of the fitted lines as a magenta segment 100 units long from the
// coordinate origin. Lines already fitted are used as they are; only when there are none are all
// clusters fitted first.
void DiffVectorViewer::findProblematicDirection()
{
    if (m_fittedLines.empty())
        fitAllLine();
    // Without a line there is no direction to average.
    if (m_fittedLines.empty())
        return;
    double sum[3] = {0, 0, 0};
    for (const Line<double>* line : m_fittedLines)
        for (int k = 0; k < 3; ++k)
            sum[k] += line->getVec(k);
    // With directions (1,0,0) and (0,1,0) the mean is (0.5,0.5,0), its length about 0.707, and the
    // segment ends near (70.7,70.7,0).
    for (double& s : sum)
        s /= double(m_fittedLines.size());
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Opposite directions may cancel; a zero mean has no direction to draw.
    if (!(length > 0.0))
        return;
    logOutOfMemory([&] {
        auto* magenta = new SoBaseColor;
        magenta->rgb.setValue(1, 0, 1);
        // Placed among the cell axes, so it is hidden with them and disappears at the next redraw
        // of the cell.
        cellNode->addChild(makeLineSegment(
            SbVec3d(0, 0, 0), SbVec3d(100 * sum[0] / length, 100 * sum[1] / length, 100 * sum[2] / length), magenta));
    });
}

// Searches a cell from all centres, additional ones included, as vectors from m_origin; the
// selection plays no part. Returns true only if the cell was replaced.
bool DiffVectorViewer::findCell()
{
    return logOutOfMemory([&] {
        std::vector<std::unique_ptr<ClusterPoint<double>>> kept;
        for (const ClusterPoint<double>* centre : m_centres) {
            double v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = centre->getData(k) - m_origin->getData(k);
            // Centres within half a pixel of the origin in every component are the origin itself.
            if (std::fabs(v[0]) >= 0.5 || std::fabs(v[1]) >= 0.5 || std::fabs(v[2]) >= 0.5)
                kept.push_back(std::make_unique<ClusterPoint<double>>(v, 3, -1));
        }
        // These pointers are borrowed from kept, which has to outlive the calculation.
        std::vector<ClusterPoint<double>*> points;
        for (auto& p : kept)
            points.push_back(p.get());
        ClusterPoint<double> a(nullptr, 3, -1), b(nullptr, 3, -1), c(nullptr, 3, -1);
        {
            CalculateCellAlgorithm algorithm;
            // Fills a, b and c, which start at zero; the determinant below therefore also catches
            // a search that found too few vectors.
            algorithm.calculateNiggliCell2(&points, &a, &b, &c);
        }
        double va[3], vb[3], vc[3];
        a.getData(va);
        b.getData(vb);
        c.getData(vc);
        // Fewer than three independent vectors leave a, b, c unset (zero): keep the cell shown.
        if (BasicMath::Determinant(va, vb, vc) == 0.0) {
            log("find cell: the centres span no cell; the cell is left unchanged.", KRV::Warning,
                KRV::Information);
            return false;
        }
        m_currentCell->setNewBase(va, vb, vc, false, true);
        redrawCell();
        return true;
    });
}
