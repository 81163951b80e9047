#include "analysis/FFTLatticeDirections.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "analysis/TextFile.h"
#include "krvcore/cell/Point.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/cell/UnitConverter.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/math/TyxVTKMath.h"
#include "viewers/GnuplotWidget.h"
#include "shell/ShowOnTop.h"

namespace {

using Centre = std::array<double, 3>;
// (value, theta, phi); sorted by value, then theta, then phi.
using ScanEntry = std::tuple<double, double, double>;

// Bins per unit of projection length are trunc(kBinsPerUnitFactor * resolution).
constexpr double kBinsPerUnitFactor = 2.0;
// The smallest projection is searched from here down.
constexpr double kMinimumProjectionStart = 1000000.0;
// Spectral parts and squared magnitudes below this (absolute) count as rounding noise: 0.
constexpr double kSpectrumNoise = 0.01;
// Magnitudes above this are set to 0. A magnitude is at most the number of reflections counted, so
// only lists of more reflections than this are touched.
constexpr double kSpectrumCeiling = 100000.0;
// The constant term and the two lowest frequencies follow the envelope of the histogram, not the
// spacing of the planes.
constexpr int kSuppressedLowFrequencies = 3;
// A histogram longer than this (2^24 bins, 128 MiB, some thousand times the longest projection a
// detector gives) means coordinates that cannot be pixels; it is refused instead of allocated.
constexpr double kMaximumBins = 16777216.0;

// Hemisphere scan and refinement, radians.
constexpr double kScanStep = 0.03;
constexpr double kRefineStep = 0.001;
constexpr double kRefineRange = 0.03;
constexpr int kRefinedMaxima = 30;
// A second direction lies in [0.14, 3.0) radians from the first: neither nearly parallel nor
// nearly antiparallel.
constexpr double kSecondMinimumAngle = 0.14;
constexpr double kSecondMaximumAngle = 3.0;
// A third direction is skipped while its angle to the normal of the first two lies strictly
// inside (1.43, 1.71), that is within about 0.14 radians of their plane.
constexpr double kThirdPlaneLow = 1.43;
constexpr double kThirdPlaneHigh = 1.71;
// Of the scan entries whose peak lies strictly inside this band the strongest is kept as plot files.
constexpr double kPlotBandLow = 2150.0;
constexpr double kPlotBandHigh = 3100.0;

void logText(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

// A file of the search in its output folder; no folder: the working directory.
std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

// The folder as the log names it: the working directory too by its path, since the user cannot
// know which folder that is.
std::string folderText(const std::string& folder)
{
    if (!folder.empty())
        return folder;
    std::error_code failed;
    const std::filesystem::path current = std::filesystem::current_path(failed);
    return failed ? std::string("the working directory") : current.string();
}

// A file name as a gnuplot string: a folder may hold characters that end or escape it.
std::string gnuplotString(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

[[noreturn]] void outOfMemory()
{
    logText("Could not allocate enough memory.", KRV::Error);
    throw std::bad_alloc();
}

// trunc(2 r), or 0 when the resolution gives no bin (below 0.5, not finite, or beyond int).
int binsPerUnit(double resolution)
{
    const double bins = kBinsPerUnitFactor * resolution;
    if (!(bins >= 1.0) || !(bins <= kMaximumBins))
        return 0;
    return int(bins);
}

// d(theta, phi), theta the polar angle from the third axis, phi the azimuth.
Centre directionAt(double theta, double phi)
{
    return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

// The reflection centres the search works on, read once: getCenter is virtual and the search
// projects every centre some 30000 times.
struct Centres {
    std::vector<Centre> points;
    std::size_t listSize = 0;
    std::size_t leftOut = 0;
};

Centres collectCentres(const ReflexVector* reflections, int centreMode)
{
    Centres centres;
    if (!reflections)
        return centres;
    centres.listSize = reflections->size();
    centres.points.reserve(reflections->size());
    for (const Reflex* reflex : *reflections) {
        if (!reflex) {
            ++centres.leftOut;
            continue;
        }
        const Centre c{reflex->getCenter(0, centreMode), reflex->getCenter(1, centreMode),
                       reflex->getCenter(2, centreMode)};
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))
            centres.points.push_back(c);
        else
            ++centres.leftOut;
    }
    return centres;
}

// Whether every centre lies within tolerance (absolute, pixels) of one plane: the plane through
// the centroid spanned by the centre farthest from it and the centre farthest from that line.
// Such a list holds no spacing across the plane, so no third lattice direction. Refuses only
// clear cases: a list close to some other plane is searched.
bool onOnePlane(const std::vector<Centre>& points, double tolerance)
{
    if (points.size() < 4)
        return true;
    Centre centroid{0.0, 0.0, 0.0};
    for (const Centre& c : points)
        for (int i = 0; i < 3; ++i)
            centroid[i] += c[i];
    for (double& x : centroid)
        x /= double(points.size());
    auto offset = [&](const Centre& c) { return Centre{c[0] - centroid[0], c[1] - centroid[1], c[2] - centroid[2]}; };
    auto cross = [](const Centre& a, const Centre& b) {
        Centre n;
        BasicMath::Cross(a.data(), b.data(), n.data());
        return n;
    };
    auto length = [](const Centre& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };

    Centre first{0.0, 0.0, 0.0};
    for (const Centre& c : points)
        if (length(offset(c)) > length(first))
            first = offset(c);
    if (length(first) <= tolerance)
        return true;
    Centre normal{0.0, 0.0, 0.0};
    for (const Centre& c : points) {
        const Centre n = cross(first, offset(c));
        if (length(n) > length(normal))
            normal = n;
    }
    // Distance of the farthest centre from the line along first.
    if (length(normal) / length(first) <= tolerance)
        return true;
    const double n = length(normal);
    for (const Centre& c : points) {
        const Centre r = offset(c);
        if (std::fabs(r[0] * normal[0] + r[1] * normal[1] + r[2] * normal[2]) / n > tolerance)
            return false;
    }
    return true;
}

void warnLeftOut(const Centres& centres)
{
    if (centres.leftOut > 0)
        logText("FFT search: " + numberToString(centres.leftOut) +
                    " reflections without finite centre coordinates are left out.",
                KRV::Warning);
}

// The length of the foot of the perpendicular from c onto the line through the origin along d,
// computed in the order of operations of Line<double>::getFootOfAPerpendicular and
// Point<double>::getLength, so that every projection, and so every bin, is the same as through
// the line geometry; only the allocation of the foot is saved. NaN for a zero direction.
inline double projectionLength(const Centre& c, const double* d, double denominator)
{
    const double numerator = d[0] * c[0] + d[1] * c[1] + d[2] * c[2];
    const double t = numerator / denominator;
    const double f0 = t * d[0], f1 = t * d[1], f2 = t * d[2];
    return std::sqrt(f0 * f0 + f1 * f1 + f2 * f2);
}

std::vector<double> projectionsOf(const std::vector<Centre>& centres, const double* d, double scale)
{
    const double denominator = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    std::vector<double> lengths;
    lengths.reserve(centres.size());
    for (const Centre& c : centres)
        lengths.push_back(projectionLength(c, d, denominator) * scale);
    return lengths;
}

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T, FftwFree>;

template <typename T>
FftwBuffer<T> fftwAllocate(std::size_t count)
{
    T* p = static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(count, 1)));
    if (!p)
        outOfMemory();
    return FftwBuffer<T>(p);
}

