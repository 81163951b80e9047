/*
 * Builds a small Inventor scene graph for one line: the optional node, then the coordinates, then
 * the line set that draws from them. The separator's reference count rises to 1 during the build
 * and is handed back at 0.
 */
#include "analysis/LineSegment.h"

#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <new>

#include "krvcore/data/KRVLogger.h"

namespace {

SbVec3f toFloat(const SbVec3d& v)
{
    return SbVec3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

}  // namespace

SoSeparator* makeLineSegment(const SbVec3d& start, const SbVec3d& end, SoNode* node)
{
    SoSeparator* segment = nullptr;
    try {
        segment = new SoSeparator;
        // Held while the children are made, so that a failure below releases what was built.
        segment->ref();
        if (node)
            segment->addChild(node);
        auto* coordinates = new SoCoordinate3;
        segment->addChild(coordinates);
        const SbVec3f points[2] = {toFloat(start), toFloat(end)};
        coordinates->point.setValues(0, 2, points);
        auto* line = new SoLineSet;
        segment->addChild(line);
        line->numVertices.setValue(2);
    } catch (const std::bad_alloc&) {
        // Null when the separator's own allocation failed. Otherwise this drops the only
        // reference, which destroys the separator and releases the children added so far.
        if (segment)
            segment->unref();
        KRVLogger::getInstance()->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    // A plain unref() would delete the segment on reaching 0.
    segment->unrefNoDelete();
    return segment;
}
