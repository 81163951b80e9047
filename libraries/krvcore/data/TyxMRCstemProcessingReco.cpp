// Reconstruction of a reciprocal-space volume from a centred tilt series whose tilt axis runs along y.
#include "krvcore/data/TyxMRCstemProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// The geometry is computed in single precision throughout, so that voxels on the edge between two
// slices or two pixels fall where they always have.
constexpr float kPi = 3.14159265358979323846f;
constexpr short kNoData = -10;
constexpr unsigned int kHistogramBins = 256;

// A voxel column (layer k, image column x) that takes its data from slices lower and lower + 1,
// pixels inIndex and outIndex of every row.
struct SourcedColumn {
    unsigned int layer;
    unsigned int x;
    int lower;
    int inIndex;
    int outIndex;
};

// Lowest and highest value, starting from 32767 and 0 as the log of the reconstruction always has.
struct ValueRange {
    int minimum = 32767;
    int maximum = 0;
    void take(int low, int high)
    {
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
    }
};

// Compared by value in blocks of fixed length, which the compiler turns into vector instructions
// (std::minmax_element, which finds positions, does not vectorise).
ValueRange rangeOf(const TyxMRCData& data)
{
    constexpr std::size_t kBlock = 256;
    ValueRange range;
    for (unsigned int c = 0; c < data.GetChunkCount(); ++c) {
        const short* chunk = data.GetChunkPointer(c);
        const std::size_t n = data.GetChunkSize();
        std::size_t p = 0;
        for (; p + kBlock <= n; p += kBlock) {
            const short* block = chunk + p;
            short low = block[0], high = block[0];
            for (std::size_t k = 0; k < kBlock; ++k) {
                low = block[k] < low ? block[k] : low;
                high = block[k] > high ? block[k] : high;
            }
            range.take(low, high);
        }
        for (; p < n; ++p)
            range.take(chunk[p], chunk[p]);
    }
    return range;
}

// image[y * nx + x] -> columns[x * ny + y], in square blocks so that both sides stay in cache.
void transposeImage(const short* image, std::size_t nx, std::size_t ny, short* columns)
{
    constexpr std::size_t kBlock = 32;
    for (std::size_t y0 = 0; y0 < ny; y0 += kBlock) {
        const std::size_t y1 = std::min(ny, y0 + kBlock);
        for (std::size_t x0 = 0; x0 < nx; x0 += kBlock) {
            const std::size_t x1 = std::min(nx, x0 + kBlock);
            for (std::size_t x = x0; x < x1; ++x)
                for (std::size_t y = y0; y < y1; ++y)
                    columns[x * ny + y] = image[y * nx + x];
        }
    }
}

// The mean of four pixels per row, truncated toward zero like the integer division it is; negative
// means are stored as 0 (the clean-up of the reconstruction), the range sees them as they were.
void averageColumn(const short* a, const short* b, const short* c, const short* d, std::size_t n, short* out,
                   ValueRange& range)
{
    int low = range.minimum;
    int high = range.maximum;
    for (std::size_t y = 0; y < n; ++y) {
        const int mean = (int(a[y]) + int(b[y]) + int(c[y]) + int(d[y])) / 4;
        low = std::min(low, mean);
        high = std::max(high, mean);
        out[y] = static_cast<short>(std::max(mean, 0));
    }
    range.minimum = low;
    range.maximum = high;
}

// Two slices of the series at a time, each transposed so that an image column is contiguous.
class TransposedSlicePair {
public:
    TransposedSlicePair(const TyxMRCData& series, std::size_t nx, std::size_t ny)
        : m_series(series), m_nx(nx), m_ny(ny)
    {
        for (auto& buffer : m_buffers)
            buffer.resize(nx * ny);
    }

    // Makes slices lower and lower + 1 available; returns them in that order.
    void hold(int lower, const short*& low, const short*& high)
    {
        low = slice(lower, lower + 1);
        high = slice(lower + 1, lower);
    }

private:
    const short* slice(int wanted, int keep)
    {
        for (int i = 0; i < 2; ++i)
            if (m_held[i] == wanted)
                return m_buffers[i].data();
        const int i = m_held[0] == keep ? 1 : 0;
        transposeImage(m_series.GetChunkPointer(unsigned(wanted)), m_nx, m_ny, m_buffers[i].data());
        m_held[i] = wanted;
        return m_buffers[i].data();
    }

    const TyxMRCData& m_series;
    std::size_t m_nx;
    std::size_t m_ny;
    std::vector<short> m_buffers[2];
    int m_held[2] = {-1, -1};
};

}  // namespace

