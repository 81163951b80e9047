#include "krvcore/cell/CalculateDiffVectors.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "support/LogRecorder.h"
#include "support/VectorBits.h"

namespace {

using ClusterPointList = std::vector<ClusterPoint<double>*>;

struct ListDeleter {
    void operator()(ClusterPointList* list) const
    {
        for (ClusterPoint<double>* p : *list)
            delete p;
        delete list;
    }
};
using OwnedList = std::unique_ptr<ClusterPointList, ListDeleter>;

// A reflection whose centre depends on the centre code and that counts how often it is asked.
class CodedReflex : public Reflex {
public:
    CodedReflex(double x, double y, double z, int* calls) : Reflex(x, y, z), calls(calls) {}
    double getCenter(int dimension, int code) const override
    {
        ++*calls;
        return Reflex::getCenter(dimension) + 1000.0 * code;
    }

private:
    int* calls;
};

struct DiffVec {
    double v[3];
};

// The plain pair loop: every pair (i < j), b - a then a - b, or in the half space the one of
// the two whose first non-zero component is positive; kept when strictly inside the window.
std::vector<DiffVec> bruteForce(const std::vector<DiffVec>& centres, double lower, double upper, bool half)
{
    std::vector<DiffVec> out;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        for (std::size_t j = i + 1; j < centres.size(); ++j) {
            DiffVec d1, d2;
            for (int k = 0; k < 3; ++k) {
                d1.v[k] = centres[j].v[k] - centres[i].v[k];
                d2.v[k] = -d1.v[k];
            }
            const double len = std::sqrt(d1.v[0] * d1.v[0] + d1.v[1] * d1.v[1] + d1.v[2] * d1.v[2]);
            if (!(len > lower && len < upper))
                continue;
            if (half) {
                const int first = d1.v[0] != 0.0 ? 0 : d1.v[1] != 0.0 ? 1 : 2;
                out.push_back(d1.v[first] > 0.0 ? d1 : d2);
            } else {
                out.push_back(d1);
                out.push_back(d2);
            }
        }
    }
    return out;
}

void fill(ReflexVector& list, const std::vector<DiffVec>& centres)
{
    for (const DiffVec& c : centres)
        list.push_back(new Reflex(c.v[0], c.v[1], c.v[2]));
}

Parameter window(double lower, double upper)
{
    Parameter p;
    p.setMinLength(lower);
    p.setMaxLength(upper);
    return p;
}

}  // namespace

TEST(CalculateDiffVectors, MatchesAPlainPairLoopInFullAndHalfSpace)
{
    // Integer centres make many pairs share a length and put some exactly on the bounds 3 and 9.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(-6, 6);
    std::vector<DiffVec> centres;
    for (int i = 0; i < 60; ++i)
        centres.push_back({{double(coord(rng)), double(coord(rng)), double(coord(rng))}});
    centres.push_back(centres[3]);  // a coincident pair
    centres.push_back({{centres[5].v[0], centres[5].v[1] + 3.0, centres[5].v[2]}});  // exactly 3 apart
    ReflexVector list;
    fill(list, centres);
    Parameter p = window(3.0, 9.0);

    for (bool half : {false, true}) {
        CalculateDiffVectors calc;
        OwnedList got(calc.calculateDiffVectors(&list, &p, nullptr, nullptr, half));
        ASSERT_NE(got, nullptr);
        const std::vector<DiffVec> expected = bruteForce(centres, 3.0, 9.0, half);
        ASSERT_EQ(got->size(), expected.size()) << half;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ClusterPoint<double>* q = (*got)[i];
            ASSERT_EQ(q->getDimension(), 3);
            EXPECT_EQ(q->getClusterID(), -1);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(q->getData(k), expected[i].v[k]) << i << ' ' << k;
            const double len = q->getLength();
            EXPECT_GT(len, 3.0);
            EXPECT_LT(len, 9.0);
        }
    }
}

