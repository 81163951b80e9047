// Reflection points and the owning reflection list: centres, merging, filters, lookup and sorting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/LogRecorder.h"

namespace {

// Marks a Miller index that has not been set. Zero cannot do that job, because it is a valid
// index.
constexpr int kNone = Reflex::NotIndexed;

// Counts destructions, so that tests see which reflections a list deleted (ASan sees double deletes).
struct CountedReflexCopy : Reflex {
    // The counter belongs to the test and is written on destruction, so it must be declared before
    // the list that holds the reflection.
    CountedReflexCopy(double x, double y, double z, int* deaths, int voxels = 1)
        : Reflex(x, y, z), deaths(deaths), voxels(voxels)
    {
    }
    ~CountedReflexCopy() override { ++*deaths; }
    // Stands in for a grown reflection's size, so the size filters can be tested without a volume.
    int getNumberOfVoxels() const override { return voxels; }
    int* deaths;
    int voxels;
};

// Lists the x positions in order and shows a null element as -1, so callers must use positions
// that are not negative for the two to stay distinct.
std::vector<double> xs(const ReflexVector& list)
{
    std::vector<double> out;
    for (Reflex* r : list)
        out.push_back(r ? r->getCenterInX() : -1.0);
    return out;
}

}  // namespace

TEST(Reflex, NewReflexIsUnindexedWithUnitIntensity)
{
    Reflex r(1.5, -2.0, 3.25);
    EXPECT_FALSE(r.isIndicated());
    EXPECT_EQ(r.getH(), kNone);
    EXPECT_EQ(r.getK(), kNone);
    EXPECT_EQ(r.getL(), kNone);
    // The default of 1 rather than 0 gives a fresh point a weight when it is merged.
    EXPECT_EQ(r.getIntensity(), 1.0);
    EXPECT_EQ(r.getNumberOfVoxels(), 1);
    // A single point has no voxel set, so code that handles both kinds of reflection must check
    // for null before dereferencing.
    EXPECT_EQ(r.getPoints(), nullptr);
    double x, y, z;
    r.getCenter(x, y, z);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.0);
    EXPECT_EQ(z, 3.25);

    // One missing index is enough to count as unindexed; the 0 for k is a real value.
    r.setHKL(1, 0, kNone);
    EXPECT_FALSE(r.isIndicated());
    r.setL(-2);
    EXPECT_TRUE(r.isIndicated());
    int h, k, l;
    r.getHKL(h, k, l);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(l, -2);

    const double position[3] = {4.0, 5.0, 6.0};
    Reflex fromArray(position);
    EXPECT_EQ(fromArray.getCenterInZ(), 6.0);
    EXPECT_FALSE(fromArray.isIndicated());
}

TEST(Reflex, PointIgnoresTheCentreCode)
{
    Reflex r(7.0, 8.0, 9.0);
    // A grown reflection returns 0.0 for codes such as 4 and 0, but a point has one position and
    // gives it for each code here.
    for (int code : {1, 2, 3, 4, 0, -1}) {
        EXPECT_EQ(r.getCenter(0, code), 7.0) << code;
        EXPECT_EQ(r.getCenter(1, code), 8.0) << code;
        EXPECT_EQ(r.getCenter(2, code), 9.0) << code;
    }
}

TEST(Reflex, SetIntensityRefusesNegativeAndNaN)
{
    struct Case {
        double value;
        bool accepted;
    };
    // Negative zero passes because it compares equal to 0. NaN makes every ordered comparison
    // false, so a test for value < 0 alone would let it in. The tiny negative shows that there is
    // no tolerance.
    const Case cases[] = {{-1.0, false}, {0.0, true}, {-0.0, true}, {12.5, true},
                          {std::numeric_limits<double>::quiet_NaN(), false}, {-1e-300, false}};
    for (const Case& c : cases) {
        Reflex r(0, 0, 0);
        // A known value set first shows that a refused call leaves the old intensity in place.
        r.setIntensity(3.0);
        EXPECT_EQ(r.setIntensity(c.value), c.accepted) << c.value;
        EXPECT_EQ(r.getIntensity(), c.accepted ? c.value : 3.0) << c.value;
    }
}

