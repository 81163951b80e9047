// Reflections grown in small volumes: face contact, the three centres, ties, empty and invalid
// starts, visited flags, the voxel set and the printed description.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "krvcore/data/ReflexOnGrid.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/VolumeMath.h"
#include "support/LogRecorder.h"
#include "support/SmallVolume.h"

namespace {

// Brace lists fill these members in order, so reordering them would change each test volume
// without a compile error.
struct Voxel {
    int x, y, z;
    short value;
};

// Sets the compare value for one test and puts back the one before.
class Threshold {
public:
    // The old value is read in the initialiser list, before the body overwrites it. Read
    // afterwards, it would be the test's own value, and the destructor would restore nothing.
    explicit Threshold(double value) : m_previous(VolumeMath::getZeroCompareValue())
    {
        VolumeMath::setZeroCompareValue(value);
    }
    // A failed ASSERT returns from the test function, so this runs then too and the next test does
    // not inherit the compare value.
    ~Threshold() { VolumeMath::setZeroCompareValue(m_previous); }

private:
    float m_previous;
};

// Builds a cube with n voxels along each edge, so with the default of 6 the valid coordinates are
// 0 to 5. Voxels that are not listed keep the value SmallVolume starts with, which the tests
// expect to lie below their thresholds. A position listed twice keeps the later value.
SmallVolume volumeWith(const std::vector<Voxel>& voxels, unsigned int n = 6)
{
    SmallVolume volume(n, n, n);
    for (const Voxel& v : voxels)
        volume.set(v.x, v.y, v.z, v.value);
    return volume;
}

// Translates coordinates with the volume's own index function, giving the same numbers that
// getPoints() holds. Being a set, the result compares equal whatever order the growth reached the
// voxels in.
std::set<int> indicesOf(const SmallVolume& volume, const std::vector<Voxel>& voxels)
{
    std::set<int> out;
    for (const Voxel& v : voxels)
        out.insert(volume.index(v.x, v.y, v.z));
    return out;
}

}  // namespace

TEST(ReflexOnGrid, SingleBrightVoxelHasOneCentreForEveryCode)
{
    Threshold threshold(25.0);
    SmallVolume volume = volumeWith({{2, 3, 4, 500}});
    // The constructor does the growing, so the threshold must be set and the volume filled before
    // this line.
    ReflexOnGrid r(2, 3, 4, volume.get(), false, nullptr);
    EXPECT_EQ(r.getNumberOfVoxels(), 1);
    // Code 1 is the maximum voxel, 2 the arithmetic mean and 3 the intensity-weighted mean. With
    // one voxel they coincide, for example 2 * 500 / 500 = 2 for x.
    for (int code : {1, 2, 3}) {
        EXPECT_EQ(r.getCenter(0, code), 2.0) << code;
        EXPECT_EQ(r.getCenter(1, code), 3.0) << code;
        EXPECT_EQ(r.getCenter(2, code), 4.0) << code;
    }
    EXPECT_EQ(r.getIntensity(), 500.0);
    EXPECT_EQ(r.getMaxValue(), 500.0f);
    EXPECT_EQ(r.getMinValue(), 500.0f);
    // Extents count both end voxels, last minus first plus one, so a single voxel measures 1 and
    // not 0.
    EXPECT_EQ(r.getWidth(), 1.0);
    EXPECT_EQ(r.getHeight(), 1.0);
    EXPECT_EQ(r.getDepth(), 1.0);
    EXPECT_FALSE(r.isIndicated());
    EXPECT_EQ(r.getVolume(), volume.get());
}

