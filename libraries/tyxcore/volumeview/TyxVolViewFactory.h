// Makes 8-bit display views of float volumes by rescaling a value window linearly to 0..255.
#pragma once

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxVolumeData.h"
#include "tyxcore/volumeview/TyxVolumeView.h"

// Every map returns a new view that the caller owns.
class TYX_EXPORT TyxVolViewFactory {
public:
    TyxVolViewFactory() = default;
    TyxVolViewFactory(const TyxVolViewFactory&) = default;
    TyxVolViewFactory& operator=(const TyxVolViewFactory&) = default;
    virtual ~TyxVolViewFactory();

    // The window from the data's minimum up to the value below which the histogram holds more than
    // `percent` per cent of the voxels (the upper edge of that bin), or up to the rounded maximum when
    // no bin reaches it.
    virtual TyxVolumeView* map(const TyxVolumeData& data, int percent) const;
    // The window of the data's minimum and maximum.
    virtual TyxVolumeView* map(const TyxVolumeData& data) const;
    // lo maps to 0 and hi to 255, linearly in between and clamped outside. A window without width
    // (lo = hi) and voxels that are not numbers map to the new minimum.
    virtual TyxVolumeView* map(const TyxVolumeData& data, float lo, float hi) const;

protected:
    // The views' voxels are made as plain bytes; only the factories construct views.
    static TyxVolumeView* makeView(const unsigned char* data, const std::int64_t* histogram, int width, int height,
                                   int depth);
    // "old Range (lo - hi) to new range (min - max)", as every map reports its window.
    static void reportRange(const char* who, double lo, double hi, double newMinimum, double newMaximum);

    float m_newMinimum = 0.0f;
    float m_newMaximum = 255.0f;
};
