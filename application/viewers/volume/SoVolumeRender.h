// Draws the volume of the preceding SoVolumeData through the preceding SoTransferFunction: rays
// through the volume's box are sampled front to back in a fragment shader and the table's colours
// composited by their opacities.
#pragma once

#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

class SoVolumeRender : public SoNode {
    SO_NODE_HEADER(SoVolumeRender);

public:
    // ALL: one sample per voxel layer along the ray; MANUAL: numSlices samples across the volume;
    // AUTOMATIC: as ALL.
    enum NumSlicesControl { ALL, MANUAL, AUTOMATIC };

    static void initClass();
    SoVolumeRender();

    SoSFEnum numSlicesControl;
    SoSFInt32 numSlices;

    void GLRender(SoGLRenderAction* action) override;
    void getBoundingBox(SoGetBoundingBoxAction* action) override;
    // Picks the point where the ray enters the volume's box; the picked point's detail is an
    // SoVolumeRenderDetail with the voxels along the ray.
    void rayPick(SoRayPickAction* action) override;
    void pick(SoPickAction* action) override;

protected:
    ~SoVolumeRender() override;
};
