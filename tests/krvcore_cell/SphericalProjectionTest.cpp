#include "krvcore/cell/KRVSphericalProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/DirectionHistogram.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "support/LogRecorder.h"

namespace {

const double kPiForProjection = 3.14159265358979323846;

// Owns the difference vectors handed to the histogram, as the trial evaluation does.
class Vectors {
public:
    Vectors(std::initializer_list<std::vector<double>> coordinates)
    {
        for (const std::vector<double>& c : coordinates)
            add(c);
    }
    ~Vectors()
    {
        for (ClusterPoint<double>* p : list)
            delete p;
    }
    Vectors(const Vectors&) = delete;
    Vectors& operator=(const Vectors&) = delete;

    void add(const std::vector<double>& c)
    {
        list.push_back(new ClusterPoint<double>(c.data(), static_cast<unsigned char>(c.size())));
    }

    std::vector<ClusterPoint<double>*> list;
};

struct Histogram {
    Histogram(int width, int height) : width(width), height(height), cells(std::size_t(width) * height, 0) {}
    float fill(Vectors& v, int* largest) { return KRVSphericalProjection::getSphericalHistoImage(&v.list, cells.data(), width, height, largest, false); }
    int at(int a, int b) const { return cells[std::size_t(a) * height + b]; }
    int total() const
    {
        int sum = 0;
        for (int c : cells)
            sum += c;
        return sum;
    }

