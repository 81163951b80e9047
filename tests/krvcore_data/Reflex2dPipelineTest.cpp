// A synthetic tilt series through the 2D search, the lift to reciprocal space and the merge.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexMerger2d.h"
#include "krvcore/data/ReflexVector.h"
#include "support/TiltSeries.h"

TEST(Reflex2dPipeline, SearchLiftAndMergeGiveTheHandComputedPoints)
{
    // 16 x 16 images, centre (8, 8); tilts -30, 90 and 90 degrees.
    auto data = makeTiltSeries(16, 16, {-30.0f, 90.0f, 90.0f});
    setPixel(*data, 0, 12, 8, 1000);  // u = 4, v = 0
    setPixel(*data, 1, 12, 4, 1000);  // a vertical pair: centre (12, 4.5), u = 4, v = -3.5
    setPixel(*data, 1, 12, 5, 1000);
    setPixel(*data, 1, 2, 2, 499);    // below the threshold
    setPixel(*data, 2, 12, 6, 1000);  // u = 4, v = -2
    setPixel(*data, 2, 3, 8, 1000);   // a pair weighted 1:3: centre (3.75, 8), u = -4.25, v = 0
    setPixel(*data, 2, 4, 8, 3000);

    std::unique_ptr<Reflex2dVector> peaks(FindReflections2D::findReflection2DPositions(data.get(), true, 500));
    ASSERT_NE(peaks, nullptr);
    ASSERT_EQ(peaks->size(), 4u);
    std::unique_ptr<ReflexVector> points(ReflectionTransformation::transformTo3DPositions(peaks.get(), data.get()));
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->size(), 4u);

    // (u cos t, v, u sin t): slice 0 (4 cos -30, 0, -2); slice 1 (0, -3.5, 4); slice 2 (0, -2, 4)
    // and (0, 0, -4.25). The two points of slices 1 and 2 are 1.5 apart and merge into their mean.
    std::vector<int> merged;
    ReflexMerger2d::mergeReflexes(points.get(), &merged, 2);

    struct Expected {
        double x, y, z, intensity;
    };
    const std::vector<Expected> expected = {
        {2.0 * std::sqrt(3.0), 0.0, -2.0, 1.0},
        {0.0, -2.75, 4.0, 2.0},
        {0.0, 0.0, -4.25, 1.0},
    };
    ASSERT_EQ(points->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR((*points)[i]->getCenterInX(), expected[i].x, 1e-9) << i;
        EXPECT_NEAR((*points)[i]->getCenterInY(), expected[i].y, 1e-9) << i;
        EXPECT_NEAR((*points)[i]->getCenterInZ(), expected[i].z, 1e-9) << i;
        EXPECT_EQ((*points)[i]->getIntensity(), expected[i].intensity) << i;
    }
    EXPECT_EQ(merged, std::vector<int>({1}));
}
