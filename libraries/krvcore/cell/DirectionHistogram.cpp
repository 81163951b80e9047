#include "krvcore/cell/DirectionHistogram.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "krvcore/cell/CalculateDiffVectors.h"
#include "krvcore/cell/PairDirectionKernels.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const double kPi = BasicMath::DoublePi();

// The bin of an angle (radians, as computed in double): the angle is stored as float, checked to
// be a number and not negative before any integer conversion, and divided by the float bin size.
// One past the end is the upper edge of the range itself (or a float angle rounded up onto it) and
// belongs to the last bin; anything further is outside. Non-decreasing in the angle.
bool binOf(double angle, float binSize, int bins, std::int64_t* bin)
{
    const float stored = float(angle);
    if (!(stored >= 0.0f))
        return false;
    const double index = std::trunc(double(stored / binSize));
    if (index > double(bins))
        return false;
    *bin = std::int64_t(index);
    if (*bin == bins)
        *bin = bins - 1;
    return true;
}

// atan2 within 2e-8 rad: the polynomial of Abramowitz & Stegun 4.4.49 for atan on [0, 1]
// (|error| <= 2e-8), the octant folded in as std::atan2 does, signed zeros included. Not a number
// when both arguments are 0 or both infinite, which sends the caller to std::atan2.
double roughAtan2(double y, double x)
{
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0)
        return std::nan("");
    const bool steep = ay > ax;
    const double t = steep ? ax / ay : ay / ax;
    const double t2 = t * t;
    const double atanT =
        t * (1.0 + t2 * (-0.3333314528 +
                         t2 * (0.1999355085 +
                               t2 * (-0.1420889944 +
                                     t2 * (0.1065626393 +
                                           t2 * (-0.0752896400 +
                                                 t2 * (0.0429096138 + t2 * (-0.0161657367 + t2 * 0.0028662257))))))));
    double angle = steep ? kPi / 2.0 - atanT : atanT;
    if (std::signbit(x))
        angle = kPi - angle;
    return std::signbit(y) ? -angle : angle;
}

// Almost every direction lies well inside its bin. For every angle within this margin of the rough
// one (five times the polynomial's bound of 2e-8; sampled over [0, 1] it stays below 1.4e-8, and the
// double arithmetic around it adds some 1e-15), binOf's quotient of float angle and float bin size
// lies between the bounds below: each of its two float roundings moves it by at most a relative
// 2^-24, and 2^-22 also covers the double arithmetic here. When both bounds fall into one bin, the
// exact angle does too; directions this close to a bin edge or to the ends of the range (some 0.03 %
// of them for bins of pi/512, most of it the float roundings' share) go to std::atan2 and binOf
// itself. The directions that come here are mostly those the float estimate of the pair kernels
// left near an edge, so a wide margin here would send nearly all of them on to std::atan2.
const double kRoughMargin = 1e-7;
const double kRoundingSlack = 0x1p-22;

