/*
 * Checks two- and three-component difference vectors: their length, reads and writes by index,
 * ordering by length, and release through the base type. Much of it works through DiffVector
 * pointers, since lists of mixed dimension are held that way. Setter checks run on one object in
 * sequence, so each expected length depends on the calls before it.
 */
#include "krvcore/cell/DiffVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {
// NaN compares unequal even to itself, so NaN lengths are checked with std::isnan rather than
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(DiffVector, ConstructionGivesDimensionAndLength)
{
    // The components give whole-number lengths, so exact comparison is sound: 4 + 9 + 36 = 49
    // gives 7 for the 3D vector.
    DiffVector v(3.0, 4.0);
    DiffVector2D w(-6.0, 8.0);
    DiffVector3D u(2.0, -3.0, 6.0);
    EXPECT_EQ(v.getDimension(), 2);
    EXPECT_EQ(v.getLength(), 5.0);
    EXPECT_EQ(w.getDimension(), 2);
    EXPECT_EQ(w.getLength(), 10.0);
    EXPECT_EQ(u.getDimension(), 3);
    EXPECT_EQ(u.getLength(), 7.0);
    EXPECT_EQ(u.getX(), 2.0);
    EXPECT_EQ(u.getY(), -3.0);
    EXPECT_EQ(u.getZ(), 6.0);
}

TEST(DiffVector, IndexedAccessTable)
{
    DiffVector2D v(1.5, -2.5);
    DiffVector3D u(1.0, 2.0, 3.0);
    struct Row {
        int index;
        double in2D;
        double in3D;
    };
    // Index 2 separates the types: z in 3D, but out of range in 2D, where a read yields 0.0 just
    // as -1 and 3 do for both.
    const Row rows[] = {{-1, 0.0, 0.0}, {0, 1.5, 1.0}, {1, -2.5, 2.0}, {2, 0.0, 3.0}, {3, 0.0, 0.0}};
    for (const Row& r : rows) {
        EXPECT_EQ(v.getValue(r.index), r.in2D) << r.index;
        EXPECT_EQ(u.getValue(r.index), r.in3D) << r.index;
        // Through the base, as the lattice search holds them.
        const DiffVector* base = &u;
        EXPECT_EQ(base->getValue(r.index), r.in3D) << r.index;
    }
}

TEST(DiffVector, SettersRecomputeTheLengthAndIgnoreBadIndices)
{
    DiffVector3D u(1.0, 2.0, 2.0);
    u.setValue(3, 100.0);
    u.setValue(-1, 100.0);
    EXPECT_EQ(u.getLength(), 3.0);
    EXPECT_EQ(u.getValue(0), 1.0);
    u.setValue(2, 14.0);  // (1, 2, 14): 1 + 4 + 196 = 201
    EXPECT_EQ(u.getLength(), std::sqrt(201.0));
    u.setValues(0.0, 3.0, 4.0);
    EXPECT_EQ(u.getLength(), 5.0);

    DiffVector* base = &u;
    base->setValue(0, 12.0);  // (12, 3, 4)
    EXPECT_EQ(u.getLength(), 13.0);
    base->setValues(0.0, 0.0);  // z stays in the length
    EXPECT_EQ(u.getLength(), 4.0);

    DiffVector2D v(0.0, 0.0);
    v.setValue(2, 5.0);  // outside 0..1
    EXPECT_EQ(v.getLength(), 0.0);
    v.setValue(1, -5.0);
    EXPECT_EQ(v.getLength(), 5.0);
    v.setValues(5.0, 12.0);
    EXPECT_EQ(v.getLength(), 13.0);

    // u is (0, 0, 4) by now, so assignment must carry over both z and the length.
    DiffVector3D copy(0.0, 0.0, 0.0);
    copy = u;
    EXPECT_EQ(copy.getZ(), 4.0);
    EXPECT_EQ(copy.getLength(), 4.0);
}