    int width;
    int height;
    std::vector<int> cells;
};

// Variance of cell counts when k vectors share one of n cells: ((k - k/n)² + (n - 1)(k/n)²) / n.
double oneCellVariance(double k, double n)
{
    return (k * k - k * k / n) / n;
}

struct SingleDirectionCase {
    const char* name;
    std::vector<double> vector;
    int a;  // azimuth bin in a 512 × 512 histogram, worked out by hand
    int b;  // polar bin
};

class SingleDirection : public ::testing::TestWithParam<SingleDirectionCase> {};

TEST_P(SingleDirection, LandsInItsCellScaledTo255)
{
    const SingleDirectionCase& c = GetParam();
    Vectors v{c.vector};
    Histogram h(512, 512);
    int largest = -7;
    const float score = h.fill(v, &largest);
    EXPECT_EQ(largest, 1);
    EXPECT_EQ(h.at(c.a, c.b), 255);
    EXPECT_EQ(h.total(), 255) << "exactly one cell is set";
    EXPECT_NEAR(score, oneCellVariance(1, 512.0 * 512.0), 1e-4 * oneCellVariance(1, 512.0 * 512.0));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, SingleDirection,
    ::testing::Values(
        // phi = pi/2 and theta = pi/2: the middle of both ranges.
        SingleDirectionCase{"alongX", {1, 0, 0}, 256, 256},
        SingleDirectionCase{"alongXTwoDimensional", {3, 0}, 256, 256},
        // phi = pi/4 + pi/2 = 3pi/4 gives bin 384; theta = atan2(sqrt 2, 1) = 54.7356° gives bin 155.
        SingleDirectionCase{"diagonal", {1, 1, 1}, 384, 155},
        // phi = pi exactly: one past the last azimuth bin, clamped into it.
        SingleDirectionCase{"halfSpaceEdgeAlongY", {0, 1, 0}, 511, 256},
        // phi = pi - 1e-7 rounds to pi in float: the same clamp.
        SingleDirectionCase{"tinyXRoundsToEdge", {1e-7, 1, 0}, 511, 256},
        // theta = pi - 1e-30 rounds to pi: clamped into the last polar bin.
        SingleDirectionCase{"almostMinusZ", {1e-30, 0, -1}, 256, 511},
        // phi = 0 (not a half-space vector, but inside the range): the first bin.
        SingleDirectionCase{"alongMinusY", {0, -1, 0}, 0, 256}),
    [](const ::testing::TestParamInfo<SingleDirectionCase>& info) { return std::string(info.param.name); });

// Nothing to count: an empty list, and vectors on the z axis, which have no azimuth.
TEST(SphericalProjection, EmptyListAndZAxisVectorsScoreZero)
{
    Vectors empty{};
    Vectors onZ{{0, 0, 5}, {0, 0, -2}};
    for (Vectors* v : {&empty, &onZ}) {
        Histogram h(512, 512);
        int largest = -7;
        EXPECT_EQ(h.fill(*v, &largest), 0.0f);
        EXPECT_EQ(largest, 0);
        EXPECT_EQ(h.total(), 0);
    }
}

TEST(SphericalProjection, ManyVectorsInOneCellGiveTheOneCellVariance)
{
    Vectors v{};
    const int k = 37;
    for (int i = 1; i <= k; ++i)
        v.add({double(i), 0, 0});  // one direction, many lengths
    v.add({0, 0, 1});              // skipped
    Histogram h(512, 512);
    int largest = 0;
    const float score = h.fill(v, &largest);
    EXPECT_EQ(largest, k);
    EXPECT_EQ(h.at(256, 256), 255);
    // The sums run in float over 262144 cells: a relative 1e-4 is what float accumulation allows.
    EXPECT_NEAR(score, oneCellVariance(k, 512.0 * 512.0), 1e-4 * oneCellVariance(k, 512.0 * 512.0));
}

struct OutOfRangeCase {
    const char* name;
    std::vector<double> vector;
};

class OutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

// The counts made before the bad vector stay, unscaled; nothing after it is counted.
TEST_P(OutOfRange, AbortsWithScoreZeroAndKeepsTheCountsSoFar)
{
    Vectors v{{1, 0, 0}, {1, 0, 0}, GetParam().vector, {1, 1, 1}};
    Histogram h(512, 512);
    int largest = -7;
    LogRecorder log;
    EXPECT_EQ(h.fill(v, &largest), 0.0f);
    EXPECT_EQ(largest, -7);
    EXPECT_EQ(h.at(256, 256), 2);
    EXPECT_EQ(h.total(), 2);
    EXPECT_TRUE(log.contains("adress out of range", KRV::Warning));
}

INSTANTIATE_TEST_SUITE_P(
    BadDirections, OutOfRange,
    ::testing::Values(OutOfRangeCase{"minusX", {-1, 0, 0}},             // phi = 3pi/2
                      OutOfRangeCase{"negativeAzimuth", {-1, -1, 0}},   // phi = -pi/4
                      OutOfRangeCase{"notANumber", {std::numeric_limits<double>::quiet_NaN(), 1, 0}},
                      OutOfRangeCase{"notANumberZ", {1, 0, std::numeric_limits<double>::quiet_NaN()}}),
    [](const ::testing::TestParamInfo<OutOfRangeCase>& info) { return std::string(info.param.name); });

TEST(SphericalProjection, MissingInputGivesZeroAndTouchesNothing)
{
    Vectors v{{1, 0, 0}};
    std::vector<int> cells(16, 3);
    int largest = -7;
    LogRecorder log;
    EXPECT_EQ(KRVSphericalProjection::getSphericalHistoImage(nullptr, cells.data(), 4, 4, &largest, false), 0.0f);
    EXPECT_TRUE(log.contains("diffVectors == NULL", KRV::Error));
    EXPECT_EQ(KRVSphericalProjection::getSphericalHistoImage(&v.list, nullptr, 4, 4, &largest, false), 0.0f);
    EXPECT_EQ(KRVSphericalProjection::getSphericalHistoImage(&v.list, cells.data(), 0, 4, &largest, false), 0.0f);
    EXPECT_EQ(KRVSphericalProjection::getSphericalHistoImage(&v.list, cells.data(), 4, -1, &largest, false), 0.0f);
    EXPECT_EQ(largest, -7);
    EXPECT_EQ(cells, std::vector<int>(16, 3));
}

// Random half-space vectors against a plain binning in double precision, on a histogram that is
// not square (azimuth rows of `height` polar cells), so a row length mix-up writes outside it.
TEST(SphericalProjection, MatchesPlainBinningOnANonSquareHistogram)
{
    const int width = 24;
    const int height = 10;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    Vectors v{};
    std::vector<int> expected(std::size_t(width) * height, 0);
    for (int i = 0; i < 2000; ++i) {
        double x = coordinate(random), y = coordinate(random), z = coordinate(random);
        if (x < 0) {  // half space: first non-zero component positive
            x = -x;
            y = -y;
            z = -z;
        }
        v.add({x, y, z});
        const double phi = std::atan2(y, x) + kPiForProjection / 2;
        const double theta = std::acos(z / std::sqrt(x * x + y * y + z * z));
        const int a = int(std::floor(phi / (kPiForProjection / width)));
        const int b = int(std::floor(theta / (kPiForProjection / height)));
        ++expected[std::size_t(a) * height + b];
    }
    double mean = 0.0;
    int highest = 0;
    for (int c : expected) {
        mean += c;
        highest = std::max(highest, c);
    }
    mean /= double(expected.size());
    double variance = 0.0;
    for (int c : expected)
        variance += (c - mean) * (c - mean);
    variance /= double(expected.size());

    Histogram h(width, height);
    int largest = 0;
    const float score = h.fill(v, &largest);
    EXPECT_EQ(largest, highest);
    EXPECT_NEAR(score, variance, 1e-4 * variance);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(h.cells[i], int(double(expected[i]) / highest * 255.0)) << "cell " << i;
}

// The binning rule as the counting states it, in plain steps: both angles stored as float, the
// float quotient by the float bin size truncated, the upper edge itself in the last bin.
bool projectionPlainBin(double angle, int bins, int* bin)
{
    const float stored = float(angle);
    const float binSize = float(kPiForProjection / bins);
    if (!(stored >= 0.0f))
        return false;
    const double index = std::trunc(double(stored / binSize));
    if (index > bins)
        return false;
    *bin = index == bins ? bins - 1 : int(index);
    return true;
}

// Directions whose azimuth or polar angle lies on a bin edge or within a few float steps of it,
// where a quicker binning than the stated one would first go wrong.
TEST(SphericalProjection, DirectionsOnAndBesideBinEdgesLandWhereTheRuleSays)
{
    struct Size {
        int width, height;
    };
    std::mt19937 random(777);
    std::uniform_real_distribution<double> anywhere(0.05, kPiForProjection - 0.05);
    const double offsets[] = {-3e-7, -1.5e-7, -4e-8, -1e-9, 0.0, 1e-9, 4e-8, 1.5e-7, 3e-7};
    for (const Size size : {Size{512, 512}, Size{24, 10}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        std::vector<int> cells(std::size_t(size.width) * size.height, 0);
        std::vector<int> expected(cells.size(), 0);
        DirectionHistogram histogram(cells.data(), size.width, size.height);
        int counted = 0;
        auto add = [&](double phi, double theta) {
            const double azimuth = phi - kPiForProjection / 2;
            const double x = std::sin(theta) * std::cos(azimuth);
            const double y = std::sin(theta) * std::sin(azimuth);
            const double z = std::cos(theta);
            if (x == 0.0 && y == 0.0) {  // theta 0: no azimuth, skipped
                EXPECT_TRUE(histogram.count(x, y, z));
                return;
            }
            int a = 0, b = 0;
            const bool inside = projectionPlainBin(std::atan2(y, x) + kPiForProjection / 2, size.width, &a) &&
                                projectionPlainBin(std::atan2(std::sqrt(x * x + y * y), z), size.height, &b);
            ASSERT_EQ(histogram.count(x, y, z), inside) << "phi " << phi << ", theta " << theta;
            if (inside) {
                ++expected[std::size_t(a) * size.height + b];
                ++counted;
            }
        };
        for (int k = 0; k <= size.width; ++k)
            for (double offset : offsets)
                add(double(float(kPiForProjection / size.width)) * k + offset, anywhere(random));
        for (int k = 0; k <= size.height; ++k)
            for (double offset : offsets)
                add(anywhere(random), double(float(kPiForProjection / size.height)) * k + offset);
        EXPECT_EQ(cells, expected);
        EXPECT_GT(counted, 7 * (size.width + size.height)) << "most of them lie inside the histogram";
    }
}

struct Outcome {
    std::vector<int> picture;
    int largest = -7;
    float score = -1.0f;
};

// The plain road: the list of half-space difference vectors, then the histogram of that list.
Outcome throughTheVectorList(ReflexVector* reflexes, Parameter& parameter, int width, int height)
{
    Outcome o;
    o.picture.assign(std::size_t(width) * height, 0);
    CalculateDiffVectors calculator;
    std::vector<ClusterPoint<double>*>* vectors =
        calculator.calculateDiffVectors(reflexes, &parameter, nullptr, nullptr, true);
    o.score = KRVSphericalProjection::getSphericalHistoImage(vectors, o.picture.data(), width, height, &o.largest,
                                                             false);
    if (vectors) {
        for (ClusterPoint<double>* v : *vectors)
            delete v;
        delete vectors;
    }
    return o;
}

Outcome straightIntoTheHistogram(ReflexVector* reflexes, Parameter& parameter, int width, int height)
{
    Outcome o;
    o.picture.assign(std::size_t(width) * height, 0);
    o.score = DirectionHistogram::ofHalfSpaceDifferences(reflexes, parameter, o.picture.data(), width, height,
                                                         &o.largest);
    return o;
}

void expectSameOutcome(ReflexVector* reflexes, Parameter& parameter, int width, int height)
{
    const Outcome plain = throughTheVectorList(reflexes, parameter, width, height);
    const Outcome direct = straightIntoTheHistogram(reflexes, parameter, width, height);
    EXPECT_EQ(direct.score, plain.score);
    EXPECT_EQ(direct.largest, plain.largest);
    EXPECT_EQ(direct.picture, plain.picture);
}

// Reflections on a coarse grid, so that many pairs share components (the half-space choice then
// looks past x) and many differences lie along +y (the clamped azimuth edge).
std::unique_ptr<ReflexVector> gridReflections(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-6, 6);
    auto list = std::make_unique<ReflexVector>();
    for (int i = 0; i < count; ++i)
        list->push_back(new Reflex(7.0 * coordinate(random), 7.0 * coordinate(random), 7.0 * coordinate(random)));
    return list;
}

TEST(DirectionHistogramDifferential, CountingPairsDirectlyMatchesTheListRoad)
{
    struct Window {
        double lower, upper;
    };
    for (const Window w : {Window{30.5, 1000.0}, Window{0.0, 20.0}, Window{-1.0, 1e9}}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << "window " << w.lower << ".." << w.upper << ", seed " << seed);
            auto list = gridReflections(150, seed);
            list->insert(list->begin() + 20, nullptr);
            Parameter parameter;
            parameter.setMinLength(w.lower);
            parameter.setMaxLength(w.upper);
            expectSameOutcome(list.get(), parameter, 64, 48);
            expectSameOutcome(list.get(), parameter, 512, 512);
        }
    }
}

