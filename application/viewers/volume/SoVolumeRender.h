// Draws the volume of the preceding SoVolumeData through the preceding SoTransferFunction: rays
// through the volume's box are sampled front to back in a fragment shader and the table's colours
// composited by their opacities.
#pragma once

#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

class SoGLRenderAction;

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

    // While a view's camera moves, that view draws every volume with at most this many samples
    // across the box's diagonal, and with the full number again once the camera stops.
    static constexpr int kMovingSamples = 80;
    // Marks the drawings of one render action (each view has its own) as those of a moving
    // camera, or no longer; the views share the scene, so the mark cannot go on the node.
    static void setCameraMoving(const SoGLRenderAction* action, bool moving);
    static bool cameraMoving(const SoGLRenderAction* action);
    // The distance between samples along a ray (object units) of the node's last drawing; 0
    // before the first.
    float lastStepLength() const { return m_lastStep; }

    void GLRender(SoGLRenderAction* action) override;
    void getBoundingBox(SoGetBoundingBoxAction* action) override;
    // Picks the point where the ray enters the volume's box; the picked point's detail is an
    // SoVolumeRenderDetail with the voxels along the ray.
    void rayPick(SoRayPickAction* action) override;
    void pick(SoPickAction* action) override;

protected:
    ~SoVolumeRender() override;

private:
    float m_lastStep = 0.0f;
};
