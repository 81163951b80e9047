// The FFT search for lattice directions: projections, spectrum and its peak against a plain DFT,
// the refinement grid, the choice of three directions, the whole search on synthetic lattices,
// its edge cases and its plot files.
#include "analysis/FFTLatticeDirections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AnalysisFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/FileLines.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
// Angle between the lines along a and b, 0 to pi/2: the search does not tell a direction from its opposite.
double lineAngle(const Vec& a, const Vec& b)
{
    // Rounding can push the quotient just above 1, where acos gives NaN, hence the min. Neither
    // vector may be zero: 0 / 0 is NaN, min then keeps 1 and the angle comes out as 0, as if the
    // two were parallel.
    return std::acos(std::min(1.0, std::fabs(dot(a, b)) / (norm(a) * norm(b))));
}

// The real-space vectors of a reciprocal base (rows): the normals of the lattice planes, whose
// spacing is 1 / length.
Rows realBase(const Rows& reciprocal)
{
    // The volume keeps its sign, so each real vector has scalar product 1 with its own reciprocal
    // one and 0 with the others for a left-handed base too. Perpendicular rows of 10, 12 and 14
    // have volume 1680, and the first real vector has length 168 / 1680 = 0.1. Rows on one plane
    // would divide by zero.
    const double volume = dot(reciprocal[0], cross(reciprocal[1], reciprocal[2]));
    Rows real;
    real[0] = cross(reciprocal[1], reciprocal[2]);
    real[1] = cross(reciprocal[2], reciprocal[0]);
    real[2] = cross(reciprocal[0], reciprocal[1]);
    for (Vec& v : real)
        for (double& x : v)
            x /= volume;
    return real;
}

// The reciprocal lattice points h a* + k b* + l c* within radius of the origin, each coordinate
// moved by up to +-spread pixels.
ReflexVector* centredLattice(const Rows& rows, double radius, double spread, unsigned seed)
{
    // The seed alone fixes the random moves, so two calls with the same arguments give equal
    // lists; the tests with spoilt lists build on that.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-spread, spread);
    auto* list = new ReflexVector();
    // Enough for the radii used: the closest planes of triclinic() are about 11.84 pixels apart,
    // so at 130 pixels no index exceeds 10. A larger radius or a denser lattice would need a
    // larger n, or points would be missing at the rim.
    const int n = 12;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l) {
                Vec p;
                for (int i = 0; i < 3; ++i)
                    p[i] = h * rows[0][i] + k * rows[1][i] + l * rows[2][i];
                if (norm(p) > radius)
                    continue;
                list->push_back(new Reflex(p[0] + jitter(random), p[1] + jitter(random), p[2] + jitter(random)));
            }
    return list;
}

// A triclinic reciprocal lattice with three clearly different spacings.
Rows triclinic() { return {Vec{12.0, 0.8, 1.1}, Vec{1.3, 14.5, -0.9}, Vec{0.4, -1.2, 17.0}}; }

ReflexVector* listOf(const std::vector<Vec>& points)
{
    auto* list = new ReflexVector();
    for (const Vec& p : points)
        list->push_back(new Reflex(p[0], p[1], p[2]));
    return list;
}

// Plain reference of one evaluation: projections through the line geometry of the core, the
// histogram, a direct DFT and the same clean-up of the spectrum.
struct PlainSpectrum {
    double peak = 0.0;
    int peakIndex = 0;
    int binCount = 0;
    std::vector<double> histogram;
};

PlainSpectrum plainSpectrum(const ReflexVector& reflections, const Vec& direction, double resolution, double scale)
{
    PlainSpectrum out;
    // The line passes through the origin, and the foot of the perpendicular from a reflection is
    // its projection. The length of the foot has no sign, so both sides of the origin fold onto
    // one; the direction may have any length but zero.
    Line<double> line(Vec{0, 0, 0}.data(), direction.data(), 3);
    std::vector<double> projections;
    for (const Reflex* r : reflections) {
        Point<double> centre(Vec{r->getCenter(0, 2), r->getCenter(1, 2), r->getCenter(2, 2)}.data(), 3);
        std::unique_ptr<Point<double>> foot(line.getFootOfAPerpendicular(&centre));
        projections.push_back(foot->getLength() * scale);
    }
    double maximum = 0.0, minimum = 1000000.0;
    for (double p : projections) {
        maximum = std::max(maximum, p);
        minimum = std::min(minimum, p);
    }
    // The product is cut, not rounded: a resolution of 1.3 gives 2.6 and so 2 bins per pixel, the
    // same as 1.0.
    const int bpu = int(2.0 * resolution);
    const int n = int((maximum - minimum) * bpu);
    // An empty list leaves maximum 0 and minimum 1000000, so n is negative and the result stays
    // all zero, as for projections that span less than one bin.
    if (n < 1)
        return out;
    out.binCount = n;
    out.histogram.assign(std::size_t(n), 0.0);
    for (double p : projections) {
        // Rounds to the nearest bin while n was cut, so the largest projections can land on bin n
        // and drop out. With 12.1 pixels at 2 bins each, n is 24 and 24.2 rounds to 24, one past
        // the last bin.
        const int b = int((p - minimum) * bpu + 0.5);
        if (b >= 0 && b < n)
            out.histogram[std::size_t(b)] += 1.0;
    }
    const double pi = std::acos(-1.0);
    // Frequencies 0 to 2 are left out: 0 is just the count of the reflections and would beat any
    // other. From n / 2 on the spectrum of a real histogram mirrors itself. A histogram needs at
    // least 8 bins for one frequency, k = 3, to remain.
    for (int k = 3; k < n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += out.histogram[std::size_t(j)] * std::polar(1.0, -2.0 * pi * k * j / n);
        double re = sum.real(), im = sum.imag();
        // The limits belong to the search being compared. Each part is cut on its own first, then
        // the sum of the squares, so 0.009 in both parts gives a magnitude of exactly 0.
        if (std::fabs(re) < 0.01)
            re = 0.0;
        if (std::fabs(im) < 0.01)
            im = 0.0;
        const double s = re * re + im * im;
        double m = s < 0.01 ? 0.0 : std::sqrt(s);
        if (m > 100000.0)
            m = 0.0;
        // Strictly greater, so the lowest of equal frequencies wins and a spectrum of zeros leaves
        // peak and index at 0.
        if (m > out.peak) {
            out.peak = m;
            out.peakIndex = k;
        }
    }
    return out;
}

// Runs each test in a scratch folder as working directory with a gnuplot double; closes the windows.
class FFTSearchTest : public ::testing::Test {
protected:
    // The plot windows outlive the call that opened them, so those left open would be counted by
    // openGnuplotWindows() in a later test.
    void TearDown() override { closeGnuplotWindows(); }

    std::string file(const std::string& name) const { return scratch.file(name); }

    // Members are built from top to bottom and destroyed in reverse. The folder must exist before
    // the working directory is set to it, and the runner, which is given a pointer to the double,
    // must be gone before the double is.
    ScratchDir scratch;
    ScopedWorkingDirectory workingDirectory{scratch.path()};
    RecordingGnuplot gnuplot;
    ScopedGnuplotRunner runner{&gnuplot};
};

// ---------------------------------------------------------------------------------------------
// maximumOfArray