TEST(ReflexOnGrid, OnlyFaceContactJoinsVoxels)
{
    struct Case {
        const char* name;
        std::vector<Voxel> voxels;  // the first is the start
        int expectedCount;
    };
    // In the ridge case the growth passes the two voxels of 30, reaches the second peak and then
    // its y neighbour, 5 in all. In the broken ridge the 24 is below 25 and stops it after 2
    // voxels, although a voxel of 300 lies just beyond.
    const Case cases[] = {
        {"face neighbour along x", {{2, 2, 2, 100}, {3, 2, 2, 100}}, 2},
        {"face neighbour along y", {{2, 2, 2, 100}, {2, 1, 2, 100}}, 2},
        {"face neighbour along z", {{2, 2, 2, 100}, {2, 2, 3, 100}}, 2},
        {"edge contact only", {{2, 2, 2, 100}, {3, 3, 2, 100}}, 1},
        {"edge contact in another plane", {{2, 2, 2, 100}, {2, 3, 3, 100}}, 1},
        {"corner contact only", {{2, 2, 2, 100}, {3, 3, 3, 100}}, 1},
        {"two peaks joined by a ridge",
         {{1, 1, 1, 400}, {2, 1, 1, 30}, {3, 1, 1, 30}, {4, 1, 1, 300}, {4, 2, 1, 80}},
         5},
        {"ridge broken by a voxel below the threshold",
         {{1, 1, 1, 400}, {2, 1, 1, 30}, {3, 1, 1, 24}, {4, 1, 1, 300}},
         2},
    };
    Threshold threshold(25.0);
    for (const Case& c : cases) {
        SmallVolume volume = volumeWith(c.voxels);
        const Voxel& s = c.voxels.front();
        ReflexOnGrid r(s.x, s.y, s.z, volume.get(), false, nullptr);
        EXPECT_EQ(r.getNumberOfVoxels(), c.expectedCount) << c.name;
    }
}

TEST(ReflexOnGrid, ThreeCentresOfAnAsymmetricBlob)
{
    Threshold threshold(25.0);
    // The values pull the centres apart: y is 1 for the maximum, 1.4 for the mean and about 1.33
    // weighted, so a mix-up of codes shows. In x the first two are both 2. The last voxel equals
    // the threshold and still counts.
    const std::vector<Voxel> blob = {{1, 1, 1, 100}, {2, 1, 1, 300}, {3, 1, 1, 50}, {2, 2, 1, 200}, {2, 2, 2, 25}};
    SmallVolume volume = volumeWith(blob);
    ReflexOnGrid r(1, 1, 1, volume.get(), false, nullptr);
    ASSERT_EQ(r.getNumberOfVoxels(), 5);
    // Maximum voxel.
    EXPECT_EQ(r.getCenter(0, 1), 2.0);
    EXPECT_EQ(r.getCenter(1, 1), 1.0);
    EXPECT_EQ(r.getCenter(2, 1), 1.0);
    // Arithmetic mean: x (1+2+3+2+2)/5, y (1+1+1+2+2)/5, z (1+1+1+1+2)/5.
    EXPECT_DOUBLE_EQ(r.getCenter(0, 2), 10.0 / 5);
    EXPECT_DOUBLE_EQ(r.getCenter(1, 2), 7.0 / 5);
    EXPECT_DOUBLE_EQ(r.getCenter(2, 2), 6.0 / 5);
    // Weighted mean over the total 675: x 100+600+150+400+50, y 100+300+50+400+50, z 100+300+50+200+50.
    EXPECT_DOUBLE_EQ(r.getCenter(0, 3), 1300.0 / 675);
    EXPECT_DOUBLE_EQ(r.getCenter(1, 3), 900.0 / 675);
    EXPECT_DOUBLE_EQ(r.getCenter(2, 3), 700.0 / 675);
    EXPECT_DOUBLE_EQ(r.getWeightedCenterInY(), 900.0 / 675);
    // A grown reflection answers a code outside 1 to 3 with 0.0, which a caller cannot tell from a
    // real centre at 0.
    EXPECT_EQ(r.getCenter(0, 4), 0.0);
    EXPECT_EQ(r.getCenter(1, 0), 0.0);

    double x, y, z;
    // Without a code this overload gives the arithmetic mean, y = 1.4.
    r.getCenter(x, y, z);
    EXPECT_DOUBLE_EQ(y, 7.0 / 5);
    // Here the centre of gravity is the position of the maximum voxel: x is exactly 2, where the
    // weighted mean would be about 1.93.
    r.getCenterOfGravity(x, y, z);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(r.getCenterInZ(), r.getCenter(2, 2));
    // The intensity is the plain sum of the voxel values, 100 + 300 + 50 + 200 + 25.
    EXPECT_EQ(r.getIntensity(), 675.0);
    EXPECT_EQ(r.getMaxValue(), 300.0f);
    EXPECT_EQ(r.getMinValue(), 25.0f);
    EXPECT_EQ(r.getWidth(), 3.0);
    EXPECT_EQ(r.getHeight(), 2.0);
    EXPECT_EQ(r.getDepth(), 2.0);
    EXPECT_EQ(*r.getPoints(), indicesOf(volume, blob));
}