TEST(CalculateDiffVectors, WindowBoundsAreExcluded)
{
    struct Row {
        double distance;
        std::size_t expectedInFullSpace;
    };
    // Window (2, 5): distances 2 and 5 on the bounds, 0 for coincident reflections.
    const Row rows[] = {{0.0, 0}, {2.0, 0}, {2.0000001, 2}, {4.9999999, 2}, {5.0, 0}, {7.0, 0}};
    Parameter p = window(2.0, 5.0);
    for (const Row& r : rows) {
        ReflexVector list;
        fill(list, {{{1.0, 1.0, 1.0}}, {{1.0, 1.0, 1.0 + r.distance}}});
        CalculateDiffVectors calc;
        OwnedList full(calc.calculateDiffVectors(&list, &p, nullptr, nullptr, false));
        OwnedList half(calc.calculateDiffVectors(&list, &p, nullptr, nullptr, true));
        EXPECT_EQ(full->size(), r.expectedInFullSpace) << r.distance;
        EXPECT_EQ(half->size(), r.expectedInFullSpace / 2) << r.distance;
    }
}

TEST(CalculateDiffVectors, HalfSpaceTakesTheFirstNonZeroComponentPositive)
{
    struct Row {
        DiffVec a, b;
        DiffVec expected;
    };
    const Row rows[] = {
        {{{0, 0, 0}}, {{3, -4, 0}}, {{3, -4, 0}}},  // b greater in x
        {{{3, -4, 0}}, {{0, 0, 0}}, {{3, -4, 0}}},  // b smaller in x
        {{{1, 5, 9}}, {{1, 2, 13}}, {{0, 3, -4}}},  // tie in x, b smaller in y
        {{{1, 2, 9}}, {{1, 2, 4}}, {{0, 0, 5}}},    // ties in x and y
    };
    Parameter p = window(1.0, 100.0);
    for (const Row& r : rows) {
        ReflexVector list;
        fill(list, {r.a, r.b});
        CalculateDiffVectors calc;
        OwnedList got(calc.calculateDiffVectors(&list, &p, nullptr, nullptr, true));
        ASSERT_EQ(got->size(), 1u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((*got)[0]->getData(k), r.expected.v[k]);
    }
}

TEST(CalculateDiffVectors, CornersAreOnlyWidened)
{
    ReflexVector list;
    fill(list, {{{0, 0, 0}}, {{2, -3, 1}}, {{1, 1, 1}}});
    Parameter p = window(0.5, 100.0);
    // Vectors (full space): ±(2,-3,1), ±(1,1,1), ±(-1,4,0).
    double minCorner[3] = {0.0, -100.0, 0.0};
    double maxCorner[3] = {0.0, 0.0, 100.0};
    CalculateDiffVectors calc;
    OwnedList got(calc.calculateDiffVectors(&list, &p, minCorner, maxCorner, false));
    ASSERT_EQ(got->size(), 6u);
    EXPECT_EQ(minCorner[0], -2.0);
    EXPECT_EQ(minCorner[1], -100.0);  // the caller's wider value stays
    EXPECT_EQ(minCorner[2], -1.0);
    EXPECT_EQ(maxCorner[0], 2.0);
    EXPECT_EQ(maxCorner[1], 4.0);
    EXPECT_EQ(maxCorner[2], 100.0);

    // Only one corner given: nothing is touched.
    double onlyMin[3] = {7.0, 7.0, 7.0};
    OwnedList again(calc.calculateDiffVectors(&list, &p, onlyMin, nullptr, false));
    EXPECT_EQ(onlyMin[0], 7.0);
}

TEST(CalculateDiffVectors, EmptyAndDegenerateInputs)
{
    Parameter p = window(0.0, 10.0);
    CalculateDiffVectors calc;
    LogRecorder log;
    EXPECT_EQ(calc.calculateDiffVectors(nullptr, &p, nullptr, nullptr, true), nullptr);
    ReflexVector empty;
    EXPECT_EQ(calc.calculateDiffVectors(&empty, &p, nullptr, nullptr, true), nullptr);
    EXPECT_TRUE(log.contains(">> CalculateDiffVectors::calculateDiffVectors", KRV::Debug));
    EXPECT_FALSE(log.contains("<< CalculateDiffVectors::calculateDiffVectors", KRV::Debug));

    ReflexVector one;
    fill(one, {{{1, 2, 3}}});
    OwnedList single(calc.calculateDiffVectors(&one, &p, nullptr, nullptr, false));
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->empty());
    EXPECT_TRUE(log.contains("<< CalculateDiffVectors::calculateDiffVectors", KRV::Debug));

    // Null elements are skipped, not taken as the origin.
    ReflexVector withNull;
    fill(withNull, {{{0, 0, 3}}});
    withNull.push_back(nullptr);
    fill(withNull, {{{0, 0, 0}}});
    OwnedList got(calc.calculateDiffVectors(&withNull, &p, nullptr, nullptr, true));
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0]->getData(2), 3.0);
}

