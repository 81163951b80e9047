// Draws the cut of the preceding SoVolumeData by a plane, coloured through the preceding
// SoTransferFunction.
#pragma once

#include <Inventor/fields/SoSFPlane.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

class SoObliqueSlice : public SoNode {
    SO_NODE_HEADER(SoObliqueSlice);

public:
    static void initClass();
    SoObliqueSlice();

    SoSFPlane plane;

    void GLRender(SoGLRenderAction* action) override;

protected:
    ~SoObliqueSlice() override;
};
