// The line segment that the analysis scenes draw their axes with.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>

#include "analysis/LineSegment.h"

namespace {

// Checks the separator that makeLineSegment builds: a colour node, a coordinate node and a line
// set, in that order. The suite initialises Coin once through SoDB::init, because nodes and their
// type ids can be used only after it. The tests then follow reference counts, since Coin deletes a
// node when its last reference goes.
class LineSegment : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SoDB::init(); }
};

SoCoordinate3* coordinatesOf(SoSeparator* segment)
{
    // The count is tested before getChild(1), which needs a valid index; a wrong layout gives
    // null, which the tests assert against before reading points.
    return segment->getNumChildren() > 1 && segment->getChild(1)->isOfType(SoCoordinate3::getClassTypeId())
               ? static_cast<SoCoordinate3*>(segment->getChild(1))
               : nullptr;
}

}  // namespace

TEST_F(LineSegment, HoldsColourTwoPointsAndOneLineOfTwoVerticesAndIsNotYetReferenced)
{
    auto* colour = new SoBaseColor;
    // This reference belongs to the test and keeps the colour alive after the segment lets go of
    // it, so the last unref below still has a node to act on.
    colour->ref();
    colour->rgb.setValue(1, 0, 0);
    SoSeparator* segment = makeLineSegment(SbVec3d(1, 2, 3), SbVec3d(-4, 5.5, 6), colour);
    ASSERT_NE(segment, nullptr);
    // A count of 0 hands ownership to the caller: the first ref makes it 1, and the matching unref
    // then deletes the segment.
    EXPECT_EQ(segment->getRefCount(), 0);
    segment->ref();

    ASSERT_EQ(segment->getNumChildren(), 3);
    EXPECT_EQ(segment->getChild(0), colour);
    SoCoordinate3* coordinates = coordinatesOf(segment);
    ASSERT_NE(coordinates, nullptr);
    ASSERT_EQ(coordinates->point.getNum(), 2);
    EXPECT_EQ(coordinates->point[0], SbVec3f(1, 2, 3));
    EXPECT_EQ(coordinates->point[1], SbVec3f(-4, 5.5f, 6));
    ASSERT_TRUE(segment->getChild(2)->isOfType(SoLineSet::getClassTypeId()));
    auto* line = static_cast<SoLineSet*>(segment->getChild(2));
    ASSERT_EQ(line->numVertices.getNum(), 1);
    EXPECT_EQ(line->numVertices[0], 2);

    segment->unref();
    colour->unref();
}

TEST_F(LineSegment, EqualPointsGiveADegenerateLineNotAnError)
{
    auto* colour = new SoBaseColor;
    SoSeparator* segment = makeLineSegment(SbVec3d(7, 7, 7), SbVec3d(7, 7, 7), colour);
    segment->ref();
    SoCoordinate3* coordinates = coordinatesOf(segment);
    ASSERT_NE(coordinates, nullptr);
    ASSERT_EQ(coordinates->point.getNum(), 2);
    EXPECT_EQ(coordinates->point[0], coordinates->point[1]);
    EXPECT_EQ(static_cast<SoLineSet*>(segment->getChild(2))->numVertices[0], 2);
    segment->unref();
}

TEST_F(LineSegment, TwoSegmentsShareOneColourNodeAndTheFirstGroupOwnsEach)
{
    auto* group = new SoSeparator;
    group->ref();
    auto* colour = new SoBaseColor;
    group->addChild(makeLineSegment(SbVec3d(0, 0, 0), SbVec3d(1, 0, 0), colour));
    group->addChild(makeLineSegment(SbVec3d(0, 0, 0), SbVec3d(0, 1, 0), colour));
    ASSERT_EQ(group->getNumChildren(), 2);
    EXPECT_EQ(static_cast<SoSeparator*>(group->getChild(0))->getChild(0), colour);
    EXPECT_EQ(static_cast<SoSeparator*>(group->getChild(1))->getChild(0), colour);
    EXPECT_EQ(group->getChild(0)->getRefCount(), 1);
    // One reference comes from each segment. Releasing the group frees both segments, which brings
    // the colour from 2 to 0 and deletes it too.
    EXPECT_EQ(colour->getRefCount(), 2);
    group->unref();
}

TEST_F(LineSegment, DoubleCoordinatesAreRoundedToTheNearestFloat)
{
    const double fine = 1.0 + 1e-12;  // beyond single precision
    const double big = 16777217.0;    // 2^24 + 1: halfway between two floats, rounds to even
    const double third = 1.0 / 3.0;
    // Near 1 floats lie about 1e-7 apart, so the added 1e-12 vanishes; 1e30 is within float's
    // range and stays finite.
    SoSeparator* segment = makeLineSegment(SbVec3d(fine, big, third), SbVec3d(-third, 0, 1e30), new SoBaseColor);
    segment->ref();
    SoCoordinate3* coordinates = coordinatesOf(segment);
    ASSERT_NE(coordinates, nullptr);
    EXPECT_EQ(coordinates->point[0][0], 1.0f);
    EXPECT_EQ(coordinates->point[0][1], 16777216.0f);
    EXPECT_EQ(coordinates->point[0][2], static_cast<float>(third));
    EXPECT_EQ(coordinates->point[1][0], -static_cast<float>(third));
    EXPECT_EQ(coordinates->point[1][2], 1e30f);
    segment->unref();
}
