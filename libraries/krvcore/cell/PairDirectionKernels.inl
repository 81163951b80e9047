// The body of the pair-direction kernels, included by each translation unit that builds them for
// one instruction set: the vector width comes from the compiler's target (two doubles or four
// floats with SSE2, twice as many with AVX2, four times as many with AVX-512), the operations are
// the same, so every exactly computed value is the same bits.
// Expects the including file to open a namespace of its own around it.

// The lane helpers that the generic vector operations of the compiler do not offer.
#if defined(__AVX512F__) && defined(__AVX512DQ__)
constexpr int kLanes = 8;
typedef double Vd __attribute__((vector_size(64)));
typedef long long Vm __attribute__((vector_size(64)));
inline Vd splat(double v) { return Vd(_mm512_set1_pd(v)); }
inline Vd load(const double* p) { return Vd(_mm512_loadu_pd(p)); }
inline void store(double* p, Vd v) { _mm512_storeu_pd(p, __m512d(v)); }
inline int bitsOf(Vm m) { return int(_mm512_movepi64_mask(__m512i(m))); }
constexpr int kFloatLanes = 16;
typedef float Vf __attribute__((vector_size(64)));
typedef int Vi __attribute__((vector_size(64)));
inline Vf splatFloat(float v) { return Vf(_mm512_set1_ps(v)); }
// The zero-masking forms with every lane chosen: the plain ones of this compiler's headers pass an
// uninitialised vector for the lanes that no mask leaves out, which its warnings then report.
constexpr __mmask8 kAllOf8 = 0xff;
constexpr __mmask16 kAllOf16 = 0xffff;
// Sixteen doubles from p, rounded to float.
inline Vf loadAsFloats(const double* p)
{
    typedef float Half __attribute__((vector_size(32)));
    const Half low = Half(_mm512_maskz_cvtpd_ps(kAllOf8, _mm512_loadu_pd(p)));
    const Half high = Half(_mm512_maskz_cvtpd_ps(kAllOf8, _mm512_loadu_pd(p + 8)));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
inline Vf squareRoot(Vf v) { return Vf(_mm512_maskz_sqrt_ps(kAllOf16, __m512(v))); }
inline int floatBitsOf(Vi m) { return int(_mm512_movepi32_mask(__m512i(m))); }
inline Vi truncated(Vf v) { return Vi(_mm512_maskz_cvttps_epi32(kAllOf16, __m512(v))); }
#elif defined(__AVX2__)
constexpr int kLanes = 4;
typedef double Vd __attribute__((vector_size(32)));
typedef long long Vm __attribute__((vector_size(32)));
inline Vd splat(double v) { return Vd(_mm256_set1_pd(v)); }
inline Vd load(const double* p) { return Vd(_mm256_loadu_pd(p)); }
inline void store(double* p, Vd v) { _mm256_storeu_pd(p, __m256d(v)); }
inline int bitsOf(Vm m) { return _mm256_movemask_pd(__m256d(m)); }
// Floats, twice as many a register, for the rough bins.
constexpr int kFloatLanes = 8;
typedef float Vf __attribute__((vector_size(32)));
typedef int Vi __attribute__((vector_size(32)));
inline Vf splatFloat(float v) { return Vf(_mm256_set1_ps(v)); }
// Eight doubles from p, rounded to float.
inline Vf loadAsFloats(const double* p)
{
    return Vf(_mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(p + 4)), _mm256_cvtpd_ps(_mm256_loadu_pd(p))));
}
inline Vf squareRoot(Vf v) { return Vf(_mm256_sqrt_ps(__m256(v))); }
inline int floatBitsOf(Vi m) { return _mm256_movemask_ps(__m256(m)); }
// The truncations of a and b (numbers inside the int range).
inline Vi truncated(Vf v) { return Vi(_mm256_cvttps_epi32(__m256(v))); }
#else
constexpr int kLanes = 2;
typedef double Vd __attribute__((vector_size(16)));
typedef long long Vm __attribute__((vector_size(16)));
inline Vd splat(double v) { return Vd(_mm_set1_pd(v)); }
inline Vd load(const double* p) { return Vd(_mm_loadu_pd(p)); }
inline void store(double* p, Vd v) { _mm_storeu_pd(p, __m128d(v)); }
inline int bitsOf(Vm m) { return _mm_movemask_pd(__m128d(m)); }
constexpr int kFloatLanes = 4;
typedef float Vf __attribute__((vector_size(16)));
typedef int Vi __attribute__((vector_size(16)));
inline Vf splatFloat(float v) { return Vf(_mm_set1_ps(v)); }
inline Vf loadAsFloats(const double* p)
{
    return Vf(_mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2))));
}
inline Vf squareRoot(Vf v) { return Vf(_mm_sqrt_ps(__m128(v))); }
inline int floatBitsOf(Vi m) { return _mm_movemask_ps(__m128(m)); }
inline Vi truncated(Vf v) { return Vi(_mm_cvttps_epi32(__m128(v))); }
#endif

