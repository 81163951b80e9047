// Makes 8-bit display views of data sets by rescaling their 16-bit voxels to 0..255.
#pragma once

#include <array>
#include <cstdint>

#include "krvcore/data/TyxMRCVolumeView.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/volumeview/TyxVolViewFactory.h"

class TyxMRCData;

// The view holds the data set's chunks one after the other (for a series or volume, slice after
// slice), with the sizes of dimensions 0, 1 and 2 as width, height and depth.
class KRV_EXPORT TyxVolViewFromTyxArrayFactory : public TyxVolViewFactory {
public:
    TyxVolViewFromTyxArrayFactory() = default;
    TyxVolViewFromTyxArrayFactory(const TyxVolViewFromTyxArrayFactory&) = default;
    TyxVolViewFromTyxArrayFactory& operator=(const TyxVolViewFromTyxArrayFactory&) = default;
    ~TyxVolViewFromTyxArrayFactory() override;

    using TyxVolViewFactory::map;
    // The window of the data set's histogram; without one, 0..32000 after a warning.
    virtual TyxMRCVolumeView* map(const TyxMRCData& data) const;
    // lo, hi and the new range are taken as 16-bit integers; lo maps to 0, hi to 255, linearly in
    // between and clamped outside. A window without width maps every voxel to the new minimum.
    virtual TyxMRCVolumeView* map(const TyxMRCData& data, float lo, float hi) const;

private:
    // The byte of every 16-bit value (indexed by its bits), worked out once per value instead of
    // once per voxel.
    static std::array<std::uint8_t, 65536> byteTable(double lo, double hi, double newMinimum, double newMaximum);
};
