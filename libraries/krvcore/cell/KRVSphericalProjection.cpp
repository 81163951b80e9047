#include "krvcore/cell/KRVSphericalProjection.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const double kPi = 3.14159265358979323846;

// The bin of an angle that has been checked to be a number and not negative, so that the
// conversion to an integer is defined. One past the end is the upper edge of the range itself
// (or a float angle rounded up onto it) and belongs to the last bin; anything further is outside.
bool binOf(float angle, float binSize, int bins, std::int64_t* bin)
{
    const double index = std::trunc(double(angle / binSize));
    if (index > double(bins))
        return false;
    *bin = std::int64_t(index);
    if (*bin == bins)
        *bin = bins - 1;
    return true;
}

void reportOutOfRange(KRVLogger* logger, float phi, float theta, float dPhi, float dTheta, int width, int height)
{
    logger->log("Error KRVTiltAxisRefinement::getSphericalHistoImage: adress out of range!! ", KRV::Warning);
    logger->log(" azimut_phi " + numberToString<float>(phi) + " polar_theta  " + numberToString<float>(theta) +
                    " phi_address " + numberToString<double>(std::trunc(double(phi / dPhi))) + " theta_address " +
                    numberToString<double>(std::trunc(double(theta / dTheta))) + " (image address range 0-" +
                    numberToString<int>(width) + ", 0-" + numberToString<int>(height),
                KRV::Debug);
}

}  // namespace

float KRVSphericalProjection::getSphericalHistoImage(std::vector<ClusterPoint<double>*>* vectors, int* picture,
                                                     int width, int height, int* largest, bool)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> KRVTiltAxisRefinement::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    if (!vectors) {
        logger->log("Error KRVSphericalProjection::getSphericalHistoImage: diffVectors == NULL!! ", KRV::Error);
        return 0.0f;
    }
    if (!picture || width <= 0 || height <= 0) {
        logger->log("Error KRVSphericalProjection::getSphericalHistoImage: no histogram of " +
                        numberToString<int>(width) + " x " + numberToString<int>(height) + " cells to fill!! ",
                    KRV::Error);
        return 0.0f;
    }
    const float dPhi = float(kPi / width);
    const float dTheta = float(kPi / height);
    const std::int64_t cells = std::int64_t(width) * height;

    logger->log(" DifferenceVectorCount: " + numberToString<std::size_t>(vectors->size()), KRV::Debug);
    for (const ClusterPoint<double>* v : *vectors) {
        if (!v)
            continue;
        const double x = v->getData(0);
        const double y = v->getData(1);
        const double z = v->getData(2);
        if (x == 0.0 && y == 0.0)
            continue;
        const float phi = float(std::atan2(y, x) + kPi / 2.0);
        const float theta = float(std::atan2(std::sqrt(x * x + y * y), z));
        std::int64_t a = 0;
        std::int64_t b = 0;
        // Written so that NaN fails the test: it must not reach the integer conversion.
        const bool inRange = phi >= 0.0f && theta >= 0.0f && binOf(phi, dPhi, width, &a) &&
                             binOf(theta, dTheta, height, &b);
        if (!inRange) {
            reportOutOfRange(logger, phi, theta, dPhi, dTheta, width, height);
            return 0.0f;
        }
        ++picture[a * height + b];
    }

    // Float sums, as the scores of earlier runs were computed: the score only ranks trial angles.
    float sum = 0.0f;
    for (std::int64_t i = 0; i < cells; ++i)
        sum += float(picture[i]);
    const float mean = sum / float(cells);
    float squares = 0.0f;
    int highest = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
        const float d = float(picture[i]) - mean;
        squares += d * d;
        if (picture[i] > highest)
            highest = picture[i];
    }
    const float score = squares / float(cells);

    logger->log(" max in diffVec Histogramm " + numberToString<int>(highest), KRV::Debug);
    if (largest)
        *largest = highest;
    int highestScaled = 0;
    if (highest > 0) {
        for (std::int64_t i = 0; i < cells; ++i) {
            picture[i] = int(double(picture[i]) / double(highest) * 255.0);
            if (picture[i] > highestScaled)
                highestScaled = picture[i];
        }
    }
    logger->log(" max in diffVec Histogramm " + numberToString<int>(highestScaled) + " (scaled to 8 bit)",
                KRV::Debug);
    logger->log("<< KRVSphericalProjection::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    return score;
}

void KRVSphericalProjection::rotatePoint(double& x, double& y, double& z)
{
    const double c = std::cos(kPi / 6.0);
    const double s = std::sin(kPi / 6.0);
    const double y1 = x * s + y * c;
    x = x * c - y * s;
    y = y1 * c - z * s;
    z = y1 * s + z * c;
}