TEST(FFTMaximumOfArray, FirstOfEqualMaximaWinsAndNothingBelowZeroIsTaken)
{
    struct Row {
        const char* what;
        std::vector<double> values;
        double maximum;
        int index;
    };
    // The rows follow from a search that starts at 0 with index 0 and takes a value when it is
    // greater: a second 5 is not greater, negative values do not beat 0, NaN compares false on
    // either side, and an empty array keeps the start.
    const Row rows[] = {
        {"first of equal maxima", {0, 5, 5, 2}, 5.0, 1},
        {"all negative", {-1, -2}, 0.0, 0},
        {"NaN never taken", {kNaN, 3, kNaN}, 3.0, 1},
        {"NaN after the maximum", {2, kNaN, 1}, 2.0, 0},
        {"maximum last", {1, 2, 3}, 3.0, 2},
        {"empty", {}, 0.0, 0},
    };
    for (const Row& row : rows) {
        // -7 is an index no row expects, so the check shows that the index is written for the
        // empty array as well. The last call of the loop passes null: the index is optional.
        int index = -7;
        EXPECT_EQ(maximumOfArray(row.values.data(), int(row.values.size()), &index), row.maximum) << row.what;
        EXPECT_EQ(index, row.index) << row.what;
        EXPECT_EQ(maximumOfArray(row.values.data(), int(row.values.size()), nullptr), row.maximum) << row.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Projections and the spectral peak against plain references

TEST(FFTProjections, EqualBitForBitToTheFootOfThePerpendicularOfTheLineGeometry)
{
    std::unique_ptr<ReflexVector> reflections(centredLattice(triclinic(), 60.0, 0.4, 7));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> component(-3.0, 3.0);
    for (int trial = 0; trial < 50; ++trial) {
        const Vec d{component(random), component(random), component(random)};
        const double scale = trial % 2 ? 1.0 : 0.37;
        const std::vector<double> fast = fftProjectionLengths(reflections.get(), d.data(), scale, 2);
        Line<double> line(Vec{0, 0, 0}.data(), d.data(), 3);
        ASSERT_EQ(fast.size(), reflections->size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
            Point<double> centre(Vec{(*reflections)[i]->getCenterInX(), (*reflections)[i]->getCenterInY(),
                                     (*reflections)[i]->getCenterInZ()}
                                     .data(),
                                 3);
            std::unique_ptr<Point<double>> foot(line.getFootOfAPerpendicular(&centre));
            // Exact equality of doubles, not a tolerance: the fast way has to match the rounding
            // of the line geometry too. A rearranged formula that is equal on paper could fail
            // here.
            ASSERT_EQ(fast[i], foot->getLength() * scale) << "trial " << trial << " reflection " << i;
        }
    }
}

TEST(FFTProjections, LeaveOutNullReflectionsAndCentresThatAreNotFinite)
{
    // Of five entries three drop out: one with NaN, one null and one with an infinite coordinate,
    // although the x of the last is fine. The two others keep their order and project to 3 and 5;
    // the y of 2 does not count along x.
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{3, 0, 0}, Vec{kNaN, 1, 1}, Vec{5, 2, 0}}));
    reflections->push_back(nullptr);
    reflections->push_back(new Reflex(1.0, std::numeric_limits<double>::infinity(), 0.0));
    const Vec x{1, 0, 0};
    EXPECT_EQ(fftProjectionLengths(reflections.get(), x.data(), 1.0, 2), (std::vector<double>{3.0, 5.0}));
    // The origin's opposite side folds onto the same lengths.
    std::unique_ptr<ReflexVector> mirrored(listOf({Vec{-3, 0, 0}, Vec{3, 0, 0}}));
    EXPECT_EQ(fftProjectionLengths(mirrored.get(), x.data(), 2.0, 2), (std::vector<double>{6.0, 6.0}));
}

TEST_F(FFTSearchTest, PeakAlongADirectionEqualsAPlainDFTOfTheSameProjection)
{
    const Rows reciprocal = triclinic();
    const Rows real = realBase(reciprocal);
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 70.0, 0.3, 3));
    std::vector<Vec> directions = {real[0], real[1], real[2], Vec{1, 1, 0}, Vec{0.2, -0.7, 0.4}};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    for (int i = 0; i < 5; ++i)
        directions.push_back(Vec{component(random), component(random), component(random)});
    for (double resolution : {1.0, 1.3, 2.0}) {
        for (double scale : {1.0, 1.7}) {
            for (const Vec& d : directions) {
                const PlainSpectrum plain = plainSpectrum(*reflections, d, resolution, scale);
                int peakIndex = -1, binCount = -1;
                const double peak = fftMaximumAlongDirection(reflections.get(), d.data(), resolution, 2, false,
                                                             "unused", scale, &peakIndex, &binCount);
                SCOPED_TRACE(::testing::Message() << "resolution " << resolution << " scale " << scale
                                                  << " direction " << d[0] << " " << d[1] << " " << d[2]);
                EXPECT_EQ(binCount, plain.binCount);
                EXPECT_EQ(peakIndex, plain.peakIndex);
                // An FFT adds the terms in another order than the plain sum, so the last digits
                // differ; bin count and index must still agree exactly. The tolerance is relative,
                // with a floor of 1e-9 for small peaks.
                EXPECT_NEAR(peak, plain.peak, 1e-9 * std::max(1.0, plain.peak));
            }
        }
    }
    // Only the lattice directions have a strong peak; no plot was asked for.
    EXPECT_TRUE(gnuplot.scripts.empty());
}

TEST_F(FFTSearchTest, AlongARealLatticeVectorThePeakSitsAtTheFrequencyOfThePlaneSpacing)
{
    const Rows reciprocal = triclinic();
    const Rows real = realBase(reciprocal);
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 80.0, 0.25, 9));
    const double resolution = 1.0;
    for (const Vec& d : real) {
        int peakIndex = 0, binCount = 0;
        const double peak =
            fftMaximumAlongDirection(reflections.get(), d.data(), resolution, 2, false, "x", 1.0, &peakIndex, &binCount);
        // Planes 1/|d| apart give binCount / (spacing in bins) periods over the histogram.
        const double spacingInBins = 2.0 * resolution / norm(d);
        EXPECT_NEAR(peakIndex, binCount / spacingInBins, 1.0);
        // Nearly all reflections add up in phase.
        EXPECT_GT(peak, 0.5 * double(reflections->size()));
        // A direction between the plane normals sees no such order.
        const Vec off{d[0] + 0.3 * norm(d), d[1] - 0.2 * norm(d), d[2]};
        EXPECT_LT(fftMaximumAlongDirection(reflections.get(), off.data(), resolution, 2, false, "x", 1.0, nullptr,
                                           nullptr),
                  0.5 * peak);
    }
}

// ---------------------------------------------------------------------------------------------
// Bins and edge cases of one evaluation

TEST_F(FFTSearchTest, BinsPerPixelAreTheTruncatedDoubleResolution)
{
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{0, 0, 0}, Vec{4, 0, 0}, Vec{10, 0, 0}}));
    const Vec x{1, 0, 0};
    struct Row {
        double resolution;
        int bins;
    };
    // The reflections span 10 pixels, so the bins are 10 times the cut value: 1.49 gives 2.98, cut
    // to 2, hence 20; 1.5 gives exactly 3, hence 30. At 0.5, the smallest resolution accepted, one
    // bin per pixel is left.
    for (const Row row : {Row{1.0, 20}, Row{1.3, 20}, Row{1.49, 20}, Row{1.5, 30}, Row{2.0, 40}, Row{0.5, 10}}) {
        int binCount = -1;
        fftMaximumAlongDirection(reflections.get(), x.data(), row.resolution, 2, false, "x", 1.0, nullptr,
                                 &binCount);
        EXPECT_EQ(binCount, row.bins) << "resolution " << row.resolution;
    }
}

