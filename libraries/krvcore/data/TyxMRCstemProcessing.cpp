// Pre-processing of tilt series: the per-image pipeline and the operations built on it.
#include "krvcore/data/TyxMRCstemProcessing.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <locale>
#include <memory>
#include <new>
#include <sstream>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

const char* const kRule = " ---------------------------------------------------- ";
const char* const kCreateFailed = "ERROR: Could not allocate enough memory for TyxMRCData";
const char* const kCreateNewFailed = "Could not allocate enough memory for new TyxMRCData";

using DataSetPtr = std::unique_ptr<TyxMRCData>;

// The structuring element of the background removal; its anchor (15, 15) needs at least 16.
constexpr int kBackgroundElementSize = 30;
constexpr int kSmoothingMethodGaussian = 0;
constexpr int kSmoothingSize = 9;

struct SeriesSize {
    unsigned int nx = 0, ny = 0, nz = 0;
};

// The operations read every slice as one chunk of nx·ny values and hand its sizes to OpenCV as
// int; anything else is refused here instead of being read out of bounds.
bool checkSeries(KRVLogger& logger, const TyxMRCData* series, const char* operation, SeriesSize& size)
{
    const char* problem = nullptr;
    if (series == nullptr) {
        problem = "no data set";
    } else if (series->GetDimCount() < 3 || series->GetChunkCount() == 0) {
        problem = "the data set is no series of images";
    } else {
        size.nx = series->GetDimSize(0);
        size.ny = series->GetDimSize(1);
        size.nz = series->GetDimSize(2);
        const std::uint64_t imageSize = std::uint64_t(size.nx) * size.ny;
        if (size.nx == 0 || size.ny == 0 || size.nz == 0)
            problem = "the data set has no image";
        else if (size.nx > unsigned(INT_MAX) || size.ny > unsigned(INT_MAX) || size.nz > unsigned(INT_MAX))
            problem = "the images are too large";
        else if (series->GetChunkCount() != size.nz || series->GetChunkSize() != imageSize)
            problem = "the data set does not hold one image per chunk";
    }
    if (problem == nullptr)
        return true;
    logger.log(joinText("ERROR: TyxMRCstemProcessing::", operation, ": ", problem), KRV::Error, KRV::Information);
    return false;
}

void logTitle(KRVLogger& logger, const char* title)
{
    logger.log(joinText(kRule, '\n', title, '\n', kRule, '\n'), KRV::Debug, KRV::Information);
}

// Null from Create3D is passed on as std::bad_alloc; an exception while creating is logged and
// either passed on or (returnNull) turned into a null result.
TyxMRCData* createResult(KRVLogger& logger, unsigned int nx, unsigned int ny, unsigned int nz, bool returnNull,
                         const char* failureText, KRV::MessageType failureType)
{
    TyxMRCData* created = nullptr;
    try {
        created = TyxMRCData::Create3D(nx, ny, nz);
    } catch (...) {
        logger.log(failureText, failureType, KRV::Information);
        if (returnNull)
            return nullptr;
        throw;
    }
    if (created == nullptr)
        throw std::bad_alloc();
    return created;
}

void startResultHeader(mrcH& header, const mrcH& source, unsigned int nz)
{
    header = source;
    header.type = mrcH::TILT_SERIES;
    header.nz = std::int32_t(nz);
    header.mz = std::int32_t(nz);
}

// Both halving operations: twice the pixel size and binning, half the image sizes. Only the
// slices the header has room for carry per-slice values.
void halveHeader(mrcH& header, unsigned int nz)
{
    header.m_pixelsize = float(header.m_pixelsize * 2.0);
    const unsigned int heldSlices = std::min(nz, unsigned(MRC_SLICE_LIMIT));
    for (unsigned int i = 0; i < heldSlices; ++i)
        header.pixelsize[i] = float(header.pixelsize[i] * 2.0);
    header.nx /= 2;
    header.ny /= 2;
    header.mx /= 2;
    header.my /= 2;
    header.binning = std::int16_t(header.binning * 2);
}

}  // namespace

TyxMRCstemProcessing::TyxMRCstemProcessing() : m_logger(KRVLogger::getInstance())
{
    m_logger->log(">> constructor TyxMRCstemProcessing", KRV::Debug, KRV::ObjectControl);
    m_logger->log("<< constructor TyxMRCstemProcessing", KRV::Debug, KRV::ObjectControl);
}

TyxMRCstemProcessing::~TyxMRCstemProcessing()
{
    m_logger->log(">> destructor TyxMRCstemProcessing", KRV::Debug, KRV::ObjectControl);
    m_logger->log("<< destructor TyxMRCstemProcessing", KRV::Debug, KRV::ObjectControl);
}

