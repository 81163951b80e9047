// The pair-direction kernels for processors with AVX-512 (foundation and double/quadword
// instructions): this file alone is compiled for them, and runs only where the processor says it
// has them.
#include "krvcore/cell/PairDirectionKernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__)
#include <immintrin.h>

#include <cstring>

namespace PairDirectionKernels {
namespace avx512 {
#include "krvcore/cell/PairDirectionKernels.inl"

extern const Kernels kKernels;
const Kernels kKernels = {"AVX-512", &halfSpaceDifferences, &roughBins};
}  // namespace avx512
}  // namespace PairDirectionKernels
#endif
