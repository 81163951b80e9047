/*
 * Describes a block of voxels and publishes the node in the traversal state, where later nodes
 * find the voxels, their box and a version number. The four action methods take the same single
 * step through doAction; getBoundingBox adds no extent of its own. Replacing the voxels raises the
 * version and notifies the scene.
 */
#include "viewers/volume/SoVolumeData.h"

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoPickAction.h>

#include <algorithm>

#include "viewers/volume/VolumeElements.h"
#include "viewers/volume/VolumeFrame.h"
#include "viewers/volume/VolumeGL.h"

SO_NODE_SOURCE(SoVolumeData);

void SoVolumeData::initClass()
{
    SO_NODE_INIT_CLASS(SoVolumeData, SoNode, "Node");
    SO_ENABLE(SoGLRenderAction, VolumeDataElement);
    SO_ENABLE(SoCallbackAction, VolumeDataElement);
    SO_ENABLE(SoGetBoundingBoxAction, VolumeDataElement);
    // This also covers ray picks, as SoRayPickAction derives from SoPickAction and inherits its
    // enabled elements.
    SO_ENABLE(SoPickAction, VolumeDataElement);
}

SoVolumeData::SoVolumeData()
{
    SO_NODE_CONSTRUCTOR(SoVolumeData);
    SO_NODE_ADD_FIELD(storageHint, (AUTO));
    SO_NODE_DEFINE_ENUM_VALUE(StorageHint, AUTO);
    SO_NODE_DEFINE_ENUM_VALUE(StorageHint, TEX3D);
    SO_NODE_DEFINE_ENUM_VALUE(StorageHint, MEMORY);
    SO_NODE_SET_SF_ENUM_TYPE(storageHint, StorageHint);
}

SoVolumeData::~SoVolumeData()
{
    // The address may be reused by a later node, so VolumeGL is told before it becomes free.
    VolumeGL::forgetVolume(this);
}

void SoVolumeData::setVolumeData(const SbVec3s& dimensions, void* data, DataType type, int significantBits)
{
    m_dimensions = dimensions;
    m_data = data;
    m_type = type;
    m_significantBits = significantBits;
    // The version goes up before touch(), because sensors may react within that call. Voxels
    // changed in place need another setVolumeData, or the version stays the same.
    ++m_version;
    touch();
}

SbBool SoVolumeData::getVolumeData(SbVec3s& dimensions, void*& data, DataType& type) const
{
    dimensions = m_dimensions;
    data = m_data;
    type = m_type;
    return m_data != nullptr;
}

SbBox3f SoVolumeData::getVolumeSize() const
{
    SbBox3f box;
    const short longest = std::max({m_dimensions[0], m_dimensions[1], m_dimensions[2]});
    if (!m_data || m_dimensions[0] <= 0 || m_dimensions[1] <= 0 || m_dimensions[2] <= 0)
        return box;
    // Dimensions of 100 x 50 x 50 give 0.02 per voxel and a box of 2 x 1 x 1.
    const double scale = 2.0 / double(longest);
    SbVec3f low, high;
    for (int d = 0; d < 3; ++d) {
        // From the outer face of the first voxel to that of the last one.
        low[d] = float(VolumeFrame::sceneCoordinate(-0.5, m_dimensions[d], scale));
        high[d] = float(VolumeFrame::sceneCoordinate(double(m_dimensions[d]) - 0.5, m_dimensions[d], scale));
    }
    box.setBounds(low, high);
    return box;
}

int SoVolumeData::getVoxelValue(int x, int y, int z) const
{
    if (!m_data || x < 0 || y < 0 || z < 0 || x >= m_dimensions[0] || y >= m_dimensions[1] || z >= m_dimensions[2])
        return 0;
    // x runs fastest, then y, then z: with dimensions 10 x 20 x 30, voxel (1, 2, 3) is at (3 * 20
    // + 2) * 10 + 1 = 621.
    const std::int64_t index =
        (std::int64_t(z) * m_dimensions[1] + y) * std::int64_t(m_dimensions[0]) + std::int64_t(x);
    if (m_type == UNSIGNED_BYTE)
        return static_cast<const unsigned char*>(m_data)[index];
    const int bits = (m_significantBits > 0 && m_significantBits < 16) ? m_significantBits : 16;
    const unsigned value = static_cast<const unsigned short*>(m_data)[index];
    // With 12 bits, 2048 becomes 2048 * 255 / 4095 = 127; a voxel above 4095 is capped at 255.
    return int(std::min(255u, (value * 255u) / ((1u << bits) - 1u)));
}

void SoVolumeData::doAction(SoAction* action)
{
    VolumeDataElement::set(action->getState(), this);
}

void SoVolumeData::GLRender(SoGLRenderAction* action)
{
    doAction(action);
}

void SoVolumeData::callback(SoCallbackAction* action)
{
    doAction(action);
}

void SoVolumeData::getBoundingBox(SoGetBoundingBoxAction* action)
{
    doAction(action);
}

void SoVolumeData::pick(SoPickAction* action)
{
    doAction(action);
}
