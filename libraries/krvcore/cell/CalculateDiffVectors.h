// Difference vectors of all reflection pairs inside a length window, in full or half space.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/PairDirectionKernels.h"
#include "krvcore/data/BasicMath.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class PairCells;
class Parameter;
class ReflexVector;
class TyxMRCData;

class KRV_EXPORT CalculateDiffVectors : public TyxProgressObservable {
public:
    CalculateDiffVectors() = default;

    // Pairs in list order (i < j). In the half space one vector per pair, its first non-zero
    // component positive; otherwise b - a and then a - b. A vector is kept when
    // getMinLength < |d| < getMaxLength. The optional corners (three doubles each) are only
    // widened, never initialised. Null for a null or empty list; the caller owns the list and
    // its points.
    std::vector<ClusterPoint<double>*>* calculateDiffVectors(ReflexVector* reflexes, Parameter* param,
                                                             double* minCorner, double* maxCorner,
                                                             bool useHalfSpace);

    using Centre = std::array<double, 3>;
    // The centres of the reflections for the centre code, in list order; null elements are skipped.
    static std::vector<Centre> centresOf(const ReflexVector& reflexes, int code);

    // Where the patterns of a reconstructed volume's tilt series lie: the planes through the tilt
    // axis (along y, through x = cx, z = cz) within maxTiltDegrees of the x-y plane. The
    // reconstruction makes its depth sin(highest tilt) times its width, which gives the angle back.
    struct TiltCover {
        double cx = 0.0, cz = 0.0, maxTiltDegrees = 90.0;
    };
    static TiltCover tiltCoverOf(const TyxMRCData& volume);
    // A reflection beyond the highest tilt shows only in the last patterns, and one close inside it
    // loses the part of its spot that the missing patterns would hold: the reconstruction puts
    // either up to a few pixels off its lattice point along the tilt arc, always toward the covered
    // side, which biases every difference vector that such reflections take part in. True for a
    // centre more than edgeDegrees inside the highest tilt.
    static bool wellInside(const TiltCover& cover, const Centre& centre, double edgeDegrees);
    static constexpr double kTiltEdgeDegrees = 1.0;
    // The pair rule of calculateDiffVectors, for callers that use each vector once and need not
    // keep it: visit(d), d three doubles, for every vector calculateDiffVectors would return, in
    // its order. Stops early when visit returns false.
    template <typename Visit>
    static void forEachDiffVector(const std::vector<Centre>& centres, double lower, double upper, bool useHalfSpace,
                                  Visit visit)
    {
        forEachDiffVector(centres, lower, upper, useHalfSpace, visit, [](std::size_t) {});
    }
    // The same, with rowDone(i) after the pairs of centre i with every later centre.
    template <typename Visit, typename RowDone>
    static void forEachDiffVector(const std::vector<Centre>& centres, double lower, double upper, bool useHalfSpace,
                                  Visit visit, RowDone rowDone);

    // The visits of forEachDiffVector, bit for bit and in its order, found through the cells of
    // these centres for an upper length at or above upper: only the pairs of neighbouring cells
    // are looked at, which are all that can pass. Where the cells cannot bound the pairs
    // (PairCells::usable) every pair is looked at.
    template <typename Visit, typename RowDone>
    static void forEachNearDiffVector(const PairCells& cells, const std::vector<Centre>& centres, double lower,
                                      double upper, bool useHalfSpace, Visit visit, RowDone rowDone);

    // The half-space pair rule in blocks, for callers that go through millions of pairs (a
    // tilt-axis trial has some three million): visit(x, y, z, kept, n) gets the vectors of the next
    // n >= 1 pairs in the order of forEachDiffVector, bit for bit as it makes them, each one
    // whether inside the length window or not, and bit k % 64 of kept[k / 64] set for those
    // inside, which are the vectors forEachDiffVector visits. Stops early when visit returns false.
    template <typename VisitBlock>
    static void forEachHalfSpaceDiffBlock(const std::vector<Centre>& centres, double lower, double upper,
                                          VisitBlock visit);

private:
    // The rule of one pair (a, b), a before b in the list: visits what passes, false when a visit
    // asks to stop. Both pair loops go through it, so their vectors are made alike.
    template <typename Visit>
    static bool visitPair(const double* a, const double* b, double lower, double upper, bool useHalfSpace,
                          Visit& visit)
    {
        auto inWindow = [&](const double* d) {
            const double length = BasicMath::Norm(d);
            return lower < length && length < upper;
        };
        const double bMinusA[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double aMinusB[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        if (useHalfSpace) {
            const double* d = lexicographicOrder(b, a) >= 0 ? bMinusA : aMinusB;
            return !inWindow(d) || visit(d);
        }
        if (inWindow(bMinusA) && !visit(static_cast<const double*>(bMinusA)))
            return false;
        return !inWindow(aMinusB) || visit(static_cast<const double*>(aMinusB));
    }
    // Sign of the first component where b and a differ: +1 when b is greater, -1 when smaller,
    // 0 when all three compare neither less nor greater.
    static int lexicographicOrder(const double* b, const double* a)
    {
        for (int k = 0; k < 3; ++k) {
            if (b[k] > a[k])
                return 1;
            if (b[k] < a[k])
                return -1;
        }
        return 0;
    }
    // Lexicographic a <= b, x first; components that are neither less nor greater count as equal.
    bool smaller(double* a, double* b);
    void add(std::vector<ClusterPoint<double>*>* result, const double* d, double* minCorner, double* maxCorner);
};

template <typename Visit, typename RowDone>
void CalculateDiffVectors::forEachDiffVector(const std::vector<Centre>& centres, double lower, double upper,
                                             bool useHalfSpace, Visit visit, RowDone rowDone)
{
    const std::size_t n = centres.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = centres[i].data();
        for (std::size_t j = i + 1; j < n; ++j)
            if (!visitPair(a, centres[j].data(), lower, upper, useHalfSpace, visit))
                return;
        rowDone(i);
    }
}

// The centres in cubic cells of an edge a little above an upper length: two centres in cells
// that are not neighbours (differ by more than one along an axis) are farther apart than that
// along the axis, and so is their difference as the pair rule rounds it, whose length is then no
// shorter. Centres that are not finite lie in no cell: their vectors are never finite, so never
// below a finite upper length.
class KRV_EXPORT PairCells {
public:
    PairCells(const std::vector<CalculateDiffVectors::Centre>& centres, double upper);

