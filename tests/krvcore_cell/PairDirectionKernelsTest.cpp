/*
 * Checks the batch kernels for centre differences and for direction binning against plain scalar
 * rules, one kernel version after another. The pair test gives the same awkward centres to
 * forEachDiffVector and to the kernels and compares the kept vectors bit for bit. The window test
 * holds the bounds on squared lengths against the square root itself. In the binning test a kernel
 * may leave a direction open but must not bin one wrongly, and the last test compares the offered
 * versions with what the processor reports.
 */
#include "krvcore/cell/PairDirectionKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "krvcore/cell/CalculateDiffVectors.h"
#include "support/VectorBits.h"

// Every kernel version this processor runs (the plainest and, where there is one, the widest)
// against the exact rules: a processor with AVX2 would otherwise never run the narrower one.
namespace {

const double kPi = 3.14159265358979323846;

using Centres = std::vector<CalculateDiffVectors::Centre>;

// Bit patterns tell -0.0 from 0.0 and let a not-a-number equal itself, which comparing the doubles
// with == would not.
std::array<std::uint64_t, 3> componentBits(double x, double y, double z)
{
    const double d[3] = {x, y, z};
    return vectorBits(d);
}

// Grid centres (shared components, so the half-space choice looks past x) with zeros of both
// signs, subnormals, infinities and not-a-numbers among them.
Centres awkwardCentres()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 random(21);
    // Seven values per axis, -30 to 30 in tens, so many pairs share an x or a y and their
    // difference there is exactly zero.
    std::uniform_int_distribution<int> step(-3, 3);
    Centres c;
    for (int i = 0; i < 90; ++i)
        c.push_back({10.0 * step(random), 10.0 * step(random), 10.0 * step(random)});
    for (const CalculateDiffVectors::Centre& s :
         {CalculateDiffVectors::Centre{-0.0, 0.0, -0.0}, {0.0, -0.0, 0.0}, {30.5, 0.0, 0.0}, {1e-310, 0.0, 40.0},
          {-1e-310, -0.0, 40.0}, {inf, 1.0, 0.0}, {-inf, 0.0, 0.0}, {nan, 1.0, 2.0}, {0.0, 0.0, nan}})
        c.push_back(s);
    return c;
}

// The exact rule for one angle. Angle and bin size are both rounded to float before the division,
// since that rounding can move an angle beside an edge into the next bin. An angle of pi with 10
// bins divides to about 10 and goes to bin 9, the last one; an index above bins is refused and
// *bin stays unwritten.
bool plainBin(double angle, int bins, int* bin)
{
    const float stored = float(angle);
    const float binSize = float(kPi / bins);
    // Written as a negated >= so that a not-a-number is refused together with the negative angles.
    if (!(stored >= 0.0f))
        return false;
    // Truncated as a double and compared with bins before the cast, because converting a value
    // outside the int range to int is undefined.
    const double index = std::trunc(double(stored / binSize));
    if (index > bins)
        return false;
    *bin = index == bins ? bins - 1 : int(index);
    return true;
}

// Length windows whose bounds are lengths of the awkward centres' pairs (10, sqrt(200), 30 and 50
// as BasicMath::Norm rounds them), a float step beside them, open, empty and not-a-number ones.
struct LengthBounds {
    // Both bounds are exclusive: a length equal to either is outside, so {0, 0} and {30, 10} keep
    // nothing, and neither does a window with a not-a-number bound.
    double lower, upper;
};
std::vector<LengthBounds> awkwardWindows()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double root200 = std::sqrt(200.0);
    // {10, 30} leaves out pairs of length exactly 10 or 30. In the fourth window each bound is
    // moved one double outwards, so sqrt(200) and 30 are just inside; in the fifth they move
    // inwards, and 10 and 50 stay out.
    return {{0.0, 1e300},
            {10.0, 30.0},
            {root200, 50.0},
            {std::nextafter(root200, 0.0), std::nextafter(30.0, inf)},
            {std::nextafter(10.0, inf), std::nextafter(50.0, 0.0)},
            {-1.0, inf},
            {-inf, 1e-300},
            {nan, 50.0},
            {10.0, nan},
            {30.0, 10.0},
            {0.0, 0.0}};
}

}  // namespace

