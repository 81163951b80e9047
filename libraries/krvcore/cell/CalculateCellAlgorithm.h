// The cell determination in six steps: from a reflection list to three refined reciprocal cell vectors.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class DiffVector;
class DiffVector3D;
class KRVLogger;
class Parameter;
class ReflexVector;
class TyxMRCData;
class UnitCell;

// Every step works only on its arguments and returns its run time in whole seconds of wall-clock
// time. -1.0 from steps one and three, null from step two and zero vectors after step four mean
// that the step found nothing. All vectors are reciprocal-space vectors in pixels; the caller owns
// every object passed in and every object a step creates for it.
class KRV_EXPORT CalculateCellAlgorithm : public TyxProgressObservable {
public:
    CalculateCellAlgorithm();
    ~CalculateCellAlgorithm();
    CalculateCellAlgorithm(const CalculateCellAlgorithm&) = delete;
    CalculateCellAlgorithm& operator=(const CalculateCellAlgorithm&) = delete;

    // Removes reflections near the zero beam and beyond the resolution limit, as the Parameter's
    // flags ask, around the data set's centre (its halved dimensions). The data set is needed only
    // when a flag is set.
    double StepOne_CutOfZeroBeam(ReflexVector* reflexes, TyxMRCData* data, Parameter* param);
    // The difference vectors from the Parameter's minimum length up to longestDiffVectorFormed,
    // binned into cubes of 3 pixels over a box that encloses them and the origin. Null when there
    // is none. Given the volume the reflections were found in, those at the edge of its tilt range
    // or beyond it take no part (CalculateDiffVectors::wellInside); they stay in the list. Steps two and three report their
    // progress from inside their loops (setSteps with kProgressSteps, then rising steps); the
    // results do not depend on it.
    CubicGrid<ClusterPoint<double>>* StepTwo_CalcDiffVectors(Parameter* param, ReflexVector* reflexes,
                                                             double* seconds, const TyxMRCData* volume = nullptr);
    // DBSCAN over the grid into the caller's lists; -1.0 when no cluster was found. With the half
    // space, clusters that are mirror images of each other are joined (one lattice vector split by
    // the half-space plane), so that the lists hold one cluster per lattice vector. Then only what
    // lies within the Parameter's maximum length stays in the lists: the clusters whose centres
    // lie within it (a centre beyond it by no more than its own uncertainty still lies at it), each
    // whole, and the noise points shorter than it. The grid's points of a cluster taken out are
    // labelled noise.
    double StepThree_Clustering(Parameter* param, CubicGrid<ClusterPoint<double>>* grid,
                                std::vector<Cluster<Point<double>>*>* clusters,
                                std::vector<ClusterPoint<double>*>* noise);
    // Three linearly independent cluster centres into a, b, c; zero vectors when there are none.
    // The cell is not read.
    double StepFour_FindLinearIndependentVectors(Parameter* param, UnitCell* cell,
                                                 std::vector<Cluster<Point<double>>*>* clusters,
                                                 ClusterPoint<double>* a, ClusterPoint<double>* b,
                                                 ClusterPoint<double>* c);
    // The selection again, over the combinations i a + j b + k c with i, j, k from 0 to the
    // Parameter's grid size: short vectors of the same lattice.
    double StepFive_CalculateNiggliCell(Parameter* param, ClusterPoint<double>* a, ClusterPoint<double>* b,
                                        ClusterPoint<double>* c, ClusterPoint<double>* outA,
                                        ClusterPoint<double>* outB, ClusterPoint<double>* outC);
    // Each vector refined against the cluster centres along its direction; one that cannot be
    // refined keeps its value.
    double StepSix_Refinement(std::vector<Cluster<Point<double>>*>* clusters, ClusterPoint<double>* a,
                              ClusterPoint<double>* b, ClusterPoint<double>* c);
    // The same, over the clusters that the Parameter's length window left whole: a cluster whose
    // centre lies within the clustering radius of the minimum length lost the points below it, so
    // its centre is pulled outwards and would lengthen the vector refined with it; one whose centre
    // lies beyond the maximum length may have lost its outer points (step three leaves none such).
    // Those are left out, each with a Debug line. Without a Parameter every cluster takes part. A
    // vector the window leaves fewer than two of its clusters keeps its value with one Normal line
    // saying so (one line for the step when the window leaves no cluster at all): the window is a
    // setting, not a fault, so neither case is an error.
    double StepSix_Refinement(Parameter* param, std::vector<Cluster<Point<double>>*>* clusters,
                              ClusterPoint<double>* a, ClusterPoint<double>* b, ClusterPoint<double>* c);
    // Steps four and five in one, over picked points, with the built-in default settings.
    void calculateNiggliCell2(std::vector<ClusterPoint<double>*>* points, ClusterPoint<double>* a,
                              ClusterPoint<double>* b, ClusterPoint<double>* c);

