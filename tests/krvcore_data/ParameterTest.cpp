/*
 * Checks how a Parameter object stores option values and which processing stages it marks as
 * changed. Four flags form a chain from reflections through difference vectors and clusters to the
 * cell, and flagsOf reads them as one value that the tests compare with named patterns. A new
 * object starts with all four marked, so a test that wants to see what a call marks clears them
 * first. The object also keeps current values apart from stored defaults, which reach the current
 * values through separate default setters. Messages are caught by a CapturedLog, which must exist
 * before the calls it is meant to observe.
 */
#include "krvcore/data/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"

namespace {

// The text is held as a std::string because the callback receives a bare pointer; copying the
// characters keeps them readable after the callback has returned.
struct LogLine {
    std::string text;
    KRV::MessageType type;
    KRV::DebugMessageType debugType;
};

// Registers itself with the logger for its lifetime and keeps every message.
class CapturedLog : public KRVLogObserver {
public:
    // The logger is given the address of this very object, so a copy of it would receive nothing
    // and the original has to live as long as messages are wanted.
    CapturedLog() { KRVLogger::getInstance()->registerObserver(this); }
    // Registering null keeps the logger from pointing at a destroyed observer. An observer
    // registered earlier is not put back, so captures should not be nested.
    ~CapturedLog() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) override
    {
        // Appending keeps the order of arrival, which the lifetime test depends on when it
        // compares messages by index.
        lines.push_back({text, type, debugType});
    }
    std::vector<LogLine> lines;
};

// Reflections, difference vectors, clusters, cell.
struct Flags {
    // The order follows the processing stages and matters, because flagsOf and the constants below
    // fill the struct by position. Reordering the members would silently change the meaning of
    // each brace list.
    bool reflections, diffVectors, clusters, cell;
    // Compares all four flags, so a stage marked without need fails a test just as a missing mark
    // does.
    bool operator==(const Flags& o) const
    {
        return reflections == o.reflections && diffVectors == o.diffVectors && clusters == o.clusters &&
               cell == o.cell;
    }
};

// Lets a failed EXPECT_EQ print readable flags. Bools come out as digits in stage order, so a
// change that starts at the difference vectors shows as {0111}.
std::ostream& operator<<(std::ostream& out, const Flags& f)
{
    return out << "{" << f.reflections << f.diffVectors << f.clusters << f.cell << "}";
}

// Takes a snapshot through the getters and leaves the object unchanged, so it can be called
// between steps of a test.
Flags flagsOf(const Parameter& p)
{
    return {p.getReflexOptionsChanged(), p.getDiffVectorOptionsChanged(), p.getClusterOptionsChanged(),
            p.getCellOptionsChanged()};
}

// Clearing must go from the first stage to the last, since a clear marks later stages.
void clearAllFlags(Parameter& p)
{
    // Starting from {1111}, the four calls lead through {0111}, {0011} and {0001} to {0000}. In
    // the opposite order, clearing the clusters would mark the cell again after it had been
    // cleared.
    p.setReflexOptionsChanged(false);
    p.setDiffVectorOptionsChanged(false);
    p.setClusterOptionsChanged(false);
    p.setCellOptionsChanged(false);
}

// The patterns named kFrom hold the named stage and each one after it, which is what a changed
// option of that stage is expected to mark.
constexpr Flags kNoFlags{false, false, false, false};
constexpr Flags kFromReflections{true, true, true, true};
constexpr Flags kFromDiffVectors{false, true, true, true};
constexpr Flags kFromClusters{false, false, true, true};
// The cell is the last stage, so a change to its options has nothing further to mark.
constexpr Flags kCell{false, false, false, true};

// A NaN compares false with any number, so a check written as value <= 0 would let it through. The
// resolution-limit row uses it to require that the old 1024 stays.
const double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the setter table. The getter converts ints and bools to double so that one loop can
// compare them all; the small whole numbers used here convert without loss.
struct SetterCase {
    const char* name;
    std::function<void(Parameter&)> set;
    std::function<double(const Parameter&)> get;
    double expectedValue;  // after the call, starting from Parameter()
    Flags expectedFlags;   // after the call, starting from all flags cleared
};