enum class SpectrumStatus { Ok, NoBins, TooManyBins };

struct Spectrum {
    SpectrumStatus status = SpectrumStatus::NoBins;
    double peak = 0.0;
    int peakIndex = 0;
    int binCount = 0;
};

// gnuplot is run only on files written whole: it would draw what an earlier run left.
void showPlot(const std::string& script, const std::string& picture, const char* title)
{
    GnuplotWidget* window = new GnuplotWidget(script, picture, title, nullptr);
    showOnTop(window);
}


// The spectrum as <name>.dat and its script <name>.plt; false when a file could not be written.
bool writeSpectrumPlot(const double* spectrum, int count, int yMaximum, const std::string& name)
{
    TextFile data(name + ".dat");
    for (int i = 0; spectrum && i < count; ++i)
        data.stream() << spectrum[i] << '\n';
    const std::vector<std::string> script = {
        "set output " + gnuplotString(name + ".png"),
        "set terminal png",
        "set title \"fftPlot\"",
        "set xrange[0:" + numberToString(count) + "]",
        "set yrange[0:" + numberToString(yMaximum) + "]",
        "plot " + gnuplotString(name + ".dat") + " with lines",
        "",
        "set output " + gnuplotString(name + ".eps"),
        "set terminal postscript eps color",
        "replot",
    };
    return data.close() && writeTextLines(name + ".plt", script);
}