TEST_F(FFTSearchTest, TheLargestProjectionIsNotCountedWhenItRoundsOntoTheBinCount)
{
    // Projections 0, 4 and 10.2: 20 bins; 10.2 lies at 20.4 bins, rounded to bin 20: left out.
    // 10.1 in a second list lies at 20.2, rounds to 20 as well; 9.7 rounds to 19 and stays.
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{0, 0, 0}, Vec{4, 0, 0}, Vec{9.7, 0, 0}, Vec{10.2, 0, 0}}));
    const Vec x{1, 0, 0};
    fftMaximumAlongDirection(reflections.get(), x.data(), 1.0, 2, true, "edge", 1.0, nullptr, nullptr);
    const std::vector<std::string> lines = linesOfFile(file("edge2.dat"));
    // A heading and one line per bin, so bin b stands at index b + 1 with its middle b + 0.5 as
    // first number. The 20 bins come from 10.2 x 2 = 20.4, cut.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "0 frequenz");
    double counted = 0.0;
    // Adds up the second column. Three of four reflections are counted: 9.7 gives 19.4 and rounds
    // to 19, the last bin, while 10.2 gives 20.4 and rounds to 20, which does not exist.
    for (std::size_t i = 1; i < lines.size(); ++i)
        counted += std::stod(lines[i].substr(lines[i].find(' ') + 1));
    EXPECT_EQ(counted, 3.0);
    EXPECT_EQ(lines[1], "0.5 1");   // projection 0
    EXPECT_EQ(lines[9], "8.5 1");   // projection 4 at bin 8
    EXPECT_EQ(lines[20], "19.5 1"); // projection 9.7 at bin 19
}

TEST_F(FFTSearchTest, InputsWithoutAHistogramGiveNoPeakAndNoCrash)
{
    LogRecorder log;
    const Vec x{1, 0, 0};
    const Vec zero{0, 0, 0};
    struct Row {
        const char* what;
        std::vector<Vec> points;
        Vec direction;
        bool anyDirection; // no direction at all gives a histogram
    };
    // Either the projections have no extent, or the histogram is too short: 2 and 5 bins leave no
    // frequency from 3 up to below half the bins. Both give a peak of 0 and no error.
    const Row rows[] = {
        {"no reflection", {}, x, true},
        {"one reflection", {Vec{5, 1, 2}}, x, true},
        {"all on a plane across the direction", {Vec{5, 1, 2}, Vec{5, -4, 7}, Vec{5, 9, -3}}, x, false},
        {"zero direction", {Vec{1, 2, 3}, Vec{7, 8, 9}}, zero, false},
        {"two bins: no frequency beyond the suppressed ones", {Vec{0, 0, 0}, Vec{1, 0, 0}}, x, false},
        {"five bins", {Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{2.5, 0, 0}}, x, false},
        {"all NaN", {Vec{kNaN, 0, 0}, Vec{0, kNaN, 0}}, x, true},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ReflexVector> reflections(listOf(row.points));
        int peakIndex = -1, binCount = -1;
        EXPECT_EQ(fftMaximumAlongDirection(reflections.get(), row.direction.data(), 1.0, 2, true, "empty",
                                           1.0, &peakIndex, &binCount),
                  0.0)
            << row.what;
        EXPECT_EQ(peakIndex, 0) << row.what;
        EXPECT_GE(binCount, 0) << row.what;
        // The angles give another direction than the row's, so this runs for rows that have no
        // histogram whatever the direction. Points on a plane, for example, do have one as soon as
        // the direction tilts.
        if (row.anyDirection) {
            EXPECT_EQ(fftMaximumAtAngles(reflections.get(), 0.3, 1.2, 1.0, 2, false), 0.0) << row.what;
        }
    }
    // Input without a peak is an ordinary outcome here; an error is kept for calls refused
    // outright, as the next test shows.
    EXPECT_EQ(log.count(KRV::Error), 0);
}

TEST_F(FFTSearchTest, RefusesWhatItCannotSearchWithAnError)
{
    std::unique_ptr<ReflexVector> reflections(centredLattice(triclinic(), 40.0, 0.0, 1));
    const Vec x{1, 0, 0};
    struct Row {
        const char* what;
        ReflexVector* reflections;
        const double* direction;
        double resolution;
        const char* message;
    };
    // 0.4 doubled is 0.8 and would be cut to 0 bins per pixel, which is why 0.5 is the limit. NaN
    // has to be refused with the same message, so it is not enough to ask whether the value is
    // below 0.5.
    const Row rows[] = {
        {"null list", nullptr, x.data(), 1.0, "no reflections or no direction"},
        {"null direction", reflections.get(), nullptr, 1.0, "no reflections or no direction"},
        {"resolution below one half", reflections.get(), x.data(), 0.4, "must be at least 0.5"},
        {"NaN resolution", reflections.get(), x.data(), kNaN, "must be at least 0.5"},
    };
    for (const Row& row : rows) {
        LogRecorder log;
        int peakIndex = -1, binCount = -1;
        EXPECT_EQ(fftMaximumAlongDirection(row.reflections, row.direction, row.resolution, 2, true, "refused", 1.0,
                                           &peakIndex, &binCount),
                  0.0)
            << row.what;
        EXPECT_EQ(peakIndex, 0) << row.what;
        EXPECT_EQ(binCount, 0) << row.what;
        EXPECT_TRUE(log.contains(row.message, KRV::Error)) << row.what;
    }
    EXPECT_TRUE(gnuplot.scripts.empty());

    // Coordinates no detector gives would need a histogram of billions of bins.
    LogRecorder log;
    // At 2 bins per pixel the extent asks for 2e12 bins, more than an int can count. The call must
    // give up before it makes the histogram and report 0 bins, not a converted number.
    std::unique_ptr<ReflexVector> far(listOf({Vec{0, 0, 0}, Vec{1e12, 0, 0}}));
    int binCount = -1;
    EXPECT_EQ(fftMaximumAlongDirection(far.get(), x.data(), 1.0, 2, false, "far", 1.0, nullptr, &binCount), 0.0);
    EXPECT_EQ(binCount, 0);
    EXPECT_TRUE(log.contains("cannot be pixels", KRV::Error));
}

TEST_F(FFTSearchTest, NaNCentresAreLeftOutWithAWarning)
{
    const Rows reciprocal = triclinic();
    const Vec d = realBase(reciprocal)[1];
    std::unique_ptr<ReflexVector> clean(centredLattice(reciprocal, 50.0, 0.2, 4));
    // The same arguments as for the clean list, seed included, so the two differ in the added
    // reflections alone. One goes to the end and one to the middle, to show that leaving out does
    // not disturb the neighbours. The peaks can then be compared without a tolerance.
    std::unique_ptr<ReflexVector> spoilt(centredLattice(reciprocal, 50.0, 0.2, 4));
    spoilt->push_back(new Reflex(kNaN, 3.0, 4.0));
    spoilt->insert(spoilt->begin() + 5, new Reflex(1.0, 2.0, kNaN));
    LogRecorder log;
    int cleanIndex = 0, spoiltIndex = 0;
    const double expected = fftMaximumAlongDirection(clean.get(), d.data(), 1.0, 2, false, "a", 1.0, &cleanIndex, nullptr);
    EXPECT_FALSE(log.contains("left out", KRV::Warning));
    EXPECT_EQ(fftMaximumAlongDirection(spoilt.get(), d.data(), 1.0, 2, false, "a", 1.0, &spoiltIndex, nullptr),
              expected);
    EXPECT_EQ(spoiltIndex, cleanIndex);
    EXPECT_TRUE(log.contains("2 reflections without finite centre coordinates are left out", KRV::Warning));
}

// ---------------------------------------------------------------------------------------------
// Plot files

