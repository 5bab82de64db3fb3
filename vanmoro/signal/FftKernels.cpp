#include "FftKernels.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics start some results from a self-initialised
// "undefined" vector, which its own uninitialised-use check then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define VANMORO_AVX_KERNEL 1
#endif

#include <vector>

#include "afm/BitReversal.h"
#include "afm/KernelChoice.h"

namespace vanmoro {

namespace {

#if defined(__SSE2__)
// The twiddle product of four samples, two vectors of interleaved (re, im),
// in double precision: products of floats are exact there, and each part is
// rounded to float once, as ComplexF::operator* does.
inline void twiddleFour(__m128 v0, __m128 v1, const float* wr, const float* wi, __m128* p0, __m128* p1)
{
    const __m128 vr = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 vi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 tr = _mm_loadu_ps(wr), ti = _mm_loadu_ps(wi);
    const __m128d vrl = _mm_cvtps_pd(vr), vrh = _mm_cvtps_pd(_mm_movehl_ps(vr, vr));
    const __m128d vil = _mm_cvtps_pd(vi), vih = _mm_cvtps_pd(_mm_movehl_ps(vi, vi));
    const __m128d trl = _mm_cvtps_pd(tr), trh = _mm_cvtps_pd(_mm_movehl_ps(tr, tr));
    const __m128d til = _mm_cvtps_pd(ti), tih = _mm_cvtps_pd(_mm_movehl_ps(ti, ti));
    const __m128d prl = _mm_sub_pd(_mm_mul_pd(vrl, trl), _mm_mul_pd(vil, til));
    const __m128d prh = _mm_sub_pd(_mm_mul_pd(vrh, trh), _mm_mul_pd(vih, tih));
    const __m128d pil = _mm_add_pd(_mm_mul_pd(vrl, til), _mm_mul_pd(vil, trl));
    const __m128d pih = _mm_add_pd(_mm_mul_pd(vrh, tih), _mm_mul_pd(vih, trh));
    const __m128 pr = _mm_movelh_ps(_mm_cvtpd_ps(prl), _mm_cvtpd_ps(prh));
    const __m128 pi = _mm_movelh_ps(_mm_cvtpd_ps(pil), _mm_cvtpd_ps(pih));
    *p0 = _mm_unpacklo_ps(pr, pi);
    *p1 = _mm_unpackhi_ps(pr, pi);
}

// Float sums and differences of floats are what double arithmetic rounded
// once to float gives, so the butterfly itself stays in float: four samples
// u (at uf) and their twiddled partners p0, p1 become u + p and u - p (at vf).
template <bool SCALED>
__attribute__((always_inline)) inline void butterflyFour(float* uf, float* vf, __m128 p0, __m128 p1, __m128 s)
{
    const __m128 u0 = _mm_loadu_ps(uf), u1 = _mm_loadu_ps(uf + 4);
    __m128 a0 = _mm_add_ps(u0, p0), a1 = _mm_add_ps(u1, p1);
    __m128 b0 = _mm_sub_ps(u0, p0), b1 = _mm_sub_ps(u1, p1);
    if (SCALED) {
        a0 = _mm_mul_ps(a0, s);
        a1 = _mm_mul_ps(a1, s);
        b0 = _mm_mul_ps(b0, s);
        b1 = _mm_mul_ps(b1, s);
    }
    _mm_storeu_ps(uf, a0);
    _mm_storeu_ps(uf + 4, a1);
    _mm_storeu_ps(vf, b0);
    _mm_storeu_ps(vf + 4, b1);
}

template <bool SCALED>
void runFour(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
             unsigned stride, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    for (unsigned c = 0; c < count; ++c, u += stride, v += stride) {
        for (unsigned j = 0; j < n; j += 4) {
            float* uf = &u[j].re;
            float* vf = &v[j].re;
            __m128 p0, p1;
            twiddleFour(_mm_loadu_ps(vf), _mm_loadu_ps(vf + 4), wr + j, wi + j, &p0, &p1);
            butterflyFour<SCALED>(uf, vf, p0, p1, s);
        }
    }
}
#endif

#if defined(VANMORO_AVX_KERNEL)
// Kernels with four doubles per vector, built for AVX whatever the build's
// baseline and chosen at run time. No fused multiply-add is involved.
//
// Two samples times two twiddles with (re, im) kept interleaved: v * (wr, wr)
// and swapped v * (wi, wi), then one subtraction for the real part and one
// addition for the imaginary part, the operations of ComplexF::operator*
// (the first two stages use it, where the twiddles are two constants).
__attribute__((target("avx"))) inline __m128 twiddleTwoAvx(__m128 v, __m256d wr, __m256d wi)
{
    const __m256d vd = _mm256_cvtps_pd(v);
    return _mm256_cvtpd_ps(_mm256_addsub_pd(_mm256_mul_pd(vd, wr), _mm256_mul_pd(_mm256_permute_pd(vd, 0x5), wi)));
}

// The twiddle product of four samples, two vectors of interleaved (re, im),
// with the parts gathered into four real and four imaginary parts first:
// one vector of doubles per part, times the twiddles' parts in double (wr,
// wi: four each, as the tables hold them, no duplicating shuffles), re*wr -
// im*wi and re*wi + im*wr in the operand order of ComplexF::operator*. A
// third fewer conversions and shuffles than two interleaved products, which
// bound the runs' speed.
__attribute__((target("avx"))) inline void twiddleFourSplitAvx(__m128 v0, __m128 v1, __m256d wr, __m256d wi,
                                                               __m128* p0, __m128* p1)
{
    const __m256d vr = _mm256_cvtps_pd(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256d vi = _mm256_cvtps_pd(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128 pr = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(vr, wr), _mm256_mul_pd(vi, wi)));
    const __m128 pi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(vr, wi), _mm256_mul_pd(vi, wr)));
    *p0 = _mm_unpacklo_ps(pr, pi);
    *p1 = _mm_unpackhi_ps(pr, pi);
}

