// Kernels of the tilt-axis trial's pair scoring that take several pairs per instruction: the
// half-space differences inside a length window, and rough direction bins with the certainty that
// the exact rule gives the same bins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tyxcore/TyxExport.h"

namespace PairDirectionKernels {

// The length window lower < |d| < upper on the squared length s = (x·x + y·y) + z·z whose correctly
// rounded square root |d| is: as that root never decreases when s grows, lower < sqrt(s) exactly when
// s >= fromSquare, and sqrt(s) < upper exactly when s < belowSquare (not-a-number bounds when no s
// passes, so that every comparison fails; a length that is not a number fails both ways as well).
// The kernels then compare s and need no square root.
struct LengthWindow {
    double fromSquare;
    double belowSquare;
};
KRV_EXPORT LengthWindow lengthWindow(double lower, double upper);

// For every b in [0, n): the half-space difference d of the pair (a, b) by the rule of
// CalculateDiffVectors::forEachDiffVector (b - a when b is not below a in x, y, z order, else
// a - b), bit for bit as that rule makes it, written to out[b] (room for n each); and bit b % 64 of
// kept[b / 64] set when the window's lower < |d| < upper (the (n + 63) / 64 words are overwritten,
// bits past n are 0). Returns the number kept.
using HalfSpaceDifferences = std::size_t (*)(double ax, double ay, double az, const double* bx, const double* by,
                                             const double* bz, std::size_t n, const LengthWindow& window,
                                             double* outX, double* outY, double* outZ, std::uint64_t* kept);

// The bins in which the rough arctangent puts a direction, for azimuth phi = atan2(y, x) + pi/2
// and polar angle theta = atan2(sqrt(x² + y²), z).
struct RoughBinning {
    double phiBinsPerRadian;    // 1 / the float bin size of the azimuth
    double thetaBinsPerRadian;  // 1 / the float bin size of the polar angle
    double phiBins;             // the number of azimuth bins
    double thetaBins;           // the number of polar bins
};
// For k in [0, n): bit k % 64 of settled[k / 64] set when every angle within the estimate's error
// of the estimate, rounded as the exact rule rounds it, falls into one bin of each angle inside the
// histogram; then cell[k] (room for n) is the cell of those bins, azimuth bin × thetaBins + polar
// bin. Otherwise the bit is clear (near a bin edge, outside the range, on the z axis, a coordinate
// that is not a number or too large or small for the estimate, a histogram of more cells than an
// int counts) and the cell means nothing. The words are overwritten.
using RoughBins = void (*)(const double* x, const double* y, const double* z, std::size_t n,
                           const RoughBinning& binning, std::int32_t* cell, std::uint64_t* settled);

struct Kernels {
    const char* name;
    HalfSpaceDifferences halfSpaceDifferences;
    RoughBins roughBins;
};

// The widest kernels this processor runs.
KRV_EXPORT const Kernels& best();
// Every version this build holds that this processor runs, the plainest first (for the tests,
// which compare each with the exact rules).
KRV_EXPORT std::size_t availableCount();
KRV_EXPORT const Kernels& available(std::size_t i);

}  // namespace PairDirectionKernels