// The histogram as <name>2.dat and its script <name>2.plt; false when a file could not be written.
bool writeHistogramPlot(const double* histogram, int count, const std::string& name)
{
    const std::string stem = name + "2";
    TextFile data(stem + ".dat");
    // The column titles that the script's "ti col" reads.
    data.stream() << 0 << " frequenz" << '\n';
    for (int i = 0; histogram && i < count; ++i)
        data.stream() << i + 0.5 << " " << histogram[i] << '\n';
    const std::vector<std::string> script = {
        "set output " + gnuplotString(stem + ".png"),
        "set terminal png",
        "set title \"fftPlot\"",
        "set xrange[-0.5:" + numberToString(count + 0.5) + "]",
        "set boxwidth 0.5",
        "set style fill solid border -1",
        "set style histogram rowstacked title offset character 0, 0, 0",
        "set style data histograms",
        "plot " + gnuplotString(stem + ".dat") + " using 2 ti col lc rgbcolor \"red\"",
        "",
        "set output " + gnuplotString(stem + ".eps"),
        "set terminal postscript eps color",
        "replot",
    };
    return data.close() && writeTextLines(stem + ".plt", script);
}

// One evaluation: projections, histogram, transform, spectrum and its peak; with plot names the
// spectrum and the histogram are drawn.
Spectrum spectralPeak(const Centres& centres, const double* d, double resolution, double scale,
                      const std::string* spectrumName, const std::string* histogramName, bool windows = true)
{
    Spectrum result;
    const std::vector<double> projections = projectionsOf(centres.points, d, scale);
    double maximum = 0.0;
    double minimum = kMinimumProjectionStart;
    std::size_t counted = 0;
    for (double p : projections) {
        // A zero or non-finite direction gives no finite projection.
        if (!std::isfinite(p))
            continue;
        ++counted;
        if (p > maximum)
            maximum = p;
        if (p < minimum)
            minimum = p;
    }
    const int bpu = binsPerUnit(resolution);
    if (counted == 0 || bpu == 0)
        return result;
    const double span = (maximum - minimum) * bpu;
    if (!(span < kMaximumBins)) {
        result.status = SpectrumStatus::TooManyBins;
        return result;
    }
    const int n = int(span);
    result.binCount = std::max(n, 0);
    if (n < 1)
        return result;

    FftwBuffer<double> histogram = fftwAllocate<double>(std::size_t(n));
    FftwBuffer<fftw_complex> transform = fftwAllocate<fftw_complex>(std::size_t(n) / 2 + 1);
    std::fill(histogram.get(), histogram.get() + n, 0.0);
    for (double p : projections) {
        if (!std::isfinite(p))
            continue;
        // A projection whose fraction of the last bin is at least one half lands on n: not counted.
        const long long b = static_cast<long long>((p - minimum) * bpu + 0.5);
        if (b >= 0 && b < n)
            histogram.get()[b] += 1.0;
    }
    // FFTW_ESTIMATE plans without touching the arrays; an r2c transform keeps its input.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, histogram.get(), transform.get(), FFTW_ESTIMATE);
    if (!plan) {
        logText("FFT search: FFTW could not plan a transform of " + numberToString(n) + " values.", KRV::Error);
        return result;
    }
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    const int half = n / 2;
    std::vector<double> spectrum(std::size_t(half), 0.0);
    for (int k = 0; k < half; ++k) {
        double re = transform.get()[k][0];
        double im = transform.get()[k][1];
        if (std::fabs(re) < kSpectrumNoise)
            re = 0.0;
        if (std::fabs(im) < kSpectrumNoise)
            im = 0.0;
        const double s = re * re + im * im;
        double magnitude = s < kSpectrumNoise ? 0.0 : std::sqrt(s);
        if (magnitude > kSpectrumCeiling)
            magnitude = 0.0;
        spectrum[std::size_t(k)] = magnitude;
    }
    for (int k = 0; k < std::min(half, kSuppressedLowFrequencies); ++k)
        spectrum[std::size_t(k)] = 0.0;

    if (spectrumName && histogramName) {
        const int reflectionCount = int(std::min<std::size_t>(centres.listSize, 2147483647u));
        const bool spectrumWritten = writeSpectrumPlot(spectrum.data(), half, reflectionCount, *spectrumName);
        const bool histogramWritten = writeHistogramPlot(histogram.get(), n, *histogramName);
        if (windows && spectrumWritten)
            showPlot(*spectrumName + ".plt", *spectrumName + ".png", "fftPlot");
        if (windows && histogramWritten)
            showPlot(*histogramName + "2.plt", *histogramName + "2.png", "frequenzPlot");
    }
    result.status = SpectrumStatus::Ok;
    result.peak = maximumOfArray(spectrum.data(), half, &result.peakIndex);
    return result;
}