TEST_F(FFTSearchTest, PlotsWriteSpectrumAndHistogramFilesAndRunGnuplotOnBoth)
{
    // Spikes fall on bins 0, 4, 8 and so on up to 20. 12.1 stretches the range to 24.2, cut to 24
    // bins, and itself rounds to bin 24, which is outside. The six counted spikes are in phase at
    // frequency 24 / 4 = 6 and add up to a peak of 6.
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{4, 0, 0}, Vec{6, 0, 0},
                                                      Vec{8, 0, 0}, Vec{10, 0, 0}, Vec{12.1, 0, 0}}));
    const Vec x{1, 0, 0};
    int peakIndex = 0, binCount = 0;
    const double peak =
        fftMaximumAlongDirection(reflections.get(), x.data(), 1.0, 2, true, "probe", 1.0, &peakIndex, &binCount);
    ASSERT_EQ(binCount, 24);
    // Spikes every 4 bins: the sixth frequency of 24 bins.
    EXPECT_EQ(peakIndex, 6);
    EXPECT_GT(peak, 5.0);

    EXPECT_EQ(gnuplot.scripts, (std::vector<std::string>{"probe.plt", "probe2.plt"}));
    EXPECT_EQ(linesOfFile(file("probe.plt")), (std::vector<std::string>{
                                              "set output \"probe.png\"",
                                              "set terminal png",
                                              "set title \"fftPlot\"",
                                              "set xrange[0:12]",
                                              "set yrange[0:7]",
                                              "plot \"probe.dat\" with lines",
                                              "",
                                              "set output \"probe.eps\"",
                                              "set terminal postscript eps color",
                                              "replot",
                                          }));
    EXPECT_EQ(linesOfFile(file("probe2.plt")),
              (std::vector<std::string>{
                  "set output \"probe2.png\"",
                  "set terminal png",
                  "set title \"fftPlot\"",
                  "set xrange[-0.5:24.5]",
                  "set boxwidth 0.5",
                  "set style fill solid border -1",
                  "set style histogram rowstacked title offset character 0, 0, 0",
                  "set style data histograms",
                  "plot \"probe2.dat\" using 2 ti col lc rgbcolor \"red\"",
                  "",
                  "set output \"probe2.eps\"",
                  "set terminal postscript eps color",
                  "replot",
              }));
    const std::vector<std::string> spectrum = linesOfFile(file("probe.dat"));
    // One line for each frequency below half of 24, index k for frequency k. The first three are
    // the suppressed ones, written as 0 so that the numbering holds.
    ASSERT_EQ(spectrum.size(), 12u);
    EXPECT_EQ(spectrum[0], "0");
    EXPECT_EQ(spectrum[1], "0");
    EXPECT_EQ(spectrum[2], "0");
    EXPECT_DOUBLE_EQ(std::stod(spectrum[6]), peak);
    const std::vector<std::string> histogram = linesOfFile(file("probe2.dat"));
    ASSERT_EQ(histogram.size(), 25u);
    EXPECT_EQ(histogram[0], "0 frequenz");
    EXPECT_EQ(histogram[1], "0.5 1");
    EXPECT_EQ(histogram[2], "1.5 0");
    EXPECT_EQ(histogram[5], "4.5 1");

    const std::vector<GnuplotWidget*> windows = openGnuplotWindows();
    ASSERT_EQ(windows.size(), 2u);
    std::vector<QString> titles;
    for (GnuplotWidget* w : windows)
        titles.push_back(w->windowTitle());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<QString>{"fftPlot", "frequenzPlot"}));
}

TEST_F(FFTSearchTest, PlotsAtAnglesAreNamedFftAndFft2)
{
    // Projections 0, 3, 6 and 9.2 span 18 bins with a spike every 6, so the peak is at frequency
    // 3, the first one searched.
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{0, 0, 0}, Vec{0, 0, 3}, Vec{0, 0, 6}, Vec{0, 0, 9.2}}));
    // theta 0 is the third axis.
    EXPECT_GT(fftMaximumAtAngles(reflections.get(), 0.0, 0.0, 1.0, 2, true), 0.0);
    // Elsewhere the histogram adds one 2 to the name; here the spectrum is fft and the histogram
    // fft22. The whole search keeps its plots of the band under the same names, so a change here
    // reaches there too.
    EXPECT_EQ(gnuplot.scripts, (std::vector<std::string>{"fft.plt", "fft22.plt"}));
    EXPECT_TRUE(std::filesystem::exists(file("fft.dat")));
    EXPECT_TRUE(std::filesystem::exists(file("fft22.dat")));
}

TEST_F(FFTSearchTest, APlotWhoseFilesCannotBeWrittenRunsNoGnuplot)
{
    // A folder of the same name makes opening the file fail. One blocks the script of the
    // spectrum, the other the data of the histogram, so each plot lacks one of its two files, and
    // either lack must keep gnuplot from running.
    std::filesystem::create_directory(file("blocked.plt"));
    std::filesystem::create_directory(file("blocked2.dat"));
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{4, 0, 0}, Vec{6.1, 0, 0}}));
    const Vec x{1, 0, 0};
    LogRecorder log;
    fftMaximumAlongDirection(reflections.get(), x.data(), 1.0, 2, true, "blocked", 1.0, nullptr, nullptr);
    EXPECT_TRUE(gnuplot.scripts.empty());
    EXPECT_TRUE(openGnuplotWindows().empty());
    EXPECT_TRUE(log.contains("Could not write blocked.plt.", KRV::Error));
    EXPECT_TRUE(log.contains("Could not write blocked2.dat.", KRV::Error));
}

// ---------------------------------------------------------------------------------------------
// Lattice length and refinement

TEST_F(FFTSearchTest, LatticeLengthIsTheReciprocalOfThePlaneSpacingThePeakShows)
{
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 70.0, 0.2, 8));
    for (double resolution : {1.0, 1.5}) {
        for (const Vec& d : realBase(reciprocal)) {
            int peakIndex = 0, binCount = 0;
            fftMaximumAlongDirection(reflections.get(), d.data(), resolution, 2, false, "x", 1.0, &peakIndex,
                                     &binCount);
            ASSERT_GE(peakIndex, 3);
            // Any length of the same orientation, here three times the real vector.
            Point<double> direction(Vec{3 * d[0], 3 * d[1], 3 * d[2]}.data(), 3);
            // The length passed in must not enter the result; the orientation alone counts. With
            // the tripled vector, a result that was merely scaled by it would be wrong by a factor
            // of 3.
            fftLatticeVectorLength(reflections.get(), &direction, resolution, 2);
            // k periods over n bins of 1 / trunc(2 r) pixel: planes n / (trunc(2 r) k) apart.
            const double bpu = std::trunc(2.0 * resolution);
            // n / k bins to a period are n / (k x bpu) pixels between planes, and the length is
            // the inverse. For 142 bins, k = 6 and 2 bins per pixel that is 12 / 142 = 0.0845, the
            // length of the first real vector.
            const double expected = bpu * peakIndex / binCount;
            EXPECT_NEAR(direction.getLength(), expected, 1e-9 * expected);
            const Vec got{direction.getData(0), direction.getData(1), direction.getData(2)};
            EXPECT_NEAR(dot(got, d) / (norm(got) * norm(d)), 1.0, 1e-12);
        }
    }
}

TEST_F(FFTSearchTest, LatticeLengthsAreTheLatticesAtEveryExtentOfTheReflections)
{
    // One lattice, its reflections out to two radii: the length is the real vector's, within the
    // width of one frequency bin (trunc(2 r) / n), however many periods the extent holds.
    const Rows reciprocal = triclinic();
    for (double radius : {70.0, 130.0}) {
        SCOPED_TRACE(radius);
        std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, radius, 0.2, 12));
        for (const Vec& d : realBase(reciprocal)) {
            int binCount = 0;
            fftMaximumAlongDirection(reflections.get(), d.data(), 1.0, 2, false, "x", 1.0, nullptr, &binCount);
            ASSERT_GT(binCount, 0);
            Point<double> direction(d.data(), 3);
            fftLatticeVectorLength(reflections.get(), &direction, 1.0, 2);
            // The index is a whole number, so 2 k / n changes in steps of 2 / n, and the length
            // may be off by one step. A wider radius gives more bins and so a finer step.
            EXPECT_NEAR(direction.getLength(), norm(d), 2.0 / binCount) << "bins " << binCount;
        }
    }
}

