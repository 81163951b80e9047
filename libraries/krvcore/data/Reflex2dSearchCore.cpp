/*
 * Finds spots in the images of a tilt series by growing connected regions of pixels that pass a
 * threshold test, and records each region at its value-weighted centre. A search first opens the
 * data set as SliceImages, which refuses a layout that int pixel indices cannot address. The
 * region templates in the header then call back for the pixel test, the running sums and the
 * closing of a region. The records can afterwards go through liftEach, which hands each one, with
 * the tilt angle of its slice and the image size, to a function that builds a Reflex.
 */
#include "krvcore/data/Reflex2dSearchCore.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/mrcH.h"

namespace Reflex2dSearchCore {

namespace {

void logError(const char* caller, const std::string& reason)
{
    KRVLogger::getInstance()->log(std::string(caller) + ": " + reason, KRV::Error, KRV::Information);
}

// Why the data set cannot be searched image by image; empty when it can.
std::string unsearchable(TyxMRCData* data)
{
    if (!data)
        return "no data set";
    if (data->GetDimCount() != 3)
        return "the data set is not a three-dimensional tilt series";
    // These sizes are checked before the rest because the constructor narrows them to int, and a
    // width of 0 would become a divisor when a pixel index is split into row and column.
    for (unsigned int k = 0; k < 3; ++k) {
        if (data->GetDimSize(k) == 0 || data->GetDimSize(k) > unsigned(INT_MAX))
            return "the data set has a dimension of size 0 or beyond the int range";
    }
    // The product is formed in 64 bits because two sizes that each fit an int can exceed it
    // together: 46340 x 46340 = 2147395600 passes, while 46341 x 46341 = 2147488281 is refused.
    const std::int64_t pixels = std::int64_t(data->GetDimSize(0)) * data->GetDimSize(1);
    if (pixels > INT_MAX)
        return "an image of more than 2147483647 pixels cannot be searched";
    // With one chunk per image and a chunk size equal to the pixel count, chunk s can be read as
    // image s, and a pixel index below width * height stays inside it.
    if (data->GetStorageMethod() != SliceChunks || data->GetChunkCount() != data->GetDimSize(2)
        || std::int64_t(data->GetChunkSize()) != pixels)
        return "the data set is not stored one chunk per image";
    return {};
}

}  // namespace

// After a refusal the sizes stay 0 and no buffer is held, so callers must test isOpen() before
// they read a pixel.
SliceImages::SliceImages(TyxMRCData* data, const char* caller) : m_view(0, 0, 0, &m_buffers)
{
    const std::string reason = unsearchable(data);
    if (!reason.empty()) {
        logError(caller, reason);
        return;
    }
    m_width = int(data->GetDimSize(0));
    m_height = int(data->GetDimSize(1));
    m_count = int(data->GetDimSize(2));
    m_imageSize = m_width * m_height;
    m_buffers.reserve(std::size_t(m_count));
    for (int s = 0; s < m_count; ++s)
        m_buffers.push_back(data->GetChunkPointer(unsigned(s)));
    // The view can be built only now that the sizes are known and the buffer list is filled. It is
    // given the address of a member, so it must not be used after this object is gone.
    m_view = TyxImageListStorageSliced<short>(m_width, m_height, m_count, &m_buffers);
    m_open = true;
}

bool imageSizeOf(const TyxMRCData* data, const char* caller, int& width, int& height)
{
    // Two dimensions are enough here and a size of 0 passes, unlike in the search. On failure
    // width and height keep the values the caller gave them.
    if (!data || data->GetDimCount() < 2) {
        logError(caller, "no data set with an image size");
        return false;
    }
    if (data->GetDimSize(0) > unsigned(INT_MAX) || data->GetDimSize(1) > unsigned(INT_MAX)) {
        logError(caller, "the image size is beyond the int range");
        return false;
    }
    width = int(data->GetDimSize(0));
    height = int(data->GetDimSize(1));
    return true;
}

bool tiltAngleOfSlice(const mrcH& header, int slice, double& degrees)
{
    // The search puts no such limit on the number of images, so a record can name a slice for
    // which there is no angle to read.
    if (slice < 0 || slice >= MRC_SLICE_LIMIT)
        return false;
    degrees = header.a_tilt[slice];
    return true;
}

ReflexVector* liftEach(const Reflex2dVector& list, TyxMRCData* data, const char* caller,
                       const std::function<Reflex*(const Reflex2d&, double, int, int)>& lift)
{
    int width = 0;
    int height = 0;
    // This also turns away a null data set, which the loop below relies on when it reads
    // data->header.
    if (!imageSizeOf(data, caller, width, height))
        return nullptr;
    auto lifted = std::make_unique<ReflexVector>();
    lifted->reserve(list.size());  // so that no push_back below can throw and lose a reflection
    std::int64_t skipped = 0;
    for (const Reflex2d& record : list) {
        double degrees = 0.0;
        if (!tiltAngleOfSlice(data->header, record.slice, degrees)) {
            ++skipped;
            continue;
        }
        // A null from lift drops the record without counting it in skipped, so it does not show up
        // in the error.
        if (Reflex* reflex = lift(record, degrees, width, height))
            lifted->push_back(reflex);
    }
    reportSkippedWithoutTiltAngle(caller, skipped);
    return lifted.release();
}

void reportSkippedWithoutTiltAngle(const char* caller, std::int64_t skipped)
{
    if (skipped <= 0)
        return;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << skipped << " reflection(s) skipped: their slice has no tilt angle in the header (slices 0 to "
         << MRC_SLICE_LIMIT - 1 << " only)";
    logError(caller, text.str());
}

double gradient(int index, int slice, int width, int height, TyxImageListStorageSliced<short>* images)
{
    const short* image = images->getImage(slice);
    const double centre = image[index];
    const int column = index % width;
    const bool up = index >= width;
    // (height - 1) * width is the index of the first pixel in the last row. In an image 4 wide and
    // 3 high, index 3 is the top right corner: up and right are false, which leaves the neighbours
    // 2, 6 and 7.
    const bool down = index < (height - 1) * width;
    const bool left = column > 0;
    const bool right = column < width - 1;
    double largest = 0.0;
    auto consider = [&](bool inside, int neighbour) {
        if (!inside)
            return;
        const double difference = std::fabs(double(image[neighbour]) - centre);
        if (difference > largest)
            largest = difference;
    };
    consider(up && left, index - width - 1);
    consider(up, index - width);
    consider(up && right, index - width + 1);
    consider(left, index - 1);
    consider(right, index + 1);
    consider(down && left, index + width - 1);
    consider(down, index + width);
    consider(down && right, index + width + 1);
    return largest;
}

void addCoord2dnew(int index, double value, double* sums, int width)
{
    // With width 10, index 23 is column 3, row 2; a value of 4 then adds 12, 8 and 4 to the three
    // sums.
    const int column = index % width;
    const int row = index / width;
    sums[2] += value;
    sums[0] += column * value;
    sums[1] += row * value;
}

void finish2dnew(Reflex2dVector* list, int slice, double* sums)
{
    // Pixel values are signed, so a region can sum to zero; the replacement avoids the division by
    // zero and is also what the record receives as its last argument. In the ordinary case, values
    // 10 at column 4 and 30 at column 8 give 280 / 40 = 7.
    if (sums[2] == 0.0)
        sums[2] = 1.0;
    list->push_back(Reflex2d(sums[0] / sums[2], sums[1] / sums[2], slice, sums[2]));
    sums[0] = sums[1] = sums[2] = 0.0;
}

namespace {

template <typename Pass>
Reflex2dVector* searchRegions(SliceImages& images, Pass&& pass)
{
    auto list = std::make_unique<Reflex2dVector>();
    double sums[3] = {0.0, 0.0, 0.0};
    const int width = images.width();
    // Passing false keeps every region within one image, so the seed slice given to finish2dnew
    // holds for all its pixels. Both callbacks share sums, which works because one region is
    // finished, and the sums reset, before the next seed is tried.
    growAllRegions(
        images, false, pass, [&](int s, int q) { addCoord2dnew(q, images.value(s, q), sums, width); },
        [&](int s) { finish2dnew(list.get(), s, sums); });
    return list.release();
}

}  // namespace

Reflex2dVector* findByIntensity(TyxMRCData* data, double threshold, const char* caller)
{
    SliceImages images(data, caller);
    if (!images.isOpen())
        return nullptr;
    return searchRegions(images, [&](int s, int q) { return double(images.value(s, q)) >= threshold; });
}

Reflex2dVector* findByGradient(TyxMRCData* data, double threshold, const char* caller)
{
    SliceImages images(data, caller);
    if (!images.isOpen())
        return nullptr;
    const int width = images.width();
    const int height = images.height();
    TyxImageListStorageSliced<short>* view = images.view();
    // Pixels are admitted by their gradient but still weighted by their value. Inside an evenly
    // bright patch the gradient is 0.0, so a positive threshold admits only pixels near a change
    // in brightness, while a threshold of 0 or less makes each image a single region.
    return searchRegions(images, [&](int s, int q) { return gradient(q, s, width, height, view) >= threshold; });
}

void binReflexVector(ReflexVector* list)
{
    if (!list)
        return;
    for (Reflex* reflex : *list) {
        if (reflex)
            reflex->bin(1);
    }
}

double getAnglebyCell(const double* v, double b, double c)
{
    if (!v)
        return std::numeric_limits<double>::quiet_NaN();
    const double a0 = v[0];
    const double a2 = v[2];
    const double k = b * b + a0 * a0 + a2 * a2 - c * c;
    const double t = 2.0 * a2 * k / ((2.0 * a0) * (2.0 * a0) + (2.0 * a2) * (2.0 * a2));
    const double z = t + std::sqrt(t * t + (2.0 * a0) * (2.0 * a0) * b * b - k * k);
    const double x = std::sqrt(b * b - z * z);
    return std::acos(z / std::sqrt(x * x + z * z));
}

}  // namespace Reflex2dSearchCore
