#include "viewers/AxisViewerWidget.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoEventCallback.h>
#include <Inventor/nodes/SoPickStyle.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"
#include "krvcore/data/TyxMRCVolumeView.h"
#include "tyxcore/volumeview/TyxVolumeView.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisSoClipPlaneManip.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"

namespace {

constexpr int kTableFloats = 1024;

SoSeparator* newReferencedSeparator()
{
    auto* separator = new SoSeparator;
    separator->ref();
    return separator;
}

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

SoCoordinate3*& markerCoordinatesSlot()
{
    static SoCoordinate3* coordinates = nullptr;
    return coordinates;
}

}  // namespace

AxisViewerWidget::AxisViewerWidget(double pixelSize, QWidget* parent)
    : QWidget(parent), m_parentWindow(parent), m_pixelSize(pixelSize)
{
    m_transferTable = new float[kTableFloats];
    for (int i = 0; i < kTableFloats; ++i)
        m_transferTable[i] = (i % 4 == 3) ? 1.0f : float(4 * (i / 4)) * (1.0f / 1024.0f);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(600, 600);

    buildSceneSkeleton();

    // Each view fills its frame through a layout; without one its GL area stays black.
    auto hostIn = [](QFrame* frame, QWidget* viewWidget) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(viewWidget);
    };
    auto watch = [this](SoQtViewer* view) {
        view->getBaseWidget()->setContentsMargins(3, 3, 3, 3);
        view->getBaseWidget()->installEventFilter(this);
        view->getGLWidget()->installEventFilter(this);
        view->setSceneGraph(m_root);
    };

    m_frames[0] = createViewFrame();
    m_examiner = new Axis3DViewer(m_frames[0], nullptr, TRUE, SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    m_examiner->setFeedbackVisibility(TRUE);
    hostIn(m_frames[0], m_examiner->getWidget());
    watch(m_examiner);
    grid->addWidget(m_frames[0], 0, 1);

    const AxisPlaneViewer::CameraSetter setters[3] = {&AxisPlaneViewer::lookAlongX, &AxisPlaneViewer::lookAlongY,
                                                      &AxisPlaneViewer::lookAlongZ};
    const int cells[3][2] = {{1, 0}, {1, 1}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        m_frames[i + 1] = createViewFrame();
        m_planes[i] = new AxisPlaneViewer(m_frames[i + 1], nullptr, TRUE, SoQtViewer::BROWSER);
        m_planes[i]->setCameraSetter(setters[i]);
        m_planes[i]->runCameraSetter();
        hostIn(m_frames[i + 1], m_planes[i]->getWidget());
        watch(m_planes[i]);
        grid->addWidget(m_frames[i + 1], cells[i][0], cells[i][1]);
    }

    m_examiner->toggleCameraType();
    for (AxisPlaneViewer* plane : m_planes)
        plane->toggleCameraType();

    double a[3] = {30, 0, 0}, b[3] = {0, 30, 0}, c[3] = {0, 0, 30};
    updateCell(0, a, b, c);

    m_volumeTransfer = new SoTransferFunction;
    m_volumeTransfer->ref();
    m_volumeTransfer->predefColorMap = SoTransferFunction::NONE;
    m_volumeTransfer->colorMapType = SoTransferFunction::RGBA;
    m_sliceTransfer = new SoTransferFunction;
    m_sliceTransfer->ref();
    m_sliceTransfer->predefColorMap = SoTransferFunction::GLOW;
    m_sliceSeparator->addChild(m_sliceTransfer);
    applyTransferFunction();

    auto* slice = new SoObliqueSlice;
    slice->plane.connectFrom(&m_clipManip->plane);
    m_sliceSeparator->addChild(slice);
}