bool TyxMRCstemProcessing::getLowerAndUpperTiltSliceNr(float angle, const TyxMRCData* series, int* lower,
                                                       int* upper)
{
    const float* tilt = series->header.a_tilt;
    const int nz = series->header.nz;
    if (tilt[0] > angle) {
        *lower = -1;
        *upper = 0;
    } else if (tilt[nz - 1] < angle) {
        *lower = nz;
        *upper = -1;
    } else {
        // An angle that is not a number stops at i = 0 (no slice pair); a tilt that is not a number
        // is never the first at or above an angle.
        int i = 0;
        if (!std::isnan(angle))
            while (i < nz - 1 && !(tilt[i] >= angle))
                ++i;
        *lower = i - 1;
        *upper = i;
    }
    return true;
}

bool TyxMRCstemProcessing::getInnerAndOuterPixelIndex(float angle, const TyxMRCData* series, int distance,
                                                      int* inner, int* outer)
{
    const int half = int(series->GetDimSize(0) / 2);
    const float f = std::floor(float(std::abs(distance)) / std::cos(std::fabs(angle)));
    // f >= 0 also keeps a cosine that rounds below zero at 90 degrees from making a negative index.
    if (f >= 0.0f && float(half) >= f + 1.0f) {
        *inner = int(f);
        *outer = int(f + 1.0f);
    } else {
        *inner = half;
        *outer = -1;
    }
    return true;
}

TyxMRCData* TyxMRCstemProcessing::recoByAngle(TyxMRCData* series, double pixelSize, int debugLevel, bool quiet)
{
    return reconstruct(series, pixelSize, debugLevel, quiet, true);
}

TyxMRCData* TyxMRCstemProcessing::recoByAngleWithoutSummary(TyxMRCData* series, double pixelSize, int debugLevel,
                                                           bool quiet)
{
    return reconstruct(series, pixelSize, debugLevel, quiet, false);
}

