// The 8-bit display view of a data set of 16-bit voxels.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "tyxcore/TyxExport.h"
#include "tyxcore/volumeview/TyxVolumeView.h"

// Adds no state of its own; both constructors hand everything to TyxVolumeView.
class KRV_EXPORT TyxMRCVolumeView : public TyxVolumeView {
public:
    TyxMRCVolumeView(const unsigned char* data, const std::int64_t* histogram, const int& width, const int& height,
                     const int& depth)
        : TyxVolumeView(data, histogram, width, height, depth)
    {
    }
    // Taking the unique_ptr by value makes callers give up the buffer, with std::move or a
    // temporary; histogram is still passed as a plain pointer.
    TyxMRCVolumeView(std::unique_ptr<unsigned char[]> data, const std::int64_t* histogram, const int& width,
                     const int& height, const int& depth)
        : TyxVolumeView(std::move(data), histogram, width, height, depth)
    {
    }
};
