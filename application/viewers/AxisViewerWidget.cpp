/*
 * Shows one volume in four views, an examiner and three plane views, that share the scene under
 * m_root, together with cells, reflections, cut-off spheres and a pick ray. updateView maps the
 * data to display voxels, creates the volume nodes on the first success and later swaps voxels in
 * place; cells and reflections are then rebuilt, since their scale depends on the volume. Cell
 * parts keep a fixed switch separator in the scene, filled with separately held content while
 * shown. A click leaves its result in a pick state and marker coordinates common to the process,
 * from which the Alt keys take cell vectors.
 */
#include "viewers/AxisViewerWidget.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/Qt/viewers/SoQtViewer.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoHandleEventAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/SbRotation.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoEventCallback.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPickStyle.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <new>

#include "krvcore/cell/Lattice.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"
#include "shell/MRCDataHandler.h"
#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"
#include "krvcore/data/TyxMRCVolumeView.h"
#include "tyxcore/volumeview/TyxVolumeView.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisSoClipPlaneManip.h"
#include "viewers/DrawnWhenShown.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"
#include "viewers/volume/SoVolumeRenderDetail.h"
#include "viewers/volume/VolumeFrame.h"

namespace {

// 256 entries of four floats, red, green, blue and alpha. Tables handed to setTransferFunc are
// read at this length.
constexpr int kTableFloats = 1024;

SbVec3f toVec(const double* v)
{
    return SbVec3f(float(v[0]), float(v[1]), float(v[2]));
}

// The turn of the cone's axis (0, 1, 0) onto v: about (0, 1, 0) x v by acos(v_y / |v|). Where
// that axis vanishes the turn is the identity for +y and half a turn about x for -y.
SbRotation rotationOfYOnto(const SbVec3f& v)
{
    const float length = v.length();
    if (length == 0.0f)
        return SbRotation::identity();
    const SbVec3f axis = SbVec3f(0, 1, 0).cross(v);
    // Rounding can push the quotient just past 1, where acos returns NaN, hence the clamp. For v =
    // (2, 0, 0) the cosine is 0 and the axis (0, 0, -2), which gives a quarter turn from +y to +x.
    const float cosine = std::max(-1.0f, std::min(1.0f, v[1] / length));
    // Relative to |v|: below this the cross product is float noise of a vector along y.
    constexpr float kParallel = 1e-6f;
    if (axis.length() <= kParallel * length)
        return cosine > 0.0f ? SbRotation::identity() : SbRotation(SbVec3f(1, 0, 0), float(M_PI));
    return SbRotation(axis, std::acos(cosine));
}

// Cell lines, arrows and copies lie over the volume; a voxel pick must go through them.
SoPickStyle* unpickable()
{
    auto* style = new SoPickStyle;
    style->style = SoPickStyle::UNPICKABLE;
    return style;
}

// The caller owns the reference taken here and gives it back through release(). Thanks to it a
// separator survives being removed from its parent, which showing and hiding rely on.
SoSeparator* newReferencedSeparator()
{
    auto* separator = new SoSeparator;
    separator->ref();
    return separator;
}

// Gives up the widget's own reference and clears the pointer. The node itself lives on while a
// parent in the scene still holds it, so an old separator may stay visible until it is also
// removed there.
void release(SoSeparator*& separator)
{
    if (separator)
        separator->unref();
    separator = nullptr;
}

// The view's voxel buffer in the form the volume data node takes.
SoVolumeData::DataType voxelType(const TyxVolumeView& view)
{
    return view.getType() == TyxVolumeView::Data16Bit ? SoVolumeData::UNSIGNED_SHORT : SoVolumeData::UNSIGNED_BYTE;
}

// A single slot for the whole process, null until the first marker has been built; users of it
// must check for null.
SoCoordinate3*& markerCoordinatesSlot()
{
    static SoCoordinate3* coordinates = nullptr;
    return coordinates;
}

// The marker coordinates outlive the window that built them: a pick or a cell key in another
// window may still reach them after that window's scene is gone.
void holdMarkerCoordinates(SoCoordinate3* coordinates)
{
    SoCoordinate3*& slot = markerCoordinatesSlot();
    // Referenced before the old node is let go, so handing in the node already held cannot delete
    // it.
    coordinates->ref();
    if (slot)
        slot->unref();
    slot = coordinates;
}

void reportOutOfMemory()
{
    KRVLogger::getInstance()->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
}

// A separator with a colour, the points, a point size and a point set drawing them.
SoSeparator* pointCloud(float red, float green, float blue, const std::vector<SbVec3f>& points, float pointSize)
{
    auto* cloud = new SoSeparator;
    // The reference protects the node while it is filled. unrefNoDelete then returns it with a
    // count of zero, so the parent it is added to becomes its owner.
    cloud->ref();
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(red, green, blue);
    cloud->addChild(colour);
    auto* coordinates = new SoCoordinate3;
    // A new coordinate node holds one point at the origin; an empty list must draw none.
    coordinates->point.setNum(int(points.size()));
    coordinates->point.setValues(0, int(points.size()), points.data());
    cloud->addChild(coordinates);
    auto* draw = new SoDrawStyle;
    draw->pointSize = pointSize;
    cloud->addChild(draw);
    cloud->addChild(new SoPointSet);
    cloud->unrefNoDelete();
    return cloud;
}

// A view draws the volume coarsely while its camera moves (a drag, a spin, a pan); once it stops
// the view draws it again in full, though the camera has not changed since its last drawing.
void cameraStartsMoving(void*, SoQtViewer* view)
{
    SoVolumeRender::setCameraMoving(view->getGLRenderAction(), true);
}

void cameraStops(void*, SoQtViewer* view)
{
    SoVolumeRender::setCameraMoving(view->getGLRenderAction(), false);
    view->scheduleRedraw();
}

}  // namespace

