#include "krvcore/cell/KRVTiltAxisRefinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/LatticeTiltSeries.h"
#include "support/LogRecorder.h"
#include "support/OpenCVHeadless.h"
#include "support/ProgressRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TiltSeries.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

const float kFailed = 777777.75f;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A scratch folder that is also the working directory (where the plot files land) and holds the
// result folder for the pictures.
class SearchFolders {
public:
    SearchFolders() : m_cwd(m_scratch.path()) { std::filesystem::create_directory(results()); }

    std::string results() const { return m_scratch.path() + "/results/"; }
    std::vector<std::string> pictures() const { return namesIn(results()); }
    // Plot files only: the result folder is left out.
    std::vector<std::string> plotFiles() const
    {
        std::vector<std::string> names = namesIn(m_scratch.path());
        names.erase(std::remove(names.begin(), names.end(), "results"), names.end());
        return names;
    }
    // The one plot file whose name ends with the suffix (the front is the search's start time).
    std::string plotFileEndingWith(const std::string& suffix) const
    {
        std::string found;
        for (const std::string& name : plotFiles()) {
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                EXPECT_TRUE(found.empty()) << "two plot files end with " << suffix;
                found = m_scratch.file(name);
            }
        }
        EXPECT_FALSE(found.empty()) << "no plot file ends with " << suffix;
        return found;
    }

private:
    static std::vector<std::string> namesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDir m_scratch;
    ScopedWorkingDirectory m_cwd;
};

std::string pictureName(const std::string& angle)
{
    return "diffVectorHistogramm_RotAngle_" + angle + ".jpeg";
}

std::vector<std::string> pictureNames(std::vector<std::string> angles)
{
    std::vector<std::string> names;
    for (const std::string& a : angles)
        names.push_back(pictureName(a));
    std::sort(names.begin(), names.end());
    return names;
}

// The trials as the search reports them at its end: " Angle <a> : <value>" after the heading.
std::vector<std::pair<float, float>> reportedTrials(const LogRecorder& log, const std::string& heading)
{
    std::vector<std::pair<float, float>> rows;
    bool inside = false;
    for (const LogRecorder::Entry& e : log.entries) {
        if (e.text.rfind("###", 0) == 0) {
            inside = e.text == heading;
            continue;
        }
        if (inside && e.text.rfind(" Angle ", 0) == 0) {
            std::istringstream in(e.text.substr(7));
            in.imbue(std::locale::classic());
            float angle = 0, value = 0;
            std::string colon;
            in >> angle >> colon >> value;
            rows.emplace_back(angle, value);
        }
    }
    return rows;
}

int trialCount(const LogRecorder& log)
{
    int n = 0;
    for (const LogRecorder::Entry& e : log.entries)
        n += e.text.rfind("========== angle: ", 0) == 0 ? 1 : 0;
    return n;
}

std::vector<std::vector<float>> readRows(const std::string& file, std::string* header)
{
    std::ifstream in(file);
    std::getline(in, *header);
    std::vector<std::vector<float>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::vector<float> row;
        float v;
        while (fields >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// A series without any spot: every trial finds no reflection and scores 0.0, quickly.
std::unique_ptr<TyxMRCData> blankSeries(int width = 16, int height = 16)
{
    return makeTiltSeries(width, height, {-10.0f, 0.0f, 10.0f});
}

// Cancels the computation when it reports the step cancelAt (never, by default).
class CancellingRecorder : public ProgressRecorder {
public:
    void updateStep(int step) override
    {
        ProgressRecorder::updateStep(step);
        if (step == cancelAt)
            cancel();
    }

    int cancelAt = -1;
};

// A search on a blank series, watched by a progress recorder, in folders of its own.
struct BlankSeriesSearch {
    BlankSeriesSearch() { search.registerObserver(&progress); }

    SearchFolders folders;
    LogRecorder log;
    CancellingRecorder progress;
    std::unique_ptr<TyxMRCData> series = blankSeries();
    KRVTiltAxisRefinement search;
};

class BlankSearch : public ::testing::Test, protected BlankSeriesSearch {};

// The lattice series turned by 23°: the turn back, -23°, is the tilt axis the searches must find.
class LatticeSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LatticeTiltSeries spec;
        spec.size = 96;
        spec.tilts = 41;
        spec.tiltStep = 3.0f;
        spec.inPlaneDegrees = 23.0;
        s_series = spec.make().release();
    }
    static void TearDownTestSuite()
    {
        delete s_series;
        s_series = nullptr;
    }

    static TyxMRCData* s_series;
    SearchFolders folders;
    LogRecorder log;
    ProgressRecorder progress;
    KRVTiltAxisRefinement search;
};

