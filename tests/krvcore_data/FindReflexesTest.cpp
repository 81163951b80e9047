// The 3D reflection search on small volumes: seed lattice, filters at their bounds, progress, the
// compare value it leaves behind, and a differential test against a plain search written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/ReflexOnGrid.h"
#include "krvcore/data/VolumeMath.h"
#include "support/LogRecorder.h"
#include "support/ProgressRecorder.h"
#include "support/SmallVolume.h"

namespace {

// A parameter record that keeps every reflection: sizes 1 to the largest int, no distance filter.
Parameter keepAll(double threshold)
{
    Parameter p;
    p.setThreshold(threshold);
    p.setMinCountOfVoxel(1);
    p.setMaxCountOfVoxel(std::numeric_limits<int>::max());
    p.setCutOffZeroBeam(false);
    p.setLimitResolution(false);
    return p;
}

std::unique_ptr<ReflexVector> search(TyxMRCData* data, Parameter p)
{
    FindReflexes finder;
    return std::unique_ptr<ReflexVector>(finder.findAllReflexes(data, &p, true, nullptr));
}

// ---- The plain search, written from the description of the algorithm: a byte mask, the list walk
// for every seed, a growth with an ordered set and a queue, every value read through VolumeMath.

struct PlainReflex {
    std::set<int> points;
    double sum[3] = {0, 0, 0};
    double weighted[3] = {0, 0, 0};
    float total = 0, lowest = 0, highest = 0;
    double maximumAt[3] = {0, 0, 0};
    int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool contains(int x, int y, int z, const TyxMRCData* data) const
    {
        return points.count(int(VolumeMath::calcIndex(x, y, z, data))) != 0;
    }
};

PlainReflex plainGrow(const TyxMRCData* data, int x, int y, int z, std::vector<char>& mask)
{
    PlainReflex r;
    std::queue<int> queue;
    const int start = int(VolumeMath::calcIndex(x, y, z, data));
    queue.push(start);
    r.points.insert(start);
    const float v = VolumeMath::getValueOfVoxel(x, y, z, data);
    const int c0[3] = {x, y, z};
    for (int d = 0; d < 3; ++d) {
        r.sum[d] = c0[d];
        r.weighted[d] = double(c0[d]) * v;
        r.maximumAt[d] = c0[d];
        r.low[d] = r.high[d] = c0[d];
    }
    r.total = r.lowest = r.highest = v;
    while (!queue.empty()) {
        int c[3];
        VolumeMath::calcVoxelCoordinates(queue.front(), data, c);
        queue.pop();
        const int steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (const auto& s : steps) {
            const int n[3] = {c[0] + s[0], c[1] + s[1], c[2] + s[2]};
            const int index = int(VolumeMath::calcIndex(n[0], n[1], n[2], data));
            float value = 0;
            if (index == -1 || r.points.count(index) || VolumeMath::isZero(n[0], n[1], n[2], data, &value))
                continue;
            r.points.insert(index);
            mask[size_t(index)] = 1;
            for (int d = 0; d < 3; ++d) {
                r.sum[d] += n[d];
                r.weighted[d] += double(n[d]) * value;
                r.low[d] = std::min(r.low[d], n[d]);
                r.high[d] = std::max(r.high[d], n[d]);
            }
            r.total += value;
            if (value < r.lowest)
                r.lowest = value;
            if (value > r.highest) {
                r.highest = value;
                for (int d = 0; d < 3; ++d)
                    r.maximumAt[d] = n[d];
            }
            queue.push(index);
        }
    }
    return r;
}

std::vector<PlainReflex> plainSearch(const TyxMRCData* data, double threshold)
{
    VolumeMath::setZeroCompareValue(threshold);
    const int n0 = int(data->GetDimSize(0)), n1 = int(data->GetDimSize(1)), n2 = int(data->GetDimSize(2));
    std::vector<char> mask(size_t(n0) * n1 * n2, 0);
    std::vector<PlainReflex> found;
    // x runs along dimension 0 and y along dimension 1, as the voxel helpers count them.
    for (int parity = 0; parity < 2; ++parity) {
        for (int x = parity; x < n0; x += 2) {
            for (int y = parity; y < n1; y += 2) {
                for (int z = parity; z < n2; z += 2) {
                    const int index = int(VolumeMath::calcIndex(x, y, z, data));
                    if (index == -1)
                        continue;
                    if (!mask[size_t(index)] && !VolumeMath::isZero(x, y, z, data, nullptr)) {
                        bool known = false;
                        for (const PlainReflex& r : found)
                            known = known || r.contains(x, y, z, data);
                        if (!known)
                            found.push_back(plainGrow(data, x, y, z, mask));
                    }
                    mask[size_t(index)] = 1;
                }
            }
        }
    }
    return found;
}

// Every observable of a grown reflection against the plain one, exactly: the same voxels taken in
// the same order give the same sums to the last bit.
void expectSame(ReflexOnGrid* grown, const PlainReflex& plain, const std::string& where)
{
    ASSERT_NE(grown, nullptr) << where;
    EXPECT_EQ(*grown->getPoints(), plain.points) << where;
    const double count = double(plain.points.size());
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(grown->getCenter(d, 1), plain.maximumAt[d]) << where << " d" << d;
        EXPECT_EQ(grown->getCenter(d, 2), plain.sum[d] / count) << where << " d" << d;
        EXPECT_EQ(grown->getCenter(d, 3), plain.weighted[d] / plain.total) << where << " d" << d;
    }
    EXPECT_EQ(grown->getIntensity(), double(plain.total)) << where;
    EXPECT_EQ(grown->getMaxValue(), plain.highest) << where;
    EXPECT_EQ(grown->getMinValue(), plain.lowest) << where;
    EXPECT_EQ(grown->getWidth(), plain.high[0] - plain.low[0] + 1) << where;
    EXPECT_EQ(grown->getHeight(), plain.high[1] - plain.low[1] + 1) << where;
    EXPECT_EQ(grown->getDepth(), plain.high[2] - plain.low[2] + 1) << where;
}

