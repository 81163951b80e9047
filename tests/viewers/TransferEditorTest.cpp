// The transfer-function editor: the 256-entry table read from its curves and its hue strip, the
// overlays and legends, the histogram layer, and loading and saving its curves.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "gui_support/PolygonOf.h"
#include "gui_support/Screenshot.h"
#include "viewers/TyxHsvWidget2D.h"
#include "viewers/TyxSelectableShaderWidget2D.h"
#include "viewers/TyxTransferDialog.h"

namespace {

struct Entry {
    float red, green, blue, alpha;
};

Entry entry(const std::unique_ptr<float[]>& table, int k)
{
    return {table[4 * k], table[4 * k + 1], table[4 * k + 2], table[4 * k + 3]};
}

// An editor laid out and shown, as in its dialog.
class TransferEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        ASSERT_EQ(editor.valueCurve()->size(), QSize(150, 40));
    }
    std::unique_ptr<float[]> table() { return std::unique_ptr<float[]>(editor.getTransferFunction()); }
    QString writeFile(const char* name, const QByteArray& text)
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    TyxHsvWidget2D editor;
    QTemporaryDir folder;
};

TEST_F(TransferEditorTest, ANewEditorMapsEveryValueToOpaqueHue359)
{
    const auto t = table();
    for (int k : {0, 1, 128, 254, 255}) {
        SCOPED_TRACE(k);
        const Entry e = entry(t, k);
        EXPECT_FLOAT_EQ(e.red, 1.0f);
        EXPECT_FLOAT_EQ(e.green, 0.0f);
        EXPECT_NEAR(e.blue, 1.0 / 60.0, 0.005);
        EXPECT_FLOAT_EQ(e.alpha, 1.0f);
    }
}

TEST_F(TransferEditorTest, EntriesSampleTheColumnsOfTheStrips)
{
    // A step of the value curve at column 75 and dips of the alpha curve at columns 0 and 149 show
    // which column each entry reads: k x 150 / 256, cut towards zero.
    editor.valueCurve()->setPoints(polygonOf({{0, 40}, {74, 40}, {75, 20}, {76, 0}, {150, 0}}));
    editor.alphaCurve()->setPoints(polygonOf({{0, 20}, {1, 0}, {148, 0}, {149, 20}, {150, 0}}));
    const auto t = table();
    EXPECT_FLOAT_EQ(entry(t, 127).red, 0.0f);          // column 74
    EXPECT_FLOAT_EQ(entry(t, 128).red, 128 / 255.0f);  // column 75
    EXPECT_FLOAT_EQ(entry(t, 129).red, 128 / 255.0f);  // column 75
    EXPECT_FLOAT_EQ(entry(t, 130).red, 1.0f);          // column 76
    EXPECT_FLOAT_EQ(entry(t, 0).alpha, 128 / 255.0f);  // column 0
    EXPECT_FLOAT_EQ(entry(t, 2).alpha, 1.0f);          // column 1
    EXPECT_FLOAT_EQ(entry(t, 254).alpha, 1.0f);        // column 148
    EXPECT_FLOAT_EQ(entry(t, 255).alpha, 128 / 255.0f);  // column 149
}