TEST(Reflex, MergeWeighsByIntensityBeforeTheMerge)
{
    Reflex a(0, 0, 0);
    Reflex b(4, 8, 12);
    // The weights are 1 and 3, so x becomes (0 * 1 + 4 * 3) / 4 = 3. The centre must be computed
    // before the intensity grows to 4, or a's own position would get the wrong weight.
    b.setIntensity(3.0);
    a.merge(&b);
    EXPECT_DOUBLE_EQ(a.getCenterInX(), 3.0);
    EXPECT_DOUBLE_EQ(a.getCenterInY(), 6.0);
    EXPECT_DOUBLE_EQ(a.getCenterInZ(), 9.0);
    EXPECT_EQ(a.getIntensity(), 4.0);
    // The merged reflection is only read; it keeps its position and intensity, and its owner still
    // has to delete it.
    EXPECT_EQ(b.getCenterInX(), 4.0);
    EXPECT_EQ(b.getIntensity(), 3.0);
}

TEST(Reflex, IsInsideNeedsTheExactPosition)
{
    EXPECT_TRUE(Reflex(3.0, 4.0, 5.0).isInside(3, 4, 5));
    // The position is not rounded to a voxel, so a point between voxels is inside none of them.
    EXPECT_FALSE(Reflex(3.0, 4.0, 5.5).isInside(3, 4, 5));
    EXPECT_FALSE(Reflex(3.0, 4.0, 5.0).isInside(3, 5, 4));
}

TEST(Reflex, RotatezGivesANewUnindexedPoint)
{
    Reflex r(2.0, 1.0, -3.0);
    r.setHKL(1, 2, 3);
    r.setIntensity(50.0);
    // Returns a heap object that the caller must delete. At 90 degrees (x, y) goes to (-y, x), so
    // (2, 1) becomes (-1, 2) while z stays.
    Reflex* turned = r.rotatez(90.0);
    // The sine and cosine of an angle converted from degrees are not exact, hence the tolerance; z
    // takes no part and is compared exactly.
    EXPECT_NEAR(turned->getCenterInX(), -1.0, 1e-12);
    EXPECT_NEAR(turned->getCenterInY(), 2.0, 1e-12);
    EXPECT_EQ(turned->getCenterInZ(), -3.0);
    EXPECT_FALSE(turned->isIndicated());
    EXPECT_EQ(turned->getIntensity(), 1.0);
    delete turned;

    // Starts from the unchanged r. Had the first call turned r itself, this would give (1, -2)
    // instead of (-2, -1).
    Reflex* half = r.rotatez(180.0);
    EXPECT_NEAR(half->getCenterInX(), -2.0, 1e-12);
    EXPECT_NEAR(half->getCenterInY(), -1.0, 1e-12);
    delete half;
}

TEST(Reflex, DistanceAndBinning)
{
    Reflex a(1, 2, 3);
    Reflex b(4, 6, 3);
    // The differences are 3, 4 and 0, so the distance is the square root of 25.
    EXPECT_EQ(a.getDistance(&b), 5.0);
    // NaN compares unequal even to itself, so callers have to detect this result with std::isnan.
    EXPECT_TRUE(std::isnan(a.getDistance(nullptr)));

    Reflex r(8.0, -6.0, 3.0);
    // Factors below 1 are ignored, which avoids a division by zero and a flip of the signs.
    r.bin(0);
    r.bin(-2);
    EXPECT_EQ(r.getCenterInX(), 8.0);
    r.bin(1);
    EXPECT_EQ(r.getCenterInX(), 8.0);
    r.bin(2);
    EXPECT_EQ(r.getCenterInX(), 4.0);
    EXPECT_EQ(r.getCenterInY(), -3.0);
    EXPECT_EQ(r.getCenterInZ(), 1.5);
}

