// The 3D viewer widget's scene, volume, transfer tables, histogram exchange and view layout,
// without drawing (the views exist but are never shown).
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>

#include <Inventor/nodes/SoEventCallback.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_support/CameraDirection.h"
#include "SoQtForTests.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "support/SmallVolume.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisSoClipPlaneManip.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"

namespace {

// A 6 x 5 x 4 volume whose values run from -100 to 3000, with its 256-bin histogram.
std::unique_ptr<SmallVolume> rampVolume()
{
    // Walked x fastest, then y, then z, so i is also the voxel's offset in the buffer. Integer
    // division gives -100 for i = 0, 1436 for i = 59, 1463 for i = 60 and 3000 for i = 119. The
    // tests below rely on where those values fall.
    auto volume = std::make_unique<SmallVolume>(6, 5, 4);
    int i = 0;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x, ++i)
                volume->set(x, y, z, short(-100 + (3100 * i) / 119));
    TyxMRCData* data = volume->get();
    // The histogram hangs on the data set itself, because updateView is handed only the data set
    // and takes the value range from there.
    data->m_vostHist = new TyxHistogram<short>(data, 256, {});
    data->m_vostHist->Update();
    return volume;
}

// What the widget's signals last delivered. A histogramSize of -1 means histogramChanged has not
// fired, and viewHistograms counts emissions, so a test can tell one remapping from two. The bins
// are copied, because the signals pass bare pointers.
struct Emitted {
    int histogramSize = -1;
    std::vector<int> histogram;
    float minRange = 0, maxRange = 0;
    int viewHistograms = 0;
    std::vector<int> viewHistogram;
    std::vector<std::pair<QString, Tyx::MessageType>> logs;
};

// Gives each test a fresh widget that has no data set yet, with its signals recorded into emitted.
// The connections are made after construction, so anything the constructor emits is not recorded.
struct ViewerWidget : ::testing::Test {
    void SetUp() override
    {
        // Must come before the widget is made, since Inventor nodes and SoQt viewers can only be
        // created once their libraries are initialised.
        initSoQtForTests();
        host = std::make_unique<QWidget>();
        widget = new AxisViewerWidget(1.5, host.get());
        QObject::connect(widget, &AxisViewerWidget::histogramChanged,
                         [this](int size, const int* h, float lo, float hi) {
                             emitted.histogramSize = size;
                             emitted.histogram.assign(h, h + size);
                             emitted.minRange = lo;
                             emitted.maxRange = hi;
                         });
        QObject::connect(widget, &AxisViewerWidget::histogramOfViewChanged, [this](const int* h) {
            ++emitted.viewHistograms;
            emitted.viewHistogram.assign(h, h + 256);
        });
        QObject::connect(widget, &AxisViewerWidget::log,
                         [this](QString msg, Tyx::MessageType type) { emitted.logs.emplace_back(msg, type); });
    }

    // Copies the 8-bit voxels of the current view, so that a result saved before a remapping can
    // be compared with the one after it. Call it only after updateView, because currentView() is
    // null without a data set.
    std::vector<unsigned char> voxels() const
    {
        const TyxVolumeView* view = widget->currentView();
        const auto* bytes = static_cast<const unsigned char*>(view->getData());
        return std::vector<unsigned char>(bytes, bytes + view->getSize());
    }

    std::unique_ptr<QWidget> host;
    AxisViewerWidget* widget = nullptr;  // owned by host
    Emitted emitted;
};

// What the user set of a view's camera: its kind, where it stands, where it looks and how far it sees.
struct WidgetCameraState {
    // The comparison is exact, without a tolerance: a camera left alone keeps its floats bit for
    // bit, so any difference means that something wrote to it.
    SoType type;
    SbVec3f position;
    SbRotation orientation;
    float focalDistance = 0;
    float height = 0;  // orthographic cameras only
    bool operator==(const WidgetCameraState& o) const
    {
        return type == o.type && position == o.position && orientation == o.orientation &&
               focalDistance == o.focalDistance && height == o.height;
    }
};