TEST(PairDirectionKernels, EveryVersionKeepsThePairRuleBitForBit)
{
    const Centres centres = awkwardCentres();
    std::vector<double> bx, by, bz;
    for (const auto& c : centres) {
        bx.push_back(c[0]);
        by.push_back(c[1]);
        bz.push_back(c[2]);
    }
    for (std::size_t v = 0; v < PairDirectionKernels::availableCount(); ++v) {
        const PairDirectionKernels::Kernels& kernels = PairDirectionKernels::available(v);
        for (const LengthBounds w : awkwardWindows()) {
            SCOPED_TRACE(::testing::Message() << kernels.name << ", window " << w.lower << " .. " << w.upper);
            std::vector<std::array<std::uint64_t, 3>> plain, fast;
            CalculateDiffVectors::forEachDiffVector(centres, w.lower, w.upper, true, [&](const double* d) {
                plain.push_back(vectorBits(d));
                return true;
            });
            std::vector<double> x(centres.size()), y(centres.size()), z(centres.size());
            // One bit per partner: 99 centres need two words. The buffers are reused for each i,
            // so entries from n on may be left over from an earlier row and are not read.
            std::vector<std::uint64_t> kept(centres.size() / 64 + 1);
            const PairDirectionKernels::LengthWindow window = PairDirectionKernels::lengthWindow(w.lower, w.upper);
            for (std::size_t i = 0; i < centres.size(); ++i) {
                // Only the centres after i are partners, so each pair comes up once: 98 for the
                // first centre, none for the last, where the column pointers stand one past the
                // end.
                const std::size_t n = centres.size() - i - 1;
                const std::size_t count =
                    kernels.halfSpaceDifferences(centres[i][0], centres[i][1], centres[i][2], bx.data() + i + 1,
                                                 by.data() + i + 1, bz.data() + i + 1, n, window, x.data(), y.data(),
                                                 z.data(), kept.data());
                std::size_t bits = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    // Partner k has bit k % 64 of word k / 64; k = 70 is bit 6 of word 1.
                    if ((kept[k / 64] >> (k % 64)) & 1) {
                        fast.push_back(componentBits(x[k], y[k], z[k]));
                        ++bits;
                    }
                }
                EXPECT_EQ(count, bits);
            }
            // Compared whole, so the kernels must also keep the vectors in the order of
            // forEachDiffVector.
            EXPECT_EQ(fast, plain);
        }
    }
}

// The window on squares says of every square what the square root compared with the bounds says:
// at the window's own squares and a few steps either side, at the bounds' squares, at the ends of
// the doubles and at random.
TEST(PairDirectionKernels, LengthWindowOnSquaresAgreesWithTheSquareRoot)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double largest = std::numeric_limits<double>::max();
    const double tiniest = std::numeric_limits<double>::denorm_min();
    std::vector<LengthBounds> windows = awkwardWindows();
    // Windows whose squared bounds leave the ordinary doubles: 1e-300 squared underflows to zero,
    // 1e-155 squared is subnormal, and 1.5e154 squared overflows to infinity although the length
    // itself is finite.
    for (const LengthBounds w : std::vector<LengthBounds>{{30.5, 1000.0},
                                              {0.1, 0.3},
                                              {tiniest, 1e-160},
                                              {1e-300, 1e-155},
                                              {1e154, 1.5e154},
                                              {1e200, largest},
                                              {largest, inf},
                                              {inf, inf},
                                              {-0.0, 1.0},
                                              {nan, nan}})
        windows.push_back(w);
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> exponent(-320.0, 308.0);
    for (const LengthBounds w : windows) {
        SCOPED_TRACE(::testing::Message() << "window " << w.lower << " .. " << w.upper);
        const PairDirectionKernels::LengthWindow window = PairDirectionKernels::lengthWindow(w.lower, w.upper);
        std::vector<double> squares = {0.0, -0.0, tiniest, 1.0, largest, inf, nan};
        for (double centre : {window.fromSquare, window.belowSquare, w.lower * w.lower, w.upper * w.upper}) {
            if (!std::isfinite(centre))
                continue;
            double below = centre, above = centre;
            squares.push_back(centre);
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, -inf);
                above = std::nextafter(above, inf);
                squares.push_back(below);
                squares.push_back(above);
            }
        }
        for (int i = 0; i < 200; ++i)
            squares.push_back(std::pow(10.0, exponent(random)));
        for (double s : squares) {
            if (s < 0.0)
                continue;  // no square is below zero
            const double length = std::sqrt(s);
            // On squares the lower bound is inclusive, though on lengths it is exclusive:
            // fromSquare has to be the smallest square whose root exceeds lower. For a
            // not-a-number square all four comparisons are false, so both sides agree that it is
            // outside.
            EXPECT_EQ(s >= window.fromSquare, w.lower < length) << "square " << s;
            EXPECT_EQ(s < window.belowSquare, length < w.upper) << "square " << s;
        }
    }
}