TEST(ReflexOnGrid, TiedMaximumGoesToTheVoxelReachedFirst)
{
    // From the start the neighbours are tried in the order x-1, x+1, y-1, y+1, z-1, z+1.
    struct Case {
        const char* name;
        std::vector<Voxel> voxels;
        double expected[3];
    };
    // A later voxel takes over the maximum when it is strictly brighter, so the first one reached
    // keeps a tie. In the last case (0,0,1) is one step from the start and (2,0,0) two steps; a
    // depth-first walk through x+1 would meet the far one first and give {2, 0, 0}.
    const Case cases[] = {
        {"x+1 before y+1 and z+1", {{0, 0, 0, 10}, {1, 0, 0, 50}, {0, 1, 0, 50}, {0, 0, 1, 50}}, {1, 0, 0}},
        {"y+1 before z+1", {{0, 0, 0, 10}, {1, 0, 0, 40}, {0, 1, 0, 50}, {0, 0, 1, 50}}, {0, 1, 0}},
        {"x-1 before x+1", {{2, 2, 2, 10}, {1, 2, 2, 50}, {3, 2, 2, 50}}, {1, 2, 2}},
        {"the start keeps a tie", {{2, 2, 2, 50}, {1, 2, 2, 50}}, {2, 2, 2}},
        {"breadth first: a near voxel before a far one",
         {{0, 0, 0, 10}, {0, 0, 1, 30}, {1, 0, 0, 20}, {2, 0, 0, 30}},
         {0, 0, 1}},
    };
    // The threshold has to stay below the dimmest start value, 10, or those cases would yield
    // empty reflections.
    Threshold threshold(5.0);
    for (const Case& c : cases) {
        SmallVolume volume = volumeWith(c.voxels);
        const Voxel& s = c.voxels.front();
        ReflexOnGrid r(s.x, s.y, s.z, volume.get(), false, nullptr);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(r.getCenterOfGravity(d), c.expected[d]) << c.name << " dimension " << d;
    }
}

TEST(ReflexOnGrid, VoxelAtTheThresholdBelongsToTheReflection)
{
    // The comparison includes the threshold itself: 40 belongs to the reflection, 39 does not.
    Threshold threshold(40.0);
    SmallVolume volume = volumeWith({{2, 2, 2, 100}, {3, 2, 2, 40}, {4, 2, 2, 39}});
    ReflexOnGrid r(2, 2, 2, volume.get(), false, nullptr);
    EXPECT_EQ(r.getNumberOfVoxels(), 2);
    EXPECT_TRUE(r.isInside(3, 2, 2));
    EXPECT_FALSE(r.isInside(4, 2, 2));
}