// Takes a snapshot by value, so later changes to the camera do not reach it. A view without a
// camera gives the default state, and height stays 0 unless the camera is orthographic.
WidgetCameraState cameraOf(SoQtViewer* view)
{
    WidgetCameraState state;
    SoCamera* camera = view->getCamera();
    if (!camera)
        return state;
    state.type = camera->getTypeId();
    state.position = camera->position.getValue();
    state.orientation = camera->orientation.getValue();
    state.focalDistance = camera->focalDistance.getValue();
    if (camera->isOfType(SoOrthographicCamera::getClassTypeId()))
        state.height = static_cast<SoOrthographicCamera*>(camera)->height.getValue();
    return state;
}

}  // namespace

TEST_F(ViewerWidget, ConstructionSetsTablesSliceAndLayout)
{
    const float* table = widget->transferTable();
    // Each entry is four floats, RGBA, so entry k starts at 4 * k. The ramp divides by 256, not
    // 255: entry 128 is 0.5 and the last entry stays just below 1. Alpha is 1 throughout.
    for (int k : {0, 1, 128, 255}) {
        EXPECT_FLOAT_EQ(table[4 * k], float(k) / 256.0f) << "grey ramp k/256, entry " << k;
        EXPECT_FLOAT_EQ(table[4 * k + 2], float(k) / 256.0f);
        EXPECT_FLOAT_EQ(table[4 * k + 3], 1.0f);
    }
    // Until a range is set, the borders are the first and last bin numbers. After
    // setHistogramRange they are data values instead.
    EXPECT_FLOAT_EQ(widget->getLeftInterpolationBorder(), 0.0f);
    EXPECT_FLOAT_EQ(widget->getRightInterpolationBorder(), 255.0f);
    EXPECT_EQ(widget->numberOfSlices(), 250);

    SoTransferFunction* volumeTf = widget->volumeTransferFunction();
    EXPECT_EQ(volumeTf->predefColorMap.getValue(), SoTransferFunction::NONE);
    EXPECT_EQ(volumeTf->colorMapType.getValue(), SoTransferFunction::RGBA);
    // 256 entries of four floats. With predefColorMap at NONE the node uses this table and not a
    // built-in one.
    ASSERT_EQ(volumeTf->colorMap.getNum(), 1024);
    EXPECT_FLOAT_EQ(volumeTf->colorMap[4 * 200], 200.0f / 256.0f);
    EXPECT_EQ(widget->sliceTransferFunction()->predefColorMap.getValue(), SoTransferFunction::GLOW);

    // The slice separator: slice transfer function, then the oblique slice in the manipulator's plane.
    SoSeparator* slice = widget->sliceSeparator();
    ASSERT_EQ(slice->getNumChildren(), 2);
    EXPECT_EQ(slice->getChild(0), widget->sliceTransferFunction());
    ASSERT_TRUE(slice->getChild(1)->isOfType(SoObliqueSlice::getClassTypeId()));
    SoSFPlane* master = nullptr;
    SoField* connected = nullptr;
    // The slice's plane is fed through a field connection, so it follows the manipulator without
    // any code copying the value. The container of the source field shows which node drives it.
    ASSERT_TRUE(static_cast<SoObliqueSlice*>(slice->getChild(1))->plane.getConnectedField(connected));
    master = dynamic_cast<SoSFPlane*>(connected);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->getContainer()->isOfType(AxisSoClipPlaneManip::getClassTypeId()));

    // Grid: plane view 3 top left, examiner top right, plane views 1 and 2 below.
    auto* grid = qobject_cast<QGridLayout*>(widget->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 2);
    // Row and column by frame number. Frame 0 holds the examiner and frame i + 1 holds
    // planeView(i), hence the one-off shift between the two numberings.
    const int cells[4][2] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        // A frame missing from the grid has index -1, for which getItemPosition writes nothing.
        // Row and column then stay -1 and the checks fail.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget->viewFrame(i)), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, cells[i][0]) << "frame " << i;
        EXPECT_EQ(column, cells[i][1]) << "frame " << i;
        EXPECT_EQ(widget->viewFrame(i)->frameStyle(), QFrame::Panel | QFrame::Raised);
        EXPECT_EQ(widget->viewFrame(i)->midLineWidth(), 3);
    }
    EXPECT_EQ(widget->minimumSize(), QSize(600, 600));
    // After the first cell the plane views look along the cell axes a, b and c.
    EXPECT_EQ(widget->planeView(0)->cameraSetter(), &AxisPlaneViewer::lookAlongCellA);
    EXPECT_EQ(widget->planeView(1)->cameraSetter(), &AxisPlaneViewer::lookAlongCellB);
    EXPECT_EQ(widget->planeView(2)->cameraSetter(), &AxisPlaneViewer::lookAlongCellC);
    EXPECT_TRUE(widget->examinerView()->getCamera()->isOfType(SoOrthographicCamera::getClassTypeId()));
}