    // False when the cells cannot bound the pairs: an upper length that is not finite, or so
    // small against the coordinates that the cell numbers would lose their precision (or more
    // than 2^31 centres).
    bool usable() const { return m_usable; }
    // The pairs that the rows hold together, each once.
    std::uint64_t candidatePairs() const { return m_candidatePairs; }
    // The centres after centre i in i's cell and its neighbours, cell by cell, each cell's
    // ascending; cleared first.
    void laterPartners(std::size_t i, std::vector<std::uint32_t>& partners) const;

private:
    struct Cell {
        std::int32_t x, y, z;
        std::uint32_t begin, end;  // its centres in m_members, ascending
    };
    bool m_usable = false;
    std::uint64_t m_candidatePairs = 0;
    std::vector<Cell> m_cells;  // in x, y, z order of their numbers
    std::vector<std::uint32_t> m_members;
    std::vector<std::int32_t> m_cellOf;  // -1: in no cell
    std::vector<std::uint32_t> m_neighbourStart, m_neighbours;
};

template <typename Visit, typename RowDone>
void CalculateDiffVectors::forEachNearDiffVector(const PairCells& cells, const std::vector<Centre>& centres,
                                                 double lower, double upper, bool useHalfSpace, Visit visit,
                                                 RowDone rowDone)
{
    if (!cells.usable()) {
        forEachDiffVector(centres, lower, upper, useHalfSpace, visit, rowDone);
        return;
    }
    // A row's vectors as the cells give them, then in the pair loop's order: by partner, and the
    // two of a pair in full space as the pair rule made them. The rule makes each vector from its
    // pair alone, so only the order of the visits needs restoring.
    std::vector<std::uint32_t> partners;
    std::vector<Centre> found;
    std::vector<std::uint64_t> order;  // partner, which of the pair's vectors, place in found
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const double* a = centres[i].data();
        cells.laterPartners(i, partners);
        found.clear();
        order.clear();
        for (const std::uint32_t j : partners) {
            std::uint64_t which = 0;
            auto collect = [&](const double* d) {
                order.push_back((std::uint64_t(j) << 33) | (which++ << 32) | std::uint64_t(found.size()));
                found.push_back({d[0], d[1], d[2]});
                return true;
            };
            visitPair(a, centres[j].data(), lower, upper, useHalfSpace, collect);
        }
        std::sort(order.begin(), order.end());
        for (const std::uint64_t o : order)
            if (!visit(static_cast<const double*>(found[std::size_t(o & 0xFFFFFFFFu)].data())))
                return;
        rowDone(i);
    }
}

template <typename VisitBlock>
void CalculateDiffVectors::forEachHalfSpaceDiffBlock(const std::vector<Centre>& centres, double lower,
                                                     double upper, VisitBlock visit)
{
    // The partners of one centre, a thousand at a time: enough to spread the callee's per-block
    // work, few enough to stay in the first-level cache.
    constexpr std::size_t kBlock = 1024;
    const std::size_t n = centres.size();
    std::vector<double> bx(n), by(n), bz(n);
    for (std::size_t i = 0; i < n; ++i) {
        bx[i] = centres[i][0];
        by[i] = centres[i][1];
        bz[i] = centres[i][2];
    }
    std::vector<double> x(kBlock), y(kBlock), z(kBlock);
    std::vector<std::uint64_t> kept(kBlock / 64);
    const PairDirectionKernels::HalfSpaceDifferences differences =
        PairDirectionKernels::best().halfSpaceDifferences;
    const PairDirectionKernels::LengthWindow window = PairDirectionKernels::lengthWindow(lower, upper);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j0 = i + 1; j0 < n; j0 += kBlock) {
            const std::size_t count = std::min(kBlock, n - j0);
            differences(bx[i], by[i], bz[i], bx.data() + j0, by.data() + j0, bz.data() + j0, count, window, x.data(),
                        y.data(), z.data(), kept.data());
            if (!visit(static_cast<const double*>(x.data()), static_cast<const double*>(y.data()),
                       static_cast<const double*>(z.data()), static_cast<const std::uint64_t*>(kept.data()), count))
                return;
        }
    }
}