TEST_F(FFTSearchTest, ADirectionWithoutAPeakKeepsItsLength)
{
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{4, 1, 0}}));
    Point<double> direction(Vec{2, 0, 0}.data(), 3);
    LogRecorder log;
    // A single reflection spans no bins, so there is no peak to take a length from. The vector
    // stays as it is and a warning says so.
    fftLatticeVectorLength(reflections.get(), &direction, 1.0, 2);
    EXPECT_EQ(direction.getData(0), 2.0);
    EXPECT_EQ(direction.getLength(), 2.0);
    EXPECT_TRUE(log.contains("no spectral peak", KRV::Warning));
}

TEST_F(FFTSearchTest, RefinementSamplesAFineGridAndBreaksTiesByTheLargerAngles)
{
    // Without reflections every value is 0: the tie goes to the largest theta, then phi.
    std::unique_ptr<ReflexVector> none(new ReflexVector());
    double direction[3] = {0, 0, 0}, theta = 0, phi = 0;
    // 0.03 is the full width of the grid around the start, so the largest angles are 0.015 above
    // it.
    EXPECT_EQ(fftRefineMaximum(none.get(), 0.6, 1.1, 0.03, 1.0, direction, &theta, &phi, 2), 0.0);
    EXPECT_NEAR(theta, 0.6 + 0.015, 1e-9);
    EXPECT_NEAR(phi, 1.1 + 0.015, 1e-9);
    EXPECT_NEAR(direction[0], std::cos(phi) * std::sin(theta), 1e-15);
    EXPECT_NEAR(direction[1], std::sin(phi) * std::sin(theta), 1e-15);
    EXPECT_NEAR(direction[2], std::cos(theta), 1e-15);

    // Around a real lattice vector it returns the best sample, which beats the start.
    const Rows reciprocal = triclinic();
    const Vec a = realBase(reciprocal)[2];
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 60.0, 0.3, 2));
    // Starts 0.012 and 0.01 radians beside the true direction, which is still inside the grid, so
    // there is a better sample to be found.
    const double theta0 = std::acos(a[2] / norm(a)) + 0.012, phi0 = std::atan2(a[1], a[0]) - 0.01;
    const double start = fftMaximumAtAngles(reflections.get(), theta0, phi0, 1.0, 2, false);
    const double best = fftRefineMaximum(reflections.get(), theta0, phi0, 0.03, 1.0, direction, &theta, &phi, 2);
    EXPECT_GE(best, start);
    // Evaluated again at the returned angles, the value comes out the same, so angles and value
    // belong to the same sample.
    EXPECT_EQ(fftMaximumAtAngles(reflections.get(), theta, phi, 1.0, 2, false), best);
    EXPECT_GE(theta, theta0 - 0.0141);
    EXPECT_LE(theta, theta0 + 0.0151);
    EXPECT_GE(phi, phi0 - 0.0141);
    EXPECT_LE(phi, phi0 + 0.0151);
    EXPECT_NEAR(direction[2], std::cos(theta), 1e-15);
}

// ---------------------------------------------------------------------------------------------
// The whole search

Vec rotated(const Vec& v, const Vec& axis, double angle)
{
    // Rodrigues' rotation formula about the unit axis.
    const double n = norm(axis);
    const Vec k{axis[0] / n, axis[1] / n, axis[2] / n};
    const Vec kv = cross(k, v);
    const double kd = dot(k, v);
    Vec out;
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * std::cos(angle) + kv[i] * std::sin(angle) + k[i] * kd * (1 - std::cos(angle));
    return out;
}

Vec baseVector(const UnitCell& cell, int which)
{
    Vec v;
    if (which == 0)
        cell.get_a(v.data());
    else if (which == 1)
        cell.get_b(v.data());
    else
        cell.get_c(v.data());
    return v;
}

// The indices (u, v, w) of the shortest real-lattice vector, |u|, |v|, |w| up to 3, that lies
// within 0.01 radians of the line along f; false when there is none.
bool latticeIndices(const Vec& f, const Rows& reciprocal, std::array<int, 3>& indices)
{
    const Rows real = realBase(reciprocal);
    double shortest = std::numeric_limits<double>::infinity();
    for (int u = -3; u <= 3; ++u)
        for (int v = -3; v <= 3; ++v)
            for (int w = -3; w <= 3; ++w) {
                // The zero vector has no direction, and lineAngle would count it as parallel to
                // everything.
                if (!u && !v && !w)
                    continue;
                Vec r;
                for (int i = 0; i < 3; ++i)
                    r[i] = u * real[0][i] + v * real[1][i] + w * real[2][i];
                // Multiples such as (1, 0, 0) and (2, 0, 0) lie on the same line; taking the
                // shortest gives the indices without a common factor, on which the determinant in
                // the search test depends. A vector and its opposite are equally long, so which of
                // the two is kept, and with it the sign, has no meaning.
                if (lineAngle(f, r) < 0.01 && norm(r) < shortest) {
                    shortest = norm(r);
                    indices = {u, v, w};
                }
            }
    return shortest < std::numeric_limits<double>::infinity();
}

