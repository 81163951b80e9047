// Operations that turn a tilt series into a new one: background removal, smoothing, centring, rotation, halving.
#pragma once

#include <cstdint>
#include <string>

#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class KRVLogger;
class TyxMRCData;

// Every operation leaves its input untouched and returns a new data set that the caller owns (or
// null, see each operation): its header is a copy of the input's except where an operation says,
// and its density fields (amin, amax, amean, rms) are those of its own voxels. Slice i of a series
// is one chunk: an image of ny rows of nx values, row after row. Progress goes to the registered
// observer; no operation polls for cancellation. Memory exhaustion is logged and passed on as
// std::bad_alloc.
class KRV_EXPORT TyxMRCstemProcessing : public TyxProgressObservable {
public:
    TyxMRCstemProcessing();
    ~TyxMRCstemProcessing();
    TyxMRCstemProcessing(const TyxMRCstemProcessing&) = delete;
    TyxMRCstemProcessing& operator=(const TyxMRCstemProcessing&) = delete;

    // Each image minus its morphological opening (30 × 30 ellipse) minus its minimum.
    TyxMRCData* step1_BackgroundSubstraction(TyxMRCData* series, bool unused);
    // 9 × 9 Gaussian; the result is written without the extended header (next = 0).
    TyxMRCData* smooth(TyxMRCData* series, bool unused);
    // There is no hot-spot criterion: the result is an unchanged copy of the input.
    TyxMRCData* HotSpotFilterImageStack(TyxMRCData* series);
    // Half width and height by one 5 × 5 Gaussian pyramid step (odd sizes halve downward).
    TyxMRCData* DownsampleImageStack(TyxMRCData* series, bool unused, int factorUnused);
    // Half width and height by 2 × 2 sums clamped to 0..32767; null for odd sizes.
    TyxMRCData* RebinImageStack(TyxMRCData* series, bool unused, int factorUnused);
    // Returns its argument; does nothing.
    TyxMRCData* RefinementTiltAxis(TyxMRCData* series, bool unused);
    // Returns null; does nothing.
    TyxMRCData* reco_oldMatlab(TyxMRCData* series);

    // Moves the pattern centre (the direct beam) of every image to (nx/2, ny/2) by a circular
    // roll. The centre found in one image is the reference for the next, so a spot that is
    // brighter than the beam but far from it does not capture the search.
    TyxMRCData* step2_CenterShift(TyxMRCData* series, bool unused);
    // Rotates every image by angle degrees (counter-clockwise as displayed) about (nx/2, ny/2).
    TyxMRCData* step3_Rotation2TiltAxis(TyxMRCData* series, bool unused, double angle, int unusedMode);

    // A reciprocal-space volume from a centred series whose tilt axis runs along y through column
    // nx/2 (the centring's and the rotation's centre) and whose tilt angles rise. Layer k holds, at x * ny + y of its chunk, the voxel of image
    // column x and row y. pixelSize 0.0 takes the pixel size of slice 0 from the header. Null (with an
    // error) for a series without slices or of one slice, with more slices than the header has tilt
    // angles for, with tilts that are no finite numbers or that give the volume no depth (largest tilt
    // 0), or whose volume has more voxels than can be held. The header's density fields are those of
    // the volume's own voxels.
    TyxMRCData* recoByAngle(TyxMRCData* series, double pixelSize, int debugLevel, bool quiet);
    // recoByAngle without the summary of the volume's values (its histogram, which stays null), for
    // callers that only search the volume and drop it: each trial of the tilt-axis search.
    TyxMRCData* recoByAngleWithoutSummary(TyxMRCData* series, double pixelSize, int debugLevel, bool quiet);

private:
    // The reconstruction of both; `summarise` adds the histogram of the volume's values and the header's statistics.
    TyxMRCData* reconstruct(TyxMRCData* series, double pixelSize, int debugLevel, bool quiet, bool summarise);
    // The slices whose tilts bracket the angle (degrees); -1 marks a side without slice.
    bool getLowerAndUpperTiltSliceNr(float angle, const TyxMRCData* series, int* lower, int* upper);
    // The pixel distances from the axis that enclose |distance| / cos(angle); outer -1 beyond the image.
    bool getInnerAndOuterPixelIndex(float angle, const TyxMRCData* series, int distance, int* inner, int* outer);

    // How an operation answers when its result cannot be created.
    enum class OnCreateFailure { Throw, ReturnNull };

    // The per-image pipeline: a result of the input's size whose image i is the input's image i
    // after imageStep(image, rows, columns, slice) has worked on it in place.
    template <typename ImageStep>
    TyxMRCData* processEachImage(TyxMRCData* series, const char* operation, const char* title,
                                 OnCreateFailure onCreateFailure, ImageStep imageStep);
    // Half width and height, by a pyramid step or by 2 × 2 sums.
    TyxMRCData* halveSeries(TyxMRCData* series, const char* operation, const char* title, bool rebin);

    KRVLogger* m_logger;
};