// Refuses what the search cannot work with, with a message; true when it may go on.
bool resolutionUsable(double resolution)
{
    if (binsPerUnit(resolution) > 0)
        return true;
    logText("FFT search: the resolution " + numberToString(resolution) +
                " gives no histogram bin; it must be at least 0.5.",
            KRV::Error);
    return false;
}

void reportStatus(const Spectrum& spectrum)
{
    if (spectrum.status == SpectrumStatus::TooManyBins)
        logText("FFT search: the projections of the reflections span more than " + numberToString(kMaximumBins) +
                    " histogram bins; their coordinates cannot be pixels of a detector.",
                KRV::Error);
}

Spectrum spectrumAtAngles(const Centres& centres, double theta, double phi, double resolution, bool plots)
{
    static const std::string spectrumName = "fft";
    static const std::string histogramName = "fft2";
    const Centre d = directionAt(theta, phi);
    return spectralPeak(centres, d.data(), resolution, 1.0, plots ? &spectrumName : nullptr,
                        plots ? &histogramName : nullptr);
}

double refineMaximum(const Centres& centres, double theta0, double phi0, double range, double resolution,
                     double* direction, double* theta, double* phi)
{
    const double h = range / 2.0;
    std::vector<ScanEntry> entries;
    // Repeated addition, as the scan grids of the search were laid out.
    for (double t = theta0 - h + kRefineStep; t <= theta0 + h; t += kRefineStep)
        for (double p = phi0 - h + kRefineStep; p <= phi0 + h; p += kRefineStep)
            entries.emplace_back(spectrumAtAngles(centres, t, p, resolution, false).peak, t, p);
    if (entries.empty())
        return 0.0;
    std::sort(entries.begin(), entries.end());
    const ScanEntry& best = entries.back();
    if (theta)
        *theta = std::get<1>(best);
    if (phi)
        *phi = std::get<2>(best);
    if (direction) {
        const Centre d = directionAt(std::get<1>(best), std::get<2>(best));
        std::copy(d.begin(), d.end(), direction);
    }
    return std::get<0>(best);
}

// The lattice length of the direction from its spectral peak; false, direction unchanged, when
// there is no peak or the direction has no length to scale.
bool giveLatticeLength(const Centres& centres, Point<double>& direction, double resolution)
{
    const double d[3] = {direction.getData(0), direction.getData(1), direction.getData(2)};
    const Spectrum spectrum = spectralPeak(centres, d, resolution, 1.0, nullptr, nullptr);
    reportStatus(spectrum);
    const double length = direction.getLength();
    if (!(spectrum.peak > 0.0) || !(length > 0.0) || !std::isfinite(length)) {
        logText("FFT search: no spectral peak along the direction " + numberToString(d[0]) + " " +
                    numberToString(d[1]) + " " + numberToString(d[2]) + "; its length is left as it is.",
                KRV::Warning);
        return false;
    }
    // k periods across the n bins of the histogram (n / bpu pixels) are planes E / k apart, and
    // the real lattice vector normal to them is 1 / spacing long.
    const double spacing = double(spectrum.binCount) / binsPerUnit(resolution) / spectrum.peakIndex;
    const double lattice = 1.0 / spacing;
    for (int i = 0; i < direction.getDimension(); ++i)
        direction.setData(direction.getData(i) / length * lattice, i);
    return true;
}

