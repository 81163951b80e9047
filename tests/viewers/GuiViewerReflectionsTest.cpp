// The 3D viewer's reflection displays and cut-off spheres on screen, over a nearly transparent volume.
#include <QGLWidget>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "SoQtForTests.h"
#include "gui_support/Screenshot.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include "viewers/Axis3DViewer.h"
#include "viewers/AxisPlaneViewer.h"
#include "tyxcore/volumeview/TyxVolumeView.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/volume/SoVolumeData.h"

namespace {

// A reflection grown around a voxel: its 3 x 3 x 3 neighbourhood, all three centres at the voxel
// but for the mean and weighted mean, set off sideways so that the colours stay apart on screen.
class BlobReflection : public Reflex {
public:
    BlobReflection(int x, int y, int z, const TyxMRCData* data) : Reflex(x, y, z)
    {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    m_voxels.insert(int(VolumeMath::calcIndex(x + dx, y + dy, z + dz, data)));
    }
    using Reflex::getCenter;
    double getCenter(int dimension, int code) const override
    {
        const double centre[3] = {x, y, z};
        return centre[dimension] + (dimension == 1 ? 1.5 * (code - 1) : 0.0);
    }
    std::set<int>* getPoints() override { return &m_voxels; }

private:
    std::set<int> m_voxels;
};

QImage examinerImage(AxisViewerWidget* widget)
{
    Axis3DViewer* view = widget->examinerView();
    view->render();
    auto* gl = qobject_cast<QGLWidget*>(view->getGLWidget());
    return gl ? gl->grabFrameBuffer() : QImage();
}

int countPixels(const QImage& image, const std::function<bool(QRgb)>& wanted)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += wanted(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// A cube of n voxels a side, every voxel of the value; the caller owns it.
TyxMRCData* uniformVolume(unsigned n, short value)
{
    TyxMRCData* data = TyxMRCData::Create3D(n, n, n);
    for (unsigned c = 0; c < data->GetChunkCount(); ++c)
        std::fill(data->GetChunkPointer(c), data->GetChunkPointer(c) + data->GetChunkSize(), value);
    return data;
}

bool strong(int c) { return c > 160; }
bool weak(int c) { return c < 90; }

}  // namespace

TEST(GuiViewerReflections, ModesAndSpheresShowInTheirColours)
{
    initSoQtForTests();
    QWidget top;
    AxisViewerWidget* widget = hostedViewer(top);

    TyxMRCData* data = uniformVolume(32, 100);
    auto* reflections = new ReflexVector;
    const int places[][3] = {{8, 8, 8}, {24, 8, 10}, {8, 24, 12}, {24, 24, 14}, {16, 16, 16}, {12, 20, 20}};
    for (const auto& p : places)
        reflections->push_back(new BlobReflection(p[0], p[1], p[2], data));
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->AddVolume(data, QStringLiteral("reflections.mrc"));
    registry->setReflections(unsigned(handle), reflections);

    // Almost transparent grey: the volume stays faint behind the points.
    auto* table = new float[1024];
    for (int k = 0; k < 256; ++k) {
        table[4 * k] = table[4 * k + 1] = table[4 * k + 2] = k / 255.0f;
        table[4 * k + 3] = 0.002f;
    }
    widget->setTransferFunc(table);
    widget->updateView(*data);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    // The default cell and its arrows reach far beyond this small volume: viewAll would frame them.
    widget->showCell(false);
    widget->showCellCoordSystem(false);
    widget->examinerView()->viewAll();
    QTest::qWait(200);

    auto red = [](QRgb p) { return strong(qRed(p)) && weak(qGreen(p)) && weak(qBlue(p)); };
    auto yellow = [](QRgb p) { return strong(qRed(p)) && strong(qGreen(p)) && weak(qBlue(p)); };
    auto green = [](QRgb p) { return weak(qRed(p)) && strong(qGreen(p)) && weak(qBlue(p)); };
    auto blue = [](QRgb p) { return weak(qRed(p)) && weak(qGreen(p)) && strong(qBlue(p)); };
    struct Case {
        const char* what;
        std::function<void(AxisViewerWidget*, bool)> show;
        std::function<bool(QRgb)> colour;
        int least;  // pixels: six centres of 5 x 5, or 162 voxels of 2 x 2
    };
    const Case cases[] = {
        {"all voxels, blue", &AxisViewerWidget::showReflectionsFull, blue, 100},
        {"centres, red", &AxisViewerWidget::showReflectionsCenters, red, 60},
        {"mean, yellow", &AxisViewerWidget::showReflectionsMean, yellow, 60},
        {"weighted mean, green", &AxisViewerWidget::showReflectionsWeightenedMean, green, 60},
    };
    const QImage empty = examinerImage(widget);
    ASSERT_FALSE(empty.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = countPixels(empty, c.colour);
        c.show(widget, true);
        const QImage shown = examinerImage(widget);
        EXPECT_GE(countPixels(shown, c.colour), before + c.least);
        c.show(widget, false);
        EXPECT_EQ(countPixels(examinerImage(widget), c.colour), before) << "gone when switched off";
    }

    widget->showReflectionsCenters(true);
    widget->showReflectionsMean(true);
    widget->showReflectionsWeightenedMean(true);
    const QImage points = examinerImage(widget);

    // The minimum sphere tints the middle of the view red, the maximum sphere the whole volume green.
    auto middle = [](const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2 + 40); };
    const QRgb before = middle(points);
    widget->showMinDistCutOff(true, 0.5);
    const QImage minimum = examinerImage(widget);
    EXPECT_GT(qRed(middle(minimum)), qRed(before) + 15) << "red sphere over the middle";
    widget->showMaxDistCutOff(true, 1.7);
    const QImage both = examinerImage(widget);
    EXPECT_GT(qGreen(middle(both)), qGreen(middle(minimum)) + 5) << "green sphere over it";
    // Reflections inside the translucent spheres still show through them.
    EXPECT_GE(countPixels(both, yellow), 30) << "the mean centres inside both spheres";
    EXPECT_GE(countPixels(both, [](QRgb p) { return strong(qRed(p)) && qRed(p) > 2 * qGreen(p); }), 30)
        << "the maximum-voxel centres";
    widget->showMinDistCutOff(false, 0.0);
    widget->showMaxDistCutOff(false, 1.7);
    EXPECT_EQ(examinerImage(widget), points) << "both spheres off: the picture as before";