AxisViewerWidget::~AxisViewerWidget()
{
    // The views hold the scene; they go first, then the nodes, then the voxels the scene used.
    delete m_examiner;
    for (AxisPlaneViewer*& plane : m_planes)
        delete plane;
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

void AxisViewerWidget::updateView(const TyxMRCData& vd)
{
    m_data = &vd;
    buildVolumeScene(vd);
    m_leftBorder = 0.0f;
    m_rightBorder = 255.0f;
    emitHistograms();
}

void AxisViewerWidget::resetObliqueSlice()
{
    if (m_sliceSeparator->getNumChildren() > 1)
        m_sliceSeparator->removeChild(1);
    auto* slice = new SoObliqueSlice;
    slice->plane.connectFrom(&m_clipManip->plane);
    m_sliceSeparator->addChild(slice);
}

void AxisViewerWidget::buildVolumeScene(const TyxMRCData& data)
{
    const std::vector<unsigned int> dims = data.GetDims();
    if (dims.size() != 3 || dims[0] == 0 || dims[1] == 0 || dims[2] == 0 ||
        std::max({dims[0], dims[1], dims[2]}) > unsigned(std::numeric_limits<short>::max())) {
        emit log(tr("The volume cannot be shown: it needs three dimensions of 1 to %1 voxels each.")
                     .arg(std::numeric_limits<short>::max()),
                 Tyx::Error);
        return;
    }

    resetObliqueSlice();

    m_root->unref();
    m_root = newReferencedSeparator();

    TyxVolViewFromTyxArrayFactory factory;
    std::unique_ptr<TyxMRCVolumeView> view;
    if (m_explicitWindowPending) {
        view.reset(factory.map(data, m_leftBorder, m_rightBorder));
        m_explicitWindowPending = false;
    } else {
        view.reset(factory.map(data));
    }
    // The previous view's voxels stay alive until no view shows the previous root any more.
    std::unique_ptr<TyxMRCVolumeView> previous = std::move(m_view);
    m_view = std::move(view);
    refreshViewHistogram();

    m_volumeData = new SoVolumeData;
    m_volumeData->setVolumeData(SbVec3s(short(dims[0]), short(dims[1]), short(dims[2])), m_view->getData(),
                                voxelType(*m_view), 0);
    m_volumeData->storageHint = SoVolumeData::TEX3D;
    m_root->addChild(m_volumeData);

    m_volumeSeparator = new SoSeparator;
    applyTransferFunction();
    m_volumeSeparator->addChild(m_volumeTransfer);
    m_volumeRender = new SoVolumeRender;
    m_volumeRender->numSlicesControl = SoVolumeRender::MANUAL;
    m_volumeRender->numSlices = m_numSlices;
    m_volumeSeparator->addChild(m_volumeRender);
    m_root->addChild(m_volumeSeparator);

    m_root->addChild(buildPickMarker());
    auto* events = new SoEventCallback;
    m_root->addChild(events);

    if (m_clipPlaneShown) {
        m_volumeSeparator->insertChild(m_clipManip, 1);
        m_root->addChild(m_sliceSeparator);
    }

    m_examiner->setSceneGraph(m_root);
    for (AxisPlaneViewer* plane : m_planes)
        plane->setSceneGraph(m_root);
    previous.reset();

    for (SoSeparator* s : {m_cell0Switch, m_cell1Switch, m_multiCellSwitch, m_axesSwitch, m_pickRayGroup})
        m_root->addChild(s);
    rebuildCellScenes();
    m_pickRayGroup->removeAllChildren();
    m_pickRayGroup->addChild(m_pickRay);

    m_cutOffGroup->removeAllChildren();
    m_cutOffGroup->addChild(m_minSphere);
    m_cutOffGroup->addChild(m_maxSphere);
    m_root->addChild(m_cutOffGroup);

    m_root->addChild(m_reflectionGroup);
    rebuildReflections();
}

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
    markerCoordinatesSlot() = coordinates;
    return marker;
}

SoCoordinate3* AxisViewerWidget::markerCoordinates()
{
    return markerCoordinatesSlot();
}

void AxisViewerWidget::rebuildCellScenes()
{
    struct Part {
        bool shown;
        SoSeparator* switchSeparator;
        SoSeparator* content;
    };
    for (const Part& part : {Part{m_showCell0, m_cell0Switch, m_cell0Content},
                             Part{m_showCell1, m_cell1Switch, m_cell1Content},
                             Part{m_showMultiCell, m_multiCellSwitch, m_multiCellContent},
                             Part{m_showAxes, m_axesSwitch, m_axesContent}}) {
        part.switchSeparator->removeAllChildren();
        if (part.shown)
            part.switchSeparator->addChild(part.content);
    }
}

void AxisViewerWidget::rebuildReflections()
{
    if (m_root->findChild(m_reflectionGroup) >= 0)
        m_root->removeChild(m_reflectionGroup);
    m_reflectionGroup->removeAllChildren();
    for (int mode = 0; mode < 4; ++mode)
        if (m_reflectionFlags[mode])
            m_reflectionGroup->addChild(m_reflectionModes[mode]);
    m_root->addChild(m_reflectionGroup);
}

void AxisViewerWidget::refreshViewHistogram()
{
    m_viewHistogram.assign(TyxVolumeView::kHistogramBins, 0);
    const std::int64_t* counts = m_view ? m_view->getHistogram() : nullptr;
    if (!counts)
        return;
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
        std::unique_ptr<int[]> owned(counts);
        emit histogramChanged(bins, owned.get(), float(m_data->m_vostHist->minimum),
                              float(m_data->m_vostHist->maximum));
    }
    if (m_view)
        emit histogramOfViewChanged(m_viewHistogram.data());
}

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
    m_leftBorder = min + float(from) * (max - min) / 255.0f;
    m_rightBorder = min + float(to) * (max - min) / 255.0f;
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
    delete[] m_transferTable;
    m_transferTable = func;
    if (m_volumeTransfer)
        applyTransferFunction();
}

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
    m_numSlices = slices;
    if (m_volumeRender)
        m_volumeRender->numSlices = slices;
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

void AxisViewerWidget::updateCell(int cell_number, double* const cellVecA, double* const cellVecB,
                                  double* const cellVecC)
{
    double(*cell)[3] = cell_number == 0 ? m_cell0 : m_cell1;
    for (int i = 0; i < 3; ++i) {
        cell[0][i] = cellVecA[i];
        cell[1][i] = cellVecB[i];
        cell[2][i] = cellVecC[i];
    }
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
    rebuildCellScenes();
}

bool AxisViewerWidget::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        const bool singleBefore = m_singleView;
        const bool clipBefore = m_clipPlaneShown;
        keyPressEvent(static_cast<QKeyEvent*>(e));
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

void AxisViewerWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (!m_singleView) {
        if (!m_widgetUnderPointer)
            return;
        QWidget* glWidgets[4] = {m_examiner->getGLWidget(), m_planes[0]->getGLWidget(), m_planes[1]->getGLWidget(),
                                 m_planes[2]->getGLWidget()};
        for (int i = 0; i < 4; ++i)
            if (glWidgets[i] != m_widgetUnderPointer.data())
                m_frames[i]->hide();
        m_singleView = true;
    } else {
        for (QFrame* frame : m_frames)
            frame->show();
        m_singleView = false;
    }
    e->accept();
}