// A sparse volume: low noise, peaks of a few voxels, isolated voxels and plateaus of equal values
// (so that ties of the maximum occur).
SmallVolume randomSparseVolume(std::mt19937& rng, unsigned int n0, unsigned int n1, unsigned int depth)
{
    SmallVolume volume(n0, n1, depth);
    std::uniform_int_distribution<int> noise(0, 40);
    std::uniform_int_distribution<int> atX(0, int(n0) - 1), atY(0, int(n1) - 1), atZ(0, int(depth) - 1);
    std::uniform_int_distribution<int> height(60, 3000), kind(0, 2), radius(0, 2);
    for (unsigned int z = 0; z < depth; ++z)
        for (unsigned int x = 0; x < n0; ++x)
            for (unsigned int y = 0; y < n1; ++y)
                volume.set(int(x), int(y), int(z), short(noise(rng)));
    const int peaks = int(n0 * n1 * depth / 150);
    for (int p = 0; p < peaks; ++p) {
        const int cx = atX(rng), cy = atY(rng), cz = atZ(rng), r = radius(rng), k = kind(rng);
        const double top = height(rng);
        for (int dx = -r; dx <= r; ++dx)
            for (int dy = -r; dy <= r; ++dy)
                for (int dz = -r; dz <= r; ++dz) {
                    const int x = cx + dx, y = cy + dy, z = cz + dz;
                    if (VolumeMath::calcIndex(x, y, z, volume.get()) < 0)
                        continue;
                    const double d2 = dx * dx + dy * dy + dz * dz;
                    short value = short(top * std::exp(-d2 / 1.5));
                    if (k == 1)
                        value = short(100 * (int(value) / 100));  // plateaus: ties
                    if (k == 2 && d2 > 0)
                        continue;  // a single voxel
                    volume.set(x, y, z, std::max(value, volume.get()->GetValue(unsigned(x), unsigned(y), unsigned(z))));
                }
    }
    return volume;
}

}  // namespace

TEST(FindReflexes, SeedsLieOnTheAllEvenAndAllOddLattices)
{
    struct Case {
        int x, y, z;
        bool found;
    };
    const Case cases[] = {
        {0, 0, 0, true}, {2, 4, 2, true}, {1, 1, 1, true}, {5, 3, 1, true}, {0, 1, 0, false},
        {1, 0, 0, false}, {0, 0, 1, false}, {1, 2, 1, false}, {2, 1, 1, false}, {4, 4, 5, false},
    };
    for (const Case& c : cases) {
        SmallVolume volume(6, 6, 6);
        volume.set(c.x, c.y, c.z, 200);
        auto list = search(volume.get(), keepAll(25.0));
        ASSERT_EQ(list->size(), c.found ? 1u : 0u) << c.x << c.y << c.z;
        if (c.found) {
            EXPECT_TRUE((*list)[0]->isInside(c.x, c.y, c.z));
        }
    }
    // A region with a mixed voxel next to a lattice voxel is found whole.
    SmallVolume volume(6, 6, 6);
    volume.set(0, 1, 0, 200);
    volume.set(1, 1, 0, 200);
    volume.set(1, 1, 1, 200);
    auto list = search(volume.get(), keepAll(25.0));
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->getNumberOfVoxels(), 3);
}

