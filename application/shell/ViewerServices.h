// The viewer windows (2D and 3D viewers, evaluation window, test scenes) as the shell creates and drives them.
#pragma once

#include <functional>
#include <string>

class QString;
class QWidget;
class ReflexVector;
class SoNode;
class TyxMRCData;
template <typename T>
class TyxImageListStorageSliced;

// The shell may not include the viewers; it reaches them through this factory, which the viewers
// implement and the program installs. Each window interface below is implemented by the window
// class itself: widget() returns that same object, and deleting the widget deletes the window.
class ViewerServices {
public:
    // The 3D viewer window of one data set, titled "3D:" followed by its title. The window class
    // also declares the Qt signal fireSaveCell(uint,int,UnitCell*), which the hub connects to SetCell.
    class AxisWindow {
    public:
        virtual ~AxisWindow() = default;
        virtual QWidget* widget() = 0;
        // The data-set handle the window passes with fireSaveCell.
        virtual void setHandle(unsigned int handle) = 0;
        // Shows the data set: volume rendering, slices, histogram.
        virtual void updateView(const TyxMRCData& data) = 0;
        // Redraws cell 0, or cell 1 for any other number, from its three base vectors.
        virtual void updateCell(int cellNumber, double* cellVecA, double* cellVecB, double* cellVecC) = 0;
        // Redraw the cut-off spheres and the reflections from the registry's data for the handle.
        virtual void updateCutOff() = 0;
        virtual void updateReflections() = 0;
        // Hands every tool window of this window, those made so far and those made later, to
        // adopt: the hub titles them after the data set and lets them go with it. A window without
        // tool windows has none to hand.
        virtual void handToolsTo(std::function<void(QWidget*)> adopt) { (void)adopt; }
    };

    // The 2D tilt-image viewer. The image list must outlive the viewer; the viewer never frees it.
    class ImageViewer {
    public:
        virtual ~ImageViewer() = default;
        virtual QWidget* widget() = 0;
        virtual void setData(TyxImageListStorageSliced<short>* images, int firstImage) = 0;
        // Scales the shown image to the window.
        virtual void toWindowSize() = 0;
        // Hands every plot window the viewer opens from now on (rocking curve, surface plots) to
        // adopt: the hub titles them after the data set and lets them go with it.
        virtual void handPlotsTo(std::function<void(QWidget*)> adopt) { (void)adopt; }
    };

    // An examiner viewer with a root of its own (an SoQt component, not a QWidget); deleted
    // through this interface.
    class SceneViewer {
    public:
        virtual ~SceneViewer() = default;
        // Adds the node to the viewer's root and fits the camera; the name is not used.
        virtual void addNode(std::string name, SoNode* node) = 0;
        virtual void show() = 0;
    };

    // The scene viewer of the frame-buffer overlap search.
    class GrabViewer : public SceneViewer {
    public:
        virtual void hide() = 0;
    };

    ViewerServices() = default;
    ViewerServices(const ViewerServices&) = delete;
    ViewerServices& operator=(const ViewerServices&) = delete;
    virtual ~ViewerServices() = default;

    // Each creator returns a new window owned by the caller, or null when none could be made.
    virtual AxisWindow* createAxisWindow(double pixelSize, QWidget* parent, const QString& title) = 0;
    virtual ImageViewer* createImageViewer(QWidget* parent, const QString& title) = 0;
    // The window "Evaluation of indexation" with the five evaluation pictures of the working folder;
    // the window hub adds the data set they evaluate to its title.
    virtual QWidget* createIndicateErrorPlotWidget(QWidget* parent) = 0;
    // Loads the pictures of a new indexing run into a window that createIndicateErrorPlotWidget
    // made; false when it cannot, and the caller makes a new window instead.
    virtual bool reloadIndicateErrorPlotWidget(QWidget* /*window*/) { return false; }
    // buildFlag and viewerType are SoQtFullViewer::BuildFlag and SoQtViewer::Type values.
    virtual SceneViewer* createSceneViewer(QWidget* parent, const char* name, bool embed, int buildFlag,
                                           int viewerType) = 0;
    virtual GrabViewer* createGrabViewer(QWidget* parent, const char* name, bool embed, int buildFlag,
                                         int viewerType) = 0;
    // A new scene root with one shape per reflection: spheres (mode 0) or ellipsoids (mode 1).
    virtual SoNode* createSphereScene(ReflexVector* reflections, int mode) = 0;

    // The services in use (not owned; null until the viewers are installed). install returns the
    // services installed before.
    static ViewerServices* install(ViewerServices* services);
    static ViewerServices* installed();
};
