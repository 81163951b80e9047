#include "viewers/volume/SoVolumeRender.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>

#include <algorithm>

#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/VolumeElements.h"
#include "viewers/volume/VolumeGL.h"

SO_NODE_SOURCE(SoVolumeRender);

void SoVolumeRender::initClass()
{
    SO_NODE_INIT_CLASS(SoVolumeRender, SoNode, "Node");
}

SoVolumeRender::SoVolumeRender()
{
    SO_NODE_CONSTRUCTOR(SoVolumeRender);
    SO_NODE_ADD_FIELD(numSlicesControl, (ALL));
    SO_NODE_ADD_FIELD(numSlices, (64));
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, ALL);
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, MANUAL);
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, AUTOMATIC);
    SO_NODE_SET_SF_ENUM_TYPE(numSlicesControl, NumSlicesControl);
}

SoVolumeRender::~SoVolumeRender() = default;

void SoVolumeRender::GLRender(SoGLRenderAction* action)
{
    const SoVolumeData* data = VolumeDataElement::get(action->getState());
    if (!data)
        return;
    const SbBox3f box = data->getVolumeSize();
    if (box.isEmpty())
        return;
    float dx = 0, dy = 0, dz = 0;
    box.getSize(dx, dy, dz);
    const float diagonal = SbVec3f(dx, dy, dz).length();
    float step = 0.0f;
    if (numSlicesControl.getValue() == MANUAL) {
        step = diagonal / float(std::max(1, int(numSlices.getValue())));
    } else {
        SbVec3s dims;
        void* voxels = nullptr;
        SoVolumeData::DataType type = SoVolumeData::UNSIGNED_BYTE;
        data->getVolumeData(dims, voxels, type);
        // The longest edge is 2 units long; one sample per voxel along it.
        step = 2.0f / float(std::max({dims[0], dims[1], dims[2], short(1)}));
    }
    VolumeGL::renderVolume(action, step);
}

void SoVolumeRender::getBoundingBox(SoGetBoundingBoxAction* action)
{
    const SoVolumeData* data = VolumeDataElement::get(action->getState());
    if (!data)
        return;
    const SbBox3f box = data->getVolumeSize();
    if (box.isEmpty())
        return;
    action->extendBy(box);
    action->setCenter(box.getCenter(), TRUE);
}
