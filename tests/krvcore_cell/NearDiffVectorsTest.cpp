// The pairs found through cells against the loop over every pair, which stays the reference:
// the same vectors bit for bit, in the same order, the same rows, the same early stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "krvcore/cell/CalculateDiffVectors.h"
#include "support/VectorBits.h"

namespace {

using Centres = std::vector<CalculateDiffVectors::Centre>;
using Bits = std::array<std::uint64_t, 3>;

const double kNearInf = std::numeric_limits<double>::infinity();
const double kNearNaN = std::numeric_limits<double>::quiet_NaN();

// What a loop hands out: each vector's bits, and a row mark (all ones) after each row.
struct Record {
    std::vector<Bits> events;
    std::size_t vectors = 0;
};

// The visit and the row mark that record into r; the visit asks to stop at vector stopAfter (0:
// never).
auto recordVisits(Record& r, std::size_t stopAfter)
{
    return [&r, stopAfter](const double* d) {
        r.events.push_back(vectorBits(d));
        return ++r.vectors != stopAfter;
    };
}
auto recordRows(Record& r)
{
    return [&r](std::size_t i) { r.events.push_back({~std::uint64_t(0), ~std::uint64_t(0), std::uint64_t(i)}); };
}

void plainLoop(const Centres& centres, double lower, double upper, bool half, std::size_t stopAfter, Record& r)
{
    CalculateDiffVectors::forEachDiffVector(centres, lower, upper, half, recordVisits(r, stopAfter), recordRows(r));
}

void nearLoop(const Centres& centres, double lower, double upper, bool half, std::size_t stopAfter, Record& r)
{
    const PairCells cells(centres, upper);
    CalculateDiffVectors::forEachNearDiffVector(cells, centres, lower, upper, half, recordVisits(r, stopAfter),
                                                recordRows(r));
}

// A jittered oblique lattice around the origin, so that cells of both signs hold centres.
Centres latticeCentres(unsigned seed, double jitter)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    const double a[3] = {9.1, 0.7, 0.4}, b[3] = {-1.2, 10.3, 0.9}, c[3] = {0.8, -0.6, 11.7};
    Centres out;
    for (int h = -7; h <= 7; ++h)
        for (int k = -7; k <= 7; ++k)
            for (int l = -7; l <= 7; ++l) {
                CalculateDiffVectors::Centre p;
                for (std::size_t i = 0; i < 3; ++i)
                    p[i] = h * a[i] + k * b[i] + l * c[i] + off(random);
                if (std::hypot(p[0], p[1], p[2]) < 60)
                    out.push_back(p);
            }
    return out;
}

Centres uniformCentres(unsigned seed, std::size_t n, double from, double to)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(from, to);
    Centres out(n);
    for (auto& v : out)
        v = {at(random), at(random), at(random)};
    return out;
}

// Whole-pixel centres 6, 8 and 12 apart, some twice: many vectors exactly as long as the whole
// window bounds (6, 8, 10, 12, 24 ...) and exactly a cell edge apart, on the half-space plane too.
Centres tiedCentres()
{
    Centres out;
    for (int x = -24; x <= 24; x += 6)
        for (int y = -24; y <= 24; y += 8)
            for (int z = 0; z <= 48; z += 12) {
                out.push_back({double(x), double(y), double(z)});
                if ((x + y + z) % 5 == 0)
                    out.push_back({double(x), double(y), double(z)});
            }
    return out;
}

// Five places holding forty reflections each.
Centres piledUpCentres()
{
    Centres out;
    const CalculateDiffVectors::Centre places[] = {{0, 0, 0}, {10, 0, 0}, {0, 12, 0}, {0, 0, 14}, {30, 32, 34}};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> off(-0.2, 0.2);
    for (const auto& p : places)
        for (int n = 0; n < 40; ++n)
            out.push_back({p[0] + off(random), p[1] + off(random), p[2] + off(random)});
    return out;
}

// Zeros of both signs, subnormals, infinities and not-a-numbers among whole-ten centres.
Centres awkward()
{
    Centres out = tiedCentres();
    for (const CalculateDiffVectors::Centre& s :
         {CalculateDiffVectors::Centre{-0.0, 0.0, -0.0}, {0.0, -0.0, 0.0}, {24.0, 0.0, 0.0}, {1e-310, 0.0, 12.0},
          {-1e-310, -0.0, 12.0}, {kNearInf, 1.0, 0.0}, {-kNearInf, 0.0, 0.0}, {kNearInf, kNearInf, kNearInf}, {kNearNaN, 1.0, 2.0},
          {0.0, 0.0, kNearNaN}})
        out.push_back(s);
    return out;
}

struct CentresInput {
    const char* name;
    std::function<Centres()> centres;
};

struct SearchWindow {
    double lower, upper;
};

}  // namespace

