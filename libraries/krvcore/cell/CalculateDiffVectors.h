// Difference vectors of all reflection pairs inside a length window, in full or half space.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/data/BasicMath.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

class Parameter;
class ReflexVector;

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
    // The pair rule of calculateDiffVectors, for callers that use each vector once and need not
    // keep it: visit(d), d three doubles, for every vector calculateDiffVectors would return, in
    // its order. Stops early when visit returns false.
    template <typename Visit>
    static void forEachDiffVector(const std::vector<Centre>& centres, double lower, double upper, bool useHalfSpace,
                                  Visit visit);

    // The half-space pair rule in blocks, for callers that go through millions of pairs (a
    // tilt-axis trial has some three million): the same vectors as forEachDiffVector with
    // useHalfSpace, bit for bit and in the same order, handed to visit(x, y, z, n) as n >= 1
    // vectors at a time in three coordinate arrays. Stops early when visit returns false.
    template <typename VisitBlock>
    static void forEachHalfSpaceDiffBlock(const std::vector<Centre>& centres, double lower, double upper,
                                          VisitBlock visit);

    // The centres as three coordinate arrays, in list order.
    struct CentreColumns {
        std::vector<double> x, y, z;
    };
    static CentreColumns columnsOf(const std::vector<Centre>& centres);
    // The pairs (i, j) for j in [j0, j1), i < j0 <= j1: writes the half-space vectors of the
    // pairs inside the window to outX, outY, outZ (room for j1 - j0 each), in order; returns
    // how many it wrote.
    static std::size_t keptHalfSpaceDifferences(const CentreColumns& centres, std::size_t i, std::size_t j0,
                                                std::size_t j1, double lower, double upper, double* outX,
                                                double* outY, double* outZ);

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

template <typename Visit>
void CalculateDiffVectors::forEachDiffVector(const std::vector<Centre>& centres, double lower, double upper,
                                             bool useHalfSpace, Visit visit)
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
    }
}

template <typename VisitBlock>
void CalculateDiffVectors::forEachHalfSpaceDiffBlock(const std::vector<Centre>& centres, double lower,
                                                     double upper, VisitBlock visit)
{
    // Pairs are taken some hundreds at a time and handed on in blocks of about a thousand, so
    // that the callee's per-block work is spread over many vectors.
    constexpr std::size_t kChunk = 256;
    constexpr std::size_t kBlock = 1024;
    const CentreColumns columns = columnsOf(centres);
    std::vector<double> x(kBlock + kChunk), y(kBlock + kChunk), z(kBlock + kChunk);
    std::size_t held = 0;
    const std::size_t n = centres.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j0 = i + 1; j0 < n; j0 += kChunk) {
            const std::size_t j1 = std::min(n, j0 + kChunk);
            held += keptHalfSpaceDifferences(columns, i, j0, j1, lower, upper, x.data() + held, y.data() + held,
                                             z.data() + held);
            if (held >= kBlock) {
                if (!visit(static_cast<const double*>(x.data()), static_cast<const double*>(y.data()),
                           static_cast<const double*>(z.data()), held))
                    return;
                held = 0;
            }
        }
    }
    if (held > 0)
        visit(static_cast<const double*>(x.data()), static_cast<const double*>(y.data()),
              static_cast<const double*>(z.data()), held);
}