// The order matters: the skeleton comes first because the views are given m_root, and the views
// exist before updateCell, which aims the plane cameras. m_root itself stays empty until the first
// volume is accepted.
AxisViewerWidget::AxisViewerWidget(double pixelSize, QWidget* parent)
    : QWidget(parent), m_parentWindow(parent), m_pixelSize(pixelSize)
{
    m_transferTable = new float[kTableFloats];
    // The starting table is an opaque grey ramp. Entry 100 covers floats 400 to 403: three times
    // 400 / 1024 = 0.39 and an alpha of 1. The last entry, 255, reaches 1020 / 1024, just below 1.
    for (int i = 0; i < kTableFloats; ++i)
        m_transferTable[i] = (i % 4 == 3) ? 1.0f : float(4 * (i / 4)) * (1.0f / 1024.0f);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(600, 600);

    buildSceneSkeleton();

    auto watch = [this](SoQtViewer* view) {
        view->getBaseWidget()->setContentsMargins(3, 3, 3, 3);
        // Both widgets are watched: key presses arrive at whichever has the focus, and
        // toggleSingleView compares the widget under the pointer with the GL widgets.
        view->getBaseWidget()->installEventFilter(this);
        view->getGLWidget()->installEventFilter(this);
        view->setSceneGraph(m_root);
        // The translucent cut-off spheres come before the reflections in the scene; drawn in order
        // they would fill the depth buffer and hide every reflection inside them.
        view->setTransparencyType(SoGLRenderAction::DELAYED_BLEND);
        view->addStartCallback(cameraStartsMoving);
        view->addFinishCallback(cameraStops);
    };

    m_frames[0] = createViewFrame();
    m_examiner = new Axis3DViewer(m_frames[0], nullptr, TRUE, SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    m_examiner->setFeedbackVisibility(TRUE);
    hostDrawnView(m_frames[0], m_examiner);
    watch(m_examiner);
    grid->addWidget(m_frames[0], 0, 1);

    // These coordinate axes hold only until updateCell further down replaces them with the cell
    // axis setters.
    const AxisPlaneViewer::CameraSetter setters[3] = {&AxisPlaneViewer::lookAlongX, &AxisPlaneViewer::lookAlongY,
                                                      &AxisPlaneViewer::lookAlongZ};
    // Grid row and column of the plane views; the examiner has taken row 0, column 1. Frame 0
    // belongs to the examiner and frame i + 1 to plane i, a pairing toggleSingleView depends on.
    const int cells[3][2] = {{1, 0}, {1, 1}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        m_frames[i + 1] = createViewFrame();
        m_planes[i] = new AxisPlaneViewer(m_frames[i + 1], nullptr, TRUE, SoQtViewer::BROWSER);
        // Set before watch() hands over the scene, because a plane view applies its stored setter
        // after each new scene graph.
        m_planes[i]->setCameraSetter(setters[i]);
        m_planes[i]->runCameraSetter();
        hostDrawnView(m_frames[i + 1], m_planes[i]);
        watch(m_planes[i]);
        grid->addWidget(m_frames[i + 1], cells[i][0], cells[i][1]);
    }

    m_examiner->toggleCameraType();
    for (AxisPlaneViewer* plane : m_planes)
        plane->toggleCameraType();

    // One mode for all four views, so that the status bar can name the one in force.
    auto followMode = [this](bool viewing) { setPickingMode(!viewing); };
    // Connected after the views are set up. Switching one view calls setPickingMode, which
    // switches the others; their callbacks come back into it and are stopped by its guard.
    m_examiner->viewingChanged = followMode;
    for (AxisPlaneViewer* plane : m_planes)
        plane->viewingChanged = followMode;

    // A cubic default cell, so that the cell axes have a length to be divided by. This call also
    // builds the cell content for the first time, at scale 1 because there is no voxel view yet.
    double a[3] = {30, 0, 0}, b[3] = {0, 30, 0}, c[3] = {0, 0, 30};
    updateCell(0, a, b, c);

    m_volumeTransfer = new SoTransferFunction;
    m_volumeTransfer->ref();
    m_volumeTransfer->predefColorMap = SoTransferFunction::NONE;
    m_volumeTransfer->colorMapType = SoTransferFunction::RGBA;
    m_sliceTransfer = new SoTransferFunction;
    m_sliceTransfer->ref();
    // GLOW is what setSliceColorMap chooses for id 4, the button that the transfer chooser checks
    // at the start, so window and slice agree.
    m_sliceTransfer->predefColorMap = SoTransferFunction::GLOW;
    // The transfer function has to be child 0 and the slice child 1: the slice is drawn with the
    // state set before it, and resetObliqueSlice removes the child at index 1.
    m_sliceSeparator->addChild(m_sliceTransfer);
    applyTransferFunction();

    auto* slice = new SoObliqueSlice;
    // The field connection makes the slice follow the manipulator, so dragging the clip plane
    // moves the slice without further code.
    slice->plane.connectFrom(&m_clipManip->plane);
    m_sliceSeparator->addChild(slice);
}

AxisViewerWidget::~AxisViewerWidget()
{
    // The views hold the scene; they go first, then the nodes, then the voxels the scene used.
    // A view that goes while its camera moves takes its mark along.
    SoVolumeRender::setCameraMoving(m_examiner->getGLRenderAction(), false);
    for (AxisPlaneViewer* plane : m_planes)
        SoVolumeRender::setCameraMoving(plane->getGLRenderAction(), false);
    delete m_examiner;
    for (AxisPlaneViewer*& plane : m_planes)
        delete plane;
    // The volume data, its separator, the render node and the event node have no reference of the
    // widget's own; they belong to m_root and go with it.
    release(m_root);
    release(m_sliceSeparator);
    if (m_clipManip)
        m_clipManip->unref();
    for (SoSeparator** s : {&m_cell0Switch, &m_cell1Switch, &m_multiCellSwitch, &m_axesSwitch, &m_cutOffGroup,
                            &m_minSphere, &m_maxSphere, &m_reflectionGroup, &m_pickRayGroup, &m_pickRay,
                            &m_axesContent, &m_cell0Content, &m_cell1Content, &m_multiCellContent})
        release(*s);
    for (SoSeparator*& s : m_reflectionModes)
        release(s);
    for (SoSeparator*& s : m_axisContent)
        release(s);
    if (m_volumeTransfer)
        m_volumeTransfer->unref();
    if (m_sliceTransfer)
        m_sliceTransfer->unref();
    // The table is owned here and freed as an array, whether it came from the constructor or from
    // setTransferFunc.
    delete[] m_transferTable;
}

QFrame* AxisViewerWidget::createViewFrame()
{
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setMidLineWidth(3);
    return frame;
}

// Creates the separators with one reference held by the widget, but links none of them into
// m_root; buildVolumeNodes and placeClipPlane do that. Show and hide calls can therefore run
// before there is a volume, and their effect appears once it arrives.
void AxisViewerWidget::buildSceneSkeleton()
{
    m_root = newReferencedSeparator();
    m_clipManip = new AxisSoClipPlaneManip;
    m_clipManip->ref();
    m_sliceSeparator = newReferencedSeparator();
    for (SoSeparator** s : {&m_cell0Switch, &m_cell1Switch, &m_multiCellSwitch, &m_axesSwitch, &m_axesContent,
                            &m_cell0Content, &m_cell1Content, &m_multiCellContent, &m_cutOffGroup, &m_minSphere,
                            &m_maxSphere, &m_reflectionGroup, &m_pickRayGroup, &m_pickRay})
        *s = newReferencedSeparator();
    for (SoSeparator*& s : m_axisContent)
        s = newReferencedSeparator();
    for (SoSeparator*& s : m_reflectionModes)
        s = newReferencedSeparator();
}

// Keeps the address of vd, not a copy, so the data set must live for as long as this widget may
// use it. If the volume is refused the cameras stay as they are, but the borders are still reset
// and the histograms sent.
void AxisViewerWidget::updateView(const TyxMRCData& vd)
{
    m_data = &vd;
    if (buildVolumeScene(vd))
        frameViews();
    m_leftBorder = 0.0f;
    m_rightBorder = 255.0f;
    emitHistograms();
}

void AxisViewerWidget::frameViews()
{
    // Each view frames the new volume about the zero beam, the point the plane views aim at and
    // the examiner turns about; the plane views look orthographically along the cell axes.
    // The volume alone is framed: the default cell and its arrows reach far beyond a small volume.
    SoSeparator* volume = newReferencedSeparator();
    volume->addChild(m_volumeData);
    volume->addChild(m_volumeSeparator);
    auto aboutZeroBeam = [volume](SoQtViewer* view) {
        SoCamera* camera = view->getCamera();
        if (!camera)
            return;
        camera->viewAll(volume, view->getViewportRegion());
        SbVec3f direction;
        camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
        // viewAll sets the distance and the visible size but centres on the bounding box. Stepping
        // back from the origin by the focal distance puts the focal point there instead: looking
        // along (0, 0, -1) at distance 5, the camera goes to (0, 0, 5).
        camera->position = -camera->focalDistance.getValue() * direction;
    };
    aboutZeroBeam(m_examiner);
    for (AxisPlaneViewer* plane : m_planes) {
        // Done first, since changing the type can replace the camera that the next calls adjust.
        plane->setCameraType(SoOrthographicCamera::getClassTypeId());
        aboutZeroBeam(plane);
        // Comes last: the setter turns the camera about its focal point, which must already be the
        // origin.
        plane->runCameraSetter();
    }
    volume->unref();
}

void AxisViewerWidget::setDataSetHandle(int handle)
{
    m_handle = handle;
}

// Puts a fresh slice in place of the old one, connected to the same manipulator. Child 0, the
// transfer function, is left alone.
void AxisViewerWidget::resetObliqueSlice()
{
    if (m_sliceSeparator->getNumChildren() > 1)
        m_sliceSeparator->removeChild(1);
    auto* slice = new SoObliqueSlice;
    slice->plane.connectFrom(&m_clipManip->plane);
    m_sliceSeparator->addChild(slice);
}

// Maps the data to display voxels and brings the scene up to date. Returns false, with scene and
// voxel view untouched, when the size does not fit. Both updateView and setHistogramRange come
// through here; only the former reframes the cameras afterwards.
bool AxisViewerWidget::buildVolumeScene(const TyxMRCData& data)
{
    const std::vector<unsigned int> dims = data.GetDims();
    // The node takes its size as three shorts, so a side above 32767 would not survive the casts
    // further down. Zero sides are refused too.
    if (dims.size() != 3 || dims[0] == 0 || dims[1] == 0 || dims[2] == 0 ||
        std::max({dims[0], dims[1], dims[2]}) > unsigned(std::numeric_limits<short>::max())) {
        emit log(tr("The volume cannot be shown: it needs three dimensions of 1 to %1 voxels each.")
                     .arg(std::numeric_limits<short>::max()),
                 Tyx::Error);
        return false;
    }

    TyxVolViewFromTyxArrayFactory factory;
    std::unique_ptr<TyxMRCVolumeView> view;
    // The borders apply to one build. setHistogramRange raises the flag, and the next volume
    // mapped without it gets the factory's own window.
    if (m_explicitWindowPending) {
        view.reset(factory.map(data, m_leftBorder, m_rightBorder));
        m_explicitWindowPending = false;
    } else {
        view.reset(factory.map(data));
    }
    // The old voxels must outlast the swap: the volume node refers to them until setVolumeData has
    // given it the new buffer, and only then are they freed.
    std::unique_ptr<TyxMRCVolumeView> previous = std::move(m_view);
    m_view = std::move(view);
    // Needs the new m_view, since it copies that view's counts.
    refreshViewHistogram();

    if (!m_volumeData)
        buildVolumeNodes();
    // The volume data node takes the new voxels in place: the scene, and with it every view's
    // camera, stays as the user left it. The node lets go of the previous voxels here.
    m_volumeData->setVolumeData(SbVec3s(short(dims[0]), short(dims[1]), short(dims[2])), m_view->getData(),
                                voxelType(*m_view), 0);
    previous.reset();

    // The scale factor may change with the volume.
    rebuildCellScenes();
    rebuildReflections();
    return true;
}

// Runs once, for the first accepted volume. Inventor passes state from earlier to later children,
// so the order of the addChild calls is part of the result.
void AxisViewerWidget::buildVolumeNodes()
{
    m_volumeData = new SoVolumeData;
    m_volumeData->storageHint = SoVolumeData::TEX3D;
    // Placed directly under the root, not in the volume's separator: the oblique slice has a
    // separator of its own and needs the same data, while a separator would drop that state at its
    // end.
    m_root->addChild(m_volumeData);

    m_volumeSeparator = new SoSeparator;
    applyTransferFunction();
    m_volumeSeparator->addChild(m_volumeTransfer);
    m_volumeRender = new SoVolumeRender;
    // Without manual control the number kept in m_numSlices would not be the one that decides.
    m_volumeRender->numSlicesControl = SoVolumeRender::MANUAL;
    m_volumeRender->numSlices = m_numSlices;
    m_volumeSeparator->addChild(m_volumeRender);
    m_root->addChild(m_volumeSeparator);

    m_root->addChild(buildPickMarker());
    m_events = new SoEventCallback;
    m_events->addEventCallback(SoMouseButtonEvent::getClassTypeId(), &AxisViewerWidget::voxelPickCallback, this);
    m_root->addChild(m_events);

    for (SoSeparator* s : {m_cell0Switch, m_cell1Switch, m_multiCellSwitch, m_axesSwitch, m_pickRayGroup})
        m_root->addChild(s);
    // Emptied before filling, so that the group holds the current ray once.
    m_pickRayGroup->removeAllChildren();
    m_pickRayGroup->addChild(m_pickRay);

    m_cutOffGroup->removeAllChildren();
    m_cutOffGroup->addChild(m_minSphere);
    m_cutOffGroup->addChild(m_maxSphere);
    m_root->addChild(m_cutOffGroup);

    m_root->addChild(m_reflectionGroup);
    // A clip plane switched on before any volume existed could not be placed then; this makes up
    // for it.
    placeClipPlane();
}

// Brings the scene into line with m_clipPlaneShown and changes nothing when it already agrees, so
// it may be called repeatedly. Without a volume the wish just stays in the flag.
void AxisViewerWidget::placeClipPlane()
{
    if (!m_volumeSeparator)
        return;
    const bool placed = m_volumeSeparator->findChild(m_clipManip) >= 0;
    if (m_clipPlaneShown && !placed) {
        // Index 1 lies between the transfer function and the render node. A clip plane acts on
        // what follows it, so it must precede the render node; the enclosing separator keeps it
        // from cutting cells and reflections.
        m_volumeSeparator->insertChild(m_clipManip, 1);
        resetObliqueSlice();
        // With the data, the volume, the marker and the event node at 0 to 3, the slice goes to 4.
        // Searching for the event node keeps this right if children are added before it.
        m_root->insertChild(m_sliceSeparator, m_root->findChild(m_events) + 1);
    } else if (!m_clipPlaneShown && placed) {
        // The manipulator survives removal through the widget's own reference, so its position is
        // still there when it is shown again.
        m_volumeSeparator->removeChild(m_clipManip);
        m_root->removeChild(m_sliceSeparator);
    }
}

void AxisViewerWidget::showClipPlane(bool on)
{
    m_clipPlaneShown = on;
    placeClipPlane();
}

// Builds a red point set that starts without points and makes its coordinates the ones picks write
// to. The marker is unpickable, or a later click could hit it instead of the volume.
SoSeparator* AxisViewerWidget::buildPickMarker()
{
    auto* marker = new SoSeparator;
    auto* style = new SoPickStyle;
    style->style = SoPickStyle::UNPICKABLE;
    marker->addChild(style);
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(1.0f, 0.2f, 0.2f);
    marker->addChild(colour);
    auto* draw = new SoDrawStyle;
    draw->pointSize = 10.0f;
    marker->addChild(draw);
    auto* coordinates = new SoCoordinate3;
    coordinates->point.setNum(0);
    marker->addChild(coordinates);
    marker->addChild(new SoPointSet);
    holdMarkerCoordinates(coordinates);
    return marker;
}

SoCoordinate3* AxisViewerWidget::markerCoordinates()
{
    return markerCoordinatesSlot();
}

void AxisViewerWidget::rebuildCellScenes()
{
    // The multi-cell copies share the cell 0 content, so it is built before them.
    buildUnitCells();
    buildMultiCell();
    buildCellCoordSystem();
    // Needed after each rebuild, because the switches still hold the previous content, which
    // release() alone does not take out of the scene.
    for (int part = 0; part < 4; ++part)
        refillCellSwitch(part);
}

// Shows a part by putting its content under the switch and hides it by leaving the switch empty.
// The switch stays where it is, so the order of the root's children does not change.
void AxisViewerWidget::refillCellSwitch(int part)
{
    SoSeparator* switchSeparator = cellSwitchSeparator(part);
    switchSeparator->removeAllChildren();
    if (cellPartShown(part))
        switchSeparator->addChild(cellContentSeparator(part));
}

// This and the next two functions share one numbering: 0 the first cell, 1 the second, 2 the
// multiple cells, and other numbers the axes. They must be changed together.
SoSeparator* const* AxisViewerWidget::cellSwitchSlot(int part) const
{
    switch (part) {
    case 0: return &m_cell0Switch;
    case 1: return &m_cell1Switch;
    case 2: return &m_multiCellSwitch;
    default: return &m_axesSwitch;
    }
}

SoSeparator* const* AxisViewerWidget::cellContentSlot(int part) const
{
    switch (part) {
    case 0: return &m_cell0Content;
    case 1: return &m_cell1Content;
    case 2: return &m_multiCellContent;
    default: return &m_axesContent;
    }
}

const bool* AxisViewerWidget::cellShowSlot(int part) const
{
    switch (part) {
    case 0: return &m_showCell0;
    case 1: return &m_showCell1;
    case 2: return &m_showMultiCell;
    default: return &m_showAxes;
    }
}

// Returns the twelve edges of a cell with a reference that the caller must release. The vectors
// are in voxels; the transform turns them into scene units and, sitting inside the separator,
// affects nothing else.
SoSeparator* AxisViewerWidget::buildCellEdges(const double (*cell)[3], float red, float green, float blue) const
{
    const float s = float(getScaleFactor());
    auto* content = newReferencedSeparator();
    content->addChild(unpickable());
    auto* scale = new SoTransform;
    scale->scaleFactor.setValue(s, s, s);
    content->addChild(scale);
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(red, green, blue);
    content->addChild(colour);

    const SbVec3f a = toVec(cell[0]), b = toVec(cell[1]), c = toVec(cell[2]);
    // Corners 4 to 7 are a + b, b + c, a + c and a + b + c. The index list below relies on this
    // order: its entry 1, 4, -1 is the edge from a to a + b, with -1 ending the line.
    const SbVec3f corners[8] = {SbVec3f(0, 0, 0), a, b, c, a + b, b + c, a + c, a + b + c};
    auto* coordinates = new SoCoordinate3;
    coordinates->point.setValues(0, 8, corners);
    content->addChild(coordinates);
    static const int32_t edges[36] = {0, 1, -1, 0, 2, -1, 0, 3, -1, 1, 4, -1, 1, 6, -1, 2, 4, -1,
                                      2, 5, -1, 3, 5, -1, 3, 6, -1, 4, 7, -1, 5, 7, -1, 6, 7, -1};
    auto* lines = new SoIndexedLineSet;
    lines->coordIndex.setValues(0, 36, edges);
    content->addChild(lines);
    return content;
}

void AxisViewerWidget::buildUnitCells()
{
    SoSeparator* cell0 = buildCellEdges(m_cell0, 1.0f, 1.0f, 0.0f);
    // The old content is released after its successor exists. It may still hang under its switch
    // or in the multiple cells until these are refilled or rebuilt.
    release(m_cell0Content);
    m_cell0Content = cell0;
    SoSeparator* cell1 = buildCellEdges(m_cell1, 1.0f, 0.0f, 1.0f);
    release(m_cell1Content);
    m_cell1Content = cell1;
}

// Draws the axes of cell 0 in red, green and blue. The arrows are held twice, by the group and by
// m_axisContent, so both references have to be released on a rebuild.
void AxisViewerWidget::buildCellCoordSystem()
{
    const float s = float(getScaleFactor());
    SoSeparator* axes = newReferencedSeparator();
    axes->addChild(unpickable());
    auto* scale = new SoTransform;
    scale->scaleFactor.setValue(s, s, s);
    axes->addChild(scale);

    // One cone node serves the three arrows. Its size is subject to the scale above, so it is 4
    // voxels high whatever the volume's size.
    auto* cone = new SoCone;
    cone->bottomRadius = 1.5f;
    cone->height = 4.0f;
    static const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        SoSeparator* arrow = newReferencedSeparator();
        auto* colour = new SoBaseColor;
        colour->rgb.setValue(colours[axis][0], colours[axis][1], colours[axis][2]);
        arrow->addChild(colour);
        // The line runs to twice the cell vector; the cone's centre sits on its end.
        const SbVec3f end = 2.0f * toVec(m_cell0[axis]);
        auto* coordinates = new SoCoordinate3;
        coordinates->point.set1Value(0, SbVec3f(0, 0, 0));
        coordinates->point.set1Value(1, end);
        arrow->addChild(coordinates);
        auto* line = new SoLineSet;
        line->numVertices.setValue(2);
        arrow->addChild(line);
        // Comes after the line, so it moves and turns the cone but not the line. The arrow's
        // separator keeps it from reaching the next axis.
        auto* place = new SoTransform;
        place->translation.setValue(end);
        place->rotation.setValue(rotationOfYOnto(toVec(m_cell0[axis])));
        arrow->addChild(place);
        arrow->addChild(cone);
        axes->addChild(arrow);
        release(m_axisContent[axis]);
        m_axisContent[axis] = arrow;
    }
    release(m_axesContent);
    m_axesContent = axes;
}

