// Cubic binning of a point list so that the points within a radius are found by visiting a few cubes.
#pragma once

#include <array>
#include <vector>

#include "krvcore/cell/Cube.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

// T is ClusterPoint<double> or ClusterPointDDSC<double>. The grid holds its own copies of
// the given points (cluster id -1), ordered cube by cube, and each cube the range of that
// order it holds. Cubes count from the origin: along dimension i a coordinate x lies in
// cube ceil(x / edge) - 1, or 0 when that is negative, so the grid covers its points when
// the minimum corner is at or below 0 and the maximum corner at or above 0.
// Points that fall into no cube follow the cubes' points at the end of the list, in the
// order given, with their own coordinates; no neighbourhood query finds them.
template <typename T>
class KRV_EXPORT CubicGrid {
public:
    CubicGrid(std::vector<T*>* points, const double* minCorner, const double* maxCorner, int edgeLength);
    // The corners are the per-dimension minima and maxima of the points.
    CubicGrid(std::vector<T*>* points, int edgeLength);
    // Three-dimensional points from their coordinates, laid out as the first constructor lays out
    // points with these coordinates in this order; the grid's points then lie in one block.
    // progress hears how far the layout is (a million points take a noticeable while).
    CubicGrid(const std::vector<std::array<double, 3>>& coordinates, const double* minCorner,
              const double* maxCorner, int edgeLength, const TyxWorkDone& progress = TyxWorkDone());
    ~CubicGrid();
    CubicGrid(const CubicGrid&) = delete;
    CubicGrid& operator=(const CubicGrid&) = delete;

    // The grid's own list; ownership stays with the grid.
    std::vector<T*>* getPoints() { return &points; }
    int getNumberOfPoints() const { return numberOfPoints; }
    // The points that lie in a cube: the first ones of the list; the rest no query finds.
    int getNumberOfPointsInCubes() const { return numberOfPointsInCubes; }
    // Point i of the grid's order, null out of range.
    T* getPoint(int i) const;
    int getDimension() const { return dimension; }
    int getNumberOfCubes() const { return numberOfCubes; }
    int getEdgeLength() const { return edgeLength; }
    int getCubesPerDimension(int i) const;
    // Cube coordinate of x along any dimension, as the binning and getNeighborhood take it;
    // NaN for NaN, and at or beyond getCubesPerDimension for a point outside the grid.
    double getCubeCoordinate(double x) const;
    const Cube* getCube(int index) const;

    // Empties result, then appends the grid's points at a distance below eps from point,
    // cube by cube (dimension 0 outermost). Only grids of dimension 2 and 3 find anything.
    void getNeighborhood(T* point, double eps, std::vector<T*>* result) const;
    int getSizeOfNeighborhood(T* point, double eps) const;
    // Distance to the k-th nearest point of the list (k from 1); 0.0 for k < 1 or fewer points.
    double getSizeOfKNN(T* point, int k) const;
    void print() const;

private:
    void init(std::vector<T*>* given, const double* minCorner, const double* maxCorner, int edge);
    // The corners, the edge and the cubes per dimension; false when there is nothing to lay out.
    bool initCubes(int pointDimension, const double* minCorner, const double* maxCorner, int edge);
    // Points 0 .. n-1 into the cubes, coordinate(k, i) giving coordinate i of point k; each
    // point is made by make(slot, k) once its place in the list is known. progress hears of the
    // two passes over the points.
    template <typename Coordinate, typename Make>
    void layOut(std::size_t n, Coordinate coordinate, Make make, const TyxWorkDone& progress = TyxWorkDone());
    int getCubeIndex(const T* point) const;
    int getCubeIndexOf(const double* coordinates) const;
    // Visits every grid point within eps of point, in neighbourhood order.
    template <typename Visit>
    void visitNeighborhood(const T* point, double eps, Visit visit) const;

    std::vector<T*> points;
    // The points themselves when the grid was built from coordinates; then points only point into it.
    std::vector<T> block;
    std::vector<Cube> cubes;
    std::vector<int> cubesPerDimension;
    std::vector<double> minCorner;
    std::vector<double> maxCorner;
    int numberOfCubes = 0;
    int numberOfPoints = 0;
    int numberOfPointsInCubes = 0;
    int dimension = 0;
    int edgeLength = 8;
};