// The rows pin differences between setters that are easy to level out by mistake. A resolution
// limit of 0 is refused and marks nothing, while a minPts of 0 is refused, stays 20 and still
// marks {0011}. An unchanged limit-resolution value marks its stages, but an unchanged
// difference-vector cut-off does not. A new eps of 1.5 marks from the difference vectors on,
// whereas setting 3 again marks from the clusters on. A refused value is recognised by the getter
// still returning the starting value.
TEST(ParameterTest, EverySetterStoresOrRefusesAndMarksItsStages)
{
    // Starting values from Parameter(): threshold 25, limit 1024, dist 25, minLength 3, maxLength 30,
    // centre 2, eps 3, minPts 20, percent 15, diff-vector cut-off and resolution limit true.
    const std::vector<SetterCase> cases = {
        {"minVoxels 7", [](Parameter& p) { p.setMinCountOfVoxel(7); },
         [](const Parameter& p) { return double(p.getMinCountOfVoxel()); }, 7, kFromReflections},
        {"minVoxels -4 stored", [](Parameter& p) { p.setMinCountOfVoxel(-4); },
         [](const Parameter& p) { return double(p.getMinCountOfVoxel()); }, -4, kFromReflections},
        {"maxVoxels 9", [](Parameter& p) { p.setMaxCountOfVoxel(9); },
         [](const Parameter& p) { return double(p.getMaxCountOfVoxel()); }, 9, kFromReflections},
        {"threshold 0 stored", [](Parameter& p) { p.setThreshold(0.0); },
         [](const Parameter& p) { return p.getThreshold(); }, 0.0, kFromReflections},
        {"cut off zero beam false", [](Parameter& p) { p.setCutOffZeroBeam(false); },
         [](const Parameter& p) { return double(p.getCutOffZeroBeam()); }, 0, kFromReflections},
        {"limit resolution false (unchanged) still marks", [](Parameter& p) { p.setLimitResolution(false); },
         [](const Parameter& p) { return double(p.getLimitResolution()); }, 0, kFromReflections},
        {"limit of resolution 300", [](Parameter& p) { p.setLimitOfResolution(300.0); },
         [](const Parameter& p) { return p.getLimitOfResolution(); }, 300.0, kFromReflections},
        {"limit of resolution 0 refused", [](Parameter& p) { p.setLimitOfResolution(0.0); },
         [](const Parameter& p) { return p.getLimitOfResolution(); }, 1024.0, kNoFlags},
        {"limit of resolution -1 refused", [](Parameter& p) { p.setLimitOfResolution(-1.0); },
         [](const Parameter& p) { return p.getLimitOfResolution(); }, 1024.0, kNoFlags},
        {"limit of resolution NaN refused", [](Parameter& p) { p.setLimitOfResolution(kDoubleNaN); },
         [](const Parameter& p) { return p.getLimitOfResolution(); }, 1024.0, kNoFlags},
        {"min dist 12", [](Parameter& p) { p.setMinDistToZeroBeam(12.0); },
         [](const Parameter& p) { return p.getMinDistToZeroBeam(); }, 12.0, kFromReflections},
        {"min dist 0 refused", [](Parameter& p) { p.setMinDistToZeroBeam(0.0); },
         [](const Parameter& p) { return p.getMinDistToZeroBeam(); }, 25.0, kNoFlags},
        {"min length 0 stored", [](Parameter& p) { p.setMinLength(0.0); },
         [](const Parameter& p) { return p.getMinLength(); }, 0.0, kFromDiffVectors},
        {"min length -0.5 refused", [](Parameter& p) { p.setMinLength(-0.5); },
         [](const Parameter& p) { return p.getMinLength(); }, 3.0, kNoFlags},
        {"max length 40", [](Parameter& p) { p.setMaxLength(40.0); },
         [](const Parameter& p) { return p.getMaxLength(); }, 40.0, kFromDiffVectors},
        {"max length 0 refused", [](Parameter& p) { p.setMaxLength(0.0); },
         [](const Parameter& p) { return p.getMaxLength(); }, 30.0, kNoFlags},
        {"diff cut-off same value marks nothing", [](Parameter& p) { p.setDiffVectorCutOff(true); },
         [](const Parameter& p) { return double(p.getDiffVectorCutOff()); }, 1, kNoFlags},
        {"diff cut-off new value", [](Parameter& p) { p.setDiffVectorCutOff(false); },
         [](const Parameter& p) { return double(p.getDiffVectorCutOff()); }, 0, kFromDiffVectors},
        {"diff resolution same value marks nothing", [](Parameter& p) { p.setDiffVectorLimitResolution(true); },
         [](const Parameter& p) { return double(p.getDiffVectorLimitResolution()); }, 1, kNoFlags},
        {"diff resolution new value", [](Parameter& p) { p.setDiffVectorLimitResolution(false); },
         [](const Parameter& p) { return double(p.getDiffVectorLimitResolution()); }, 0, kFromDiffVectors},
        {"centre code 1", [](Parameter& p) { p.setWhichReflectionMiddleShouldUsed(1); },
         [](const Parameter& p) { return double(p.getWhichReflectionMiddleShouldUsed()); }, 1, kFromDiffVectors},
        {"centre code 3", [](Parameter& p) { p.setWhichReflectionMiddleShouldUsed(3); },
         [](const Parameter& p) { return double(p.getWhichReflectionMiddleShouldUsed()); }, 3, kFromDiffVectors},
        {"centre code 4 refused", [](Parameter& p) { p.setWhichReflectionMiddleShouldUsed(4); },
         [](const Parameter& p) { return double(p.getWhichReflectionMiddleShouldUsed()); }, 2, kNoFlags},
        {"centre code 0 refused", [](Parameter& p) { p.setWhichReflectionMiddleShouldUsed(0); },
         [](const Parameter& p) { return double(p.getWhichReflectionMiddleShouldUsed()); }, 2, kNoFlags},
        {"half space (same value) still marks", [](Parameter& p) { p.setUseHaldDiffVectorSpace(true); },
         [](const Parameter& p) { return double(p.useHalfDiffVectorSpace()); }, 1, kFromDiffVectors},
        {"use DBSCAN false marks nothing", [](Parameter& p) { p.setUseDBSCAN(false); },
         [](const Parameter& p) { return double(p.useDBSCAN()); }, 0, kNoFlags},
        {"use DBSCAN true", [](Parameter& p) { p.setUseDBSCAN(true); },
         [](const Parameter& p) { return double(p.useDBSCAN()); }, 1, kFromClusters},
        {"refine cluster", [](Parameter& p) { p.setRefineCluster(true); },
         [](const Parameter& p) { return double(p.getRefineCluster()); }, 1, kFromClusters},
        {"minPts 7", [](Parameter& p) { p.setDBSCANMinPts(7); },
         [](const Parameter& p) { return double(p.getDBSCANMinPts()); }, 7, kFromClusters},
        {"minPts 0 refused but marks", [](Parameter& p) { p.setDBSCANMinPts(0); },
         [](const Parameter& p) { return double(p.getDBSCANMinPts()); }, 20, kFromClusters},
        {"eps 1.5 (the vectors are formed up to the maximum length plus eps)",
         [](Parameter& p) { p.setDBSCANEps(1.5); }, [](const Parameter& p) { return p.getDBSCANEps(); }, 1.5,
         kFromDiffVectors},
        {"eps same value marks the clusters", [](Parameter& p) { p.setDBSCANEps(3.0); },
         [](const Parameter& p) { return p.getDBSCANEps(); }, 3.0, kFromClusters},
        {"eps 0 refused but marks", [](Parameter& p) { p.setDBSCANEps(0.0); },
         [](const Parameter& p) { return p.getDBSCANEps(); }, 3.0, kFromClusters},
        {"percent 0", [](Parameter& p) { p.setClusterRefinementPercent(0.0); },
         [](const Parameter& p) { return p.getClusterRefinementPercent(); }, 0.0, kFromClusters},
        {"percent 100", [](Parameter& p) { p.setClusterRefinementPercent(100.0); },
         [](const Parameter& p) { return p.getClusterRefinementPercent(); }, 100.0, kFromClusters},
        {"percent 100.5 refused but marks", [](Parameter& p) { p.setClusterRefinementPercent(100.5); },
         [](const Parameter& p) { return p.getClusterRefinementPercent(); }, 15.0, kFromClusters},
        {"percent -1 refused but marks", [](Parameter& p) { p.setClusterRefinementPercent(-1.0); },
         [](const Parameter& p) { return p.getClusterRefinementPercent(); }, 15.0, kFromClusters},
        {"angle A", [](Parameter& p) { p.setAngleA(1.2); }, [](const Parameter& p) { return p.getAngleA(); },
         1.2, kCell},
        {"angle B", [](Parameter& p) { p.setAngleB(-0.3); }, [](const Parameter& p) { return p.getAngleB(); },
         -0.3, kCell},
        {"det limit", [](Parameter& p) { p.setDetLimit(0.25); },
         [](const Parameter& p) { return p.getDetLimit(); }, 0.25, kCell},
        {"grid size", [](Parameter& p) { p.setGridSizeNiggliCell(0); },
         [](const Parameter& p) { return double(p.getGridSizeNiggliCell()); }, 0, kCell},
        {"show reflexes", [](Parameter& p) { p.setShowReflexes(true); },
         [](const Parameter& p) { return double(p.getShowReflexes()); }, 1, kNoFlags},
        {"show without clusters", [](Parameter& p) { p.setShowDiffVectorsWithoutClusters(true); },
         [](const Parameter& p) { return double(p.getShowDiffVectorsWithoutClusters()); }, 1, kNoFlags},
        {"show with clusters", [](Parameter& p) { p.setShowDiffVectorsWithClusters(true); },
         [](const Parameter& p) { return double(p.getShowDiffVectorsWithClusters()); }, 1, kNoFlags},
        {"show only clusters", [](Parameter& p) { p.setShowOnlyClusters(true); },
         [](const Parameter& p) { return double(p.getShowOnlyClusters()); }, 1, kNoFlags},
        {"show eps", [](Parameter& p) { p.setShowDetClusterParamEps(true); },
         [](const Parameter& p) { return double(p.getShowDetClusterParamEps()); }, 1, kNoFlags},
        {"show minPts", [](Parameter& p) { p.setShowDetClusterParamMinPts(true); },
         [](const Parameter& p) { return double(p.getShowDetClusterParamMinPts()); }, 1, kNoFlags},
        {"show size distribution", [](Parameter& p) { p.setShowClusterSizeDistribution(true); },
         [](const Parameter& p) { return double(p.getShowClusterSizeDistribution()); }, 1, kNoFlags},
        {"M", [](Parameter& p) { p.setM(-2.5); }, [](const Parameter& p) { return p.getM(); }, -2.5, kNoFlags},
        {"B", [](Parameter& p) { p.setB(7.25); }, [](const Parameter& p) { return p.getB(); }, 7.25, kNoFlags},
        {"loaded reflections", [](Parameter& p) { p.setLoadedReflections(true); },
         [](const Parameter& p) { return double(p.reflectionLoaded()); }, 1, kFromReflections},
        {"loaded reflections false still marks", [](Parameter& p) { p.setLoadedReflections(false); },
         [](const Parameter& p) { return double(p.reflectionLoaded()); }, 0, kFromReflections},
        {"loaded diff vectors", [](Parameter& p) { p.setLoadedDiffVectors(true); },
         [](const Parameter& p) { return double(p.diffVectorsLoaded()); }, 1, kNoFlags},
    };
    for (const SetterCase& c : cases) {
        // Adds the row's name to failure messages, since the assertions below have the same source
        // line for each row.
        SCOPED_TRACE(c.name);
        // A fresh object per row keeps a value or mark set by one row from reaching the next, so
        // rows can be added or moved freely.
        Parameter p;
        clearAllFlags(p);
        // The constructor marks all stages, so without a cleared start a setter that marks nothing
        // would look like one that marks everything. A failure here ends the whole test, because
        // the remaining results would mean nothing.
        ASSERT_EQ(flagsOf(p), kNoFlags);
        c.set(p);
        // Exact comparison of doubles is intended: the setter should store the literal as given,
        // with no arithmetic on the way.
        EXPECT_EQ(c.get(p), c.expectedValue);
        EXPECT_EQ(flagsOf(p), c.expectedFlags);
    }
}