TEST(FindReflexes, ListFollowsTheOrderOfTheFirstSeed)
{
    // Pass 1 runs x, then y, then z over even coordinates, pass 2 over odd ones.
    SmallVolume volume(8, 8, 8);
    volume.set(3, 3, 3, 100);  // pass 2
    volume.set(2, 0, 4, 100);  // pass 1, x = 2
    volume.set(0, 6, 0, 100);  // pass 1, x = 0, y = 6
    volume.set(0, 2, 6, 100);  // pass 1, x = 0, y = 2
    volume.set(0, 2, 5, 100);  // joins the previous one; 5 is odd but the region has (0, 2, 6)
    auto list = search(volume.get(), keepAll(25.0));
    const double expectedY[] = {2, 6, 0, 3};
    ASSERT_EQ(list->size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((*list)[i]->getCenter(1, 1), expectedY[i]) << i;
    EXPECT_EQ((*list)[0]->getNumberOfVoxels(), 2);
}

TEST(FindReflexes, ProgressCountsEveryXOfBothPasses)
{
    struct Case {
        unsigned int size;
        short value;  // of voxel (0, 0, 0); 24 lies below the threshold, so nothing is found
        std::vector<int> updates;
    };
    const Case cases[] = {
        {5, 300, {1, 2, 3, 4, 5, 6}}, {4, 300, {1, 2, 3, 4, 6}}, {1, 300, {1, 2}}, {6, 24, {1, 2, 3, 4, 5, 6, 8}}};
    for (const Case& c : cases) {
        SmallVolume volume(c.size, c.size, 3);
        volume.set(0, 0, 0, c.value);
        ProgressRecorder progress;
        FindReflexes finder;
        finder.registerObserver(&progress);
        Parameter p = keepAll(25.0);
        std::unique_ptr<ReflexVector> list(finder.findAllReflexes(volume.get(), &p, true, nullptr));
        EXPECT_EQ(progress.steps(), 2 * int(c.size / 2) + 2) << c.size;
        EXPECT_EQ(progress.labels, std::vector<std::string>{" "}) << c.size;
        EXPECT_EQ(progress.updates, c.updates) << c.size;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->size(), c.value > 25 ? 1u : 0u) << c.size;
    }
}

TEST(FindReflexes, LeavesTheCompareValueAtItsThreshold)
{
    SmallVolume volume(4, 4, 4);
    for (double threshold : {77.5, 0.0, -3.25, 1e6}) {
        VolumeMath::setZeroCompareValue(25.0);
        search(volume.get(), keepAll(threshold));
        EXPECT_EQ(VolumeMath::getZeroCompareValue(), float(threshold));
    }
    VolumeMath::setZeroCompareValue(25.0);
}

TEST(FindReflexes, SizeFilterKeepsItsBoundsAndTheOrder)
{
    // Regions of 1, 2, 3 and 4 voxels along z at x = 0, 2, 4, 6 (y = 0), then 3 voxels at x = 8.
    SmallVolume volume(10, 10, 6);
    const int sizes[] = {1, 2, 3, 4, 3};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < sizes[i]; ++k)
            volume.set(2 * i, 0, k, 100);
    struct Case {
        int minimum, maximum;
        std::vector<int> keptX;
    };
    const Case cases[] = {
        {3, 3, {4, 8}}, {2, 3, {2, 4, 8}}, {1, 4, {0, 2, 4, 6, 8}}, {4, 100, {6}}, {5, 100, {}}, {0, 0, {}},
    };
    for (const Case& c : cases) {
        Parameter p = keepAll(25.0);
        p.setMinCountOfVoxel(c.minimum);
        p.setMaxCountOfVoxel(c.maximum);
        auto list = search(volume.get(), p);
        std::vector<int> kept;
        for (Reflex* r : *list)
            kept.push_back(int(r->getCenter(0, 1)));
        EXPECT_EQ(kept, c.keptX) << c.minimum << ".." << c.maximum;
    }
}

TEST(FindReflexes, ZeroBeamAndResolutionFiltersMeetAtTheirRadius)
{
    // 16^3: the zero beam is (8, 8, 8). Single voxels at distances 0, 2, 4, 4, 6 and 8, in seed order.
    SmallVolume volume(16, 16, 16);
    const int voxels[][3] = {{0, 8, 8}, {4, 8, 8}, {8, 8, 8}, {8, 8, 10}, {8, 8, 12}, {12, 8, 8}, {14, 8, 8}};
    // Distances: 8, 4, 0, 2, 4, 4, 6.
    for (const auto& v : voxels)
        volume.set(v[0], v[1], v[2], 100);
    struct Case {
        const char* name;
        bool cut, limit;
        double minimum, maximum;
        std::vector<double> distances;
    };
    const Case cases[] = {
        {"neither", false, false, 4, 4, {8, 4, 0, 2, 4, 4, 6}},
        {"zero beam nearer than 4 goes", true, false, 4, 4, {8, 4, 4, 4, 6}},
        {"beyond 4 goes", false, true, 4, 4, {4, 0, 2, 4, 4}},
        {"both at 4 keep the distance 4", true, true, 4, 4, {4, 4, 4}},
        {"between 2 and 6", true, true, 2, 6, {4, 2, 4, 4, 6}},
    };
    for (const Case& c : cases) {
        for (int code : {1, 2, 3}) {
            Parameter p = keepAll(25.0);
            p.setCutOffZeroBeam(c.cut);
            p.setLimitResolution(c.limit);
            p.setMinDistToZeroBeam(c.minimum);
            p.setLimitOfResolution(c.maximum);
            p.setWhichReflectionMiddleShouldUsed(code);
            auto list = search(volume.get(), p);
            std::vector<double> distances;
            for (Reflex* r : *list)
                distances.push_back(std::hypot(r->getCenter(0, code) - 8, r->getCenter(1, code) - 8,
                                               r->getCenter(2, code) - 8));
            EXPECT_EQ(distances, c.distances) << c.name << " code " << code;
        }
    }
}

