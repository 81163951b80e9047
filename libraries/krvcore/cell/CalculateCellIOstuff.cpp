/*
 * Turns the results of a cell determination into text: plain coordinate lists and one long report
 * in German. The list writers bring their input down to a range of elements plus a function that
 * fetches coordinate i, and writePointList does the rest. Each output file goes through the same
 * sequence: construct the TyxAtomicFile, stop if reportUnopened returns true, write to its stream,
 * then let finish commit it. The writers are static and reach the logger through logError, while
 * readDiffVectorsFromFile only echoes a text file to standard output.
 */
#include "krvcore/cell/CalculateCellIOstuff.h"

#include <cstdint>
#include <fstream>
#include <iostream>

#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TextLineReader.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

// Fetches the logger on each call, because the static writers have no object and so cannot use the
// logger member.
void logError(const std::string& text)
{
    KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
}

// The sense is inverted: true means the file is not open, the reason has been logged and the
// caller must return without writing.
bool reportUnopened(const TyxAtomicFile& file, const std::string& fileName)
{
    if (file.isOpen())
        return false;
    logError("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason() + "\n");
    return true;
}

// Puts the file in place; a save that fails leaves a previous file of that name as it was.
bool finish(TyxAtomicFile& file, const std::string& fileName)
{
    if (file.commit())
        return true;
    logError("ERROR: Error while writing file " + fileName + ": " + file.failureReason() + "\n");
    return false;
}

// One "x y z" line per element; coordinate(element, i) gives coordinate i.
template <typename List, typename Coordinate>
bool writePointList(const List& list, const std::string& fileName, Coordinate coordinate)
{
    TyxAtomicFile file(fileName);
    if (reportUnopened(file, fileName))
        return false;
    std::ostream& out = file.stream();
    for (const auto& element : list) {
        // All three input types come down to double or float here, so the narrowing in this one
        // place keeps their files in the same format.
        out << numberToString<float>(static_cast<float>(coordinate(element, 0))) << ' '
            << numberToString<float>(static_cast<float>(coordinate(element, 1))) << ' '
            << numberToString<float>(static_cast<float>(coordinate(element, 2))) << '\n';
    }
    // Errors that the stream met during the loop are not looked at there; the result of the commit
    // decides what the caller returns.
    return finish(file, fileName);
}

// The first three coordinates of a point, 0 for those it lacks.
void coordinatesOf(const Point<double>* p, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = p->getData(i);
}

}  // namespace

CalculateCellIOstuff::CalculateCellIOstuff() : logger(KRVLogger::getInstance())
{
    logger->log(">> constructor CalculateCellIOstuff", KRV::Debug, KRV::ObjectControl);
    logger->log("<< constructor CalculateCellIOstuff", KRV::Debug, KRV::ObjectControl);
}

CalculateCellIOstuff::~CalculateCellIOstuff()
{
    logger->log(">> destructor CalculateCellIOstuff", KRV::Debug, KRV::ObjectControl);
    logger->log("<< destructor CalculateCellIOstuff", KRV::Debug, KRV::ObjectControl);
}

bool CalculateCellIOstuff::writeDiffData(Cluster<Point<double>>* cluster, std::string fileName)
{
    if (!cluster) {
        logError("ERROR: no cluster to write to " + fileName + "\n");
        return false;
    }
    // A cluster gives its points by index only, so their pointers are collected into a range that
    // writePointList can loop over. The cluster keeps the points; an empty one gives a file
    // without lines.
    std::vector<const Point<double>*> points;
    for (int i = 0; i < cluster->getNumberOfPoints(); ++i)
        points.push_back(cluster->getPointAt(i));
    return writePointList(points, fileName, [](const Point<double>* p, int i) { return p->getData(i); });
}

bool CalculateCellIOstuff::writeCluster(Cluster<Point<double>>* cluster)
{
    if (!cluster) {
        logError("ERROR: no cluster to write\n");
        return false;
    }
    // The ID alone tells the files apart, so clusters written to the same directory need different
    // IDs, or a later one replaces an earlier one.
    return writeDiffData(cluster, "Cluster" + numberToString(cluster->getClusterID()) + ".dat");
}