// The runs share their twiddles: each group of four is converted to double
// once and serves all count runs (the blocks of an early stage, the rows of
// a column block) before the next group. The butterflies are independent,
// so their order does not change a bit.
template <bool SCALED>
__attribute__((target("avx"))) void runFourAvx(ComplexF* u, ComplexF* v, const float* wr, const float* wi,
                                               unsigned n, unsigned count, unsigned stride, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    for (unsigned j = 0; j < n; j += 4) {
        const __m256d tr = _mm256_cvtps_pd(_mm_loadu_ps(wr + j)), ti = _mm256_cvtps_pd(_mm_loadu_ps(wi + j));
        float* uf = &u[j].re;
        float* vf = &v[j].re;
        for (unsigned c = 0; c < count; ++c, uf += 2 * stride, vf += 2 * stride) {
            __m128 p0, p1;
            twiddleFourSplitAvx(_mm_loadu_ps(vf), _mm_loadu_ps(vf + 4), tr, ti, &p0, &p1);
            butterflyFour<SCALED>(uf, vf, p0, p1, s);
        }
    }
}

// The same run eight samples at a time with AVX-512 (no fused multiply-add):
// eight doubles, four samples, per vector; the subtraction of the even
// lanes and the addition of the odd ones are those of the AVX run's
// addsub, on the same operands.
#define VANMORO_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))
VANMORO_AVX512 inline __m256 twiddleFourAvx512(__m256 v, __m512d wr, __m512d wi)
{
    const __m512d vd = _mm512_cvtps_pd(v);
    const __m512d a = _mm512_mul_pd(vd, wr);
    const __m512d b = _mm512_mul_pd(_mm512_permute_pd(vd, 0x55), wi);
    return _mm512_cvtpd_ps(_mm512_mask_add_pd(_mm512_sub_pd(a, b), 0xAA, a, b));
}

