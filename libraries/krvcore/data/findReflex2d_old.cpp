/*
 * Grows regions of pixels that pass a value or gradient threshold and reduces each one to a 2D
 * peak or a 3D reflection. Reflex2dSearchCore does the growing; the methods here supply the
 * callbacks that test a pixel, add it to the region and close the region. Those callbacks share
 * one set of running sums in the object, cleared before a search and again after each region, so
 * two searches on one object must not overlap. The drift estimate uses the same sums and leaves
 * one vector per pair of consecutive images, which only the later 3D lift reads, so it has to run
 * before the 3D search it is meant to correct. The static functions work without an object.
 */
#include "krvcore/data/findReflex2d_old.h"

#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/mrcH.h"

namespace {

// This search has always turned degrees into radians with 3.14159, not the full pi; its 3D
// positions keep that scale.
constexpr double kPi = 3.14159;

// Drift vectors this long or longer are taken for mismatched peaks, not for drift.
constexpr float kLongestDrift = 15.0f;

}  // namespace

findReflex2d_old::findReflex2d_old(TyxMRCData* data, KRVLogger* logger)
    : images(std::make_unique<Reflex2dSearchCore::SliceImages>(data, "findReflex2d_old")), data(data)
{
    if (logger)
        this->logger = logger;
    // When the images could not be opened the sizes stay 0 and the searches return early on the
    // same isOpen() test.
    if (images->isOpen()) {
        sliceCount = images->count();
        imageSize = images->imageSize();
        voxelCount = images->voxelCount();
        height = images->height();
        width = images->width();
    }
}

findReflex2d_old::~findReflex2d_old() = default;

// ---- Shared with FindReflections2D

Reflex2dVector* findReflex2d_old::findReflex2dIntensNew(TyxMRCData* data, double threshold)
{
    return Reflex2dSearchCore::findByIntensity(data, threshold, "findReflex2d_old::findReflex2dIntensNew");
}

Reflex2dVector* findReflex2d_old::findReflex2dGradientNew(TyxMRCData* data, double threshold)
{
    return Reflex2dSearchCore::findByGradient(data, threshold, "findReflex2d_old::findReflex2dGradientNew");
}

Reflex2dVector* findReflex2d_old::find2dReflex(TyxMRCData* data, bool byIntensity, int threshold)
{
    return byIntensity ? findReflex2dIntensNew(data, threshold) : findReflex2dGradientNew(data, threshold);
}

ReflexVector* findReflex2d_old::findReflex(TyxMRCData* data, bool byIntensity, int threshold)
{
    // The 2D peaks are only an intermediate result: they are freed on return, after the lift has
    // built its own list.
    std::unique_ptr<Reflex2dVector> peaks(find2dReflex(data, byIntensity, threshold));
    if (!peaks)
        return nullptr;
    return peaks->getReflexVector(data);
}

void findReflex2d_old::binReflexVector(ReflexVector* list)
{
    Reflex2dSearchCore::binReflexVector(list);
}

double findReflex2d_old::getAnglebyCell(TyxMRCData*, double* v, double b, double c)
{
    return Reflex2dSearchCore::getAnglebyCell(v, b, c);
}

double findReflex2d_old::gradient(int index, int slice, int width, int height,
                                  TyxImageListStorageSliced<short>* images)
{
    return Reflex2dSearchCore::gradient(index, slice, width, height, images);
}

void findReflex2d_old::addCoord2dnew(int index, double value, double* sums, int width)
{
    Reflex2dSearchCore::addCoord2dnew(index, value, sums, width);
}

void findReflex2d_old::finish2dnew(Reflex2dVector* list, int slice, double* sums)
{
    Reflex2dSearchCore::finish2dnew(list, slice, sums);
}

// ---- Searches of the object

double findReflex2d_old::gradient(int p, int slice)
{
    return gradient(p, slice, width, height, images->view());
}

bool findReflex2d_old::passesIntensity(int slice, int p) const
{
    // The bound itself passes: with boundIntens 100 a pixel of 100 belongs to a region and one of
    // 99 does not.
    return images->value(slice, p) >= boundIntens;
}

bool findReflex2d_old::passesGradient(int slice, int p)
{
    return gradient(p, slice) >= double(boundGrad);
}