bool CalculateCellIOstuff::writeAllCluster(std::vector<Cluster<Point<double>>*>* clusters, int minSize)
{
    bool written = true;
    int count = 0;
    if (clusters) {
        for (Cluster<Point<double>>* cluster : *clusters) {
            // The limit is exclusive: with minSize 10 a cluster of 10 points is left out and one
            // of 11 is written. Null entries are passed over.
            if (cluster && cluster->getNumberOfPoints() > minSize) {
                // The call stands left of && so that it runs even after an earlier failure.
                // Swapped, the first file that fails would keep all later clusters from being
                // written.
                written = writeCluster(cluster) && written;
                ++count;
            }
        }
    }
    std::cout << "Es wurden insgesamt " << count << " Cluster in Files geschrieben. " << std::endl;
    return written;
}

bool CalculateCellIOstuff::writeDiffData(std::vector<DiffVector3D*>* vectors, std::string fileName)
{
    if (!vectors) {
        logError("ERROR: no difference vectors to write to " + fileName + "\n");
        return false;
    }
    // The elements are dereferenced without a check, so the list itself may be empty but must not
    // hold null pointers.
    return writePointList(*vectors, fileName, [](const DiffVector3D* v, int i) { return v->getValue(i); });
}

bool CalculateCellIOstuff::writeDiffData(std::vector<DiffVector3D*>* vectors)
{
    return writeDiffData(vectors, "DiffVector.dat");
}

bool CalculateCellIOstuff::writeDiffData(std::vector<Point<double>*>* points, std::string fileName)
{
    if (!points) {
        logError("ERROR: no points to write to " + fileName + "\n");
        return false;
    }
    return writePointList(*points, fileName, [](const Point<double>* p, int i) { return p->getData(i); });
}

bool CalculateCellIOstuff::writeDiffData(std::vector<Point<double>*>* points)
{
    // The same default name as for the DiffVector3D list, so in one directory the later of the two
    // calls replaces the file of the earlier one.
    return writeDiffData(points, "DiffVector.dat");
}

bool CalculateCellIOstuff::writeDiffDataWithoutNoise(std::vector<Cluster<Point<double>>*>* clusters)
{
    std::vector<DiffVector3D> values;
    if (clusters) {
        for (Cluster<Point<double>>* cluster : *clusters) {
            // The test of cluster in the loop condition skips a null entry without ending the
            // outer loop.
            for (int i = 0; cluster && i < cluster->getNumberOfPoints(); ++i) {
                const Point<double>* p = cluster->getPointAt(i);
                values.emplace_back(p->getData(0), p->getData(1), p->getData(2));
            }
        }
    }
    // The addresses are taken only now that values is complete: emplace_back may move the elements
    // to new memory, which would leave earlier pointers dangling. Both vectors live until the
    // write below has returned.
    std::vector<DiffVector3D*> vectors;
    for (DiffVector3D& v : values)
        vectors.push_back(&v);
    return writeDiffData(&vectors, "DiffVectorWithoutNoise.dat");
}

// Runs with equal settings get the same name, so a new report replaces the old one. The cut and
// DBSCAN parts appear only when those steps are switched on. Settings not listed here, such as the
// choice of reflection centre, leave the name unchanged, and two runs that differ only in them
// share a file.
std::string CalculateCellIOstuff::logFileName(Parameter* param)
{
    std::string name = "auswertung_thres" + numberToString<double>(param->getThreshold()) + "_minV" +
                       numberToString<int>(param->getMinCountOfVoxel());
    if (param->getCutOffZeroBeam())
        name += "_cut" + numberToString<double>(param->getMinDistToZeroBeam());
    name += "_MinL" + numberToString<double>(param->getMinLength()) + "_MaxL" +
            numberToString<double>(param->getMaxLength());
    if (param->useDBSCAN())
        name += "_dbscan" + numberToString<double>(param->getDBSCANEps()) + "_" +
                numberToString<int>(param->getDBSCANMinPts());
    name += "_WiA" + numberToString<double>(param->getAngleA()) + "_WiB" +
            numberToString<double>(param->getAngleB()) + "_Grid" +
            numberToString<int>(param->getGridSizeNiggliCell()) + ".txt";
    return name;
}

