// Further members of the array template: minimum and maximum, whole-array arithmetic, matrices,
// planes and sub-volumes, moments, interpolation and transforms.
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
using Owned = std::unique_ptr<TyxArray<T>>;

template <typename T>
Owned<T> filled3D(unsigned int nx, unsigned int ny, unsigned int nz, const std::vector<T>& values,
                  StorageMethod method = AutoStorage)
{
    Owned<T> a(TyxArray<T>::Create3D(nx, ny, nz, method));
    for (unsigned int i = 0; i < values.size(); ++i)
        a->SetValue(values[i], i);
    return a;
}

// ---------------------------------------------------------------- minimum and maximum

TEST(TyxArrayMinMax, ExcludedValuesAreSkipped)
{
    auto a = filled3D<short>(3, 2, 1, {0, 5, 0, 8, 0, 6});
    EXPECT_EQ(a->GetMinValue({0}), 5);
    EXPECT_EQ(a->GetMaxValue({0}), 8);
    EXPECT_EQ(a->GetMinValue({}), 0);
    EXPECT_EQ(a->GetMaxValue({8, 6}), 5);
}

TEST(TyxArrayMinMax, NothingQualifyingWarnsAndReturnsTheFirstExcludedValue)
{
    auto zeros = filled3D<short>(2, 2, 1, {0, 0, 0, 0});
    testing::internal::CaptureStdout();
    EXPECT_EQ(zeros->GetMinValue({0, 3}), 0);
    const std::string minText = testing::internal::GetCapturedStdout();
    EXPECT_EQ(minText.rfind("\nWARNING: ", 0), 0u);
    EXPECT_NE(minText.find("TyxArray.h("), std::string::npos);
    EXPECT_EQ(minText.back(), '\n');

    testing::internal::CaptureStdout();
    EXPECT_EQ(zeros->GetMaxValue({0}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWARNING: __FILE__(__LINE__)\n");

    // An empty array with an empty list has no value at all: the element type's zero.
    Owned<short> empty(TyxArray<short>::Create3D(2, 2, 0, AutoStorage));
    testing::internal::CaptureStdout();
    EXPECT_EQ(empty->GetMinValue({}), 0);
    EXPECT_EQ(empty->GetMaxValue({}), 0);
    testing::internal::GetCapturedStdout();
}

}  // namespace
