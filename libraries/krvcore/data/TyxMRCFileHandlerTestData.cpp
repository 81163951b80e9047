// Synthetic test data without a file: a small tilt series with a few bright points, as a data set
// and as a float volume.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "krvcore/data/TyxHistogram.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const char* const kTitle = " --------------------  create dummy MRC file --------------- ";

// The value of column x, row y of slice z; later rules overwrite earlier ones.
short testPatternValue(int x, int y, int z, int nx, int ny)
{
    short value = 0;
    if (y == ny / 2 && x == nx / 2)
        value = 256;  // the centre of every slice
    if (y == ny / 4 && x == nx / 4)
        value = 150;  // a fixed point
    if (z % 2 == 1 && y == (3 * ny) / 4 && x == nx / 4)
        value = 150;  // a point in odd slices only
    if (y == (3 * ny) / 4 - z && x == (3 * nx) / 4)
        value = 200;  // a point that moves up one row per slice
    return value;
}

}  // namespace

mrcH* TyxMRCFileHandler::createDummyMRCTiltHeader()
{
    auto* h = new mrcH();  // every byte zero
    h->type = mrcH::UNINITIALISED;
    h->nx = 64;
    h->ny = 64;
    h->nz = 21;
    h->mode = 1;
    h->mx = 64;
    h->my = 64;
    h->mz = 20;
    h->xlen = 64.0f;
    h->ylen = 64.0f;
    h->zlen = 20.0f;
    h->alpha = h->beta = h->gamma = 90.0f;
    h->mapc = 1;
    h->mapr = 2;
    h->maps = 3;
    h->amin = 0.0f;
    h->amax = 256.0f;
    h->amean = 10.0f;
    h->next = 1;
    h->binning = 1;
    for (float& component : h->cellBaseVectors)
        component = 1.0f;
    h->nlabl = 1;
    for (int i = 0; i < h->nz; ++i)
        h->a_tilt[i] = float(60 * i / h->nz) - 30.0f;
    h->type = mrcH::TILT_SERIES;
    return h;
}

TyxMRCData* TyxMRCFileHandler::createTestDummyMRCFile()
{
    log(kTitle, KRV::Debug);
    const std::unique_ptr<mrcH> header(createDummyMRCTiltHeader());
    const int nx = header->nx, ny = header->ny, nz = header->nz;
    std::unique_ptr<TyxMRCData> data;
    try {
        data.reset(TyxMRCData::Create3D(unsigned(nx), unsigned(ny), unsigned(nz)));
    } catch (const std::bad_alloc&) {
        log("Could not allocate enough memory for new TyxMRCData", KRV::Warning);
        throw;
    } catch (...) {
        log("ERROR: A unspecified exception occurred!", KRV::Warning);
        return nullptr;
    }
    if (!data)
        throw std::bad_alloc();
    data->header = *header;
    data->print_MRCHeader();

    // Each image row after row in its own chunk: element y * nx + x of chunk z is column x of row y.
    setSteps(nz, " ");
    for (int z = 0; z < nz; ++z) {
        updateStep(z);
        short* image = data->GetChunkPointer(unsigned(z));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                image[y * nx + x] = testPatternValue(x, y, z, nx, ny);
    }
    log(joinText(" Volume: Min value: ", data->GetMinValue({}), "  max value: ", data->GetMaxValue({})), KRV::Debug);
    log(" Create histogram on data ... ", KRV::Debug);
    try {
        data->m_vostHist = new TyxHistogram<short>(data.get(), 256, std::vector<short>());
        data->m_vostHist->Update();
    } catch (const std::bad_alloc&) {
        log("Could not allocate enough memory for new TyxHistogram<short>(mrcVolume)", KRV::Warning);
        throw;
    }
    updateStep(nz);
    return data.release();
}

TyxMRCVolume* TyxMRCFileHandler::createTestDummyMRCFile_asVolumeData(int verbosity)
{
    if (verbosity >= 1)
        std::cout << kTitle << std::endl;
    const std::unique_ptr<mrcH> header(createDummyMRCTiltHeader());
    const int nx = header->nx, ny = header->ny, nz = header->nz;
    const float scale = 1.0f;
    const float vector[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<TyxMRCVolume> volume(createVolume(*header, scale, vector, verbosity));
    if (!volume)
        return nullptr;

    float minimum = 100000.0f;
    float maximum = 0.0f;
    float* voxels = volume->getData();
    setSteps(nz, " ");
    for (int z = 0; z < nz; ++z) {
        updateStep(z);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const float v = testPatternValue(x, y, z, nx, ny);
                voxels[(std::size_t(z) * ny + y) * nx + x] = v;
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
            }
    }
    volume->setMinimum(minimum);
    volume->setMaximum(maximum);
    volume->computeHistogram();
    updateStep(nz);
    return volume.release();
}
