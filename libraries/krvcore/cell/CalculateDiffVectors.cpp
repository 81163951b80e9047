#include "krvcore/cell/CalculateDiffVectors.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"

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

CalculateDiffVectors::TiltCover CalculateDiffVectors::tiltCoverOf(const TyxMRCData& volume)
{
    TiltCover cover;
    if (volume.GetDimCount() < 3 || volume.GetDimSize(0) == 0)
        return cover;
    const double width = double(volume.GetDimSize(0));
    const double depth = double(volume.GetDimSize(2));
    // As the reconstruction places its tilt axis.
    cover.cx = double(volume.GetDimSize(0) / 2);
    cover.cz = (depth - 1.0) * 0.5;
    cover.maxTiltDegrees = std::asin(std::min(1.0, depth / width)) * 180.0 / BasicMath::DoublePi();
    return cover;
}

bool CalculateDiffVectors::wellInside(const TiltCover& cover, const Centre& centre, double edgeDegrees)
{
    const double x = std::fabs(centre[0] - cover.cx);
    const double z = std::fabs(centre[2] - cover.cz);
    return std::atan2(z, x) * 180.0 / BasicMath::DoublePi() < cover.maxTiltDegrees - edgeDegrees;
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
