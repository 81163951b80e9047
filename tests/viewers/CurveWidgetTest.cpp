// The shader strips and the editable curve: blending of layers, the value of a curve at a column,
// and point editing with the mouse.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "gui_support/PolygonOf.h"
#include "viewers/HoverPoints.h"
#include "viewers/TyxSelectableShaderWidget2D.h"
#include "viewers/TyxShaderWidget2D.h"

namespace {

// Builds one mouse event at a position in the widget's own coordinates and delivers it with
// sendEvent, which returns only after the widget has handled it, so a test can check the curve on
// the next line. A drag is a press, moves with the same button and a release.
void sendMouseAt(QWidget& widget, QEvent::Type type, Qt::MouseButton button, const QPointF& at)
{
    // Qt reports the buttons that are down after the event: none once the button is released, the
    // given one during a press or a drag. A move sent with Qt::NoButton thus has nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move is caused by no button, so its button is NoButton and only the held buttons tell a
    // drag from a plain move.
    QMouseEvent event(type, at, widget.mapToGlobal(at.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A curve strip laid out at the editor's size, so that its first resize has happened.
class CurveTest : public ::testing::Test {
protected:
    // Size and exposure come before any test body, because coordinates count as fractions until
    // the first resize, and Qt delivers the resize of a hidden widget only when it is shown.
    void SetUp() override
    {
        curve.resize(150, 40);
        curve.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&curve));
    }
    TyxSelectableShaderWidget2D curve;
};

TEST_F(CurveTest, ANewCurveIsAFlatLineAtTheTopPinnedToBothEdges)
{
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {150, 0}}));
    EXPECT_EQ(curve.valueAt(0), 255);
    EXPECT_EQ(curve.valueAt(149), 255);
}

TEST_F(CurveTest, ValueAtAColumn)
{
    // The value falls as y grows. On a strip 40 high, y = 20 is half of 255, 127.5, and gives 128.
    // For y = 39.9 the expected 7 is the value of pixel row 39 (1/40 of 255 is 6.375, rounded up),
    // not the 0.64 of the exact height. A column that no segment covers gives 0, not the value of
    // the nearest point.
    struct Case {
        const char* name;
        int minimum, maximum;
        QPolygonF points;
        int column;
        int value;
    };
    const Case cases[] = {
        {"top is the maximum", 0, 255, polygonOf({{0, 0}, {150, 0}}), 75, 255},
        {"the middle", 0, 255, polygonOf({{0, 20}, {150, 20}}), 75, 128},
        {"just above the bottom", 0, 255, polygonOf({{0, 39.9}, {150, 39.9}}), 75, 7},
        {"bottom is 0", 0, 255, polygonOf({{0, 40}, {150, 40}}), 75, 0},
        {"the hue range", 0, 359, polygonOf({{0, 20}, {150, 20}}), 75, 180},
        {"interpolated on a slope", 0, 255, polygonOf({{0, 40}, {100, 0}, {150, 0}}), 50, 128},
        {"left of the first point", 0, 255, polygonOf({{10, 0}, {150, 0}}), 5, 0},
        {"right of the last point", 0, 255, polygonOf({{0, 0}, {140, 0}}), 145, 0},
        {"a single point holds no segment", 0, 255, polygonOf({{75, 0}}), 75, 0},
        {"a vertical step takes its first point", 0, 255, polygonOf({{0, 40}, {75, 40}, {75, 0}, {150, 0}}), 75, 0},
        {"a range that does not start at 0", 100, 200, polygonOf({{0, 20}, {150, 20}}), 75, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        curve.setRange(c.minimum, c.maximum);
        // The cases share one curve, so each sets both range and points. A first point at x = 10
        // stays there: column 5 is expected to give 0.
        curve.setPoints(c.points);
        EXPECT_EQ(curve.valueAt(c.column), c.value);
    }
}

TEST_F(CurveTest, SetRangeSignalsOnlyAChange)
{
    QSignalSpy ranges(&curve, &TyxSelectableShaderWidget2D::rangeChanged);
    // Repeats the range a new curve already has, so nothing is signalled.
    curve.setRange(0, 255);
    EXPECT_EQ(ranges.count(), 0);
    curve.setRange(0, 359);
    EXPECT_EQ(ranges.count(), 1);
    curve.setRange(0, 359);
    EXPECT_EQ(ranges.count(), 1);
}

TEST_F(CurveTest, SetPointsClampsPinsTheEndsAndEmitsNothing)
{
    QSignalSpy changes(&curve, &TyxSelectableShaderWidget2D::selectionChanged);
    // Each coordinate is clamped on its own to the 150 by 40 strip: -5 and -3 become 0, 50 becomes
    // 40 and 170 becomes 150.
    curve.setPoints(polygonOf({{-5, -3}, {60, 50}, {170, 10}}));
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {60, 40}, {150, 10}}));
    EXPECT_EQ(changes.count(), 0);
    // The pins hold: dragging the last point leftwards keeps it on the right edge.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {148, 10});
    // The press 2 pixels left of (150, 10) took hold of that point. The move changes its y to 25
    // and leaves its x at 150.
    sendMouseAt(curve, QEvent::MouseMove, Qt::LeftButton, {90, 25});
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {90, 25});
    EXPECT_EQ(curve.points().last(), QPointF(150, 25));
    // An empty list leaves the curve: a curve needs a point.
    curve.setPoints(QPolygonF());
    EXPECT_EQ(curve.points().size(), 3);
}

