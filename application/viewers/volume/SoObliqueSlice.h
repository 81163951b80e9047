// Draws the cut of the preceding SoVolumeData by a plane, coloured through the preceding
// SoTransferFunction.
#pragma once

#include <Inventor/SbBox3f.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/fields/SoSFPlane.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

#include <vector>

class SoObliqueSlice : public SoNode {
    SO_NODE_HEADER(SoObliqueSlice);

public:
    static void initClass();
    SoObliqueSlice();

    SoSFPlane plane;

    // The corners of the convex polygon in which the plane cuts the box, in order around it;
    // fewer than three where the plane misses the box or only touches it.
    static std::vector<SbVec3f> cutOfBox(const SbPlane& cut, const SbBox3f& box);

    void GLRender(SoGLRenderAction* action) override;

protected:
    ~SoObliqueSlice() override;
};
