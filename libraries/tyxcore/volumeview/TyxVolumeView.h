// The display copy of a volume: 8-bit voxels (a 16-bit form exists) with a 256-bin histogram.
#pragma once

#include <cstdint>
#include <memory>

#include "tyxcore/TyxExport.h"

// Owns its voxel buffer and histogram; copies are deep. Made only by the view factories. The voxel
// count and the histogram counters are 64-bit so that no count of a large volume wraps.
class TYX_EXPORT TyxVolumeView {
public:
    enum DataType { Data8Bit = 0, Data16Bit = 1 };
    static constexpr int kHistogramBins = 256;

    TyxVolumeView(const TyxVolumeView& other);
    TyxVolumeView& operator=(const TyxVolumeView& other);
    ~TyxVolumeView();

    // unsigned char for Data8Bit, unsigned short for Data16Bit.
    void* getData() const { return m_data; }
    const std::int64_t* getHistogram() const { return m_histogram; }
    DataType getType() const { return m_type; }
    int getHeight() const { return m_height; }
    int getWidth() const { return m_width; }
    int getDepth() const { return m_depth; }
    std::int64_t getSize() const { return m_size; }

protected:
    friend class TyxVolViewFactory;

    // Both copy size voxels and the 256 counters; the caller keeps what it passed.
    TyxVolumeView(const unsigned char* data, const std::int64_t* histogram, const int& width, const int& height,
                  const int& depth);
    TyxVolumeView(const unsigned short* data, const std::int64_t* histogram, const int& width, const int& height,
                  const int& depth);

    // Takes over an 8-bit buffer of width * height * depth voxels (allocated with new[]) instead of
    // copying it; copies the 256 counters.
    TyxVolumeView(std::unique_ptr<unsigned char[]> data, const std::int64_t* histogram, const int& width,
                  const int& height, const int& depth);

    void init(const std::int64_t* histogram, const int& width, const int& height, const int& depth);
    void copy(const TyxVolumeView& other);
    void cleanUp();

private:
    template <typename Voxel>
    void adopt(const Voxel* data, DataType type, const std::int64_t* histogram, int width, int height, int depth);

    int m_height = 0;
    int m_width = 0;
    int m_depth = 0;
    std::int64_t m_size = 0;
    void* m_data = nullptr;
    std::int64_t* m_histogram = nullptr;
    DataType m_type = Data8Bit;
};
