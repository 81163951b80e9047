// Non-owning image-stack views: argument order, sizes beyond int, checked image access.
#include "tyxcore/datamodel/TyxImageList.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

TEST(TyxImageList, TakesWidthFirstAndNeverOwnsTheBuffer)
{
    std::vector<unsigned short> buffer(2 * 3 * 4, 7);
    TyxImageList<unsigned short> list(3, 2, 4, buffer.data());  // width 3, height 2, 4 images
    EXPECT_EQ(list.getData(), buffer.data());
    EXPECT_EQ(list.getImageWidth(), 3);
    EXPECT_EQ(list.getImageHeight(), 2);
    EXPECT_EQ(list.getImageCount(), 4);
    EXPECT_EQ(list.getSize(), 24);

    TyxImageList<unsigned short> other(1, 1, 1, nullptr);
    other = list;
    EXPECT_EQ(other.getData(), buffer.data());
    EXPECT_EQ(other.getImageWidth(), 3);
    // Destroying the views leaves the buffer to its owner (the sanitizer build would see a free).
}

TEST(TyxImageList, SizeOfALargeStackDoesNotWrap)
{
    TyxImageList<float> list(4096, 4096, 300, nullptr);
    EXPECT_EQ(list.getSize(), 5033164800LL);
    TyxImageListStorageSliced<float> sliced(4096, 4096, 300, nullptr);
    EXPECT_EQ(sliced.getSize(), 5033164800LL);
}

TEST(TyxImageListStorageSliced, WrapsTheChunksOfASliceArray)
{
    std::unique_ptr<TyxArray<short>> volume(TyxArray<short>::Create3D(5, 3, 4, AutoStorage));
    ASSERT_TRUE(volume);
    TyxImageListStorageSliced<short> list(5, 3, 4, volume->ToVectorArray());
    EXPECT_EQ(list.getImageWidth(), 5);
    EXPECT_EQ(list.getImageHeight(), 3);
    EXPECT_EQ(list.getImageCount(), 4);
    EXPECT_EQ(list.getSize(), 60);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.getImage(i), volume->GetChunkPointer(static_cast<unsigned int>(i)));
    list.getImage(2)[7] = 99;
    EXPECT_EQ(volume->GetValueByChunk(2, 7), 99);
}

TEST(TyxImageListStorageSliced, ImageIndexIsCheckedAgainstTheVector)
{
    std::vector<int> a(4), b(4);
    std::vector<int*> images{a.data(), b.data()};
    // The count claims three images, but the vector holds two: the vector decides.
    TyxImageListStorageSliced<int> list(2, 2, 3, &images);
    EXPECT_EQ(list.getImage(1), b.data());
    EXPECT_THROW(list.getImage(2), std::out_of_range);
    EXPECT_THROW(list.getImage(-1), std::out_of_range);
    TyxImageListStorageSliced<int> none(2, 2, 0, nullptr);
    EXPECT_THROW(none.getImage(0), std::out_of_range);
}

}  // namespace
