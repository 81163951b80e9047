/*
 * Sorts points into equal cubes so that a neighbourhood query looks at a few cubes instead of the
 * whole list. Each constructor sizes the grid, then lays the points out so that a cube is just a
 * range of consecutive list positions; points in no cube follow after the last range. The list
 * owns its points one by one, or merely refers into a single block that holds them all, and an
 * empty block is the sign for the first case. Queries compute cube indices with the same formula
 * as the layout, so the two must change together.
 */
#include "krvcore/cell/CubicGrid.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <string>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/ClusterPointDDSC.h"
#include "krvcore/cell/SquaredDistance.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;
// The cube count is an int; a grid needing more cubes is refused.
constexpr long long kMaxCubes = 2147483647LL;

void logTrace(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::ObjectControl);
}

// Cube coordinate of x along one dimension, in double so that no conversion overflows:
// ceil(x / edge) - 1, or 0 when that is negative. NaN stays NaN.
double cubeCoordinate(double x, int edge)
{
    // Cube c takes the values above c * edge up to and including (c + 1) * edge. With edge 8, x =
    // 8 gives 0 and x = 8.5 gives ceil(1.06) - 1 = 1; x = -3 is raised to 0.
    const double q = std::ceil(x / edge);
    if (std::isnan(q))
        return q;
    return q <= 0.0 ? 0.0 : q - 1.0;
}

// Points between two reports of progress: a millisecond of layout, a few on a busy machine.
constexpr std::uint64_t kPointsPerReport = std::uint64_t(1) << 13;

}  // namespace

template <typename T>
CubicGrid<T>::CubicGrid(std::vector<T*>* given, const double* minC, const double* maxC, int edge)
{
    logTrace(">> constructor CubicGrid");
    init(given, minC, maxC, edge);
    print();
    logTrace("<< constructor CubicGrid");
}

template <typename T>
CubicGrid<T>::CubicGrid(std::vector<T*>* given, int edge)
{
    logTrace(">> first constructor CubicGrid");
    std::vector<double> lo, hi;
    const T* first = nullptr;
    if (given)
        for (const T* p : *given)
            if (p && !first)
                first = p;
    if (first) {
        const int dim = first->getDimension();
        // Starts beyond the usual coordinates, so the first point replaces both bounds. A NaN
        // coordinate fails both comparisons below and leaves the bounds alone.
        lo.assign(size_t(dim), kLargestDouble);
        hi.assign(size_t(dim), -kLargestDouble);
        for (const T* p : *given) {
            if (!p)
                continue;
            for (int i = 0; i < dim; ++i) {
                const double x = double(p->getData(i));
                if (x < lo[size_t(i)])
                    lo[size_t(i)] = x;
                if (x > hi[size_t(i)])
                    hi[size_t(i)] = x;
            }
        }
    }
    // Without a point both vectors are empty, but init then stops at its empty input and does not
    // read the corners.
    init(given, lo.data(), hi.data(), edge);
    print();
    logTrace("<< first constructor CubicGrid");
}

template <typename T>
CubicGrid<T>::~CubicGrid()
{
    logTrace(">> destructor CubicGrid");
    // Points in the block are destroyed together with it; deleting them singly would free memory
    // that was not allocated singly.
    if (block.empty())
        for (T* p : points)
            delete p;
    points.clear();
    logTrace("<< destructor CubicGrid");
}

template <typename T>
bool CubicGrid<T>::initCubes(int pointDimension, const double* minC, const double* maxC, int edge)
{
    // An edge below 1 is replaced by 8, which also keeps the divisions by it valid.
    edgeLength = edge < 1 ? 8 : edge;
    numberOfPoints = 0;
    numberOfPointsInCubes = 0;
    numberOfCubes = 0;
    dimension = 0;
    if (!minC || !maxC)
        return false;
    dimension = pointDimension;

    minCorner.assign(minC, minC + dimension);
    maxCorner.assign(maxC, maxC + dimension);
    cubesPerDimension.assign(size_t(dimension), 0);
    long long cubeCount = dimension > 0 ? 1 : 0;
    for (int i = 0; i < dimension; ++i) {
        // An extent from 0 to 20 with edge 8 gives ceil(2.5) = 3 cubes.
        const double along = std::ceil((maxCorner[size_t(i)] - minCorner[size_t(i)]) / edgeLength);
        // NaN, zero or negative extents give no cubes along that dimension.
        if (!(along > 0.0)) {
            // Once 0, the product stays 0 and the grid has no cubes; the remaining dimensions
            // still get their own counts.
            cubeCount = 0;
            continue;
        }
        // Checked in double before anything is converted or multiplied. With 2000 cubes along each
        // of three dimensions, the first two give 4000000, and the third would give 8000000000,
        // which is refused. The test of along by itself keeps the int conversion in range even
        // when cubeCount is already 0.
        if (along > double(kMaxCubes) || (cubeCount > 0 && double(cubeCount) * along > double(kMaxCubes))) {
            const std::string text = "CubicGrid: the corners and the edge length " + numberToString(edgeLength) +
                                     " need more than " + numberToString(kMaxCubes) +
                                     " cubes; use a larger edge length.";
            KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information);
            throw std::bad_alloc();
        }
        cubesPerDimension[size_t(i)] = int(along);
        cubeCount *= (long long)along;
    }
    numberOfCubes = int(cubeCount);
    return true;
}