Reflex2dVector* findReflex2d_old::find2dReflex(bool byIntensity, int threshold)
{
    // Both bounds stay set after the call, so a later 3D search on this object uses them too
    // unless they are set again.
    boundIntens = threshold;
    boundGrad = threshold;
    return byIntensity ? findReflex2dIntens() : findReflex2dGradient();
}

// Regions stay within one image, because a 2D peak belongs to a single image: the closing callback
// receives that image's index and stores it with the peak. The list is held by a unique_ptr until
// the end, so an exception during the search frees it.
Reflex2dVector* findReflex2d_old::search2d(bool byIntensity)
{
    if (!images->isOpen())
        return nullptr;
    auto list = std::make_unique<Reflex2dVector>();
    resetSums();
    Reflex2dSearchCore::growAllRegions(
        *images, false,
        [&](int s, int q) { return byIntensity ? passesIntensity(s, q) : passesGradient(s, q); },
        [&](int s, int q) { addCoord2dsimple(q, images->value(s, q)); },
        [&](int s) { finish2dsimple(list.get(), s); });
    return list.release();
}

Reflex2dVector* findReflex2d_old::findReflex2dIntens()
{
    return search2d(true);
}

Reflex2dVector* findReflex2d_old::findReflex2dGradient()
{
    return search2d(false);
}

// With crossImages set, a region may span several images, so each pixel is lifted with the tilt of
// its own image before it enters the sums. The bounds used are those last set on the object;
// caller only names the search in the report of skipped regions.
ReflexVector* findReflex2d_old::search3d(bool byIntensity, bool crossImages, const char* caller)
{
    if (!images->isOpen())
        return nullptr;
    auto list = std::make_unique<ReflexVector>();
    resetSums();
    std::int64_t skipped = 0;
    Reflex2dSearchCore::growAllRegions(
        *images, crossImages,
        [&](int s, int q) { return byIntensity ? passesIntensity(s, q) : passesGradient(s, q); },
        [&](int s, int q) { addCoord(s, q, images->value(s, q)); },
        [&](int) {
            // One pixel that could not be lifted discards the whole region, since the sums then
            // cover only part of it. They must be cleared here because finish(), which otherwise
            // does so, is not called; without that the flag would also discard every following
            // region.
            if (regionWithoutTiltAngle) {
                ++skipped;
                resetSums();
            } else {
                finish(list.get());
            }
        });
    Reflex2dSearchCore::reportSkippedWithoutTiltAngle(caller, skipped);
    return list.release();
}

ReflexVector* findReflex2d_old::findReflexIntensNew()
{
    return search3d(true, false, "findReflex2d_old::findReflexIntensNew");
}

ReflexVector* findReflex2d_old::findReflexIntens()
{
    return search3d(true, true, "findReflex2d_old::findReflexIntens");
}

ReflexVector* findReflex2d_old::findReflexgradientNew()
{
    return search3d(false, false, "findReflex2d_old::findReflexgradientNew");
}

ReflexVector* findReflex2d_old::findReflexgradient()
{
    return search3d(false, true, "findReflex2d_old::findReflexgradient");
}

ReflexVector* findReflex2d_old::findAllReflex(bool byIntensity)
{
    return byIntensity ? findReflexIntensNew() : findReflexgradient();
}

int findReflex2d_old::searchDefaultIntens()
{
    if (!images->isOpen())
        return 0;
    std::int64_t sum = 0;
    std::int64_t pixels = 0;
    for (int s = 0; s < sliceCount; s += 10) {
        const short* image = images->image(s);
        for (int p = 0; p < imageSize; ++p)
            sum += image[p];
        pixels += imageSize;
    }
    // The integer division comes first and drops the fraction: a sum of 1290 over 100 pixels gives
    // 12 and then 480, not 516.
    return int(sum / pixels * 40);
}

// ---- Lift of one pixel

double findReflex2d_old::tiltInRadians(int slice) const
{
    return double(data->header.a_tilt[slice]) * kPi / 180.0;
}

// Pixels are numbered row by row. With width 100 and height 80, pixel 250 lies in column 50 and
// row 2, so u = 0 and v = -38 before any drift. The drift between images slice - 1 and slice is
// entry slice - 1, so the first image is never shifted; the size test covers an empty or shorter
// list.
void findReflex2d_old::liftOffsets(int slice, int p, double& u, double& v) const
{
    u = double(p % width - width / 2);
    v = double(p / width - height / 2);
    if (useShift && slice >= 1 && std::size_t(slice - 1) < shifts.size()) {
        u += shifts[std::size_t(slice - 1)].x;
        v += shifts[std::size_t(slice - 1)].y;
    }
}

