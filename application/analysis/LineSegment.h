// Coloured line segments for the 3D analysis scenes: two points and a colour node make one segment.
#pragma once

#include <Inventor/SbVec3d.h>

class SoNode;
class SoSeparator;

// A new separator (reference count 0, so the first group that adds it takes it over) holding the
// given node, the two points in single precision and a line set of one line of two vertices. The
// node comes first so that several segments may share one colour node. Nothing else is set: the
// segment takes the line width and lighting of the place it is put in. Logs and rethrows when memory
// runs out.
SoSeparator* makeLineSegment(const SbVec3d& start, const SbVec3d& end, SoNode* node);