// The list road announces its vector count before counting, the direct road after: the same number.
TEST(DirectionHistogramDifferential, BothRoadsReportTheSameVectorCount)
{
    auto list = gridReflections(60, 4);
    Parameter parameter;
    parameter.setMinLength(30.5);
    parameter.setMaxLength(1000.0);
    LogRecorder log;
    throughTheVectorList(list.get(), parameter, 64, 48);
    straightIntoTheHistogram(list.get(), parameter, 64, 48);
    std::vector<std::string> counts;
    for (const LogRecorder::Entry& e : log.entries)
        if (e.text.rfind(" DifferenceVectorCount: ", 0) == 0)
            counts.push_back(e.text);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_NE(counts[0], " DifferenceVectorCount: 0") << "the window keeps some pairs";
}

// A centre that is not a number gives differences of no length, which the window drops, so no
// half-space difference reaches a bad direction; empty and missing lists give no vector list at all.
TEST(DirectionHistogramDifferential, NotANumberCentresAndMissingListsGoTheSameWay)
{
    Parameter parameter;
    parameter.setMinLength(0.0);
    parameter.setMaxLength(1e9);
    auto list = gridReflections(40, 9);
    list->push_back(new Reflex(std::numeric_limits<double>::quiet_NaN(), 1.0, 2.0));
    list->push_back(new Reflex(3.0, 1.0, 2.0));
    expectSameOutcome(list.get(), parameter, 32, 32);

    ReflexVector empty;
    LogRecorder log;
    expectSameOutcome(&empty, parameter, 8, 8);
    expectSameOutcome(nullptr, parameter, 8, 8);
    EXPECT_EQ(log.count(KRV::Error), 4) << "diffVectors == NULL, on both roads, for both";
    const Outcome refused = straightIntoTheHistogram(&empty, parameter, 8, 8);
    EXPECT_EQ(refused.largest, -7) << "the largest count is not written";
}

