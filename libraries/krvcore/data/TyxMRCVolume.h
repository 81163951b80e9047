// A float volume read from or written to an MRC file, with the header it carries.
#pragma once

#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxVolumeData.h"

// Voxel (x, y, z) lies at index (z * height + y) * width + x. The header starts all zero; the MRC
// reader and the test generator fill it.
class KRV_EXPORT TyxMRCVolume : public TyxVolumeData {
public:
    TyxMRCVolume(const int& width, const int& height, const int& depth) : TyxVolumeData(width, height, depth) {}
    TyxMRCVolume(const int& width, const int& height, const int& depth, const float* scale, const float* vector)
        : TyxVolumeData(width, height, depth, scale, vector)
    {
    }

    // The lines of the data set's header print, on standard output.
    void print_MRCHeader();

    mrcH header{};
};
