/*
 * Adds two reports to the examiner viewer: a callback when the viewing mode has really changed,
 * and a console line for mouse buttons. Both methods also call the base class, so its own handling
 * stays as it was.
 */
#include "viewers/Axis3DViewer.h"

#include <Inventor/events/SoMouseButtonEvent.h>

#include <iostream>

Axis3DViewer::Axis3DViewer(QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                           SoQtViewer::Type type)
    : SoQtExaminerViewer(parent, name, embed, flag, type)
{
}

Axis3DViewer::~Axis3DViewer() = default;

void Axis3DViewer::setViewing(SbBool enable)
{
    // The mode is read again after the base call and compared, so setting the mode already in
    // force calls nobody; an empty callback is skipped.
    const bool before = isViewing();
    SoQtExaminerViewer::setViewing(enable);
    if (viewingChanged && bool(isViewing()) != before)
        viewingChanged(isViewing());
}

SbBool Axis3DViewer::processSoEvent(const SoEvent* const event)
{
    if (event && event->isOfType(SoMouseButtonEvent::getClassTypeId())) {
        const auto* mouse = static_cast<const SoMouseButtonEvent*>(event);
        const char* label = nullptr;
        switch (mouse->getButton()) {
        case SoMouseButtonEvent::BUTTON1:
            label = " button1: ";
            break;
        case SoMouseButtonEvent::BUTTON2:
            label = " button2: ";
            break;
        case SoMouseButtonEvent::BUTTON3:
            label = " button3: ";
            break;
        // Other buttons, such as the wheel's, keep a null label and print nothing.
        default:
            break;
        }
        if (label) {
            const SbVec2s position = mouse->getPosition();
            std::cout << label << position[0] << " " << position[1] << std::endl;
        }
    }
    return SoQtExaminerViewer::processSoEvent(event);
}