TEST(FindReflexes, ThresholdAtTheBackgroundMakesOneRegion)
{
    // Every voxel at or above 0: one region of the whole volume, found from (0, 0, 0).
    SmallVolume volume(24, 24, 16);
    volume.set(5, 6, 7, 900);
    for (double threshold : {0.0, -1000.0}) {
        auto list = search(volume.get(), keepAll(threshold));
        ASSERT_EQ(list->size(), 1u);
        ReflexOnGrid* r = dynamic_cast<ReflexOnGrid*>((*list)[0]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getNumberOfVoxels(), 24 * 24 * 16);
        EXPECT_EQ(r->getCenter(0, 1), 5.0);
        EXPECT_EQ(r->getCenter(2, 2), 7.5);
        EXPECT_EQ(r->getIntensity(), 900.0);
    }
}

TEST(FindReflexes, LogsUnlessQuietAndStoresWholeSeconds)
{
    SmallVolume volume(4, 4, 4);
    Parameter p = keepAll(25.0);
    FindReflexes finder;
    {
        LogRecorder log;
        double seconds = -1.0;
        std::unique_ptr<ReflexVector> list(finder.findAllReflexes(volume.get(), &p, false, &seconds));
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries[0].text, ">> FindReflexes::findAllReflexes");
        EXPECT_EQ(log.entries[1].text, "<< FindReflexes::findAllReflexes");
        for (const auto& e : log.entries) {
            EXPECT_EQ(e.type, KRV::Debug);
            EXPECT_EQ(e.debugType, KRV::MethodControl);
        }
        EXPECT_GE(seconds, 0.0);
        EXPECT_EQ(seconds, std::floor(seconds));
    }
    LogRecorder log;
    std::unique_ptr<ReflexVector> list(finder.findAllReflexes(volume.get(), &p, true, nullptr));
    EXPECT_TRUE(log.entries.empty());
    ASSERT_NE(list, nullptr);
}

TEST(FindReflexes, RefusesWhatItCannotSearch)
{
    SmallVolume volume(4, 4, 4);
    LogRecorder log;
    FindReflexes finder;
    std::unique_ptr<ReflexVector> noParameter(finder.findAllReflexes(volume.get(), nullptr, true, nullptr));
    ASSERT_NE(noParameter, nullptr);
    EXPECT_TRUE(noParameter->empty());
    Parameter p = keepAll(25.0);
    std::unique_ptr<ReflexVector> noData(finder.findAllReflexes(nullptr, &p, true, nullptr));
    ASSERT_NE(noData, nullptr);
    EXPECT_TRUE(noData->empty());
    EXPECT_EQ(log.count(KRV::Error), 2);
}

