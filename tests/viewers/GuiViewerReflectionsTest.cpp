// The 3D viewer's reflection displays and cut-off spheres on screen, over a nearly transparent volume.
#include <QGLWidget>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "SoQtForTests.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"
#include "shell/MRCDataHandler.h"
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSeparator.h>

#include "viewers/Axis3DViewer.h"
#include "viewers/AxisViewerWidget.h"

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

bool strong(int c) { return c > 160; }
bool weak(int c) { return c < 90; }

}  // namespace

TEST(GuiViewerReflections, ModesAndSpheresShowInTheirColours)
{
    initSoQtForTests();
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new AxisViewerWidget(1.0, &top);
    layout->addWidget(widget);
    top.resize(700, 700);

    const unsigned n = 32;
    TyxMRCData* data = TyxMRCData::Create3D(n, n, n);
    for (unsigned c = 0; c < data->GetChunkCount(); ++c)
        std::fill(data->GetChunkPointer(c), data->GetChunkPointer(c) + data->GetChunkSize(), short(100));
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

    if (const char* folder = std::getenv("KRV_SCREENSHOTS")) {
        widget->showReflectionsFull(true);
        widget->showMinDistCutOff(true, 0.5);
        widget->showMaxDistCutOff(true, 1.2);
        examinerImage(widget).save(QString::fromLatin1(folder) + QStringLiteral("/viewer_reflections.png"));
        points.save(QString::fromLatin1(folder) + QStringLiteral("/viewer_reflection_centres.png"));
        empty.save(QString::fromLatin1(folder) + QStringLiteral("/viewer_no_reflections.png"));
        minimum.save(QString::fromLatin1(folder) + QStringLiteral("/viewer_min_sphere.png"));
    }
    top.hide();
    registry->releaseVolume(unsigned(handle));
    registry->clearCurrentHandle();
}

TEST(GuiViewerReflections, ClickInTheExaminerViewMarksTheFirstBrightVoxel)
{
    initSoQtForTests();
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new AxisViewerWidget(1.0, &top);
    layout->addWidget(widget);
    top.resize(700, 700);

    // 9 x 9 x 9, dark but for the column (4, 4, 0..3): the camera looks down z onto voxel (4, 4, 3).
    TyxMRCData* data = TyxMRCData::Create3D(9, 9, 9);
    for (unsigned c = 0; c < data->GetChunkCount(); ++c)
        std::fill(data->GetChunkPointer(c), data->GetChunkPointer(c) + data->GetChunkSize(), short(0));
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
    registry->clearCurrentHandle();
}