// A flag setter writes its own stage and marks the later ones even when it is passed false.
// Clearing the reflections therefore gives {0111} from a cleared start, and clearing the clusters
// gives {0001}. Earlier stages keep their state.
TEST(ParameterTest, FlagSettersClearTheirStageAndMarkEveryLaterOne)
{
    // No getter is needed here, because the flags themselves are the result under test.
    struct Case {
        const char* name;
        std::function<void(Parameter&)> set;
        Flags expected;
    };
    const std::vector<Case> cases = {
        {"reflections false", [](Parameter& p) { p.setReflexOptionsChanged(false); }, {false, true, true, true}},
        {"reflections true", [](Parameter& p) { p.setReflexOptionsChanged(true); }, {true, true, true, true}},
        {"diff vectors false", [](Parameter& p) { p.setDiffVectorOptionsChanged(false); }, {false, false, true, true}},
        {"diff vectors true", [](Parameter& p) { p.setDiffVectorOptionsChanged(true); }, {false, true, true, true}},
        {"clusters false", [](Parameter& p) { p.setClusterOptionsChanged(false); }, {false, false, false, true}},
        {"clusters true", [](Parameter& p) { p.setClusterOptionsChanged(true); }, {false, false, true, true}},
        {"cell true", [](Parameter& p) { p.setCellOptionsChanged(true); }, {false, false, false, true}},
        {"cell false", [](Parameter& p) { p.setCellOptionsChanged(false); }, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameter p;
        // With no flag set beforehand, any mark seen after the call must come from that call,
        // including the marks that a clear puts on later stages.
        clearAllFlags(p);
        c.set(p);
        EXPECT_EQ(flagsOf(p), c.expected);
    }

    // Clearing the cluster stage after marking everything keeps the earlier stages marked.
    Parameter p;
    // The steps give {0000}, then {1111}, then {1101}. This shows what a cleared start cannot: a
    // clear leaves earlier marks standing.
    clearAllFlags(p);
    p.setReflexOptionsChanged(true);
    p.setClusterOptionsChanged(false);
    // The parentheses around the Flags value are required, since the preprocessor does not treat
    // braces as grouping and would split the macro argument at the commas.
    EXPECT_EQ(flagsOf(p), (Flags{true, true, false, true}));
}

// Two sets of defaults exist and must not be merged. The constructor starts with at least 3 voxels
// and a resolution limit of 1024, while the default setter for the peak search brings 5 and 512.
TEST(ParameterTest, QuietConstructorUsesCurrentDefaultsThatDifferFromTheStoredOnes)
{
    // Declared before the parameter object so that it is already listening when the constructor
    // runs.
    CapturedLog log;
    Parameter p;
    // The constructor without arguments sends no trace message, unlike the one with four
    // arguments.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(flagsOf(p), kFromReflections);
    EXPECT_EQ(p.getMinCountOfVoxel(), 3);
    EXPECT_EQ(p.getMaxCountOfVoxel(), 100000);
    EXPECT_EQ(p.getLimitOfResolution(), 1024.0);
    EXPECT_EQ(p.getThreshold(), 25.0);
    EXPECT_EQ(p.getMinDistToZeroBeam(), 25.0);
    EXPECT_TRUE(p.getCutOffZeroBeam());
    EXPECT_FALSE(p.getLimitResolution());
    EXPECT_EQ(p.getMinLength(), 3.0);
    EXPECT_EQ(p.getMaxLength(), 30.0);
    EXPECT_TRUE(p.getDiffVectorCutOff());
    EXPECT_TRUE(p.getDiffVectorLimitResolution());
    EXPECT_TRUE(p.useHalfDiffVectorSpace());
    EXPECT_TRUE(p.useDBSCAN());
    EXPECT_FALSE(p.getRefineCluster());
    EXPECT_EQ(p.getWhichReflectionMiddleShouldUsed(), 2);
    EXPECT_EQ(p.getDBSCANEps(), 3.0);
    EXPECT_EQ(p.getDBSCANMinPts(), 20);
    EXPECT_EQ(p.getClusterRefinementPercent(), 15.0);
    EXPECT_EQ(p.getAngleA(), 0.984);
    EXPECT_EQ(p.getAngleB(), 0.7);
    EXPECT_EQ(p.getDetLimit(), 0.0);
    EXPECT_EQ(p.getGridSizeNiggliCell(), 5);
    EXPECT_EQ(p.getM(), 0.0);
    EXPECT_EQ(p.getB(), 0.0);
    EXPECT_FALSE(p.reflectionLoaded());
    EXPECT_FALSE(p.diffVectorsLoaded());
    // Joined with or, so a single display option that starts switched on fails the check.
    EXPECT_FALSE(p.getShowReflexes() || p.getShowDiffVectorsWithoutClusters() ||
                 p.getShowDiffVectorsWithClusters() || p.getShowOnlyClusters() ||
                 p.getShowDetClusterParamEps() || p.getShowDetClusterParamMinPts() ||
                 p.getShowClusterSizeDistribution());

    // Removes the constructor's marks, so that the flags read at the end belong to the default
    // setter alone.
    clearAllFlags(p);
    p.setDefaultFindPeaksValues();
    EXPECT_EQ(p.getMinCountOfVoxel(), 5);
    EXPECT_EQ(p.getLimitOfResolution(), 512.0);
    // The default setter marks just the reflections stage, although single setters for the same
    // options mark the later stages as well.
    EXPECT_EQ(flagsOf(p), (Flags{true, false, false, false}));
}

// The constructor with four arguments switches display options and traces construction and
// destruction. The numeric options are read here only after both default setters have run.
TEST(ParameterTest, LoggedConstructorSetsFlagsAndShowOptionsAndTracesItsLifetime)
{
    // Lives outside the inner block, so it is still registered when the parameter object is
    // destroyed and its lines can be examined afterwards.
    CapturedLog log;
    {
        // The arguments stand for reflexes, vectors without clusters, vectors with clusters and
        // clusters alone, in that order. Alternating values reveal a swap of two neighbours.
        Parameter p(true, false, true, false);
        EXPECT_EQ(flagsOf(p), kFromReflections);
        EXPECT_TRUE(p.getShowReflexes());
        EXPECT_FALSE(p.getShowDiffVectorsWithoutClusters());
        EXPECT_TRUE(p.getShowDiffVectorsWithClusters());
        EXPECT_FALSE(p.getShowOnlyClusters());
        EXPECT_FALSE(p.getShowDetClusterParamEps());
        EXPECT_FALSE(p.getShowDetClusterParamMinPts());
        EXPECT_FALSE(p.getShowClusterSizeDistribution());
        EXPECT_TRUE(p.useHalfDiffVectorSpace());
        EXPECT_FALSE(p.reflectionLoaded());
        EXPECT_FALSE(p.diffVectorsLoaded());

        // Completed the way the registry does it.
        p.setDefaultFindPeaksValues();
        p.setDefaultDetermineCellValues();
        EXPECT_EQ(p.getMinCountOfVoxel(), 5);
        EXPECT_EQ(p.getLimitOfResolution(), 512.0);
        EXPECT_EQ(p.getMinLength(), 3.0);
        EXPECT_EQ(p.getDBSCANMinPts(), 20);
        EXPECT_EQ(p.getGridSizeNiggliCell(), 5);
    }
    // Four messages are the complete list, so the default setters called inside the block must not
    // log anything themselves.
    const std::vector<std::string> expected = {">> constructor Parameter", "<< constructor Parameter",
                                               ">> destructor Parameter", "<< destructor Parameter"};
    // The loop indexes both lists with the same counter, so a shorter log has to stop the test
    // here before an element past its end is read.
    ASSERT_EQ(log.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.lines[i].text, expected[i]);
        EXPECT_EQ(log.lines[i].type, KRV::Debug);
        EXPECT_EQ(log.lines[i].debugType, KRV::ObjectControl);
    }
}

