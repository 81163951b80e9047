// The viewers as the shell reaches them: the factory that the program installs.
#pragma once

#include "shell/ViewerServices.h"

// Creates the viewer windows that exist so far; every other creator returns null, which the shell
// treats as "no window could be made".
class ViewerServicesImpl : public ViewerServices {
public:
    AxisWindow* createAxisWindow(double pixelSize, QWidget* parent, const QString& title) override;
    ImageViewer* createImageViewer(QWidget* parent, const QString& title) override;
    QWidget* createIndicateErrorPlotWidget(QWidget* parent) override;
    bool reloadIndicateErrorPlotWidget(QWidget* window) override;
    SceneViewer* createSceneViewer(QWidget* parent, const char* name, bool embed, int buildFlag,
                                   int viewerType) override;
    GrabViewer* createGrabViewer(QWidget* parent, const char* name, bool embed, int buildFlag,
                                 int viewerType) override;
    SoNode* createSphereScene(ReflexVector* reflections, int mode) override;
};
