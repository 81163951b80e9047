// Where the voxels of a shown volume sit in the scene: the reconstruction's zero beam, voxel
// size / 2 (integer division) along each axis, is the origin, and one voxel is scale units long.
// Rendering, picking, reflection markers and cells all place voxels through this one rule.
#pragma once

namespace VolumeFrame {

// The voxel index of the zero beam along an axis of size voxels.
inline int zeroBeamIndex(int size)
{
    return size / 2;
}

// The scene coordinate of the centre of voxel index (which may be fractional) along an axis of
// size voxels.
inline double sceneCoordinate(double index, int size, double scale)
{
    return (index - double(zeroBeamIndex(size))) * scale;
}

}  // namespace VolumeFrame
