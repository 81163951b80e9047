#include "viewers/ViewerServicesImpl.h"

#include "viewers/AxisMainWindow.h"
#include "viewers/IndicateErrorPlotWidget.h"

ViewerServices::AxisWindow* ViewerServicesImpl::createAxisWindow(double pixelSize, QWidget* parent,
                                                                  const QString& title)
{
    return new AxisMainWindow(pixelSize, parent, title);
}

// The 2D tilt-image viewer does not exist yet.
ViewerServices::ImageViewer* ViewerServicesImpl::createImageViewer(QWidget*, const QString&)
{
    return nullptr;
}

QWidget* ViewerServicesImpl::createIndicateErrorPlotWidget(QWidget* parent)
{
    return new IndicateErrorPlotWidget(parent);
}

// The examiner viewer of the test scenes does not exist yet.
ViewerServices::SceneViewer* ViewerServicesImpl::createSceneViewer(QWidget*, const char*, bool, int, int)
{
    return nullptr;
}

// The viewer of the frame-buffer overlap search does not exist yet.
ViewerServices::GrabViewer* ViewerServicesImpl::createGrabViewer(QWidget*, const char*, bool, int, int)
{
    return nullptr;
}

// The test sphere scenes do not exist yet.
SoNode* ViewerServicesImpl::createSphereScene(ReflexVector*, int)
{
    return nullptr;
}
