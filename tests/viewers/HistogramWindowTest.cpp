// The histogram window: the chart, the band that selects bins with the mouse or the spin boxes,
// and what the window tells the 3D view.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "gui_support/Screenshot.h"
#include "viewers/TyxHistogramDialog.h"
#include "viewers/TyxHistogramSelector.h"
#include "viewers/TyxHistogramWidget.h"

namespace {

void sendMouseAtX(QWidget& widget, QEvent::Type type, Qt::MouseButton button, int x)
{
    const QPointF at(x, 10);
    QMouseEvent event(type, at, widget.mapToGlobal(at.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A chart 250 pixels wide with its band over 256 bins (maximum value 255).
class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart.setFixedSize(250, 80);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        ASSERT_EQ(selector->leftPixel(), 0);
        ASSERT_EQ(selector->rightPixel(), 250);
    }
    TyxHistogramWidget chart;
    TyxHistogramSelector* selector = new TyxHistogramSelector(&chart);
};

TEST_F(SelectorTest, BordersSetInBinsGoThroughPixels)
{
    QSignalSpy finished(selector, &TyxHistogramSelector::selectionFinished);
    selector->setLeftSelectionTo(100);
    EXPECT_EQ(selector->leftPixel(), 98);  // 98.04
    EXPECT_EQ(selector->leftValue(), 100);  // 99.96 back
    EXPECT_EQ(finished.count(), 1);
    // The same pixel again: nothing happens.
    selector->setLeftSelectionTo(100);
    EXPECT_EQ(finished.count(), 1);

    selector->setRightSelectionTo(200);
    EXPECT_EQ(selector->rightPixel(), 196);  // 196.08
    EXPECT_EQ(selector->rightValue(), 200);  // 199.92 back
    EXPECT_EQ(finished.count(), 2);

    selector->resetSelection();
    EXPECT_EQ(selector->leftPixel(), 0);
    EXPECT_EQ(selector->rightPixel(), 250);
    EXPECT_EQ(selector->rightValue(), 255);
    EXPECT_EQ(finished.count(), 3);

    // setSelection cuts the pixels and keeps the bins it was given.
    selector->setSelection(100, 200);
    EXPECT_EQ(selector->leftPixel(), 98);
    EXPECT_EQ(selector->rightPixel(), 196);
    EXPECT_EQ(selector->leftValue(), 100);
    EXPECT_EQ(selector->rightValue(), 200);
    EXPECT_EQ(finished.count(), 4);
    // The same pixels again: nothing is told.
    selector->setSelection(100, 200);
    EXPECT_EQ(finished.count(), 4);
    // A left border moved past the right one pushes the right one.
    selector->setLeftSelectionTo(230);
    EXPECT_EQ(selector->leftPixel(), 225);
    EXPECT_EQ(selector->rightPixel(), 226);
    // Bins beyond the maximum, however far, stay inside the chart and in order.
    selector->setSelection(300, 400);
    EXPECT_LE(selector->leftPixel(), selector->rightPixel());
    EXPECT_EQ(selector->rightPixel(), 250);
    selector->setSelection(-2000000000, 2000000000);
    EXPECT_EQ(selector->leftPixel(), 0);
    EXPECT_EQ(selector->rightPixel(), 250);
    selector->setLeftSelectionTo(2000000000);
    EXPECT_EQ(selector->leftPixel(), 250);
    EXPECT_EQ(selector->rightPixel(), 250);
}

TEST_F(SelectorTest, DraggingTheBorders)
{
    selector->setSelection(100, 200);  // pixels 98 and 196
    QSignalSpy changes(selector, &TyxHistogramSelector::selectionChanged);
    QSignalSpy finished(selector, &TyxHistogramSelector::selectionFinished);

    sendMouseAtX(chart, QEvent::MouseButtonPress, Qt::LeftButton, 50);
    EXPECT_EQ(selector->leftPixel(), 50);
    EXPECT_EQ(selector->leftValue(), 51);  // 51.0
    sendMouseAtX(chart, QEvent::MouseMove, Qt::LeftButton, 220);
    EXPECT_EQ(selector->leftPixel(), 195);  // one left of the right border
    EXPECT_EQ(finished.count(), 0);
    sendMouseAtX(chart, QEvent::MouseButtonRelease, Qt::LeftButton, 220);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(changes.count(), 2);

    selector->setSelection(50, 200);
    const int left = selector->leftPixel();
    sendMouseAtX(chart, QEvent::MouseButtonPress, Qt::RightButton, 30);
    EXPECT_EQ(selector->rightPixel(), left + 1);  // one right of the left border
    sendMouseAtX(chart, QEvent::MouseMove, Qt::RightButton, 400);
    EXPECT_EQ(selector->rightPixel(), 250);  // clamped to the chart
    EXPECT_EQ(selector->rightValue(), 255);
    sendMouseAtX(chart, QEvent::MouseButtonRelease, Qt::RightButton, 400);

    // Moves without a drag are left to the chart.
    const int changesBefore = changes.count();
    sendMouseAtX(chart, QEvent::MouseMove, Qt::NoButton, 10);
    EXPECT_EQ(changes.count(), changesBefore);
    EXPECT_EQ(selector->rightPixel(), 250);
}

TEST_F(SelectorTest, DraggingTheBandShiftsItAndAnEdgeSqueezesIt)
{
    selector->setSelection(51, 102);  // pixels 50 and 100
    ASSERT_EQ(selector->leftPixel(), 50);
    ASSERT_EQ(selector->rightPixel(), 100);
    sendMouseAtX(chart, QEvent::MouseButtonPress, Qt::MiddleButton, 120);
    sendMouseAtX(chart, QEvent::MouseMove, Qt::MiddleButton, 150);
    EXPECT_EQ(selector->leftPixel(), 80);
    EXPECT_EQ(selector->rightPixel(), 130);
    // Against the right edge the band is clamped there and shrinks.
    sendMouseAtX(chart, QEvent::MouseMove, Qt::MiddleButton, 300);
    EXPECT_EQ(selector->leftPixel(), 230);
    EXPECT_EQ(selector->rightPixel(), 250);
    sendMouseAtX(chart, QEvent::MouseButtonRelease, Qt::MiddleButton, 300);
    EXPECT_EQ(selector->leftValue(), 235);  // 234.6
}

TEST_F(SelectorTest, AResizeStretchesTheBandAndKeepsTheBins)
{
    selector->setSelection(100, 200);
    chart.setFixedSize(500, 80);
    QApplication::processEvents();
    EXPECT_EQ(selector->leftPixel(), 196);
    EXPECT_EQ(selector->rightPixel(), 392);
    EXPECT_EQ(selector->leftValue(), 100);
    EXPECT_EQ(selector->rightValue(), 200);
}

TEST(HistogramSelectorFirstShow, ASelectionSetWhileHiddenIsShownWhereItsBinsAre)
{
    TyxHistogramWidget chart;
    chart.setFixedSize(250, 80);
    auto* selector = new TyxHistogramSelector(&chart);
    selector->setSelection(100, 200);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    EXPECT_EQ(selector->leftPixel(), 98);
    EXPECT_EQ(selector->rightPixel(), 196);
}

QColor pixelOf(TyxHistogramWidget& chart, int x, int y)
{
    chart.grab();  // renders the cache
    return chart.cache().pixelColor(x, y);
}

TEST(HistogramChart, BarsGridAndScales)
{
    TyxHistogramWidget chart;
    chart.setFixedSize(80, 80);
    QSignalSpy changes(&chart, &TyxHistogramWidget::histogramChanged);
    // Before any histogram: the grid alone, at the quarters of 256 bins.
    EXPECT_NE(pixelOf(chart, 20, 0), QColor(Qt::white));
    EXPECT_NE(pixelOf(chart, 60, 0), QColor(Qt::white));
    EXPECT_EQ(pixelOf(chart, 10, 40), QColor(Qt::white));

    // Eight bins, ten pixels apart; grid lines at every second bin.
    const int counts[8] = {0, 100, 0, 10, 0, 1, 0, 0};
    chart.setHistogram(8, counts);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(chart.maximumCount(), 100);
    // A bar of height h shows h - 5 pixels: 80 for the largest count, 40 for 10 (log scale).
    EXPECT_EQ(pixelOf(chart, 10, 5), QColor(Qt::black));
    EXPECT_EQ(pixelOf(chart, 10, 4), QColor(Qt::white));
    EXPECT_EQ(pixelOf(chart, 30, 45), QColor(Qt::black));
    EXPECT_EQ(pixelOf(chart, 30, 44), QColor(Qt::white));
    EXPECT_EQ(pixelOf(chart, 50, 79), QColor(Qt::white));  // log 1 = 0
    const QColor grid = pixelOf(chart, 20, 0);
    EXPECT_NE(grid, QColor(Qt::white));
    EXPECT_NE(grid, QColor(Qt::black));

    chart.setLogScale(false);
    EXPECT_TRUE(chart.cache().isNull());
    EXPECT_EQ(pixelOf(chart, 30, 77), QColor(Qt::black));  // 8 of 80
    EXPECT_EQ(pixelOf(chart, 30, 76), QColor(Qt::white));
    EXPECT_EQ(pixelOf(chart, 10, 5), QColor(Qt::black));

    // A largest count of 1 on the log scale: such bins are full bars.
    chart.setLogScale(true);
    const int ones[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    chart.setHistogram(8, ones);
    EXPECT_EQ(pixelOf(chart, 10, 5), QColor(Qt::black));

    // Fewer than four bins: a grid line at every bin.
    const int two[2] = {0, 0};
    chart.setHistogram(2, two);
    EXPECT_NE(pixelOf(chart, 40, 0), QColor(Qt::white));
    EXPECT_EQ(pixelOf(chart, 20, 0), QColor(Qt::white));

    // A negative bin count and a null array are ignored.
    chart.setHistogram(-1, counts);
    chart.setHistogram(8, nullptr);
    EXPECT_EQ(chart.binCount(), 2);
    EXPECT_EQ(changes.count(), 3);
}

class HistogramDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A falling distribution of counts, as a diffraction volume gives.
        for (int i = 0; i < 256; ++i)
            counts[i] = static_cast<int>(100000.0 * std::exp(-i / 20.0));
    }
    TyxHistogramDialog dialog;
    int counts[256];
};

TEST_F(HistogramDialogTest, ANewWindow)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Histogram"));
    EXPECT_EQ(dialog.lowerRangeLabel()->text(), QStringLiteral("unkown"));
    EXPECT_EQ(dialog.leftSpinBox()->maximum(), 254);
    EXPECT_EQ(dialog.rightSpinBox()->value(), 255);
    EXPECT_TRUE(dialog.logCheckBox()->isChecked());
    EXPECT_TRUE(dialog.chart()->logScale());
}

