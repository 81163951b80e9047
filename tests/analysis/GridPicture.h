// The lattice-grid window as the screen shows it: its widgets with the frame its GL view draws now.
#pragma once

#include <QGLWidget>
#include <QImage>
#include <QPainter>

#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"

inline QImage pictureOfGrid(GridViewerWidget& grid)
{
    QImage image = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
    grid.viewer()->render();
    if (auto* gl = qobject_cast<QGLWidget*>(grid.viewer()->getGLWidget())) {
        QPainter painter(&image);
        painter.drawImage(gl->mapTo(&grid, QPoint(0, 0)), gl->grabFrameBuffer());
    }
    return image;
}