TEST(Reflex, PrintLogsFiveLines)
{
    LogRecorder log;
    Reflex r(1.5, 2.0, -3.0);
    r.setHKL(1, -2, 0);
    r.setIntensity(12.5);
    r.print();
    // The five lines arrive as one log entry, so other messages cannot land between them.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, KRV::Normal);
    EXPECT_EQ(log.entries[0].debugType, KRV::Information);
    EXPECT_EQ(log.entries[0].text, "---------- Information about reflection ----------\n"
                                   "Center: [1.5,2,-3]\n"
                                   "HKL: [1,-2,0]\n"
                                   "Intensity: 12.5\n" +
                                       std::string(50, '-') + "\n");
}

TEST(ReflexVector, CannotBeCopied)
{
    // The list owns raw pointers, so a member-wise copy would make two lists delete the same
    // reflections. The check happens at compile time.
    static_assert(!std::is_copy_constructible_v<ReflexVector>);
    static_assert(!std::is_copy_assignable_v<ReflexVector>);
}

TEST(ReflexVector, MoveConstructionHandsOverAndLeavesTheSourceEmpty)
{
    static_assert(std::is_nothrow_move_constructible_v<ReflexVector>);
    int deaths = 0;
    {
        ReflexVector source;
        source.push_back(new CountedReflexCopy(1, 0, 0, &deaths));
        // The null in the middle shows that a move keeps empty places and their order.
        source.push_back(nullptr);
        source.push_back(new CountedReflexCopy(2, 0, 0, &deaths));
        ReflexVector target(std::move(source));
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(xs(target), (std::vector<double>{1.0, -1.0, 2.0}));
        EXPECT_EQ(deaths, 0);
    }
    // Both lists are gone by now: two deletions, one for each real reflection, though each passed
    // through two lists.
    EXPECT_EQ(deaths, 2);
}

