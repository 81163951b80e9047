// The direction a Coin3D camera looks along: its orientation applied to the default view axis -z.
#pragma once

#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoCamera.h>

inline SbVec3f cameraViewDirection(const SoCamera* camera)
{
    SbVec3f d;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), d);
    return d;
}