bool CalculateCellIOstuff::printLogFile(Parameter* param, CubicGrid<ClusterPoint<double>>* grid,
                                        ReflexVector* reflexes, UnitCell* cell,
                                        std::vector<Cluster<Point<double>>*>* clusters, ClusterPoint<double>* a1,
                                        ClusterPoint<double>* b1, ClusterPoint<double>* c1,
                                        ClusterPoint<double>* a2, ClusterPoint<double>* b2,
                                        ClusterPoint<double>* c2, double* const times, long long removedReflexes)
{
    // Checked before the file is opened, so an incomplete call leaves no trace on disk. The array
    // behind times cannot be checked for length; it must hold six values.
    if (!param || !grid || !reflexes || !cell || !clusters || !a1 || !b1 || !c1 || !a2 || !b2 || !c2 || !times) {
        logError("ERROR: the evaluation report needs every result of the cell determination; nothing written\n");
        return false;
    }
    const std::string name = logFileName(param);
    std::cout << "Auswertung in die Datei " << name << " schreiben." << std::endl;

    // 64 bits: n (n - 1) / 2 leaves 32 bits from about 65536 reflections on.
    const std::int64_t n = static_cast<std::int64_t>(reflexes->size());
    // Four reflections give 4 * 3 / 2 = 6 pairs, and none or one gives 0. The count of rejected
    // vectors below is pairs - kept, so it relies on the grid holding at most one vector per pair,
    // as the half-space mode of CalculateDiffVectors makes them.
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t kept = grid->getNumberOfPoints();

    double cellVectors[3][3];
    cell->getBase(cellVectors[0], cellVectors[1], cellVectors[2]);
    // Wrapped as points so that vectorLines can print step five's cell in the same form as the
    // vectors of steps four and six.
    ClusterPoint<double> cellA(cellVectors[0], 3), cellB(cellVectors[1], 3), cellC(cellVectors[2], 3);

    TyxAtomicFile file(name);
    if (reportUnopened(file, name))
        return false;
    std::ostream& out = file.stream();

    // Prints three vectors with their lengths, then the angle of each pair. It captures the stream
    // by reference, so it must not outlive file.
    const auto vectorLines = [&out](ClusterPoint<double>* a, ClusterPoint<double>* b, ClusterPoint<double>* c) {
        const char* names[3] = {"   a = (", "   b = (", "   c = ("};
        ClusterPoint<double>* points[3] = {a, b, c};
        for (int v = 0; v < 3; ++v) {
            out << names[v] << points[v]->getData(0) << ", " << points[v]->getData(1) << ", "
                << points[v]->getData(2) << ") mit Laenge " << points[v]->getLength() << "\n";
        }
        double x[3][3];
        for (int v = 0; v < 3; ++v)
            coordinatesOf(points[v], x[v]);
        // Index pairs into x, in the same order as pairNames; the two arrays have to be changed
        // together or the angles get wrong labels.
        const int pairsOf[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        const char* pairNames[3] = {"a und b", "a und c", "b und c"};
        for (int p = 0; p < 3; ++p) {
            const double angle = BasicMath::CalcAngleBetweenAandB(x[pairsOf[p][0]], x[pairsOf[p][1]]);
            // The angle is printed in radians and then in degrees: a right angle reads as about
            // 1.57 oder 90.
            out << " - Winkel zwischen " << pairNames[p] << ": " << angle << " oder "
                << BasicMath::ConvertAngleFromRadianToDegree(angle) << "\n";
        }
    };
    const auto timeLine = [&out](double seconds) { out << " - Benoetigte Zeit: " << seconds << " Sekunden.\n"; };

    out << "Zellbestimmung:\n\n";
    out << "0. Ausgangslage:\n";
    out << " - Min. Voxel pro Reflex: " << param->getMinCountOfVoxel() << "\n";
    out << " - Threshold: " << param->getThreshold() << "\n";
    out << " - " << n << " Reflexe gefunden.\n\n";

    out << "1. Mitte herausschneiden:\n";
    if (param->getCutOffZeroBeam()) {
        out << " - Mitte herausschneiden eingeschaltet.\n";
        out << " - Min. Dist zur Mitte: " << param->getMinDistToZeroBeam() << "\n";
        out << " - Es wurden " << removedReflexes << " Reflexe entfernt.\n";
        // Step one's time is printed only when the step is switched on, but it always enters the
        // total at the end.
        timeLine(times[0]);
    } else {
        out << " - Mitte herausschneiden ausgeschaltet.\n";
    }
    out << "\n";

    out << "2. Differenzvektorberechnung:\n";
    out << " - Minimale Laenge: " << param->getMinLength() << "\n";
    out << " - Maximale Laenge: " << param->getMaxLength() << "\n";
    out << " - Insgesamt wurden " << pairs << " Differenzvektoren berechnet,\n";
    out << "   davon wurden " << pairs - kept << " zu kurz, zu lange \n";
    out << "   Differenzvektoren aussortiert.\n";
    out << "   Uebrig bleiben " << kept << " Differenzvektoren.\n";
    timeLine(times[1]);
    out << "\n";

    if (param->useDBSCAN()) {
        out << "3. DBSCAN Clustering:\n";
        out << " - Epsilon: " << param->getDBSCANEps() << "\n";
        out << " - Min. Punkte: " << param->getDBSCANMinPts() << "\n";
    }
    // From here on the output does not depend on the DBSCAN switch: the time and the cluster
    // centres are printed for either setting.
    timeLine(times[2]);
    out << " - Es wurden folgende " << clusters->size() << " Clutermittelpunkte gefunden:\n";
    for (Cluster<Point<double>>* cluster : *clusters) {
        if (!cluster)
            continue;
        out << "    (" << cluster->getCenterOfGrafity(0) << ", " << cluster->getCenterOfGrafity(1) << ", "
            << cluster->getCenterOfGrafity(2) << ")\n";
    }
    out << "\n";

    out << "4. Drei linear unabhaengige Vektoren bestimmen:\n";
    out << " - Winkel A: " << param->getAngleA() << "\n";
    out << " - Winkel B: " << param->getAngleB() << "\n";
    out << " - Folgende drei linear unabhaengige Clustermittelpunkte gefunden: \n";
    vectorLines(a1, b1, c1);
    timeLine(times[3]);
    out << "\n";

    out << "5. Nigglizelle bestimmen:\n";
    out << " - Gittergroesse: " << param->getGridSizeNiggliCell() << "\n";
    out << " - Folgende Nigglizelle gefunden: \n";
    vectorLines(&cellA, &cellB, &cellC);
    timeLine(times[4]);
    out << "\n";

    out << "6. Zellverfeinerung:\n";
    out << " - Folgende Zelle gefunden: \n";
    vectorLines(a2, b2, c2);
    timeLine(times[5]);
    out << "\n\n";

    double total = 0.0;
    // Adds all six entries, including that of a step one that was switched off, so the caller must
    // set unused times to 0.
    for (int i = 0; i < 6; ++i)
        total += times[i];
    out << "Gesamtzeit: " << total << " Sekunden.\n";

    // The success message has to wait for the commit, since a failure to write may only show at
    // this point.
    if (!finish(file, name))
        return false;
    std::cout << "Schreiben fertig." << std::endl;
    return true;
}

void CalculateCellIOstuff::readDiffVectorsFromFile()
{
    const std::string fileName = "test.txt";
    // Binary mode hands the reader the bytes as they are, without the line-end translation that
    // text mode does on Windows.
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        logError("ERROR: Error while opening file " + fileName + ": the point list does not exist or cannot be read\n");
        return;
    }
    TextLineReader lines(in);
    std::string line;
    TextLineReader::Status status;
    // The brackets make blanks at either end of a line visible. The status has to outlive the
    // loop, because it tells afterwards why the reading ended.
    while ((status = lines.next(line)) == TextLineReader::Line)
        std::cout << "hier kommt eine zeile: [" << line << "] " << std::endl;
    // Any other status ends the reading without a message; the lines before an overlong one have
    // already been printed.
    if (status == TextLineReader::TooLong)
        logError("ERROR: Error while reading in the file " + fileName + ", line " + std::to_string(lines.number()) +
                 ": " + TextLineReader::tooLongText() + "\n");
}