// The tilt turns the offset u about the z axis: at 60 degrees u = 10 gives x of about 5 here and y
// of about 8.66 in gety(), while z does not depend on the angle.
double findReflex2d_old::getx(int slice, int p)
{
    double u, v;
    liftOffsets(slice, p, u, v);
    return u * std::cos(tiltInRadians(slice));
}

double findReflex2d_old::gety(int slice, int p)
{
    double u, v;
    liftOffsets(slice, p, u, v);
    return u * std::sin(tiltInRadians(slice));
}

double findReflex2d_old::getz(int slice, int p)
{
    double u, v;
    liftOffsets(slice, p, u, v);
    return v;
}

// ---- Region sums

double findReflex2d_old::divisor() const
{
    return sumValue == 0.0 ? 1.0 : sumValue;
}

void findReflex2d_old::resetSums()
{
    sumValue = sumX = sumY = sumZ = 0.0;
    regionWithoutTiltAngle = false;
}

void findReflex2d_old::addCoord(int slice, int p, int value)
{
    // This test must come before the lift, which reads the header's tilt table at the slice index.
    // The flag stays set until resetSums(), so later pixels of the region cannot cancel it.
    if (slice < 0 || slice >= MRC_SLICE_LIMIT) {
        regionWithoutTiltAngle = true;
        return;
    }
    sumValue += value;
    sumX += getx(slice, p) * value;
    sumY += gety(slice, p) * value;
    sumZ += getz(slice, p) * value;
}

void findReflex2d_old::finish(ReflexVector* list)
{
    // A value sum of 0 divides as 1.0, which keeps the position finite. The intensity is set only
    // for a positive sum; a negative one still serves as the divisor of the mean.
    const double d = divisor();
    auto reflex = std::make_unique<Reflex>(sumX / d, sumY / d, sumZ / d);
    if (d > 0.0)
        reflex->setIntensity(d);
    // Ownership is given up only after the pointer is in the list, so a push_back that throws does
    // not leak the reflection.
    list->push_back(reflex.get());
    reflex.release();
    resetSums();
}

// Positions are counted from the first pixel of the image, not from its centre, and neither tilt
// nor drift enters them.
void findReflex2d_old::addCoord2dsimple(int p, double value)
{
    sumValue += value;
    sumX += (p % width) * value;
    sumY += (p / width) * value;
}

void findReflex2d_old::finish2dsimple(Reflex2dVector* list, int slice)
{
    // The order x, y, value is what finish2dnew() receives. It works on this copy, so the members
    // are cleared separately afterwards.
    double sums[3] = {sumX, sumY, sumValue};
    finish2dnew(list, slice, sums);
    resetSums();
}

void findReflex2d_old::addCoord2d(int p, int weight)
{
    // The weight enters only the divisor, not the positions. With weight 1, sumValue is the pixel
    // count and the quotient is the plain mean: columns 4, 5 and 9 give 18 / 3 = 6.
    sumX += p % width;
    sumY += p / width;
    sumValue += weight;
}

void findReflex2d_old::finish2d(TyxPoint2DFloat* centre)
{
    const double d = divisor();
    centre->x = float(sumX / d);
    centre->y = float(sumY / d);
    resetSums();
}

void findReflex2d_old::finish2d(std::vector<double>* xs, std::vector<double>* ys)
{
    const double d = divisor();
    xs->push_back(sumX / d);
    ys->push_back(sumY / d);
    resetSums();
}

// ---- Drift estimation

int findReflex2d_old::findReflexsize(int p, int slice, bool* visited, int threshold, int& maxValue)
{
    std::deque<std::pair<int, int>> queue;
    int count = 0;
    maxValue = 0;
    // The flags here are indexed by pixel alone and so cover one image, unlike those of
    // findReflex(), which cover the whole volume. A pixel must exceed the threshold to join, and
    // maxValue stays 0 for a region without a positive value.
    visited[p] = true;
    Reflex2dSearchCore::fillRegion(
        *images, slice, p, false, queue,
        [&](int s, int q) {
            if (visited[q] || images->value(s, q) <= threshold)
                return false;
            visited[q] = true;
            return true;
        },
        [&](int s, int q) {
            ++count;
            if (images->value(s, q) > maxValue)
                maxValue = images->value(s, q);
        });
    return count;
}