TEST(FindReflexes, SameResultAsThePlainSearchOnRandomSparseVolumes)
{
    std::mt19937 rng(20240611);
    struct Case {
        unsigned int n0, n1, depth;
        double threshold;
    };
    // Square images as the system makes them, and a few that are not: deep and flat volumes, rows
    // of one word and of more, single rows and columns, where the seeds' order rests on every axis.
    const Case cases[] = {{20, 20, 14, 45},  {20, 20, 14, 120.5}, {17, 17, 9, 60},    {24, 24, 24, 41},
                          {15, 15, 20, 300}, {16, 16, 7, 100},    {23, 23, 11, 39.75}, {12, 12, 12, 0},
                          {9, 9, 5, 2500},   {21, 21, 13, 80},    {22, 13, 9, 50},    {11, 19, 8, 70},
                          {6, 6, 90, 45},    {40, 40, 1, 45},     {5, 64, 9, 50},     {3, 129, 7, 45},
                          {1, 1, 160, 45},   {1, 150, 1, 45},     {150, 1, 1, 45},    {7, 3, 31, 60}};
    for (const Case& c : cases) {
        SmallVolume volume = randomSparseVolume(rng, c.n0, c.n1, c.depth);
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), c.threshold);
        auto list = search(volume.get(), keepAll(c.threshold));
        const std::string name = std::to_string(c.n0) + "x" + std::to_string(c.n1) + "x" +
                                 std::to_string(c.depth) + " at " + std::to_string(c.threshold);
        ASSERT_EQ(list->size(), plain.size()) << name;
        for (size_t i = 0; i < plain.size(); ++i) {
            expectSame(dynamic_cast<ReflexOnGrid*>((*list)[i]), plain[i], name + " #" + std::to_string(i));
        }
        // The filters of the search keep the order of the plain list.
        Parameter p = keepAll(c.threshold);
        p.setMinCountOfVoxel(2);
        p.setMaxCountOfVoxel(12);
        auto filtered = search(volume.get(), p);
        std::vector<const PlainReflex*> kept;
        for (const PlainReflex& r : plain)
            if (r.points.size() >= 2 && r.points.size() <= 12)
                kept.push_back(&r);
        ASSERT_EQ(filtered->size(), kept.size()) << name;
        for (size_t i = 0; i < kept.size(); ++i)
            expectSame(dynamic_cast<ReflexOnGrid*>((*filtered)[i]), *kept[i], name + " filtered #" + std::to_string(i));
    }
    // A dense volume of large values: one region whose float sum of values rounds, so that the sum
    // depends on the order in which the voxels are taken.
    SmallVolume dense(16, 16, 10);
    std::uniform_int_distribution<int> any(0, 30000);
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                dense.set(x, y, z, short(any(rng)));
    const std::vector<PlainReflex> plain = plainSearch(dense.get(), 0.0);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_GT(plain[0].total, float(1 << 24));
    auto list = search(dense.get(), keepAll(0.0));
    ASSERT_EQ(list->size(), 1u);
    expectSame(dynamic_cast<ReflexOnGrid*>((*list)[0]), plain[0], "dense");
    VolumeMath::setZeroCompareValue(25.0);
}

// Random walks of voxels (face steps) that wind, branch and meet, so that regions join only
// late in memory order, with values of one of four kinds: plateaus of few values (ties of the
// highest value away from the start), bright walks whose float sum rounds, mixed signs for a
// negative threshold, and plain peaks.
enum class WalkValues { Plateaus, Bright, MixedSigns, Peaks };

SmallVolume randomWalkVolume(std::mt19937& rng, unsigned int n0, unsigned int n1, unsigned int depth,
                             WalkValues kind, int walks, int length, short background)
{
    SmallVolume volume(n0, n1, depth);
    for (unsigned int z = 0; z < depth; ++z)
        for (unsigned int x = 0; x < n0; ++x)
            for (unsigned int y = 0; y < n1; ++y)
                volume.set(int(x), int(y), int(z), background);
    std::uniform_int_distribution<int> atX(0, int(n0) - 1), atY(0, int(n1) - 1), atZ(0, int(depth) - 1);
    std::uniform_int_distribution<int> direction(0, 5), plateau(0, 3), bright(20000, 32767), mixed(-3000, 3000),
        peak(100, 5000);
    const int steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    const short plateaus[4] = {150, 200, 300, 300};
    for (int w = 0; w < walks; ++w) {
        int p[3] = {atX(rng), atY(rng), atZ(rng)};
        for (int s = 0; s < length; ++s) {
            short value = 0;
            switch (kind) {
            case WalkValues::Plateaus: value = plateaus[plateau(rng)]; break;
            case WalkValues::Bright: value = short(bright(rng)); break;
            case WalkValues::MixedSigns: value = short(mixed(rng)); break;
            case WalkValues::Peaks: value = short(peak(rng)); break;
            }
            volume.set(p[0], p[1], p[2], value);
            const int* d = steps[direction(rng)];
            const int q[3] = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
            if (VolumeMath::calcIndex(q[0], q[1], q[2], volume.get()) >= 0)
                std::copy(q, q + 3, p);
        }
    }
    return volume;
}