TyxMRCData* LatticeSearch::s_series = nullptr;

TEST_F(LatticeSearch, RangeScanFindsTheAxisWithinOneStepAndLeavesOnePicturePerTrial)
{
    const float best = search.searchTiltAxisManual3D(s_series, "lattice.mrc", folders.results(), -31.0, -17.0, 2.0);
    EXPECT_NEAR(best, -23.0, 2.0);
    EXPECT_EQ(folders.pictures(), pictureNames({"-31", "-29", "-27", "-25", "-23", "-21", "-19", "-17"}));

    // The picture is the 512 x 512 direction histogram: some directions bright, most cells empty.
    std::unique_ptr<TyxArray<unsigned char>> picture(
        TyxOpenCV::LoadImageA(folders.results() + pictureName("-23")));
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetDimSize(0), 512u);
    ASSERT_EQ(picture->GetDimSize(1), 512u);
    int bright = 0, dark = 0;
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            bright += picture->GetValue(x, y) > 200 ? 1 : 0;
            dark += picture->GetValue(x, y) < 50 ? 1 : 0;
        }
    EXPECT_GT(bright, 0);
    EXPECT_GT(dark, 512 * 512 / 2);
}

TEST_F(LatticeSearch, AutomaticSearchFindsTheAxisWithinItsAccuracy)
{
    search.registerObserver(&progress);
    const float best = search.searchTiltAxisAutomated3D(s_series, "lattice.mrc", folders.results(), 1.0);
    EXPECT_NEAR(best, -23.0, 1.0);

    // 37 coarse trials, then 21 of step 1 about the best coarse angle.
    const auto trials = reportedTrials(log, "### diffVecVariance ###");
    ASSERT_EQ(trials.size(), 58u);
    float coarseBest = 0.0f, coarseScore = 0.0f;
    for (std::size_t i = 0; i < 37; ++i) {
        EXPECT_FLOAT_EQ(trials[i].first, -90.0f + 5.0f * float(i));
        if (trials[i].second > coarseScore) {
            coarseScore = trials[i].second;
            coarseBest = trials[i].first;
        }
    }
    for (std::size_t i = 37; i < 58; ++i)
        EXPECT_FLOAT_EQ(trials[i].first, coarseBest - 10.0f + float(i - 37));
    EXPECT_EQ(progress.steps(), 59);
    EXPECT_EQ(progress.updates.back(), 58);

    // One picture per trial angle; the fine pass repeats some coarse angles, which share a picture.
    std::vector<std::string> angles;
    for (const auto& t : trials) {
        std::ostringstream name;
        name << t.first;
        if (std::find(angles.begin(), angles.end(), name.str()) == angles.end())
            angles.push_back(name.str());
    }
    EXPECT_EQ(folders.pictures(), pictureNames(angles));
}

TEST_F(LatticeSearch, PlotFilesHoldAnglesWithScoresAndMaximaScaledToOne)
{
    search.registerObserver(&progress);
    search.searchTiltAxisManual3D(s_series, "series_0001_tilt.mrc", folders.results(), 0.0, 10.0, 2.5);
    EXPECT_EQ(progress.steps(), 8);
    EXPECT_EQ(progress.updates, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(folders.pictures(), pictureNames({"0", "2.5", "5", "7.5", "10"}));

    struct File {
        const char* suffix;
        const char* heading;
        const char* logHeading;
    };
    for (const File& f : {File{"_differencevectorspace_histogram_variance.dat", "#differenceVectorSpace_histogram_variance",
                               "### diffVecVariance ###"},
                          File{"_differencevectorspace_histogram_maxvalue.dat", "#differenceVectorSpace histogram_maxValue",
                               "### diffVecMaxHisto ###"}}) {
        SCOPED_TRACE(f.suffix);
        auto trials = reportedTrials(log, f.logHeading);
        ASSERT_EQ(trials.size(), 5u);
        float largest = 0.0f;
        for (const auto& t : trials)
            largest = std::max(largest, t.second);
        ASSERT_GT(largest, 0.0f);
        std::sort(trials.begin(), trials.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

        std::string header;
        const auto rows = readRows(folders.plotFileEndingWith(f.suffix), &header);
        EXPECT_EQ(header, f.heading);
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 2u);
            EXPECT_FLOAT_EQ(rows[i][0], trials[i].first);
            EXPECT_NEAR(rows[i][1], trials[i].second / largest, 1e-5);
        }
    }
    folders.plotFileEndingWith("_series_0001_til_r0_10_step2.5_searchtiltaxis_plots.plt");
    folders.plotFileEndingWith("plot_makePPM.plt");
}