inline Vd select(Vm mask, Vd yes, Vd no) { return Vd((mask & Vm(yes)) | (~mask & Vm(no))); }
// a·b + c for the rough estimate only, fused where the processor can (one rounding instead of two,
// so within the error budget below either way). Exactly computed values never go through it.
#if defined(__AVX512F__) && defined(__AVX512DQ__)
inline Vf multiplyAdd(Vf a, Vf b, Vf c) { return Vf(_mm512_fmadd_ps(__m512(a), __m512(b), __m512(c))); }
#elif defined(__FMA__) && defined(__AVX2__)
inline Vf multiplyAdd(Vf a, Vf b, Vf c) { return Vf(_mm256_fmadd_ps(__m256(a), __m256(b), __m256(c))); }
#else
inline Vf multiplyAdd(Vf a, Vf b, Vf c) { return a * b + c; }
#endif
inline Vf select(Vi mask, Vf yes, Vf no) { return Vf((mask & Vi(yes)) | (~mask & Vi(no))); }
inline Vf magnitude(Vf v) { return Vf(Vi(v) & ~Vi(splatFloat(-0.0f))); }
inline Vf signOf(Vf v) { return Vf(Vi(v) & Vi(splatFloat(-0.0f))); }

// The count values at `from`, then `filler` up to `width`.
template <int width>
inline void pad(const double* from, int count, double filler, double* to)
{
    for (int l = 0; l < width; ++l)
        to[l] = l < count ? from[l] : filler;
}

// Bits for the group of lanes starting at k (a multiple of the group width, which divides 64):
// a word's first group clears it.
inline void setBits(std::uint64_t* words, std::size_t k, int bits)
{
    std::uint64_t& word = words[k / 64];
    if (k % 64 == 0)
        word = 0;
    word |= std::uint64_t(unsigned(bits)) << (k % 64);
}

// Runs `lanes(first, count)` on full groups of `width` from 0 to n, and once more on the rest, if
// any, copied into padded arrays: a kernel has one code path for every value it computes.
template <int width, class Lanes>
void inGroups(std::size_t n, Lanes lanes)
{
    std::size_t k = 0;
    for (; k + width <= n; k += width)
        lanes(k, width);
    if (k < n)
        lanes(k, int(n - k));
}

