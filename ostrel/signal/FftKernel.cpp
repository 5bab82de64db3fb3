#include "FftKernel.h"

#include <cmath>
#include <cstdint>
#include <new>

#if defined(__AVX__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

namespace AFM_FFT_NAMESPACE {
namespace {

// The angle constant of the transform: on purpose not the full-precision pi.
constexpr double kAngle = 3.14159;
// Blocks of 2^kCacheLog samples (16 KiB) run all their stages in L1.
constexpr unsigned kCacheLog = 10;
// Tiles of the bit reversal: 2^kTileLog rows of 2^kTileLog samples per side,
// few enough rows to share the ways of one cache set.
constexpr unsigned kTileLog = 3;
// Below 2^kVectorLog samples the plain scalar loop does the work.
constexpr unsigned kVectorLog = 4;

// ---- Four complex values in split form ------------------------------------
// A quad holds samples 0..3 of a group with their real parts in one vector and
// their imaginary parts in another, lanes in the order 0, 2, 1, 3 (what
// unpacking two interleaved vectors gives). The twiddle tables use the same
// lane order, so lanes meet their own twiddles.

#if defined(__AVX__)
struct Lanes {
    __m256d v;
};
inline Lanes add(Lanes a, Lanes b) { return {_mm256_add_pd(a.v, b.v)}; }
inline Lanes sub(Lanes a, Lanes b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline Lanes mul(Lanes a, Lanes b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline Lanes mul(Lanes a, double f) { return {_mm256_mul_pd(a.v, _mm256_set1_pd(f))}; }
inline Lanes loadLanes(const double* p) { return {_mm256_load_pd(p)}; }

struct Quad {
    Lanes re, im;
};
inline Quad loadQuad(const Complex* x)
{
    const double* d = &x->re;
    __m256d a = _mm256_loadu_pd(d);      // r0 i0 r1 i1
    __m256d b = _mm256_loadu_pd(d + 4);  // r2 i2 r3 i3
    return {{_mm256_unpacklo_pd(a, b)}, {_mm256_unpackhi_pd(a, b)}};
}
inline void storeQuad(Complex* x, Quad q)
{
    double* d = &x->re;
    _mm256_storeu_pd(d, _mm256_unpacklo_pd(q.re.v, q.im.v));
    _mm256_storeu_pd(d + 4, _mm256_unpackhi_pd(q.re.v, q.im.v));
}
#else
struct Lanes {
    __m128d lo, hi;  // lo: samples 0 and 2, hi: samples 1 and 3
};
inline Lanes add(Lanes a, Lanes b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Lanes sub(Lanes a, Lanes b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Lanes mul(Lanes a, Lanes b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Lanes mul(Lanes a, double f) { return {_mm_mul_pd(a.lo, _mm_set1_pd(f)), _mm_mul_pd(a.hi, _mm_set1_pd(f))}; }
inline Lanes loadLanes(const double* p) { return {_mm_load_pd(p), _mm_load_pd(p + 2)}; }

struct Quad {
    Lanes re, im;
};
inline Quad loadQuad(const Complex* x)
{
    const double* d = &x->re;
    __m128d v0 = _mm_loadu_pd(d), v1 = _mm_loadu_pd(d + 2);
    __m128d v2 = _mm_loadu_pd(d + 4), v3 = _mm_loadu_pd(d + 6);
    return {{_mm_unpacklo_pd(v0, v2), _mm_unpacklo_pd(v1, v3)}, {_mm_unpackhi_pd(v0, v2), _mm_unpackhi_pd(v1, v3)}};
}
inline void storeQuad(Complex* x, Quad q)
{
    double* d = &x->re;
    _mm_storeu_pd(d, _mm_unpacklo_pd(q.re.lo, q.im.lo));
    _mm_storeu_pd(d + 2, _mm_unpacklo_pd(q.re.hi, q.im.hi));
    _mm_storeu_pd(d + 4, _mm_unpackhi_pd(q.re.lo, q.im.lo));
    _mm_storeu_pd(d + 6, _mm_unpackhi_pd(q.re.hi, q.im.hi));
}
#endif

inline Quad operator+(Quad a, Quad b) { return {add(a.re, b.re), add(a.im, b.im)}; }
inline Quad operator-(Quad a, Quad b) { return {sub(a.re, b.re), sub(a.im, b.im)}; }
inline Quad scaled(Quad a, double f) { return {mul(a.re, f), mul(a.im, f)}; }

// v * w with w the four twiddles at table position w: (re*wre - im*wim,
// re*wim + im*wre), the operands in the order of Complex::operator*.
inline Quad twiddled(Quad v, const double* w)
{
    Lanes wr = loadLanes(w);
    Lanes wi = loadLanes(w + 4);
    return {sub(mul(v.re, wr), mul(v.im, wi)), add(mul(v.re, wi), mul(v.im, wr))};
}

// ---- Twiddle tables --------------------------------------------------------
// Stage g (blocks of 2^(g+1), half h = 2^g) multiplies element j of every
// second half by W[j * N / 2^(g+1)], W[i] = (cos, sin) of ((i*s)*2)*3.14159/N.
// Its table holds those h entries in groups of four (8 doubles: real parts
// then imaginary parts, lanes 0, 2, 1, 3), so entry j sits at 2*j for j a
// multiple of 4. Tables exist for g >= 2; stage k-1 uses all N/2 entries.
constexpr unsigned kLanePos[4] = {0, 2, 1, 3};

class Twiddles {
public:
    Twiddles(unsigned k, bool inverse) : k(k)
    {
        raw = new (std::nothrow) double[tableDoubles(k) + 4];
        if (raw == nullptr)
            return;
        std::uintptr_t p = reinterpret_cast<std::uintptr_t>(raw);
        base = reinterpret_cast<double*>((p + 31) & ~static_cast<std::uintptr_t>(31));
        computeLastStage(inverse ? -1.0 : 1.0);
        for (unsigned g = k - 2; g >= 2; --g)
            halve(g);
    }
    ~Twiddles() { delete[] raw; }
    Twiddles(const Twiddles&) = delete;
    Twiddles& operator=(const Twiddles&) = delete;

    bool ok() const { return raw != nullptr; }
    const double* stage(unsigned g) const { return base + stageOffset(g); }
    // Entry j of stage g as a complex value.
    Complex entry(unsigned g, unsigned j) const
    {
        const double* group = stage(g) + (j >> 2) * 8;
        return Complex(group[kLanePos[j & 3]], group[4 + kLanePos[j & 3]]);
    }

    static std::size_t tableDoubles(unsigned k) { return stageOffset(k); }

private:
    static std::size_t stageOffset(unsigned g) { return (std::size_t(2) << g) - 8; }

    void put(unsigned g, unsigned j, double re, double im)
    {
        double* group = base + stageOffset(g) + (j >> 2) * 8;
        group[kLanePos[j & 3]] = re;
        group[4 + kLanePos[j & 3]] = im;
    }

    // One sincos per entry; the angle is evaluated left to right as written.
    void computeLastStage(double s)
    {
        unsigned half = 1u << (k - 1);
        double n = static_cast<double>(2u * half);
        for (unsigned i = 0; i < half; ++i) {
            double theta = ((static_cast<double>(i) * s) * 2.0) * kAngle / n;
            double sn, cs;
            ::sincos(theta, &sn, &cs);
            put(k - 1, i, cs, sn);
        }
    }

    // Stage g's entry j is stage g+1's entry 2j: the same W[i].
    void halve(unsigned g)
    {
        for (unsigned j = 0; j < (1u << g); ++j) {
            Complex w = entry(g + 1, 2 * j);
            put(g, j, w.re, w.im);
        }
    }

    unsigned k;
    double* raw = nullptr;
    double* base = nullptr;
};

// ---- Bit reversal ----------------------------------------------------------
unsigned reverseBits(unsigned v, unsigned bits)
{
    unsigned r = 0;
    for (unsigned b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

inline void swapSamples(Complex& a, Complex& b)
{
    Complex t = a;
    a = b;
    b = t;
}

void reverseSmall(Complex* x, unsigned k)
{
    for (unsigned i = 0; i < (1u << k); ++i) {
        unsigned r = reverseBits(i, k);
        if (i < r)
            swapSamples(x[i], x[r]);
    }
}

// An index is [a | b | c] with t-bit a and c; its reversal is
// [rev c | rev b | rev a]. For one middle part b, the 2^t x 2^t samples
// (a, b, c) trade places with samples of the middle part rev b only, both
// tiles lying in 2^t short rows that stay in cache while they are swapped.
void reverseTiled(Complex* x, unsigned k)
{
    const unsigned t = kTileLog;
    const unsigned side = 1u << t;
    const unsigned mid = k - 2 * t;
    unsigned revTile[side];
    for (unsigned a = 0; a < side; ++a)
        revTile[a] = reverseBits(a, t);
    for (unsigned b = 0; b < (1u << mid); ++b) {
        unsigned rb = reverseBits(b, mid);
        if (rb < b)
            continue;  // swapped when rb was the middle part
        for (unsigned a = 0; a < side; ++a) {
            for (unsigned c = 0; c < side; ++c) {
                unsigned i = (a << (k - t)) | (b << t) | c;
                unsigned r = (revTile[c] << (k - t)) | (rb << t) | revTile[a];
                if (b != rb || i < r)
                    swapSamples(x[i], x[r]);
            }
        }
    }
}

void bitReverse(Complex* x, unsigned k)
{
    if (k < 2 * kTileLog + 2)
        reverseSmall(x, k);
    else
        reverseTiled(x, k);
}

// ---- Passes ------------------------------------------------------------------
// Stages 0 and 1 of m samples, scalar: stage 0 has no twiddles and stage 1
// only W[0] and W[N/4].
void firstTwoStages(Complex* x, unsigned m, Complex w0, Complex w1)
{
    for (unsigned p = 0; p < m; p += 4) {
        Complex* s = x + p;
        Complex a0 = s[0] + s[1], a1 = s[0] - s[1];
        Complex a2 = s[2] + s[3], a3 = s[2] - s[3];
        Complex t0 = a2 * w0, t1 = a3 * w1;
        s[0] = a0 + t0;
        s[2] = a0 - t0;
        s[1] = a1 + t1;
        s[3] = a1 - t1;
    }
}

// Stage g (g >= 2) over m samples.
void radix2Pass(Complex* x, unsigned m, unsigned g, const double* w, double scale)
{
    const unsigned h = 1u << g;
    for (unsigned b = 0; b < m; b += 2 * h) {
        Complex* p = x + b;
        for (unsigned j = 0; j < h; j += 4) {
            Quad u = loadQuad(p + j);
            Quad v = twiddled(loadQuad(p + j + h), w + 2 * j);
            Quad sum = u + v, diff = u - v;
            if (scale != 0.0) {
                sum = scaled(sum, scale);
                diff = scaled(diff, scale);
            }
            storeQuad(p + j, sum);
            storeQuad(p + j + h, diff);
        }
    }
}

// Stages g and g+1 (g >= 2) over m samples: per block of 4h, the stage-g
// butterflies of its two halves, then the stage-(g+1) butterflies across them.
void radix4Pass(Complex* x, unsigned m, unsigned g, const double* wg, const double* wn, double scale)
{
    const unsigned h = 1u << g;
    for (unsigned b = 0; b < m; b += 4 * h) {
        Complex* p = x + b;
        for (unsigned j = 0; j < h; j += 4) {
            Quad a0 = loadQuad(p + j);
            Quad a1 = twiddled(loadQuad(p + j + h), wg + 2 * j);
            Quad a2 = loadQuad(p + j + 2 * h);
            Quad a3 = twiddled(loadQuad(p + j + 3 * h), wg + 2 * j);
            Quad b0 = a0 + a1, b1 = a0 - a1;
            Quad b2 = twiddled(a2 + a3, wn + 2 * j);
            Quad b3 = twiddled(a2 - a3, wn + 2 * (j + h));
            Quad c0 = b0 + b2, c2 = b0 - b2, c1 = b1 + b3, c3 = b1 - b3;
            if (scale != 0.0) {
                c0 = scaled(c0, scale);
                c1 = scaled(c1, scale);
                c2 = scaled(c2, scale);
                c3 = scaled(c3, scale);
            }
            storeQuad(p + j, c0);
            storeQuad(p + j + h, c1);
            storeQuad(p + j + 2 * h, c2);
            storeQuad(p + j + 3 * h, c3);
        }
    }
}

// All stages 0 .. g-1 of one block of 2^g samples, stage after stage.
void cachedBlock(Complex* x, unsigned g, const Twiddles& tw, unsigned k, double scale)
{
    const unsigned m = 1u << g;
    firstTwoStages(x, m, tw.entry(k - 1, 0), tw.entry(k - 1, 1u << (k - 2)));
    unsigned s = 2;
    for (; s + 1 < g; s += 2)
        radix4Pass(x, m, s, tw.stage(s), tw.stage(s + 1), s + 2 == g ? scale : 0.0);
    if (s < g)
        radix2Pass(x, m, s, tw.stage(s), scale);
}

// All stages 0 .. g-1 of the block x[0 .. 2^g), depth first: the four
// quarters are finished before the two stages that join them.
void runBlock(Complex* x, unsigned g, const Twiddles& tw, unsigned k, double scale)
{
    if (g <= kCacheLog) {
        cachedBlock(x, g, tw, k, scale);
        return;
    }
    const unsigned quarter = 1u << (g - 2);
    for (unsigned q = 0; q < 4; ++q)
        runBlock(x + q * quarter, g - 2, tw, k, 0.0);
    radix4Pass(x, 1u << g, g - 2, tw.stage(g - 2), tw.stage(g - 1), scale);
}

// The loop as the steps state it, fused, for N below 2^kVectorLog.
void smallTransform(Complex* x, unsigned k, bool inverse)
{
    const unsigned n = 1u << k;
    const double s = inverse ? -1.0 : 1.0;
    Complex w[1u << (kVectorLog - 1)];
    for (unsigned i = 0; i < n / 2; ++i) {
        double theta = ((static_cast<double>(i) * s) * 2.0) * kAngle / static_cast<double>(n);
        double sn, cs;
        ::sincos(theta, &sn, &cs);
        w[i] = Complex(cs, sn);
    }
    reverseSmall(x, k);
    for (unsigned g = 0; g < k; ++g) {
        const unsigned h = 1u << g;
        const unsigned q = n / (2 * h);
        for (unsigned b = 0; b < n; b += 2 * h) {
            for (unsigned j = 0; j < h; ++j) {
                Complex u = x[b + j];
                Complex v = g == 0 ? x[b + j + h] : x[b + j + h] * w[j * q];
                x[b + j] = u + v;
                x[b + j + h] = u - v;
            }
        }
    }
    if (inverse) {
        const double f = std::ldexp(1.0, -static_cast<int>(k));
        for (unsigned i = 0; i < n; ++i)
            x[i] = Complex(x[i].re * f, x[i].im * f);
    }
}

}  // namespace

unsigned log2Of(unsigned n)
{
    unsigned p = 2;
    unsigned r = 1;
    while (p <= n) {
        if (p == n)
            return r;
        if (p > n / 2)
            break;  // doubling again would pass n (or wrap around 2^32)
        p <<= 1;
        ++r;
    }
    return 0;
}

std::size_t workingBytes(unsigned k)
{
    if (k < kVectorLog)
        return 0;
    return (Twiddles::tableDoubles(k) + 4) * sizeof(double);
}

bool transformInPlace(Complex* x, unsigned k, bool inverse)
{
    if (k == 0)
        return true;
    if (k < kVectorLog) {
        smallTransform(x, k, inverse);
        return true;
    }
    Twiddles tw(k, inverse);
    if (!tw.ok())
        return false;
    bitReverse(x, k);
    // 1/N as 2^-k: the same quotient bits, as a product.
    const double scale = inverse ? std::ldexp(1.0, -static_cast<int>(k)) : 0.0;
    runBlock(x, k, tw, k, scale);
    return true;
}

}  // namespace AFM_FFT_NAMESPACE
