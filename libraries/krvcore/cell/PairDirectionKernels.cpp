#include "krvcore/cell/PairDirectionKernels.h"

#include <cmath>

#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PairDirectionKernels {

#ifdef __SSE2__
namespace sse2 {
#include "krvcore/cell/PairDirectionKernels.inl"
}  // namespace sse2
#else
// Without vector registers: the pair rule one pair at a time, and no direction settled early.
namespace plain {
std::size_t halfSpaceDifferences(double ax, double ay, double az, const double* bx, const double* by,
                                 const double* bz, std::size_t n, const LengthWindow& window, double* outX,
                                 double* outY, double* outZ, std::uint64_t* kept)
{
    std::size_t keptCount = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a[3] = {ax, ay, az};
        const double b[3] = {bx[k], by[k], bz[k]};
        int order = 0;
        for (int c = 0; c < 3 && order == 0; ++c)
            order = b[c] > a[c] ? 1 : b[c] < a[c] ? -1 : 0;
        double d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = order >= 0 ? b[c] - a[c] : a[c] - b[c];
        const double square = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        outX[k] = d[0];
        outY[k] = d[1];
        outZ[k] = d[2];
        if (k % 64 == 0)
            kept[k / 64] = 0;
        if (square >= window.fromSquare && square < window.belowSquare) {
            kept[k / 64] |= std::uint64_t(1) << (k % 64);
            ++keptCount;
        }
    }
    return keptCount;
}
void roughBins(const double*, const double*, const double*, std::size_t n, const RoughBinning&, std::int32_t*,
               std::uint64_t* settled)
{
    for (std::size_t w = 0; w < (n + 63) / 64; ++w)
        settled[w] = 0;
}
}  // namespace plain
#endif

#ifdef KRV_AVX2_KERNELS
// PairDirectionKernelsAvx2.cpp, built for AVX2.
namespace avx2 {
extern const Kernels kKernels;
}
// PairDirectionKernelsAvx512.cpp, built for AVX-512.
namespace avx512 {
extern const Kernels kKernels;
}
#endif

namespace {

// The least s in [0, inf] with sqrt(s) passing `passes`, which must fail at 0 and pass at inf and,
// with sqrt never decreasing, passes from there on: a bisection over the bit patterns of the
// non-negative doubles, which are ordered as their values are.
template <typename Passes>
double leastPassing(Passes passes)
{
    std::uint64_t failing = 0;  // the bits of +0.0
    std::uint64_t passing = 0x7ff0000000000000u;  // the bits of +inf
    while (passing - failing > 1) {
        const std::uint64_t middle = failing + (passing - failing) / 2;
        double s;
        std::memcpy(&s, &middle, sizeof s);
        (passes(std::sqrt(s)) ? passing : failing) = middle;
    }
    double s;
    std::memcpy(&s, &passing, sizeof s);
    return s;
}

const Kernels kPlainest = {
#ifdef __SSE2__
    "SSE2", &sse2::halfSpaceDifferences, &sse2::roughBins
#else
    "plain", &plain::halfSpaceDifferences, &plain::roughBins
#endif
};

bool hasAvx2()
{
#ifdef KRV_AVX2_KERNELS
    // Idempotent; needed when the first call comes from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool hasAvx512()
{
#ifdef KRV_AVX2_KERNELS
    // hasAvx2 has initialised the processor's feature flags when the second test runs.
    return hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

}  // namespace

LengthWindow lengthWindow(double lower, double upper)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double never = std::numeric_limits<double>::quiet_NaN();
    const auto above = [lower](double length) { return lower < length; };
    const auto notBelow = [upper](double length) { return !(length < upper); };
    LengthWindow window;
    // Squares are never below +0 (nor is -0, the square of nothing here), and sqrt(inf) is inf.
    if (above(0.0))
        window.fromSquare = -inf;
    else if (!above(inf))
        window.fromSquare = never;
    else
        window.fromSquare = leastPassing(above);
    if (notBelow(0.0))
        window.belowSquare = never;
    else
        window.belowSquare = leastPassing(notBelow);  // sqrt(inf) < upper never holds
    return window;
}

std::size_t availableCount()
{
    return hasAvx512() ? 3 : hasAvx2() ? 2 : 1;
}

const Kernels& available(std::size_t i)
{
#ifdef KRV_AVX2_KERNELS
    if (i == 1 && hasAvx2())
        return avx2::kKernels;
    if (i == 2 && hasAvx512())
        return avx512::kKernels;
#endif
    (void)i;
    return kPlainest;
}

const Kernels& best()
{
    static const Kernels& chosen = available(availableCount() - 1);
    return chosen;
}

}  // namespace PairDirectionKernels
