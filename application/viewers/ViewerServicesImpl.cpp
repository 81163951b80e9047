/*
 * Makes the concrete viewers behind the abstract types that the shell works with. The window
 * creators allocate a new object, hand out a plain pointer and keep no record of it. Qt windows
 * are returned directly, while the two SoQt viewers are wrapped in a handle that forwards the
 * calls.
 */
#include "viewers/ViewerServicesImpl.h"

#include <Inventor/nodes/SoSeparator.h>

#include <string>
#include <utility>

#include "viewers/AxisMainWindow.h"
#include "viewers/IndicateErrorPlotWidget.h"
#include "viewers/Simple3DSceneViewer.h"
#include "viewers/SphereSceneBuilder.h"
#include "viewers/TyxImageViewer.h"

ViewerServices::AxisWindow* ViewerServicesImpl::createAxisWindow(double pixelSize, QWidget* parent,
                                                                  const QString& title)
{
    return new AxisMainWindow(pixelSize, parent, title);
}

ViewerServices::ImageViewer* ViewerServicesImpl::createImageViewer(QWidget* parent, const QString& title)
{
    return new TyxImageViewer(parent, title);
}

QWidget* ViewerServicesImpl::createIndicateErrorPlotWidget(QWidget* parent)
{
    return new IndicateErrorPlotWidget(parent);
}

bool ViewerServicesImpl::reloadIndicateErrorPlotWidget(QWidget* window)
{
    // The cast yields null for a null pointer and for a widget of another class, so both return
    // false and nothing is reloaded.
    auto* evaluation = qobject_cast<IndicateErrorPlotWidget*>(window);
    if (!evaluation)
        return false;
    evaluation->loadPictures();
    return true;
}

namespace {

// The shell drives and deletes a test viewer through these; the SoQt component is no QObject.
template <class Viewer>
class TestViewerHandle : public ViewerServices::GrabViewer {
public:
    // The flags arrive as plain ints and are cast without a range check, so they must hold valid
    // SoQt enum values.
    TestViewerHandle(QWidget* parent, const char* name, bool embed, int buildFlag, int viewerType)
        : m_viewer(parent, name, embed, SoQtFullViewer::BuildFlag(buildFlag), SoQtViewer::Type(viewerType))
    {
    }
    void addNode(std::string name, SoNode* node) override { m_viewer.addNode(std::move(name), node); }
    void show() override { m_viewer.show(); }
    void hide() override { m_viewer.hide(); }

private:
    // Held by value, so deleting the handle also destroys the viewer.
    Viewer m_viewer;
};

}  // namespace

ViewerServices::SceneViewer* ViewerServicesImpl::createSceneViewer(QWidget* parent, const char* name, bool embed,
                                                                   int buildFlag, int viewerType)
{
    // The handle implements GrabViewer, which converts to SceneViewer, so one template serves both
    // creators.
    return new TestViewerHandle<Simple3DSceneViewer>(parent, name, embed, buildFlag, viewerType);
}

ViewerServices::GrabViewer* ViewerServicesImpl::createGrabViewer(QWidget* parent, const char* name, bool embed,
                                                                 int buildFlag, int viewerType)
{
    return new TestViewerHandle<Simple3DGrabViewer>(parent, name, embed, buildFlag, viewerType);
}

SoNode* ViewerServicesImpl::createSphereScene(ReflexVector* reflections, int mode)
{
    return SphereSceneBuilder::createScene(reflections, mode);
}
