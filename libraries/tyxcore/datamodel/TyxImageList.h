// Non-owning view of an image stack held in one buffer.
#pragma once

#include <cstdint>

#include "tyxcore/TyxExport.h"

// The list never frees the buffer; copies and assignments copy the four fields.
template <typename T>
class TYX_EXPORT TyxImageList {
public:
    // Width comes first, unlike the order of the fields.
    TyxImageList(const int& width, const int& height, const int& count, T* data)
        : m_data(data), m_imageHeight(height), m_imageWidth(width), m_imageCount(count)
    {
    }
    ~TyxImageList() {}
    TyxImageList(const TyxImageList&) = default;
    TyxImageList& operator=(const TyxImageList&) = default;

    T* getData() const { return m_data; }
    int getImageHeight() const { return m_imageHeight; }
    int getImageWidth() const { return m_imageWidth; }
    int getImageCount() const { return m_imageCount; }
    // Elements of the whole stack, in 64 bits: a large stack exceeds the int range.
    std::int64_t getSize() const { return std::int64_t(m_imageCount) * m_imageWidth * m_imageHeight; }

private:
    T* m_data;
    int m_imageHeight;
    int m_imageWidth;
    int m_imageCount;
};
