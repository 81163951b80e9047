// Text files that document a cell determination: the evaluation report and "x y z" point lists.
#pragma once

#include <string>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class DiffVector3D;
class KRVLogger;
class Parameter;
class ReflexVector;
class UnitCell;

// All file names are relative: the files land in the working directory. A point-list line is the
// coordinates 0, 1, 2 narrowed to float with six significant digits ("x y z"), a missing
// coordinate written as 0. Every writer returns false, and logs why, when its file could not be
// opened or written; a previous file of that name is then left as it was.
class KRV_EXPORT CalculateCellIOstuff : public TyxProgressObservable {
public:
    CalculateCellIOstuff();
    ~CalculateCellIOstuff();
    CalculateCellIOstuff(const CalculateCellIOstuff&) = delete;
    CalculateCellIOstuff& operator=(const CalculateCellIOstuff&) = delete;

    static bool writeDiffData(Cluster<Point<double>>* cluster, std::string fileName);
    // To "Cluster" + id + ".dat".
    static bool writeCluster(Cluster<Point<double>>* cluster);
    // Every cluster of more than minSize points; prints how many were written.
    static bool writeAllCluster(std::vector<Cluster<Point<double>>*>* clusters, int minSize);
    static bool writeDiffData(std::vector<DiffVector3D*>* vectors, std::string fileName);
    // To "DiffVector.dat".
    static bool writeDiffData(std::vector<DiffVector3D*>* vectors);
    static bool writeDiffData(std::vector<Point<double>*>* points, std::string fileName);
    static bool writeDiffData(std::vector<Point<double>*>* points);
    // Every point of every cluster (no noise) to "DiffVectorWithoutNoise.dat".
    static bool writeDiffDataWithoutNoise(std::vector<Cluster<Point<double>>*>* clusters);

    // The German evaluation report of one run of the six steps, named from the settings
    // ("auswertung_..." + ".txt"). a1, b1, c1 are step four's vectors, cell holds step five's
    // cell, a2, b2, c2 step six's vectors, times the six step times. removedReflexes is the
    // number of reflections that step one took out (the reflection list is the one after it).
    static bool printLogFile(Parameter* param, CubicGrid<ClusterPoint<double>>* grid, ReflexVector* reflexes,
                             UnitCell* cell, std::vector<Cluster<Point<double>>*>* clusters,
                             ClusterPoint<double>* a1, ClusterPoint<double>* b1, ClusterPoint<double>* c1,
                             ClusterPoint<double>* a2, ClusterPoint<double>* b2, ClusterPoint<double>* c2,
                             double* const times, long long removedReflexes = 0);
    // The report's file name for these settings.
    static std::string logFileName(Parameter* param);

    // Prints every line of "test.txt" in the working directory on standard output; a missing file
    // or a line longer than a text line may be is logged as an Error.
    void readDiffVectorsFromFile();

private:
    KRVLogger* logger;
};