    // The longest difference vector step two forms: the maximum length, the longest a cell vector
    // may be, plus the clustering radius, so that the cluster of a lattice vector at the maximum
    // length is whole and its centre where the vector is.
    static double longestDiffVectorFormed(const Parameter& param);

    static constexpr int kProgressSteps = 1000;

private:
    // Announces kProgressSteps steps and returns the work report that moves through them, each
    // step reported once; empty without an observer.
    TyxWorkDone announceProgress();
    void clusterRefinement(std::vector<Cluster<Point<double>>*>* clusters, double fraction);
    // DBSCAN with the radius and minimum points, again with twice the minimum points while a
    // cluster spreads wider than the radius (clusters of neighbouring lattice vectors ran together).
    // Progress (which may be empty) rises through all the runs.
    void clusterApart(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                      std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise,
                      const TyxWorkDone& progress);
    // Joins every pair of clusters whose centres are mirror images within radius (the half space
    // split one lattice vector between them): the smaller is mirrored into the larger and
    // deleted, its grid points take the larger's label.
    void joinOppositeClusters(std::vector<Cluster<Point<double>>*>* clusters,
                              CubicGrid<ClusterPoint<double>>* grid, double radius);
    // Takes out of the lists the clusters whose centres lie beyond the maximum length and the noise
    // points not shorter than it, and labels the grid's points of those clusters noise.
    void keepWithinTheMaximumLength(double maxLength, std::vector<Cluster<Point<double>>*>* clusters,
                                    std::vector<ClusterPoint<double>*>* noise,
                                    CubicGrid<ClusterPoint<double>>* grid);
    // The selection of three vectors shared by steps four and five, right-handed in the frame of the
    // vectors given. False, a, b and c untouched, when it finds none.
    bool findLinearIndependentDiffVectors(std::vector<DiffVector*>* vectors, Parameter* param, DiffVector3D* a,
                                          DiffVector3D* b, DiffVector3D* c);
    std::vector<DiffVector*>* calcLattice(DiffVector3D* a, DiffVector3D* b, DiffVector3D* c, int nA, int nB,
                                          int nC);
    void calculateNiggliCell(DiffVector3D* a, DiffVector3D* b, DiffVector3D* c, Parameter* param,
                             DiffVector3D* outA, DiffVector3D* outB, DiffVector3D* outC);
    // The clusters of the list whose centres lie neither within the clustering radius of the
    // minimum length nor beyond the maximum length, in list order (not owned).
    std::vector<Cluster<Point<double>>*> clustersInsideTheLengthWindow(Parameter* param,
                                                                       std::vector<Cluster<Point<double>>*>* clusters);
    // Step six over the clusters given; beforeTheWindow (with param) is the list the length window
    // was taken from, null when no window was applied.
    double refinementStep(Parameter* param, std::vector<Cluster<Point<double>>*>* clusters,
                          std::vector<Cluster<Point<double>>*>* beforeTheWindow, ClusterPoint<double>* a,
                          ClusterPoint<double>* b, ClusterPoint<double>* c);
    // The centres of gravity, in list order, of the clusters whose direction from the origin lies
    // within the refinement cone of the direction; when the cone of the opposite direction holds
    // more of them, those, each taken as its opposite.
    static std::vector<Point<double>> centresInCone(std::vector<Cluster<Point<double>>*>* clusters,
                                                    Point<double>* direction);
    void refineCellNew(std::vector<Cluster<Point<double>>*>* clusters, Point<double>* a, Point<double>* b,
                       Point<double>* c, Point<double>* refinedA, Point<double>* refinedB,
                       Point<double>* refinedC);
    void refineDirectionNew(std::vector<Cluster<Point<double>>*>* clusters, Point<double>* direction,
                            Point<double>* refined);

