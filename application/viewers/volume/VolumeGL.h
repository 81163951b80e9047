// The OpenGL side of the volume nodes: one shader program per GL context and one 3D texture per
// volume data node and context, both made on first use inside the context that draws.
#pragma once

#include <Inventor/SbVec3f.h>

#include <vector>

class SoGLRenderAction;
class SoVolumeData;

namespace VolumeGL {

// Draws the volume of the traversal state (data and transfer function) for the render action:
// rays through the box sampled every stepLength object units. Without data or transfer function
// nothing is drawn.
void renderVolume(SoGLRenderAction* action, float stepLength);

// Draws the polygon (object space, inside the volume's box) with each fragment coloured by the
// transfer function at the voxel under it.
void renderSlice(SoGLRenderAction* action, const std::vector<SbVec3f>& polygon);

// Schedules the textures made for this node for deletion in each context that holds one.
void forgetVolume(const SoVolumeData* node);

}  // namespace VolumeGL