// Four twiddle parts, each twice: t0 t0 t1 t1 t2 t2 t3 t3 in double.
VANMORO_AVX512 inline __m512d twiceEach(__m128 t)
{
    return _mm512_cvtps_pd(_mm256_set_m128(_mm_unpackhi_ps(t, t), _mm_unpacklo_ps(t, t)));
}

template <bool SCALED>
VANMORO_AVX512 void runEightAvx512(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n,
                                   unsigned count, unsigned stride, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    for (unsigned c = 0; c < count; ++c, u += stride, v += stride) {
        for (unsigned j = 0; j < n; j += 8) {
            float* uf = &u[j].re;
            float* vf = &v[j].re;
            const __m256 p0 = twiddleFourAvx512(_mm256_loadu_ps(vf), twiceEach(_mm_loadu_ps(wr + j)),
                                                twiceEach(_mm_loadu_ps(wi + j)));
            const __m256 p1 = twiddleFourAvx512(_mm256_loadu_ps(vf + 8), twiceEach(_mm_loadu_ps(wr + j + 4)),
                                                twiceEach(_mm_loadu_ps(wi + j + 4)));
            const __m256 u0 = _mm256_loadu_ps(uf), u1 = _mm256_loadu_ps(uf + 8);
            __m256 a0 = _mm256_add_ps(u0, p0), a1 = _mm256_add_ps(u1, p1);
            __m256 b0 = _mm256_sub_ps(u0, p0), b1 = _mm256_sub_ps(u1, p1);
            if (SCALED) {
                a0 = _mm256_mul_ps(a0, s);
                a1 = _mm256_mul_ps(a1, s);
                b0 = _mm256_mul_ps(b0, s);
                b1 = _mm256_mul_ps(b1, s);
            }
            _mm256_storeu_ps(uf, a0);
            _mm256_storeu_ps(uf + 8, a1);
            _mm256_storeu_ps(vf, b0);
            _mm256_storeu_ps(vf + 8, b1);
        }
    }
}

// The first two stages on groups of four samples q0..q3: the first stage's
// sums and differences (s0, d0) and (s1, d1) as float vectors, x - y being
// x + (-y) to the bit; then (s1, d1) times (w0, w1) in double, and the
// second stage's sums and differences.
template <bool SCALED>
__attribute__((target("avx"))) void firstTwoStagesAvx(ComplexF* x, unsigned n, const float* wr, const float* wi,
                                                      float scale)
{
    const __m128 negateHigh = _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f);
    const __m256d twr = _mm256_set_pd(wr[1], wr[1], wr[0], wr[0]);
    const __m256d twi = _mm256_set_pd(wi[1], wi[1], wi[0], wi[0]);
    const __m128 s = _mm_set1_ps(scale);
    for (unsigned b = 0; b < n; b += 4) {
        float* q = &x[b].re;
        const __m128 q01 = _mm_loadu_ps(q), q23 = _mm_loadu_ps(q + 4);
        const __m128 sd0 = _mm_add_ps(_mm_movelh_ps(q01, q01), _mm_xor_ps(_mm_movehl_ps(q01, q01), negateHigh));
        const __m128 sd1 = _mm_add_ps(_mm_movelh_ps(q23, q23), _mm_xor_ps(_mm_movehl_ps(q23, q23), negateHigh));
        const __m128 p = twiddleTwoAvx(sd1, twr, twi);
        __m128 lower = _mm_add_ps(sd0, p), upper = _mm_sub_ps(sd0, p);
        if (SCALED) {
            lower = _mm_mul_ps(lower, s);
            upper = _mm_mul_ps(upper, s);
        }
        _mm_storeu_ps(q, lower);
        _mm_storeu_ps(q + 4, upper);
    }
}
#endif