// Repeats the content of cell 0 instead of building new edges, so it must run after
// buildUnitCells. With a count of 0 along one axis the octant is empty and nothing is drawn.
void AxisViewerWidget::buildMultiCell()
{
    const float s = float(getScaleFactor());
    // Scaled here because these shifts lie outside the shared cell content, which brings its own
    // scale. Unscaled shifts would push the copies apart by voxels instead of scene units.
    const SbVec3f a = s * toVec(m_cell0[0]), b = s * toVec(m_cell0[1]), c = s * toVec(m_cell0[2]);
    const int nA = m_multiCell[0], nB = m_multiCell[1], nC = m_multiCell[2];

    // One octant of copies; the eight instances below place it at the corners 0 or -n along
    // each axis, so the copies run from -n to n - 1 along a, b and c.
    auto* octant = new SoGroup;
    for (int i = 0; i < nA; ++i)
        for (int j = 0; j < nB; ++j)
            for (int k = 0; k < nC; ++k) {
                // A separator for each copy, as the octant is a plain group: otherwise the shifts
                // would add up from copy to copy and leak into the steps below.
                auto* copy = new SoSeparator;
                auto* shift = new SoTranslation;
                shift->translation.setValue(float(i) * a + float(j) * b + float(k) * c);
                copy->addChild(shift);
                copy->addChild(m_cell0Content);
                octant->addChild(copy);
            }

    SoSeparator* multi = newReferencedSeparator();
    // The steps are direct children of one separator and therefore add up, each moving on from the
    // octant before.
    auto step = [multi](const SbVec3f& by) {
        auto* shift = new SoTranslation;
        shift->translation.setValue(by);
        multi->addChild(shift);
    };
    const SbVec3f stepA = float(nA) * a, stepB = float(nB) * b, stepC = float(nC) * c;
    multi->addChild(octant);
    // The path visits 0, -A, -A-B, -A-B-C, -A-C, -C, -B-C and -B, each corner once. With counts of
    // 2, 2, 2 an octant has 8 copies and the whole 64, running from -2 to 1 along each vector.
    step(-stepA);
    multi->addChild(octant);
    step(-stepB);
    multi->addChild(octant);
    step(-stepC);
    multi->addChild(octant);
    step(stepB);
    multi->addChild(octant);
    step(stepA);
    multi->addChild(octant);
    step(-stepB);
    multi->addChild(octant);
    step(stepC);
    multi->addChild(octant);
    release(m_multiCellContent);
    m_multiCellContent = multi;
}