TEST(ReflexOnGrid, StartBelowTheThresholdGivesAnEmptyReflection)
{
    Threshold threshold(25.0);
    // The bright neighbour must not be picked up: growth begins at the start voxel or not at all.
    SmallVolume volume = volumeWith({{2, 2, 2, 24}, {3, 2, 2, 100}});
    LogRecorder log;
    ReflexOnGrid r(2, 2, 2, volume.get(), false, nullptr);
    // A dim start is a normal outcome and logs nothing, unlike a start outside the volume.
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(r.getNumberOfVoxels(), 0);
    EXPECT_EQ(r.getIntensity(), 0.0);
    EXPECT_EQ(r.getMaxValue(), 0.0f);
    // With no voxel added the minimum keeps its initial infinity, so callers should check the
    // voxel count before using it.
    EXPECT_EQ(r.getMinValue(), std::numeric_limits<float>::infinity());
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(r.getCenter(d), 0.0);
        EXPECT_EQ(r.getCenter(d, 2), 0.0);
        EXPECT_EQ(r.getCenter(d, 3), 0.0);
        EXPECT_EQ(r.getCenter(d, 1), 2.0);  // the maximum voxel stays at the start
        EXPECT_EQ(r.getWeightedCenter(d), 0.0);
    }
    // Preset to -1 so that the zeros below prove getCenter() wrote to its arguments.
    double x = -1, y = -1, z = -1;
    r.getCenter(x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    // The width is 1 even without voxels, so it cannot serve as a test for emptiness.
    EXPECT_EQ(r.getWidth(), 1.0);
    EXPECT_TRUE(r.getPoints()->empty());
}

TEST(ReflexOnGrid, StartOutsideTheVolumeIsReported)
{
    Threshold threshold(25.0);
    // The three sizes differ so that a mixed-up axis shows: a z of 5 would pass if it were checked
    // against 6 or 7.
    SmallVolume volume(6, 7, 5);
    // Bright, so a start wrongly moved to the origin would grow and give a count of 1.
    volume.set(0, 0, 0, 100);
    // x runs along dimension 0 (6), y along dimension 1 (7), z along dimension 2 (5).
    const int starts[][3] = {{6, 0, 0}, {0, 7, 0}, {0, 0, 5}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const auto& s : starts) {
        LogRecorder log;
        ReflexOnGrid r(s[0], s[1], s[2], volume.get(), false, nullptr);
        EXPECT_TRUE(log.contains("Startvoxel not correct.", KRV::Error)) << s[0] << s[1] << s[2];
        EXPECT_EQ(r.getNumberOfVoxels(), 0);
        // Code 1 gives 0 here as well, whereas a dim start inside the volume keeps its own
        // coordinates.
        for (int d = 0; d < 3; ++d) {
            for (int code : {1, 2, 3})
                EXPECT_EQ(r.getCenter(d, code), 0.0);
        }
        EXPECT_EQ(r.getIntensity(), 0.0);
    }
    LogRecorder log;
    ReflexOnGrid none(0, 0, 0, nullptr, false, nullptr);
    EXPECT_TRUE(log.contains("Startvoxel not correct.", KRV::Error));
    // The lookup must also work without a volume to compute an index from, and it answers false.
    EXPECT_FALSE(none.isInside(0, 0, 0));
}

TEST(ReflexOnGrid, VisitedFlagsRecordEveryVoxelButTheStart)
{
    Threshold threshold(25.0);
    // The voxels form a chain, each touching the next by a face, so the flagged last one can be
    // reached only through the two before it.
    const std::vector<Voxel> blob = {{2, 2, 2, 100}, {3, 2, 2, 100}, {3, 3, 2, 100}, {3, 3, 3, 100}};
    SmallVolume volume = volumeWith(blob);
    volume.set(5, 5, 5, 100);  // another region
    const std::set<int> all = indicesOf(volume, blob);
    for (bool mark : {true, false}) {
        std::vector<char> flags(6 * 6 * 6, 0);
        // Flags set before (by the caller) do not stop the growth.
        flags[size_t(volume.index(3, 3, 3))] = 1;
        std::vector<bool> visited(flags.begin(), flags.end());
        // The constructor takes a plain bool array, one element per voxel index: 6 * 6 * 6 = 216.
        bool raw[216];
        for (int i = 0; i < 216; ++i)
            raw[i] = flags[size_t(i)] != 0;
        ReflexOnGrid r(2, 2, 2, volume.get(), mark, raw);
        EXPECT_EQ(*r.getPoints(), all);
        for (int i = 0; i < 216; ++i) {
            // With mark set, the grown voxels other than the start become true. Without it, just
            // the flag set beforehand is true. The separate region at (5,5,5) stays false in both
            // passes.
            const bool expected = (mark && all.count(i) && i != volume.index(2, 2, 2)) || flags[size_t(i)];
            EXPECT_EQ(raw[i], expected) << "mark " << mark << " index " << i;
        }
    }
    // No array: the flag is ignored.
    ReflexOnGrid r(2, 2, 2, volume.get(), true, nullptr);
    EXPECT_EQ(r.getNumberOfVoxels(), 4);
}