KernelSet detectWidest()
{
#if defined(VANMORO_AVX_KERNEL)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return KernelSet::Avx512;
    if (__builtin_cpu_supports("avx"))
        return KernelSet::Avx;
#endif
#if defined(__SSE2__)
    return KernelSet::Sse2;
#else
    return KernelSet::Portable;
#endif
}

KernelSet& currentSet()
{
    static KernelSet set = fastestKernelSet();
    return set;
}

inline ComplexF scaled(ComplexF a, float scale)
{
    return ComplexF(a.re * scale, a.im * scale);
}

template <bool SCALED>
void runEach(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
             unsigned stride, float scale)
{
    for (unsigned c = 0; c < count; ++c, u += stride, v += stride) {
        for (unsigned j = 0; j < n; ++j) {
            const ComplexF p = v[j] * ComplexF(wr[j], wi[j]);
            const ComplexF a = u[j] + p, b = u[j] - p;
            u[j] = SCALED ? scaled(a, scale) : a;
            v[j] = SCALED ? scaled(b, scale) : b;
        }
    }
}

template <bool SCALED>
void runWith(KernelSet set, ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
             unsigned stride, float scale)
{
    if (n % 4 != 0)
        set = KernelSet::Portable;
#if defined(VANMORO_AVX_KERNEL)
    if (set == KernelSet::Avx512 && n % 8 == 0) {
        runEightAvx512<SCALED>(u, v, wr, wi, n, count, stride, scale);
        return;
    }
    if (set >= KernelSet::Avx) {
        runFourAvx<SCALED>(u, v, wr, wi, n, count, stride, scale);
        return;
    }
#endif
#if defined(__SSE2__)
    if (set != KernelSet::Portable) {
        runFour<SCALED>(u, v, wr, wi, n, count, stride, scale);
        return;
    }
#endif
    runEach<SCALED>(u, v, wr, wi, n, count, stride, scale);
}

template <bool SCALED>
void run(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count, unsigned stride,
         float scale)
{
    runWith<SCALED>(currentSet(), u, v, wr, wi, n, count, stride, scale);
}

// The widest set, unless AVX runs faster here (afm/KernelChoice.h): timed
// once on the runs of a stage of 2^12 samples.
KernelSet fastestSet()
{
    const KernelSet widest = detectWidest();
    if (widest != KernelSet::Avx512)
        return widest;
    const unsigned n = 1u << 11;
    std::vector<ComplexF> x(2 * n);
    std::vector<float> wr(n, 0.5f), wi(n, -0.25f);
    for (unsigned i = 0; i < 2 * n; ++i)
        x[i] = ComplexF(static_cast<float>(i % 97), 1.0f);
    auto with = [&](KernelSet set) {
        return [&, set] {
            for (unsigned h = 8; h <= n; h *= 2)
                runWith<false>(set, x.data(), x.data() + h, wr.data(), wi.data(), h, n / h, 2 * h, 1.0f);
        };
    };
    return afm::firstIsFaster(with(KernelSet::Avx512), with(KernelSet::Avx)) ? KernelSet::Avx512 : KernelSet::Avx;
}

void firstTwoStagesEach(ComplexF* x, unsigned n, const float* wr, const float* wi, float scale)
{
    const ComplexF w0(wr[0], wi[0]), w1(wr[1], wi[1]);
    for (unsigned b = 0; b < n; b += 4) {
        ComplexF* q = x + b;
        const ComplexF s0 = q[0] + q[1], d0 = q[0] - q[1];
        const ComplexF s1 = q[2] + q[3], d1 = q[2] - q[3];
        const ComplexF p0 = s1 * w0, p1 = d1 * w1;
        q[0] = s0 + p0;
        q[2] = s0 - p0;
        q[1] = d0 + p1;
        q[3] = d0 - p1;
        if (scale > 0.0f) {
            for (unsigned i = 0; i < 4; ++i)
                q[i] = scaled(q[i], scale);
        }
    }
}

unsigned reverseBits(unsigned i, unsigned bits)
{
    unsigned r = 0;
    for (unsigned b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1u);
    return r;
}