TEST_F(TransferEditorTest, TheHueIsReadFromTheBlendedStrip)
{
    QSignalSpy changes(&editor, &TyxHsvWidget2D::transferFunctionChanged);
    // From hue 0 at the left to hue 126 at the right; one drag of the right end puts it there.
    editor.hueCurve()->setPoints(polygonOf({{0, 40}, {150, 40}}));
    QTest::mousePress(editor.hueCurve(), Qt::LeftButton, {}, QPoint(149, 39));
    QMouseEvent move(QEvent::MouseMove, QPointF(149, 26.6), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.hueCurve(), &move);
    QTest::mouseRelease(editor.hueCurve(), Qt::LeftButton, {}, QPoint(149, 27));
    EXPECT_GE(changes.count(), 1);
    ASSERT_EQ(editor.hueCurve()->valueAt(150), 126);

    const auto t = table();
    const QColor middle = QColor::fromRgbF(entry(t, 128).red, entry(t, 128).green, entry(t, 128).blue);
    // The strip blends red into green through yellow: about 60 in the middle of the stretch,
    // where the curve itself says 63.
    EXPECT_EQ(middle.hue(), QColor(editor.hueStrip().pixel(75, 20)).hue());
    EXPECT_NEAR(middle.hue(), 58, 4);
    EXPECT_EQ(editor.hueCurve()->valueAt(75), 63);
    EXPECT_EQ(QColor::fromRgbF(entry(t, 0).red, entry(t, 0).green, entry(t, 0).blue).hue(), 0);
}

TEST_F(TransferEditorTest, OverlaysAndLegendsSitInTheirLayers)
{
    // Showing the editor resized every curve, which rebuilt all four overlays.
    EXPECT_EQ(editor.hueStrip().size(), QSize(150, 40));
    const QList<QImage>& preview = editor.preview()->layers();
    ASSERT_EQ(preview.size(), 4);
    EXPECT_EQ(preview[0], editor.hueStrip());
    EXPECT_EQ(editor.saturationCurve()->layers()[0], editor.hueStrip());
    EXPECT_EQ(editor.hueCurve()->layers()[1], preview[1]);
    EXPECT_EQ(editor.alphaCurve()->layers()[2], preview[2]);
    EXPECT_EQ(editor.hueCurve()->layers()[3], preview[3]);
    // The hue legend: hue 359 at the top, 0 at the bottom. It was drawn at the strip's size before
    // the layout (30 rows), so its first and last rows sit half a row (6 degrees) inside the ends.
    const QImage hueLegend = editor.hueCurve()->layers()[0];
    EXPECT_NEAR(hueLegend.pixelColor(0, 0).hsvHue(), 359, 8);
    EXPECT_NEAR(hueLegend.pixelColor(0, hueLegend.height() - 1).hsvHue(), 0, 8);
    EXPECT_NEAR(hueLegend.pixelColor(0, hueLegend.height() / 2).hsvHue(), 180, 8);
    // The saturation legend whitens towards the bottom, the value legend darkens.
    EXPECT_LT(editor.saturationCurve()->layers()[1].pixelColor(0, 0).alpha(), 20);
    EXPECT_GT(editor.saturationCurve()->layers()[1].pixelColor(0, editor.saturationCurve()->layers()[1].height() - 1).alpha(), 235);
    EXPECT_GT(editor.valueCurve()->layers()[2].pixelColor(0, editor.valueCurve()->layers()[2].height() - 1).alpha(), 235);

    // Full saturation, value and alpha leave the hue strip as it is; alpha 0 shows the checkerboard.
    QImage composite = editor.preview()->grab().toImage();
    EXPECT_EQ(composite.pixelColor(75, 20), QColor(editor.hueStrip().pixel(75, 20)));
    editor.alphaCurve()->setPoints(polygonOf({{0, 40}, {150, 40}}));
    emit editor.alphaCurve()->selectionChanged();
    composite = editor.preview()->grab().toImage();
    const QColor light = composite.pixelColor(2, 2);
    const QColor dark = composite.pixelColor(7, 2);
    EXPECT_EQ(light, QColor(Qt::lightGray));
    EXPECT_EQ(dark, QColor(Qt::darkGray));
}

TEST_F(TransferEditorTest, ResizingTheAlphaStripRebuildsItsLegendAndOverlay)
{
    editor.alphaCurve()->setFixedSize(100, 30);
    QApplication::processEvents();
    EXPECT_EQ(editor.alphaCurve()->layers()[3].size(), QSize(100, 30));
    EXPECT_EQ(editor.preview()->layers()[3].size(), QSize(100, 30));
}

