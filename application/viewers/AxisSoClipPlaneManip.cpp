/*
 * Replaces three parts of the clip plane's dragger with empty separators, so they draw nothing and
 * offer the pointer nothing to grab.
 */
#include "viewers/AxisSoClipPlaneManip.h"

#include <Inventor/draggers/SoDragger.h>
#include <Inventor/nodes/SoSeparator.h>

#include <initializer_list>

AxisSoClipPlaneManip::AxisSoClipPlaneManip()
{
    SoDragger* dragger = getDragger();
    if (!dragger)
        return;
    for (const char* part : {"scaler.scaler", "translator.xzFeedback", "translator.xzTranslator.translator"})
        dragger->setPart(part, new SoSeparator);
}

AxisSoClipPlaneManip::~AxisSoClipPlaneManip() = default;
