// The MRC header record: the 1024-byte file header, the per-slice extended-header values, kind and pixel size.
#pragma once

#include <cstdint>

constexpr int MRC_UNUSED_BLOCK1 = 30;
constexpr int MRC_UNUSED_BLOCK2 = 28;
// Per-slice values are held for slices 0 to MRC_SLICE_LIMIT - 1 only.
constexpr int MRC_SLICE_LIMIT = 300;

// A plain record: copied as a whole (every derived data set starts from its source's header).
// Value-initialise it (`mrcH h{}` or `new mrcH()`) to get every field zero.
struct mrcH {
    enum MRCType : std::int32_t { UNKOWN = 0, TILT_SERIES = 1, MRCVOLUME = 2, UNINITIALISED = 3 };

    MRCType type;
    float m_pixelsize;

    std::int32_t nx, ny, nz;
    std::int32_t mode;
    std::int32_t nxstart, nystart, nzstart;
    std::int32_t mx, my, mz;
    float xlen, ylen, zlen;
    float alpha, beta, gamma;
    std::int32_t mapc, mapr, maps;
    float amin, amax, amean;
    std::int16_t ispg;
    std::int16_t nsymbt;
    std::int32_t next;
    std::int16_t creatid;
    char unused1[MRC_UNUSED_BLOCK1];
    std::int16_t nint;
    std::int16_t nreal;
    char unused2[MRC_UNUSED_BLOCK2];
    std::int16_t idtype, lens, nd1, nd2, vd1, vd2;
    float tiltangles[6];
    std::int16_t binning;
    float cellBaseVectors[9];
    float xorgin, yorgin, zorgin;
    char cmap[4];
    char stamp[4];
    float rms;
    std::int32_t nlabl;
    char labl[800];

    float a_tilt[MRC_SLICE_LIMIT];
    float b_tilt[MRC_SLICE_LIMIT];
    float x_stage[MRC_SLICE_LIMIT];
    float y_stage[MRC_SLICE_LIMIT];
    float z_stage[MRC_SLICE_LIMIT];
    float reserved_1[MRC_SLICE_LIMIT];
    float reserved_2[MRC_SLICE_LIMIT];
    float defocus[MRC_SLICE_LIMIT];
    float exp_time[MRC_SLICE_LIMIT];
    float mean_int[MRC_SLICE_LIMIT];
    float tiltaxis[MRC_SLICE_LIMIT];
    float pixelsize[MRC_SLICE_LIMIT];
    float magnification[MRC_SLICE_LIMIT];
    float microscopeType[MRC_SLICE_LIMIT];
    float gunType[MRC_SLICE_LIMIT];
    float lensType[MRC_SLICE_LIMIT];
    float dNumber[MRC_SLICE_LIMIT];
    float highTension[MRC_SLICE_LIMIT];
    float diffLens[MRC_SLICE_LIMIT];
};