enum class Search { Automatic, Range, Peaks2D };

// An axis off 0 and a range that is not symmetric about 0: the scan must run from its start to
// its end (a scan from -end, or with start and end swapped, misses 2 or runs nothing).
TEST(TiltAxisSearch, RangeScanOverAnUnevenRangeFindsAnAxisOffZero)
{
    LatticeTiltSeries spec;
    spec.size = 96;
    spec.inPlaneDegrees = -2.0;
    const auto series = spec.make();
    SearchFolders folders;
    LogRecorder log;
    KRVTiltAxisRefinement search;
    EXPECT_FLOAT_EQ(search.searchTiltAxisManual3D(series.get(), "lattice.mrc", folders.results(), 0.0, 4.0, 1.0),
                    2.0f);
    std::vector<float> run;
    for (const LogRecorder::Entry& e : log.entries)
        if (e.text.rfind("========== angle: ", 0) == 0)
            run.push_back(std::stof(e.text.substr(18)));
    EXPECT_EQ(run, (std::vector<float>{0, 1, 2, 3, 4}));
}

// Series in which no trial can score: every search gives the failure value with a Warning, never
// an angle of 0 that no trial chose.
struct ExtremeSeries {
    const char* name;
    std::function<std::unique_ptr<TyxMRCData>()> make;
};

std::unique_ptr<TyxMRCData> filled(int width, int height, const std::vector<float>& tilts, short value)
{
    auto series = makeTiltSeries(width, height, tilts);
    for (unsigned slice = 0; slice < tilts.size(); ++slice)
        for (int column = 0; column < width; ++column)
            for (int row = 0; row < height; ++row)
                setPixel(*series, int(slice), column, row, value);
    return series;
}

const ExtremeSeries kExtremeSeries[] = {
    {"oneSlice",
     [] {
         LatticeTiltSeries spec;
         spec.size = 48;
         spec.tilts = 1;
         return spec.make();
     }},
    {"onePixel", [] { return makeTiltSeries(1, 1, {-10.0f, 0.0f, 10.0f}); }},
    {"blank", [] { return blankSeries(32, 32); }},
    {"saturated", [] { return filled(32, 32, {-10.0f, 0.0f, 10.0f}, 32767); }},
    // The direct beam alone: one reflection, no difference vector.
    {"latticeFree",
     [] {
         auto series = makeTiltSeries(48, 48, {-20.0f, -10.0f, 0.0f, 10.0f, 20.0f});
         for (int slice = 0; slice < 5; ++slice)
             for (int dx = -1; dx <= 1; ++dx)
                 for (int dy = -1; dy <= 1; ++dy)
                     setPixel(*series, slice, 24 + dx, 24 + dy, 30000);
         return series;
     }},
};

TEST(TiltAxisSearch, NoScoredTrialGivesTheFailureValue)
{
    for (const ExtremeSeries& extreme : kExtremeSeries) {
        for (Search kind : {Search::Automatic, Search::Range, Search::Peaks2D}) {
            SCOPED_TRACE(std::string(extreme.name) + " search " + std::to_string(int(kind)));
            const auto series = extreme.make();
            ASSERT_TRUE(series);
            SearchFolders folders;
            LogRecorder log;
            KRVTiltAxisRefinement search;
            float result = 0.0f;
            switch (kind) {
            case Search::Automatic:
                result = search.searchTiltAxisAutomated3D(series.get(), "x.mrc", folders.results(), 1.0);
                break;
            case Search::Range:
                result = search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results(), -4.0, 4.0, 2.0);
                break;
            case Search::Peaks2D:
                result = search.searchTiltAxis2dBruteForce(series.get(), "x.mrc", folders.results(), 30.0);
                break;
            }
            EXPECT_EQ(result, kFailed);
            EXPECT_GT(log.count(KRV::Warning) + log.count(KRV::Error), 0) << "the failure is logged";
        }
    }
}