TEST_F(CurveTest, LeftClickBetweenPointsInsertsAFreePoint)
{
    QSignalSpy changes(&curve, &TyxSelectableShaderWidget2D::selectionChanged);
    // The click is 30 pixels below the flat line and far from both ends. The point is inserted in
    // x order between them, and press and release together signal once.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {75, 30});
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {75, 30});
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {75, 30}, {150, 0}}));
    EXPECT_EQ(changes.count(), 1);
    // The new point is free: a right click removes it again.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::RightButton, {76, 31});
    // The click was 1.41 pixels off the point, which is near enough to hit it. The removal is
    // complete on the press; no release is sent.
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {150, 0}}));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(CurveTest, AClickOnAPointStartsADragInsteadOfInserting)
{
    curve.setPoints(polygonOf({{0, 0}, {75, 20}, {150, 0}}));
    QSignalSpy changes(&curve, &TyxSelectableShaderWidget2D::selectionChanged);
    // Within the circle of radius 5.5 around the point: 3 and 3 pixels off is 4.24 pixels away.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {78, 23});
    EXPECT_EQ(curve.points().size(), 3);
    EXPECT_EQ(changes.count(), 0);
    // The press makes the point under it the current one without moving it: the last check still
    // finds it at (75, 20), not at (78, 23).
    EXPECT_EQ(curve.hoverPoints()->currentIndex(), 1);
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {78, 23});
    // Inside the square but outside the circle (5 and 5 pixels off) is empty space: a new point.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {80, 25});
    // The distance here is 7.07 pixels, more than the radius of 5.5.
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {80, 25});
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {75, 20}, {80, 25}, {150, 0}}));
}

TEST_F(CurveTest, RightClickOnAPinnedEndChangesNothingButStillSignals)
{
    // Both clicks are 1.41 pixels from an end point. Since the signal comes even though the end
    // stays, a receiver cannot take it as proof that the points differ.
    QSignalSpy changes(&curve, &TyxSelectableShaderWidget2D::selectionChanged);
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::RightButton, {1, 1});
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::RightButton, {149, 1});
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {150, 0}}));
    EXPECT_EQ(changes.count(), 2);
    // A right click on empty space and a middle click do nothing.
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::RightButton, {75, 20});
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::MiddleButton, {75, 20});
    EXPECT_EQ(curve.points().size(), 2);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(CurveTest, DraggingPastANeighbourResortsAndKeepsTheSamePoint)
{
    curve.setPoints(polygonOf({{0, 0}, {50, 10}, {100, 30}, {150, 0}}));
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {50, 10});
    // At x = 120 the point has passed its neighbour at 100, so the sorting by x moves it from
    // index 1 to 2. The current index must follow, or the next move would drag the point at (100,
    // 30).
    sendMouseAt(curve, QEvent::MouseMove, Qt::LeftButton, {120, 15});
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {100, 30}, {120, 15}, {150, 0}}));
    EXPECT_EQ(curve.hoverPoints()->currentIndex(), 2);
    // The drag goes on with the same point, and a move beyond the widget is clamped.
    sendMouseAt(curve, QEvent::MouseMove, Qt::LeftButton, {130, 90});
    EXPECT_EQ(curve.points(), polygonOf({{0, 0}, {100, 30}, {130, 40}, {150, 0}}));
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {130, 90});
    // -1 means that no point is held.
    EXPECT_EQ(curve.hoverPoints()->currentIndex(), -1);
    // Moves after the release change nothing.
    sendMouseAt(curve, QEvent::MouseMove, Qt::NoButton, {10, 10});
    EXPECT_EQ(curve.points()[2], QPointF(130, 40));
}

TEST_F(CurveTest, DraggingTheFirstPointKeepsItOnTheLeftEdge)
{
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {0, 0});
    sendMouseAt(curve, QEvent::MouseMove, Qt::LeftButton, {75, 25});
    // Of the mouse position (75, 25) the first point takes only the y; its x stays 0.
    EXPECT_EQ(curve.points().first(), QPointF(0, 25));
    sendMouseAt(curve, QEvent::MouseMove, Qt::LeftButton, {75, -30});
    EXPECT_EQ(curve.points().first(), QPointF(0, 0));
    sendMouseAt(curve, QEvent::MouseButtonRelease, Qt::LeftButton, {75, -30});
}