Point<double> cross(const Point<double>& a, const Point<double>& b)
{
    const double p[3] = {a.getData(0), a.getData(1), a.getData(2)};
    const double q[3] = {b.getData(0), b.getData(1), b.getData(2)};
    double n[3];
    BasicMath::Cross(p, q, n);
    return Point<double>(n, 3);
}

void chooseCellDirections(const Centres& centres, const std::vector<std::pair<double, double*>>& directions,
                          UnitCell* cell, double resolution, const std::string& folder)
{
    const int count = int(std::min<std::size_t>(directions.size(), 2147483647u));
    if (count <= 2 || !cell)
        return;
    Point<double> a(directions[std::size_t(count - 1)].second, 3);

    int second = -1;
    for (int i = count - 2; i >= 0; --i) {
        const Point<double> candidate(directions[std::size_t(i)].second, 3);
        const double angle = a.calcAngle(&candidate);
        if (angle >= kSecondMinimumAngle && angle < kSecondMaximumAngle) {
            second = i;
            break;
        }
    }
    if (second < 0) {
        logText("FFT was not able to find a second direction; the cell is left as it is", KRV::Warning);
        return;
    }
    Point<double> b(directions[std::size_t(second)].second, 3);
    const int next = second - 1;

    const Point<double> normal = cross(a, b);
    int third = -1;
    for (int i = next; i >= 0; --i) {
        const Point<double> candidate(directions[std::size_t(i)].second, 3);
        const double angle = normal.calcAngle(&candidate);
        if (angle <= kThirdPlaneLow || angle >= kThirdPlaneHigh) {
            third = i;
            break;
        }
    }
    if (third < 0) {
        logText("FFT was not able to find a third direction", KRV::Warning);
        if (next < 0) {
            logText("FFT search: no direction is left to stand in for the third; the cell is left as it is",
                    KRV::Warning);
            return;
        }
        third = next;
    }
    Point<double> c(directions[std::size_t(third)].second, 3);

    // All three lengths first: a cell with one direction of no length would be no cell at all.
    if (!giveLatticeLength(centres, a, resolution) || !giveLatticeLength(centres, b, resolution) ||
        !giveLatticeLength(centres, c, resolution)) {
        logText("FFT search: the cell is left as it is", KRV::Warning);
        return;
    }

    // The lengths are in the reciprocal of the reflections' pixels; the real cell holds Angstrom.
    const double pixelSize = cell->getPixelsize();
    const double toAngstrom = UnitConverter::convertPixelToAngstrom(pixelSize, 1.0);
    if (!(pixelSize > 0.0) || !std::isfinite(toAngstrom)) {
        logText("FFT search: the cell has no pixel size to give its lengths in Angstrom; it is left as it is",
                KRV::Warning);
        return;
    }
    // The plots are written, not shown: each gnuplot window would hold the program until it ends.
    const std::string names[3] = {inFolder(folder, "fft_found_a"), inFolder(folder, "fft_found_b"),
                                  inFolder(folder, "fft_found_c")};
    const Point<double>* vectors[3] = {&a, &b, &c};
    double base[3][3];
    for (int v = 0; v < 3; ++v) {
        vectors[v]->getData(base[v]);
        spectralPeak(centres, base[v], resolution, 1.0, &names[v], &names[v], false);
        for (double& x : base[v])
            x *= toAngstrom;
    }
    logText("FFT search: the spectra and histograms of the three directions found are in the folder " +
                folderText(folder) +
                ": fft_found_a.dat, fft_found_a2.dat, fft_found_b.dat, fft_found_b2.dat, fft_found_c.dat and "
                "fft_found_c2.dat, with a gnuplot script of the same name ending in .plt beside each.",
            KRV::Normal);
    cell->setNewBase(base[0], base[1], base[2], true, true);
}

} // namespace

double maximumOfArray(const double* values, int count, int* index)
{
    double maximum = 0.0;
    int at = 0;
    for (int i = 0; values && i < count; ++i) {
        if (values[i] > maximum) {
            maximum = values[i];
            at = i;
        }
    }
    if (index)
        *index = at;
    return maximum;
}

std::vector<double> fftProjectionLengths(const ReflexVector* reflections, const double* direction, double scale,
                                         int centreMode)
{
    if (!direction)
        return {};
    return projectionsOf(collectCentres(reflections, centreMode).points, direction, scale);
}