    // Members that no step calls, kept for the developers' experiments
    // (CalculateCellAlgorithmExperiments.cpp).
    void clusteringStep(CubicGrid<ClusterPoint<double>>* grid, Parameter* param, bool recursive,
                        std::vector<Cluster<Point<double>>*>* clusters, std::vector<ClusterPoint<double>*>* noise);
    // DBSCAN unless recursive; the recursive form does nothing.
    void clusteringWithDBSCAN(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts, bool recursive,
                              std::vector<Cluster<Point<double>>*>* clusters,
                              std::vector<ClusterPoint<double>*>* noise);
    void rekursivClusteringWithDBSCAN(CubicGrid<ClusterPoint<double>>* grid, double eps, int minPts,
                                      std::vector<Cluster<Point<double>>*>* clusters,
                                      std::vector<ClusterPoint<double>*>* noise);
    void basisExtraction(ReflexVector* reflexes);
    double maximum(double a, double b);
    // Drops the count * fraction points farthest from the centre of a cluster of 5 points or more.
    void refineCluster(Cluster<Point<double>>* cluster, double fraction);
    void postprocessingDDSCclustering(std::vector<Cluster<Point<double>>*>* clusters);
    // Moves the points of every later cluster of another id into cluster, then deletes those clusters.
    bool checkNeighbourhoodOfCluster(Cluster<Point<double>>* cluster, std::vector<Cluster<Point<double>>*>* clusters,
                                     int index);
    // Sum of the distances of the cluster's points from the line through the centre of a along the
    // centre of b.
    double getDistOfLine(Cluster<Point<double>>* cluster, Cluster<Point<double>>* a, Cluster<Point<double>>* b);
    void refineCell(std::vector<Cluster<Point<double>>*>* clusters, DiffVector3D* a, DiffVector3D* b,
                    DiffVector3D* c);
    // A new vector: the mean over the multiples m = 1..100 of the differences near m * base, each
    // mean divided by m. Without any such difference, a copy of the base; null for which outside 1..3.
    DiffVector3D* refineBaseVector(std::vector<DiffVector*>* vectors, DiffVector3D* a, DiffVector3D* b,
                                   DiffVector3D* c, int which, double tolerance);
    void findBasis(std::vector<std::pair<double, Point<double>*>>* candidates, std::vector<Point<double>*>* points,
                   Point<double>* a, Point<double>* b, Point<double>* c, double delta, double hmax);
    // 1.0 for coefficients that are whole numbers within delta and no larger than hmax.
    double q(const double* h, double delta, double hmax);
    bool testCellDetectionWithReflections(ReflexVector* reflexes, const double* direction, std::string fileName);
    // Line diagnostics: RANSAC fits through the first two clusters of at least minSize points.
    void projectAllClusterToLinesAndWriteFiles(std::vector<Cluster<Point<double>>*>* clusters, int minSize);
    void testRANSAC(Cluster<Point<double>>* cluster);
    // The line through the two sub-clusters (DBSCAN, eps 2, 25 points) that the cluster's points
    // lie closest to; point (0, 0, 0) and direction (1, 1, 1) when there are fewer than two.
    void fitLineForCluster(Cluster<Point<double>>* cluster, Point<double>* point, Point<double>* direction);
    void projectClusterToLine(Cluster<Point<double>>* cluster);

    KRVLogger* logger;

    friend class CalculateCellAlgorithmExperiments;
};