TEST(CalculateDiffVectors, UsesTheCentreCodeAndTakesEachCentreOnce)
{
    int calls = 0;
    ReflexVector list;
    for (int i = 0; i < 10; ++i)
        list.push_back(new CodedReflex(double(i), 0.0, 0.0, &calls));
    Parameter p = window(0.0, 100.0);
    p.setWhichReflectionMiddleShouldUsed(3);
    CalculateDiffVectors calc;
    OwnedList got(calc.calculateDiffVectors(&list, &p, nullptr, nullptr, true));
    // The code shifts every centre by the same amount: the vectors are the plain ones.
    ASSERT_EQ(got->size(), 45u);
    EXPECT_EQ((*got)[0]->getData(0), 1.0);
    EXPECT_EQ((*got)[0]->getData(1), 0.0);
    EXPECT_EQ(calls, 30);  // three coordinates of ten reflections

    // The centre of code 3 lies at +3000: a window that only fits the shifted origin distance
    // shows that the code reached the reflections.
    ReflexVector pair;
    pair.push_back(new CodedReflex(0.0, 0.0, 0.0, &calls));
    pair.push_back(new Reflex(0.0, 0.0, 0.0));
    Parameter far = window(5000.0, 5300.0);  // |(3000, 3000, 3000)| = 5196.15
    far.setWhichReflectionMiddleShouldUsed(3);
    OwnedList shifted(calc.calculateDiffVectors(&pair, &far, nullptr, nullptr, true));
    ASSERT_EQ(shifted->size(), 1u);
    EXPECT_EQ((*shifted)[0]->getData(0), 3000.0);
}

namespace {

using DiffCentres = std::vector<CalculateDiffVectors::Centre>;
using Vector3 = std::array<double, 3>;

std::vector<std::array<std::uint64_t, 3>> pairByPair(const DiffCentres& centres, double lower, double upper)
{
    std::vector<std::array<std::uint64_t, 3>> out;
    CalculateDiffVectors::forEachDiffVector(centres, lower, upper, true, [&](const double* d) {
        out.push_back(vectorBits(d));
        return true;
    });
    return out;
}

std::vector<std::array<std::uint64_t, 3>> inBlocks(const DiffCentres& centres, double lower, double upper)
{
    std::vector<std::array<std::uint64_t, 3>> out;
    CalculateDiffVectors::forEachHalfSpaceDiffBlock(
        centres, lower, upper,
        [&](const double* x, const double* y, const double* z, const std::uint64_t* kept, std::size_t n) {
            EXPECT_GE(n, 1u) << "no empty blocks";
            for (std::size_t k = 0; k < n; ++k) {
                if ((kept[k / 64] >> (k % 64)) & 1) {
                    const double d[3] = {x[k], y[k], z[k]};
                    out.push_back(vectorBits(d));
                }
            }
            if (n % 64 != 0) {
                EXPECT_EQ(kept[n / 64] >> (n % 64), 0u) << "no bits past the pairs";
            }
            return true;
        });
    return out;
}

// DiffCentres on a coarse grid: many pairs share x (and y), so the half-space choice looks past the
// first component, and a flipped pair has zero components whose sign a - b and -(b - a) disagree on.
DiffCentres gridCentres(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-4, 4);
    DiffCentres c;
    for (std::size_t i = 0; i < count; ++i)
        c.push_back({8.0 * step(random), 8.0 * step(random), 8.0 * step(random)});
    return c;
}