// A counting sort in two passes: the first finds and counts the points of each cube, the second
// hands each point k its list position through make(slot, k). Points in cubes 1, 0, 1 and none
// give cube 0 the range [0, 0] and cube 1 the range [1, 2], and take the slots 1, 0, 2 and 3.
// Within a cube the given order is kept.
template <typename T>
template <typename Coordinate, typename Make>
void CubicGrid<T>::layOut(std::size_t n, Coordinate coordinate, Make make, const TyxWorkDone& progress)
{
    try {
        cubes.assign(size_t(numberOfCubes), Cube());
        std::vector<int> inCube(n);
        std::vector<int> count(size_t(numberOfCubes), 0);
        std::vector<double> xyz(static_cast<size_t>(dimension));
        for (size_t k = 0; k < n; ++k) {
            // The total is 2 * n because both passes report, the second continuing from n.
            tyxReportEvery(progress, k, 2 * n, kPointsPerReport);
            for (int i = 0; i < dimension; ++i)
                xyz[size_t(i)] = double(coordinate(k, i));
            inCube[k] = getCubeIndexOf(xyz.data());
            if (inCube[k] >= 0)
                ++count[size_t(inCube[k])];
        }

        // Cubes take consecutive ranges of the list in index order.
        int position = 0;
        for (int c = 0; c < numberOfCubes; ++c) {
            const int m = count[size_t(c)];
            if (m > 0) {
                // Cubes without points keep the default range from -1 to -2, by which
                // visitNeighborhood recognises them.
                cubes[size_t(c)] = Cube(position, position + m - 1, edgeLength);
                count[size_t(c)] = position;  // from here on: the next free position
                position += m;
            }
        }
        numberOfPointsInCubes = position;
        int outside = position;

        // Null until made, so the cleanup after a failed allocation can delete the whole list,
        // whichever slots were filled.
        points.assign(n, nullptr);
        for (size_t k = 0; k < n; ++k) {
            tyxReportEvery(progress, n + k, 2 * n, kPointsPerReport);
            int slot;
            if (inCube[k] < 0) {
                std::cout << "== -1" << std::endl;
                slot = outside++;
            } else {
                slot = count[size_t(inCube[k])]++;
            }
            make(slot, k);
        }
        numberOfPoints = int(points.size());
    } catch (const std::bad_alloc&) {
        // The exception leaves the constructor, so the destructor will not run and the points have
        // to be released here.
        if (block.empty())
            for (T* p : points)
                delete p;
        points.clear();
        block.clear();
        cubes.clear();
        numberOfPoints = 0;
        numberOfPointsInCubes = 0;
        numberOfCubes = 0;
        KRVLogger::getInstance()->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
}

template <typename T>
void CubicGrid<T>::init(std::vector<T*>* given, const double* minC, const double* maxC, int edge)
{
    // Null entries carry no point and are left out.
    std::vector<const T*> input;
    if (given)
        for (const T* p : *given)
            if (p)
                input.push_back(p);
    // Empty input skips initCubes altogether, which is why the edge length is set again in this
    // branch. Dimension 0 then makes neighbourhood queries return nothing.
    if (input.empty() || !initCubes(input[0]->getDimension(), minC, maxC, edge)) {
        edgeLength = edge < 1 ? 8 : edge;
        dimension = 0;
        print();
        return;
    }
    std::vector<typename T::ValueType> values(static_cast<size_t>(dimension));
    layOut(
        input.size(), [&](size_t k, int i) { return input[k]->getData(i); },
        [&](int slot, size_t k) {
            for (int i = 0; i < dimension; ++i)
                values[size_t(i)] = input[k]->getData(i);
            // The grid holds its own copies, labelled -1 for unclassified; labels set on them
            // later do not reach the given points.
            points[size_t(slot)] = new T(values.data(), static_cast<unsigned char>(dimension), -1);
        });
    print();
}

template <typename T>
CubicGrid<T>::CubicGrid(const std::vector<std::array<double, 3>>& given, const double* minC, const double* maxC,
                        int edge, const TyxWorkDone& progress)
{
    logTrace(">> constructor CubicGrid");
    if (given.empty() || !initCubes(3, minC, maxC, edge)) {
        edgeLength = edge < 1 ? 8 : edge;
        dimension = 0;
    } else {
        // The slots first, then the block in slot order: no point moves once made.
        // The layout takes about two thirds of the time, making the block the rest.
        std::vector<size_t> atSlot(given.size());
        // This pass only records which point belongs in which slot; the entries of points stay
        // null until the block is filled.
        layOut(
            given.size(), [&](size_t k, int i) { return given[k][size_t(i)]; },
            [&](int slot, size_t k) { atSlot[size_t(slot)] = k; }, tyxWorkShare(progress, 0.0, 2.0 / 3.0));
        const TyxWorkDone making = tyxWorkShare(progress, 2.0 / 3.0, 1.0);
        try {
            // The list keeps addresses of block elements, so the block must not reallocate while
            // it grows. Filling it in slot order also puts the points of one cube next to each
            // other in memory.
            block.reserve(given.size());
            for (size_t slot = 0; slot < given.size(); ++slot) {
                tyxReportEvery(making, slot, given.size(), kPointsPerReport);
                block.emplace_back(given[atSlot[slot]].data(), static_cast<unsigned char>(3), short(-1));
                points[slot] = &block.back();
            }
        } catch (const std::bad_alloc&) {
            // These pointers refer into the block, so they are dropped without being deleted.
            points.clear();
            block.clear();
            cubes.clear();
            numberOfPoints = numberOfPointsInCubes = numberOfCubes = 0;
            KRVLogger::getInstance()->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
            throw;
        }
    }
    // Completion is reported for an empty grid too.
    if (progress)
        progress(1, 1);
    print();
    print();
    logTrace("<< constructor CubicGrid");
}

template <typename T>
int CubicGrid<T>::getCubeIndex(const T* point) const
{
    if (!point)
        return -1;
    std::vector<double> xyz(static_cast<size_t>(dimension));
    for (int i = 0; i < dimension; ++i)
        xyz[size_t(i)] = double(point->getData(i));
    return getCubeIndexOf(xyz.data());
}

template <typename T>
int CubicGrid<T>::getCubeIndexOf(const double* xyz) const
{
    if (numberOfCubes == 0)
        return -1;
    // The first dimension runs fastest: in a grid of 3 x 4 x 2 cubes, the coordinates (2, 1, 1)
    // give 2 + 1 * 3 + 1 * 12 = 17.
    long long index = 0;
    long long stride = 1;
    for (int i = 0; i < dimension; ++i) {
        const double c = cubeCoordinate(xyz[i], edgeLength);
        // NaN needs its own test, as it would pass the comparison and then be converted to an
        // integer. Only the upper side can put a point outside, because negative coordinates were
        // raised to 0.
        if (std::isnan(c) || c >= cubesPerDimension[size_t(i)])
            return -1;
        index += (long long)c * stride;
        stride *= cubesPerDimension[size_t(i)];
    }
    return int(index);
}

template <typename T>
double CubicGrid<T>::getCubeCoordinate(double x) const
{
    return cubeCoordinate(x, edgeLength);
}

template <typename T>
int CubicGrid<T>::getCubesPerDimension(int i) const
{
    if (i < 0 || i >= dimension)
        return 0;
    return cubesPerDimension[size_t(i)];
}

template <typename T>
const Cube* CubicGrid<T>::getCube(int index) const
{
    if (index < 0 || index >= numberOfCubes)
        return nullptr;
    return &cubes[size_t(index)];
}

template <typename T>
T* CubicGrid<T>::getPoint(int i) const
{
    // Positions from numberOfPointsInCubes onwards hold the points that lie in no cube; they can
    // be fetched here but neighbourhood queries do not reach them.
    if (i < 0 || i >= numberOfPoints)
        return nullptr;
    return points[size_t(i)];
}

// Calls visit for each grid point near the query, cube by cube and therefore not in order of
// distance. Both public neighbourhood queries go through it, so the list and the count agree.
template <typename T>
template <typename Visit>
void CubicGrid<T>::visitNeighborhood(const T* point, double eps, Visit visit) const
{
    // Distances are never negative, so eps <= 0 (or NaN) finds nothing.
    if (!point || !(eps > 0.0) || (dimension != 2 && dimension != 3) || numberOfCubes == 0)
        return;
    // The radius in whole cubes, rounded up so that none within reach is missed: eps 10 with edge
    // 8 gives 2, hence at most 5 cubes along each dimension.
    const double r = std::ceil(eps / edgeLength);

    // The window of cubes within r of the query's cube, clipped to the grid. The query's
    // cube is taken from its own coordinates, so a query outside the grid still finds the
    // grid points near it.
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};
    for (int i = 0; i < dimension; ++i) {
        const double c = cubeCoordinate(double(point->getData(i)), edgeLength);
        if (std::isnan(c))
            return;
        // Clipped while still in double; a huge eps or a far query could not be converted to int
        // before that.
        const double first = std::max(0.0, c - r);
        const double last = std::min(double(cubesPerDimension[size_t(i)] - 1), c + r);
        // The query lies more than r cubes beyond the upper end of the grid.
        if (first > last)
            return;
        lo[i] = int(first);
        hi[i] = int(last);
    }

    const int w0 = cubesPerDimension[0];
    const int w1 = cubesPerDimension[1];
    // distTo's answer without its call and square root; distTo calls points of another
    // dimension than the query's 0.0 apart.
    const double limit = squaredRadiusLimit(eps);
    const bool sameDimension = point->getDimension() == dimension;
    const double q[3] = {double(point->getData(0)), double(point->getData(1)), double(point->getData(2))};
    auto visitCube = [&](long long index) {
        const Cube& cube = cubes[size_t(index)];
        if (cube.getStartIdx() < 0)
            return;
        for (int k = cube.getStartIdx(); k <= cube.getEndIdx(); ++k) {
            T* candidate = points[size_t(k)];
            // For a query of another dimension the distance counts as 0.0, which is below the
            // positive eps, so each point in the window is visited untested.
            if (sameDimension) {
                const double c[3] = {double(candidate->getData(0)), double(candidate->getData(1)),
                                     double(candidate->getData(2))};
                // Negated so that a NaN distance is rejected as well.
                if (!(squaredDistance3(c, q) < limit))
                    continue;
            }
            visit(candidate);
        }
    };
    if (dimension == 3) {
        // The index is the one getCubeIndexOf builds, with its strides w0 and w0 * w1 factored
        // out.
        for (int x = lo[0]; x <= hi[0]; ++x)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int z = lo[2]; z <= hi[2]; ++z)
                    visitCube(x + (long long)w0 * (y + (long long)w1 * z));
    } else {
        for (int x = lo[0]; x <= hi[0]; ++x)
            for (int y = lo[1]; y <= hi[1]; ++y)
                visitCube(x + (long long)w0 * y);
    }
}

