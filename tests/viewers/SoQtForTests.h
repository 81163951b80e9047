// SoQt and the volume nodes, set up once per test program on a hidden top-level widget.
#pragma once

#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QPoint>
#include <QWidget>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/SoQtRenderArea.h>

#include "viewers/AxisViewerWidget.h"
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

// The picture of a render area's view as it draws it now, whatever the X server last got of it.
inline QImage drawnNow(SoQtRenderArea* area)
{
    area->render();
    auto* gl = qobject_cast<QGLWidget*>(area->getGLWidget());
    return gl ? gl->grabFrameBuffer().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A widget as a user sees it, its OpenGL views drawn now and pasted over their places: under Xvfb
// with software OpenGL the screen shows a view's frame only whenever the X server last got one.
// A view that its workspace shows only in part is pasted only where it is seen.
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
                const QPoint origin = view->mapTo(widget, QPoint(0, 0));
                painter.setClipRegion(view->visibleRegion().translated(origin));
                painter.drawImage(origin, drawnNow(area));
                break;
            }
        }
    }
    return image;
}

// A 3D viewer widget filling the top-level widget, 700 x 700 and not yet shown; the top owns it.
inline AxisViewerWidget* hostedViewer(QWidget& top)
{
    initSoQtForTests();
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new AxisViewerWidget(1.0, &top);
    layout->addWidget(widget);
    top.resize(700, 700);
    return widget;
}
