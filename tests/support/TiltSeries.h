// Small synthetic tilt series for the reflection-search tests: zero images with chosen pixels and tilt angles.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/mrcH.h"

// A series of `tilts.size()` images of width x height zero pixels, with a zero header except the
// sizes and the tilt angles of the first 300 images.
inline std::unique_ptr<TyxMRCData> makeTiltSeries(int width, int height, const std::vector<float>& tilts)
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(unsigned(width), unsigned(height), unsigned(tilts.size())));
    if (!data)
        throw std::runtime_error("makeTiltSeries: no data set");
    data->header = mrcH{};
    data->header.type = mrcH::TILT_SERIES;
    data->header.nx = width;
    data->header.ny = height;
    data->header.nz = int(tilts.size());
    for (std::size_t s = 0; s < tilts.size(); ++s) {
        if (s < std::size_t(MRC_SLICE_LIMIT))
            data->header.a_tilt[s] = tilts[s];
        short* image = data->GetChunkPointer(unsigned(s));
        for (int p = 0; p < width * height; ++p)
            image[p] = 0;
    }
    return data;
}

// Pixel (column, row) of image `slice`.
inline void setPixel(TyxMRCData& data, int slice, int column, int row, short value)
{
    data.GetChunkPointer(unsigned(slice))[row * int(data.GetDimSize(0)) + column] = value;
}

// Every voxel of a data set, chunk after chunk: for a tilt series or volume the order of its file.
inline std::vector<short> storedVoxels(const TyxMRCData& data)
{
    std::vector<short> all;
    for (unsigned c = 0; c < data.GetChunkCount(); ++c)
        all.insert(all.end(), data.GetChunkPointer(c), data.GetChunkPointer(c) + data.GetChunkSize());
    return all;
}
