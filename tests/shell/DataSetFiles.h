// Small MRC files for the shell's tests, written with the program's own writer.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/mrcH.h"
#include "support/LatticeTiltSeries.h"

// A data set of width x height x depth voxels whose value encodes its place, so that a read-back
// shows any voxel out of place.
inline std::unique_ptr<TyxMRCData> makeDataSet(int width, int height, int depth)
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(unsigned(width), unsigned(height), unsigned(depth)));
    if (!data)
        throw std::runtime_error("makeDataSet: no data set");
    data->header = mrcH{};
    data->header.nx = width;
    data->header.ny = height;
    data->header.nz = depth;
    data->header.mode = 1;
    for (int z = 0; z < depth; ++z) {
        short* slice = data->GetChunkPointer(unsigned(z));
        for (int i = 0; i < width * height; ++i)
            slice[i] = short((i * 7 + z * 131) % 2000 - 300);
    }
    return data;
}

// A tilt series from -20 to +20 degrees with an extended-header record per image.
inline std::unique_ptr<TyxMRCData> makeTiltSeriesFile(int width, int height, int depth, float pixelSize)
{
    std::unique_ptr<TyxMRCData> data = makeDataSet(width, height, depth);
    data->header.type = mrcH::TILT_SERIES;
    data->header.next = 152 * depth;
    for (int z = 0; z < depth && z < MRC_SLICE_LIMIT; ++z) {
        data->header.a_tilt[z] = depth > 1 ? -20.0f + 40.0f * float(z) / float(depth - 1) : 5.0f;
        data->header.pixelsize[z] = pixelSize;
        data->header.magnification[z] = 0.5f;
        data->header.highTension[z] = 200000.0f;
    }
    data->header.xlen = float(width);
    data->header.ylen = float(height);
    data->header.zlen = float(depth);
    return data;
}

// A volume without extended header whose cell length along x gives the pixel size xlen / nx.
inline std::unique_ptr<TyxMRCData> makeVolumeFile(int width, int height, int depth, float cellLengthX)
{
    std::unique_ptr<TyxMRCData> data = makeDataSet(width, height, depth);
    data->header.type = mrcH::MRCVOLUME;
    data->header.xlen = cellLengthX;
    data->header.ylen = float(height);
    data->header.zlen = float(depth);
    return data;
}

inline std::string writeDataSet(TyxMRCData& data, const std::string& fileName)
{
    TyxMRCFileHandler writer;
    if (!writer.writeMRCFile(&data, fileName))
        throw std::runtime_error("cannot write " + fileName);
    return fileName;
}

// A lattice tilt series of 61 patterns as the camera writes it: with the extended header that
// carries the tilt angles, the tilt axis and a pixel size for every pattern.
inline std::string writeCameraSeries(const std::string& fileName, int size, std::uint32_t seed, float pixelSize)
{
    const LatticeTiltSeries spec = measuredAcquisition(size, 61, 2.0f, seed);
    std::unique_ptr<TyxMRCData> series = spec.make();
    series->header.next = 152 * spec.tilts;
    for (int t = 0; t < spec.tilts; ++t)
        series->header.pixelsize[t] = pixelSize;
    return writeDataSet(*series, fileName);
}
