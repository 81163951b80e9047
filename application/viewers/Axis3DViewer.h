// The examiner view of the 3D viewer: an examiner viewer that reports mouse clicks.
#pragma once

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include <functional>

class Axis3DViewer : public SoQtExaminerViewer {
public:
    Axis3DViewer(QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                 SoQtViewer::Type type);
    ~Axis3DViewer() override;

    // Called with the new mode whenever the view switches between turning (true) and picking,
    // by Esc, by its popup menu or by the program.
    std::function<void(bool viewing)> viewingChanged;
    void setViewing(SbBool enable) override;

protected:
    // Prints " buttonN: x y" for presses and releases of buttons 1 to 3, then lets the examiner
    // handle the event.
    SbBool processSoEvent(const SoEvent* const event) override;
};