// Follows values through both steps: initDefaultValues changes the stored defaults, and each of
// the two default setters then copies its own group into the current values.
TEST(ParameterTest, InitDefaultValuesReachesCurrentValuesOnlyThroughTheDefaultSetters)
{
    Parameter p;
    // In order, the arguments are minimum distance, resolution limit, minimum and maximum voxel
    // count, threshold, minimum and maximum length, eps and minPts. All differ from one another,
    // so exchanged parameters would show up below.
    p.initDefaultValues(13.0, 443.0, 6, 5000, 262.0, 2.0, 51.0, 4.5, 20.9);
    // Stored only.
    EXPECT_EQ(p.getMinDistToZeroBeam(), 25.0);
    // The constructor's 25 and 3 are still current, although 13 and 2 have been stored by now.
    EXPECT_EQ(p.getMinLength(), 3.0);

    clearAllFlags(p);
    p.setDefaultFindPeaksValues();
    EXPECT_EQ(p.getMinDistToZeroBeam(), 13.0);
    EXPECT_EQ(p.getLimitOfResolution(), 443.0);
    EXPECT_EQ(p.getMinCountOfVoxel(), 6);
    EXPECT_EQ(p.getMaxCountOfVoxel(), 5000);
    EXPECT_EQ(p.getThreshold(), 262.0);
    EXPECT_TRUE(p.getCutOffZeroBeam());
    EXPECT_FALSE(p.getLimitResolution());
    EXPECT_EQ(p.getMinLength(), 3.0);  // not a search value
    // Only the first flag is set, so the later stages are not marked by loading the search
    // defaults.
    EXPECT_EQ(flagsOf(p), (Flags{true, false, false, false}));

    // These calls move options away from their defaults. Without them the checks that follow would
    // pass even if the default setter did not reset those options.
    p.setDiffVectorCutOff(false);
    p.setUseDBSCAN(false);
    p.setRefineCluster(true);
    p.setWhichReflectionMiddleShouldUsed(3);
    p.setAngleA(0.1);
    p.setAngleB(0.2);
    p.setDetLimit(9.0);
    p.setGridSizeNiggliCell(8);
    p.setClusterRefinementPercent(50.0);
    // The setters above have marked stages themselves, and those marks would hide what the next
    // call does.
    clearAllFlags(p);
    p.setDefaultDetermineCellValues();
    EXPECT_EQ(p.getMinLength(), 2.0);
    EXPECT_EQ(p.getMaxLength(), 51.0);
    EXPECT_EQ(p.getDBSCANEps(), 4.5);
    // The count is passed as a double and cut to an int; rounding would have given 21.
    EXPECT_EQ(p.getDBSCANMinPts(), 20);  // 20.9 truncated
    EXPECT_TRUE(p.getDiffVectorCutOff());
    EXPECT_TRUE(p.getDiffVectorLimitResolution());
    EXPECT_TRUE(p.useHalfDiffVectorSpace());
    EXPECT_TRUE(p.useDBSCAN());
    EXPECT_FALSE(p.getRefineCluster());
    EXPECT_EQ(p.getWhichReflectionMiddleShouldUsed(), 2);
    EXPECT_EQ(p.getAngleA(), 0.984);
    EXPECT_EQ(p.getAngleB(), 0.7);
    EXPECT_EQ(p.getDetLimit(), 0.0);
    EXPECT_EQ(p.getGridSizeNiggliCell(), 5);
    EXPECT_EQ(p.getClusterRefinementPercent(), 15.0);
    EXPECT_EQ(p.getThreshold(), 262.0);  // not a cell value
    // The reflections stay unmarked, because the cell defaults touch nothing that the peak search
    // uses.
    EXPECT_EQ(flagsOf(p), (Flags{false, true, true, true}));

    // Puts the built-in numbers back into the stored defaults. Both default setters have to follow
    // before the getters show them, and the results are 512 and 5 rather than the constructor's
    // 1024 and 3.
    p.loadDefaultValues();
    p.setDefaultFindPeaksValues();
    p.setDefaultDetermineCellValues();
    EXPECT_EQ(p.getMinDistToZeroBeam(), 25.0);
    EXPECT_EQ(p.getLimitOfResolution(), 512.0);
    EXPECT_EQ(p.getMinCountOfVoxel(), 5);
    EXPECT_EQ(p.getMaxCountOfVoxel(), 100000);
    EXPECT_EQ(p.getThreshold(), 25.0);
    EXPECT_EQ(p.getMinLength(), 3.0);
    EXPECT_EQ(p.getMaxLength(), 30.0);
    EXPECT_EQ(p.getDBSCANEps(), 3.0);
    EXPECT_EQ(p.getDBSCANMinPts(), 20);
}