template <typename ImageStep>
TyxMRCData* TyxMRCstemProcessing::processEachImage(TyxMRCData* series, const char* operation, const char* title,
                                                   OnCreateFailure onCreateFailure, ImageStep imageStep)
{
    SeriesSize size;
    if (!checkSeries(*m_logger, series, operation, size))
        return nullptr;
    const unsigned int nx = size.nx, ny = size.ny, nz = size.nz;

    logTitle(*m_logger, title);
    m_logger->log(joinText(" slices ", nz), KRV::Debug, KRV::Information);
    setSteps(int(nz), " ");
    m_logger->log(joinText(" new Volsize: ", nx, " ", ny, " ", nz), KRV::Debug, KRV::Information);

    DataSetPtr result(createResult(*m_logger, nx, ny, nz, onCreateFailure == OnCreateFailure::ReturnNull, kCreateFailed, KRV::Warning));
    if (!result)
        return nullptr;
    startResultHeader(result->header, series->header, nz);
    // The images change, not their tilts or pixel sizes: the records beyond the header's slices go
    // with the slices as the header's own values do.
    result->recordsBeyondLimit = series->recordsBeyondLimit;

    m_logger->log(" Slice ", KRV::Debug, KRV::LoopControl);
    const std::size_t imageSize = std::size_t(nx) * ny;
    for (unsigned int i = 0; i < nz; ++i) {
        m_logger->log(numberToString<unsigned int>(i), KRV::Debug, KRV::LoopControl);
        // The result's own image is the work buffer: one image in flight, nothing extra allocated.
        const short* source = series->GetChunkPointer(i);
        short* image = result->GetChunkPointer(i);
        std::copy(source, source + imageSize, image);
        imageStep(image, int(ny), int(nx), i);
        updateStep(int(i));
    }
    setHeaderStatistics(*result);
    updateStep(int(nz));
    return result.release();
}

TyxMRCData* TyxMRCstemProcessing::step1_BackgroundSubstraction(TyxMRCData* series, bool /*unused*/)
{
    return processEachImage(series, "step1_BackgroundSubstraction",
                            " ----       step1_BackgroundSubstraction        ----- ", OnCreateFailure::Throw,
                            [](short* image, int rows, int columns, unsigned int) {
                                TyxOpenCV::MorphologicOpen(image, rows, columns, kBackgroundElementSize);
                            });
}

TyxMRCData* TyxMRCstemProcessing::smooth(TyxMRCData* series, bool /*unused*/)
{
    return processEachImage(series, "smooth", " ----       smooth        ----- ", OnCreateFailure::Throw,
                            [](short* image, int rows, int columns, unsigned int) {
                                TyxOpenCV::Smooth(image, rows, columns, kSmoothingMethodGaussian, kSmoothingSize);
                            });
}

TyxMRCData* TyxMRCstemProcessing::step2_CenterShift(TyxMRCData* series, bool /*unused*/)
{
    int centerX = 0, centerY = 0, shiftX = 0, shiftY = 0;
    return processEachImage(
        series, "step2_CenterShift", " ----          step2_CenterShift                ----- ",
        OnCreateFailure::ReturnNull, [&](short* image, int rows, int columns, unsigned int slice) {
            // The beam is tracked from image to image, starting at the image centre.
            if (slice == 0) {
                centerX = columns / 2;
                centerY = rows / 2;
            }
            m_logger->log(joinText("Slice ", std::uint64_t(slice) + 1, " "), KRV::Normal, KRV::Information);
            TyxOpenCV::FindImageCenterAndShift(image, rows, columns, &centerX, &centerY, &shiftX, &shiftY);
            m_logger->log(joinText(" newCenter:", centerX, " ", centerY, " ", "shift: ", shiftX, " ", shiftY),
                          KRV::Normal, KRV::Information);
        });
}

TyxMRCData* TyxMRCstemProcessing::step3_Rotation2TiltAxis(TyxMRCData* series, bool /*unused*/, double angle,
                                                          int /*unusedMode*/)
{
    return processEachImage(series, "step3_Rotation2TiltAxis",
                            " ----       step3_Rotation2TiltAxis            ----- ", OnCreateFailure::Throw,
                            [angle](short* image, int rows, int columns, unsigned int) {
                                TyxOpenCV::RotateImageAroundCenter(image, rows, columns, angle);
                            });
}

