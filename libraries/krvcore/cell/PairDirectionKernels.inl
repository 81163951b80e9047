// The body of the pair-direction kernels, included by each translation unit that builds them for
// one instruction set: the vector width comes from the compiler's target (two doubles with SSE2,
// four with AVX2), the operations are the same, so every exactly computed value is the same bits.
// Expects the including file to open a namespace of its own around it.

// The lane helpers that the generic vector operations of the compiler do not offer.
#if defined(__AVX2__)
constexpr int kLanes = 4;
typedef double Vd __attribute__((vector_size(32)));
typedef long long Vm __attribute__((vector_size(32)));
inline Vd splat(double v) { return Vd(_mm256_set1_pd(v)); }
inline Vd load(const double* p) { return Vd(_mm256_loadu_pd(p)); }
inline void store(double* p, Vd v) { _mm256_storeu_pd(p, __m256d(v)); }
inline Vd squareRoot(Vd v) { return Vd(_mm256_sqrt_pd(__m256d(v))); }
inline int bitsOf(Vm m) { return _mm256_movemask_pd(__m256d(m)); }
// Stores the truncations of a (numbers inside the int range) and returns the lanes where those of
// b are the same.
inline int sameTruncation(Vd a, Vd b, std::int32_t* out)
{
    const __m128i ia = _mm256_cvttpd_epi32(__m256d(a)), ib = _mm256_cvttpd_epi32(__m256d(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ia);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ia, ib)));
}
#else
constexpr int kLanes = 2;
typedef double Vd __attribute__((vector_size(16)));
typedef long long Vm __attribute__((vector_size(16)));
inline Vd splat(double v) { return Vd(_mm_set1_pd(v)); }
inline Vd load(const double* p) { return Vd(_mm_loadu_pd(p)); }
inline void store(double* p, Vd v) { _mm_storeu_pd(p, __m128d(v)); }
inline Vd squareRoot(Vd v) { return Vd(_mm_sqrt_pd(__m128d(v))); }
inline int bitsOf(Vm m) { return _mm_movemask_pd(__m128d(m)); }
inline int sameTruncation(Vd a, Vd b, std::int32_t* out)
{
    const __m128i ia = _mm_cvttpd_epi32(__m128d(a)), ib = _mm_cvttpd_epi32(__m128d(b));
    std::int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), ia);
    out[0] = lanes[0];
    out[1] = lanes[1];
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ia, ib))) & 3;
}
#endif

inline Vd select(Vm mask, Vd yes, Vd no) { return Vd((mask & Vm(yes)) | (~mask & Vm(no))); }
inline Vd magnitude(Vd v) { return Vd(Vm(v) & ~Vm(splat(-0.0))); }
inline Vd signOf(Vd v) { return Vd(Vm(v) & Vm(splat(-0.0))); }

// The count values at `from`, then `filler` up to kLanes.
inline void pad(const double* from, int count, double filler, double* to)
{
    for (int l = 0; l < kLanes; ++l)
        to[l] = l < count ? from[l] : filler;
}

// Runs `lanes(first, count)` on full groups of kLanes from 0 to n, and once more on the rest, if
// any, copied into padded arrays: a kernel has one code path for every value it computes.
template <class Lanes>
void inGroups(std::size_t n, Lanes lanes)
{
    std::size_t k = 0;
    for (; k + kLanes <= n; k += kLanes)
        lanes(k, kLanes);
    if (k < n)
        lanes(k, int(n - k));
}

std::size_t keptDifferences(double ax, double ay, double az, const double* bx, const double* by, const double* bz,
                            std::size_t n, double lower, double upper, double* outX, double* outY, double* outZ)
{
    const Vd vax = splat(ax), vay = splat(ay), vaz = splat(az), vLower = splat(lower), vUpper = splat(upper);
    const Vd zero = splat(0.0);
    std::size_t written = 0;
    inGroups(n, [&](std::size_t k, int count) {
        // A short last group is padded with copies of a, whose lanes are never written.
        double px[kLanes], py[kLanes], pz[kLanes];
        const bool full = count == kLanes;
        if (!full)
            pad(bx + k, count, ax, px), pad(by + k, count, ay, py), pad(bz + k, count, az, pz);
        const Vd vbx = load(full ? bx + k : px), vby = load(full ? by + k : py), vbz = load(full ? bz + k : pz);
        const Vd ex = vbx - vax, ey = vby - vay, ez = vbz - vaz;
        // b below a in x, y, z order, read off b - a: b[k] > a[k] exactly when b[k] - a[k] > 0,
        // and b[k] < a[k] exactly when it is < 0 (the difference of unequal doubles is never 0;
        // infinities and not-a-numbers compare neither way on both sides).
        const Vm flip = (ex < zero) | (~(ex > zero) & ((ey < zero) | (~(ey > zero) & (ez < zero))));
        // a - b itself, not -(b - a): the two differ in the sign of a zero component.
        const Vd fx = select(flip, vax - vbx, ex), fy = select(flip, vay - vby, ey), fz = select(flip, vaz - vbz, ez);
        // BasicMath::Norm: sqrt((x·x + y·y) + z·z), correctly rounded.
        const Vd length = squareRoot(fx * fx + fy * fy + fz * fz);
        const int kept = bitsOf((vLower < length) & (length < vUpper)) & ((1 << count) - 1);
        double lx[kLanes], ly[kLanes], lz[kLanes];
        store(lx, fx);
        store(ly, fy);
        store(lz, fz);
        // Every lane is written; the count moves past the kept ones only.
        for (int l = 0; l < count; ++l) {
            outX[written] = lx[l];
            outY[written] = ly[l];
            outZ[written] = lz[l];
            written += std::size_t((kept >> l) & 1);
        }
    });
    return written;
}

