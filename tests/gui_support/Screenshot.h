// Pictures that the GUI tests keep for a person to look at: saved as PNG into the folder that
// KRV_SCREENSHOT_DIR names, and not even taken when it is unset.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace Screenshot {

// True when KRV_SCREENSHOT_DIR names a folder: for a test that sets a window up only for its picture.
bool wanted();

// A picture already taken (one that a pixel check reads too), saved as `name`.png.
void save(const QImage& picture, const QString& name);
// A picture taken by `grab` only when it is wanted (a grab may render or wait).
void save(const QString& name, const std::function<QImage()>& grab);
// The widget as it paints itself; GL areas may come out empty, which the screen shows drawn.
void saveWidget(QWidget& widget, const QString& name);
// The window as the screen shows it, frame excluded: with its GL areas drawn, and whatever covers it.
void saveWindowOnScreen(QWidget& window, const QString& name);
// The whole screen, or the part of it given, saved as `name`_WIDTHxHEIGHT.png: a test that runs on
// screens of several sizes keeps one picture of each.
void saveScreen(const QString& name, const QRect& part = QRect());

}  // namespace Screenshot
