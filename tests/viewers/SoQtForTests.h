// SoQt and the volume nodes, set up once per test program on a hidden top-level widget.
#pragma once

#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QWidget>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/SoQtRenderArea.h>

#include "viewers/volume/SoVolumeRendering.h"

inline void initSoQtForTests()
{
    static QWidget* topLevel = nullptr;
    if (topLevel)
        return;
    topLevel = new QWidget();
    SoQt::init(topLevel);
    SoVolumeRendering::init();
}

// A widget as a user sees it, its OpenGL views drawn now and pasted over their places: under Xvfb
// with software OpenGL the screen shows a view's frame only whenever the X server last got one.
inline QImage grabWithViews(QWidget* widget)
{
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    for (QGLWidget* view : widget->findChildren<QGLWidget*>()) {
        if (!view->isVisible())
            continue;
        // The render area that owns the view draws it; Qt's own repaint would only show the last frame.
        for (QWidget* up = view; up; up = up->parentWidget()) {
            if (auto* area = dynamic_cast<SoQtRenderArea*>(SoQtComponent::getComponent(up))) {
                area->render();
                break;
            }
        }
        painter.drawImage(view->mapTo(widget, QPoint(0, 0)), view->grabFrameBuffer());
    }
    return image;
}
