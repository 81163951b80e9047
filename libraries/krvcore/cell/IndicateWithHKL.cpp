#include "krvcore/cell/IndicateWithHKL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

void logMessage(const std::string& text, KRV::MessageType type,
                KRV::DebugMessageType debugType = KRV::Information)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

long long wallClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Replaces the file with the text; false, with an error in the log, when it cannot be written
// completely, which leaves a previous file as it was.
bool writeTextFile(const std::string& fileName, const std::string& text)
{
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason(), KRV::Error);
        return false;
    }
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.commit()) {
        logMessage("ERROR: Error while writing file " + fileName + ": " + file.failureReason(), KRV::Error);
        return false;
    }
    return true;
}

// Writes a plot's data file and script and has gnuplot draw its picture, or leaves the drawing to
// the caller that asked for the script's name. The old picture goes first, so that a failed run
// never leaves a stale one to be shown as new.
bool writeAndDraw(const std::string& stem, const std::string& data, const std::string& script,
                  std::string* scriptToDraw)
{
    const std::string picture = stem + ".png";
    std::remove(picture.c_str());
    if (!writeTextFile(stem + ".dat", data) || !writeTextFile(stem + ".plt", script))
        return false;
    if (scriptToDraw) {
        *scriptToDraw = stem + ".plt";
        return true;
    }
    return GnuplotRunner::run(stem + ".plt");
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// share · 100 / total in integer division; 0 for an empty total. 64 bits, so no count overflows it.
long long percentOf(long long share, long long total)
{
    return total > 0 ? share * 100 / total : 0;
}

// The lattice matrix in reflection coordinates: column j is base vector j taken out of the cell frame.
void latticeMatrix(const UnitCell& cell, double B[3][3])
{
    double vectors[3][3];
    cell.getBase(vectors[0], vectors[1], vectors[2]);
    CellFrame::exchangeXY(vectors[0], vectors[1], vectors[2]);
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r)
            B[r][j] = vectors[j][r];
}

// The base as a matrix whose columns are the base vectors.
void baseColumns(const UnitCell& cell, double M[3][3])
{
    double vectors[3][3];
    cell.getBase(vectors[0], vectors[1], vectors[2]);
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r)
            M[r][j] = vectors[j][r];
}

// The indices in the cell given of a lattice point with indices n in the cell searched: the
// columns of the result are the searched cell's base vectors in the given cell's indices.
bool searchedToGiven(const UnitCell& given, const UnitCell& searched, double K[3][3])
{
    double G[3][3], S[3][3], inverse[3][3];
    baseColumns(given, G);
    baseColumns(searched, S);
    if (!BasicMath::Invert(G, inverse))
        return false;
    BasicMath::MatrixProduct(inverse, S, K);
    return true;
}

// A product of the integer indices with the case matrix is integral up to rounding noise; a
// real centred cell's centring points are half or third way between its integer points.
constexpr double kIntegralTolerance = 1e-6;
// |det| of the change between a cell and its primitive cell is 1 for a P lattice and 1/2, 1/3 or
// 1/4 (or their inverses) for a centred one; absolute, far from both.
constexpr double kCentredVolumeTolerance = 0.25;

// The cell as a structure program takes it: the real cell in Angstrom with the real lattice's
// type. Without a pixel size there is no Angstrom: the reciprocal cell in pixels then.
std::string cellInItsUnits(const UnitCell& cell)
{
    const double pixelsize = cell.getPixelsize();
    if (!cell.isRealCell() && !(std::isfinite(pixelsize) && pixelsize > 0.0))
        return "reciprocal cell " + cell.getParameterAsString() + " (pixels)";
    const std::unique_ptr<UnitCell> real(cell.isRealCell() ? new UnitCell(cell) : cell.getReciprocalCell());
    return LatticeSymmetry::toStr(real->getBravaisType()) + " " + real->getParameterAsString() +
           " (real cell, Angstrom)";
}

// The folded component of the quality sums: an offset beyond half the edge counts from the far lattice point.
double folded(double deviation, double edge)
{
    return deviation <= edge / 2.0 ? deviation : std::fabs(edge - deviation);
}

}  // namespace

