// Non-owning view of an image stack held as one buffer per image (e.g. the chunks of a data set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tyxcore/TyxExport.h"

// Neither the vector nor the buffers belong to the list.
template <typename T>
class TYX_EXPORT TyxImageListStorageSliced {
public:
    // Width comes first, unlike the order of the fields.
    TyxImageListStorageSliced(const int& width, const int& height, const int& count, std::vector<T*>* images)
        : m_images(images), m_imageHeight(height), m_imageWidth(width), m_imageCount(count)
    {
    }
    ~TyxImageListStorageSliced() {}
    TyxImageListStorageSliced(const TyxImageListStorageSliced&) = default;
    TyxImageListStorageSliced& operator=(const TyxImageListStorageSliced&) = default;

    // Buffer i of the vector; an index outside the vector throws std::out_of_range.
    T* getImage(int i) const
    {
        if (!m_images)
            throw std::out_of_range("TyxImageListStorageSliced: no image buffers");
        return m_images->at(static_cast<std::size_t>(i));
    }
    int getImageHeight() const { return m_imageHeight; }
    int getImageWidth() const { return m_imageWidth; }
    int getImageCount() const { return m_imageCount; }
    // Elements of the whole stack, in 64 bits: a large stack exceeds the int range.
    std::int64_t getSize() const { return std::int64_t(m_imageCount) * m_imageWidth * m_imageHeight; }

private:
    std::vector<T*>* m_images;
    int m_imageHeight;
    int m_imageWidth;
    int m_imageCount;
};