std::vector<std::string> numbersOfLine(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST_F(FFTSearchTest, FindsABasisOfTheRealLatticeOfASyntheticReflectionListWithNoise)
{
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 70.0, 0.3, 21));
    const Vec zero{0, 0, 0};
    // Starts from values the search has to change: zero vectors and both flags false. The pixel
    // size of 2e8 must survive.
    UnitCell cell(zero.data(), zero.data(), zero.data(), 2.0e8, false, false, LATTICE::oC);
    fftFindCell(reflections.get(), &cell, 1.0, 2);

    EXPECT_TRUE(cell.isRealCell());
    EXPECT_TRUE(cell.isPrimitiv());
    EXPECT_EQ(cell.getPixelsize(), 2.0e8);
    // Each base vector lies along a lattice vector of the real lattice, and the three span it:
    // their index matrix is unimodular.
    std::array<std::array<int, 3>, 3> indices{};
    for (int v = 0; v < 3; ++v) {
        const Vec f = baseVector(cell, v);
        ASSERT_TRUE(latticeIndices(f, reciprocal, indices[std::size_t(v)])) << "base vector " << v;
        // Its length comes from the spectral peak along it, computed here by a plain DFT, and is
        // given in Angstrom: 1e10 / (spacing x pixel size), 50 for each 1 / pixel at 2e8.
        const PlainSpectrum plain = plainSpectrum(*reflections, f, 1.0, 1.0);
        // Two bins per pixel at resolution 1: k periods over n bins make 2 k / n periods per
        // pixel, the length of the real vector before it is turned into Angstrom with 1e10 / 2e8 =
        // 50.
        const double inversePixels = 2.0 * plain.peakIndex / plain.binCount;
        EXPECT_NEAR(norm(f), 50.0 * inversePixels, 1e-9 * norm(f)) << "base vector " << v;
        // That is the length of the real lattice vector along it, within a frequency bin.
        const auto& n = indices[std::size_t(v)];
        const Rows real = realBase(reciprocal);
        Vec r{};
        for (int i = 0; i < 3; ++i)
            r[std::size_t(i)] = n[0] * real[0][std::size_t(i)] + n[1] * real[1][std::size_t(i)] +
                                n[2] * real[2][std::size_t(i)];
        EXPECT_NEAR(inversePixels, norm(r), 2.0 / plain.binCount) << "base vector " << v;
    }
    const Rows m{Vec{double(indices[0][0]), double(indices[0][1]), double(indices[0][2])},
                 Vec{double(indices[1][0]), double(indices[1][1]), double(indices[1][2])},
                 Vec{double(indices[2][0]), double(indices[2][1]), double(indices[2][2])}};
    // The rows are the indices of the found vectors. With determinant 1 or -1 the inverse matrix
    // is whole-numbered too, so the found vectors reach every lattice point. 2 would mean a cell
    // of twice the volume that misses half of them. The sign depends on the way each vector points
    // and is dropped.
    EXPECT_EQ(std::fabs(det3(m)), 1.0);

    // The scan: one line per direction of the hemisphere, ascending; no peak reached the plot band.
    const std::vector<std::string> scan = linesOfFile(file("fftMaxData.dat"));
    EXPECT_GT(scan.size(), 6800u);
    EXPECT_LT(scan.size(), 7200u);
    double previous = -1.0;
    for (const std::string& line : scan) {
        const std::vector<std::string> words = numbersOfLine(line);
        // A line holds the value, a dash and two angles. The first angle stays within (0, pi / 2]:
        // a half sphere is enough because opposite directions give the same projections.
        ASSERT_EQ(words.size(), 4u) << line;
        EXPECT_EQ(words[1], "-");
        EXPECT_GE(std::stod(words[0]), previous);
        previous = std::stod(words[0]);
        EXPECT_GT(std::stod(words[2]), 0.0);
        EXPECT_LE(std::stod(words[2]), std::acos(-1.0) / 2.0);
    }
    // The refinement: two lines for each of the 30 strongest, strongest first, and the directions.
    const std::vector<std::string> refined = linesOfFile(file("fftRefinedMaxData.dat"));
    ASSERT_EQ(refined.size(), 60u);
    EXPECT_GE(std::stod(refined[0]), std::stod(scan.back()));
    const std::vector<std::string> directions = linesOfFile(file("fftRefinedMaxData2.dat"));
    ASSERT_EQ(directions.size(), 30u);
    // This file runs from weakest to strongest, the other way round than the refined list, so its
    // last line belongs to the first line there. The texts are compared, not the numbers.
    EXPECT_EQ(numbersOfLine(directions.back())[0], numbersOfLine(refined[0])[0]);
    for (std::size_t i = 1; i < directions.size(); ++i)
        EXPECT_LE(std::stod(directions[i - 1]), std::stod(directions[i]));

    // The found directions are written as plots, not drawn: no gnuplot, no window.
    EXPECT_TRUE(gnuplot.scripts.empty());
    EXPECT_TRUE(openGnuplotWindows().empty());
    for (const char* name : {"fft_found_a.plt", "fft_found_a2.plt", "fft_found_b.plt", "fft_found_b2.plt",
                             "fft_found_c.plt", "fft_found_c2.plt", "fft_found_c.dat", "fft_found_c2.dat"})
        EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
}

TEST_F(FFTSearchTest, ThreeThousandReflectionsOpenNoWindowAndKeepThePlotsOfTheStrongestEntryInTheBand)
{
    // Some 3000 reflections: the strong directions peak near that many, inside (2150, 3100).
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 128.5, 0.3, 41));
    // Along a strong direction nearly all reflections add up in phase, so the peak comes close to
    // their number. These limits keep it in the plot band used further down.
    ASSERT_GT(reflections->size(), 2900u);
    ASSERT_LT(reflections->size(), 3100u);
    const Vec zero{0, 0, 0};
    UnitCell cell(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    LogRecorder log;
    fftFindCell(reflections.get(), &cell, 1.0, 2);

    double strongestInBand = 0.0;
    std::size_t inBand = 0;
    for (const std::string& line : linesOfFile(file("fftMaxData.dat"))) {
        const double value = std::stod(line);
        if (value > 2150.0 && value < 3100.0) {
            ++inBand;
            strongestInBand = std::max(strongestInBand, value);
        }
    }
    // With one entry in the band, any rule of choice would pass; with several, the strongest has
    // to be found.
    ASSERT_GT(inBand, 1u);
    EXPECT_TRUE(gnuplot.scripts.empty()) << "gnuplot ran";
    EXPECT_TRUE(openGnuplotWindows().empty());
    // One pair of plots, of the strongest entry in the band: its spectrum peaks at that value.
    for (const char* name : {"fft.dat", "fft.plt", "fft22.dat", "fft22.plt"})
        EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
    double peak = 0.0;
    for (const std::string& line : linesOfFile(file("fft.dat")))
        peak = std::max(peak, std::stod(line));
    EXPECT_NEAR(peak, strongestInBand, 1e-5 * strongestInBand);
    EXPECT_TRUE(log.contains("fft.dat (script fft.plt)", KRV::Normal));
    EXPECT_TRUE(log.contains("fft22.dat (script fft22.plt)", KRV::Normal));
    EXPECT_TRUE(log.contains("fft_found_a.dat", KRV::Normal));
}

TEST_F(FFTSearchTest, NoScanEntryInThePlotBandWritesNoBandPlots)
{
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 60.0, 0.3, 43));
    // Each reflection adds at most 1 to a frequency's magnitude, so a list of fewer than 2150
    // cannot reach the band, which starts above that.
    ASSERT_LT(reflections->size(), 2150u);
    const Vec zero{0, 0, 0};
    UnitCell cell(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    fftFindCell(reflections.get(), &cell, 1.0, 2);
    EXPECT_FALSE(std::filesystem::exists(file("fft.dat")));
    EXPECT_FALSE(std::filesystem::exists(file("fft22.dat")));
}