TEST_F(TransferEditorTest, HistogramBarsOnALogarithmicScale)
{
    int counts[256] = {};
    editor.paintHistogram(counts);
    ASSERT_EQ(editor.preview()->layers().size(), 5);
    const QImage empty = editor.preview()->layers()[4];
    EXPECT_EQ(empty.size(), QSize(150, 40));
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0) << "all-zero counts drew at " << x << "," << y;

    counts[0] = 100;   // full height at column 1
    counts[128] = 10;  // half of it (log scale) at column 1 + 128 x 148 / 256 = 75
    counts[255] = 1;   // log 1 = 0: no bar at column 148
    editor.paintHistogram(counts);
    const QImage bars = editor.preview()->layers()[4];
    EXPECT_EQ(qAlpha(bars.pixel(1, 0)), 127);
    EXPECT_EQ(qAlpha(bars.pixel(1, 39)), 127);
    EXPECT_EQ(qAlpha(bars.pixel(75, 20)), 127);
    EXPECT_EQ(qAlpha(bars.pixel(75, 19)), 0);
    EXPECT_EQ(qAlpha(bars.pixel(148, 39)), 0);
    EXPECT_EQ(qAlpha(bars.pixel(0, 39)), 0);

    // A largest count of 1 has no logarithmic unit: those bins are drawn full, the others not at all.
    int ones[256] = {};
    ones[10] = 1;
    editor.paintHistogram(ones);
    const QImage single = editor.preview()->layers()[4];
    EXPECT_EQ(qAlpha(single.pixel(1 + 10 * 148 / 256, 0)), 127);
    EXPECT_EQ(qAlpha(single.pixel(1 + 20 * 148 / 256, 39)), 0);

    editor.paintHistogram(nullptr);
    EXPECT_EQ(editor.preview()->layers()[4], single);
}