TEST(ReflexVector, MoveAssignmentDeletesTheTargetsOldReflectionsOnce)
{
    static_assert(std::is_nothrow_move_assignable_v<ReflexVector>);
    struct Case {
        const char* name;
        int oldCount;  // reflections the target holds before the assignment
        int newCount;  // reflections the source hands over
    };
    const Case cases[] = {
        {"empty onto empty", 0, 0},
        {"full onto empty", 0, 3},
        {"empty onto full", 4, 0},
        {"full onto full", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate counters tell the target's former reflections from those handed over.
        int oldDeaths = 0;
        int newDeaths = 0;
        {
            ReflexVector target;
            for (int i = 0; i < c.oldCount; ++i)
                target.push_back(new CountedReflexCopy(-i, 0, 0, &oldDeaths));
            ReflexVector source;
            for (int i = 0; i < c.newCount; ++i)
                source.push_back(new CountedReflexCopy(i, 0, 0, &newDeaths));
            target = std::move(source);
            // The old reflections must be gone right after the assignment. An implementation that
            // merely swapped would leave them in the source, and this check and the one for an
            // empty source would fail.
            EXPECT_EQ(oldDeaths, c.oldCount);
            EXPECT_EQ(newDeaths, 0);
            EXPECT_TRUE(source.empty());
            ASSERT_EQ(target.size(), static_cast<size_t>(c.newCount));
            for (int i = 0; i < c.newCount; ++i)
                EXPECT_EQ(target[i]->getCenterInX(), i);
        }
        // Checked again after both destructors: the old ones were not deleted twice, and the new
        // ones died once with the target.
        EXPECT_EQ(oldDeaths, c.oldCount);
        EXPECT_EQ(newDeaths, c.newCount);
    }
}

TEST(ReflexVector, MoveAssignmentToItselfKeepsTheReflections)
{
    int deaths = 0;
    {
        ReflexVector list;
        list.push_back(new CountedReflexCopy(5, 0, 0, &deaths));
        // Both sides of the assignment are the same object. Deleting the target's elements before
        // taking over the source's would destroy the list's own content.
        ReflexVector& alias = list;
        list = std::move(alias);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(xs(list), std::vector<double>{5.0});
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ReflexVector, ReturnedByValueFromAFunction)
{
    int deaths = 0;
    auto make = [&deaths](int n) {
        ReflexVector list;
        for (int i = 0; i < n; ++i)
            list.push_back(new CountedReflexCopy(i, 0, 0, &deaths));
        // Whether the compiler moves the local list or builds it in place, no reflection dies on
        // the way out.
        return list;
    };
    {
        ReflexVector list = make(3);
        EXPECT_EQ(list.size(), 3u);
        // The first three reflections are deleted here and the two new ones at the end of the
        // block, which makes 5 in total.
        list = make(2);
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(xs(list), (std::vector<double>{0.0, 1.0}));
    }
    EXPECT_EQ(deaths, 5);
}

TEST(ReflexVector, DestructorDeletesEveryElementAndSkipsNull)
{
    int deaths = 0;
    {
        ReflexVector list;
        list.push_back(new CountedReflexCopy(0, 0, 0, &deaths));
        list.push_back(nullptr);
        list.push_back(new CountedReflexCopy(1, 0, 0, &deaths));
    }
    EXPECT_EQ(deaths, 2);
}

TEST(ReflexVector, SizeFiltersKeepTheBoundsAndTheOrder)
{
    struct Case {
        const char* name;
        int smallerThan;
        int greaterThan;
        std::vector<double> kept;
    };
    // Reflection i sits at x = i and has the voxel count below.
    const int voxels[] = {3, 1, 5, 3, 2, 4, 3};
    // Both bounds are inclusive. In the last case the minimum of 5 leaves just reflection 2, which
    // the maximum of 4 then removes.
    const Case cases[] = {
        {"minimum 3 and maximum 3 keep exactly three", 3, 3, {0, 3, 6}},
        {"nothing below 1 or above 5", 1, 5, {0, 1, 2, 3, 4, 5, 6}},
        {"at least 4", 4, 100, {2, 5}},
        {"at most 2", 0, 2, {1, 4}},
        {"minimum above maximum removes all", 5, 4, {}},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        ReflexVector list;
        for (int i = 0; i < 7; ++i)
            list.push_back(new CountedReflexCopy(i, 0, 0, &deaths, voxels[i]));
        list.removeAllReflexesSmallerThanX(c.smallerThan);
        list.romoveAllReflexesGreaterThanX(c.greaterThan);
        EXPECT_EQ(xs(list), c.kept) << c.name;
        // Read while the list is still alive, so the count covers the removed reflections and not
        // the survivors.
        EXPECT_EQ(deaths, 7 - int(c.kept.size())) << c.name;
    }
}

TEST(ReflexVector, PlainReflexesCountAsOneVoxel)
{
    ReflexVector list;
    for (int i = 0; i < 4; ++i)
        list.push_back(new Reflex(i, 0, 0));
    // A count of 1 is not greater than 1, so the four stay; the next filter removes them because 1
    // is below 2.
    list.romoveAllReflexesGreaterThanX(1);
    EXPECT_EQ(list.size(), 4u);
    list.removeAllReflexesSmallerThanX(2);
    EXPECT_TRUE(list.empty());
}

TEST(ReflexVector, FiltersKeepNullElements)
{
    ReflexVector list;
    list.push_back(nullptr);
    list.push_back(new Reflex(1, 0, 0));
    // The real reflection goes here, so the distance filter that follows meets a list holding
    // nothing but null and must not dereference it.
    list.removeAllReflexesSmallerThanX(2);
    list.cutOffZeroBeam(0, 0, 0, 100, 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], nullptr);
}

TEST(ReflexVector, DistanceFiltersMeetAtTheRadius)
{
    // Distances from (10, 20, 30): 5 (3-4-0 triangle), 2, 5, 7, 0, 5.
    const double offsets[][3] = {{3, 4, 0}, {0, 2, 0}, {0, -3, -4}, {7, 0, 0}, {0, 0, 0}, {-5, 0, 0}};
    struct Case {
        const char* name;
        bool cut;
        bool limit;
        // Offsets from x = 10 in list order. Three of the offsets have a dx of 0, so the length of
        // the result matters as much as its values.
        std::vector<double> keptDx;
    };
    const Case cases[] = {
        {"cut off nearer than 5", true, false, {3, 0, 7, -5}},
        {"limit beyond 5", false, true, {3, 0, 0, 0, -5}},
        {"both leave exactly the distance 5", true, true, {3, 0, -5}},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        ReflexVector list;
        for (const auto& o : offsets)
            list.push_back(new CountedReflexCopy(10 + o[0], 20 + o[1], 30 + o[2], &deaths));
        // This filter drops distances below the radius and the next one those above it. A distance
        // of exactly 5 survives both, so the two split the volume without losing the boundary.
        if (c.cut)
            list.cutOffZeroBeam(10, 20, 30, 5.0, 2);
        if (c.limit)
            list.limitResolution(10, 20, 30, 5.0, 2);
        std::vector<double> dx;
        for (Reflex* r : list)
            dx.push_back(r->getCenterInX() - 10);
        // The coordinates are whole numbers that a double holds exactly, so comparing with
        // equality works.
        EXPECT_EQ(dx, c.keptDx) << c.name;
        EXPECT_EQ(deaths, int(std::size(offsets) - c.keptDx.size())) << c.name;
    }
}

TEST(ReflexVector, GetReflexTruncatesTowardZeroAndTakesTheFirst)
{
    ReflexVector list;
    list.push_back(new Reflex(9, 9, 9));
    list.push_back(new Reflex(2, 4, 5));
    list.push_back(new Reflex(0, 4, 5));
    Reflex* twin = new Reflex(2, 4, 5);
    list.push_back(twin);

    // 2.9 truncates to 2 and matches two elements; the one added first is returned, not the twin.
    EXPECT_EQ(list.getReflex(2.9, 4.0, 5.0), list[1]);
    // Truncation turns -0.5 into 0, where rounding down would give -1 and find nothing.
    EXPECT_EQ(list.getReflex(-0.5, 4.99, 5.2), list[2]);
    EXPECT_EQ(list.getReflex(3.0, 4.0, 5.0), nullptr);
    // Converting NaN or 1e300 to int is undefined in C++, so such positions must be turned away
    // before the cast.
    EXPECT_EQ(list.getReflex(std::nan(""), 4.0, 5.0), nullptr);
    EXPECT_EQ(list.getReflex(1e300, 4.0, 5.0), nullptr);
    EXPECT_EQ(ReflexVector().getReflex(0, 0, 0), nullptr);
}

TEST(ReflexVector, SortByHKLPutsUnindexedLast)
{
    ReflexVector list;
    // The order is by h, then k, then l: (0,5,-3) comes before (0,5,-1) because -3 is smaller, and
    // both precede (1,0,0) in spite of their larger k.
    const int hkl[][3] = {{kNone, kNone, kNone}, {1, 0, 0}, {0, 5, -1}, {0, 5, -3}};
    for (const auto& m : hkl) {
        Reflex* r = new Reflex(0, 0, 0);
        r->setHKL(m[0], m[1], m[2]);
        list.push_back(r);
    }
    // The comparison has to cope with null, which sorts behind even the unindexed reflection and
    // stays in the list.
    list.push_back(nullptr);
    list.sortReflectionsByHKL();
    const int expected[][3] = {{0, 5, -3}, {0, 5, -1}, {1, 0, 0}, {kNone, kNone, kNone}};
    ASSERT_EQ(list.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->getH(), expected[i][0]) << i;
        EXPECT_EQ(list[i]->getK(), expected[i][1]) << i;
        EXPECT_EQ(list[i]->getL(), expected[i][2]) << i;
    }
    EXPECT_EQ(list[4], nullptr);
}