TEST_F(ViewerWidget, UpdateViewBuildsTheSceneInItsOrder)
{
    auto volume = rampVolume();
    widget->updateView(*volume->get());
    SoSeparator* root = widget->rootSeparator();
    // Asserted, not just expected, because everything below fetches children by position.
    ASSERT_EQ(root->getNumChildren(), 11) << "no slice separator while the clip plane is hidden";
    // The volume data stands directly under the root and ahead of its users, as Inventor nodes
    // affect only what is traversed after them. The transfer function sits inside a separator,
    // which keeps it from spilling over to later siblings.
    EXPECT_EQ(root->getChild(0), widget->volumeDataNode());
    auto* volumeSeparator = static_cast<SoSeparator*>(root->getChild(1));
    ASSERT_EQ(volumeSeparator->getNumChildren(), 2);
    EXPECT_EQ(volumeSeparator->getChild(0), widget->volumeTransferFunction());
    EXPECT_EQ(volumeSeparator->getChild(1), widget->volumeRenderNode());
    EXPECT_TRUE(root->getChild(2)->isOfType(SoSeparator::getClassTypeId())) << "pick marker";
    EXPECT_EQ(static_cast<SoSeparator*>(root->getChild(2))->getNumChildren(), 5);
    EXPECT_TRUE(root->getChild(3)->isOfType(SoEventCallback::getClassTypeId()));
    // Cell 0 and axes shown, cell 1 and multi-cell not.
    const int switchChildren[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<SoSeparator*>(root->getChild(4 + i))->getNumChildren(), switchChildren[i])
            << "switch " << i;
    EXPECT_EQ(static_cast<SoSeparator*>(root->getChild(8))->getNumChildren(), 1) << "pick-ray group";
    EXPECT_EQ(static_cast<SoSeparator*>(root->getChild(9))->getNumChildren(), 2) << "cut-off group";
    EXPECT_EQ(static_cast<SoSeparator*>(root->getChild(10))->getNumChildren(), 0) << "no reflection mode on";

    SbVec3s dims;
    void* data = nullptr;
    SoVolumeData::DataType type;
    ASSERT_TRUE(widget->volumeDataNode()->getVolumeData(dims, data, type));
    EXPECT_EQ(dims, SbVec3s(6, 5, 4));
    // The node points into the buffer of currentView() and holds no copy, so that buffer has to
    // live as long as the node may read it.
    EXPECT_EQ(data, widget->currentView()->getData()) << "the view's buffer in place";
    EXPECT_EQ(type, SoVolumeData::UNSIGNED_BYTE);
    EXPECT_EQ(widget->volumeDataNode()->storageHint.getValue(), SoVolumeData::TEX3D);
    // numSlices only counts when the control is MANUAL.
    EXPECT_EQ(widget->volumeRenderNode()->numSlicesControl.getValue(), SoVolumeRender::MANUAL);
    EXPECT_EQ(widget->volumeRenderNode()->numSlices.getValue(), 250);

    // All four views share one root, so a change to the scene shows in each of them.
    EXPECT_EQ(widget->examinerView()->getSceneGraph(), root);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(widget->planeView(i)->getSceneGraph(), root);
        EXPECT_TRUE(widget->planeView(i)->getCamera()->isOfType(SoOrthographicCamera::getClassTypeId()));
    }
    // Cell vectors along the coordinate axes: plane views 1, 2, 3 look along -x, -y, -z.
    const SbVec3f directions[3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(cameraViewDirection(widget->planeView(i)->getCamera())[k], directions[i][k], 1e-5)
                << "plane view " << i + 1;

    // Histograms: the data set's bins and range, and the view's 256 bins.
    EXPECT_EQ(emitted.histogramSize, 256);
    EXPECT_FLOAT_EQ(emitted.minRange, -100.0f);
    EXPECT_FLOAT_EQ(emitted.maxRange, 3000.0f);
    EXPECT_EQ(emitted.histogram, volume->get()->m_vostHist->counts);
    EXPECT_EQ(emitted.viewHistograms, 1);
    // Each of the 120 voxels must be counted exactly once. Neighbouring values lie about 26 apart
    // while a bin spans about 12, so the first and last bins hold a single voxel each.
    long total = 0;
    for (int n : emitted.viewHistogram)
        total += n;
    EXPECT_EQ(total, 6 * 5 * 4);
    EXPECT_EQ(emitted.viewHistogram[0], 1) << "the lowest voxel";
    EXPECT_EQ(emitted.viewHistogram[255], 1) << "the highest voxel";
}