void AxisViewerWidget::showCell(bool on)
{
    m_showCell0 = on;
    refillCellSwitch(0);
}

void AxisViewerWidget::showCell2(bool on)
{
    m_showCell1 = on;
    refillCellSwitch(1);
}

void AxisViewerWidget::showMultiCell(bool on)
{
    m_showMultiCell = on;
    refillCellSwitch(2);
}

void AxisViewerWidget::showCellCoordSystem(bool on)
{
    m_showAxes = on;
    refillCellSwitch(3);
}

// Turns the examiner to look against a cell vector, from its positive end, while the focal point
// and distance stay. cellVectorFromCamera is the reverse: it sets the vector from the camera.
void AxisViewerWidget::alignCameraToCellAxis(int axis)
{
    SoCamera* camera = m_examiner->getCamera();
    if (!camera || axis < 0 || axis > 2)
        return;
    const SbVec3f target = -toVec(m_cell0[axis]);
    // A zero cell vector has no direction to look along.
    if (target.length() == 0.0f)
        return;
    const SbRotation old = camera->orientation.getValue();
    SbVec3f direction;
    old.multVec(SbVec3f(0, 0, -1), direction);
    const float focalDistance = camera->focalDistance.getValue();
    // Taken before the turn. The new position is counted back from this point: for the vector (0,
    // 0, 30), a focal point at the origin and distance 5, the camera ends at (0, 0, 5).
    const SbVec3f focalPoint = camera->position.getValue() + focalDistance * direction;

    // Coin composes left to right: the old orientation first, then the turn from d onto t.
    const SbRotation turned = old * SbRotation(direction, target);
    SbVec3f newDirection;
    turned.multVec(SbVec3f(0, 0, -1), newDirection);
    camera->orientation.setValue(turned);
    camera->position.setValue(focalPoint - focalDistance * newDirection);
}