bool roughBinOf(double roughAngle, double binsPerRadian, int bins, std::int64_t* bin)
{
    const double lower = (roughAngle - kRoughMargin) * binsPerRadian * (1.0 - kRoundingSlack);
    const double upper = (roughAngle + kRoughMargin) * binsPerRadian * (1.0 + kRoundingSlack);
    if (!(lower >= 0.0 && upper < double(bins)))
        return false;
    // Both are numbers in [0, bins) here, so the conversion is defined and rounds down.
    *bin = std::int64_t(lower);
    return std::int64_t(upper) == *bin;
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
      m_phiBinsPerRadian(1.0 / double(m_dPhi)),
      m_thetaBinsPerRadian(1.0 / double(m_dTheta)),
      m_logger(KRVLogger::getInstance())
{
}

bool DirectionHistogram::count(double x, double y, double z)
{
    if (x == 0.0 && y == 0.0)
        return true;
    const double rho = std::sqrt(x * x + y * y);
    std::int64_t a = 0;
    std::int64_t b = 0;
    if (!(roughBinOf(roughAtan2(y, x) + kPi / 2.0, m_phiBinsPerRadian, m_width, &a) &&
          roughBinOf(roughAtan2(rho, z), m_thetaBinsPerRadian, m_height, &b))) {
        const double phi = std::atan2(y, x) + kPi / 2.0;
        const double theta = std::atan2(rho, z);
        if (!binOf(phi, m_dPhi, m_width, &a) || !binOf(theta, m_dTheta, m_height, &b)) {
            m_logger->log("Error KRVTiltAxisRefinement::getSphericalHistoImage: adress out of range!! ", KRV::Warning);
            const float phiStored = float(phi);
            const float thetaStored = float(theta);
            m_logger->log(" azimut_phi " + numberToString<float>(phiStored) + " polar_theta  " +
                              numberToString<float>(thetaStored) + " phi_address " +
                              numberToString<double>(std::trunc(double(phiStored / m_dPhi))) + " theta_address " +
                              numberToString<double>(std::trunc(double(thetaStored / m_dTheta))) +
                              " (image address range 0-" + numberToString<int>(m_width) + ", 0-" +
                              numberToString<int>(m_height),
                          KRV::Debug);
            return false;
        }
    }
    ++m_picture[a * m_height + b];
    return true;
}

bool DirectionHistogram::countAll(const double* x, const double* y, const double* z, const std::uint64_t* kept,
                                  std::size_t n)
{
    // The rough bins of several directions at a time; a direction whose bins the estimate does
    // not settle goes to count.
    const PairDirectionKernels::RoughBinning binning = {m_phiBinsPerRadian, m_thetaBinsPerRadian, double(m_width),
                                                        double(m_height)};
    const PairDirectionKernels::RoughBins roughBins = PairDirectionKernels::best().roughBins;
    constexpr std::size_t kBatch = 256;  // a multiple of 64
    std::int32_t cell[kBatch];
    std::uint64_t settled[kBatch / 64];
    int* const picture = m_picture;
    for (std::size_t k = 0; k < n; k += kBatch) {
        const std::size_t batch = std::min(kBatch, n - k);
        roughBins(x + k, y + k, z + k, batch, binning, cell, settled);
        for (std::size_t w = 0; w < (batch + 63) / 64; ++w) {
            const std::uint64_t wanted = kept[(k / 64) + w];
            const std::uint64_t quick = wanted & settled[w];
            if (quick == wanted) {
                // Counts commute: only a direction outside, which the exact rule finds, needs the order.
                const std::int32_t* const cells = cell + w * 64;
                if (quick == ~std::uint64_t(0)) {
                    // Nearly every word: all 64 kept and settled.
                    for (std::size_t i = 0; i < 64; ++i)
                        ++picture[cells[i]];
                    continue;
                }
                for (std::uint64_t bits = quick; bits != 0; bits &= bits - 1)
                    ++picture[cells[__builtin_ctzll(bits)]];
                continue;
            }
            for (std::uint64_t bits = wanted; bits != 0; bits &= bits - 1) {
                const std::size_t i = w * 64 + std::size_t(__builtin_ctzll(bits));
                if ((quick >> (i % 64)) & 1)
                    ++picture[cell[i]];
                else if (!count(x[k + i], y[k + i], z[k + i]))
                    return false;
            }
        }
    }
    return true;
}

float DirectionHistogram::finish(int* largest)
{
    const std::int64_t cells = std::int64_t(m_width) * m_height;
    const int* const picture = m_picture;
    // Float sums, as the scores of earlier runs were computed: the score only ranks trial angles.
    // While counts are not negative and all of them add up to at most 2^24, every partial sum is an
    // integer that float holds exactly, so the float sum is the integer sum, which takes no chain
    // of dependent additions.
    std::int64_t total = 0;
    int lowest = 0;
    int highest = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
        total += picture[i];
        lowest = std::min(lowest, picture[i]);
        highest = std::max(highest, picture[i]);
    }
    float sum = 0.0f;
    if (lowest >= 0 && total <= (std::int64_t(1) << 24)) {
        sum = float(total);
    } else {
        for (std::int64_t i = 0; i < cells; ++i)
            sum += float(picture[i]);
    }
    const float mean = sum / float(cells);
    float squares = 0.0f;
    for (std::int64_t i = 0; i < cells; ++i) {
        const float d = float(picture[i]) - mean;
        squares += d * d;
    }
    const float score = squares / float(cells);

    m_logger->log(" max in diffVec Histogramm " + numberToString<int>(highest), KRV::Debug);
    if (largest)
        *largest = highest;
    int highestScaled = 0;
    if (highest > 0) {
        const auto scaled = [highest](int count) { return int(double(count) / double(highest) * 255.0); };
        // Counts repeat: where there are fewer values than cells, each one's scaled value is worked
        // out once (by the same expression) and looked up; negative counts keep the cell loop.
        std::vector<int> table;
        if (lowest >= 0 && std::int64_t(highest) < cells)
            table.resize(std::size_t(highest) + 1);
        for (std::size_t c = 0; c < table.size(); ++c)
            table[c] = scaled(int(c));
        for (std::int64_t i = 0; i < cells; ++i) {
            m_picture[i] = table.empty() ? scaled(m_picture[i]) : table[std::size_t(m_picture[i])];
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
    CalculateDiffVectors::forEachHalfSpaceDiffBlock(
        CalculateDiffVectors::centresOf(*reflexes, parameter.getWhichReflectionMiddleShouldUsed()),
        parameter.getMinLength(), parameter.getMaxLength(),
        [&](const double* x, const double* y, const double* z, const std::uint64_t* kept, std::size_t n) {
            // Nearly every word is full: the bit count, a library call without a processor
            // instruction for it, is left to the others.
            for (std::size_t w = 0; w < (n + 63) / 64; ++w)
                vectors += kept[w] == ~std::uint64_t(0) ? 64 : std::size_t(__builtin_popcountll(kept[w]));
            return inside = histogram.countAll(x, y, z, kept, n);
        });
    if (!inside)
        return 0.0f;
    // Known only once the pairs are counted, so it follows the counting here.
    logger->log(" DifferenceVectorCount: " + numberToString<std::size_t>(vectors), KRV::Debug);
    const float score = histogram.finish(largest);
    logger->log("<< KRVSphericalProjection::getSphericalHistoImage()", KRV::Debug, KRV::MethodControl);
    return score;
}