// The score and scaling as plain loops over the cells: float sums in cell order, the largest count,
// each cell scaled by the double expression.
struct PlainFinish {
    float score = 0.0f;
    int largest = 0;
    std::vector<int> cells;
};
PlainFinish finishPlainly(std::vector<int> cells)
{
    PlainFinish p;
    float sum = 0.0f;
    for (int c : cells)
        sum += float(c);
    const float mean = sum / float(cells.size());
    float squares = 0.0f;
    for (int c : cells) {
        const float d = float(c) - mean;
        squares += d * d;
        p.largest = std::max(p.largest, c);
    }
    p.score = squares / float(cells.size());
    if (p.largest > 0)
        for (int& c : cells)
            c = int(double(c) / double(p.largest) * 255.0);
    p.cells = std::move(cells);
    return p;
}

// Histograms whose float sum is the integer sum and ones where it is not (more than 2^24 in all,
// where float additions round), negative counts, a largest count above the number of cells, all
// zero: the same score to the bit, the same largest count and scaled cells.
TEST(DirectionHistogramDifferential, FinishingMatchesPlainLoops)
{
    std::mt19937 random(17);
    const auto counts = [&](std::size_t n, int low, int high) {
        std::uniform_int_distribution<int> count(low, high);
        std::vector<int> cells(n);
        for (int& c : cells)
            c = count(random);
        return cells;
    };
    std::vector<int> exactlyAtTheLimit(4096, 4096);  // 2^24 in all
    std::vector<int> oneAboveTheLimit = exactlyAtTheLimit;
    oneAboveTheLimit[17] += 1;
    std::vector<int> oneLargeCount(512 * 4, 0);
    oneLargeCount[300] = 1 << 23;
    oneLargeCount[301] = 3;
    std::vector<int> negative = counts(64 * 64, 0, 40);
    negative[5] = -7;
    const std::vector<std::pair<const char*, std::vector<int>>> table = {
        {"small counts", counts(512 * 512, 0, 60)},
        {"sparse", counts(24 * 10, 0, 1)},
        {"all zero", std::vector<int>(7 * 3, 0)},
        {"largest above the cell count", counts(7 * 3, 0, 5000)},
        {"float sum rounds", counts(64 * 64, 0, 1 << 20)},
        {"2^24 in all", exactlyAtTheLimit},
        {"2^24 + 1 in all", oneAboveTheLimit},
        {"one large count", oneLargeCount},
        {"a negative count", negative},
    };
    for (const auto& [name, cells] : table) {
        SCOPED_TRACE(name);
        const PlainFinish plain = finishPlainly(cells);
        std::vector<int> picture = cells;
        DirectionHistogram histogram(picture.data(), 1, int(picture.size()));
        int largest = -1;
        const float score = histogram.finish(&largest);
        EXPECT_EQ(std::memcmp(&score, &plain.score, sizeof score), 0) << score << " against " << plain.score;
        EXPECT_EQ(largest, plain.largest);
        EXPECT_EQ(picture, plain.cells);
    }
}

