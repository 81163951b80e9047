// The clip plane of the 3D viewer: it turns and moves along its normal, but neither scales nor
// slides within its own plane.
#pragma once

#include <Inventor/manips/SoClipPlaneManip.h>

class AxisSoClipPlaneManip : public SoClipPlaneManip {
public:
    AxisSoClipPlaneManip();

protected:
    ~AxisSoClipPlaneManip() override;
};
