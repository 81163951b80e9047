#include "krvcore/cell/PairDirectionKernels.h"

#include <cmath>

#include <cstring>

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
                                 const double* bz, std::size_t n, double lower, double upper, double* outX,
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
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        outX[k] = d[0];
        outY[k] = d[1];
        outZ[k] = d[2];
        if (k % 64 == 0)
            kept[k / 64] = 0;
        if (lower < length && length < upper) {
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
#endif

namespace {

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

}  // namespace

std::size_t availableCount()
{
    return hasAvx2() ? 2 : 1;
}

const Kernels& available(std::size_t i)
{
#ifdef KRV_AVX2_KERNELS
    if (i == 1 && hasAvx2())
        return avx2::kKernels;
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