// The counting of many directions at once against the plain rule, one direction after another
// with std::atan2: the same cells, and the same stop at the first direction outside.
struct PlainCount {
    std::vector<int> cells;
    bool inside = true;
};

// Which directions count: all, or those whose index `skip` does not divide.
bool counted(std::size_t k, std::size_t skip)
{
    return skip == 0 || k % skip != 0;
}

// The plain rule for one direction: false when it lies outside the histogram; a direction along
// the z axis (no azimuth) is inside but falls in no cell (cell -1).
bool plainCell(const std::array<double, 3>& direction, int width, int height, long long* cell)
{
    const double x = direction[0], y = direction[1], z = direction[2];
    *cell = -1;
    if (x == 0.0 && y == 0.0)
        return true;
    int a = 0, b = 0;
    if (!projectionPlainBin(std::atan2(y, x) + kPiForProjection / 2, width, &a) ||
        !projectionPlainBin(std::atan2(std::sqrt(x * x + y * y), z), height, &b))
        return false;
    *cell = (long long)a * height + b;
    return true;
}

PlainCount countPlainly(const std::vector<std::array<double, 3>>& directions, int width, int height,
                        std::size_t skip = 0)
{
    PlainCount p;
    p.cells.assign(std::size_t(width) * height, 0);
    for (std::size_t k = 0; k < directions.size(); ++k) {
        if (!counted(k, skip))
            continue;
        long long cell = -1;
        if (!plainCell(directions[k], width, height, &cell)) {
            p.inside = false;
            return p;
        }
        if (cell >= 0)
            ++p.cells[std::size_t(cell)];
    }
    return p;
}