TEST(DiffVector, CompareLengthTable)
{
    // shortV and equalV both have length 1 and compare true in either order, so the relation is
    // "not longer than". Mixed dimensions give false both ways, even though flat (0.5) is shorter
    // than shortV.
    DiffVector3D shortV(1.0, 0.0, 0.0), longV(0.0, 2.0, 0.0), equalV(0.0, 0.0, -1.0);
    DiffVector3D nanV(kNaN, 0.0, 0.0);
    DiffVector2D flat(0.5, 0.0);
    struct Row {
        DiffVector* a;
        DiffVector* b;
        bool expected;
        const char* what;
    };
    const Row rows[] = {
        {&shortV, &longV, true, "shorter"},
        {&longV, &shortV, false, "longer"},
        {&shortV, &equalV, true, "equal, one way"},
        {&equalV, &shortV, true, "equal, other way"},
        {&flat, &shortV, false, "2D before 3D"},
        {&shortV, &flat, false, "3D before 2D"},
        {&nanV, &longV, false, "NaN first"},
        {&longV, &nanV, false, "NaN second"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DiffVector::compareLength(r.a, r.b), r.expected) << r.what;
}

TEST(DiffVector, SortOfManyEqualLengthsStaysInRangeAndStable)
{
    // Forty vectors of length 5 in different directions, with two shorter, one longer and two
    // NaN lengths mixed in: a comparator that is not a strict weak order may run off the range.
    std::vector<std::unique_ptr<DiffVector3D>> owned;
    // These pointers stay valid while owned grows, because reallocation moves the unique_ptrs and
    // not the vectors they point to.
    std::vector<DiffVector*> list;
    auto push = [&](double x, double y, double z) {
        owned.push_back(std::make_unique<DiffVector3D>(x, y, z));
        list.push_back(owned.back().get());
    };
    push(kNaN, 0.0, 0.0);
    for (int i = 0; i < 40; ++i) {
        if (i == 7)
            push(0.0, 9.0, 0.0);
        if (i == 20)
            push(1.0, 0.0, 0.0);
        if (i == 33)
            push(kNaN, 1.0, 0.0);
        // Odd i gives (3, 4, 0) and even i gives (0, 5, 0), both exactly 5 long, so only list
        // position tells the ties apart.
        push(i % 2 ? 3.0 : 0.0, i % 2 ? 4.0 : 5.0, 0.0);
    }
    push(0.0, 0.0, 2.0);
    const std::vector<DiffVector*> before = list;

    DiffVector::sortByLength(list);

    ASSERT_EQ(list.size(), before.size());
    EXPECT_EQ(list[0]->getLength(), 1.0);
    EXPECT_EQ(list[1]->getLength(), 2.0);
    // The forty equal ones keep their list order.
    std::vector<DiffVector*> equalInOrder;
    for (DiffVector* v : before)
        if (v->getLength() == 5.0)
            equalInOrder.push_back(v);
    for (std::size_t i = 0; i < equalInOrder.size(); ++i)
        EXPECT_EQ(list[2 + i], equalInOrder[i]) << i;
    // Of 45 entries, lengths 1 and 2 take slots 0 and 1, the forty fives slots 2 to 41, the nine
    // slot 42, and the NaNs the end.
    EXPECT_EQ(list[42]->getLength(), 9.0);
    EXPECT_TRUE(std::isnan(list[43]->getLength()));
    EXPECT_TRUE(std::isnan(list[44]->getLength()));
    EXPECT_EQ(list[43], before[0]);  // NaNs keep their order too
}

TEST(DiffVector, DeletionThroughTheBase)
{
    // The lattice search releases its DiffVector3D values through DiffVector pointers; the
    // sanitizers check that this is well defined.
    std::vector<DiffVector*> list{new DiffVector3D(1.0, 2.0, 3.0), new DiffVector2D(1.0, 1.0)};
    // Getting z through a base pointer requires the call to reach the 3D version.
    EXPECT_EQ(list[0]->getValue(2), 3.0);
    for (DiffVector* v : list)
        delete v;
}
