// The float volume record with its 256-bin histogram: what the 8-bit view factory rescales for display.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

// Voxels lie in one owned array of width * height * depth floats. The histogram is computed between
// minimum and maximum, which the record's users set first (both are 0 after construction). Voxel and
// bin counts are 64-bit so that no count of a large volume wraps.
//
// The members are inline: the view factory of the basic data model reads the record, and both shared
// libraries compile it in without linking each other.
class TYX_EXPORT TyxVolumeData : public TyxProgressObservable {
public:
    static constexpr int kHistogramBins = 256;

    TyxVolumeData(const int& width, const int& height, const int& depth)
    {
        const float scale = 1.0f;
        const float vector[3] = {0.0f, 0.0f, 0.0f};
        init(width, height, depth, scale, vector);
    }
    TyxVolumeData(const int& width, const int& height, const int& depth, const float* scale, const float* vector)
    {
        init(width, height, depth, *scale, vector);
    }
    ~TyxVolumeData()
    {
        delete[] m_data;
        delete[] m_histogram;
    }
    // The record owns its arrays and is never copied.
    TyxVolumeData(const TyxVolumeData&) = delete;
    TyxVolumeData& operator=(const TyxVolumeData&) = delete;

    float* getData() { return m_data; }
    const float* getData() const { return m_data; }
    // Null until the first computeHistogram.
    const std::int64_t* getHistogram() const { return m_histogram; }
    int getBinCount() const { return m_binCount; }
    float getMinimum() const { return m_minimum; }
    float getMaximum() const { return m_maximum; }
    void setMinimum(float minimum) { m_minimum = minimum; }
    void setMaximum(float maximum) { m_maximum = maximum; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getDepth() const { return m_depth; }
    std::int64_t getSize() const { return m_size; }
    float getScale() const { return m_scale; }
    const float* getVector() const { return m_vector; }

    // bin = ((v - minimum) / (maximum - minimum)) * 255 rounded half up; voxels outside 0..255 (and NaN)
    // are counted nowhere. With minimum = maximum there is no width to divide by: a voxel equal to the
    // minimum goes to bin 0, every other voxel lies outside.
    void computeHistogram()
    {
        m_binCount = kHistogramBins;
        if (!m_histogram)
            m_histogram = new std::int64_t[kHistogramBins];
        for (int b = 0; b < kHistogramBins; ++b)
            m_histogram[b] = 0;
        const double lo = m_minimum;
        const double range = double(m_maximum) - lo;
        const double lastBin = double(kHistogramBins - 1);
        for (std::int64_t i = 0; i < m_size; ++i) {
            const float v = m_data[i];
            double bin;
            if (range == 0.0) {
                bin = (v == m_minimum) ? 0.0 : -1.0;
            } else {
                const float share = static_cast<float>((double(v) - lo) / range);
                bin = std::floor(double(share) * lastBin + 0.5);
            }
            if (bin >= 0.0 && bin <= lastBin)
                ++m_histogram[static_cast<int>(bin)];
        }
    }

    // width * height * depth as a 64-bit count; negative sizes, and volumes whose floats could not be
    // addressed, are refused as a failed allocation.
    static std::int64_t checkedVoxelCount(int width, int height, int depth)
    {
        std::int64_t size = 0;
        if (width < 0 || height < 0 || depth < 0 ||
            __builtin_mul_overflow(std::int64_t(width), std::int64_t(height), &size) ||
            __builtin_mul_overflow(size, std::int64_t(depth), &size) ||
            size > std::int64_t(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(float)))
            throw std::bad_array_new_length();
        return size;
    }

protected:
    void init(const int& width, const int& height, const int& depth, float scale, const float* vector)
    {
        const std::int64_t size = checkedVoxelCount(width, height, depth);
        m_histogram = nullptr;
        m_binCount = 0;
        m_width = width;
        m_height = height;
        m_depth = depth;
        m_size = size;
        m_data = new float[static_cast<std::size_t>(size)];
        m_scale = scale;
        for (int k = 0; k < 3; ++k)
            m_vector[k] = vector[k];
        m_minimum = 0.0f;
        m_maximum = 0.0f;
    }

private:
    float* m_data = nullptr;
    std::int64_t* m_histogram = nullptr;
    int m_binCount = 0;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    int m_height = 0;
    int m_width = 0;
    int m_depth = 0;
    std::int64_t m_size = 0;
    float m_scale = 1.0f;
    float m_vector[3] = {0.0f, 0.0f, 0.0f};
};