// Unlike the two default setters, this reset also covers the display options and the loaded marks,
// and it brings back the constructor's values.
TEST(ParameterTest, SetDefaultValuesResetsEverythingAndMarksAllStages)
{
    Parameter p;
    // Each option is first moved away from its starting value, so the reset has something to undo.
    p.setShowReflexes(true);
    p.setLoadedReflections(true);
    p.setLoadedDiffVectors(true);
    p.setLimitResolution(true);
    p.setMinCountOfVoxel(99);
    clearAllFlags(p);
    p.setDefaultValues();
    EXPECT_FALSE(p.getShowReflexes());
    EXPECT_FALSE(p.reflectionLoaded());
    EXPECT_FALSE(p.diffVectorsLoaded());
    EXPECT_FALSE(p.getLimitResolution());
    // The result is 3, as after construction, and not the stored default of 5.
    EXPECT_EQ(p.getMinCountOfVoxel(), 3);
    EXPECT_EQ(flagsOf(p), kFromReflections);
}

// Picks a number, a display option, a plain value and the flags as samples of what assignment has
// to carry over.
TEST(ParameterTest, CopyTakesEveryOptionAndFlag)
{
    Parameter a;
    a.setThreshold(77.0);
    a.setShowOnlyClusters(true);
    a.setM(1.5);
    // Setting the threshold has marked all stages. Clearing first and then marking the clusters
    // gives {0011}, a pattern that a newly built object does not have.
    clearAllFlags(a);
    a.setClusterOptionsChanged(true);
    // The target comes from the other constructor and starts with all flags set, so the later
    // checks can succeed only through the assignment.
    Parameter b(false, false, false, false);
    b = a;
    EXPECT_EQ(b.getThreshold(), 77.0);
    EXPECT_TRUE(b.getShowOnlyClusters());
    EXPECT_EQ(b.getM(), 1.5);
    EXPECT_EQ(flagsOf(b), kFromClusters);
}