template <typename T>
void CubicGrid<T>::getNeighborhood(T* point, double eps, std::vector<T*>* result) const
{
    if (!result)
        return;
    // Cleared before the query, so an invalid point or eps leaves an empty list and not the
    // previous result. The pointers put in still belong to the grid.
    result->clear();
    visitNeighborhood(point, eps, [result](T* p) { result->push_back(p); });
}

template <typename T>
int CubicGrid<T>::getSizeOfNeighborhood(T* point, double eps) const
{
    int count = 0;
    // A query that is itself a grid point inside a cube is counted too, being at distance 0 from
    // itself.
    visitNeighborhood(point, eps, [&count](T*) { ++count; });
    return count;
}

// Returns the distance to the k-th nearest point, measured against the whole list, including
// points in no cube. A grid point used as the query is its own nearest, so k = 1 gives 0.0 for it.
// The same 0.0 is returned when there are fewer than k points.
template <typename T>
double CubicGrid<T>::getSizeOfKNN(T* point, int k) const
{
    if (!point || k < 1 || numberOfPoints < k)
        return 0.0;
    std::vector<double> distances;
    distances.reserve(points.size());
    const int dim = point->getDimension();
    for (const T* p : points) {
        double sum = 0.0;
        for (int i = 0; i < dim; ++i) {
            const double d = double(point->getData(i)) - double(p->getData(i));
            sum += d * d;
        }
        distances.push_back(std::sqrt(sum));
    }
    // Puts the k-th smallest distance at position k - 1 without sorting the rest: 5, 0, 2 with k =
    // 2 gives 2.
    std::nth_element(distances.begin(), distances.begin() + (k - 1), distances.end());
    return distances[size_t(k - 1)];
}

template <typename T>
void CubicGrid<T>::print() const
{
    const std::string dashes(30, '-');
    std::string text = dashes + "\n";
    text += "CubicGrid\n";
    text += dashes + "\n";
    text += "Dimension: " + numberToString(dimension) + "\n";
    text += "Anzahl an Wuerfel: " + numberToString(numberOfCubes) + "\n";
    text += "Kantenlaenge: " + numberToString(edgeLength) + "\n";
    text += "Anzahl an Punkten: " + numberToString(numberOfPoints) + "\n";
    text += dashes + "\n";
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::Information);
}

// A further point type needs its own line here, a ValueType and a constructor from coordinates,
// dimension and id.
template class CubicGrid<ClusterPoint<double>>;
template class CubicGrid<ClusterPointDDSC<double>>;