void swapPermute(ComplexF* x, unsigned k)
{
    afm::forEachReversalPair(k, [x](unsigned i, unsigned r) { std::swap(x[i], x[r]); });
}

// Index i = (a, m, b) with TILE_BITS high bits a, middle bits m and TILE_BITS
// low bits b reverses to (rev b, rev m, rev a). The tile of all a, b for one m
// therefore goes whole to the tile of rev m, transposed with both tile
// coordinates reversed: two tiles are read into a buffer, then written back
// row by row, so that every access touches whole cache lines.
constexpr unsigned TILE_BITS = 5;
constexpr unsigned TILE = 1u << TILE_BITS;

struct Tile {
    ComplexF at[TILE][TILE];
};

void readTile(const ComplexF* x, unsigned k, unsigned m, Tile& tile)
{
    for (unsigned a = 0; a < TILE; ++a) {
        const ComplexF* row = x + ((a << (k - TILE_BITS)) | (m << TILE_BITS));
        for (unsigned b = 0; b < TILE; ++b)
            tile.at[a][b] = row[b];
    }
}

void writeTile(ComplexF* x, unsigned k, unsigned m, const Tile& tile, const unsigned* rev)
{
    for (unsigned c = 0; c < TILE; ++c) {
        ComplexF* row = x + ((c << (k - TILE_BITS)) | (m << TILE_BITS));
        for (unsigned d = 0; d < TILE; ++d)
            row[d] = tile.at[rev[d]][rev[c]];
    }
}

}  // namespace

unsigned bitReverseTiles(unsigned k)
{
    return k < 2 * TILE_BITS + 1 ? 0 : 1u << (k - 2 * TILE_BITS);
}

void bitReverseTileRange(ComplexF* x, unsigned k, std::size_t begin, std::size_t end)
{
    unsigned rev[TILE];
    for (unsigned i = 0; i < TILE; ++i)
        rev[i] = reverseBits(i, TILE_BITS);
    const unsigned middleBits = k - 2 * TILE_BITS;
    Tile first, second;
    for (unsigned m = static_cast<unsigned>(begin); m < end; ++m) {
        const unsigned mirror = reverseBits(m, middleBits);
        if (mirror < m)
            continue;
        readTile(x, k, m, first);
        if (mirror != m) {
            readTile(x, k, mirror, second);
            writeTile(x, k, m, second, rev);
        }
        writeTile(x, k, mirror, first, rev);
    }
}

KernelSet widestKernelSet()
{
    return detectWidest();
}

KernelSet fastestKernelSet()
{
    static const KernelSet fastest = fastestSet();
    return fastest;
}

bool selectKernelSet(KernelSet set)
{
    const KernelSet widest = detectWidest();
    if (static_cast<int>(set) > static_cast<int>(widest))
        return false;
    currentSet() = set;
    return true;
}

void butterflyRuns(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
                   unsigned stride)
{
    run<false>(u, v, wr, wi, n, count, stride, 1.0f);
}

void butterflyRunsScaled(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
                         unsigned stride, float scale)
{
    run<true>(u, v, wr, wi, n, count, stride, scale);
}

void firstTwoStages(ComplexF* x, unsigned n, const float* wr, const float* wi, float scale)
{
#if defined(VANMORO_AVX_KERNEL)
    if (currentSet() >= KernelSet::Avx) {
        if (scale > 0.0f)
            firstTwoStagesAvx<true>(x, n, wr, wi, scale);
        else
            firstTwoStagesAvx<false>(x, n, wr, wi, scale);
        return;
    }
#endif
    firstTwoStagesEach(x, n, wr, wi, scale);
}

void bitReversePermute(ComplexF* x, unsigned k)
{
    if (bitReverseTiles(k) == 0)
        swapPermute(x, k);
    else
        bitReverseTileRange(x, k, 0, bitReverseTiles(k));
}

}  // namespace vanmoro