double fftMaximumAlongDirection(ReflexVector* reflections, const double* direction, double resolution, int centreMode,
                                bool plots, std::string name, double scale, int* peakIndex, int* binCount)
{
    if (peakIndex)
        *peakIndex = 0;
    if (binCount)
        *binCount = 0;
    if (!reflections || !direction) {
        logText("FFT search: no reflections or no direction given.", KRV::Error);
        return 0.0;
    }
    if (!resolutionUsable(resolution))
        return 0.0;
    const Centres centres = collectCentres(reflections, centreMode);
    warnLeftOut(centres);
    const Spectrum spectrum =
        spectralPeak(centres, direction, resolution, scale, plots ? &name : nullptr, plots ? &name : nullptr);
    reportStatus(spectrum);
    if (peakIndex)
        *peakIndex = spectrum.peakIndex;
    if (binCount)
        *binCount = spectrum.binCount;
    return spectrum.peak;
}

double fftMaximumAtAngles(ReflexVector* reflections, double theta, double phi, double resolution, int centreMode,
                          bool plots)
{
    if (!reflections || !resolutionUsable(resolution))
        return 0.0;
    const Centres centres = collectCentres(reflections, centreMode);
    const Spectrum spectrum = spectrumAtAngles(centres, theta, phi, resolution, plots);
    reportStatus(spectrum);
    return spectrum.peak;
}

void fftLatticeVectorLength(ReflexVector* reflections, Point<double>* direction, double resolution, int centreMode)
{
    if (!reflections || !direction || !resolutionUsable(resolution))
        return;
    giveLatticeLength(collectCentres(reflections, centreMode), *direction, resolution);
}

double fftRefineMaximum(ReflexVector* reflections, double theta0, double phi0, double range, double resolution,
                        double* direction, double* theta, double* phi, int centreMode)
{
    if (!reflections || !resolutionUsable(resolution))
        return 0.0;
    return refineMaximum(collectCentres(reflections, centreMode), theta0, phi0, range, resolution, direction, theta,
                         phi);
}

void fftChooseCellDirections(ReflexVector* reflections, std::vector<std::pair<double, double*>>* directions,
                             UnitCell* cell, double resolution, int centreMode, const std::string& folder)
{
    if (!reflections || !directions || !cell || !resolutionUsable(resolution))
        return;
    chooseCellDirections(collectCentres(reflections, centreMode), *directions, cell, resolution, folder);
}

void fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreMode,
                 const std::string& folder)
{
    if (!reflections || !cell) {
        logText("FFT search: no reflections or no cell given.", KRV::Error);
        return;
    }
    if (!resolutionUsable(resolution))
        return;
    const Centres centres = collectCentres(reflections, centreMode);
    warnLeftOut(centres);
    if (centres.points.empty()) {
        logText("FFT search: no reflection to search; the cell is left as it is.", KRV::Warning);
        return;
    }
    // Closer than one histogram bin the projections cannot tell a centre from the plane.
    if (onOnePlane(centres.points, 1.0 / binsPerUnit(resolution))) {
        logText("FFT search: the reflections lie on one plane, which holds no third lattice direction; the cell "
                "is left as it is.",
                KRV::Warning);
        return;
    }
    // No projection is longer than its centre's distance from the origin: a span beyond the bins
    // the search transforms shows here, before some 30000 evaluations refuse it one by one.
    double farthest = 0.0;
    for (const Centre& c : centres.points)
        farthest = std::max(farthest, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    if (!(farthest * binsPerUnit(resolution) < kMaximumBins)) {
        Spectrum tooLong;
        tooLong.status = SpectrumStatus::TooManyBins;
        reportStatus(tooLong);
        return;
    }

    const double pi = TyxVTKMath::DoublePi();
    std::vector<ScanEntry> scan;
    for (double theta = kScanStep; theta <= pi / 2.0; theta += kScanStep) {
        // Samples kScanStep apart along the circle of this polar angle, whose circumference is
        // 2 pi sin(theta), spread evenly over the whole circle.
        const int azimuths = int(std::sin(theta) * 2.0 * pi / kScanStep + 0.5);
        for (int k = 0; k < azimuths; ++k) {
            const double phi = kScanStep + k * (2.0 * pi / azimuths);
            scan.emplace_back(spectrumAtAngles(centres, theta, phi, resolution, false).peak, theta, phi);
        }
    }
    std::sort(scan.begin(), scan.end());

    {
        TextFile file(inFolder(folder, "fftMaxData.dat"));
        for (const ScanEntry& e : scan)
            file.stream() << std::get<0>(e) << " - " << std::get<1>(e) << " " << std::get<2>(e) << '\n';
        file.close();
    }
    // Of the entries in the plot band only the strongest is kept, as files: every entry drawn in a
    // window of its own would hold the program once for each and overwrite the same files.
    for (auto e = scan.rbegin(); e != scan.rend(); ++e) {
        if (std::get<0>(*e) > kPlotBandLow && std::get<0>(*e) < kPlotBandHigh) {
            const Centre d = directionAt(std::get<1>(*e), std::get<2>(*e));
            const std::string spectrumName = inFolder(folder, "fft");
            const std::string histogramName = inFolder(folder, "fft2");
            spectralPeak(centres, d.data(), resolution, 1.0, &spectrumName, &histogramName, false);
            logText("FFT search: the strongest scan entry with a peak between " + numberToString(kPlotBandLow) +
                        " and " + numberToString(kPlotBandHigh) + " (" + numberToString(std::get<0>(*e)) +
                        " at theta " + numberToString(std::get<1>(*e)) + ", phi " + numberToString(std::get<2>(*e)) +
                        ") has its spectrum in fft.dat (script fft.plt) and its histogram in fft22.dat (script "
                        "fft22.plt), in the folder " + folderText(folder) + ".",
                    KRV::Normal);
            break;
        }
    }

    std::vector<ScanEntry> refined;
    std::vector<std::unique_ptr<double[]>> storage;
    std::vector<std::pair<double, double*>> directions;
    const int strongest = int(std::min<std::size_t>(scan.size(), std::size_t(kRefinedMaxima)));
    for (int i = 0; i < strongest; ++i) {
        const ScanEntry& e = scan[scan.size() - 1 - std::size_t(i)];
        storage.emplace_back(new double[3]);
        double theta = 0.0, phi = 0.0;
        const double value = refineMaximum(centres, std::get<1>(e), std::get<2>(e), kRefineRange, resolution,
                                           storage.back().get(), &theta, &phi);
        refined.emplace_back(value, theta, phi);
        directions.emplace_back(value, storage.back().get());
    }
    std::stable_sort(directions.begin(), directions.end(),
                     [](const std::pair<double, double*>& l, const std::pair<double, double*>& r) {
                         return l.first < r.first;
                     });
    std::sort(refined.begin(), refined.end());

    std::cout << " " << std::endl;
    {
        TextFile file(inFolder(folder, "fftRefinedMaxData.dat"));
        for (std::size_t i = directions.size(); i-- > 0;) {
            const double* d = directions[i].second;
            const double theta = pi / 2.0 - std::atan(d[2] / std::sqrt(d[0] * d[0] + d[1] * d[1]));
            const double phi = std::atan2(d[1], d[0]);
            file.stream() << directions[i].first << " - " << theta << " " << phi << '\n';
            file.stream() << std::get<0>(refined[i]) << " - " << std::get<1>(refined[i]) << " "
                          << std::get<2>(refined[i]) << '\n';
        }
        file.close();
    }
    {
        TextFile file(inFolder(folder, "fftRefinedMaxData2.dat"));
        for (const auto& entry : directions)
            file.stream() << entry.first << " - " << entry.second[0] << " " << entry.second[1] << " "
                          << entry.second[2] << '\n';
        file.close();
    }

    logText("FFT search: the scan and its refined maxima are in the folder " + folderText(folder) +
                ": fftMaxData.dat, fftRefinedMaxData.dat and fftRefinedMaxData2.dat.",
            KRV::Normal);
    chooseCellDirections(centres, directions, cell, resolution, folder);
}

void fftPlot(const double* spectrum, int count, int yMaximum, std::string name)
{
    if (writeSpectrumPlot(spectrum, count, yMaximum, name))
        showPlot(name + ".plt", name + ".png", "fftPlot");
}

// The reflection count is part of the caller's contract but not of this plot.
void frequenzPlot(const double* histogram, int count, int /*reflectionCount*/, std::string name)
{
    if (writeHistogramPlot(histogram, count, name))
        showPlot(name + "2.plt", name + "2.png", "frequenzPlot");
}