// The 2D search lifts the peaks of every pattern; it merges lifted peaks closer than 20 pixels,
// so its lattice is twice as coarse.
TEST(TiltAxisSearch2D, FindsTheAxisOnTwoDimensionalPeaks)
{
    LatticeTiltSeries spec;
    spec.inPlaneDegrees = 25.0;
    spec.basisScale = 2.0;
    const auto series = spec.make();
    SearchFolders folders;
    LogRecorder log;
    ProgressRecorder progress;
    KRVTiltAxisRefinement search;
    search.registerObserver(&progress);
    const float best = search.searchTiltAxis2dBruteForce(series.get(), "lattice.mrc", folders.results(), 5.0);
    EXPECT_FLOAT_EQ(best, -25.0f) << "the same sense of turning as the 3D searches";
    EXPECT_EQ(progress.steps(), 36);
    EXPECT_EQ(folders.pictures().size(), 37u);

    // Every trial starts from the unturned peaks: a half turn apart, -90° and 90° see the same
    // point set mirrored through the origin, whose half-space difference vectors are the same.
    const auto trials = reportedTrials(log, "### diffVecVariance ###");
    ASSERT_EQ(trials.size(), 37u);
    EXPECT_EQ(trials.front().first, -90.0f);
    EXPECT_EQ(trials.back().first, 90.0f);
    EXPECT_EQ(trials.front().second, trials.back().second);
}

struct SearchRefusal {
    const char* name;
    Search search;
    bool folder;
    bool series;
    double a, b, c;  // accuracy or step; for the range scan start, end, step
};

class Refusal : public ::testing::TestWithParam<SearchRefusal>, protected BlankSeriesSearch {};

TEST_P(Refusal, ReturnsTheFailureValueAndWritesNothing)
{
    const SearchRefusal& c = GetParam();
    TyxMRCData* data = c.series ? series.get() : nullptr;
    const std::string folder = c.folder ? folders.results() : "";
    float result = 0.0f;
    switch (c.search) {
    case Search::Automatic:
        result = search.searchTiltAxisAutomated3D(data, "x.mrc", folder, c.a);
        break;
    case Search::Range:
        result = search.searchTiltAxisManual3D(data, "x.mrc", folder, c.a, c.b, c.c);
        break;
    case Search::Peaks2D:
        result = search.searchTiltAxis2dBruteForce(data, "x.mrc", folder, c.a);
        break;
    }
    EXPECT_EQ(result, kFailed);
    EXPECT_EQ(log.count(KRV::Error), 1);
    EXPECT_EQ(trialCount(log), 0);
    EXPECT_TRUE(progress.labels.empty()) << "no progress before the refusal";
    EXPECT_TRUE(folders.pictures().empty());
    EXPECT_TRUE(folders.plotFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    BadArguments, Refusal,
    ::testing::Values(
        SearchRefusal{"automaticEmptyFolder", Search::Automatic, false, true, 1.0, 0, 0},
        SearchRefusal{"rangeEmptyFolder", Search::Range, false, true, 0.0, 10.0, 2.5},
        SearchRefusal{"peaksEmptyFolder", Search::Peaks2D, false, true, 5.0, 0, 0},
        SearchRefusal{"automaticNoSeries", Search::Automatic, true, false, 1.0, 0, 0},
        SearchRefusal{"rangeNoSeries", Search::Range, true, false, 0.0, 10.0, 2.5},
        SearchRefusal{"peaksNoSeries", Search::Peaks2D, true, false, 5.0, 0, 0},
        SearchRefusal{"automaticZeroAccuracy", Search::Automatic, true, true, 0.0, 0, 0},
        SearchRefusal{"automaticNegativeAccuracy", Search::Automatic, true, true, -1.0, 0, 0},
        SearchRefusal{"automaticAccuracyNaN", Search::Automatic, true, true, kNaN, 0, 0},
        // A final step of 1e-7 cannot move a float angle near 100 (spacing 7.6e-6).
        SearchRefusal{"automaticAccuracyTooFine", Search::Automatic, true, true, 1e-7, 0, 0},
        SearchRefusal{"rangeZeroStep", Search::Range, true, true, 0.0, 10.0, 0.0},
        SearchRefusal{"rangeNegativeStep", Search::Range, true, true, 0.0, 10.0, -2.5},
        SearchRefusal{"rangeStepNaN", Search::Range, true, true, 0.0, 10.0, kNaN},
        SearchRefusal{"rangeStepTooSmallAt90", Search::Range, true, true, 89.0, 90.0, 1e-6},
        SearchRefusal{"rangeStartNaN", Search::Range, true, true, kNaN, 10.0, 1.0},
        SearchRefusal{"rangeEndInfinite", Search::Range, true, true, 0.0, kInf, 1.0},
        SearchRefusal{"peaksZeroStep", Search::Peaks2D, true, true, 0.0, 0, 0},
        SearchRefusal{"peaksNegativeStep", Search::Peaks2D, true, true, -1.0, 0, 0},
        SearchRefusal{"peaksStepNaN", Search::Peaks2D, true, true, kNaN, 0, 0},
        // The blank series has no pixel of 500 or more: without peaks there is nothing to score.
        SearchRefusal{"peaksNoPeakInTheSeries", Search::Peaks2D, true, true, 5.0, 0, 0}),
    [](const ::testing::TestParamInfo<SearchRefusal>& info) { return std::string(info.param.name); });

// Floats near 90 lie 7.63e-6 apart: a step of 8e-6 still moves every angle of the range. The start
// 89.999988 is stored as 89.9999847, then 89.9999924 and 90.0 follow: three trials.
TEST_F(BlankSearch, SmallestStepThatMovesTheAngleIsAccepted)
{
    const double step = 8e-6;
    EXPECT_EQ(search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results(), 90.0 - 1.5 * step, 90.0, step),
              kFailed)
        << "no trial of a blank series scores";
    EXPECT_EQ(trialCount(log), 3);
}

