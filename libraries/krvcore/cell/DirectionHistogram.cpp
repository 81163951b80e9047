#include "krvcore/cell/DirectionHistogram.h"

#include <cmath>
#include <string>

#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const double kPi = BasicMath::DoublePi();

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

}  // namespace

bool DirectionHistogram::usable(const int* picture, int width, int height)
{
    if (picture && width > 0 && height > 0)
        return true;
    KRVLogger::getInstance()->log("Error KRVSphericalProjection::getSphericalHistoImage: no histogram of " +
                                      numberToString<int>(width) + " x " + numberToString<int>(height) +
                                      " cells to fill!! ",
                                  KRV::Error);
    return false;
}

DirectionHistogram::DirectionHistogram(int* picture, int width, int height)
    : m_picture(picture),
      m_width(width),
      m_height(height),
      m_dPhi(float(kPi / width)),
      m_dTheta(float(kPi / height)),
      m_logger(KRVLogger::getInstance())
{
}

bool DirectionHistogram::count(double x, double y, double z)
{
    if (x == 0.0 && y == 0.0)
        return true;
    const float phi = float(std::atan2(y, x) + kPi / 2.0);
    const float theta = float(std::atan2(std::sqrt(x * x + y * y), z));
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Written so that NaN fails the test: it must not reach the integer conversion.
    if (phi >= 0.0f && theta >= 0.0f && binOf(phi, m_dPhi, m_width, &a) && binOf(theta, m_dTheta, m_height, &b)) {
        ++m_picture[a * m_height + b];
        return true;
    }
    m_logger->log("Error KRVTiltAxisRefinement::getSphericalHistoImage: adress out of range!! ", KRV::Warning);
    m_logger->log(" azimut_phi " + numberToString<float>(phi) + " polar_theta  " + numberToString<float>(theta) +
                      " phi_address " + numberToString<double>(std::trunc(double(phi / m_dPhi))) + " theta_address " +
                      numberToString<double>(std::trunc(double(theta / m_dTheta))) + " (image address range 0-" +
                      numberToString<int>(m_width) + ", 0-" + numberToString<int>(m_height),
                  KRV::Debug);
    return false;
}

float DirectionHistogram::finish(int* largest)
{
    const std::int64_t cells = std::int64_t(m_width) * m_height;
    // Float sums, as the scores of earlier runs were computed: the score only ranks trial angles.
    float sum = 0.0f;
    for (std::int64_t i = 0; i < cells; ++i)
        sum += float(m_picture[i]);
    const float mean = sum / float(cells);
    float squares = 0.0f;
    int highest = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
        const float d = float(m_picture[i]) - mean;
        squares += d * d;
        if (m_picture[i] > highest)
            highest = m_picture[i];
    }
    const float score = squares / float(cells);

    m_logger->log(" max in diffVec Histogramm " + numberToString<int>(highest), KRV::Debug);
    if (largest)
        *largest = highest;
    int highestScaled = 0;
    if (highest > 0) {
        for (std::int64_t i = 0; i < cells; ++i) {
            m_picture[i] = int(double(m_picture[i]) / double(highest) * 255.0);
            if (m_picture[i] > highestScaled)
                highestScaled = m_picture[i];
        }
    }
    m_logger->log(" max in diffVec Histogramm " + numberToString<int>(highestScaled) + " (scaled to 8 bit)",
                  KRV::Debug);
    return score;
}

float DirectionHistogram::ofHalfSpaceDifferences(ReflexVector* reflexes, Parameter& parameter, int* picture,
                                                 int width, int height, int* largest)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> KRVTiltAxisRefinement::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    // CalculateDiffVectors gives no list at all for these.
    if (!reflexes || reflexes->empty()) {
        logger->log("Error KRVSphericalProjection::getSphericalHistoImage: diffVectors == NULL!! ", KRV::Error);
        return 0.0f;
    }
    if (!usable(picture, width, height))
        return 0.0f;
    DirectionHistogram histogram(picture, width, height);
    bool inside = true;
    std::size_t vectors = 0;
    CalculateDiffVectors::forEachDiffVector(
        CalculateDiffVectors::centresOf(*reflexes, parameter.getWhichReflectionMiddleShouldUsed()),
        parameter.getMinLength(), parameter.getMaxLength(), true, [&](const double* d) {
            ++vectors;
            return inside = histogram.count(d[0], d[1], d[2]);
        });
    if (!inside)
        return 0.0f;
    // Known only once the pairs are counted, so it follows the counting here.
    logger->log(" DifferenceVectorCount: " + numberToString<std::size_t>(vectors), KRV::Debug);
    const float score = histogram.finish(largest);
    logger->log("<< KRVSphericalProjection::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    return score;
}
