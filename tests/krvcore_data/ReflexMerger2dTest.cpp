// Merging of close reflections: the earliest reflection absorbs, the last one fills the freed place.
#include <gtest/gtest.h>

#include <vector>

#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexMerger2d.h"
#include "krvcore/data/ReflexVector.h"

namespace {

// Counts destructions, so that the tests see which reflections a merge deleted.
struct CountedReflex : Reflex {
    CountedReflex(double x, double y, double z, int* deaths) : Reflex(x, y, z), deaths(deaths) {}
    ~CountedReflex() override { ++*deaths; }
    int* deaths;
};

struct Expected {
    double x, y, z, intensity;
};

void expectList(const ReflexVector& list, const std::vector<Expected>& expected, const char* what)
{
    ASSERT_EQ(list.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NE(list[i], nullptr) << what << " #" << i;
        EXPECT_NEAR(list[i]->getCenterInX(), expected[i].x, 1e-12) << what << " #" << i;
        EXPECT_NEAR(list[i]->getCenterInY(), expected[i].y, 1e-12) << what << " #" << i;
        EXPECT_NEAR(list[i]->getCenterInZ(), expected[i].z, 1e-12) << what << " #" << i;
        EXPECT_NEAR(list[i]->getIntensity(), expected[i].intensity, 1e-12) << what << " #" << i;
    }
}

void fillOnXAxis(ReflexVector& list, const std::vector<double>& xs, int* deaths)
{
    for (double x : xs)
        list.push_back(new CountedReflex(x, 0.0, 0.0, deaths));
}

}  // namespace

TEST(ReflexMerger2d, ThreePeaksOfWhichTwoJoin)
{
    int deaths = 0;
    ReflexVector list;
    fillOnXAxis(list, {0.0, 10.0, 25.0}, &deaths);
    std::vector<int> merged;
    ReflexMerger2d::mergeReflexes(&list, &merged, 20);
    // 10 joins 0 (now at 5, intensity 2); 25 is exactly 20 from 5, which is not closer than 20.
    expectList(list, {{5.0, 0.0, 0.0, 2.0}, {25.0, 0.0, 0.0, 1.0}}, "distance 20");
    EXPECT_EQ(merged, std::vector<int>({0}));
    EXPECT_EQ(deaths, 1);
}

TEST(ReflexMerger2d, SwapWithLastDecidesWhatJoins)
{
    // A(0) B(-9) C(5) D(8), distance 10. B joins A (A at -4.5, weight 2) and D moves into B's place;
    // D is 12.5 away and stays; C is 9.5 away and joins (A at -4/3, weight 3). An order-keeping
    // removal would test C before D and then find D 9.33 from A, merging everything.
    int deaths = 0;
    ReflexVector list;
    fillOnXAxis(list, {0.0, -9.0, 5.0, 8.0}, &deaths);
    std::vector<int> merged;
    ReflexMerger2d::mergeReflexes(&list, &merged, 10);
    expectList(list, {{-4.0 / 3.0, 0.0, 0.0, 3.0}, {8.0, 0.0, 0.0, 1.0}}, "swap with last");
    EXPECT_EQ(merged, std::vector<int>({0, 0}));
    EXPECT_EQ(deaths, 2);
}

TEST(ReflexMerger2d, LaterReflectionsMergeIntoTheirOwnEarliestNeighbour)
{
    // In 3D: P0 and P3 are 1 apart; P1 and P2 are 2 apart; nothing else is within 3.
    int deaths = 0;
    ReflexVector list;
    list.push_back(new CountedReflex(0.0, 0.0, 0.0, &deaths));
    list.push_back(new CountedReflex(10.0, 10.0, 10.0, &deaths));
    list.push_back(new CountedReflex(10.0, 10.0, 12.0, &deaths));
    list.push_back(new CountedReflex(0.0, 1.0, 0.0, &deaths));
    list[2]->setIntensity(3.0);
    std::vector<int> merged;
    ReflexMerger2d::mergeReflexes(&list, &merged, 3);
    expectList(list, {{0.0, 0.5, 0.0, 2.0}, {10.0, 10.0, 11.5, 4.0}}, "two pairs");
    EXPECT_EQ(merged, std::vector<int>({0, 1}));
    EXPECT_EQ(deaths, 2);

    // Without an index list the same merges happen.
    ReflexVector again;
    again.push_back(new Reflex(0.0, 0.0, 0.0));
    again.push_back(new Reflex(10.0, 10.0, 10.0));
    again.push_back(new Reflex(10.0, 10.0, 12.0));
    again.push_back(new Reflex(0.0, 1.0, 0.0));
    again[2]->setIntensity(3.0);
    ReflexMerger2d::mergeReflexes(&again, 3);
    expectList(again, {{0.0, 0.5, 0.0, 2.0}, {10.0, 10.0, 11.5, 4.0}}, "no index list");
}