// Passes the vectors to the main window; nothing is redrawn here. The cell is a local object, so
// its address is good only during sendCell. If the parent is gone or of another type, the cast
// gives null and the call is just logged.
void AxisViewerWidget::saveCell(const double* a, const double* b, const double* c)
{
    UnitCell cell(a, b, c, m_pixelSize, false, true, LATTICE::aP);
    if (auto* window = qobject_cast<AxisMainWindow*>(m_parentWindow.data()))
        window->sendCell(&cell);
    else
        KRVLogger::getInstance()->log("AxisViewerWidget::saveCell: no 3D viewer window takes the cell", KRV::Debug,
                                      KRV::Information);
}

// Replaces the group and the four mode separators, which were computed for the previous scale and
// data. Hidden modes are built as well, so that showing one later is a mere addChild.
void AxisViewerWidget::rebuildReflections()
{
    if (m_root->findChild(m_reflectionGroup) >= 0)
        m_root->removeChild(m_reflectionGroup);
    m_reflectionGroup->removeAllChildren();
    release(m_reflectionGroup);
    m_reflectionGroup = newReferencedSeparator();
    m_root->addChild(m_reflectionGroup);
    buildReflectionsFull();
    for (int mode = 1; mode <= 3; ++mode)
        buildReflectionCenters(mode);
    for (int mode = 0; mode < 4; ++mode)
        if (m_reflectionFlags[mode])
            m_reflectionGroup->addChild(m_reflectionModes[mode]);
}

// Scene units per voxel, chosen so that the longest side measures 2: a volume of 200 x 100 x 50
// voxels gives 0.01. Without a view the factor is 1, so callers can divide by it at any time.
double AxisViewerWidget::getScaleFactor() const
{
    if (!m_view)
        return 1.0;
    const int longest = std::max({m_view->getWidth(), m_view->getHeight(), m_view->getDepth()});
    return longest > 0 ? 2.0 / double(longest) : 1.0;
}

// Converts voxel coordinates into a scene point. The result takes x from q1 and y from q0, each
// converted with the length of its own dimension; dims must have three entries.
SbVec3f AxisViewerWidget::scenePoint(double q0, double q1, double q2, const std::vector<unsigned int>& dims,
                                     double scale) const
{
    const double p0 = VolumeFrame::sceneCoordinate(q0, int(dims[0]), scale);
    const double p1 = VolumeFrame::sceneCoordinate(q1, int(dims[1]), scale);
    const double p2 = VolumeFrame::sceneCoordinate(q2, int(dims[2]), scale);
    return SbVec3f(float(p1), float(p0), float(p2));
}

// A handle set explicitly wins. Otherwise the registry is searched for the very object shown,
// compared by address, and -1 means that it is not registered.
int AxisViewerWidget::shownHandle() const
{
    if (m_handle >= 0)
        return m_handle;
    if (!m_data)
        return -1;
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    for (int handle = 0; handle < registry->getNumberOfPlaces(); ++handle)
        if (registry->getVolumeByHandle(handle) == m_data)
            return handle;
    return -1;
}

// Collects what both builders need. A missing data set, handle or usable size leaves reflections
// null, which the builders take as nothing to draw.
AxisViewerWidget::ShownReflections AxisViewerWidget::shownReflections() const
{
    ShownReflections shown;
    const int handle = shownHandle();
    if (!m_data || handle < 0)
        return shown;
    std::vector<unsigned int> dims = m_data->GetDims();
    if (dims.size() != 3 || dims[0] == 0 || dims[1] == 0 || dims[2] == 0)
        return shown;
    shown.reflections = MRCDataHandler::getInstance()->getReflections(unsigned(handle));
    shown.dims = std::move(dims);
    return shown;
}

// Fills mode 0 with every voxel belonging to a reflection, as blue points. The fresh separator is
// not put back into the group here; rebuildReflections does that according to the flags.
void AxisViewerWidget::buildReflectionsFull()
{
    SoSeparator*& full = m_reflectionModes[0];
    if (m_reflectionGroup->findChild(full) >= 0)
        m_reflectionGroup->removeChild(full);
    full->removeAllChildren();
    release(full);
    full = newReferencedSeparator();

    const ShownReflections current = shownReflections();
    if (!current.reflections)
        return;
    const TyxMRCData* voxelSource = m_data;
    const double scale = getScaleFactor();
    try {
        std::vector<SbVec3f> points;
        for (Reflex* reflex : *current.reflections) {
            const std::set<int>* voxels = reflex ? reflex->getPoints() : nullptr;
            if (!voxels)
                continue;
            // pointCloud passes the number of points as an int. Comparing with the room left,
            // rather than adding first, avoids an overflow; on return the mode is left empty.
            if (voxels->size() > std::size_t(std::numeric_limits<int>::max()) - points.size()) {
                KRVLogger::getInstance()->log("The voxels of the reflections are too many to show.", KRV::Error,
                                              KRV::Information);
                return;
            }
            for (int index : *voxels) {
                int q[3];
                VolumeMath::calcVoxelCoordinates(index, voxelSource, q);
                points.push_back(scenePoint(q[0], q[1], q[2], current.dims, scale));
            }
        }
        std::cout << "Count = " << points.size() << std::endl;
        full->addChild(pointCloud(0.0f, 0.0f, 1.0f, points, 2.0f));
    } catch (const std::bad_alloc&) {
        // The failure is logged and passed on to the caller. The mode's separator has already been
        // replaced by a valid empty one, so the scene stays usable.
        reportOutOfMemory();
        throw;
    }
}