PlainCount countAllAtOnce(const std::vector<std::array<double, 3>>& directions, int width, int height,
                          std::size_t skip = 0)
{
    PlainCount p;
    p.cells.assign(std::size_t(width) * height, 0);
    std::vector<double> x, y, z;
    std::vector<std::uint64_t> kept((directions.size() + 63) / 64, 0);
    for (std::size_t k = 0; k < directions.size(); ++k) {
        x.push_back(directions[k][0]);
        y.push_back(directions[k][1]);
        z.push_back(directions[k][2]);
        if (counted(k, skip))
            kept[k / 64] |= std::uint64_t(1) << (k % 64);
    }
    DirectionHistogram histogram(p.cells.data(), width, height);
    p.inside = histogram.countAll(x.data(), y.data(), z.data(), kept.data(), directions.size());
    return p;
}

// Directions with azimuth phi and polar angle theta (radians, phi measured as the histogram does).
std::array<double, 3> direction(double phi, double theta, double length = 1.0)
{
    const double azimuth = phi - kPiForProjection / 2;
    return {length * std::sin(theta) * std::cos(azimuth), length * std::sin(theta) * std::sin(azimuth),
            length * std::cos(theta)};
}

TEST(DirectionHistogramDifferential, CountingManyAtOnceMatchesThePlainRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{512, 512}, Size{24, 10}, Size{7, 3}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        std::mt19937 random(99);
        std::uniform_real_distribution<double> anywhere(0.0, kPiForProjection), length(1e-3, 1e3);
        // Half-space directions anywhere, and every bin edge of both angles with neighbours a few
        // float steps away on either side (the estimate must hand these to the exact rule).
        std::vector<std::array<double, 3>> edges;
        for (int i = 0; i < 3000; ++i)
            edges.push_back(direction(anywhere(random), anywhere(random), length(random)));
        const double offsets[] = {-3e-7, -1.5e-7, -4e-8, -1e-9, 0.0, 1e-9, 4e-8, 1.5e-7, 3e-7};
        for (int k = 0; k <= size.width; ++k)
            for (double offset : offsets)
                edges.push_back(direction(double(float(kPiForProjection / size.width)) * k + offset, anywhere(random)));
        for (int k = 0; k <= size.height; ++k)
            for (double offset : offsets)
                edges.push_back(direction(anywhere(random), double(float(kPiForProjection / size.height)) * k + offset));
        // Edge neighbours below 0 or above pi lie outside: they join the stopping cases below.
        std::vector<std::array<double, 3>> beyondTheEdges;
        for (auto d = edges.begin(); d != edges.end();) {
            long long cell = -1;
            if (plainCell(*d, size.width, size.height, &cell)) {
                ++d;
            } else {
                beyondTheEdges.push_back(*d);
                d = edges.erase(d);
            }
        }
        EXPECT_FALSE(beyondTheEdges.empty());
        // Poles, the z axis, zero vectors and signed zeros, mixed in among ordinary directions.
        const std::vector<std::array<double, 3>> specials = {
            {0.0, 0.0, 0.0},   {0.0, 0.0, 5.0},   {-0.0, 0.0, -5.0}, {1e-300, 0.0, 1.0}, {0.0, 1e-300, -1.0},
            {1e-30, 0.0, -1.0}, {-0.0, 1.0, 0.0}, {1.0, -0.0, 0.0},  {0.0, 1.0, -0.0},   {1e-7, 1.0, 0.0},
            {inf, 2.0, 1.0},   {3.0, 0.0, inf},  {3.0, 1.0, -inf},  {1e300, 1e300, 1e300}, {5e-324, 5e-324, 0.0}};
        std::vector<std::array<double, 3>> mixed;
        for (std::size_t i = 0; i < 400; ++i) {
            mixed.push_back(direction(anywhere(random), anywhere(random)));
            mixed.push_back(specials[i % specials.size()]);
        }
        std::vector<std::array<double, 3>> odd(edges.begin(), edges.begin() + 301);
        for (const auto* directions : {&edges, &mixed, &odd}) {
            const PlainCount plain = countPlainly(*directions, size.width, size.height);
            const PlainCount atOnce = countAllAtOnce(*directions, size.width, size.height);
            EXPECT_TRUE(plain.inside);
            EXPECT_EQ(atOnce.inside, plain.inside);
            EXPECT_EQ(atOnce.cells, plain.cells);
        }
        // A direction outside (negative azimuth, not a number, beyond the upper edge) stops the
        // counting where it stands: at the start, inside a batch, in the odd last one.
        std::vector<std::array<double, 3>> outside = {
            {-1.0, -1.0, 0.0}, {nan, 1.0, 0.0}, {1.0, 1.0, nan}, {-1.0, -0.0, 2.0}, {-inf, 1.0, 0.0}};
        outside.insert(outside.end(), beyondTheEdges.begin(), beyondTheEdges.end());
        for (const auto& bad : outside) {
            for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(130), std::size_t(300)}) {
                SCOPED_TRACE(::testing::Message() << "outside direction at " << at);
                std::vector<std::array<double, 3>> directions = odd;
                directions[at] = bad;
                const PlainCount plain = countPlainly(directions, size.width, size.height);
                const PlainCount atOnce = countAllAtOnce(directions, size.width, size.height);
                EXPECT_FALSE(plain.inside);
                EXPECT_FALSE(atOnce.inside);
                EXPECT_EQ(atOnce.cells, plain.cells);
                // A direction that is not kept is not looked at, outside or not.
                const std::size_t skip = at == 0 ? 1000 : at;
                const PlainCount plainSkipping = countPlainly(directions, size.width, size.height, skip);
                const PlainCount atOnceSkipping = countAllAtOnce(directions, size.width, size.height, skip);
                EXPECT_TRUE(plainSkipping.inside);
                EXPECT_TRUE(atOnceSkipping.inside);
                EXPECT_EQ(atOnceSkipping.cells, plainSkipping.cells);
            }
        }
    }
}

}  // namespace