std::size_t halfSpaceDifferences(double ax, double ay, double az, const double* bx, const double* by,
                                 const double* bz, std::size_t n, const PairDirectionKernels::LengthWindow& window,
                                 double* outX, double* outY, double* outZ, std::uint64_t* kept)
{
    const Vd vax = splat(ax), vay = splat(ay), vaz = splat(az);
    const Vd vFrom = splat(window.fromSquare), vBelow = splat(window.belowSquare);
    const Vd zero = splat(0.0);
    std::size_t keptCount = 0;
    inGroups<kLanes>(n, [&](std::size_t k, int count) {
        // A short last group is padded with copies of a; its padding lanes are neither written nor kept.
        double px[kLanes], py[kLanes], pz[kLanes];
        const bool full = count == kLanes;
        if (!full)
            pad<kLanes>(bx + k, count, ax, px), pad<kLanes>(by + k, count, ay, py), pad<kLanes>(bz + k, count, az, pz);
        const Vd vbx = load(full ? bx + k : px), vby = load(full ? by + k : py), vbz = load(full ? bz + k : pz);
        const Vd ex = vbx - vax, ey = vby - vay, ez = vbz - vaz;
        // b below a in x, y, z order, read off b - a: b[k] > a[k] exactly when b[k] - a[k] > 0,
        // and b[k] < a[k] exactly when it is < 0 (the difference of unequal doubles is never 0;
        // infinities and not-a-numbers compare neither way on both sides).
        const Vm flip = (ex < zero) | (~(ex > zero) & ((ey < zero) | (~(ey > zero) & (ez < zero))));
        // a - b itself, not -(b - a): the two differ in the sign of a zero component.
        const Vd fx = select(flip, vax - vbx, ex), fy = select(flip, vay - vby, ey), fz = select(flip, vaz - vbz, ez);
        // The square of BasicMath::Norm's sqrt((x·x + y·y) + z·z), against the window's squares.
        const Vd square = fx * fx + fy * fy + fz * fz;
        const int bits = bitsOf((square >= vFrom) & (square < vBelow)) & ((1 << count) - 1);
        if (full) {
            store(outX + k, fx);
            store(outY + k, fy);
            store(outZ + k, fz);
        } else {
            double lx[kLanes], ly[kLanes], lz[kLanes];
            store(lx, fx);
            store(ly, fy);
            store(lz, fz);
            for (int l = 0; l < count; ++l) {
                outX[k + std::size_t(l)] = lx[l];
                outY[k + std::size_t(l)] = ly[l];
                outZ[k + std::size_t(l)] = lz[l];
            }
        }
        setBits(kept, k, bits);
        keptCount += std::size_t(__builtin_popcount(unsigned(bits)));
    });
    return keptCount;
}

// The rough bins are taken in float, as many lanes again. The estimate of an angle is off by less
// than 2.1e-6 rad: rounding the coordinates to float (relative 2^-24 each: 1.5e-7 in an angle),
// the square root of x² + y² (2e-7), the quotient (6e-8), the polynomial of Abramowitz & Stegun
// 4.4.49 (2e-8, with its coefficients rounded to float 1.2e-7) evaluated in float (nine steps of
// at most two roundings each on values below 1: below 1e-6), and the folding with pi/2 and pi and
// the azimuth's pi/2, constants and sums each rounded (5e-7). kMargin is more than twice that
// bound, which already adds every error at its worst. The bin bounds take three float roundings
// more (relative 2^-24 each, and as many for the factors) besides the exact rule's own two (2^-22
// in all): kSlack, 2^-20, covers both. Directions whose coordinates reach 1e15 (their squares
// would overflow a float) or whose components add up to less than 1e-15 (float would lose their
// relative precision) are never settled. What the margin and slack leave unsettled (some 0.5 % of
// directions for bins of pi/512) goes to the exact rule.
constexpr float kMargin = 5e-6f;
constexpr float kSlack = 0x1p-20f;
constexpr float kLargest = 1e15f;
constexpr float kSmallest = 1e-15f;

// atan2(y, x), the octant folded in as std::atan2 does (-0.0 in x taken as +0.0, which changes no
// angle the bins take); not a number when both arguments are 0 or both infinite.
inline Vf roughAtan2(Vf y, Vf x)
{
    const Vf ax = magnitude(x), ay = magnitude(y);
    const Vi steep = ay > ax;
    const Vf t = select(steep, ax, ay) / select(steep, ay, ax);
    const Vf t2 = t * t;
    Vf p = splatFloat(0.0028662257f);
    p = multiplyAdd(t2, p, splatFloat(-0.0161657367f));
    p = multiplyAdd(t2, p, splatFloat(0.0429096138f));
    p = multiplyAdd(t2, p, splatFloat(-0.0752896400f));
    p = multiplyAdd(t2, p, splatFloat(0.1065626393f));
    p = multiplyAdd(t2, p, splatFloat(-0.1420889944f));
    p = multiplyAdd(t2, p, splatFloat(0.1999355085f));
    p = multiplyAdd(t2, p, splatFloat(-0.3333314528f));
    p = multiplyAdd(t2, p, splatFloat(1.0f));
    Vf angle = t * p;
    angle = select(steep, splatFloat(1.57079632679f) - angle, angle);
    angle = select(x < splatFloat(0.0f), splatFloat(3.14159265359f) - angle, angle);
    return Vf(Vi(angle) ^ Vi(signOf(y)));
}