TEST_F(ViewerWidget, HistogramRangeMapsBinsToDataValues)
{
    auto volume = rampVolume();
    // The volume exists but has not been given to the widget, so the call may only log: the right
    // border stays 255 instead of becoming 20, and no view is made.
    widget->setHistogramRange(10, 20);
    ASSERT_EQ(emitted.logs.size(), 1u) << "without a data set only the message";
    EXPECT_EQ(emitted.logs[0].first, QStringLiteral("Setting Histogram from 10 to 20"));
    EXPECT_EQ(emitted.logs[0].second, Tyx::Debug);
    EXPECT_FLOAT_EQ(widget->getRightInterpolationBorder(), 255.0f);
    EXPECT_EQ(widget->currentView(), nullptr);

    widget->updateView(*volume->get());
    const std::vector<unsigned char> full = voxels();
    // A bin b stands for min + b * (max - min) / 255, so bin 0 is -100 and bin 255 is 3000.
    widget->setHistogramRange(0, 255);
    EXPECT_FLOAT_EQ(widget->getLeftInterpolationBorder(), -100.0f);
    EXPECT_FLOAT_EQ(widget->getRightInterpolationBorder(), 3000.0f);
    EXPECT_EQ(voxels(), full) << "the whole range maps as updateView does";
    // One emission from updateView and one from setHistogramRange; the call made without a data
    // set added none.
    EXPECT_EQ(emitted.viewHistograms, 2);

    // The upper half of the bins: every voxel below the middle value becomes 0.
    widget->setHistogramRange(128, 255);
    // This comes to about 1456.1, which lies between voxel 59 (1436) and voxel 60 (1463). Voxels 0
    // to 59 are therefore clamped to 0, while voxel 60 already maps to 1, which is why bin 0 of
    // the view holds exactly 60.
    EXPECT_FLOAT_EQ(widget->getLeftInterpolationBorder(), -100.0f + 128.0f * 3100.0f / 255.0f);
    const std::vector<unsigned char> upper = voxels();
    EXPECT_EQ(upper.front(), 0);
    EXPECT_EQ(upper.back(), 255);
    EXPECT_EQ(upper[59], 0) << "a voxel just below the middle";
    EXPECT_EQ(emitted.viewHistogram[0], 60) << "the 60 voxels below the window";

    // A window set by hand does not outlive updateView: the borders return to bin numbers and the
    // mapping to the full range.
    widget->updateView(*volume->get());
    EXPECT_FLOAT_EQ(widget->getLeftInterpolationBorder(), 0.0f);
    EXPECT_FLOAT_EQ(widget->getRightInterpolationBorder(), 255.0f);
    EXPECT_EQ(voxels(), full) << "the next updateView uses the histogram's range again";
}