TyxMRCData* TyxMRCstemProcessing::reconstruct(TyxMRCData* series, double pixelSize, int debugLevel, bool quiet,
                                              bool summarise)
{
    KRVLogger& log = *m_logger;
    const auto debug = [&log](const std::string& text) { log.log(text, KRV::Debug, KRV::Information); };
    const auto loop = [&log](const std::string& text) { log.log(text, KRV::Debug, KRV::LoopControl); };
    const auto refuse = [&log](const std::string& text) -> TyxMRCData* {
        log.log("ERROR: TyxMRCstemProcessing::recoByAngle: " + text, KRV::Error, KRV::Information);
        return nullptr;
    };

    const char* const rule = " ---------------------------------------------------- ";
    debug(joinText(rule, '\n', " ----  reco MRC file : tilt series to 3d-volume ----- ", '\n', rule, '\n'));

    // The tilt angles come from the header, which holds them for MRC_SLICE_LIMIT slices.
    if (series == nullptr)
        return refuse("no tilt series given.");
    if (series->GetDimCount() != 3)
        return refuse("the data set is no series of images.");
    const int nz = series->header.nz;
    if (nz <= 0)
        return refuse("the tilt series has no slices.");
    // Every voxel takes its data from the two slices whose tilts bracket it: one slice brackets nothing
    // and would give a volume of zeros.
    if (nz == 1)
        return refuse("a tilt series of one slice spans no tilt range; at least two slices are needed.");
    if (nz > MRC_SLICE_LIMIT)
        return refuse(joinText("tilt angles are known for ", MRC_SLICE_LIMIT, " slices only, the series has ", nz,
                               "."));
    const unsigned int nx = series->GetDimSize(0);
    const unsigned int ny = series->GetDimSize(1);
    if (series->GetDimSize(2) != unsigned(nz))
        return refuse(joinText("the header counts ", nz, " slices, the data ", series->GetDimSize(2), "."));

    const float* tilt = series->header.a_tilt;
    debug(joinText(" input tilts from ", tilt[0], " to  ", tilt[nz - 1]));
    if (!std::isfinite(tilt[0]) || !std::isfinite(tilt[nz - 1]))
        return refuse("the first or the last tilt angle is not a finite number.");

    const float maxTilt = std::max(std::fabs(tilt[0]), std::fabs(tilt[nz - 1]));
    const float maxTiltRad = maxTilt / 180.0f * kPi;
    debug(joinText(" max_tilt ", maxTilt, '\n', " max_tilt_rad ", maxTiltRad));
    const auto nzv = static_cast<unsigned int>(std::ceil(std::fabs(std::sin(maxTiltRad) * float(nx))));
    debug(joinText(" volsize_z ", nzv));
    if (nzv == 0)
        return refuse(joinText("the tilts from ", tilt[0], " to ", tilt[nz - 1],
                               " degrees give the volume no depth; it would have no layer."));
    if (std::uint64_t(nx) * ny * nzv > TyxMRCData::kMaxElementCount)
        return refuse(joinText("a volume of ", nx, " x ", ny, " x ", nzv, " voxels is more than ",
                               TyxMRCData::kMaxElementCount, " voxels and cannot be held."));

    setSteps(int(nzv) + 10, " ");
    debug(joinText(" new Volsize: ", nx, " ", ny, " ", nzv));

    std::unique_ptr<TyxMRCData> volume;
    try {
        volume.reset(TyxMRCData::Create3D(nx, ny, nzv));
    } catch (const std::bad_alloc&) {
        log.log("ERROR: Could not allocate enough memory for TyxMRCData", KRV::Warning, KRV::Information);
        throw;
    }
    if (!volume)
        throw std::bad_alloc();

    mrcH& header = volume->header;
    header = series->header;
    header.type = mrcH::MRCVOLUME;
    header.nz = std::int32_t(nzv);
    header.mz = std::int32_t(nzv);
    header.next = 0;

    float ps = 0.0f;
    if (pixelSize != 0.0) {
        ps = float(pixelSize);
        if (!quiet)
            log.log("Fine calibration used.", KRV::Normal, KRV::Information);
    } else {
        ps = series->header.pixelsize[0];
        if (!quiet)
            log.log("No fine calibration useable.", KRV::Warning, KRV::Information);
    }
    header.xlen = ps * float(nx);
    header.ylen = float(ny) * ps;
    header.zlen = float(nzv) * ps;
    header.m_pixelsize = ps;
    // The text is Latin-1, as the log files have always been.
    debug(joinText(" Neue Volumengr\xF6\xDF", "e in Angstr\xF6", "m ", header.xlen, " ", header.ylen, " ",
                   header.zlen));

    // The tilt axis lies in column nx/2, where the centring put the direct beam and about which the
    // rotation turned the patterns. Taken half a pixel beside it ((nx - 1)/2 for even widths), the
    // two halves of the volume would stand a pixel apart and every lattice that spans both be bent.
    const float cx = float(nx / 2);
    const float cz = float(int(nzv) - 1) * 0.5f;
    debug(joinText("center ", cx, " , ", cz, " , ", cz));
    debug("Volume layer processing: ");

    // Each layer is reported once, in order, as the passes go, so that the window is served all
    // along: pass 1 takes about half the time and the first half of the layers' steps, pass 2 the
    // rest in proportion to its columns.
    unsigned int layersReported = 0;
    const auto reportLayersUpTo = [&](unsigned int layers) {
        for (; layersReported < layers; ++layersReported)
            updateStep(int(layersReported));
    };
    const unsigned int firstPassLayers = nzv / 2;

    // Pass 1, layer by layer: where every voxel column takes its data from. Columns without data are
    // settled here; the others are sorted by their slice pair for pass 2.
    const std::size_t columnLength = ny;
    std::vector<SourcedColumn> sourced;
    bool anyWithoutData = false;
    const bool traceVoxels = debugLevel > 2;
    for (unsigned int k = 0; k < nzv; ++k) {
        loop(numberToString<unsigned int>(k));
        short* layer = volume->GetChunkPointer(k);
        for (unsigned int x = 0; x < nx; ++x) {
            const float dx = float(x) - cx;
            const float dz = float(k) - cz;
            const float angle = std::atan(dz / dx);
            const float degrees = angle * 180.0f / kPi;
            int lower = 0, upper = 0, inner = 0, outer = 0;
            getLowerAndUpperTiltSliceNr(degrees, series, &lower, &upper);
            getInnerAndOuterPixelIndex(angle, series, int(dx), &inner, &outer);
            // The centre column (dx = 0) has no side of the axis to take pixels from.
            const bool paired = lower != -1 && upper != -1 && inner != -1 && outer != -1 && dx != 0.0f;
            int inIndex = -1, outIndex = -1;
            if (paired) {
                const float side = dx > 0.0f ? 1.0f : -1.0f;
                inIndex = int(cx + side * float(inner));
                outIndex = int(cx + side * float(outer));
            }
            // For even widths the last pixel pair on the right of the axis would end one past the row.
            const bool valid = paired && outIndex < int(nx);
            if (valid) {
                sourced.push_back({k, x, lower, inIndex, outIndex});
            } else {
                std::fill_n(layer + std::size_t(x) * columnLength, columnLength, short(0));
                anyWithoutData = true;
            }
            if (traceVoxels) {
                loop(joinText(" Pix ", x, ": "));
                loop(joinText("x", dx, " y", dz, " ", degrees, " : "));
                loop(joinText("low ", lower, " high  ", upper));
                loop(joinText(" in ", inner, " out ", outer));
                loop(joinText(" n_j ", inIndex, " ", outIndex));
                loop(joinText(" : ", valid ? 1 : 0));
                if (valid) {
                    const short* low = series->GetChunkPointer(unsigned(lower));
                    const short* high = series->GetChunkPointer(unsigned(upper));
                    for (unsigned int y = 0; y < ny; ++y) {
                        const std::size_t row = std::size_t(y) * nx;
                        loop(joinText("   values ", low[row + inIndex], " ", low[row + outIndex], " ",
                                      high[row + inIndex], " ", high[row + outIndex], '\n'));
                    }
                }
            }
        }
        reportLayersUpTo(unsigned(std::uint64_t(k + 1) * firstPassLayers / nzv));
    }

    // Pass 2, slice pair by slice pair: every pair is transposed once, so that each voxel column is the
    // mean of four contiguous pixel columns. Progress counts the rest of the layers, in proportion.
    std::vector<std::size_t> firstOfPair(std::size_t(nz) + 1, 0);
    for (const SourcedColumn& c : sourced)
        ++firstOfPair[std::size_t(c.lower) + 1];
    for (std::size_t i = 1; i < firstOfPair.size(); ++i)
        firstOfPair[i] += firstOfPair[i - 1];
    std::vector<SourcedColumn> byPair(sourced.size());
    {
        std::vector<std::size_t> next(firstOfPair.begin(), firstOfPair.end() - 1);
        for (const SourcedColumn& c : sourced)
            byPair[next[std::size_t(c.lower)]++] = c;
    }
    sourced.clear();
    sourced.shrink_to_fit();

    ValueRange output;
    if (anyWithoutData)
        output.take(kNoData, kNoData);
    TransposedSlicePair pair(*series, nx, ny);
    for (int lower = 0; lower + 1 < nz; ++lower) {
        const std::size_t begin = firstOfPair[std::size_t(lower)];
        const std::size_t end = firstOfPair[std::size_t(lower) + 1];
        if (begin == end)
            continue;
        const short* low = nullptr;
        const short* high = nullptr;
        pair.hold(lower, low, high);
        for (std::size_t i = begin; i < end; ++i) {
            const SourcedColumn& c = byPair[i];
            const std::size_t in = std::size_t(c.inIndex) * columnLength;
            const std::size_t out = std::size_t(c.outIndex) * columnLength;
            averageColumn(low + in, low + out, high + in, high + out, columnLength,
                          volume->GetChunkPointer(c.layer) + std::size_t(c.x) * columnLength, output);
        }
        reportLayersUpTo(firstPassLayers + unsigned(std::uint64_t(end) * (nzv - firstPassLayers) / byPair.size()));
    }
    reportLayersUpTo(nzv);

    const auto logRanges = [&](const ValueRange& input, const ValueRange& result) {
        debug("check for min max values  ... ");
        debug(joinText("input (mrc_stack) MinValue ", input.minimum, " MaxValue ", input.maximum, '\n',
                       "output (mrcVol)   MinValue ", result.minimum, " MaxValue ", result.maximum));
    };
    const ValueRange input = rangeOf(*series);
    logRanges(input, output);
    // Pass 2 has already stored every negative mean, and every column without data, as 0.
    debug("negative Werte immer auf null setzen ... ");
    if (debugLevel > 0)
        logRanges(input, rangeOf(*volume));

    if (summarise) {
        debug(" Create histogram on data ... ");
        try {
            // One count of every voxel value serves the histogram and the header's statistics.
            TyxValueTable<short> occurrences;
            volume->forEachRun([&occurrences](const short* run, std::uint64_t length) { occurrences.add(run, length); });
            volume->m_vostHist = new TyxHistogram<short>(volume.get(), kHistogramBins, std::vector<short>());
            volume->m_vostHist->Update(occurrences);
            setHeaderStatistics(volume->header, occurrences);
        } catch (const std::bad_alloc&) {
            log.log("Could not allocate enough memory for TyxHistogram<short>(mrcVolume)", KRV::Warning,
                    KRV::Information);
            throw;
        }
        debug(" ... done.");
    }
    updateStep(int(nzv) + 10);
    return volume.release();
}
