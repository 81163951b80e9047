#include "viewers/ViewerServicesImpl.h"

#include "viewers/IndicateErrorPlotWidget.h"
#include "viewers/TyxImageViewer.h"

// The 3D viewer window does not exist yet.
ViewerServices::AxisWindow* ViewerServicesImpl::createAxisWindow(double, QWidget*, const QString&)
{
    return nullptr;
}

ViewerServices::ImageViewer* ViewerServicesImpl::createImageViewer(QWidget* parent, const QString& title)
{
    return new TyxImageViewer(parent, title);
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