int IndicateWithHKL::indicate(TyxMRCData* /*data*/, UnitCell* cell, ReflexVector* reflections, double* const origin,
                              int centreCode, double tolerance, double* seconds,
                              std::vector<double>* indexedDistance, std::vector<double>* indexedDeviation0,
                              std::vector<double>* indexedDeviation1, std::vector<double>* indexedDeviation2,
                              std::vector<double>* rejectedDistance, std::vector<double>* rejectedDeviation0,
                              std::vector<double>* rejectedDeviation1, std::vector<double>* rejectedDeviation2)
{
    logMessage(">> IndicateWithHKL::indicate", KRV::Debug, KRV::MethodControl);
    const long long start = wallClockSeconds();
    std::vector<double>* indexedLists[4] = {indexedDistance, indexedDeviation0, indexedDeviation1, indexedDeviation2};
    std::vector<double>* rejectedLists[4] = {rejectedDistance, rejectedDeviation0, rejectedDeviation1,
                                             rejectedDeviation2};

    if (!reflections) {
        logMessage("Error during indication. No reflections available", KRV::Error);
        return -1;
    }
    if (!cell) {
        logMessage("Error during indication. No cell available", KRV::Error);
        return -1;
    }
    if (!origin || std::any_of(indexedLists, indexedLists + 4, [](auto* l) { return !l; }) ||
        std::any_of(rejectedLists, rejectedLists + 4, [](auto* l) { return !l; })) {
        logMessage("Error during indication. No origin or no deviation lists given", KRV::Error);
        return -1;
    }

    if (!cell->isRightHanded())
        logMessage("The cell is not right-handed.", KRV::Warning);
    // A conventional cell of a centred lattice also spans points that are no lattice points: the
    // search runs in the lattice's primitive cell, and its indices are taken over into the cell
    // given, which the caller keeps as it was.
    UnitCell searched(*cell);
    double toGiven[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (!cell->isPrimitiv() && searched.transformIntoPrimitivCell() && searchedToGiven(*cell, searched, toGiven)) {
        // A conventional cell of a P lattice (oP, hP, ...) spans the same lattice as its reduced cell:
        // only a centred one, whose primitive cell is a half, third or quarter of it, is worth a word.
        if (std::fabs(std::fabs(BasicMath::Determinant(toGiven)) - 1.0) >
            kCentredVolumeTolerance)
            logMessage("The cell is not primitive: the reflections are searched in its primitive cell and indexed "
                       "in the cell given.",
                       KRV::Normal);
    } else {
        searched = *cell;
    }

    // Reset first: whatever happens below, no earlier cell's indices survive this run.
    for (Reflex* reflex : *reflections) {
        if (reflex)
            reflex->setHKL(Reflex::NotIndexed, Reflex::NotIndexed, Reflex::NotIndexed);
    }
    for (int i = 0; i < 4; ++i) {
        indexedLists[i]->clear();
        rejectedLists[i]->clear();
    }

    double B[3][3], inverse[3][3];
    latticeMatrix(searched, B);
    if (!BasicMath::Invert(B, inverse)) {
        logMessage("Error during indication. The base vectors of the cell are linearly dependent", KRV::Error);
        return -1;
    }
    // The indices mean nothing without their cell: name it as the user reads it.
    logMessage("The indices belong to the cell given: " + cellInItsUnits(*cell), KRV::Normal);
    const double edge[3] = {std::sqrt(searched.getA()), std::sqrt(searched.getB()), std::sqrt(searched.getC())};
    const double ones[3] = {1.0, 1.0, 1.0};
    double diagonal[3];
    BasicMath::MatrixVectorProduct(B, ones, diagonal);
    const double D = BasicMath::Norm(diagonal);

    long long count = 0;
    long long indexed = 0;
    long long directBeam = 0;  // peaks indexed 0 0 0: no reflections, counted neither way
    double S1 = 0.0, S2 = 0.0;
    double componentSum1[3] = {0.0, 0.0, 0.0};
    double componentSum2[3] = {0.0, 0.0, 0.0};
    for (Reflex* reflex : *reflections) {
        if (!reflex)
            continue;
        ++count;
        double p[3], f[3];
        for (int i = 0; i < 3; ++i)
            p[i] = reflex->getCenter(i, centreCode) - origin[i];
        BasicMath::MatrixVectorProduct(inverse, p, f);
        int n[3];
        double nd[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = BasicMath::round(f[i]);
            nd[i] = n[i];
        }
        double latticePoint[3], delta[3], deviation[3];
        BasicMath::MatrixVectorProduct(B, nd, latticePoint);
        for (int i = 0; i < 3; ++i) {
            delta[i] = p[i] - latticePoint[i];
            deviation[i] = std::fabs(delta[i]);
        }
        const double distance = BasicMath::Norm(delta);
        S2 += BasicMath::Dot(delta, delta);
        S1 += distance;
        for (int i = 0; i < 3; ++i) {
            const double e = folded(deviation[i], edge[i]);
            componentSum2[i] += e * e;
            componentSum1[i] += e;
        }

        bool close = true;
        for (int i = 0; i < 3; ++i)
            close = close && std::fabs(f[i] - nd[i]) <= tolerance;
        double given[3];
        BasicMath::MatrixVectorProduct(toGiven, nd, given);
        int hkl[3];
        for (int i = 0; i < 3; ++i) {
            hkl[i] = BasicMath::round(given[i]);
            close = close && std::fabs(given[i] - hkl[i]) <= kIntegralTolerance;
        }
        std::vector<double>** lists = close ? indexedLists : rejectedLists;
        if (close) {
            reflex->setHKL(hkl[0], hkl[1], hkl[2]);
            if (reflex->isIndexedReflection())
                ++indexed;
            else
                ++directBeam;
        }
        lists[0]->push_back(distance);
        for (int i = 0; i < 3; ++i)
            lists[i + 1]->push_back(deviation[i]);
    }

    std::string summary = " - " + numberToString(indexed) + " of " + numberToString(count - directBeam) +
                          " reflections could be indicated.\n";
    if (directBeam > 0)
        summary += " - The direct beam (" + numberToString(directBeam) + (directBeam == 1 ? " peak" : " peaks") +
                   " at 0 0 0) is no reflection and is not counted.\n";
    if (count > 0) {
        // Percent of the largest mean offset a reflection can have from its nearest lattice point.
        const double N = static_cast<double>(count);
        auto figure = [N](double sum, double scale) { return (1.0 - sum / (N * scale)) * 100.0; };
        const double figures[8] = {
            figure(S2, (D / 2) * (D / 2)),
            figure(componentSum2[0], (edge[0] / 2) * (edge[0] / 2)),
            figure(componentSum2[1], (edge[1] / 2) * (edge[1] / 2)),
            figure(componentSum2[2], (edge[2] / 2) * (edge[2] / 2)),
            figure(S1, D / 2),
            figure(componentSum1[0], edge[0] / 2),
            figure(componentSum1[1], edge[1] / 2),
            figure(componentSum1[2], edge[2] / 2),
        };
        const char* names[8] = {"Delta_Z = ",  "Delta_h = ",  "Delta_k = ",  "Delta_l = ",
                                "Delta_Z2 = ", "Delta_h2 = ", "Delta_k2 = ", "Delta_l2 = "};
        for (int i = 0; i < 8; ++i)
            summary += std::string(" - ") + names[i] + numberToString(figures[i]) + "\n";
    }
    logMessage(summary, KRV::Normal);

    if (seconds)
        *seconds = static_cast<double>(wallClockSeconds() - start);
    logMessage("<< IndicateWithHKL::indicate", KRV::Debug, KRV::MethodControl);
    return 0;
}

bool IndicateWithHKL::generateEvaluationPlot(ReflexVector* reflections, std::string* scriptToDraw)
{
    if (!reflections)
        return false;
    // Classes 1 to 6 by voxel count, class 7 (index 6) all reflections.
    const int upperBounds[5] = {5, 10, 20, 40, 80};
    long long total[7] = {};
    long long indexed[7] = {};
    for (Reflex* reflex : *reflections) {
        if (!reflex)
            break;
        const int voxels = reflex->getNumberOfVoxels();
        const bool isIndexed = reflex->isIndicated();
        ++total[6];
        indexed[6] += isIndexed ? 1 : 0;
        if (voxels >= 1) {
            int sizeClass = 5;
            while (sizeClass > 0 && voxels <= upperBounds[sizeClass - 1])
                --sizeClass;
            ++total[sizeClass];
            indexed[sizeClass] += isIndexed ? 1 : 0;
        }
    }

    std::string data = "0 0 0 0\n";
    std::string counts = "set x2tics (";
    for (int k = 1; k <= 7; ++k) {
        const long long p = percentOf(indexed[k - 1], total[k - 1]);
        data += numberToString(k - 0.5) + " ";
        if (p < 60)
            data += numberToString(p) + " 0 0\n";
        else if (p < 80)
            data += "0 " + numberToString(p) + " 0\n";
        else
            data += "0 0 " + numberToString(p) + "\n";
        counts += quoted(numberToString(indexed[k - 1]) + "/" + numberToString(total[k - 1])) + " " +
                  numberToString(k) + (k < 7 ? " -1," : " -1)");
    }

    const std::string script =
        "set output \"indicateEvaluation.png\"\n"
        "set grid\n"
        "set xlabel \"Volume of reflections\"\n"
        "set ylabel \"Percent\"\n"
        "set yrange [0:100]\n"
        "set nokey\n"
        "set boxwidth 0.33\n"
        "set style fill solid border -1\n"
        "set style histogram rowstacked title offset character 0, 0, 0\n"
        "set style data histograms\n"
        "set x2tics nomirror rotate by 45 scale 0\n"
        "unset xtics\n"
        "set xtics (\"1-5\" 1 -1, \"6-10\" 2 -1, \"11-20\" 3 -1, \"21-40\" 4 -1, \"41-80\" 5 -1, \">80\" 6 -1, "
        "\"All\" 7 -1)\n" +
        counts +
        "\n"
        "set terminal png font arial 11 size 500,330\n"
        "set title \"Indexed\"\n"
        "plot \"indicateEvaluation.dat\" using 2 ti col lc rgbcolor \"red\", '' using 3 ti col lc rgbcolor "
        "\"yellow\", '' using 4 ti col lc rgbcolor \"green\"\n";
    return writeAndDraw("indicateEvaluation", data, script, scriptToDraw);
}

namespace {

// The displacement histogram shared by the hkl plot and the three component plots.
bool writeDisplacementPlot(const std::string& stem, const std::string& title, int reflectionCount, int binCount,
                           const std::vector<double>* indexedValues, const std::vector<double>* rejectedValues,
                           std::string* scriptToDraw)
{
    const int bins = std::clamp(binCount, 0, 15);
    std::vector<long long> indexedBins(bins, 0), rejectedBins(bins, 0);
    auto fill = [bins](const std::vector<double>* values, std::vector<long long>& histogram) {
        if (!values)
            return;
        // Compared as doubles before the conversion, so that NaN and huge values are simply not counted.
        for (double v : *values) {
            if (v >= 0.0 && v < bins)
                ++histogram[static_cast<int>(v)];
        }
    };
    fill(indexedValues, indexedBins);
    fill(rejectedValues, rejectedBins);

    // The key reads the column titles as written: in gnuplot's enhanced text an underscore would
    // lower the next letter as a subscript. gnuplot 5.4 ignores "noenhanced" after the short
    // "ti col" and still draws "indicated,eflections"; it keeps it after a column named by number.
    std::string data = "0 indicated_reflections not_indicated_reflections\n";
    for (int i = 0; i < bins; ++i) {
        data += numberToString(i + 0.5) + " " + numberToString(percentOf(indexedBins[i], reflectionCount)) + " " +
                numberToString(percentOf(rejectedBins[i], reflectionCount)) + "\n";
    }

    std::string tics = "set xtics (";
    for (int i = 0; i <= bins; ++i)
        tics += quoted(numberToString(i)) + " " + numberToString(i - 0.5) + (i < bins ? ", " : ")");

    const std::string script = "set output " + quoted(stem + ".png") +
                               "\n"
                               "set grid\n"
                               "set xlabel \"Displacement (pixel)\"\n"
                               "set ylabel \"Indicated reflections (%)\"\n"
                               "set boxwidth 0.5\n"
                               "set style fill solid border -1\n"
                               "set style histogram rowstacked title offset character 0, 0, 0\n"
                               "set style data histograms\n"
                               "set xrange [-0.5:" +
                               numberToString(bins - 0.5) +
                               "]\n"
                               "set yrange [0:100]\n"
                               "unset xtics\n" +
                               tics +
                               "\n"
                               "set terminal png font arial 11 size 500,330\n"
                               "set title " +
                               quoted(title) + "\nplot " + quoted(stem + ".dat") +
                               " using 2 title columnheader(2) noenhanced lc rgbcolor \"green\", '' using 3 title "
                               "columnheader(3) noenhanced lc rgbcolor \"red\"\n";
    return writeAndDraw(stem, data, script, scriptToDraw);
}

}  // namespace

bool IndicateWithHKL::generateHKLplot(UnitCell* /*cell*/, double /*tolerance*/, int reflectionCount, int binCount,
                                      std::vector<double>* indexedValues, std::vector<double>* rejectedValues,
                                      std::string* scriptToDraw)
{
    return writeDisplacementPlot("hklPlot", "hkl displacement plot", reflectionCount, binCount, indexedValues,
                                 rejectedValues, scriptToDraw);
}

bool IndicateWithHKL::generatePlotOfOne(UnitCell* /*cell*/, int index, double /*tolerance*/, int reflectionCount,
                                        int binCount, std::vector<double>* indexedValues,
                                        std::vector<double>* rejectedValues, std::string* scriptToDraw)
{
    if (index < 1 || index > 3)
        return false;
    const std::string letter(1, "hkl"[index - 1]);
    return writeDisplacementPlot(letter + "Plot", letter + " displacement plot", reflectionCount, binCount,
                                 indexedValues, rejectedValues, scriptToDraw);
}
