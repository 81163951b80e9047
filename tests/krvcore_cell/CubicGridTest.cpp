/*
 * Checks a grid that sorts points into cubes and answers radius and k-nearest queries, along with
 * the index range of a single cube and the squared radius limit used for comparing distances. The
 * tests collect points in a GridInput, which keeps ownership, pass its raw pointers to a CubicGrid
 * and compare the answers with a brute-force search. The grid works on its own copies, so expected
 * neighbourhoods are gathered from the grid's list, not from the input. The helper cubeOf states
 * the expected cube rule, and bruteNeighbourhood uses it to predict the order of the results as
 * well as their content.
 */
#include "krvcore/cell/CubicGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <tuple>
#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/ClusterPointDDSC.h"
#include "krvcore/cell/SquaredDistance.h"
#include "support/LogRecorder.h"
#include "support/ProgressRecorder.h"

namespace {

using CP = ClusterPoint<double>;

// Owns the test points and offers them as the raw pointer list the grid constructor takes. The
// points live on the heap, so the pointers in raw stay valid when the vectors grow or the whole
// struct is moved out of a function.
template <typename T = CP>
struct GridInput {
    // The dimension is the number of coordinates and is passed as an unsigned char, so it must
    // stay below 256. The default id 5 differs from the -1 that the grid gives its copies, which
    // lets a test tell the two apart.
    void add(std::vector<double> v, short id = 5)
    {
        owned.emplace_back(new T(v.data(), static_cast<unsigned char>(v.size()), id));
        raw.push_back(owned.back().get());
    }
    std::vector<std::unique_ptr<T>> owned;
    std::vector<T*> raw;
};

// Cube coordinate along one axis, counted from the origin.
int cubeOf(double x, int edge)
{
    // A cube includes its upper face but not its lower one: with edge 3, x = 3.0 gives ceil(1) - 1
    // = 0 and x = 3.1 gives 2 - 1 = 1. Zero and negative coordinates fall into cube 0 however far
    // out they lie, so that cube is wider than the others.
    const double q = std::ceil(x / edge);
    return q <= 0 ? 0 : int(q) - 1;
}

// The dimension is taken from a, so b needs at least as many coordinates. Swapping the arguments
// gives the identical value, since each difference is squared.
double distance(const CP* a, const CP* b)
{
    double s = 0.0;
    for (int i = 0; i < a->getDimension(); ++i)
        s += (a->getData(i) - b->getData(i)) * (a->getData(i) - b->getData(i));
    return std::sqrt(s);
}

// The grid's points within eps of q in neighbourhood order: cube coordinates with
// dimension 0 outermost, then list order; by brute force over the whole list.
std::vector<CP*> bruteNeighbourhood(CubicGrid<CP>& grid, const CP* q, double eps, int edge)
{
    std::vector<std::tuple<int, int, int, int>> keys;
    const int dim = grid.getDimension();
    for (int k = 0; k < grid.getNumberOfPoints(); ++k) {
        const CP* p = grid.getPoint(k);
        // The key puts dimension 0 first, whereas the grid's list runs fastest along dimension 0,
        // so sorting really reorders points. The list position k comes last and settles the order
        // within one cube. Points need at least two dimensions here.
        if (distance(p, q) < eps)
            keys.emplace_back(cubeOf(p->getData(0), edge), cubeOf(p->getData(1), edge),
                              dim > 2 ? cubeOf(p->getData(2), edge) : 0, k);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<CP*> out;
    for (const auto& key : keys)
        out.push_back(grid.getPoint(std::get<3>(key)));
    return out;
}

// The fixed seed makes a failing case repeatable.
GridInput<> randomGridInput(int n, int dim, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    GridInput<> in;
    for (int k = 0; k < n; ++k) {
        std::vector<double> v(static_cast<size_t>(dim));
        for (double& x : v)
            x = u(rng);
        in.add(v);
    }
    return in;
}

}  // namespace

TEST(Cube, ConstructorAndSettersKeepTheirRules)
{
    // Expected values after construction. The pair (-1, -2) is kept as the mark of an empty range,
    // since -2 - (-1) + 1 = 0 points. Other negative indices become 0, so (-3, -1) turns into the
    // one-point range (0, 0). An end below a start that is not negative is kept, and edges below 1
    // become 1.
    struct Case { int start, end, edge; int expStart, expEnd, expEdge; };
    const Case cases[] = {
        {-1, -2, 1, -1, -2, 1},
        {5, 3, 0, 5, 3, 1},
        {-4, 7, 2, 0, 7, 2},
        {-3, -1, 4, 0, 0, 4},
        {2, 9, -6, 2, 9, 1},
    };
    for (const Case& c : cases) {
        Cube cube(c.start, c.end, c.edge);
        EXPECT_EQ(cube.getStartIdx(), c.expStart);
        EXPECT_EQ(cube.getEndIdx(), c.expEnd);
        EXPECT_EQ(cube.getEdgeLength(), c.expEdge);
        EXPECT_EQ(cube.getNumberOfPoints(), c.expEnd - c.expStart + 1);
    }
    Cube cube;
    EXPECT_EQ(cube.getNumberOfPoints(), 0);
    // The setters treat negative values differently from the constructor: they fall back to the
    // empty marks -1 and -2 instead of 0.
    cube.setStartIdx(-3);
    cube.setEndIdx(-3);
    cube.setEdgeLength(0);
    EXPECT_EQ(cube.getStartIdx(), -1);
    EXPECT_EQ(cube.getEndIdx(), -2);
    EXPECT_EQ(cube.getEdgeLength(), 1);
    cube.setStartIdx(4);
    cube.setEndIdx(6);
    cube.setEdgeLength(3);
    EXPECT_EQ(cube.getNumberOfPoints(), 3);
    EXPECT_EQ(cube.getEdgeLength(), 3);

    testing::internal::CaptureStdout();
    cube.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Indexbereich = [4, 6] - Kantenlaenge = 3\n");
}

TEST(CubicGrid, CubesCountFromTheOrigin)
{
    GridInput<> in;
    in.add({-9.5, -0.1, 0.0});
    in.add({0.5, 3.0, 3.1});
    in.add({10.0, -10.0, 6.0});
    const double lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    // The recorder has to exist before the grid is built, because the expected lines are logged
    // during construction.
    LogRecorder log;
    CubicGrid<CP> grid(&in.raw, lo, hi, 3);
    EXPECT_EQ(grid.getCubesPerDimension(0), 7);
    EXPECT_EQ(grid.getNumberOfCubes(), 343);
    EXPECT_EQ(grid.getEdgeLength(), 3);
    EXPECT_EQ(grid.getNumberOfPoints(), 3);
    EXPECT_TRUE(log.contains("Anzahl an Wuerfel: 343\n", KRV::Debug));
    EXPECT_TRUE(log.contains("------------------------------\nCubicGrid\n", KRV::Debug));

    // Cube indices x + 7 (y + 7 z): (0,0,0) -> 0; (0,0,1) -> 49; (3,0,1) -> 52.
    ASSERT_NE(grid.getCube(0), nullptr);
    EXPECT_EQ(grid.getCube(0)->getNumberOfPoints(), 1);
    EXPECT_EQ(grid.getCube(49)->getNumberOfPoints(), 1);
    EXPECT_EQ(grid.getCube(52)->getNumberOfPoints(), 1);
    EXPECT_EQ(grid.getCube(1)->getNumberOfPoints(), 0);
    EXPECT_EQ(grid.getCube(1)->getStartIdx(), -1);
    // With 343 cubes the last valid index is 342; one past it yields a null pointer.
    EXPECT_EQ(grid.getCube(343), nullptr);
    // The list follows the cube order; copies carry id -1.
    EXPECT_EQ(grid.getPoint(0)->getData(0), -9.5);
    EXPECT_EQ(grid.getPoint(1)->getData(0), 0.5);
    EXPECT_EQ(grid.getPoint(2)->getData(0), 10.0);
    EXPECT_EQ(grid.getPoint(0)->getClusterID(), -1);
    // The reset id belongs to the copies only; the input point keeps its own id and is a different
    // object.
    EXPECT_EQ(in.raw[0]->getClusterID(), 5);
    EXPECT_NE(grid.getPoint(0), in.raw[0]);
    EXPECT_EQ(grid.getPoint(3), nullptr);
    EXPECT_EQ(grid.getPoint(-1), nullptr);
    EXPECT_EQ(grid.getPoints()->size(), 3u);
}

TEST(CubicGrid, ListOrderIsCubeByCubeThenInputOrder)
{
    GridInput<> in = randomGridInput(500, 3, -20.0, 20.0, 77);
    const int edge = 3;
    CubicGrid<CP> grid(&in.raw, edge);
    int w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = grid.getCubesPerDimension(i);
    std::vector<std::pair<long long, int>> order;
    for (int k = 0; k < 500; ++k) {
        const CP* p = in.raw[size_t(k)];
        // The index is computed in long long so the products cannot overflow an int. Pairing it
        // with the input position k makes the sort keep input order inside a cube.
        const long long idx = cubeOf(p->getData(0), edge) +
                              (long long)w[0] * (cubeOf(p->getData(1), edge) + (long long)w[1] * cubeOf(p->getData(2), edge));
        order.emplace_back(idx, k);
    }
    std::sort(order.begin(), order.end());
    ASSERT_EQ(grid.getNumberOfPoints(), 500);
    for (int k = 0; k < 500; ++k)
        EXPECT_TRUE(grid.getPoint(k)->isEqual(in.raw[size_t(order[size_t(k)].second)])) << k;
}

TEST(CubicGrid, NeighbourhoodsEqualABruteForceCount)
{
    struct Case { int dim; int edge; double lo, hi; unsigned seed; };
    // In the third case all stored points share cube 0: the random ones are negative and the added
    // face point 5.0 still belongs to it. The other cases spread points over several cubes in two
    // or three dimensions.
    const Case cases[] = {
        {3, 3, -20.0, 15.0, 1}, {3, 2, -6.0, 6.0, 2}, {3, 5, -30.0, -1.0, 3},
        {2, 3, -20.0, 15.0, 4}, {2, 2, -5.0, 3.0, 5}, {2, 4, -12.0, 12.0, 6},
    };
    for (const Case& c : cases) {
        GridInput<> in = randomGridInput(400, c.dim, c.lo, c.hi, c.seed);
        // Points exactly on cube faces and at the origin.
        std::vector<double> onFace(size_t(c.dim), double(c.edge));
        in.add(onFace);
        in.add(std::vector<double>(size_t(c.dim), 0.0));
        in.add(std::vector<double>(size_t(c.dim), -double(c.edge)));
        CubicGrid<CP> grid(&in.raw, c.edge);
        // The query range is 3 wider on both sides than the random points, so some queries can lie
        // outside the grid.
        const GridInput<> queries = randomGridInput(40, c.dim, c.lo - 3.0, c.hi + 3.0, c.seed + 100);

        std::vector<const CP*> allQueries;
        for (const CP* q : queries.raw)
            allQueries.push_back(q);
        // Some of the grid's own points serve as queries too, which must then find themselves at
        // distance 0.
        for (int k = 0; k < grid.getNumberOfPoints(); k += 37)
            allQueries.push_back(grid.getPoint(k));

        const double e = c.edge;
        // The radii sit exactly on, one representable step below and one step above the edge
        // length, and around twice the edge, where a search that picks too few cubes would lose
        // points.
        for (double eps : {e, std::nextafter(e, 0.0), std::nextafter(e, 100.0), 0.5 * e, 2.0 * e, 2.0 * e + 0.01,
                           1.5, 7.3}) {
            for (const CP* q : allQueries) {
                CP* query = const_cast<CP*>(q);
                const std::vector<CP*> expected = bruteNeighbourhood(grid, q, eps, c.edge);
                std::vector<CP*> got;
                grid.getNeighborhood(query, eps, &got);
                // The vectors hold pointers, so this compares identity and order, not merely equal
                // coordinates.
                ASSERT_EQ(got, expected) << "dim " << c.dim << " edge " << c.edge << " eps " << eps;
                ASSERT_EQ(grid.getSizeOfNeighborhood(query, eps), int(expected.size()));
            }
        }
    }
}

TEST(CubicGrid, NarrowTwoDimensionalGridCountsEveryPointOnce)
{
    // Two cubes per row and a radius of two cubes: offsets that ran past a row would
    // reach the same cube twice.
    GridInput<> in;
    // x takes only the values -0.2, 0.1, 0.4 and 0.7, all in cube 0 of that dimension, while y
    // runs from -8.0 to 9.1 through many cubes. The radius 30 below therefore reaches the whole
    // set.
    for (int i = 0; i < 20; ++i)
        in.add({0.3 * (i % 4) - 0.2, 0.9 * i - 8.0});
    CubicGrid<CP> grid(&in.raw, 1);
    ASSERT_EQ(grid.getCubesPerDimension(0), 1);
    for (int k = 0; k < grid.getNumberOfPoints(); ++k) {
        CP* q = grid.getPoint(k);
        for (double eps : {1.0, 2.0, 4.5, 30.0}) {
            const std::vector<CP*> expected = bruteNeighbourhood(grid, q, eps, 1);
            std::vector<CP*> got;
            grid.getNeighborhood(q, eps, &got);
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(CubicGrid, NeighbourRadiusIsStrict)
{
    GridInput<> in;
    in.add({1.0, 1.0, 1.0});
    in.add({3.9, 1.0, 1.0});
    in.add({4.0, 1.0, 1.0});
    const double lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    CubicGrid<CP> grid(&in.raw, lo, hi, 3);
    CP* first = grid.getPoint(0);
    ASSERT_EQ(first->getData(0), 1.0);
    std::vector<CP*> n;
    grid.getNeighborhood(first, 3.0, &n);
    ASSERT_EQ(n.size(), 2u);  // itself and the point 2.9 away, not the one 3.0 away
    EXPECT_EQ(n[1]->getData(0), 3.9);
    // Because the comparison is strict, a radius of 0 excludes even the query point itself, while
    // 1e-9 is enough to include it. Negative radii and a null query count nothing.
    EXPECT_EQ(grid.getSizeOfNeighborhood(first, 0.0), 0);
    EXPECT_EQ(grid.getSizeOfNeighborhood(first, 1e-9), 1);
    EXPECT_EQ(grid.getSizeOfNeighborhood(first, -1.0), 0);
    EXPECT_EQ(grid.getSizeOfNeighborhood(nullptr, 3.0), 0);

    // The result vector is emptied first.
    n.assign(5, nullptr);
    grid.getNeighborhood(first, 0.5, &n);
    EXPECT_EQ(n.size(), 1u);
}

TEST(CubicGrid, KNearestNeighbourDistancesMatchASortedBruteForce)
{
    GridInput<> in = randomGridInput(300, 3, -15.0, 15.0, 9);
    CubicGrid<CP> grid(&in.raw, 3);
    const GridInput<> queries = randomGridInput(10, 3, -20.0, 20.0, 10);
    for (const CP* q : queries.raw) {
        std::vector<double> d;
        for (const CP* p : in.raw)
            d.push_back(distance(p, q));
        std::sort(d.begin(), d.end());
        // getSizeOfKNN returns a distance, not a count: the k-th smallest one, found at index k -
        // 1 of the sorted list. Asking for more neighbours than there are points, or for 0, gives
        // 0.0.
        for (int k : {1, 2, 7, 150, 300})
            EXPECT_EQ(grid.getSizeOfKNN(const_cast<CP*>(q), k), d[size_t(k - 1)]) << k;
        EXPECT_EQ(grid.getSizeOfKNN(const_cast<CP*>(q), 301), 0.0);
        EXPECT_EQ(grid.getSizeOfKNN(const_cast<CP*>(q), 0), 0.0);
    }
    // A stored point counts as its own nearest neighbour, hence 0.0 for k = 1.
    EXPECT_EQ(grid.getSizeOfKNN(grid.getPoint(4), 1), 0.0);

    GridInput<> five = randomGridInput(5, 3, -1.0, 1.0, 11);
    CubicGrid<CP> small(&five.raw, 3);
    EXPECT_EQ(small.getSizeOfKNN(small.getPoint(0), 6), 0.0);
    EXPECT_GT(small.getSizeOfKNN(small.getPoint(0), 5), 0.0);
}

TEST(CubicGrid, EdgeBelowOneBecomesEight)
{
    GridInput<> in = randomGridInput(10, 3, -20.0, 20.0, 12);
    CubicGrid<CP> grid(&in.raw, 0);
    // The grid replaces an unusable edge by 8, whereas a single Cube replaces it by 1.
    EXPECT_EQ(grid.getEdgeLength(), 8);
    CubicGrid<CP> negative(&in.raw, -3);
    EXPECT_EQ(negative.getEdgeLength(), 8);
}

TEST(CubicGrid, PointsOutsideTheGridKeepTheirCoordinatesAtTheEnd)
{
    // Seven cubes of edge 3 per dimension, counted from the origin, reach up to 21. x = 25 would
    // need cube 8 and y = 30 cube 9, so these two points get no cube.
    GridInput<> in;
    in.add({25.0, 1.0, 1.0});  // beyond the maximum corner
    in.add({1.0, 1.0, 1.0});
    in.add({2.0, 30.0, 1.0});  // beyond it in y only
    in.add({1.5, 1.0, 1.0});
    const double lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    KRVLogger::getInstance();  // its first construction writes to standard output too
    testing::internal::CaptureStdout();
    CubicGrid<CP> grid(&in.raw, lo, hi, 3);
    // One line is printed for each point that falls outside the cubes, two here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "== -1\n== -1\n");
    ASSERT_EQ(grid.getNumberOfPoints(), 4);
    EXPECT_EQ(grid.getNumberOfPointsInCubes(), 2);
    // Points in cubes come first, in cube order; the ones left over follow in input order.
    EXPECT_TRUE(grid.getPoint(0)->isEqual(in.raw[1]));
    EXPECT_TRUE(grid.getPoint(1)->isEqual(in.raw[3]));
    EXPECT_TRUE(grid.getPoint(2)->isEqual(in.raw[0]));
    EXPECT_TRUE(grid.getPoint(3)->isEqual(in.raw[2]));
    // Belonging to no cube, they are found by no neighbourhood query.
    EXPECT_EQ(grid.getSizeOfNeighborhood(grid.getPoint(2), 1.0), 0);
    // A query outside the grid still finds the grid points near it.
    const double near[3] = {11.5, 1.0, 1.0};
    CP outside(near, 3);
    GridInput<> edgePoint;
    edgePoint.add({9.5, 1.0, 1.0});
    CubicGrid<CP> withEdge(&edgePoint.raw, lo, hi, 3);
    // The query is 2.0 away from the stored point at x = 9.5, inside the radius 2.5.
    EXPECT_EQ(withEdge.getSizeOfNeighborhood(&outside, 2.5), 1);
    // k-nearest distances still see every point of the list.
    EXPECT_EQ(grid.getSizeOfKNN(grid.getPoint(0), 4), distance(in.raw[1], in.raw[2]));
}

TEST(CubicGrid, DegenerateInputs)
{
    std::vector<CP*> none;
    CubicGrid<CP> empty(&none, 3);
    EXPECT_EQ(empty.getNumberOfPoints(), 0);
    EXPECT_EQ(empty.getNumberOfCubes(), 0);
    const double q[3] = {0, 0, 0};
    CP query(q, 3);
    EXPECT_EQ(empty.getSizeOfNeighborhood(&query, 5.0), 0);
    EXPECT_EQ(empty.getSizeOfKNN(&query, 1), 0.0);
    CubicGrid<CP> fromNull(nullptr, 3);
    EXPECT_EQ(fromNull.getNumberOfPoints(), 0);

    // Four dimensions: no cube is examined.
    GridInput<> four;
    four.add({1, 1, 1, 1});
    four.add({1.5, 1, 1, 1});
    CubicGrid<CP> grid4(&four.raw, 3);
    EXPECT_EQ(grid4.getDimension(), 4);
    EXPECT_EQ(grid4.getSizeOfNeighborhood(grid4.getPoint(0), 5.0), 0);
    // The k-nearest search goes over the list instead of the cubes, so it still works in four
    // dimensions and finds the other point 0.5 away.
    EXPECT_GT(grid4.getSizeOfKNN(grid4.getPoint(0), 2), 0.0);

    // A NaN coordinate lands on no cube and finds nothing.
    GridInput<> withNaN;
    withNaN.add({1, 1, 1});
    withNaN.add({std::nan(""), 1, 1});
    withNaN.add({-1, 2, 2});
    testing::internal::CaptureStdout();
    CubicGrid<CP> nanGrid(&withNaN.raw, 3);
    // The text is dropped on purpose; the call is needed to end the capture.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nanGrid.getNumberOfPoints(), 3);
    // The point with the NaN was second in the input but stands last in the list, after the points
    // that have a cube. The finite point at index 0 finds itself and the other finite one.
    EXPECT_EQ(nanGrid.getSizeOfNeighborhood(nanGrid.getPoint(2), 10.0), 0);
    EXPECT_EQ(nanGrid.getSizeOfNeighborhood(nanGrid.getPoint(0), 10.0), 2);
}

TEST(CubicGrid, RefusesAGridOfMoreCubesThanAnIntHolds)
{
    GridInput<> in;
    // The span of 2e6 per axis with edge 1 asks for about 8e18 cubes, far above the int maximum of
    // 2147483647.
    in.add({-1e6, -1e6, -1e6});
    in.add({1e6, 1e6, 1e6});
    LogRecorder log;
    EXPECT_THROW(CubicGrid<CP>(&in.raw, 1), std::bad_alloc);
    EXPECT_TRUE(log.contains("use a larger edge length", KRV::Error));
}

TEST(CubicGrid, DDSCPointsBehaveAlike)
{
    GridInput<ClusterPointDDSC<double>> in;
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-9.0, 9.0);
    for (int k = 0; k < 200; ++k)
        in.add({u(rng), u(rng), u(rng)}, 3);
    CubicGrid<ClusterPointDDSC<double>> grid(&in.raw, 3);
    ASSERT_EQ(grid.getNumberOfPoints(), 200);
    // The copies start with an unset neighbourhood size of -1 and, as with plain points, a cluster
    // id of -1 instead of the given 3.
    EXPECT_EQ(grid.getPoint(0)->getSizeOfNeighbourhood(), -1);
    EXPECT_EQ(grid.getPoint(0)->getClusterID(), -1);
    for (int k = 0; k < 200; k += 13) {
        ClusterPointDDSC<double>* q = grid.getPoint(k);
        int expected = 0;
        for (const auto* p : in.raw)
            expected += p->distTo(q) < 3.0 ? 1 : 0;
        EXPECT_EQ(grid.getSizeOfNeighborhood(q, 3.0), expected);
        std::vector<ClusterPointDDSC<double>*> got;
        grid.getNeighborhood(q, 3.0, &got);
        EXPECT_EQ(int(got.size()), expected);
    }
}

TEST(SquaredDistance, LimitAnswersAsTheSquareRootDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> radii = {3.0, 1.5, 0.1, 1.0 / 3.0, 1e-160, 5e-324, 2.2250738585072014e-308, 1e154, 1.3407807929942596e154,
                                 2e154, std::numeric_limits<double>::max(), inf};
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-600, 600);
    // Exponents up to 600 either way push the squares past both ends of the double range, so
    // underflow to 0 and overflow to infinity are covered too.
    for (int i = 0; i < 2000; ++i)
        radii.push_back(std::ldexp(mantissa(rng), exponent(rng)));
    for (double eps : radii) {
        const double limit = squaredRadiusLimit(eps);
        // The limit is the first square whose root is not below eps ...
        EXPECT_FALSE(std::sqrt(limit) < eps) << eps;
        // A limit of 0 has no smaller square to test.
        if (limit > 0.0) {
            EXPECT_TRUE(std::sqrt(std::nextafter(limit, 0.0)) < eps) << eps;
        }
        // ... so squares around eps * eps get the square root's answer.
        double s = eps * eps;
        for (int k = 0; k < 6; ++k)
            s = std::nextafter(s, 0.0);
        // The loop visits twelve neighbouring doubles, from six steps below eps * eps to five
        // above. At 0 and at infinity nextafter stays put, so the walk remains valid there.
        for (int k = 0; k < 12; ++k, s = std::nextafter(s, inf))
            EXPECT_EQ(s < limit, std::sqrt(s) < eps) << eps << " " << s;
    }
    // For radii that are not positive, or NaN, the limit is 0, and no square lies below it, not
    // even that of a point with itself.
    for (double eps : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(squaredRadiusLimit(eps), 0.0);
        EXPECT_FALSE(0.0 < squaredRadiusLimit(eps));
    }
    EXPECT_FALSE(std::numeric_limits<double>::quiet_NaN() < squaredRadiusLimit(3.0));
}

TEST(CubicGrid, NeighboursWithinAFewRoundingStepsOfEpsAnswerAsDistTo)
{
    // Pairs whose distance lies within a few units of the last place of eps, in all three
    // directions at once, where a squared comparison without the exact limit would err.
    std::mt19937 rng(22);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 50; ++round) {
        const double eps = 0.5 + 5.0 * u(rng);
        GridInput<> in;
        in.add({1.0, 1.0, 1.0});
        std::vector<double> dir = {u(rng), u(rng), u(rng)};
        const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int k = -8; k <= 8; ++k) {
            // The step is 2^-51, about 4.4e-16, so the 17 points straddle eps by at most some
            // 3.6e-15. Dividing by the length below makes the direction a unit vector, so r is the
            // intended distance before rounding.
            const double r = eps + k * std::ldexp(std::numeric_limits<double>::epsilon(), 1);
            in.add({1.0 + r * dir[0] / length, 1.0 + r * dir[1] / length, 1.0 + r * dir[2] / length});
        }
        const double lo[3] = {0, 0, 0}, hi[3] = {12, 12, 12};
        CubicGrid<CP> grid(&in.raw, lo, hi, 3);
        // The centre is the first input point and lies in cube 0, so it heads the grid's list.
        CP* centre = grid.getPoint(0);
        ASSERT_EQ(centre->getData(0), 1.0);
        std::vector<CP*> got;
        grid.getNeighborhood(centre, eps, &got);
        std::vector<CP*> expected;
        for (int k = 0; k < grid.getNumberOfPoints(); ++k)
            if (grid.getPoint(k)->distTo(centre) < eps)
                expected.push_back(grid.getPoint(k));
        // Only membership matters in this test, so both lists are sorted by address before
        // comparing.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << eps;
    }
}

