/*
 * Keeps the voxels a pick gathered in a vector of its own and hands them out one at a time by
 * index.
 */
#include "viewers/volume/SoVolumeRenderDetail.h"

#include <utility>

SO_DETAIL_SOURCE(SoVolumeRenderDetail);

void SoVolumeRenderDetail::initClass()
{
    SO_DETAIL_INIT_CLASS(SoVolumeRenderDetail, SoDetail);
}

SoVolumeRenderDetail::SoVolumeRenderDetail() = default;

SoVolumeRenderDetail::SoVolumeRenderDetail(std::vector<ProfileVoxel> profile) : m_profile(std::move(profile)) {}

SoVolumeRenderDetail::~SoVolumeRenderDetail() = default;

SoDetail* SoVolumeRenderDetail::copy() const
{
    // The copy gets its own vector, so it outlives the original.
    return new SoVolumeRenderDetail(m_profile);
}

unsigned int SoVolumeRenderDetail::getProfileValue(int index, SbVec3s& voxelPosition, SbVec3f& objectPosition,
                                                   SbBool wantVoxelPosition) const
{
    // The cast to int keeps the comparison signed, so -1 is caught; an empty profile rejects index
    // 0 too.
    if (index < 0 || index >= int(m_profile.size()))
        return 0;
    const ProfileVoxel& entry = m_profile[std::size_t(index)];
    if (wantVoxelPosition)
        voxelPosition = entry.voxel;
    objectPosition = entry.object;
    return entry.value;
}