// The trial still counts when its picture cannot be written; the loss is reported.
TEST_F(BlankSearch, PictureThatCannotBeWrittenIsReportedAndTheScanGoesOn)
{
    EXPECT_EQ(search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results() + "missing/", 0.0, 1.0, 1.0),
              kFailed);
    EXPECT_EQ(trialCount(log), 2);
    EXPECT_TRUE(log.contains("missing/diffVectorHistogramm_RotAngle_1.jpeg could not be written", KRV::Warning));
    std::string header;
    EXPECT_EQ(readRows(folders.plotFileEndingWith("_differencevectorspace_histogram_variance.dat"), &header).size(), 2u);
}

class CancelAfter : public ::testing::TestWithParam<int>, protected BlankSeriesSearch {};

// The range scan reports 2 + k before its k-th trial and looks for a cancel after each trial.
TEST_P(CancelAfter, LeavesThatManyPicturesAndStillWritesTheStatistics)
{
    const int k = GetParam();
    progress.cancelAt = 2 + k;
    EXPECT_EQ(search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results(), 0.0, 9.0, 1.0), kFailed);
    EXPECT_EQ(folders.pictures().size(), std::size_t(k));
    EXPECT_EQ(trialCount(log), k);
    std::string header;
    EXPECT_EQ(readRows(folders.plotFileEndingWith("_differencevectorspace_histogram_variance.dat"), &header).size(),
              std::size_t(k));
    EXPECT_EQ(progress.updates.back(), 13) << "the last report is the announced count";
}

INSTANTIATE_TEST_SUITE_P(Trials, CancelAfter, ::testing::Values(1, 3));

TEST_F(BlankSearch, EndBelowStartRunsNoTrialAndWritesEmptySeries)
{
    // No trial, so none scored: the failure value, not an angle of 0.
    EXPECT_EQ(search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results(), 10.0, 0.0, 1.0), kFailed);
    EXPECT_EQ(trialCount(log), 0);
    EXPECT_TRUE(folders.pictures().empty());
    EXPECT_EQ(progress.steps(), 4) << "no negative count of trial steps";
    for (int step : progress.updates)
        EXPECT_GE(step, 0);
    std::string header;
    EXPECT_TRUE(readRows(folders.plotFileEndingWith("_differencevectorspace_histogram_variance.dat"), &header).empty());
    EXPECT_EQ(header, "#differenceVectorSpace_histogram_variance");
}

