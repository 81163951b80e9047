#include "krvcore/cell/CalculateDiffVectors.h"

#include <algorithm>
#include <cmath>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"

bool CalculateDiffVectors::smaller(double* a, double* b)
{
    return lexicographicOrder(a, b) <= 0;
}

void CalculateDiffVectors::add(std::vector<ClusterPoint<double>*>* result, const double* d, double* minCorner,
                               double* maxCorner)
{
    if (minCorner && maxCorner) {
        for (int k = 0; k < 3; ++k) {
            if (minCorner[k] > d[k])
                minCorner[k] = d[k];
            if (maxCorner[k] < d[k])
                maxCorner[k] = d[k];
        }
    }
    result->push_back(new ClusterPoint<double>(d, 3, -1));
}

// Each centre once: a centre of a grown reflection is a pass over its voxels.
// Null elements of the list are skipped, as every member of the list does.
std::vector<CalculateDiffVectors::Centre> CalculateDiffVectors::centresOf(const ReflexVector& reflexes, int code)
{
    std::vector<Centre> centres;
    centres.reserve(reflexes.size());
    for (const Reflex* r : reflexes) {
        if (r)
            centres.push_back({r->getCenter(0, code), r->getCenter(1, code), r->getCenter(2, code)});
    }
    return centres;
}

CalculateDiffVectors::CentreColumns CalculateDiffVectors::columnsOf(const std::vector<Centre>& centres)
{
    CentreColumns columns;
    columns.x.reserve(centres.size());
    columns.y.reserve(centres.size());
    columns.z.reserve(centres.size());
    for (const Centre& c : centres) {
        columns.x.push_back(c[0]);
        columns.y.push_back(c[1]);
        columns.z.push_back(c[2]);
    }
    return columns;
}

std::size_t CalculateDiffVectors::keptHalfSpaceDifferences(const CentreColumns& centres, std::size_t i,
                                                           std::size_t j0, std::size_t j1, double lower,
                                                           double upper, double* outX, double* outY, double* outZ)
{
    const double ax = centres.x[i], ay = centres.y[i], az = centres.z[i];
    const double* bx = centres.x.data();
    const double* by = centres.y.data();
    const double* bz = centres.z.data();
    std::size_t written = 0;
    std::size_t j = j0;
#ifdef __SSE2__
    // Two pairs at a time, with the same correctly rounded operations as the plain rule.
    const __m128d zero = _mm_setzero_pd();
    const __m128d vax = _mm_set1_pd(ax), vay = _mm_set1_pd(ay), vaz = _mm_set1_pd(az);
    const __m128d vLower = _mm_set1_pd(lower), vUpper = _mm_set1_pd(upper);
    const auto select = [](__m128d mask, __m128d yes, __m128d no) {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
    for (; j + 2 <= j1; j += 2) {
        const __m128d vbx = _mm_loadu_pd(bx + j), vby = _mm_loadu_pd(by + j), vbz = _mm_loadu_pd(bz + j);
        const __m128d ex = _mm_sub_pd(vbx, vax), ey = _mm_sub_pd(vby, vay), ez = _mm_sub_pd(vbz, vaz);
        // b < a in the lexicographic order, read off b - a: b[k] > a[k] exactly when
        // b[k] - a[k] > 0, and b[k] < a[k] exactly when it is < 0 (the difference of unequal
        // doubles is never 0; infinities and not-a-numbers compare neither way on both sides).
        const __m128d flip = _mm_or_pd(
            _mm_cmplt_pd(ex, zero),
            _mm_andnot_pd(_mm_cmpgt_pd(ex, zero),
                          _mm_or_pd(_mm_cmplt_pd(ey, zero),
                                    _mm_andnot_pd(_mm_cmpgt_pd(ey, zero), _mm_cmplt_pd(ez, zero)))));
        // a - b itself, not -(b - a): the two differ in the sign of a zero component.
        const __m128d fx = select(flip, _mm_sub_pd(vax, vbx), ex);
        const __m128d fy = select(flip, _mm_sub_pd(vay, vby), ey);
        const __m128d fz = select(flip, _mm_sub_pd(vaz, vbz), ez);
        // BasicMath::Norm: sqrt((x·x + y·y) + z·z).
        const __m128d length = _mm_sqrt_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(fx, fx), _mm_mul_pd(fy, fy)), _mm_mul_pd(fz, fz)));
        const int kept =
            _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(vLower, length), _mm_cmplt_pd(length, vUpper)));
        // Both lanes are written and the count advanced past the kept ones only.
        _mm_store_sd(outX + written, fx);
        _mm_store_sd(outY + written, fy);
        _mm_store_sd(outZ + written, fz);
        written += std::size_t(kept & 1);
        _mm_storeh_pd(outX + written, fx);
        _mm_storeh_pd(outY + written, fy);
        _mm_storeh_pd(outZ + written, fz);
        written += std::size_t(kept >> 1);
    }
#endif
    // The rest one at a time, as forEachDiffVector takes them.
    const double a[3] = {ax, ay, az};
    for (; j < j1; ++j) {
        const double b[3] = {bx[j], by[j], bz[j]};
        const bool forward = lexicographicOrder(b, a) >= 0;
        const double d[3] = {forward ? b[0] - a[0] : a[0] - b[0], forward ? b[1] - a[1] : a[1] - b[1],
                             forward ? b[2] - a[2] : a[2] - b[2]};
        const double length = BasicMath::Norm(d);
        if (lower < length && length < upper) {
            outX[written] = d[0];
            outY[written] = d[1];
            outZ[written] = d[2];
            ++written;
        }
    }
    return written;
}

std::vector<ClusterPoint<double>*>* CalculateDiffVectors::calculateDiffVectors(ReflexVector* reflexes,
                                                                               Parameter* param,
                                                                               double* minCorner,
                                                                               double* maxCorner,
                                                                               bool useHalfSpace)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> CalculateDiffVectors::calculateDiffVectors", KRV::Debug, KRV::MethodControl);
    if (!reflexes || reflexes->empty() || !param)
        return nullptr;
    const double lower = param->getMinLength();
    const double upper = param->getMaxLength();
    const int code = param->getWhichReflectionMiddleShouldUsed();

    auto* result = new std::vector<ClusterPoint<double>*>();
    try {
        forEachDiffVector(centresOf(*reflexes, code), lower, upper, useHalfSpace, [&](const double* d) {
            add(result, d, minCorner, maxCorner);
            return true;
        });
    } catch (const std::bad_alloc&) {
        for (ClusterPoint<double>* p : *result)
            delete p;
        delete result;
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    logger->log("<< CalculateDiffVectors::calculateDiffVectors", KRV::Debug, KRV::MethodControl);
    return result;
}