    if (Screenshot::wanted()) {
        widget->showReflectionsFull(true);
        widget->showMinDistCutOff(true, 0.5);
        widget->showMaxDistCutOff(true, 1.2);
        Screenshot::save(examinerImage(widget), "viewer_reflections");
        Screenshot::save(points, "viewer_reflection_centres");
        Screenshot::save(empty, "viewer_no_reflections");
        Screenshot::save(minimum, "viewer_min_sphere");
    }
    top.hide();
    registry->releaseVolume(unsigned(handle));
    CurrentDataSetOwner().clear();
}

TEST(GuiViewerReflections, ClickInTheExaminerViewMarksTheFirstBrightVoxel)
{
    initSoQtForTests();
    QWidget top;
    AxisViewerWidget* widget = hostedViewer(top);

    // 9 x 9 x 9, dark but for the column (4, 4, 0..3): the camera looks down z onto voxel (4, 4, 3).
    TyxMRCData* data = uniformVolume(9, 0);
    for (unsigned z = 0; z < 4; ++z)
        data->GetValue(4, 4, z) = 30000;
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->AddVolume(data, QStringLiteral("pick.mrc"));
    widget->updateView(*data);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    Axis3DViewer* examiner = widget->examinerView();
    widget->showCell(false);
    widget->showCellCoordSystem(false);
    examiner->viewAll();
    examiner->setViewing(FALSE);  // the user's pick mode: events go to the scene
    AxisViewerWidget::pickState() = AxisViewerWidget::PickState();
    QTest::qWait(100);

    QWidget* gl = examiner->getGLWidget();
    QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, QPoint(gl->width() / 2, gl->height() / 2));
    const AxisViewerWidget::PickState& state = AxisViewerWidget::pickState();
    EXPECT_EQ(state.bestVoxel, SbVec3s(4, 4, 3));
    const SoMFVec3f& marker = AxisViewerWidget::markerCoordinates()->point;
    ASSERT_EQ(marker.getNum(), 2);
    EXPECT_NEAR(marker[0][2], -1.0f + 3.5f * 2.0f / 9.0f, 1e-5) << "the best voxel's centre";
    EXPECT_NEAR(marker[1][2], 1.0f, 1e-4) << "the picked point on the front face";

    // A press on the widget itself draws the ray through the volume.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(widget->pickRayGroup()->getNumChildren(), 1);
    top.hide();
    registry->releaseVolume(unsigned(handle));
    CurrentDataSetOwner().clear();
}