TEST_F(HistogramDialogTest, AHistogramSelectsEverythingWithoutTelling)
{
    dialog.setSelection(10, 20);
    QSignalSpy selections(&dialog, &TyxHistogramDialog::selectionChanged);
    dialog.setHistogram(256, counts, -12.5f, 3.25e6f);
    EXPECT_EQ(selections.count(), 0);
    EXPECT_EQ(dialog.lowerRangeLabel()->text(), QStringLiteral("-12.5"));
    EXPECT_EQ(dialog.upperRangeLabel()->text(), QStringLiteral("3.25e+06"));
    EXPECT_EQ(dialog.leftSpinBox()->maximum(), 254);
    EXPECT_EQ(dialog.rightSpinBox()->maximum(), 255);
    EXPECT_EQ(dialog.leftSpinBox()->value(), 0);
    EXPECT_EQ(dialog.rightSpinBox()->value(), 255);
    EXPECT_EQ(dialog.selector()->leftValue(), 0);
    EXPECT_EQ(dialog.selector()->rightValue(), 255);
    EXPECT_EQ(dialog.selector()->rightPixel(), dialog.chart()->width());

    // Another bin count moves the maxima.
    std::vector<int> many(1024, 5);
    dialog.setHistogram(1024, many.data());
    EXPECT_EQ(dialog.leftSpinBox()->maximum(), 1022);
    EXPECT_EQ(dialog.rightSpinBox()->value(), 1023);
    EXPECT_EQ(dialog.selector()->maximumValue(), 1023);
    // Nothing to show: the window stays as it was.
    dialog.setHistogram(1, many.data());
    dialog.setHistogram(256, nullptr);
    EXPECT_EQ(dialog.rightSpinBox()->maximum(), 1023);
    EXPECT_EQ(selections.count(), 0);
    Screenshot::saveWidget(dialog, "histogram-1024");
}