// atan2(y, x) within 2e-8 rad: the polynomial of Abramowitz & Stegun 4.4.49 for atan on [0, 1]
// (|error| <= 2e-8), the octant folded in as std::atan2 does (-0.0 in x taken as +0.0, which
// changes no angle the bins take); not a number when both arguments are 0 or both infinite.
inline Vd roughAtan2(Vd y, Vd x)
{
    const Vd ax = magnitude(x), ay = magnitude(y);
    const Vm steep = ay > ax;
    const Vd t = select(steep, ax, ay) / select(steep, ay, ax);
    const Vd t2 = t * t;
    Vd p = splat(0.0028662257);
    p = splat(-0.0161657367) + t2 * p;
    p = splat(0.0429096138) + t2 * p;
    p = splat(-0.0752896400) + t2 * p;
    p = splat(0.1065626393) + t2 * p;
    p = splat(-0.1420889944) + t2 * p;
    p = splat(0.1999355085) + t2 * p;
    p = splat(-0.3333314528) + t2 * p;
    p = splat(1.0) + t2 * p;
    Vd angle = t * p;
    angle = select(steep, splat(1.5707963267948966) - angle, angle);
    angle = select(x < splat(0.0), splat(3.141592653589793) - angle, angle);
    return Vd(Vm(angle) ^ Vm(signOf(y)));
}

// The lanes whose every angle within the margin of `angle`, rounded as the exact rule rounds it,
// lies in one bin inside [0, bins); their bin goes to out.
inline int settledBins(Vd angle, double binsPerRadian, double bins, const PairDirectionKernels::RoughBinning& b,
                       std::int32_t* out)
{
    const Vd lower = (angle - splat(b.margin)) * splat(binsPerRadian) * splat(1.0 - b.slack);
    const Vd upper = (angle + splat(b.margin)) * splat(binsPerRadian) * splat(1.0 + b.slack);
    const Vm inside = (lower >= splat(0.0)) & (upper < splat(bins));
    // Lanes outside convert 0, so that every conversion is of a number in range.
    const int same = sameTruncation(Vd(inside & Vm(lower)), Vd(inside & Vm(upper)), out);
    return same & bitsOf(inside);
}

void roughBins(const double* x, const double* y, const double* z, std::size_t n,
               const PairDirectionKernels::RoughBinning& binning, std::int32_t* phiBin, std::int32_t* thetaBin,
               unsigned char* settled)
{
    inGroups(n, [&](std::size_t k, int count) {
        double px[kLanes], py[kLanes], pz[kLanes];
        const bool full = count == kLanes;
        if (!full)
            pad(x + k, count, 1.0, px), pad(y + k, count, 0.0, py), pad(z + k, count, 0.0, pz);
        const Vd vx = load(full ? x + k : px), vy = load(full ? y + k : py), vz = load(full ? z + k : pz);
        const Vd rho = squareRoot(vx * vx + vy * vy);
        std::int32_t a[kLanes], b[kLanes];
        // A coordinate that is not a number makes the estimate, and so both bounds, not a number.
        const int both = settledBins(roughAtan2(vy, vx) + splat(1.5707963267948966), binning.phiBinsPerRadian,
                                     binning.phiBins, binning, a) &
                         settledBins(roughAtan2(rho, vz), binning.thetaBinsPerRadian, binning.thetaBins, binning, b);
        for (int l = 0; l < count; ++l) {
            phiBin[k + std::size_t(l)] = a[l];
            thetaBin[k + std::size_t(l)] = b[l];
            settled[k + std::size_t(l)] = (unsigned char)((both >> l) & 1);
        }
    });
}