TEST_F(FFTSearchTest, NaNCentresDoNotChangeTheFoundCell)
{
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> clean(centredLattice(reciprocal, 55.0, 0.3, 31));
    std::unique_ptr<ReflexVector> spoilt(centredLattice(reciprocal, 55.0, 0.3, 31));
    spoilt->insert(spoilt->begin() + 3, new Reflex(kNaN, kNaN, kNaN));
    spoilt->push_back(new Reflex(2.0, kNaN, 1.0));
    const Vec zero{0, 0, 0};
    UnitCell expected(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    fftFindCell(clean.get(), &expected, 1.0, 2);
    UnitCell got(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    LogRecorder log;
    fftFindCell(spoilt.get(), &got, 1.0, 2);
    EXPECT_TRUE(got.equal(&expected));
    // Two cells left at zero would also be equal, so the cell must be shown to have been found.
    EXPECT_GT(std::fabs(got.getDeterminant()), 0.0);
    EXPECT_TRUE(log.contains("2 reflections without finite centre coordinates are left out", KRV::Warning));
}

TEST_F(FFTSearchTest, LeavesTheCellAsItIsWhenNoCellCanBeFound)
{
    const Vec a{1, 2, 3}, b{0, 4, 1}, c{2, 0, 5};
    struct Row {
        const char* what;
        std::vector<Vec> points;
        const char* warning;
    };
    // Three points or fewer always share a plane. The last row is no exact plane, but x + y + z =
    // 0.5 passes about 0.29 pixels from each of the four points, within the half pixel the row's
    // name gives.
    const Row rows[] = {
        {"no reflection", {}, "no reflection to search"},
        {"only NaN", {Vec{kNaN, 1, 1}}, "no reflection to search"},
        {"one reflection", {Vec{3, 4, 5}}, "lie on one plane"},
        {"three reflections", {Vec{3, 4, 5}, Vec{-6, -8, -10}, Vec{1, 0, 0}}, "lie on one plane"},
        {"on one line", {Vec{3, 4, 5}, Vec{-6, -8, -10}, Vec{9, 12, 15}, Vec{0, 0, 0}}, "lie on one plane"},
        {"four reflections within half a pixel of a plane", {Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}},
         "lie on one plane"},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ReflexVector> reflections(listOf(row.points));
        UnitCell cell(a.data(), b.data(), c.data(), 1.5, false, true, LATTICE::aP);
        const UnitCell before = cell;
        LogRecorder log;
        fftFindCell(reflections.get(), &cell, 1.0, 2);
        EXPECT_TRUE(cell.equal(const_cast<UnitCell*>(&before))) << row.what;
        EXPECT_TRUE(log.contains(row.warning, KRV::Warning)) << row.what;
        // Refused before the scan: no file of it.
        EXPECT_FALSE(std::filesystem::exists(file("fftMaxData.dat"))) << row.what;
    }
    EXPECT_TRUE(gnuplot.scripts.empty());

    LogRecorder log;
    UnitCell cell(a.data(), b.data(), c.data(), 1.5, false, true, LATTICE::aP);
    // A null list and a null cell are each refused with one error, which the count of 2 checks
    // before the third call adds its own.
    fftFindCell(nullptr, &cell, 1.0, 2);
    std::unique_ptr<ReflexVector> reflections(listOf({a, b}));
    fftFindCell(reflections.get(), nullptr, 1.0, 2);
    EXPECT_EQ(log.count(KRV::Error), 2);
    fftFindCell(reflections.get(), &cell, 0.25, 2);
    EXPECT_TRUE(log.contains("must be at least 0.5", KRV::Error));
    EXPECT_EQ(baseVector(cell, 0), a);
}

// Reflections on one plane hold no spacing across it: no third direction, and so no cell, can be
// told from them.
TEST_F(FFTSearchTest, ReflectionsOnOnePlaneAreRefusedBeforeTheScan)
{
    const Vec p{9.0, 1.0, 0.0}, q{-2.0, 11.0, 0.0};
    struct Row {
        const char* what;
        Vec offset;
        double offPlane; // one reflection moved this far out of the plane
        bool refused;
    };
    const Row rows[] = {
        {"plane through the origin", Vec{0, 0, 0}, 0.0, true},
        {"plane beside the origin", Vec{0, 0, 6.0}, 0.0, true},
        {"tilted plane", Vec{3.0, 0.5, 0.0}, 0.0, true},
        {"one reflection a third of a pixel out", Vec{0, 0, 0}, 0.3, true},
        {"one reflection two pixels out", Vec{0, 0, 0}, 2.0, false},
    };
    for (const Row& row : rows) {
        std::vector<Vec> points;
        for (int h = -3; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k) {
                Vec r{h * p[0] + k * q[0], h * p[1] + k * q[1], 0.0};
                if (row.offset[0] != 0.0)
                    r = rotated(r, Vec{1, 1, 0}, 0.7);
                points.push_back(Vec{r[0] + row.offset[0], r[1] + row.offset[1], r[2] + row.offset[2]});
            }
        // Of the 7 x 7 points, index 10 is h = -2, k = 0, away from the rim. Moving it by 0.3
        // pixels stays within the half pixel allowed, moving it by 2 does not, and that single
        // reflection lets the search begin.
        points[10][2] += row.offPlane;
        std::unique_ptr<ReflexVector> reflections(listOf(points));
        const Vec a{1, 2, 3}, b{0, 4, 1}, c{2, 0, 5};
        UnitCell cell(a.data(), b.data(), c.data(), 1.0, false, true, LATTICE::aP);
        LogRecorder log;
        fftFindCell(reflections.get(), &cell, 1.0, 2);
        EXPECT_EQ(log.contains("lie on one plane", KRV::Warning), row.refused) << row.what;
        // The scan file is the sign that the search went past the check. It is removed at the end
        // of each row, or an earlier one would count for the next.
        EXPECT_EQ(std::filesystem::exists(file("fftMaxData.dat")), !row.refused) << row.what;
        if (row.refused) {
            EXPECT_EQ(baseVector(cell, 0), a) << row.what;
        }
        std::filesystem::remove(file("fftMaxData.dat"));
        closeGnuplotWindows();
    }
}

// ---------------------------------------------------------------------------------------------
// Choice of the three directions

Vec unit(const Vec& v) { return {v[0] / norm(v), v[1] / norm(v), v[2] / norm(v)}; }

TEST_F(FFTSearchTest, ChoosesTheStrongestThenTheStrongestApartThenTheStrongestOutOfTheirPlane)
{
    const Rows reciprocal = triclinic();
    const Rows real = realBase(reciprocal);
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 60.0, 0.2, 13));
    const Vec A = unit(real[0]), B = unit(real[1]), C = unit(real[2]);
    // The sum of two real vectors, and so a direction in the plane of A and B, for the rows about
    // the third direction. normal is not of unit length, which rotated does not need.
    const Vec AB = unit(Vec{real[0][0] + real[1][0], real[0][1] + real[1][1], real[0][2] + real[1][2]});
    const Vec normal = cross(A, B);
    const Vec minusA{-A[0], -A[1], -A[2]};
    struct Row {
        const char* what;
        std::vector<Vec> weakestFirst;
        std::array<int, 3> chosen; // indices into weakestFirst; -1: the cell is left as it is
        const char* warning;
    };
    // The list is read from its end. In the second row A is taken, the vector 0.139 beside it is
    // too close, B follows and then C, giving 3, 1, 0; at 0.141 the same vector is taken as
    // second. So the limit lies between these two, and opposite directions count as close as well.
    // When no third vector leaves the plane, the next one weaker than the second is used with a
    // warning; with none weaker the cell stays.
    const std::vector<Row> rows = {
        {"strongest three", {C, B, A}, {2, 1, 0}, nullptr},
        {"second nearly parallel (0.139) is skipped", {C, B, rotated(A, normal, 0.139), A}, {3, 1, 0}, nullptr},
        {"second at 0.141 is taken", {C, B, rotated(A, normal, 0.141), A}, {3, 2, 0}, nullptr},
        {"second nearly antiparallel (pi - 0.14) is skipped",
         {C, B, rotated(minusA, normal, 0.14), A},
         {3, 1, 0},
         nullptr},
        {"third in the plane of the first two is skipped", {C, AB, B, A}, {3, 2, 0}, nullptr},
        {"third 0.13 out of that plane is skipped", {C, rotated(AB, cross(normal, AB), 0.13), B, A}, {3, 2, 0}, nullptr},
        {"no third out of the plane: the next weaker stands in", {AB, B, A}, {2, 1, 0},
         "FFT was not able to find a third direction"},
        {"no third and none weaker", {B, rotated(A, normal, 0.1), A}, {-1, -1, -1},
         "no direction is left"},
        {"no second", {rotated(A, normal, 0.05), minusA, A}, {-1, -1, -1}, "not able to find a second direction"},
        {"two directions", {B, A}, {-1, -1, -1}, nullptr},
    };
    for (const Row& row : rows) {
        // Owns the vectors, while the list holds plain pointers to them. The arrays are on the
        // heap, so the pointers stay valid while storage grows.
        std::vector<std::unique_ptr<double[]>> storage;
        std::vector<std::pair<double, double*>> list;
        for (std::size_t i = 0; i < row.weakestFirst.size(); ++i) {
            storage.emplace_back(new double[3]{row.weakestFirst[i][0], row.weakestFirst[i][1], row.weakestFirst[i][2]});
            list.emplace_back(double(i + 1), storage.back().get());
        }
        const Vec a0{1, 0, 0}, b0{0, 1, 0}, c0{0, 0, 2};
        UnitCell cell(a0.data(), b0.data(), c0.data(), 1.0, false, true, LATTICE::aP);
        LogRecorder log;
        gnuplot.scripts.clear();
        fftChooseCellDirections(reflections.get(), &list, &cell, 1.0, 2);
        if (row.warning)
            EXPECT_TRUE(log.contains(row.warning, KRV::Warning)) << row.what;
        else
            EXPECT_EQ(log.count(KRV::Warning), 0) << row.what;
        if (row.chosen[0] < 0) {
            EXPECT_EQ(baseVector(cell, 2), c0) << row.what;
            EXPECT_FALSE(cell.isRealCell()) << row.what;
            EXPECT_TRUE(gnuplot.scripts.empty()) << row.what;
            continue;
        }
        EXPECT_TRUE(cell.isRealCell()) << row.what;
        EXPECT_TRUE(gnuplot.scripts.empty()) << row.what << ": the found directions are written, not drawn";
        EXPECT_TRUE(std::filesystem::exists(file("fft_found_c2.plt"))) << row.what;
        std::filesystem::remove(file("fft_found_c2.plt"));
        for (int v = 0; v < 3; ++v) {
            const Vec expected = row.weakestFirst[std::size_t(row.chosen[std::size_t(v)])];
            const Vec got = baseVector(cell, v);
            // 1 and not -1 is demanded, so the chosen vector also keeps its sense. The length is
            // free here, since it comes from the spectrum.
            EXPECT_NEAR(dot(unit(got), expected), 1.0, 1e-12) << row.what << ": base vector " << v;
        }
        closeGnuplotWindows();
    }
}