// The whole text is compared at once, which fixes the labels, their order and the way numbers are
// written.
TEST(ParameterTest, PrintSendsOneDebugMessageWithEveryLineInOrder)
{
    Parameter p;
    p.setShowReflexes(true);
    p.setThreshold(12.5);
    p.setAngleA(0.25);
    // Registered after the setters, so the single message counted below can only come from print.
    CapturedLog log;
    p.print();
    // The next lines read element 0, which exists only if a message arrived.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, KRV::Debug);
    EXPECT_EQ(log.lines[0].debugType, KRV::Information);
    // Bools appear as 0 or 1 and whole doubles without a decimal point. The three values changed
    // above, 1, 12.5 and 0.25, prove that current values are printed and not defaults.
    const std::string expected =
        "Reflexfindungsparameter: \n"
        "Zellfindungsparameter: \n"
        "Visualisierungsoptionen: \n"
        "Gefundene Reflexe anzeigen: 1\n"
        "Differenzvektoren ohne Cluster anzeigen: 0\n"
        "Differenzvektoren mit Cluster anzeigen: 0\n"
        "Nur die Cluster anzeigen: 0\n"
        "Minimale Anzahl an Voxel pro Reflex: 3\n"
        "Maximale Anzahl an Voxel pro Reflex: 100000\n"
        "Threshold: 12.5\n"
        "Min. length: 3\n"
        "Max. length: 30\n"
        "Use half difference vector space: 1\n"
        "Benutze DBSCAN Clustering: 1\n"
        "Minimum an Punkten: 20\n"
        "Epsilon: 3\n"
        "Mittelpunkt herausschneiden: 1\n"
        "Min. Distanz zur Mitte: 25\n"
        "Winkel A: 0.25\n"
        "Winkel B: 0.7\n"
        "Det. Limit: 0\n"
        "Gittergroesse: 5\n";
    EXPECT_EQ(log.lines[0].text, expected);
}

}  // namespace