TEST_F(HistogramDialogTest, ASpinBoxEditTellsTheNewBins)
{
    dialog.setHistogram(256, counts, 0.0f, 4095.0f);
    QSignalSpy selections(&dialog, &TyxHistogramDialog::selectionChanged);
    dialog.leftSpinBox()->setValue(100);
    emit dialog.leftSpinBox()->editingFinished();
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections[0][0].toInt(), dialog.selector()->leftValue());
    EXPECT_NEAR(selections[0][0].toInt(), 100, 1);
    EXPECT_EQ(selections[0][1].toInt(), 255);
    // The same value again does nothing.
    emit dialog.leftSpinBox()->editingFinished();
    EXPECT_EQ(selections.count(), 1);

    dialog.rightSpinBox()->setValue(180);
    emit dialog.rightSpinBox()->editingFinished();
    ASSERT_EQ(selections.count(), 2);
    EXPECT_NEAR(selections[1][1].toInt(), 180, 1);
    EXPECT_EQ(dialog.rightSpinBox()->value(), dialog.selector()->rightValue());
}

TEST_F(HistogramDialogTest, ADragTellsOnceAtTheRelease)
{
    dialog.setHistogram(256, counts, 0.0f, 4095.0f);
    QSignalSpy selections(&dialog, &TyxHistogramDialog::selectionChanged);
    QWidget& chart = *dialog.chart();
    sendMouseAtX(chart, QEvent::MouseButtonPress, Qt::LeftButton, chart.width() / 4);
    sendMouseAtX(chart, QEvent::MouseMove, Qt::LeftButton, chart.width() / 2);
    // The spin boxes follow the drag; the 3D view hears nothing yet.
    EXPECT_EQ(dialog.leftSpinBox()->value(), dialog.selector()->leftValue());
    EXPECT_NEAR(dialog.leftSpinBox()->value(), 128, 1);
    EXPECT_EQ(selections.count(), 0);
    sendMouseAtX(chart, QEvent::MouseButtonRelease, Qt::LeftButton, chart.width() / 2);
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections[0][0].toInt(), dialog.leftSpinBox()->value());
    EXPECT_EQ(selections[0][1].toInt(), 255);

    dialog.setSelection(40, 120);
    Screenshot::saveWidget(dialog, "histogram");
    // The band is painted over the chart.
    const QImage shot = chart.grab().toImage();
    const int inside = (dialog.selector()->leftPixel() + dialog.selector()->rightPixel()) / 2;
    const QColor band = shot.pixelColor(inside, 2);
    EXPECT_GT(band.red(), band.green() + 20);
    EXPECT_EQ(shot.pixelColor(dialog.selector()->rightPixel() + 5, 2).red(),
              shot.pixelColor(dialog.selector()->rightPixel() + 5, 2).green());
}

TEST_F(HistogramDialogTest, TheCheckBoxSwitchesTheScaleAndClosingIsTold)
{
    dialog.logCheckBox()->setChecked(false);
    EXPECT_FALSE(dialog.chart()->logScale());
    // A partial state changes nothing.
    QMetaObject::invokeMethod(&dialog, "logToggled", Q_ARG(int, Qt::PartiallyChecked));
    EXPECT_FALSE(dialog.chart()->logScale());
    dialog.logCheckBox()->setChecked(true);
    EXPECT_TRUE(dialog.chart()->logScale());

    QSignalSpy closed(&dialog, &TyxHistogramDialog::closed);
    dialog.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