// Trials that score nothing: the best angle stays 0.0, so the finer passes centre on 0, and the
// search ends with the failure value.
struct IterationCase {
    const char* name;
    double accuracy;
    int steps;
    const char* lastBanner;
    int fineTrials;  // trials after the coarse pass, float accumulation allowing one less
};

class AutomaticIterations : public ::testing::TestWithParam<IterationCase>, protected BlankSeriesSearch {};

TEST_P(AutomaticIterations, PassesAndProgressFollowTheAccuracy)
{
    const IterationCase& c = GetParam();
    EXPECT_EQ(search.searchTiltAxisAutomated3D(series.get(), "x.mrc", folders.results(), c.accuracy), kFailed);
    EXPECT_EQ(progress.steps(), c.steps);
    EXPECT_TRUE(log.contains(c.lastBanner, KRV::Normal)) << c.lastBanner;
    const int trials = trialCount(log);
    EXPECT_GE(trials, 37 + c.fineTrials - 1);
    EXPECT_LE(trials, 37 + c.fineTrials);
    EXPECT_EQ(progress.updates.back(), trials);
}

INSTANTIATE_TEST_SUITE_P(
    Accuracies, AutomaticIterations,
    ::testing::Values(IterationCase{"accuracy1", 1.0, 59, "=== Iteration 1 start -10 end 10 stepsize 1", 21},
                      IterationCase{"accuracy0_5", 0.5, 79, "=== Iteration 2 start -1 end 1 stepsize 0.1", 42},
                      IterationCase{"accuracy0_1", 0.1, 79, "=== Iteration 2 start -1 end 1 stepsize 0.1", 42}),
    [](const ::testing::TestParamInfo<IterationCase>& info) { return std::string(info.param.name); });

TEST(TiltAxisSearch, WideSeriesIsHalvedToAtMost256AndTheCallersSeriesIsKept)
{
    struct Case {
        int width;
        std::vector<std::string> halvings;
    };
    for (const Case& c : {Case{1024, {"input volume rebinned to 512", "input volume rebinned to 256"}},
                          Case{256, {}}}) {
        SCOPED_TRACE(c.width);
        SearchFolders folders;
        LogRecorder log;
        auto series = blankSeries(c.width, 4);
        series->GetChunkPointer(1)[7] = 1234;
        KRVTiltAxisRefinement search;
        EXPECT_EQ(search.searchTiltAxisManual3D(series.get(), "x.mrc", folders.results(), 0.0, 0.0, 1.0), kFailed);
        std::vector<std::string> halvings;
        for (const LogRecorder::Entry& e : log.entries)
            if (e.text.rfind("input volume rebinned to ", 0) == 0)
                halvings.push_back(e.text);
        EXPECT_EQ(halvings, c.halvings);
        EXPECT_EQ(log.contains("delete temporary dataset", KRV::Debug), c.halvings.size() > 1);
        EXPECT_EQ(log.contains("rebinned volume deleted", KRV::Debug), !c.halvings.empty());
        EXPECT_EQ(series->GetDimSize(0), unsigned(c.width));
        EXPECT_EQ(series->GetChunkPointer(1)[7], 1234);
    }
}

// The self-test turns the centre and the four corners of a 20 × 10 image about (10, 5) by 45° twice.
TEST(TiltAxisSearch, SelfTestPrintsThePointsTurnedByEighthTurns)
{
    auto series = blankSeries(20, 10);
    testing::internal::CaptureStdout();
    KRVTiltAxisRefinement::test(series.get());
    const std::string out = testing::internal::GetCapturedStdout();
    // A quarter turn takes (dx, dy) to (-dy, dx) about (10, 5): (0,0) -> (15,-5), (20,10) -> (5,15),
    // (20,0) -> (15,15), (0,10) -> (5,-5).
    const std::string quarter = "Angle : 90\nReflex0: (10,5)\nReflex1: (15,-5)\nReflex2: (5,15)\nReflex3: (15,15)\n"
                                "Reflex4: (5,-5)\n";
    EXPECT_NE(out.find("Angle : 0\nReflex0: (10,5)\nReflex1: (0,0)\nReflex2: (20,10)\nReflex3: (20,0)\nReflex4: (0,10)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Angle : 45\n"), std::string::npos);
    EXPECT_EQ(out.size() - out.find(quarter), quarter.size()) << out;
}

}  // namespace