// Fills mode 1, 2 or 3 with one point per reflection, where the mode also tells getCenter which
// centre to deliver. Other modes are ignored. As with mode 0, the caller puts the result into the
// group.
void AxisViewerWidget::buildReflectionCenters(int mode)
{
    if (mode < 1 || mode > 3)
        return;
    SoSeparator*& centres = m_reflectionModes[mode];
    if (m_reflectionGroup->findChild(centres) >= 0)
        m_reflectionGroup->removeChild(centres);
    centres->removeAllChildren();
    release(centres);
    centres = newReferencedSeparator();

    const ShownReflections current = shownReflections();
    if (!current.reflections)
        return;
    // Row 0 is a filler that lets the mode serve as the index: 1 is red, 2 yellow, 3 green.
    static const float colours[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const double scale = getScaleFactor();
    try {
        std::vector<SbVec3f> points;
        points.reserve(current.reflections->size());
        for (const Reflex* reflex : *current.reflections) {
            if (!reflex)
                continue;
            points.push_back(scenePoint(reflex->getCenter(0, mode), reflex->getCenter(1, mode),
                                        reflex->getCenter(2, mode), current.dims, scale));
        }
        centres->addChild(pointCloud(colours[mode][0], colours[mode][1], colours[mode][2], points, 5.0f));
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        throw;
    }
}

// mode must lie between 0 and 3, as it indexes both arrays unchecked. The flag is kept as well as
// the scene changed, because rebuildReflections makes a new group and refills it from the flags.
// Testing for presence prevents a second copy when a mode is switched on twice.
void AxisViewerWidget::showReflectionMode(int mode, bool on)
{
    m_reflectionFlags[mode] = on;
    SoSeparator* separator = m_reflectionModes[mode];
    const bool present = m_reflectionGroup->findChild(separator) >= 0;
    if (on && !present)
        m_reflectionGroup->addChild(separator);
    else if (!on && present)
        m_reflectionGroup->removeChild(separator);
}

void AxisViewerWidget::showReflectionsFull(bool on)
{
    showReflectionMode(0, on);
}

void AxisViewerWidget::showReflectionsCenters(bool on)
{
    showReflectionMode(1, on);
}

void AxisViewerWidget::showReflectionsMean(bool on)
{
    showReflectionMode(2, on);
}

void AxisViewerWidget::showReflectionsWeightenedMean(bool on)
{
    showReflectionMode(3, on);
}

// Switches a sphere by filling or emptying its separator, which itself stays in the cut-off group.
// A changed radius needs a new call, which rebuilds the content.
void AxisViewerWidget::fillCutOffSphere(SoSeparator* sphere, bool on, double radius, float red, float green,
                                        float transparency)
{
    sphere->removeAllChildren();
    if (!on)
        return;
    auto* material = new SoMaterial;
    material->diffuseColor.setValue(red, green, 0.0f);
    material->transparency = transparency;
    sphere->addChild(material);
    auto* scale = new SoScale;
    // A unit sphere is scaled by the radius as given, so it counts in scene units; the voxel scale
    // is not applied here.
    scale->scaleFactor.setValue(float(radius), float(radius), float(radius));
    sphere->addChild(scale);
    auto* shape = new SoSphere;
    shape->radius = 1.0f;
    sphere->addChild(shape);
}

void AxisViewerWidget::showMinDistCutOff(bool on, double radius)
{
    fillCutOffSphere(m_minSphere, on, radius, 1.0f, 0.0f, 0.7f);
}

void AxisViewerWidget::showMaxDistCutOff(bool on, double radius)
{
    fillCutOffSphere(m_maxSphere, on, radius, 0.0f, 1.0f, 0.9f);
}

// Shared by the windows of the process, like the marker coordinates, so a reader gets the latest
// click wherever it was made. A click that misses resets it.
AxisViewerWidget::PickState& AxisViewerWidget::pickState()
{
    static PickState state;
    return state;
}

void AxisViewerWidget::showPickRay(SbVec3f from, SbVec3f to)
{
    // The group still holds the old ray after this release; it disappears when the group is
    // emptied below.
    release(m_pickRay);
    m_pickRay = newReferencedSeparator();
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(1.0f, 1.0f, 1.0f);
    m_pickRay->addChild(colour);
    auto* coordinates = new SoCoordinate3;
    coordinates->point.set1Value(0, from);
    coordinates->point.set1Value(1, to);
    m_pickRay->addChild(coordinates);
    auto* line = new SoLineSet;
    line->numVertices.setValue(2);
    m_pickRay->addChild(line);
    m_pickRayGroup->removeAllChildren();
    m_pickRayGroup->addChild(m_pickRay);
}

void AxisViewerWidget::mousePressEvent(QMouseEvent* e)
{
    // The ray drawn is the one stored by the latest voxel pick, not one computed from this event.
    const PickState& state = pickState();
    showPickRay(state.rayStart, state.rayEnd);
    QWidget::mousePressEvent(e);
    e->accept();
}

// Registered in buildVolumeNodes with the widget as userData. It casts a ray through the click,
// takes the first voxel above the background, and leaves the result in the pick state, the marker
// and a report.
void AxisViewerWidget::voxelPickCallback(void* userData, SoEventCallback* callback)
{
    const SoEvent* event = callback->getEvent();
    // Other buttons and releases are left unhandled for whoever else listens.
    if (!SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1))
        return;
    auto* widget = static_cast<AxisViewerWidget*>(userData);
    PickState& state = pickState();

    // The ray of the view that received the click: its viewport and the camera that view puts above
    // the shared scene, in the graph the event travels through.
    SoHandleEventAction* action = callback->getAction();
    SoRayPickAction pick(action->getViewportRegion());
    pick.setPoint(event->getPosition());
    pick.apply(action->getCurPath()->getHead());
    const SoPickedPoint* picked = pick.getPickedPoint();
    if (!picked) {
        std::cout << "\n+++ you missed the volume! ++++\n\n";
        std::cout.flush();
        // Clears ray and voxel, so that no result of an earlier click is taken for this one.
        state = PickState();
        if (widget)
            widget->reportPick(false, false);
        return;
    }
    callback->setHandled();
    const SbVec3f hit = picked->getPoint();
    SoCoordinate3* marker = markerCoordinatesSlot();

    bool found = false;
    const SoDetail* detail = picked->getDetail();
    // The cast below is valid only for this detail type. A hit on another pickable shape carries
    // no samples and counts as no voxel found.
    if (detail && detail->isOfType(SoVolumeRenderDetail::getClassTypeId())) {
        const auto* profile = static_cast<const SoVolumeRenderDetail*>(detail);
        const int n = profile->getProfileDataPos();
        SbVec3s voxel;
        SbVec3f point;
        // The first and last samples along the ray become its ends, which showPickRay draws. An
        // empty profile has neither.
        if (n > 0) {
            profile->getProfileValue(0, voxel, state.rayStart, FALSE);
            profile->getProfileValue(n - 1, voxel, state.rayEnd, FALSE);
        }
        const float threshold = VolumeMath::getZeroCompareValue();
        unsigned int bestValue = 0;
        // Stops at the first sample above the threshold, counted from the start of the ray, not at
        // the brightest: with a threshold of 1, the samples 0, 3, 9 yield the 3.
        for (int i = 0; i < n; ++i) {
            const unsigned int value = profile->getProfileValue(i, voxel, point, TRUE);
            if (float(value) > threshold) {
                state.bestVoxel = voxel;
                state.bestPoint = point;
                bestValue = value;
                break;
            }
        }
        if (bestValue != 0) {
            found = true;
            if (marker) {
                // Cutting the list to one point drops the marks of earlier clicks. The voxel must
                // be point 0, where cellVectorFromPick reads it.
                marker->point.setNum(1);
                marker->point.set1Value(0, state.bestPoint);
            }
        } else {
            state = PickState();
        }
    }
    // Writing at the index getNum() lengthens the list by one. After a voxel was found, the marker
    // thus holds the voxel at 0 and the surface hit at 1.
    if (marker)
        marker->point.set1Value(marker->point.getNum(), hit);
    if (widget)
        widget->reportPick(true, found);
}

