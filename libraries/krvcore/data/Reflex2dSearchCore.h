// Region growing in the tilt images of a series: the one implementation behind both 2D searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"

class Reflex;
class Reflex2d;
class Reflex2dVector;
class ReflexVector;
class TyxMRCData;
struct mrcH;

namespace Reflex2dSearchCore {

// The images of a data set, one chunk per tilt image, read in place. Within an image pixel
// p = row * width + column; the pixel index is an int, so an image of more than INT_MAX pixels
// is refused.
class KRV_EXPORT SliceImages {
public:
    // Logs an error that names `caller` and stays closed when the data set is null, not
    // three-dimensional, too large for int pixel indices, or not stored one chunk per image.
    SliceImages(TyxMRCData* data, const char* caller);
    SliceImages(const SliceImages&) = delete;
    SliceImages& operator=(const SliceImages&) = delete;

    bool isOpen() const { return m_open; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int count() const { return m_count; }
    int imageSize() const { return m_imageSize; }
    std::int64_t voxelCount() const { return std::int64_t(m_imageSize) * m_count; }
    const short* image(int slice) const { return m_buffers[std::size_t(slice)]; }
    short value(int slice, int p) const { return m_buffers[std::size_t(slice)][p]; }
    std::size_t flagIndex(int slice, int p) const { return std::size_t(slice) * std::size_t(m_imageSize) + std::size_t(p); }
    TyxImageListStorageSliced<short>* view() { return &m_view; }

private:
    std::vector<short*> m_buffers;
    TyxImageListStorageSliced<short> m_view;
    bool m_open = false;
    int m_width = 0;
    int m_height = 0;
    int m_count = 0;
    int m_imageSize = 0;
};

// Width and height (dims[0], dims[1]) of a data set for the lifts; false, with an error that names
// `caller`, when it is null or has fewer than two dimensions or sizes beyond int.
KRV_EXPORT bool imageSizeOf(const TyxMRCData* data, const char* caller, int& width, int& height);

// The tilt angle of a slice; false when the header holds no per-slice values for it.
KRV_EXPORT bool tiltAngleOfSlice(const mrcH& header, int slice, double& degrees);
// One error for the reflections a lift had to skip for want of a tilt angle; nothing for none.
KRV_EXPORT void reportSkippedWithoutTiltAngle(const char* caller, std::int64_t skipped);

// A new list of lift (record, tilt angle of its slice, width, height) for every record in list order,
// null results left out. Records whose slice has no tilt angle in the header are skipped and
// counted in one error. Null, with an error, when the data set gives no image size.
KRV_EXPORT ReflexVector* liftEach(const Reflex2dVector& list, TyxMRCData* data, const char* caller,
                                  const std::function<Reflex*(const Reflex2d&, double, int, int)>& lift);

// Largest absolute difference between the pixel and those of its eight neighbours that lie inside
// the image; 0.0 when there is none.
KRV_EXPORT double gradient(int index, int slice, int width, int height, TyxImageListStorageSliced<short>* images);
// sums[0] += column * value, sums[1] += row * value, sums[2] += value.
KRV_EXPORT void addCoord2dnew(int index, double value, double* sums, int width);
// Appends the value-weighted centre (a zero sum divides as 1.0) and resets the sums.
KRV_EXPORT void finish2dnew(Reflex2dVector* list, int slice, double* sums);

// Breadth-first fill of one region from a seed the caller has already marked. `admit (s, q)`
// decides whether a neighbour joins and marks it; `take (s, q)` sees every region pixel once, in
// queue order. Neighbours are tried up, down, left, right and, when crossing images, the same pixel
// in the next and in the previous image.
template <typename Admit, typename Take>
void fillRegion(const SliceImages& images, int slice, int seed, bool crossImages,
                std::deque<std::pair<int, int>>& queue, Admit&& admit, Take&& take)
{
    const int w = images.width();
    const int size = images.imageSize();
    const int last = images.count() - 1;
    queue.clear();
    queue.emplace_back(slice, seed);
    auto tryNeighbour = [&](int s, int q) {
        if (admit(s, q))
            queue.emplace_back(s, q);
    };
    while (!queue.empty()) {
        const auto [s, q] = queue.front();
        queue.pop_front();
        take(s, q);
        const int column = q % w;
        if (q >= w)
            tryNeighbour(s, q - w);
        if (q < size - w)
            tryNeighbour(s, q + w);
        if (column > 0)
            tryNeighbour(s, q - 1);
        if (column < w - 1)
            tryNeighbour(s, q + 1);
        if (crossImages) {
            if (s < last)
                tryNeighbour(s + 1, q);
            if (s > 0)
                tryNeighbour(s - 1, q);
        }
    }
}

// Every region of the series: seeds in slice order, row by row; a seed that passes starts a fill
// whose pixels go to `take`, and `finish (seed slice)` closes the region. A pixel belongs to one
// region at most.
template <typename Pass, typename Take, typename Finish>
void growAllRegions(const SliceImages& images, bool crossImages, Pass&& pass, Take&& take, Finish&& finish)
{
    std::vector<unsigned char> visited(std::size_t(images.voxelCount()), 0);
    std::deque<std::pair<int, int>> queue;
    auto admit = [&](int s, int q) {
        unsigned char& flag = visited[images.flagIndex(s, q)];
        if (flag || !pass(s, q))
            return false;
        flag = 1;
        return true;
    };
    for (int s = 0; s < images.count(); ++s) {
        for (int p = 0; p < images.imageSize(); ++p) {
            if (!admit(s, p))
                continue;
            fillRegion(images, s, p, crossImages, queue, admit, take);
            finish(s);
        }
    }
}

// The region search of the current 2D search: value >= threshold, or gradient >= threshold.
// Null when the data set cannot be searched image by image (an error is logged).
KRV_EXPORT Reflex2dVector* findByIntensity(TyxMRCData* data, double threshold, const char* caller);
KRV_EXPORT Reflex2dVector* findByGradient(TyxMRCData* data, double threshold, const char* caller);

// bin (1) of every reflection in list order; a null list or element is passed over.
KRV_EXPORT void binReflexVector(ReflexVector* list);
// The angle (radians) the cell relation gives for v[0], v[2], b and c; NaN for a null v.
KRV_EXPORT double getAnglebyCell(const double* v, double b, double c);

}  // namespace Reflex2dSearchCore