TEST(NearDiffVectors, VisitWhatEveryPairGaveInItsOrder)
{
    const CentresInput inputs[] = {
        {"lattice", [] { return latticeCentres(3, 0.4); }},
        {"random cloud", [] { return uniformCentres(11, 400, -80.0, 80.0); }},
        {"tied whole-pixel centres", tiedCentres},
        {"piled up", piledUpCentres},
        {"awkward values", awkward},
        {"empty", [] { return Centres{}; }},
        {"one reflection", [] { return Centres{{1.0, 2.0, 3.0}}; }},
        {"far from the origin", [] { return uniformCentres(12, 300, 1e6, 1e6 + 90.0); }},
        {"beyond the cell numbers", [] { return Centres{{0, 0, 0}, {5, 0, 0}, {1e300, 0, 0}, {1e300, 3, 0}}; }},
    };
    const SearchWindow windows[] = {
        {5.0, 24.0}, {6.0, 12.0}, {0.0, 10.0}, {2.0, 51.0}, {0.0, 1e-300},  // the last: cells finer than any number
        {0.0, kNearInf}, {kNearInf, kNearInf}, {-1.0, kNearInf}, {8.0, 6.0}, {kNearNaN, 24.0}, {5.0, kNearNaN}, {0.0, 1000.0},
    };
    for (const CentresInput& input : inputs) {
        const Centres centres = input.centres();
        for (const SearchWindow& w : windows)
            for (const bool half : {true, false}) {
                SCOPED_TRACE(::testing::Message() << input.name << ", window " << w.lower << " .. " << w.upper
                                                  << (half ? ", half space" : ", full space"));
                Record plain, near;
                plainLoop(centres, w.lower, w.upper, half, 0, plain);
                nearLoop(centres, w.lower, w.upper, half, 0, near);
                EXPECT_EQ(near.vectors, plain.vectors);
                EXPECT_TRUE(near.events == plain.events);
                // A visit that asks to stop ends both loops at the same vector, inside a row.
                if (plain.vectors > 2) {
                    Record plainStopped, nearStopped;
                    plainLoop(centres, w.lower, w.upper, half, plain.vectors / 2, plainStopped);
                    nearLoop(centres, w.lower, w.upper, half, plain.vectors / 2, nearStopped);
                    EXPECT_EQ(nearStopped.vectors, plain.vectors / 2);
                    EXPECT_TRUE(nearStopped.events == plainStopped.events);
                }
            }
    }
}

TEST(NearDiffVectors, CellsHandOverOnlyNeighboursAndSayWhenTheyCannotBoundThePairs)
{
    // A cloud ten upper lengths wide: a centre's partners lie in its 27 cells, a small share.
    const Centres cloud = uniformCentres(7, 2000, 0.0, 100.0);
    const PairCells cells(cloud, 10.0);
    ASSERT_TRUE(cells.usable());
    const std::uint64_t all = std::uint64_t(cloud.size()) * (cloud.size() - 1) / 2;
    EXPECT_GT(cells.candidatePairs(), 0u);
    EXPECT_LT(cells.candidatePairs(), all / 10);
    std::uint64_t handedOver = 0;
    std::vector<std::uint32_t> partners;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        cells.laterPartners(i, partners);
        handedOver += partners.size();
        std::vector<std::uint32_t> sorted = partners;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "each partner once";
        for (std::size_t k = 0; k < partners.size(); ++k) {
            ASSERT_GT(partners[k], i);
            for (std::size_t d = 0; d < 3; ++d)
                ASSERT_LT(std::fabs(cloud[partners[k]][d] - cloud[i][d]), 2 * 10.0 * (1 + 1e-6));
        }
    }
    EXPECT_LE(handedOver, cells.candidatePairs());

    // Centres that are not finite take part in no pair below a finite upper length.
    const Centres withInfinite = {{0, 0, 0}, {kNearInf, 0, 0}, {1, 0, 0}, {kNearNaN, 0, 0}};
    const PairCells someFinite(withInfinite, 10.0);
    ASSERT_TRUE(someFinite.usable());
    someFinite.laterPartners(1, partners);
    EXPECT_TRUE(partners.empty());
    someFinite.laterPartners(0, partners);
    EXPECT_EQ(partners, std::vector<std::uint32_t>{2});

    const struct {
        const char* what;
        Centres centres;
        double upper;
    } unbounded[] = {
        {"an infinite upper length", cloud, kNearInf},
        {"a not-a-number upper length", cloud, kNearNaN},
        {"a zero upper length", cloud, 0.0},
        {"coordinates beyond the cell numbers", {{0, 0, 0}, {1e300, 0, 0}}, 10.0},
        {"an upper length below the coordinates' precision", cloud, 1e-300},
    };
    for (const auto& u : unbounded)
        EXPECT_FALSE(PairCells(u.centres, u.upper).usable()) << u.what;
    EXPECT_TRUE(PairCells(Centres{}, 10.0).usable());
}