DiffCentres randomCentres(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-300.0, 300.0);
    DiffCentres c;
    for (std::size_t i = 0; i < count; ++i)
        c.push_back({at(random), at(random), at(random)});
    return c;
}

}  // namespace

// The blocked pair rule against the one pair at a time, bit for bit and in order, on list sizes
// around the block sizes (odd and even ranges of partners, one partner, none).
TEST(CalculateDiffVectorsBlocks, MatchThePairRuleBitForBit)
{
    struct Case {
        const char* name;
        DiffCentres centres;
        double lower, upper;
        std::size_t atLeast;  // vectors kept: several blocks' worth for the long lists
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DiffCentres special = gridCentres(40, 5);
    for (const Vector3& c : {Vector3{0.0, 0.0, 0.0}, Vector3{-0.0, 0.0, -0.0}, Vector3{0.0, 0.0, 0.0},
                             Vector3{30.5, 0.0, 0.0}, Vector3{0.0, -1000.0, 0.0}, Vector3{nan, 1.0, 2.0},
                             Vector3{1.0, nan, 2.0}, Vector3{inf, 0.0, 0.0}, Vector3{-inf, 3.0, 0.0},
                             Vector3{inf, 0.0, 0.0}, Vector3{1e-310, 0.0, 40.0}, Vector3{-1e-310, 0.0, 40.0}})
        special.push_back(c);
    std::vector<Case> cases = {
        {"grid trial window", gridCentres(300, 1), 30.5, 1000.0, 3000},
        {"grid everything", gridCentres(261, 2), -1.0, inf, 3000},
        {"grid narrow window", gridCentres(257, 3), 8.0, 16.0, 300},
        {"random trial window", randomCentres(530, 4), 30.5, 1000.0, 3000},
        {"special values", special, 0.0, 1e300, 300},
        {"lengths on both bounds", {{0, 0, 0}, {30.5, 0, 0}, {0, -1000, 0}, {0, 0, 30.5000001}, {999.9999, 0, 0}},
         30.5, 1000.0, 3},
        {"two centres", {{1, 2, 3}, {1, 2, -40}}, 30.5, 1000.0, 1},
        {"one centre", {{1, 2, 3}}, 0.0, 1e9, 0},
        {"none", {}, 0.0, 1e9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = pairByPair(c.centres, c.lower, c.upper);
        const auto blocks = inBlocks(c.centres, c.lower, c.upper);
        ASSERT_EQ(blocks.size(), plain.size());
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_EQ(blocks[k], plain[k]) << "vector " << k;
        }
        EXPECT_GE(plain.size(), c.atLeast);
    }
}

TEST(CalculateDiffVectorsBlocks, StopWhenTheVisitorSaysSo)
{
    const DiffCentres centres = randomCentres(200, 7);
    int calls = 0;
    std::size_t first = 0;
    CalculateDiffVectors::forEachHalfSpaceDiffBlock(
        centres, -1.0, 1e9, [&](const double*, const double*, const double*, const std::uint64_t*, std::size_t n) {
            ++calls;
            first = n;
            return false;
        });
    EXPECT_EQ(calls, 1);
    EXPECT_LT(first, 200u * 199u / 2u) << "the first block holds only part of the pairs";
}
