#include "krvcore/cell/CalculateDiffVectors.h"

#include <algorithm>
#include <cmath>
#include <new>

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