TEST(FindReflexes, SameResultAsThePlainSearchOnWindingRegions)
{
    std::mt19937 rng(4711);
    struct Case {
        const char* what;
        unsigned int n0, n1, depth;
        WalkValues kind;
        int walks, length;
        short background;
        double threshold;
    };
    // Rows of 70 and 130 values put runs across the 64-value words of a row; a row of one value
    // makes every run a single voxel.
    const Case cases[] = {
        {"plateaus", 24, 24, 16, WalkValues::Plateaus, 30, 60, 0, 150.0},
        {"plateaus above the lowest", 20, 70, 12, WalkValues::Plateaus, 25, 80, 0, 250.0},
        {"bright walks whose sum rounds", 30, 30, 30, WalkValues::Bright, 6, 900, 10, 100.0},
        {"mixed signs, negative threshold", 18, 18, 14, WalkValues::MixedSigns, 30, 50, -4000, -500.5},
        {"peaks in long rows", 9, 130, 10, WalkValues::Peaks, 20, 70, 20, 90.0},
        {"rows of one voxel", 25, 1, 25, WalkValues::Peaks, 15, 40, 0, 50.0},
        {"threshold below the background", 12, 12, 8, WalkValues::Peaks, 5, 30, 7, -1.0},
    };
    for (const Case& c : cases) {
        SmallVolume volume = randomWalkVolume(rng, c.n0, c.n1, c.depth, c.kind, c.walks, c.length, c.background);
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), c.threshold);
        auto list = search(volume.get(), keepAll(c.threshold));
        ASSERT_EQ(list->size(), plain.size()) << c.what;
        for (size_t i = 0; i < plain.size(); ++i)
            expectSame(dynamic_cast<ReflexOnGrid*>((*list)[i]), plain[i], std::string(c.what) + " #" + std::to_string(i));
        if (c.kind == WalkValues::Bright) {
            float largest = 0.0f;
            for (const PlainReflex& r : plain)
                largest = std::max(largest, r.total);
            EXPECT_GT(largest, float(1 << 24)) << "no sum rounds";
        }
    }
    VolumeMath::setZeroCompareValue(25.0);
}

TEST(FindReflexes, HighestValueTiedAcrossTwoArmsTakesTheOneTheGrowthMeetsFirst)
{
    // A U in the plane y = 2: arms at x = 1 and x = 5 from z = 0 to 4, joined by a base at z = 4.
    // In memory order the arms start apart and join in the base; the search starts from the base
    // voxel (2, 2, 4). Each arm holds the highest value once, B's nearer to the start, so the
    // growth meets B's first.
    struct Case {
        int aZ, bZ;
        int expectedX, expectedZ;
    };
    const Case cases[] = {{0, 3, 5, 3}, {3, 0, 1, 3}};
    for (const Case& c : cases) {
        SmallVolume volume(8, 8, 8);
        for (int z = 0; z <= 4; ++z) {
            volume.set(1, 2, z, 200);
            volume.set(5, 2, z, 200);
        }
        for (int x = 1; x <= 5; ++x)
            volume.set(x, 2, 4, 200);
        volume.set(1, 2, c.aZ, 500);
        volume.set(5, 2, c.bZ, 500);
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), 100.0);
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(plain[0].maximumAt[0], c.expectedX);
        ASSERT_EQ(plain[0].maximumAt[2], c.expectedZ);
        auto list = search(volume.get(), keepAll(100.0));
        ASSERT_EQ(list->size(), 1u);
        expectSame(dynamic_cast<ReflexOnGrid*>((*list)[0]), plain[0], "arms");
    }
    VolumeMath::setZeroCompareValue(25.0);
}

TEST(FindReflexes, ConstructorGrowsWhatThePlainGrowthGrows)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 4; ++round) {
        SmallVolume volume = randomSparseVolume(rng, 14, 14, 10);
        const double threshold = 50.0 + 40 * round;
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), threshold);
        std::vector<char> unused(14 * 14 * 10, 0);
        for (const PlainReflex& p : plain) {
            // Any voxel of a region is a start; the sums depend on it, so both start at the same one.
            int start[3];
            VolumeMath::calcVoxelCoordinates(*p.points.rbegin(), volume.get(), start);
            const PlainReflex again = plainGrow(volume.get(), start[0], start[1], start[2], unused);
            ReflexOnGrid grown(start, volume.get(), false, nullptr);
            expectSame(&grown, again, "round " + std::to_string(round));
        }
    }
    VolumeMath::setZeroCompareValue(25.0);
}