TEST_F(ViewerWidget, SlicesAndTransferTablesReachTheNodes)
{
    // There is no render node before the first updateView, so the number has to be stored and
    // applied when the node is built.
    widget->setNumSlices(40);
    EXPECT_EQ(widget->volumeRenderNode(), nullptr);
    auto volume = rampVolume();
    widget->updateView(*volume->get());
    EXPECT_EQ(widget->volumeRenderNode()->numSlices.getValue(), 40) << "the first build uses the stored number";
    widget->setNumSlices(90);
    EXPECT_EQ(widget->volumeRenderNode()->numSlices.getValue(), 90);

    // Id 7 copies the volume's table as it stands; a later table reaches both transfer functions.
    widget->setSliceColorMap(7);
    SoTransferFunction* slice = widget->sliceTransferFunction();
    EXPECT_EQ(slice->predefColorMap.getValue(), SoTransferFunction::NONE);
    EXPECT_FLOAT_EQ(slice->colorMap[4 * 100], 100.0f / 256.0f);
    // Allocated with new[] and never deleted here, since setTransferFunc takes it over. The
    // trailing parentheses zero it, leaving green and blue at 0.
    auto* red = new float[1024]();
    for (int k = 0; k < 256; ++k) {
        red[4 * k] = 1.0f;
        red[4 * k + 3] = 0.5f;
    }
    widget->setTransferFunc(red);
    EXPECT_EQ(widget->transferTable(), red) << "the widget owns the table now";
    EXPECT_FLOAT_EQ(widget->volumeTransferFunction()->colorMap[4 * 100], 1.0f);
    // The slice follows the new table because id 7 is still selected.
    EXPECT_FLOAT_EQ(slice->colorMap[4 * 100], 1.0f);
    EXPECT_FLOAT_EQ(slice->colorMap[4 * 100 + 3], 0.5f);

    // Indexed by colour map id, so the order matters.
    const SoTransferFunction::PredefColorMap maps[7] = {
        SoTransferFunction::GREY, SoTransferFunction::TEMPERATURE, SoTransferFunction::PHYSICS,
        SoTransferFunction::STANDARD, SoTransferFunction::GLOW, SoTransferFunction::BLUE_RED,
        SoTransferFunction::SEISMIC};
    for (int id = 0; id < 7; ++id) {
        widget->setSliceColorMap(id);
        EXPECT_EQ(slice->predefColorMap.getValue(), maps[id]) << "id " << id;
    }
    // One id past the last valid one and one below the first. SEISMIC is what id 6 left behind in
    // the loop above.
    for (int id : {8, -1}) {
        widget->setSliceColorMap(id);
        EXPECT_EQ(slice->predefColorMap.getValue(), SoTransferFunction::SEISMIC) << "id " << id << " changes nothing";
    }
    widget->setTransferFunc(nullptr);
    EXPECT_EQ(widget->transferTable(), red) << "no table, no change";
}

TEST_F(ViewerWidget, RepeatedUpdateViewGivesTheSameScene)
{
    auto volume = rampVolume();
    widget->updateView(*volume->get());
    SoSeparator* first = widget->rootSeparator();
    // A second update that appended its nodes again, instead of replacing them, would show up in
    // this count.
    const int children = first->getNumChildren();
    const std::vector<unsigned char> before = voxels();
    widget->updateView(*volume->get());
    EXPECT_EQ(widget->rootSeparator(), first) << "the same root, its volume data mapped anew";
    EXPECT_EQ(widget->rootSeparator()->getNumChildren(), children);
    EXPECT_EQ(voxels(), before);
    EXPECT_FLOAT_EQ(widget->volumeTransferFunction()->colorMap[4 * 255], 255.0f / 256.0f);
    // Compares exact types, so a subclass of SoSeparator would fail too.
    for (int i = 4; i < 11; ++i)
        EXPECT_EQ(widget->rootSeparator()->getChild(i)->getTypeId(), SoSeparator::getClassTypeId());
}

