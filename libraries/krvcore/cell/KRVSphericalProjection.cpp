/*
 * Counts the directions of a list of 3D vectors into the caller's width by height picture through
 * a DirectionHistogram and returns the score that its finishing step gives. A separate helper, not
 * called by the counting, turns a point in place.
 */
#include "krvcore/cell/KRVSphericalProjection.h"

#include <cmath>
#include <string>

#include "krvcore/cell/DirectionHistogram.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

float KRVSphericalProjection::getSphericalHistoImage(std::vector<ClusterPoint<double>*>* vectors, int* picture,
                                                     int width, int height, int* largest, bool)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> KRVTiltAxisRefinement::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    if (!vectors) {
        logger->log("Error KRVSphericalProjection::getSphericalHistoImage: diffVectors == NULL!! ", KRV::Error);
        return 0.0f;
    }
    if (!DirectionHistogram::usable(picture, width, height))
        return 0.0f;
    logger->log(" DifferenceVectorCount: " + numberToString<std::size_t>(vectors->size()), KRV::Debug);
    DirectionHistogram histogram(picture, width, height);
    for (const ClusterPoint<double>* v : *vectors) {
        // A coordinate beyond the vector's dimension reads as 0.0.
        if (v && !histogram.count(v->getData(0), v->getData(1), v->getData(2)))
            return 0.0f;
    }
    // Reached only once the whole list is counted, null entries skipped; the earlier exits return
    // 0 without passing `largest` on.
    const float score = histogram.finish(largest);
    logger->log("<< KRVSphericalProjection::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    return score;
}

// Turns the point about z, then about x, by the same angle, which keeps its length: (0, 0, 1)
// becomes (0, -s, c).
void KRVSphericalProjection::rotatePoint(double& x, double& y, double& z)
{
    const double c = std::cos(BasicMath::DoublePi() / 6.0);
    const double s = std::sin(BasicMath::DoublePi() / 6.0);
    // Needs the old x, so it comes before x is overwritten.
    const double y1 = x * s + y * c;
    x = x * c - y * s;
    y = y1 * c - z * s;
    z = y1 * s + z * c;
}