// A region one voxel thin along two edges of a large plane (an L of 599 voxels whose bounding box
// holds 90 000) beside a compact block in the same volume: the replay of the growth follows the L
// through the volume's own mask and the block through a bit set over its box, with ties of the
// highest value away from the start, sums that round, and distinct peaks.
TEST(FindReflexes, SameResultAsThePlainSearchOnAThinRegionAcrossThePlane)
{
    const int side = 300;
    std::mt19937 rng(1299);
    std::uniform_int_distribution<int> plateau(0, 3), bright(28000, 32767), peak(100, 5000);
    // One step below the highest value: a replay that stops before the highest takes the wrong voxel.
    const short plateaus[4] = {150, 299, 300, 300};
    for (const WalkValues kind : {WalkValues::Plateaus, WalkValues::Bright, WalkValues::Peaks}) {
        const auto value = [&]() {
            switch (kind) {
            case WalkValues::Plateaus: return plateaus[plateau(rng)];
            case WalkValues::Bright: return short(bright(rng));
            default: return short(peak(rng));
            }
        };
        SmallVolume volume(2, side, side);
        for (int i = 0; i < side; ++i) {
            volume.set(0, i, 0, value());
            volume.set(0, 0, i, value());
        }
        // The start of the L (its corner, the first seed) holds the lowest plateau, and of the two
        // voxels the growth takes next the first holds the value just below the highest.
        if (kind == WalkValues::Plateaus) {
            volume.set(0, 0, 0, 150);
            volume.set(0, 1, 0, 299);
            volume.set(0, 0, 1, 150);
        }
        for (int y = 100; y < 106; ++y)
            for (int z = 100; z < 108; ++z)
                for (int x = 0; x < 2; ++x)
                    volume.set(x, y, z, value());
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), 100.0);
        ASSERT_EQ(plain.size(), 2u);
        ASSERT_EQ(plain[0].points.size(), std::size_t(2 * side - 1));
        if (kind == WalkValues::Bright) {
            ASSERT_GT(plain[0].total, float(1 << 24)) << "the L's sum does not round";
        }
        auto list = search(volume.get(), keepAll(100.0));
        ASSERT_EQ(list->size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            expectSame(dynamic_cast<ReflexOnGrid*>((*list)[i]), plain[i],
                       "kind " + std::to_string(int(kind)) + " #" + std::to_string(i));
    }
    VolumeMath::setZeroCompareValue(25.0);
}

// Runs placed on the edges of the 64-voxel words of a row (ending at bit 63, starting at bit 64,
// filling a word exactly, crossing two word edges, ending at the row's end), and runs of
// neighbouring rows and slices that touch only at an edge or a corner, which stay apart.
TEST(FindReflexes, SameResultAsThePlainSearchOnRunsAtWordEdgesAndCornerContacts)
{
    struct Segment {
        int x, y0, y1, z;
        short value;
    };
    struct Case {
        const char* what;
        unsigned int n0, n1, depth;
        std::vector<Segment> segments;
        std::size_t regions;
    };
    const Case cases[] = {
        {"word edges in one row", 3, 200, 3,
         {{1, 60, 63, 1, 300}, {1, 65, 65, 1, 400}, {1, 127, 127, 1, 500}, {1, 128, 128, 1, 500}, {1, 190, 199, 1, 200}},
         4},
        {"whole words and a run across two word edges", 4, 192, 2,
         {{0, 0, 63, 0, 300}, {2, 64, 127, 0, 300}, {2, 128, 191, 1, 250}, {3, 10, 190, 1, 900}, {0, 0, 0, 1, 200}},
         3},
        {"one run open from bit 0 to the row's end", 2, 130, 2, {{0, 0, 129, 0, 120}, {1, 64, 64, 1, 700}}, 2},
        {"corner and edge contacts only", 6, 12, 6,
         {{1, 5, 7, 1, 300}, {2, 8, 10, 1, 300}, {2, 4, 4, 2, 300}, {3, 5, 5, 3, 300}, {4, 6, 6, 3, 300}},
         5},
        {"faces in x, y and z join", 6, 12, 6,
         {{1, 2, 4, 1, 300}, {2, 4, 6, 1, 200}, {2, 7, 7, 1, 500}, {2, 6, 6, 2, 300}, {3, 6, 9, 2, 300}},
         1},
        {"runs at the volume's last voxel, on the seed lattice's row but off its column", 4, 5, 4,
         {{3, 4, 4, 3, 300}, {3, 0, 1, 3, 300}, {2, 4, 4, 3, 300}},
         2},
        {"rows of more than 64 words: runs in the words at both ends of a group of 64, and one across it", 3,
         4200, 3,
         {{1, 4030, 4033, 1, 300}, {1, 4090, 4101, 1, 300}, {1, 4096, 4096, 2, 400}, {0, 4095, 4095, 1, 300},
          {2, 4159, 4160, 1, 500}, {1, 4199, 4199, 1, 200}, {1, 0, 0, 0, 300}},
         5},
        {"two arms met by a later run", 5, 70, 4,
         {{1, 0, 3, 0, 300}, {1, 60, 66, 0, 300}, {1, 0, 69, 3, 300}, {1, 0, 0, 1, 300}, {1, 0, 0, 2, 300},
          {1, 66, 66, 1, 300}, {1, 66, 66, 2, 300}},
         1},
    };
    for (const Case& c : cases) {
        SmallVolume volume(c.n0, c.n1, c.depth);
        for (const Segment& s : c.segments)
            for (int y = s.y0; y <= s.y1; ++y)
                volume.set(s.x, y, s.z, short(s.value + (y % 3 == 0 ? 0 : 50)));
        for (const double threshold : {100.0, 200.0}) {
            const std::string name = std::string(c.what) + " at " + std::to_string(threshold);
            const std::vector<PlainReflex> plain = plainSearch(volume.get(), threshold);
            if (threshold == 100.0) {
                EXPECT_LE(plain.size(), c.regions) << name;  // regions without a seed are not found
            }
            auto list = search(volume.get(), keepAll(threshold));
            ASSERT_EQ(list->size(), plain.size()) << name;
            for (size_t i = 0; i < plain.size(); ++i)
                expectSame(dynamic_cast<ReflexOnGrid*>((*list)[i]), plain[i], name + " #" + std::to_string(i));
        }
    }
    VolumeMath::setZeroCompareValue(25.0);
}

