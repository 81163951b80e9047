#include "krvcore/cell/CalculateDiffVectors.h"

#include <array>
#include <new>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"

namespace {
// Sign of the first component where b and a differ: +1 when b is greater, -1 when smaller,
// 0 when all three compare neither less nor greater.
int lexicographicOrder(const double* b, const double* a)
{
    for (int k = 0; k < 3; ++k) {
        if (b[k] > a[k])
            return 1;
        if (b[k] < a[k])
            return -1;
    }
    return 0;
}
}  // namespace

bool CalculateDiffVectors::smaller(double* a, double* b)
{
    return lexicographicOrder(a, b) <= 0;
}

void CalculateDiffVectors::add(std::vector<ClusterPoint<double>*>* result, double lower, double upper,
                               const double* d, double* minCorner, double* maxCorner)
{
    const double length = BasicMath::Norm(d);
    if (!(lower < length && length < upper))
        return;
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
        // Each centre once: a centre of a grown reflection is a pass over its voxels.
        // Null elements of the list are skipped, as every member of the list does.
        std::vector<std::array<double, 3>> centres;
        centres.reserve(reflexes->size());
        for (const Reflex* r : *reflexes) {
            if (r)
                centres.push_back({r->getCenter(0, code), r->getCenter(1, code), r->getCenter(2, code)});
        }
        const std::size_t n = centres.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double* a = centres[i].data();
            for (std::size_t j = i + 1; j < n; ++j) {
                const double* b = centres[j].data();
                const double bMinusA[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double aMinusB[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                if (useHalfSpace) {
                    add(result, lower, upper, lexicographicOrder(b, a) >= 0 ? bMinusA : aMinusB, minCorner,
                        maxCorner);
                } else {
                    add(result, lower, upper, bMinusA, minCorner, maxCorner);
                    add(result, lower, upper, aMinusB, minCorner, maxCorner);
                }
            }
        }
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
