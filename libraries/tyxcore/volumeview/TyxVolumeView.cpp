/*
 * Builds, deep-copies and frees a view's two heap arrays, the voxels and the histogram. The
 * copying constructors go through adopt, the one taking a unique_ptr keeps the buffer it is given,
 * and both rely on init for the histogram and dimensions. The voxel pointer is untyped, so m_type
 * must match the buffer whenever copy or cleanUp runs.
 */
#include "tyxcore/volumeview/TyxVolumeView.h"

#include "tyxcore/datamodel/tyxarray/TyxVolumeData.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace {
// The size counts voxels, not bytes: 24 voxels of a two-byte type copy 48 bytes. The caller owns
// the returned array.
template <typename Voxel>
Voxel* copyOf(const void* data, std::int64_t size)
{
    auto* buffer = new Voxel[static_cast<std::size_t>(size)];
    const auto* from = static_cast<const Voxel*>(data);
    std::copy(from, from + size, buffer);
    return buffer;
}
}  // namespace

template <typename Voxel>
void TyxVolumeView::adopt(const Voxel* data, DataType type, const std::int64_t* histogram, int width, int height,
                          int depth)
{
    init(histogram, width, height, depth);
    m_type = type;
    try {
        // Needs the m_size that init has just set. If this allocation throws inside a constructor,
        // the destructor does not run, so the handler must free the histogram.
        m_data = copyOf<Voxel>(data, m_size);
    } catch (...) {
        cleanUp();
        throw;
    }
}

TyxVolumeView::TyxVolumeView(const unsigned char* data, const std::int64_t* histogram, const int& width,
                             const int& height, const int& depth)
{
    adopt(data, Data8Bit, histogram, width, height, depth);
}

TyxVolumeView::TyxVolumeView(const unsigned short* data, const std::int64_t* histogram, const int& width,
                             const int& height, const int& depth)
{
    adopt(data, Data16Bit, histogram, width, height, depth);
}

TyxVolumeView::TyxVolumeView(std::unique_ptr<unsigned char[]> data, const std::int64_t* histogram, const int& width,
                             const int& height, const int& depth)
{
    init(histogram, width, height, depth);
    m_type = Data8Bit;
    // Released last: if init throws, the unique_ptr still frees the voxels.
    m_data = data.release();
}

TyxVolumeView::TyxVolumeView(const TyxVolumeView& other)
{
    copy(other);
}

TyxVolumeView& TyxVolumeView::operator=(const TyxVolumeView& other)
{
    if (this != &other) {
        // Must come before copy, which overwrites both pointers without freeing them and replaces
        // the m_type that selects the right delete[].
        cleanUp();
        copy(other);
    }
    return *this;
}

TyxVolumeView::~TyxVolumeView()
{
    cleanUp();
}

void TyxVolumeView::init(const std::int64_t* histogram, const int& width, const int& height, const int& depth)
{
    // Computed before the allocation, so an exception here leaves nothing to free.
    const std::int64_t size = TyxVolumeData::checkedVoxelCount(width, height, depth);
    m_histogram = new std::int64_t[kHistogramBins];
    std::copy(histogram, histogram + kHistogramBins, m_histogram);
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_size = size;
}

// Allocates everything before it changes a field, so a failed copy leaves no half-filled view.
void TyxVolumeView::copy(const TyxVolumeView& other)
{
    std::unique_ptr<std::int64_t[]> histogram(new std::int64_t[kHistogramBins]);
    std::copy(other.m_histogram, other.m_histogram + kHistogramBins, histogram.get());
    void* data = other.m_type == Data16Bit ? static_cast<void*>(copyOf<unsigned short>(other.m_data, other.m_size))
                                           : static_cast<void*>(copyOf<unsigned char>(other.m_data, other.m_size));
    m_type = other.m_type;
    m_width = other.m_width;
    m_height = other.m_height;
    m_depth = other.m_depth;
    m_size = other.m_size;
    // From here on nothing can throw.
    m_histogram = histogram.release();
    m_data = data;
}

void TyxVolumeView::cleanUp()
{
    delete[] m_histogram;
    // Nulling both pointers makes a repeated call harmless, since delete[] ignores null.
    m_histogram = nullptr;
    if (m_type == Data16Bit)
        delete[] static_cast<unsigned short*>(m_data);
    else
        delete[] static_cast<unsigned char*>(m_data);
    m_data = nullptr;
}