void AxisViewerWidget::reportPick(bool hit, bool found)
{
    if (!hit) {
        emit pickReported(tr("Pick: the click missed the volume."));
        return;
    }
    if (!found) {
        emit pickReported(tr("Pick: no voxel above the background along the ray."));
        return;
    }
    const PickState& state = pickState();
    // Dividing by the scale turns scene units back into voxels from the zero beam: at 0.01, a
    // coordinate of 0.25 is reported as 25.00.
    const double s = getScaleFactor();
    auto number = [](double v) { return QString::number(v, 'f', 2); };
    emit pickReported(tr("Picked voxel (%1, %2, %3); reflection %4 %5 %6 voxels from the zero beam (Alt+A/B/C "
                         "takes it as a cell vector).")
                          .arg(state.bestVoxel[0])
                          .arg(state.bestVoxel[1])
                          .arg(state.bestVoxel[2])
                          .arg(number(double(state.bestPoint[0]) / s), number(double(state.bestPoint[1]) / s),
                               number(double(state.bestPoint[2]) / s)));
}

void AxisViewerWidget::refreshViewHistogram()
{
    // Sized and zeroed before the early return, so the signals can pass its data even if the view
    // has no counts.
    m_viewHistogram.assign(TyxVolumeView::kHistogramBins, 0);
    const std::int64_t* counts = m_view ? m_view->getHistogram() : nullptr;
    if (!counts)
        return;
    // The counts are 64 bits wide; larger ones are capped at INT_MAX, as a plain cast could turn
    // them negative.
    for (int i = 0; i < TyxVolumeView::kHistogramBins; ++i)
        m_viewHistogram[std::size_t(i)] = int(std::min<std::int64_t>(counts[i], INT_MAX));
}

void AxisViewerWidget::emitHistograms()
{
    if (!m_data)
        return;
    if (!m_data->m_vostHist) {
        emit log(tr("The data set has no value histogram to show."), Tyx::Warning);
    } else {
        int bins = 0;
        int* counts = nullptr;
        m_data->m_vostHist->copyCounts(bins, counts);
        // copyCounts hands over an array that is freed here at the end of the block. A receiver
        // that wants to keep the counts has to copy them during the signal.
        std::unique_ptr<int[]> owned(counts);
        emit histogramChanged(bins, owned.get(), float(m_data->m_vostHist->minimum),
                              float(m_data->m_vostHist->maximum));
    }
    if (m_view)
        emit histogramOfViewChanged(m_viewHistogram.data());
}

// Chooses the display window from two positions on a scale of 0 to 255 and maps the volume anew.
// The cameras stay, since frameViews is not called.
void AxisViewerWidget::setHistogramRange(int from, int to)
{
    emit log(QStringLiteral("Setting Histogram from %1 to %2").arg(from).arg(to), Tyx::Debug);
    if (!m_data)
        return;
    if (!m_data->m_vostHist) {
        emit log(tr("The data set has no value histogram: its display window cannot be chosen."), Tyx::Warning);
        return;
    }
    const float min = float(m_data->m_vostHist->minimum);
    const float max = float(m_data->m_vostHist->maximum);
    // Linear between the data's minimum and maximum: with 0 and 510, the positions 50 and 200
    // become the values 100 and 400.
    m_leftBorder = min + float(from) * (max - min) / 255.0f;
    m_rightBorder = min + float(to) * (max - min) / 255.0f;
    // Must be set before the build, which otherwise ignores both borders.
    m_explicitWindowPending = true;
    buildVolumeScene(*m_data);
    if (m_view)
        emit histogramOfViewChanged(m_viewHistogram.data());
}

float AxisViewerWidget::getLeftInterpolationBorder()
{
    return m_leftBorder;
}

float AxisViewerWidget::getRightInterpolationBorder()
{
    return m_rightBorder;
}

void AxisViewerWidget::setTransferFunc(float* func)
{
    // Without a table there is nothing to take over; the current one stays.
    if (!func)
        return;
    // The widget takes ownership: func must come from new float[], hold at least 1024 values and
    // be a different array from the current table, which is freed here.
    delete[] m_transferTable;
    m_transferTable = func;
    if (m_volumeTransfer)
        applyTransferFunction();
}

// Copies the table into whichever transfer nodes exist. Later changes to the array are not seen by
// the nodes until this runs again.
void AxisViewerWidget::applyTransferFunction()
{
    if (m_volumeTransfer) {
        m_volumeTransfer->colorMap.setNum(kTableFloats);
        m_volumeTransfer->colorMap.setValues(0, kTableFloats, m_transferTable);
    }
    if (m_sliceTransfer) {
        m_sliceTransfer->colorMap.setNum(kTableFloats);
        m_sliceTransfer->colorMap.setValues(0, kTableFloats, m_transferTable);
    }
}

void AxisViewerWidget::setSliceColorMap(int id)
{
    // In the order of the button ids of the transfer chooser, 0 to 6; the two lists must be kept
    // in step. Id 7 uses the volume's own table, and other ids change nothing.
    static const SoTransferFunction::PredefColorMap maps[] = {
        SoTransferFunction::GREY, SoTransferFunction::TEMPERATURE, SoTransferFunction::PHYSICS,
        SoTransferFunction::STANDARD, SoTransferFunction::GLOW, SoTransferFunction::BLUE_RED,
        SoTransferFunction::SEISMIC};
    if (id >= 0 && id <= 6) {
        m_sliceTransfer->predefColorMap = maps[id];
    } else if (id == 7) {
        m_sliceTransfer->predefColorMap = SoTransferFunction::NONE;
        m_sliceTransfer->colorMapType = SoTransferFunction::RGBA;
        m_sliceTransfer->colorMap = m_volumeTransfer->colorMap;
    }
}

void AxisViewerWidget::setNumSlices(int slices)
{
    // Remembered even without a render node, because buildVolumeNodes reads it when it creates
    // one.
    m_numSlices = slices;
    if (m_volumeRender)
        m_volumeRender->numSlices = slices;
}

int AxisViewerWidget::slicesForOneSamplePerVoxel() const
{
    if (!m_view)
        return 0;
    // The renderer spreads the slices over the box's diagonal, whose length in voxels is this.
    const double w = m_view->getWidth(), h = m_view->getHeight(), d = m_view->getDepth();
    // Rounded up, so the spacing does not exceed one voxel: 100 x 100 x 100 has a diagonal of
    // 173.2 and needs 174 slices. Without a view the answer is 0.
    return int(std::ceil(std::sqrt(w * w + h * h + d * d)));
}