TEST_F(FFTSearchTest, ChosenDirectionsWithoutASpectralPeakLeaveTheCellAsItIs)
{
    // One reflection gives no histogram along any direction, so no lattice length.
    std::unique_ptr<ReflexVector> reflections(listOf({Vec{3, 1, 2}}));
    // Perpendicular to each other, so the choice of the three succeeds and the failure comes
    // later, when their lengths are needed. The cell must not have been written by then.
    double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    std::vector<std::pair<double, double*>> list = {{1.0, z}, {2.0, y}, {3.0, x}};
    const Vec a0{1, 0, 0}, b0{0, 1, 0}, c0{0, 0, 2};
    UnitCell cell(a0.data(), b0.data(), c0.data(), 1.0, false, true, LATTICE::aP);
    LogRecorder log;
    fftChooseCellDirections(reflections.get(), &list, &cell, 1.0, 2);
    EXPECT_EQ(baseVector(cell, 2), c0);
    EXPECT_FALSE(cell.isRealCell());
    EXPECT_TRUE(log.contains("no spectral peak", KRV::Warning));
    EXPECT_TRUE(log.contains("the cell is left as it is", KRV::Warning));
    EXPECT_TRUE(gnuplot.scripts.empty());
}

// ---------------------------------------------------------------------------------------------
// Real gnuplot and the shell's entry points

TEST(FFTSearchWithGnuplot, DrawsBothPicturesOfADirection)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir scratch;
    // This test does not use the fixture, which would put the recording double in place of
    // gnuplot. So it sets up its own folder, where the scripts and pictures land.
    ScopedWorkingDirectory workingDirectory(scratch.path());
    const Rows reciprocal = triclinic();
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 60.0, 0.3, 17));
    const Vec d = realBase(reciprocal)[0];
    fftMaximumAlongDirection(reflections.get(), d.data(), 1.0, 2, true, "fft_old_a", 1.0, nullptr, nullptr);
    const std::vector<GnuplotWidget*> windows = openGnuplotWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (GnuplotWidget* w : windows) {
        EXPECT_TRUE(w->hasPicture()) << w->windowTitle().toStdString();
        Screenshot::saveWidget(*w, w->windowTitle());
    }
    for (const char* name : {"fft_old_a.png", "fft_old_a.eps", "fft_old_a2.png", "fft_old_a2.eps"})
        EXPECT_GT(std::filesystem::file_size(scratch.file(name)), 0u) << name;
    closeGnuplotWindows();
}

// The search's scripts name their files by the data set's folder, whose name may hold what ends or
// escapes a gnuplot string: a backslash (before a digit, an octal escape), a double quote, a single
// quote. Run by real gnuplot from another working directory, every script the search writes still
// draws its pictures in that folder, and nothing lands anywhere else.
TEST(FFTSearchWithGnuplot, ItsScriptsDrawInADataSetFolderWhoseNameHoldsQuotesAndABackslash)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir parent, elsewhere;
    // After the C++ escapes the name is run\1 "best" it's, which holds all three characters in
    // question; \1 would be an octal escape in a double-quoted gnuplot string.
    const std::string folder = parent.file("run\\1 \"best\" it's");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ScopedWorkingDirectory workingDirectory(elsewhere.path());
    // Some 3000 reflections: besides the three directions found, the strongest scan entry in the
    // plot band is kept as plots too.
    std::unique_ptr<ReflexVector> reflections(centredLattice(triclinic(), 128.5, 0.3, 41));
    const Vec zero{0, 0, 0};
    UnitCell cell(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    fftFindCell(reflections.get(), &cell, 1.0, 2, folder);
    ASSERT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    // Created after the search, whose own messages would otherwise make the check for an empty log
    // fail.
    LogRecorder log;
    for (const char* stem : {"fft_found_a", "fft_found_a2", "fft_found_b", "fft_found_b2", "fft_found_c",
                             "fft_found_c2", "fft", "fft22"}) {
        SCOPED_TRACE(stem);
        const std::filesystem::path script = std::filesystem::path(folder) / (std::string(stem) + ".plt");
        ASSERT_TRUE(std::filesystem::exists(script));
        EXPECT_TRUE(GnuplotRunner::run(script.string()));
        for (const char* ending : {".png", ".eps"}) {
            const std::filesystem::path picture = std::filesystem::path(folder) / (std::string(stem) + ending);
            ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
            EXPECT_GT(std::filesystem::file_size(picture), 1000u) << picture;
        }
    }
    // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(log.entries.empty()) << log.entries.front().text;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "a picture landed in the working directory";
    // Counts what lies beside the data set's folder; a path cut short or misread at one of the
    // special characters could put a file there.
    std::size_t inParent = 0;
    for (const auto& entry : std::filesystem::directory_iterator(parent.path()))
        inParent += entry.path() == std::filesystem::path(folder) ? 0 : 1;
    EXPECT_EQ(inParent, 0u) << "a picture landed beside the folder";
}

TEST_F(FFTSearchTest, TheShellsEntryPointsRunTheSearch)
{
    AnalysisServicesImpl services;
    const Rows reciprocal = triclinic();
    const Vec d = realBase(reciprocal)[2];
    std::unique_ptr<ReflexVector> reflections(centredLattice(reciprocal, 50.0, 0.3, 23));
    // One call draws and the other does not, and the value must be the same: plotting has no
    // influence on the result. The service has no outputs for index and bin count.
    EXPECT_EQ(services.fftMaximumAlongDirection(reflections.get(), d.data(), 1.0, 2, true, "fft_old_c", 1.0),
              fftMaximumAlongDirection(reflections.get(), d.data(), 1.0, 2, false, "", 1.0, nullptr, nullptr));
    EXPECT_EQ(gnuplot.scripts, (std::vector<std::string>{"fft_old_c.plt", "fft_old_c2.plt"}));

    const Vec zero{0, 0, 0};
    UnitCell viaServices(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    UnitCell direct(zero.data(), zero.data(), zero.data(), 1.0, false, true, LATTICE::aP);
    // The service writes into the folder it is given, the data set's in the program.
    ScratchDir besideTheDataSet;
    services.fftFindCell(reflections.get(), &viaServices, 1.0, 2, besideTheDataSet.path());
    EXPECT_TRUE(std::filesystem::exists(besideTheDataSet.file("fftMaxData.dat")));
    EXPECT_TRUE(std::filesystem::exists(besideTheDataSet.file("fft_found_c2.plt")));
    // Without a folder the files go to the working directory, here the fixture's; the found cell
    // must not depend on where they go.
    fftFindCell(reflections.get(), &direct, 1.0, 2);
    EXPECT_TRUE(viaServices.equal(&direct));
    EXPECT_GT(std::fabs(direct.getDeterminant()), 0.0);
}

} // namespace
