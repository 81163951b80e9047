// What a pick on a volume render node found: the voxels the pick ray passes through, from where it
// enters the volume's box to where it leaves it.
#pragma once

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/details/SoDetail.h>
#include <Inventor/details/SoSubDetail.h>

#include <vector>

class SoVolumeRenderDetail : public SoDetail {
    SO_DETAIL_HEADER(SoVolumeRenderDetail);

public:
    struct ProfileVoxel {
        SbVec3s voxel;      // voxel position (x, y, z)
        SbVec3f object;     // the voxel's centre in object space
        unsigned int value; // 0..255, as the transfer function sees it
    };

    static void initClass();
    SoVolumeRenderDetail();
    explicit SoVolumeRenderDetail(std::vector<ProfileVoxel> profile);
    ~SoVolumeRenderDetail() override;

    SoDetail* copy() const override;

    // The number of voxels along the ray.
    int getProfileDataPos() const { return int(m_profile.size()); }
    // The value of profile voxel index (0 nearest the eye) and its object-space centre; its voxel
    // position too when wantVoxelPosition is set. An index outside the profile gives 0 and leaves
    // both outputs untouched.
    unsigned int getProfileValue(int index, SbVec3s& voxelPosition, SbVec3f& objectPosition,
                                 SbBool wantVoxelPosition = TRUE) const;

private:
    std::vector<ProfileVoxel> m_profile;
};