// A grid of tens of thousands of points tells how far its layout is as it goes, and lays out
// what it lays out without being watched.
TEST(CubicGrid, ReportsItsLayoutFromInsideAndLaysOutTheSame)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-30.0, 30.0);
    std::vector<std::array<double, 3>> coordinates(60000);
    for (auto& c : coordinates)
        c = {u(rng), u(rng), u(rng)};
    const double lo[3] = {-30.0, -30.0, -30.0}, hi[3] = {30.0, 30.0, 30.0};
    CubicGrid<ClusterPoint<double>> unwatched(coordinates, lo, hi, 3);
    WorkRecorder work;
    CubicGrid<ClusterPoint<double>> watched(coordinates, lo, hi, 3, work.report());
    EXPECT_TRUE(work.risesToTheWhole());
    EXPECT_GE(work.inside(), 5);
    ASSERT_EQ(watched.getNumberOfPoints(), unwatched.getNumberOfPoints());
    for (int k = 0; k < unwatched.getNumberOfPoints(); ++k)
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(watched.getPoint(k)->getData(i), unwatched.getPoint(k)->getData(i)) << "point " << k;
    // Equal point order alone would not show that the cube boundaries agree, so the start index of
    // each cube is compared as well.
    for (int c = 0; c < unwatched.getNumberOfCubes(); ++c)
        ASSERT_EQ(watched.getCube(c)->getStartIdx(), unwatched.getCube(c)->getStartIdx()) << "cube " << c;
}
