// What the screen shows of a window right after it opens, with no other event: the window on top,
// and its GL areas drawn, not what lay beneath them before.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>

// The colour that a stale screen shows: a box of it covered the place before the window opened.
inline QColor staleColour()
{
    return QColor(255, 0, 255);
}

// Shows a frameless box of the stale colour at the place until the screen shows it, then closes it
// (as an error box or a progress box would be closed before the window opens). False when the box
// never reached the screen.
inline bool leaveStaleScreenAt(const QRect& place)
{
    QWidget box;
    box.setWindowFlags(Qt::FramelessWindowHint);
    box.setAutoFillBackground(true);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, staleColour());
    box.setPalette(palette);
    box.setGeometry(place);
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint middle = place.center();
    // On a loaded machine the box may take a while to reach the screen.
    QElapsedTimer waited;
    waited.start();
    while (screen->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0) != staleColour() &&
           waited.elapsed() < 5000)
        QTest::qWait(20);
    const bool shown = screen->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0) == staleColour();
    box.hide();
    return shown;
}

// The screen's picture of the whole top-level window, half a second after it was shown.
inline QImage screenOf(QWidget* window)
{
    QTest::qWait(500);
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

struct AreaPixels {
    int stale = 0;  // pixels of the stale colour
    int drawn = 0;  // pixels that the caller's test takes for the scene
};

// Counts every second pixel of the widget's area (a few pixels in from its edges) in a screen
// picture of its window.
inline AreaPixels pixelsOf(const QImage& windowOnScreen, const QWidget* area,
                           const std::function<bool(const QColor&)>& isScene)
{
    const QRect place(area->mapTo(area->window(), QPoint(0, 0)), area->size());
    AreaPixels count;
    for (int y = place.top() + 4; y < place.bottom() - 4; y += 2)
        for (int x = place.left() + 4; x < place.right() - 4; x += 2) {
            const QColor c = windowOnScreen.pixelColor(x, y);
            count.stale += c == staleColour() ? 1 : 0;
            count.drawn += isScene(c) ? 1 : 0;
        }
    return count;
}