TEST_F(TransferEditorTest, LoadingReplacesTheCurvesAndSignalsOnceWithTheNewTable)
{
    const QString file = writeFile("grey.trf", "0 20\n150 20\n>>\n0 0\n150 0\n>>\n0 40\n150 0\n>>\n0 40\n150 0\n>>\n");
    QSignalSpy changes(&editor, &TyxHsvWidget2D::transferFunctionChanged);
    float alphaAtTheSignal = -1;
    QObject::connect(&editor, &TyxHsvWidget2D::transferFunctionChanged, [&] {
        std::unique_ptr<float[]> t(editor.getTransferFunction());
        alphaAtTheSignal = t[3];
    });
    QString error;
    ASSERT_TRUE(editor.loadTransferFunction(file, &error)) << error.toStdString();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FLOAT_EQ(alphaAtTheSignal, 0.0f);
    EXPECT_EQ(editor.hueCurve()->points(), polygonOf({{0, 20}, {150, 20}}));
    EXPECT_EQ(editor.valueCurve()->points(), polygonOf({{0, 40}, {150, 0}}));
    // Constant hue 180 (cyan), value and alpha rising from 0 to 255.
    const auto t = table();
    const QColor last = QColor::fromRgbF(entry(t, 255).red, entry(t, 255).green, entry(t, 255).blue);
    EXPECT_NEAR(last.hue(), 180, 1);
    EXPECT_FLOAT_EQ(entry(t, 0).red + entry(t, 0).green + entry(t, 0).blue, 0.0f);
    EXPECT_GT(entry(t, 255).alpha, 0.99f);
    // The pins hold on the loaded curves too.
    QTest::mousePress(editor.valueCurve(), Qt::LeftButton, {}, QPoint(149, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.valueCurve(), &move);
    QTest::mouseRelease(editor.valueCurve(), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(editor.valueCurve()->points().last(), QPointF(150, 10));
}

TEST_F(TransferEditorTest, AFaultyFileKeepsTheCurvesAndSaysWhy)
{
    editor.hueCurve()->setPoints(polygonOf({{0, 5}, {150, 35}}));
    const std::unique_ptr<float[]> before(editor.getTransferFunction());
    struct Case {
        const char* name;
        QByteArray text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"malformed", "0 20\n>>\n0 x\n>>\n0 40\n>>\n0 40\n>>\n", "Line 3"},
        {"truncated", "0 20\n>>\n0 0\n>>\n", "truncated"},
        {"an empty curve", "0 20\n>>\n>>\n0 40\n>>\n0 40\n>>\n", "saturation"},
        {"not finite", "0 20\n>>\n0 0\n>>\n0 inf\n>>\n0 40\n>>\n", "finite"},
    };
    QSignalSpy changes(&editor, &TyxHsvWidget2D::transferFunctionChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(editor.loadTransferFunction(writeFile("bad.trf", c.text), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reasonPart))) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(editor.loadTransferFunction(folder.filePath(QStringLiteral("missing.trf")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(editor.hueCurve()->points(), polygonOf({{0, 5}, {150, 35}}));
    const auto after = table();
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(after[i], before[i]) << i;
}

TEST_F(TransferEditorTest, SavedCurvesLoadIntoAnotherEditorAsTheSameTable)
{
    editor.hueCurve()->setPoints(polygonOf({{0, 40}, {60, 12.5}, {150, 0}}));
    editor.saturationCurve()->setPoints(polygonOf({{0, 10}, {150, 0}}));
    editor.valueCurve()->setPoints(polygonOf({{0, 40}, {30, 10}, {150, 0}}));
    editor.alphaCurve()->setPoints(polygonOf({{0, 40}, {100, 25.25}, {150, 3}}));
    emit editor.hueCurve()->selectionChanged();
    const QString file = folder.filePath(QStringLiteral("mine.trf"));
    QString error;
    ASSERT_TRUE(editor.saveTransferFunction(file, &error)) << error.toStdString();

    TyxHsvWidget2D other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(other.loadTransferFunction(file, &error)) << error.toStdString();
    EXPECT_EQ(other.alphaCurve()->points(), editor.alphaCurve()->points());
    const auto mine = table();
    const std::unique_ptr<float[]> theirs(other.getTransferFunction());
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(theirs[i], mine[i]) << i;

    EXPECT_FALSE(editor.saveTransferFunction(folder.filePath(QStringLiteral("gone/x.trf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("x.trf")));
}

QString shippedTransferFunction(const char* name)
{
    return QStringLiteral(KRV_TEST_SOURCE_DIR "/../application/resources/transfer/") + QString::fromLatin1(name);
}

TEST_F(TransferEditorTest, TheShippedTransferFunctionsLoad)
{
    QString error;
    ASSERT_TRUE(editor.loadTransferFunction(shippedTransferFunction("gray.trf"), &error)) << error.toStdString();
    auto t = table();
    // Grey rising from transparent black to opaque white.
    for (int k : {0, 64, 128, 255}) {
        SCOPED_TRACE(k);
        const Entry e = entry(t, k);
        EXPECT_FLOAT_EQ(e.red, e.green);
        EXPECT_FLOAT_EQ(e.green, e.blue);
        EXPECT_NEAR(e.red, k / 255.0, 0.03);
        EXPECT_NEAR(e.alpha, k / 255.0, 0.03);
    }

    ASSERT_TRUE(editor.loadTransferFunction(shippedTransferFunction("default.trf"), &error)) << error.toStdString();
    t = table();
    // A diffraction volume shown from its minimum to its maximum puts the direct beam at 255 and
    // its reflections, ten to a hundred times weaker, between 2 and 30: the background stays
    // transparent, the reflections are bright and opaque enough to be seen, the beam opaque white.
    EXPECT_FLOAT_EQ(entry(t, 0).alpha, 0.0f);
    EXPECT_FLOAT_EQ(entry(t, 1).alpha, 0.0f);
    EXPECT_GT(entry(t, 3).alpha, 0.1f);
    for (int k : {10, 20, 30}) {
        SCOPED_TRACE(k);
        const Entry e = entry(t, k);
        EXPECT_GT(e.alpha, 0.5f);
        EXPECT_GT(std::max({e.red, e.green, e.blue}), 0.7f);
    }
    EXPECT_FLOAT_EQ(entry(t, 255).alpha, 1.0f);
    EXPECT_GT(std::min({entry(t, 255).red, entry(t, 255).green, entry(t, 255).blue}), 0.9f);
    const QColor low = QColor::fromRgbF(entry(t, 4).red, entry(t, 4).green, entry(t, 4).blue);
    EXPECT_GT(low.hue(), 200);  // deep blue at the low end
    // Blue to white throughout, never the yellow, red, green or magenta of the cells, cell axes and
    // reflection centres drawn over the volume.
    for (int k = 2; k < 256; ++k) {
        SCOPED_TRACE(k);
        const Entry e = entry(t, k);
        EXPECT_GE(e.blue + 0.01f, std::max(e.red, e.green));
    }
}

// Each strip where the caption picture has its caption and scale: 21 pixels in, below a 16-pixel
// caption row, 56 pixels apart; the picture (187 x 290) fits the window.
TEST(TransferDialog, OpensWithEveryCurveWholeAndKeepsItsLayoutWhenResized)
{
    TyxTransferDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TyxHsvWidget2D* editor = dialog.editor();
    QWidget* const strips[5] = {editor->hueCurve(), editor->saturationCurve(), editor->valueCurve(),
                                editor->alphaCurve(), editor->preview()};
    auto expectLaidOut = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GE(dialog.width(), 187);
        EXPECT_GE(dialog.height(), 290);
        for (int i = 0; i < 5; ++i) {
            const QRect strip(strips[i]->mapTo(&dialog, QPoint(0, 0)), strips[i]->size());
            EXPECT_EQ(strip, QRect(21, 16 + 56 * i, 150, 40)) << "strip " << i;
            // Right of each strip stays room for the markers of the points on its right edge.
            EXPECT_TRUE(dialog.rect().contains(strip.adjusted(0, 0, 6, 0))) << "strip " << i;
        }
    };
    expectLaidOut("as it opens");
    Screenshot::saveWidget(dialog, "transfer-editor-opened");
    dialog.resize(420, 520);
    QTest::qWait(50);
    expectLaidOut("made larger");
    dialog.resize(100, 100);
    QTest::qWait(50);
    expectLaidOut("asked to shrink below the picture");
}

TEST(TransferDialog, RelaysTheEditorAndReportsItsClosing)
{
    TyxTransferDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Transfer Function"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy changes(&dialog, &TyxTransferDialog::transferFunctionChanged);
    QSignalSpy closed(&dialog, &TyxTransferDialog::closed);
    QTest::mouseClick(dialog.editor()->valueCurve(), Qt::LeftButton, {}, QPoint(75, 30));
    EXPECT_EQ(changes.count(), 1);
    std::unique_ptr<float[]> t(dialog.getTransferFunction());
    EXPECT_LT(t[4 * 128], 0.5f);  // the new point at value 64 darkens the middle

    int counts[256] = {};
    counts[50] = 1000;
    counts[51] = 30;
    dialog.paintHistogram(counts);
    EXPECT_EQ(dialog.editor()->preview()->layers().size(), 5);
    Screenshot::saveWidget(dialog, "transfer-editor");
    ASSERT_TRUE(dialog.loadTransferFunction(shippedTransferFunction("default.trf")));
    for (int i = 0; i < 256; ++i)
        counts[i] = static_cast<int>(100000.0 * std::exp(-i / 20.0));
    dialog.paintHistogram(counts);
    Screenshot::saveWidget(dialog, "transfer-editor-default");

    dialog.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