TEST(PairDirectionKernels, EveryVersionSettlesOnlyWhatTheExactRuleBinsAlike)
{
    struct Size {
        int width, height;
    };
    for (std::size_t v = 0; v < PairDirectionKernels::availableCount(); ++v) {
        const PairDirectionKernels::Kernels& kernels = PairDirectionKernels::available(v);
        for (const Size size : {Size{512, 512}, Size{24, 10}}) {
            SCOPED_TRACE(::testing::Message() << kernels.name << ", " << size.width << " x " << size.height);
            std::mt19937 random(3);
            std::uniform_real_distribution<double> angle(0.0, kPi);
            std::vector<double> x, y, z;
            // Turns two angles into a unit vector from which the exact rule recovers them: for phi
            // from 0 to pi, phi - pi / 2 lies within the range where atan2 does not wrap, so
            // adding pi / 2 gives phi back.
            auto add = [&](double phi, double theta) {
                x.push_back(std::sin(theta) * std::cos(phi - kPi / 2));
                y.push_back(std::sin(theta) * std::sin(phi - kPi / 2));
                z.push_back(std::cos(theta));
            };
            for (int i = 0; i < 5001; ++i)
                add(angle(random), angle(random));
            // Directions on each bin edge and 1e-8 either side, laid out with the float bin size
            // the exact rule divides by. At k = 0 the offset -1e-8 makes phi negative, which the
            // exact rule refuses, so a kernel must not settle it.
            for (int k = 0; k <= size.width; ++k)
                for (double offset : {-1e-8, 0.0, 1e-8})
                    add(double(float(kPi / size.width)) * k + offset, angle(random));
            for (int k = 0; k <= size.height; ++k)
                for (double offset : {-1e-8, 0.0, 1e-8})
                    add(angle(random), double(float(kPi / size.height)) * k + offset);
            const PairDirectionKernels::RoughBinning binning = {1.0 / double(float(kPi / size.width)),
                                                                1.0 / double(float(kPi / size.height)),
                                                                double(size.width),
                                                                double(size.height)};
            const std::size_t n = x.size();
            std::vector<std::int32_t> cell(n);
            // Rounded up to whole words: the 8079 directions at 512 x 512 take 127 words, with 15
            // bits used in the last.
            std::vector<std::uint64_t> settled((n + 63) / 64);
            kernels.roughBins(x.data(), y.data(), z.data(), n, binning, cell.data(), settled.data());
            ASSERT_NE(n % 64, 0u) << "a last word with room for bits past the directions";
            EXPECT_EQ(settled.back() >> (n % 64), 0u) << "no bits past the directions";
            std::size_t settledCount = 0;
            for (std::size_t k = 0; k < n; ++k) {
                if (!((settled[k / 64] >> (k % 64)) & 1))
                    continue;
                ++settledCount;
                int pa = -1, pb = -1;
                ASSERT_TRUE(plainBin(std::atan2(y[k], x[k]) + kPi / 2, size.width, &pa) &&
                            plainBin(std::atan2(std::sqrt(x[k] * x[k] + y[k] * y[k]), z[k]), size.height, &pb))
                    << "direction " << k << " settled but outside";
                // Cells are numbered with the phi bin outermost: at 24 x 10, phi bin 3 and theta
                // bin 7 make cell 37.
                EXPECT_EQ(cell[k], pa * size.height + pb) << "direction " << k;
            }
            // Random directions lie almost all well inside their bins: the estimate must settle
            // most of them, or it saves nothing.
            EXPECT_GT(settledCount, 4500u);
            EXPECT_LT(settledCount, n) << "the edge directions are left to the exact rule";
        }
    }
}

#if defined(__x86_64__)
// The tests above check every version the library offers; this one makes sure each wider version
// is among them where this processor runs it (or they would skip it unnoticed), and that the
// widest, which a trial runs, is the one chosen.
TEST(PairDirectionKernels, EveryWiderVersionIsOfferedWhereTheProcessorHasItAndTheWidestChosen)
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    struct Version {
        const char* name;
        bool runs;
    };
    // The loop goes from the narrower to the wider version, so the last one that runs overwrites
    // widest; if neither runs, version 0 must be the chosen one.
    std::string widest = PairDirectionKernels::available(0).name;
    for (const Version version : {Version{"AVX2 with FMA", avx2}, Version{"AVX-512", avx512}}) {
        SCOPED_TRACE(version.name);
        bool offered = false;
        for (std::size_t v = 0; v < PairDirectionKernels::availableCount(); ++v)
            offered = offered || std::string(PairDirectionKernels::available(v).name) == version.name;
        EXPECT_EQ(offered, version.runs);
        if (version.runs)
            widest = version.name;
    }
    // Wrapped in std::string so that the text is compared, not the pointers.
    EXPECT_EQ(std::string(PairDirectionKernels::best().name), widest);
}
#endif
