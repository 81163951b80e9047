// A plane view of the 3D viewer: always orthographic, aimed along a coordinate or a cell axis,
// with an axis cross drawn in its lower right corner.
#pragma once

#include <Inventor/Qt/viewers/SoQtPlaneViewer.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec3f.h>

#include <functional>

class SoAction;
class SoSeparator;

class AxisPlaneViewer : public SoQtPlaneViewer {
public:
    using CameraSetter = void (AxisPlaneViewer::*)();

    AxisPlaneViewer(QWidget* parent, const char* name, SbBool embed, SoQtViewer::Type type);
    ~AxisPlaneViewer() override;

    // The aiming applied after every new scene graph. Assigning does not aim the camera; the
    // owner runs the setter right after (runCameraSetter).
    void setCameraSetter(CameraSetter setter) { m_cameraSetter = setter; }
    CameraSetter cameraSetter() const { return m_cameraSetter; }
    void runCameraSetter();

    // Each keeps the camera's focal point and does nothing without a camera.
    void lookAlongX();
    void lookAlongY();
    void lookAlongZ();
    void lookAlongCellA();
    void lookAlongCellB();
    void lookAlongCellC();

    // Stores the directions of the three cell vectors (each vector divided by its length).
    void setCellAxes(const double* a, const double* b, const double* c);

    void setSceneGraph(SoNode* root) override;

    // Called with the new mode whenever the view switches between moving the camera (true) and
    // picking, by Esc or by the program.
    std::function<void(bool viewing)> viewingChanged;
    void setViewing(SbBool enable) override;

protected:
    void actualRedraw() override;

private:
    static void drawAxisCross(void* view, SoAction* action);
    // The camera's focal point and focal distance; false without a camera.
    bool focalPoint(SbVec3f& point, float& distance) const;
    // Puts the camera on the given side of the focal point, at its distance, turned as given.
    void lookFrom(const SbVec3f& side, const SbRotation& orientation);
    void lookAlongCell(const double* axis, const double* up);

    CameraSetter m_cameraSetter = &AxisPlaneViewer::lookAlongZ;
    SoSeparator* m_overlay = nullptr;
    double m_ua[3] = {1, 0, 0};
    double m_ub[3] = {0, 1, 0};
    double m_uc[3] = {0, 0, 1};
};