// In pick mode a click in any of the four views marks the voxel under the cursor in that view: the
// ray is the one of the view that received the click, not the examiner's.
TEST(GuiViewerReflections, ClickInEachViewMarksTheVoxelUnderTheCursor)
{
    initSoQtForTests();
    QWidget top;
    AxisViewerWidget* widget = hostedViewer(top);

    // 24 voxels a side, dark but for one voxel off every axis.
    const int n = 24;
    TyxMRCData* data = uniformVolume(n, 0);
    data->GetValue(17, 6, 9) = 30000;
    std::unique_ptr<TyxMRCData> owned(data);
    widget->updateView(*data);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    widget->showCell(false);
    widget->showCellCoordSystem(false);
    QTest::qWait(100);

    // Where the bright voxel lies in the volume data node (x fastest) and in the scene.
    const TyxVolumeView* view = widget->currentView();
    const auto* bytes = static_cast<const unsigned char*>(view->getData());
    const auto brightest = std::max_element(bytes, bytes + view->getSize()) - bytes;
    const SbVec3s voxel(short(brightest % n), short((brightest / n) % n), short(brightest / (n * n)));
    SbBox3f box = widget->volumeDataNode()->getVolumeSize();
    const float s = float(widget->getScaleFactor());
    const SbVec3f centre = box.getMin() + SbVec3f(voxel[0] + 0.5f, voxel[1] + 0.5f, voxel[2] + 0.5f) * s;

    // The examiner turned, as a user leaves it: its ray through a plane view's pixel misses the voxel.
    SoCamera* examinerCamera = widget->examinerView()->getCamera();
    examinerCamera->orientation = SbRotation(SbVec3f(1, 1, 0), 1.1f);
    SbVec3f direction;
    examinerCamera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    examinerCamera->position = -examinerCamera->focalDistance.getValue() * direction;
    QTest::qWait(100);
    SoQtViewer* views[4] = {widget->planeView(0), widget->planeView(1), widget->planeView(2), widget->examinerView()};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i < 3 ? "plane view " + std::to_string(i + 1) : std::string("examiner view"));
        SoQtViewer* v = views[i];
        v->setViewing(FALSE);  // pick mode: the click goes to the scene
        const SbViewportRegion region = v->getViewportRegion();
        const SbVec2s size = region.getViewportSizePixels();
        SbVec3f screen;
        v->getCamera()->getViewVolume(region.getViewportAspectRatio()).projectToScreen(centre, screen);
        const QPoint pixel(int(screen[0] * size[0]), size[1] - 1 - int(screen[1] * size[1]));
        AxisViewerWidget::pickState() = AxisViewerWidget::PickState();
        QString report;
        QObject::connect(widget, &AxisViewerWidget::pickReported, [&report](const QString& text) { report = text; });
        QTest::mouseClick(v->getGLWidget(), Qt::LeftButton, Qt::NoModifier, pixel);
        EXPECT_EQ(AxisViewerWidget::pickState().bestVoxel, voxel) << report.toStdString();
        const SoMFVec3f& marker = AxisViewerWidget::markerCoordinates()->point;
        ASSERT_GE(marker.getNum(), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(marker[0][k], centre[k], 1e-4) << "the marked point, component " << k;
    }
    top.hide();
}