void AxisViewerWidget::toggleCameraType()
{
    m_examiner->toggleCameraType();
    for (AxisPlaneViewer* plane : m_planes)
        plane->toggleCameraType();
}

void AxisViewerWidget::showVolume(bool on)
{
    m_volumeWish = on;
}

// Copies the three vectors, given in voxels, into cell 0 or, for any other number, cell 1, and
// rebuilds what is drawn from them.
void AxisViewerWidget::updateCell(int cell_number, double* const cellVecA, double* const cellVecB,
                                  double* const cellVecC)
{
    double(*cell)[3] = cell_number == 0 ? m_cell0 : m_cell1;
    for (int i = 0; i < 3; ++i) {
        cell[0][i] = cellVecA[i];
        cell[1][i] = cellVecB[i];
        cell[2][i] = cellVecC[i];
    }
    // Only cell 0 steers the plane views. The axes are stored before the setter runs, as the
    // setter aims by them.
    if (cell_number == 0) {
        const AxisPlaneViewer::CameraSetter setters[3] = {
            &AxisPlaneViewer::lookAlongCellA, &AxisPlaneViewer::lookAlongCellB, &AxisPlaneViewer::lookAlongCellC};
        for (int i = 0; i < 3; ++i) {
            m_planes[i]->setCellAxes(m_cell0[0], m_cell0[1], m_cell0[2]);
            m_planes[i]->setCameraSetter(setters[i]);
            m_planes[i]->runCameraSetter();
        }
    }
    rebuildCellScenes();
}

void AxisViewerWidget::configMultiCell(int multipleInX, int multipleInY, int multipleInZ)
{
    m_multiCell[0] = multipleInX;
    m_multiCell[1] = multipleInY;
    m_multiCell[2] = multipleInZ;
    buildMultiCell();
    // The switch still holds the old copies, so it has to be refilled for the new ones to appear.
    refillCellSwitch(2);
}

// Gives the widget the key presses of its views and tracks the pointer for toggleSingleView.
bool AxisViewerWidget::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        const bool singleBefore = m_singleView;
        const bool clipBefore = m_clipPlaneShown;
        keyPressEvent(static_cast<QKeyEvent*>(e));
        // The view itself is denied the key only if it changed the single view or the clip plane.
        // Other keys go on to the view even when handled here.
        return singleBefore != m_singleView || clipBefore != m_clipPlaneShown;
    }
    case QEvent::Enter:
        m_widgetUnderPointer = watched->isWidgetType() ? watched : nullptr;
        return false;
    case QEvent::Leave:
        m_widgetUnderPointer = nullptr;
        return false;
    default:
        return false;
    }
}

bool AxisViewerWidget::pickingMode() const
{
    // The examiner speaks for the four views, which setPickingMode keeps in the same mode.
    return !m_examiner->isViewing();
}

void AxisViewerWidget::setPickingMode(bool picking)
{
    // setViewing calls viewingChanged, which leads back here. The guard ends that recursion, so
    // one change in any view sets the four views once.
    if (m_settingMode)
        return;
    m_settingMode = true;
    m_examiner->setViewing(!picking);
    for (AxisPlaneViewer* plane : m_planes)
        plane->setViewing(!picking);
    m_settingMode = false;
    // Compared with the last mode reported, so repeated requests for the same mode send no signal.
    if (picking != m_reportedPicking) {
        m_reportedPicking = picking;
        emit pickingModeChanged(picking);
    }
}

// Space toggles the single view. A, B and C turn the camera to a cell vector, with Shift set the
// vector from the camera and with Alt from the picked voxel.
void AxisViewerWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        toggleSingleView();
        e->accept();
        return;
    }
    const int axis = e->key() == Qt::Key_A ? 0 : e->key() == Qt::Key_B ? 1 : e->key() == Qt::Key_C ? 2 : -1;
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    // An exact comparison: Shift and Alt together match neither branch, so an axis letter then
    // turns the camera as if pressed alone.
    if (modifiers == Qt::ShiftModifier) {
        if (axis < 0) {
            std::cout << "  Shift-??? pressed " << std::endl;
        } else if (!cellVectorFromCamera(axis)) {
            return;
        }
        QWidget::keyPressEvent(e);
        return;
    }
    if (modifiers == Qt::AltModifier) {
        std::cout << "  Alt pressed " << std::endl;
        if (!cellVectorFromPick(axis))
            return;
        QWidget::keyPressEvent(e);
        return;
    }
    if (axis >= 0) {
        std::cout << "  key " << char('A' + axis) << " pressed " << std::endl;
        alignCameraToCellAxis(axis);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Points a vector of cell 0 at the viewer and keeps its length: at length 30, looking along (0, 0,
// -1), it becomes (0, 0, 30). axis must be 0 to 2. False means there is no camera and nothing
// changed.
bool AxisViewerWidget::cellVectorFromCamera(int axis)
{
    SoCamera* camera = m_examiner->getCamera();
    if (!camera)
        return false;
    std::cout << "  Shift-" << char('A' + axis) << " pressed " << std::endl;
    SbVec3f d;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), d);
    std::cout << "dir " << d[0] << " " << d[1] << " " << d[2] << std::endl;
    double* vector = m_cell0[axis];
    const double length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    for (int k = 0; k < 3; ++k)
        vector[k] = -double(d[k]) * length;
    saveCell(m_cell0[0], m_cell0[1], m_cell0[2]);
    return true;
}

// Replaces a vector of cell 0, length included, by the marked point converted to voxels: (0.25, 0,
// 0) at scale 0.01 gives (25, 0, 0). Without a camera or a marked point it returns false and
// changes nothing.
bool AxisViewerWidget::cellVectorFromPick(int axis)
{
    SoCoordinate3* marker = markerCoordinatesSlot();
    if (!m_examiner->getCamera() || !marker || marker->point.getNum() == 0)
        return false;
    const double s = getScaleFactor();
    const SbVec3f picked = marker->point[0];
    const double r[3] = {double(picked[0]) / s, double(picked[1]) / s, double(picked[2]) / s};
    std::cout << "reflex " << r[0] << " " << r[1] << " " << r[2] << std::endl;
    // Alt with another key just prints the point; true lets the caller pass the key on.
    if (axis < 0)
        return true;
    std::cout << "  Alt-" << char('A' + axis) << " pressed " << std::endl;
    for (int k = 0; k < 3; ++k)
        m_cell0[axis][k] = r[k];
    saveCell(m_cell0[0], m_cell0[1], m_cell0[2]);
    return true;
}

// Hides the three views that are not under the pointer, or shows the four again, wherever the
// pointer then is.
void AxisViewerWidget::toggleSingleView()
{
    if (!m_singleView) {
        // In the same order as m_frames, since index i selects both the GL widget compared and the
        // frame hidden.
        QWidget* glWidgets[4] = {m_examiner->getGLWidget(), m_planes[0]->getGLWidget(), m_planes[1]->getGLWidget(),
                                 m_planes[2]->getGLWidget()};
        // The pointer may rest on the window around the views (its menu bar): no view to keep, so
        // none is hidden.
        if (!m_widgetUnderPointer ||
            std::find(std::begin(glWidgets), std::end(glWidgets), m_widgetUnderPointer.data()) == std::end(glWidgets))
            return;
        for (int i = 0; i < 4; ++i)
            if (glWidgets[i] != m_widgetUnderPointer.data())
                m_frames[i]->hide();
        m_singleView = true;
    } else {
        for (QFrame* frame : m_frames)
            frame->show();
        m_singleView = false;
    }
}