TyxMRCData* TyxMRCstemProcessing::HotSpotFilterImageStack(TyxMRCData* series)
{
    SeriesSize size;
    if (!checkSeries(*m_logger, series, "HotSpotFilterImageStack", size))
        return nullptr;
    setSteps(int(size.nz), " ");
    DataSetPtr result(
        createResult(*m_logger, size.nx, size.ny, size.nz, false, kCreateNewFailed, KRV::Error));
    startResultHeader(result->header, series->header, size.nz);
    result->recordsBeyondLimit = series->recordsBeyondLimit;
    // No hot-spot criterion is defined: every image passes unchanged.
    const std::size_t imageSize = std::size_t(size.nx) * size.ny;
    for (unsigned int i = 0; i < size.nz; ++i) {
        const short* source = series->GetChunkPointer(i);
        std::copy(source, source + imageSize, result->GetChunkPointer(i));
        updateStep(int(i));
    }
    setHeaderStatistics(*result);
    updateStep(int(size.nz));
    return result.release();
}

TyxMRCData* TyxMRCstemProcessing::DownsampleImageStack(TyxMRCData* series, bool /*unused*/, int /*factorUnused*/)
{
    return halveSeries(series, "DownsampleImageStack", " ----          DownsampleImageStack             ----- ",
                       false);
}

TyxMRCData* TyxMRCstemProcessing::RebinImageStack(TyxMRCData* series, bool /*unused*/, int /*factorUnused*/)
{
    return halveSeries(series, "RebinImageStack", " ----          RebinImageStack                  ----- ", true);
}

TyxMRCData* TyxMRCstemProcessing::halveSeries(TyxMRCData* series, const char* operation, const char* title,
                                              bool rebin)
{
    SeriesSize size;
    if (!checkSeries(*m_logger, series, operation, size))
        return nullptr;
    const unsigned int nx = size.nx, ny = size.ny, nz = size.nz;
    const unsigned int nxNew = nx / 2, nyNew = ny / 2;
    // A result without pixels is no image; it is refused rather than reported as lack of memory.
    if (nxNew == 0 || nyNew == 0) {
        m_logger->log(joinText("ERROR: TyxMRCstemProcessing::", operation, ": images of ", nx, " x ", ny,
                               " pixels cannot be halved"),
                      KRV::Error, KRV::Information);
        return nullptr;
    }

    logTitle(*m_logger, title);
    m_logger->log(joinText(" cols ", nx, " rows ", ny, " slices ", nz, " cols_new  ", nxNew, " rows_new ", nyNew),
                  KRV::Debug, KRV::Information);
    m_logger->log(joinText(" slices ", nz, '\n'), KRV::Debug, KRV::Information);
    setSteps(int(nz), " ");
    m_logger->log(joinText(" new Volsize: ", nxNew, " ", nyNew, " ", nz, '\n'), KRV::Debug, KRV::Information);

    DataSetPtr result(createResult(*m_logger, nxNew, nyNew, nz, false, kCreateNewFailed, KRV::Error));
    startResultHeader(result->header, series->header, nz);
    // The pixel sizes double; those in the records beyond the header's slices are not interpreted, so
    // those records are not carried over (saving the result says which slices' values are missing).
    halveHeader(result->header, nz);

    const std::uint64_t sizeNew = std::uint64_t(nxNew) * nyNew, sizeOld = std::uint64_t(nx) * ny;
    m_logger->log(" Slice ", KRV::Debug, KRV::Information);
    m_logger->log(joinText(" size_new ", sizeNew, " size_old ", sizeOld), KRV::Debug, KRV::Information);

    for (unsigned int i = 0; i < nz; ++i) {
        m_logger->log(numberToString<unsigned int>(i), KRV::Debug, KRV::LoopControl);
        const short* source = series->GetChunkPointer(i);
        short* target = result->GetChunkPointer(i);
        if (!rebin) {
            TyxOpenCV::DownsampleImage(source, int(ny), int(nx), target);
        } else {
            // 2 × 2 blocks cover the image only when both sizes are even.
            if (nx % 2 != 0 || ny % 2 != 0) {
                m_logger->log("Unexpected error during binning. Index out of bounds", KRV::Error, KRV::Information);
                return nullptr;
            }
            for (std::size_t r = 0; r < ny; r += 2) {
                const short* upper = source + r * nx;
                const short* lower = upper + nx;
                for (std::size_t c = 0; c < nx; c += 2) {
                    const std::int32_t sum = std::int32_t(upper[c]) + upper[c + 1] + lower[c] + lower[c + 1];
                    *target++ = short(std::clamp<std::int32_t>(sum, 0, 32767));
                }
            }
        }
        updateStep(int(i));
    }
    setHeaderStatistics(*result);
    updateStep(int(nz));
    return result.release();
}

TyxMRCData* TyxMRCstemProcessing::RefinementTiltAxis(TyxMRCData* series, bool /*unused*/) { return series; }

TyxMRCData* TyxMRCstemProcessing::reco_oldMatlab(TyxMRCData* /*series*/) { return nullptr; }