TEST_F(ViewerWidget, WindowingKeepsTheSceneAndEveryViewsCamera)
{
    auto volume = rampVolume();
    widget->updateView(*volume->get());
    SoSeparator* root = widget->rootSeparator();
    SoVolumeData* dataNode = widget->volumeDataNode();

    // The user turns and zooms the examiner and pans and zooms each plane view.
    SoQtViewer* views[4] = {widget->examinerView(), widget->planeView(0), widget->planeView(1), widget->planeView(2)};
    std::vector<WidgetCameraState> before;
    for (int i = 0; i < 4; ++i) {
        SoCamera* camera = views[i]->getCamera();
        ASSERT_NE(camera, nullptr) << "view " << i;
        if (i == 0)
            camera->orientation = SbRotation(SbVec3f(1, 1, 0), 0.7f) * camera->orientation.getValue();
        // Shift and height differ from view to view (x moves by 0.25, 0.5, 0.75 and 1), so cameras
        // swapped between views would be noticed as well as reset ones.
        camera->position = camera->position.getValue() + SbVec3f(0.25f * float(i + 1), -0.125f, 0.0f);
        if (camera->isOfType(SoOrthographicCamera::getClassTypeId()))
            static_cast<SoOrthographicCamera*>(camera)->height = 0.75f + 0.125f * float(i);
        before.push_back(cameraOf(views[i]));
    }

    const std::vector<unsigned char> full = voxels();
    widget->setHistogramRange(128, 255);
    // Proves that the call did remap the voxels; otherwise the checks below would pass even if it
    // did nothing.
    EXPECT_NE(voxels(), full) << "the new window is mapped";
    EXPECT_EQ(widget->rootSeparator(), root) << "the scene stays";
    EXPECT_EQ(widget->volumeDataNode(), dataNode) << "only its voxels change";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(views[i]->getSceneGraph(), root) << "view " << i;
        EXPECT_TRUE(cameraOf(views[i]) == before[std::size_t(i)]) << "the camera of view " << i << " is kept";
    }
}

TEST_F(ViewerWidget, SpaceShowsOnlyTheViewUnderThePointer)
{
    // Hands the event straight to the filter, with no event loop involved. The result tells
    // whether the filter consumed the key.
    auto space = [this](QObject* target) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        return widget->eventFilter(target, &key);
    };
    QWidget* gl = widget->planeView(0)->getGLWidget();
    EXPECT_FALSE(space(gl)) << "no widget recorded: nothing happens";
    EXPECT_FALSE(widget->singleViewMode());

    // Enter records the widget under the pointer but is passed on, so the viewer still receives
    // it.
    QEvent enter(QEvent::Enter);
    EXPECT_FALSE(widget->eventFilter(gl, &enter));
    EXPECT_TRUE(space(gl));
    EXPECT_TRUE(widget->singleViewMode());
    // planeView(0) sits in frame 1. isHidden() is used because the host is never shown:
    // isVisible() would be false for every frame, hidden or not.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(widget->viewFrame(i)->isHidden(), i != 1) << "frame " << i;

    QEvent leave(QEvent::Leave);
    // Leave clears the recorded widget. Going back to four views does not need one, but entering
    // single view does, so the third Space below has no effect.
    widget->eventFilter(gl, &leave);
    EXPECT_TRUE(space(widget->examinerView()->getGLWidget())) << "a second Space from anywhere";
    EXPECT_FALSE(widget->singleViewMode());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(widget->viewFrame(i)->isHidden()) << "frame " << i;
    EXPECT_FALSE(space(gl)) << "right after leaving: nothing";

    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_FALSE(widget->eventFilter(gl, &other));
}
