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

    // The half-space pair rule in blocks, for callers that go through millions of pairs (a
    // tilt-axis trial has some three million): visit(x, y, z, kept, n) gets the vectors of the next
    // n >= 1 pairs in the order of forEachDiffVector, bit for bit as it makes them, each one
    // whether inside the length window or not, and bit k % 64 of kept[k / 64] set for those
    // inside, which are the vectors forEachDiffVector visits. Stops early when visit returns false.
    template <typename VisitBlock>
    static void forEachHalfSpaceDiffBlock(const std::vector<Centre>& centres, double lower, double upper,
                                          VisitBlock visit);

private:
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
    auto inWindow = [&](const double* d) {
        const double length = BasicMath::Norm(d);
        return lower < length && length < upper;
    };
    const std::size_t n = centres.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = centres[i].data();
        for (std::size_t j = i + 1; j < n; ++j) {
            const double* b = centres[j].data();
            const double bMinusA[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double aMinusB[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            if (useHalfSpace) {
                const double* d = lexicographicOrder(b, a) >= 0 ? bMinusA : aMinusB;
                if (inWindow(d) && !visit(d))
                    return;
            } else {
                if (inWindow(bMinusA) && !visit(static_cast<const double*>(bMinusA)))
                    return;
                if (inWindow(aMinusB) && !visit(static_cast<const double*>(aMinusB)))
                    return;
            }
        }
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