// Volumes of one value: one region of every voxel, whose highest value is tied everywhere and
// taken at the start; a threshold of minus infinity takes the lowest value too, and so does one
// that is not a number (no value lies below it); bright values make a float sum that rounds, so
// the sums come from a growth over the whole volume.
TEST(FindReflexes, SameResultAsThePlainSearchOnVolumesOfOneValue)
{
    struct Case {
        const char* what;
        unsigned int n0, n1, depth;
        short value;
        double threshold;
    };
    const Case cases[] = {
        {"equal values at the threshold", 40, 40, 30, 7, 7.0},
        {"lowest value, threshold minus infinity", 33, 33, 17, -32768, -std::numeric_limits<double>::infinity()},
        {"bright values whose sum rounds", 64, 64, 24, 32767, 100.0},
        {"all below the threshold", 20, 20, 10, 99, 100.0},
        {"threshold not a number: no voxel is zero", 20, 70, 6, -20000, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SmallVolume volume(c.n0, c.n1, c.depth);
        for (unsigned int z = 0; z < c.depth; ++z)
            for (unsigned int x = 0; x < c.n0; ++x)
                for (unsigned int y = 0; y < c.n1; ++y)
                    volume.set(int(x), int(y), int(z), c.value);
        const std::vector<PlainReflex> plain = plainSearch(volume.get(), c.threshold);
        auto list = search(volume.get(), keepAll(c.threshold));
        ASSERT_EQ(list->size(), plain.size()) << c.what;
        for (size_t i = 0; i < plain.size(); ++i)
            expectSame(dynamic_cast<ReflexOnGrid*>((*list)[i]), plain[i], c.what);
        if (!(c.value < c.threshold)) {
            ASSERT_EQ(list->size(), 1u) << c.what;
            EXPECT_EQ(std::size_t((*list)[0]->getNumberOfVoxels()), std::size_t(c.n0) * c.n1 * c.depth) << c.what;
        } else {
            EXPECT_TRUE(list->empty()) << c.what;
        }
    }
    VolumeMath::setZeroCompareValue(25.0);
}

// The search keeps each reflection's voxels in the reflection's own block: copies, assignments in
// both directions and the ordered set behave as for a reflection grown on its own, and the list
// frees every block (the sanitizer build checks the frees).
TEST(FindReflexes, ReflectionsOfTheSearchCopyAndAssignLikeGrownOnes)
{
    SmallVolume volume(8, 8, 8);
    const std::set<int> small = {volume.index(2, 2, 2), volume.index(2, 3, 2)};
    const std::set<int> large = {volume.index(5, 5, 5), volume.index(5, 6, 5), volume.index(5, 5, 6),
                                 volume.index(6, 5, 5)};
    volume.set(2, 2, 2, 300);
    volume.set(2, 3, 2, 300);
    volume.set(5, 5, 5, 400);
    volume.set(5, 6, 5, 200);
    volume.set(5, 5, 6, 200);
    volume.set(6, 5, 5, 200);
    auto list = search(volume.get(), keepAll(100.0));
    ASSERT_EQ(list->size(), 2u);
    auto* first = dynamic_cast<ReflexOnGrid*>((*list)[0]);
    auto* second = dynamic_cast<ReflexOnGrid*>((*list)[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->getNumberOfVoxels(), 2);
    ASSERT_EQ(second->getNumberOfVoxels(), 4);

    const ReflexOnGrid copy(*second);
    EXPECT_EQ(copy.getNumberOfVoxels(), 4);
    EXPECT_TRUE(copy.isInside(5, 5, 6));
    EXPECT_FALSE(copy.isInside(2, 2, 2));

    // A larger set into the smaller room, and back out of a grown reflection.
    *first = *second;
    EXPECT_EQ(*first->getPoints(), large);
    EXPECT_EQ(first->getMaxValue(), 400.0f);
    const int start[3] = {2, 2, 2};
    const ReflexOnGrid grown(start, volume.get(), false, nullptr);
    *second = grown;
    EXPECT_EQ(second->getNumberOfVoxels(), 2);
    EXPECT_TRUE(second->isInside(2, 3, 2));
    EXPECT_EQ(*second->getPoints(), small);
    EXPECT_EQ(*ReflexOnGrid(copy).getPoints(), large);
    VolumeMath::setZeroCompareValue(25.0);
}
