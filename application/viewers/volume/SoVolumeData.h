// The voxels of a volume for the rendering nodes that follow it in the scene. The node refers to
// the caller's buffer without copying it: the buffer must outlive the node or the next
// setVolumeData. The volume's longest edge is 2 units long, so voxels are cubes whatever the
// dimensions, and the zero beam (voxel size / 2 along each axis) is centred at the origin.
#pragma once

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

#include <cstdint>

class SoVolumeData : public SoNode {
    SO_NODE_HEADER(SoVolumeData);

public:
    enum DataType { UNSIGNED_BYTE, UNSIGNED_SHORT };
    enum StorageHint { AUTO, TEX3D, MEMORY };

    static void initClass();
    SoVolumeData();

    // Only TEX3D and AUTO are drawn, both as one 3D texture; MEMORY keeps the voxels undrawn.
    SoSFEnum storageHint;

    // significantBits: for UNSIGNED_SHORT the bits that carry the value (0 or 16: all); the
    // texture is scaled so that the highest such value is full intensity.
    void setVolumeData(const SbVec3s& dimensions, void* data, DataType type = UNSIGNED_BYTE, int significantBits = 0);
    SbBool getVolumeData(SbVec3s& dimensions, void*& data, DataType& type) const;
    int getSignificantBits() const { return m_significantBits; }
    // The box the volume occupies in object space; empty without data.
    SbBox3f getVolumeSize() const;
    // Changes whenever the voxels are replaced, so that renderers know to upload them again.
    std::uint32_t getDataVersion() const { return m_version; }
    // The 0..255 value (the 8-bit voxel, or the 16-bit voxel scaled down) at a voxel position;
    // 0 outside the volume.
    int getVoxelValue(int x, int y, int z) const;

    void doAction(SoAction* action) override;
    void GLRender(SoGLRenderAction* action) override;
    void callback(SoCallbackAction* action) override;
    void getBoundingBox(SoGetBoundingBoxAction* action) override;
    void pick(SoPickAction* action) override;

protected:
    ~SoVolumeData() override;

private:
    SbVec3s m_dimensions{0, 0, 0};
    void* m_data = nullptr;
    DataType m_type = UNSIGNED_BYTE;
    int m_significantBits = 0;
    std::uint32_t m_version = 0;
};