// The lanes whose every angle within the margin of `angle`, rounded as the exact rule rounds it,
// lies in one bin inside [0, bins); their bin goes to bin.
struct BinBounds {
    Vf marginLowerFactor;  // binsPerRadian × (1 - kSlack), as float
    Vf marginUpperFactor;  // binsPerRadian × (1 + kSlack), as float
    Vf bins;
};
inline BinBounds binBounds(double binsPerRadian, double bins)
{
    // bins as float is exact for every histogram of fewer than 2^24 bins a side.
    return {splatFloat(float(binsPerRadian)) * splatFloat(1.0f - kSlack),
            splatFloat(float(binsPerRadian)) * splatFloat(1.0f + kSlack), splatFloat(float(bins))};
}
inline int settledBins(Vf angle, const BinBounds& bounds, Vi& bin)
{
    const Vf lower = (angle - splatFloat(kMargin)) * bounds.marginLowerFactor;
    const Vf upper = (angle + splatFloat(kMargin)) * bounds.marginUpperFactor;
    // upper < bins keeps each conversion below in the int range.
    const Vi inside = (lower >= splatFloat(0.0f)) & (upper < bounds.bins);
    // Lanes outside convert 0, so that every conversion is of a number in range.
    bin = truncated(Vf(inside & Vi(lower)));
    return floatBitsOf(inside & (bin == truncated(Vf(inside & Vi(upper)))));
}

void roughBins(const double* x, const double* y, const double* z, std::size_t n,
               const PairDirectionKernels::RoughBinning& binning, std::int32_t* cell, std::uint64_t* settled)
{
    // Cell numbers are ints: a larger histogram is left to the exact rule.
    const bool cellsAreInts = binning.phiBins * binning.thetaBins <= 2147483647.0;
    Vi rowLength{};
    rowLength += std::int32_t(cellsAreInts ? binning.thetaBins : 0.0);
    // Held in registers across the loop rather than read back from the binning after every store.
    const BinBounds phiBounds = binBounds(binning.phiBinsPerRadian, binning.phiBins);
    const BinBounds thetaBounds = binBounds(binning.thetaBinsPerRadian, binning.thetaBins);
    const int cellsMask = cellsAreInts ? -1 : 0;
    inGroups<kFloatLanes>(n, [&](std::size_t k, int count) {
        double px[kFloatLanes], py[kFloatLanes], pz[kFloatLanes];
        const bool full = count == kFloatLanes;
        if (!full)
            pad<kFloatLanes>(x + k, count, 1.0, px), pad<kFloatLanes>(y + k, count, 0.0, py),
                pad<kFloatLanes>(z + k, count, 0.0, pz);
        const Vf vx = loadAsFloats(full ? x + k : px), vy = loadAsFloats(full ? y + k : py),
                 vz = loadAsFloats(full ? z + k : pz);
        const Vf ax = magnitude(vx), ay = magnitude(vy), az = magnitude(vz);
        const Vf large = splatFloat(kLargest);
        // Not-a-numbers fail these comparisons too.
        const Vi usable = (ax < large) & (ay < large) & (az < large) & (ax + ay + az >= splatFloat(kSmallest));
        const Vf rho = squareRoot(vx * vx + vy * vy);
        Vi a, b;
        const int both = floatBitsOf(usable) &
                         settledBins(roughAtan2(vy, vx) + splatFloat(1.57079632679f), phiBounds, a) &
                         settledBins(roughAtan2(rho, vz), thetaBounds, b) & ((1 << count) - 1) & cellsMask;
        // a < phiBins and b < thetaBins in the settled lanes: below phiBins × thetaBins.
        const Vi cells = a * rowLength + b;
        if (full) {
            std::memcpy(cell + k, &cells, sizeof cells);
        } else {
            for (int l = 0; l < count; ++l)
                cell[k + std::size_t(l)] = cells[l];
        }
        setBits(settled, k, both);
    });
}