TEST(ReflexOnGrid, VoxelSetLookupAndCopies)
{
    Threshold threshold(25.0);
    const std::vector<Voxel> blob = {{1, 2, 3, 100}, {1, 3, 3, 90}, {1, 3, 4, 80}};
    SmallVolume volume = volumeWith(blob);
    const int start[3] = {1, 2, 3};
    ReflexOnGrid r(start, volume.get(), false, nullptr);
    EXPECT_TRUE(r.isInside(1, 3, 4));
    EXPECT_TRUE(r.isInside(volume.index(1, 3, 4)));
    EXPECT_FALSE(r.isInside(1, 4, 4));
    // With 6 voxels per edge the largest z is 5; a position off the grid is simply not inside.
    EXPECT_FALSE(r.isInside(1, 2, 6));  // outside the volume
    EXPECT_FALSE(r.isInside(-1));

    ReflexOnGrid copy(r);
    EXPECT_EQ(*copy.getPoints(), indicesOf(volume, blob));
    // A copy has its own voxel set but points to the same volume, so the volume has to outlive the
    // copies too.
    EXPECT_NE(copy.getPoints(), r.getPoints());
    EXPECT_EQ(copy.getVolume(), r.getVolume());
    EXPECT_EQ(copy.getIntensity(), 270.0);
    EXPECT_TRUE(copy.isInside(1, 3, 3));  // also once the set is built

    SmallVolume other = volumeWith({{0, 0, 0, 60}});
    ReflexOnGrid assigned(0, 0, 0, other.get(), false, nullptr);
    // Assignment replaces the voxels, the centres and the volume pointer together; indices from
    // one volume would mean nothing in another.
    assigned = r;
    EXPECT_EQ(assigned.getNumberOfVoxels(), 3);
    EXPECT_EQ(assigned.getVolume(), volume.get());
    EXPECT_EQ(assigned.getCenter(2, 1), 3.0);

    // A list finds the grown reflection that holds a voxel.
    ReflexVector list;
    // The list deletes its elements, so it gets heap objects: a copy of r, not the address of the
    // local one.
    list.push_back(new Reflex(1, 3, 4));
    list.push_back(new ReflexOnGrid(r));
    // The position truncates to (1,3,3), which the point at (1,3,4) does not match but the grown
    // reflection contains. For (1,3,4) both match and the earlier element wins.
    EXPECT_EQ(list.getReflex(1.7, 3.2, 3.9), list[1]);
    EXPECT_EQ(list.getReflex(1, 3, 4), list[0]);
}

TEST(ReflexOnGrid, PrintWritesTheDescription)
{
    Threshold threshold(25.0);
    SmallVolume volume = volumeWith({{1, 1, 1, 100}, {2, 1, 1, 300}});
    ReflexOnGrid r(1, 1, 1, volume.get(), false, nullptr);
    r.setHKL(1, -1, 0);
    testing::internal::CaptureStdout();
    r.print();
    // The text is compared character by character, labels included. The weighted x is (1 * 100 + 2
    // * 300) / 400 = 1.75, the plain mean 1.5.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "---------- Information about reflection ----------\n"
              "Max. value: 300\n"
              "Min value: 100\n"
              "Width (in voxels): 2\n"
              "Hieght (in voxels): 1\n"
              "Depth (in voxels): 1\n"
              "Volume (in voxels): 2\n"
              "Center of gravity: [2,1,1]\n"
              "Arithmetical mean: [1.5,1,1]\n"
              "Weighted arithmetical mean: [1.75,1,1]\n"
              "HKL: [1,-1,0]\n"
              "Intensity: 400\n" +
                  std::string(50, '-') + "\n");
}