TyxPoint2DFloat findReflex2d_old::findReflex(int p, int slice, bool* visited, int threshold)
{
    std::deque<std::pair<int, int>> queue;
    const bool hasNextImage = slice + 1 < sliceCount;
    resetSums();
    visited[images->flagIndex(slice, p)] = true;
    Reflex2dSearchCore::fillRegion(
        *images, slice, p, false, queue,
        [&](int s, int q) {
            bool& flag = visited[images->flagIndex(s, q)];
            if (flag || images->value(s, q) < threshold)
                return false;
            flag = true;
            return true;
        },
        [&](int s, int q) {
            // The centre is the plain mean of the pixel positions: the drift is a difference of
            // two such centres, and unit weights keep it defined whatever the pixel values.
            addCoord2d(q, 1);
            // The first pixel of the region that also reaches the threshold in the next image
            // becomes the starting point there. Once set, nextSliceHit blocks further records, and
            // hasNextImage keeps the read inside the volume.
            if (!nextSliceHit && hasNextImage && images->value(s + 1, q) >= threshold) {
                nextSliceHit = true;
                nextSlicePixel = q;
            }
        });
    TyxPoint2DFloat centre;
    finish2d(&centre);
    return centre;
}

bool findReflex2d_old::find(int p, int slice, bool* visited, int threshold, TyxPoint2DFloat& drift)
{
    TyxPoint2DFloat a = findReflex(p, slice, visited, threshold);
    // The tilt step between the first two images; a cosine of exactly 0 divides as 1.0.
    double step = std::cos((double(data->header.a_tilt[1]) - double(data->header.a_tilt[0])) * kPi / 180.0);
    if (step == 0.0)
        step = 1.0;
    a.x = float(a.x / step);
    a.y = float(a.y / step);
    // Without a pixel that passes in both images there is no counterpart to measure against, so
    // the region yields no drift.
    if (!nextSliceHit)
        return false;
    const TyxPoint2DFloat b = findReflex(nextSlicePixel, slice + 1, visited, threshold);
    // Cleared only after the second region has grown: while it is set, that region cannot record a
    // start in the image after it. Left set, it would make the next peak reuse this old starting
    // pixel.
    nextSliceHit = false;
    drift = a - b;
    return true;
}

void findReflex2d_old::findshift(int slice, bool* visited, int threshold)
{
    // The previous step marked pixels of this image while matching its own peaks. Without clearing
    // them, those peaks would be passed over as starting points here.
    for (int p = 0; p < imageSize; ++p)
        visited[images->flagIndex(slice, p)] = false;
    std::vector<TyxPoint2DFloat> collected;
    for (int p = 0; p < imageSize; ++p) {
        if (visited[images->flagIndex(slice, p)] || images->value(slice, p) < threshold)
            continue;
        TyxPoint2DFloat drift;
        if (find(p, slice, visited, threshold, drift) && drift.length() < kLongestDrift)
            collected.push_back(drift);
    }
    addShiftVector(&collected);
}

// Exactly one vector is stored per call, a zero one when no peak could be matched. Leaving it out
// would move the later entries to the wrong image, since liftOffsets() finds them by position.
void findReflex2d_old::addShiftVector(std::vector<TyxPoint2DFloat>* collected)
{
    TyxPoint2DFloat mean(0.0f, 0.0f);
    if (!collected->empty()) {
        for (const TyxPoint2DFloat& d : *collected)
            mean += d;
        mean /= float(collected->size());
    }
    shifts.push_back(mean);
}

void findReflex2d_old::setshift(double threshold)
{
    if (!images->isOpen() || std::isnan(threshold))
        return;
    // Clamped first, because converting a double outside the int range is undefined. Inside the
    // range the fraction is dropped, so 99.7 searches with 99.
    const int bound = threshold >= double(INT_MAX) ? INT_MAX
                      : threshold <= double(INT_MIN) ? INT_MIN
                                                     : int(threshold);
    shifts.clear();
    std::unique_ptr<bool[]> visited(new bool[std::size_t(voxelCount)]());
    // Pairs are taken in ascending order, so N images give N - 1 vectors; a single image gives
    // none and leaves useShift as it was.
    for (int s = 0; s + 1 < sliceCount; ++s)
        findshift(s, visited.get(), bound);
    if (!shifts.empty())
        useShift = true;
}