TEST(ReflexMerger2d, ShortListsAndZeroDistanceChangeNothing)
{
    std::vector<int> merged = {42};
    ReflexVector empty;
    ReflexMerger2d::mergeReflexes(&empty, &merged, 100);
    EXPECT_TRUE(empty.empty());

    ReflexVector one;
    one.push_back(new Reflex(1.0, 2.0, 3.0));
    ReflexMerger2d::mergeReflexes(&one, &merged, 100);
    expectList(one, {{1.0, 2.0, 3.0, 1.0}}, "one reflection");

    ReflexVector same;
    same.push_back(new Reflex(1.0, 2.0, 3.0));
    same.push_back(new Reflex(1.0, 2.0, 3.0));
    ReflexMerger2d::mergeReflexes(&same, &merged, 0);
    EXPECT_EQ(same.size(), 2u) << "distance 0 admits nothing";
    EXPECT_EQ(merged, std::vector<int>({42})) << "nothing appended";

    ReflexMerger2d::mergeReflexes(nullptr, &merged, 5);
    ReflexMerger2d::mergeReflexes(nullptr, 5);
}

TEST(ReflexMerger2d, NullElementsTakePartInNoMerge)
{
    int deaths = 0;
    ReflexVector list;
    list.push_back(nullptr);
    list.push_back(new CountedReflex(0.0, 0.0, 0.0, &deaths));
    list.push_back(nullptr);
    list.push_back(new CountedReflex(1.0, 0.0, 0.0, &deaths));
    std::vector<int> merged;
    ReflexMerger2d::mergeReflexes(&list, &merged, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], nullptr);
    ASSERT_NE(list[1], nullptr);
    EXPECT_EQ(list[1]->getCenterInX(), 0.5);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(merged, std::vector<int>({1}));
    EXPECT_EQ(deaths, 1);
}

TEST(ReflexMerger2d, MergeTwoMovesTheLastIntoTheFreedPlace)
{
    int deaths = 0;
    ReflexVector list;
    fillOnXAxis(list, {0.0, 10.0, 20.0, 30.0}, &deaths);
    Reflex* last = list[3];
    ReflexMerger2d::mergetwoReflexes(&list, 0, 1);
    expectList(list, {{5.0, 0.0, 0.0, 2.0}, {30.0, 0.0, 0.0, 1.0}, {20.0, 0.0, 0.0, 1.0}}, "middle");
    EXPECT_EQ(list[1], last);
    EXPECT_EQ(deaths, 1);

    ReflexMerger2d::mergetwoReflexes(&list, 1, 2);  // j is the last place
    expectList(list, {{5.0, 0.0, 0.0, 2.0}, {25.0, 0.0, 0.0, 2.0}}, "last");
    EXPECT_EQ(deaths, 2);

    ReflexMerger2d::mergetwoReflexes(&list, 1, 0);  // j before i works the same way
    expectList(list, {{15.0, 0.0, 0.0, 4.0}}, "j before i");
    EXPECT_EQ(deaths, 3);
}

TEST(ReflexMerger2d, MergeTwoIgnoresIndicesItCannotUse)
{
    struct Case {
        const char* name;
        int i, j;
    };
    const Case cases[] = {
        {"i == j", 1, 1}, {"i past the end", 3, 0}, {"j past the end", 0, 3},
        {"negative i", -1, 0}, {"negative j", 0, -1},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        ReflexVector list;
        fillOnXAxis(list, {0.0, 10.0, 20.0}, &deaths);
        ReflexMerger2d::mergetwoReflexes(&list, c.i, c.j);
        expectList(list, {{0.0, 0.0, 0.0, 1.0}, {10.0, 0.0, 0.0, 1.0}, {20.0, 0.0, 0.0, 1.0}}, c.name);
        EXPECT_EQ(deaths, 0) << c.name;
    }
    ReflexVector empty;
    ReflexMerger2d::mergetwoReflexes(&empty, 0, 1);
    EXPECT_TRUE(empty.empty());
    ReflexMerger2d::mergetwoReflexes(nullptr, 0, 1);
}
