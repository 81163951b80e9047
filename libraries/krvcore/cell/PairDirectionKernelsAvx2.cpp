// The pair-direction kernels for processors with AVX2 and FMA: this file alone is compiled for them, and
// runs only where the processor says it has them.
#include "krvcore/cell/PairDirectionKernels.h"

#ifdef __AVX2__
#include <immintrin.h>

#include <cstring>

namespace PairDirectionKernels {
namespace avx2 {
#include "krvcore/cell/PairDirectionKernels.inl"

extern const Kernels kKernels;
const Kernels kKernels = {"AVX2 with FMA", &halfSpaceDifferences, &roughBins};
}  // namespace avx2
}  // namespace PairDirectionKernels
#endif