TEST_F(CurveTest, ADisabledEditorIgnoresTheMouse)
{
    curve.hoverPoints()->setEnabled(false);
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {75, 30});
    EXPECT_EQ(curve.points().size(), 2);
    // This enables the editor again, and the same click that was ignored before now inserts a
    // point.
    curve.hoverPoints()->setDisabled(false);
    sendMouseAt(curve, QEvent::MouseButtonPress, Qt::LeftButton, {75, 30});
    EXPECT_EQ(curve.points().size(), 3);
}

TEST_F(CurveTest, AResizeStretchesThePoints)
{
    curve.setPoints(polygonOf({{0, 10}, {75, 20}, {150, 40}}));
    QSignalSpy changes(&curve, &TyxSelectableShaderWidget2D::selectionChanged);
    // Both sides double, so each coordinate does too: (75, 20) becomes (150, 40). Unlike
    // setPoints, the stretching is signalled, once for the whole resize.
    curve.resize(300, 80);
    QApplication::processEvents();
    EXPECT_EQ(curve.points(), polygonOf({{0, 20}, {150, 40}, {300, 80}}));
    EXPECT_EQ(changes.count(), 1);
}

TEST(CurveFirstResize, CoordinatesBeforeTheFirstResizeAreFractionsOfTheSize)
{
    QWidget parent;
    TyxSelectableShaderWidget2D curve(&parent);
    // The points are set while the curve has had no resize event, so they are scaled by the first
    // one: 0.25 of the height 40 is 10, and 0.5 of the width 150 is 75.
    curve.setPoints(polygonOf({{0, 0.25}, {0.5, 0.5}, {1, 1}}));
    curve.resize(150, 40);
    // Showing the parent delivers the resize event that was pending for the hidden child.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(curve.points(), polygonOf({{0, 10}, {75, 20}, {150, 40}}));
}

QImage filled(QColor colour, QSize size = QSize(150, 40))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

TEST(ShaderWidget, LayersBlendInOrderAndNullLayersAreHoles)
{
    TyxShaderWidget2D shader;
    shader.resize(150, 40);
    shader.addLayer(filled(Qt::red));
    // Setting layer 3 of a stack that holds one layer grows it to four; the places between are
    // filled with null images, which the blending must skip.
    shader.setLayer(3, filled(QColor(0, 0, 255, 128), QSize(10, 10)));
    ASSERT_EQ(shader.layers().size(), 4);
    EXPECT_TRUE(shader.layers()[1].isNull());
    EXPECT_TRUE(shader.layers()[2].isNull());
    shader.generateShade();
    // Half-transparent blue over red, the small layer stretched over the whole strip.
    const QColor pixel = shader.composite().pixelColor(140, 35);
    // Alpha 128 leaves 127/255 of the red below. The pixel (140, 35) lies outside the layer's own
    // 10 by 10 pixels, so it would be plain red if the layer were not stretched.
    EXPECT_NEAR(pixel.red(), 127, 2);
    EXPECT_EQ(pixel.green(), 0);
    EXPECT_NEAR(pixel.blue(), 128, 2);
    EXPECT_EQ(pixel.alpha(), 255);
    // A layer replaced in place.
    shader.setLayer(0, filled(Qt::green));
    shader.generateShade();
    // The green seen through the blue shows that layer 0 was replaced and the layer above it kept.
    EXPECT_NEAR(shader.composite().pixelColor(0, 0).green(), 127, 2);
}

TEST(ShaderWidget, TheCompositeIsRebuiltOnlyWhenLayersOrSizeChange)
{
    TyxShaderWidget2D shader;
    shader.resize(150, 40);
    shader.addLayer(filled(Qt::red));
    shader.generateShade();
    // Qt gives an image a new cache key when its contents change, so an equal key shows that the
    // composite was not built again.
    const qint64 first = shader.composite().cacheKey();
    shader.generateShade();
    EXPECT_EQ(shader.composite().cacheKey(), first);
    // The widget is never shown, so its resize event is still pending here; generateShade must go
    // by the current size.
    shader.resize(100, 40);
    shader.generateShade();
    EXPECT_EQ(shader.composite().size(), QSize(100, 40));
    const qint64 resized = shader.composite().cacheKey();
    EXPECT_NE(resized, first);
    shader.addLayer(filled(Qt::blue));
    shader.generateShade();
    EXPECT_NE(shader.composite().cacheKey(), resized);
    EXPECT_EQ(shader.composite().pixelColor(50, 20), QColor(Qt::blue));
}

TEST(ShaderWidget, PaintShowsTheStackInAGreyFrame)
{
    TyxShaderWidget2D shader;
    shader.resize(150, 40);
    shader.addLayer(filled(Qt::red));
    // grab() paints a widget that was never shown. The test does not call generateShade, so
    // painting has to bring the composite up to date.
    const QImage shot = shader.grab().toImage();
    EXPECT_EQ(shot.pixelColor(75, 20), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(0, 20), QColor(146, 146, 146));
    EXPECT_EQ(shot.pixelColor(75, 0), QColor(146, 146, 146));
}

}  // namespace
