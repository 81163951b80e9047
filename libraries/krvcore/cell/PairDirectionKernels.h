// Kernels of the tilt-axis trial's pair scoring that take several pairs per instruction: the
// half-space differences inside a length window, and rough direction bins with the certainty that
// the exact rule gives the same bins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tyxcore/TyxExport.h"

namespace PairDirectionKernels {

// For every b in [0, n): the half-space difference of the pair (a, b) by the rule of
// CalculateDiffVectors::forEachDiffVector (b - a when b is not below a in x, y, z order, else
// a - b; kept when lower < |d| < upper), written in order to out (room for n each) when kept,
// bit for bit as that rule writes it. Returns the number written.
using KeptDifferences = std::size_t (*)(double ax, double ay, double az, const double* bx, const double* by,
                                        const double* bz, std::size_t n, double lower, double upper, double* outX,
                                        double* outY, double* outZ);

// The bins in which the rough arctangent puts a direction, for azimuth phi = atan2(y, x) + pi/2
// and polar angle theta = atan2(sqrt(x² + y²), z).
struct RoughBinning {
    double phiBinsPerRadian;    // 1 / the float bin size of the azimuth
    double thetaBinsPerRadian;  // 1 / the float bin size of the polar angle
    double phiBins;             // the number of azimuth bins
    double thetaBins;           // the number of polar bins
};
// For k in [0, n): settled[k] = 1 when every angle within the estimate's error of the estimate,
// rounded as the exact rule rounds it, falls into one bin of each angle inside the histogram;
// then phiBin[k] and thetaBin[k] are those bins. Otherwise settled[k] = 0 (near a bin edge,
// outside the range, on the z axis, a coordinate that is not a number or too large or small for
// the estimate) and the bins mean nothing.
using RoughBins = void (*)(const double* x, const double* y, const double* z, std::size_t n,
                           const RoughBinning& binning, std::int32_t* phiBin, std::int32_t* thetaBin,
                           unsigned char* settled);

struct Kernels {
    const char* name;
    KeptDifferences keptDifferences;
    RoughBins roughBins;
};

// The widest kernels this processor runs.
KRV_EXPORT const Kernels& best();
// Every version this build holds that this processor runs, the plainest first (for the tests,
// which compare each with the exact rules).
KRV_EXPORT std::size_t availableCount();
KRV_EXPORT const Kernels& available(std::size_t i);

}  // namespace PairDirectionKernels
