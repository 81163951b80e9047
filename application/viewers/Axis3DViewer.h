// The examiner view of the 3D viewer: an examiner viewer that reports mouse clicks.
#pragma once

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

class Axis3DViewer : public SoQtExaminerViewer {
public:
    Axis3DViewer(QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                 SoQtViewer::Type type);
    ~Axis3DViewer() override;

protected:
    // Prints " buttonN: x y" for presses and releases of buttons 1 to 3, then lets the examiner
    // handle the event.
    SbBool processSoEvent(const SoEvent* const event) override;
};
