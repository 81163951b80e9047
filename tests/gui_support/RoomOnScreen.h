// Whether a screen has room for a window's frame clear of what must stay in sight (the main
// window's menus among it), found by trying every place, not by the placer's own rules.
#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QRect>
#include <QSize>
#include <QToolBar>

#include <algorithm>
#include <vector>

// Whether a frame of the size fits within `area` clear of all of `kept`: tried at every 4th pixel.
inline bool roomFor(const QRect& area, const QSize& size, const std::vector<QRect>& kept)
{
    for (int y = area.top(); y + size.height() - 1 <= area.bottom(); y += 4)
        for (int x = area.left(); x + size.width() - 1 <= area.right(); x += 4) {
            const QRect frame(QPoint(x, y), size);
            if (std::none_of(kept.begin(), kept.end(), [&](const QRect& r) { return r.intersects(frame); }))
                return true;
        }
    return false;
}

// The main window's title bar, menu bar and the tool bars at its top, on the screen, for its frame
// as the window manager draws it.
inline QRect menusOnScreen(QMainWindow& window, const QRect& frame)
{
    const auto bottomOf = [](QWidget* bar) { return bar->mapToGlobal(QPoint(0, bar->height() - 1)).y(); };
    int bottom = bottomOf(window.menuBar());
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        if (bar->isVisible() && window.toolBarArea(bar) == Qt::TopToolBarArea)
            bottom = std::max(bottom, bottomOf(bar));
    return QRect(frame.topLeft(), QPoint(frame.right(), bottom));
}
