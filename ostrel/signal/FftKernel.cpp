#include "FftKernel.h"
#include "afm/BitReversal.h"
#include "afm/WorkerPool.h"
#include "ostrel/signal/TwiddlePlan.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__AVX__)
// GCC 12's AVX-512 intrinsics start some results from a self-initialised
// "undefined" vector, which its own uninitialised-use check then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <emmintrin.h>
#endif

#ifndef AFM_FFT_NAMESPACE
#error "AFM_FFT_NAMESPACE names the namespace of this build of the kernel"
#endif

namespace ostrel {

namespace AFM_FFT_NAMESPACE {
namespace {

// The angle constant of the transform: on purpose not the full-precision pi.
constexpr double kAngle = 3.14159;
// Blocks of 2^kCacheLog samples (16 KiB) run all their stages in L1.
constexpr unsigned kCacheLog = 10;
// Tiles of the bit reversal: 2^kTileLog rows of 2^kTileLog samples.
constexpr unsigned kTileLog = 4;
// Below 2^kVectorLog samples the plain scalar loop does the work.
constexpr unsigned kVectorLog = 4;

// ---- Four complex values in split form ------------------------------------
// Between the first and the last stage the samples are kept in split groups:
// each aligned group of four samples (64 bytes) is stored as its
// four real parts, then its four imaginary parts, lanes in the order 0, 2, 1,
// 3 (what unpacking two interleaved vectors gives). A quad is one such group
// in registers; lanes only ever meet lanes of the same position.

#if defined(__AVX512F__)
// One 512-bit vector per quad: the four real parts, then the four imaginary
// parts, as in memory. Sums and differences take the whole vector at once;
// the twiddle product takes each twiddle's cosines and sines broadcast to
// both halves, and the quad with its halves swapped.
struct Quad {
    __m512d v;
};
inline Quad loadSplit(const double* d) { return {_mm512_loadu_pd(d)}; }
inline void storeSplit(double* d, Quad q) { _mm512_storeu_pd(d, q.v); }
// [r0 r2 r1 r3 i0 i2 i1 i3] to r0 i0 r1 i1 r2 i2 r3 i3.
inline void storeInterleaved(double* d, Quad q)
{
    _mm512_storeu_pd(d, _mm512_permutexvar_pd(_mm512_set_epi64(7, 3, 5, 1, 6, 2, 4, 0), q.v));
}
inline Quad operator+(Quad a, Quad b) { return {_mm512_add_pd(a.v, b.v)}; }
inline Quad operator-(Quad a, Quad b) { return {_mm512_sub_pd(a.v, b.v)}; }
inline Quad scaled(Quad a, double f) { return {_mm512_mul_pd(a.v, _mm512_set1_pd(f))}; }

struct TwiddleQuad {
    __m512d re, im;  // the four cosines twice, the four sines twice
};
struct SignFlip {
    __m512d v;
};
inline SignFlip signFlip(bool inverse) { return {_mm512_set1_pd(inverse ? -0.0 : 0.0)}; }
inline TwiddleQuad loadTwiddle(const double* w, SignFlip flip)
{
    const __m512d re = _mm512_broadcast_f64x4(_mm256_loadu_pd(w));
    const __m512d im = _mm512_broadcast_f64x4(_mm256_loadu_pd(w + 4));
    return {re, _mm512_xor_pd(im, flip.v)};
}

// v * w: (re*wre - im*wim, re*wim + im*wre), the products and the operand
// order of Complex::operator*: a = [re*wre | im*wre], b = [im*wim | re*wim],
// then a - b in the low half and b + a in the high half.
inline Quad twiddled(Quad v, TwiddleQuad w)
{
    const __m512d a = _mm512_mul_pd(v.v, w.re);
    const __m512d b = _mm512_mul_pd(_mm512_shuffle_f64x2(v.v, v.v, 0x4E), w.im);
    return {_mm512_mask_add_pd(_mm512_sub_pd(a, b), 0xF0, b, a)};
}
#else
#if defined(__AVX__)
struct Lanes {
    __m256d v;
};
inline Lanes add(Lanes a, Lanes b) { return {_mm256_add_pd(a.v, b.v)}; }
inline Lanes sub(Lanes a, Lanes b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline Lanes mul(Lanes a, Lanes b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline Lanes mul(Lanes a, double f) { return {_mm256_mul_pd(a.v, _mm256_set1_pd(f))}; }
inline Lanes signMask(double zero) { return {_mm256_set1_pd(zero)}; }
inline Lanes flipSigns(Lanes a, Lanes mask) { return {_mm256_xor_pd(a.v, mask.v)}; }

struct Quad {
    Lanes re, im;
};
inline Quad loadSplit(const double* d) { return {{_mm256_loadu_pd(d)}, {_mm256_loadu_pd(d + 4)}}; }
inline void storeSplit(double* d, Quad q)
{
    _mm256_storeu_pd(d, q.re.v);
    _mm256_storeu_pd(d + 4, q.im.v);
}
// A quad back to four interleaved samples at d.
inline void storeInterleaved(double* d, Quad q)
{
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
inline Lanes signMask(double zero) { return {_mm_set1_pd(zero), _mm_set1_pd(zero)}; }
inline Lanes flipSigns(Lanes a, Lanes mask) { return {_mm_xor_pd(a.lo, mask.lo), _mm_xor_pd(a.hi, mask.hi)}; }

struct Quad {
    Lanes re, im;
};
inline Quad loadSplit(const double* d)
{
    return {{_mm_loadu_pd(d), _mm_loadu_pd(d + 2)}, {_mm_loadu_pd(d + 4), _mm_loadu_pd(d + 6)}};
}
inline void storeSplit(double* d, Quad q)
{
    _mm_storeu_pd(d, q.re.lo);
    _mm_storeu_pd(d + 2, q.re.hi);
    _mm_storeu_pd(d + 4, q.im.lo);
    _mm_storeu_pd(d + 6, q.im.hi);
}
inline void storeInterleaved(double* d, Quad q)
{
    _mm_storeu_pd(d, _mm_unpacklo_pd(q.re.lo, q.im.lo));
    _mm_storeu_pd(d + 2, _mm_unpacklo_pd(q.re.hi, q.im.hi));
    _mm_storeu_pd(d + 4, _mm_unpackhi_pd(q.re.lo, q.im.lo));
    _mm_storeu_pd(d + 6, _mm_unpackhi_pd(q.re.hi, q.im.hi));
}
#endif

inline Quad operator+(Quad a, Quad b)
{
    return {add(a.re, b.re), add(a.im, b.im)};
}
inline Quad operator-(Quad a, Quad b) { return {sub(a.re, b.re), sub(a.im, b.im)}; }
inline Quad scaled(Quad a, double f) { return {mul(a.re, f), mul(a.im, f)}; }

using TwiddleQuad = Quad;
struct SignFlip {
    Lanes v;
};
inline SignFlip signFlip(bool inverse) { return {signMask(inverse ? -0.0 : 0.0)}; }
inline TwiddleQuad loadTwiddle(const double* w, SignFlip flip)
{
    Quad q = loadSplit(w);
    q.im = flipSigns(q.im, flip.v);
    return q;
}

// v * w: (re*wre - im*wim, re*wim + im*wre), operands in the order of
// Complex::operator*.
inline Quad twiddled(Quad v, TwiddleQuad w)
{
    return {sub(mul(v.re, w.re), mul(v.im, w.im)), add(mul(v.re, w.im), mul(v.im, w.re))};
}
#endif

inline double* doubles(Complex* x) { return &x->re; }

// ---- Twiddle tables --------------------------------------------------------
// The tables of stages 2 .. k-1 from the plan (TwiddlePlan.h): stage g's
// entry j is W[j * N / 2^(g+1)], in split groups of four. The inverse reads
// them with the signs of the sines flipped, the bits its own angles give.
constexpr unsigned kLanePos[4] = {0, 2, 1, 3};

constexpr std::size_t kTileSide = std::size_t(1) << kTileLog;
// Below 2^kTiledFrom samples the whole signal sits in cache: plain swaps.
constexpr unsigned kTiledFrom = 12;

class Twiddles {
public:
    Twiddles(const fftkernel::TwiddleStages& tables, unsigned k, bool inverse)
        : tables(tables), k(k), inverse(inverse), flip(signFlip(inverse))
    {
    }

    const double* stage(unsigned g) const { return tables.at(g); }
    // W[i], i < N/2, from the last stage's table.
    Complex entry(std::size_t i) const
    {
        const double* group = stage(k - 1) + (i >> 2) * 8;
        const double sine = group[4 + kLanePos[i & 3]];
        return Complex(group[kLanePos[i & 3]], inverse ? -sine : sine);
    }
    // The four twiddles of the split group at w.
    TwiddleQuad quad(const double* w) const { return loadTwiddle(w, flip); }

private:
    const fftkernel::TwiddleStages& tables;
    unsigned k;
    bool inverse;
    SignFlip flip;  // -0.0 in every lane for the inverse, else +0.0
};

// ---- Bit reversal ----------------------------------------------------------
// One sample moved as one 16-byte value.
inline void copySample(Complex* to, const Complex* from)
{
    _mm_storeu_pd(&to->re, _mm_loadu_pd(&from->re));
}

unsigned reverseBits(unsigned v, unsigned bits)
{
    unsigned r = 0;
    for (unsigned b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

void reverseSmall(Complex* x, unsigned k)
{
    afm::forEachReversalPair(k, [x](unsigned i, unsigned r) {
        Complex t = x[i];
        x[i] = x[r];
        x[r] = t;
    });
}

// An index is [a | b | c] with t-bit a and c; its reversal is
// [rev c | rev b | rev a]. The tile of middle part b (2^t rows a of 2^t
// samples c) trades places with the tile of middle part rev b: both are read
// row by row into two small buffers and written back row by row, the
// transposition done between the buffers, so that memory is only ever walked
// along rows. Middle parts [begin, end) of 2^(k-2t); threads share them out,
// each with tiles of its own.
void reverseTiles(Complex* x, unsigned k, std::size_t begin, std::size_t end)
{
    const unsigned t = kTileLog;
    const unsigned side = 1u << t;
    const unsigned mid = k - 2 * t;
    const unsigned shift = k - t;
    unsigned revTile[1u << kTileLog];
    for (unsigned a = 0; a < side; ++a)
        revTile[a] = reverseBits(a, t);
    // Each thread's own, on its stack: 8 KiB.
    alignas(64) double tiles[2 * 2 * kTileSide * kTileSide];
    Complex* own = reinterpret_cast<Complex*>(tiles);
    Complex* other = own + side * side;
    auto readTile = [&](unsigned b, Complex* into) {
        for (unsigned a = 0; a < side; ++a) {
            const Complex* row = x + ((std::size_t(a) << shift) | (std::size_t(b) << t));
            for (unsigned c = 0; c < side; ++c)
                copySample(into + a * side + c, row + c);
        }
    };
    // Sample (a, b, c) takes what was at (rev c, rev b, rev a).
    auto writeTile = [&](unsigned b, const Complex* from) {
        for (unsigned a = 0; a < side; ++a) {
            Complex* row = x + ((std::size_t(a) << shift) | (std::size_t(b) << t));
            for (unsigned c = 0; c < side; ++c)
                copySample(row + c, from + revTile[c] * side + revTile[a]);
        }
    };
    for (unsigned b = static_cast<unsigned>(begin); b < end; ++b) {
        const unsigned rb = reverseBits(b, mid);
        if (rb < b)
            continue;  // done when rb was the middle part
        readTile(b, own);
        if (rb == b) {
            writeTile(b, own);
            continue;
        }
        readTile(rb, other);
        writeTile(b, other);
        writeTile(rb, own);
    }
}

void bitReverse(Complex* x, unsigned k)
{
    if (k < kTiledFrom)
        reverseSmall(x, k);
    else
        reverseTiles(x, k, 0, std::size_t(1) << (k - 2 * kTileLog));
}

// ---- Passes ------------------------------------------------------------------
// Stages 0 and 1 of m interleaved samples, written back as split groups:
// stage 0 has no twiddles, stage 1 only W[0] and W[N/4].
#if defined(__SSE3__)
// a * w for one interleaved sample: [ar*wr, ar*wi] addsub [ai*wi, ai*wr].
inline __m128d product(__m128d a, __m128d w, __m128d wSwapped)
{
    return _mm_addsub_pd(_mm_mul_pd(_mm_unpacklo_pd(a, a), w), _mm_mul_pd(_mm_unpackhi_pd(a, a), wSwapped));
}

void firstTwoStages(Complex* x, unsigned m, Complex w0, Complex w1)
{
    const __m128d v0 = _mm_set_pd(w0.im, w0.re), v0s = _mm_set_pd(w0.re, w0.im);
    const __m128d v1 = _mm_set_pd(w1.im, w1.re), v1s = _mm_set_pd(w1.re, w1.im);
    for (unsigned p = 0; p < m; p += 4) {
        double* d = doubles(x + p);
        __m128d e0 = _mm_loadu_pd(d), e1 = _mm_loadu_pd(d + 2), e2 = _mm_loadu_pd(d + 4), e3 = _mm_loadu_pd(d + 6);
        __m128d a0 = _mm_add_pd(e0, e1), a1 = _mm_sub_pd(e0, e1);
        __m128d t0 = product(_mm_add_pd(e2, e3), v0, v0s), t1 = product(_mm_sub_pd(e2, e3), v1, v1s);
        __m128d b0 = _mm_add_pd(a0, t0), b2 = _mm_sub_pd(a0, t0), b1 = _mm_add_pd(a1, t1), b3 = _mm_sub_pd(a1, t1);
        _mm_storeu_pd(d, _mm_unpacklo_pd(b0, b2));
        _mm_storeu_pd(d + 2, _mm_unpacklo_pd(b1, b3));
        _mm_storeu_pd(d + 4, _mm_unpackhi_pd(b0, b2));
        _mm_storeu_pd(d + 6, _mm_unpackhi_pd(b1, b3));
    }
}
#else
void firstTwoStages(Complex* x, unsigned m, Complex w0, Complex w1)
{
    for (unsigned p = 0; p < m; p += 4) {
        Complex* s = x + p;
        Complex a0 = s[0] + s[1], a1 = s[0] - s[1];
        Complex t0 = (s[2] + s[3]) * w0, t1 = (s[2] - s[3]) * w1;
        Complex b0 = a0 + t0, b2 = a0 - t0, b1 = a1 + t1, b3 = a1 - t1;
        double* d = doubles(s);
        d[0] = b0.re, d[1] = b2.re, d[2] = b1.re, d[3] = b3.re;
        d[4] = b0.im, d[5] = b2.im, d[6] = b1.im, d[7] = b3.im;
    }
}
#endif

// Where a pass leaves its results: split groups for the next pass, or, after
// the last stage, interleaved samples (scaled by 2^-k for the inverse).
struct Output {
    bool last;
    double scale;  // 0: none
};

inline void put(double* d, Quad q, Output out)
{
    if (!out.last) {
        storeSplit(d, q);
        return;
    }
    storeInterleaved(d, out.scale != 0.0 ? scaled(q, out.scale) : q);
}

// Stage g (g >= 2) over m samples in split groups.
void radix2Pass(Complex* x, unsigned m, unsigned g, const Twiddles& tw, Output out)
{
    const double* w = tw.stage(g);
    const unsigned h = 1u << g;
    for (unsigned b = 0; b < m; b += 2 * h) {
        double* p = doubles(x + b);
        for (unsigned j = 0; j < h; j += 4) {
            Quad u = loadSplit(p + 2 * j);
            Quad v = twiddled(loadSplit(p + 2 * (j + h)), tw.quad(w + 2 * j));
            put(p + 2 * j, u + v, out);
            put(p + 2 * (j + h), u - v, out);
        }
    }
}

// Stages g and g+1 of the four quads at p + j, p + j + h, p + j + 2h and
// p + j + 3h: the stage-g butterflies of the two halves (twiddles w), then
// the stage-(g+1) butterflies across them (twiddles wLow for the first half,
// wHigh for the second).
__attribute__((always_inline)) inline void radix4Butterflies(double* p, unsigned j, unsigned h, TwiddleQuad w, TwiddleQuad wLow, TwiddleQuad wHigh,
                              Output out)
{
    Quad a0 = loadSplit(p + 2 * j);
    Quad a1 = twiddled(loadSplit(p + 2 * (j + h)), w);
    Quad a2 = loadSplit(p + 2 * (j + 2 * h));
    Quad a3 = twiddled(loadSplit(p + 2 * (j + 3 * h)), w);
    Quad b0 = a0 + a1, b1 = a0 - a1;
    Quad b2 = twiddled(a2 + a3, wLow);
    Quad b3 = twiddled(a2 - a3, wHigh);
    put(p + 2 * j, b0 + b2, out);
    put(p + 2 * (j + h), b1 + b3, out);
    put(p + 2 * (j + 2 * h), b0 - b2, out);
    put(p + 2 * (j + 3 * h), b1 - b3, out);
}

// Stages g and g+1 (g >= 2) over m samples in split groups, block by block
// of 4h.
void radix4Pass(Complex* x, unsigned m, unsigned g, const Twiddles& tw, Output out)
{
    const unsigned h = 1u << g;
    const double* wg = tw.stage(g);
    const double* wn = tw.stage(g + 1);
    for (unsigned b = 0; b < m; b += 4 * h) {
        double* p = doubles(x + b);
        for (unsigned j = 0; j < h; j += 4)
            radix4Butterflies(p, j, h, tw.quad(wg + 2 * j), tw.quad(wn + 2 * j), tw.quad(wn + 2 * (j + h)), out);
    }
}

void prefetchRows(const double* p, std::size_t j, std::size_t h, std::size_t rows)
{
    for (unsigned q = 0; q < 4; ++q) {
        const char* from = reinterpret_cast<const char*>(p + 2 * (j + q * h));
        for (std::size_t byte = 0; byte < rows * sizeof(Complex); byte += 64)
            _mm_prefetch(from + byte, _MM_HINT_T1);
    }
}

// Rows of the last pass (stages k-2 and k-1 over the whole signal) per
// piece of work: the next piece's samples are requested while this one runs.
constexpr std::size_t kChunk = 128;

unsigned lastPassChunks(unsigned k)
{
    return (1u << (k - 2)) / kChunk;
}

// Stages k-2 and k-1 over the whole signal, chunks [begin, end) of rows;
// threads share the chunks out.
void lastPass(Complex* x, unsigned k, const Twiddles& tw, Output out, std::size_t begin, std::size_t end)
{
    const unsigned h = 1u << (k - 2);
    double* p = doubles(x);
    const double* wg = tw.stage(k - 2);
    const double* wn = tw.stage(k - 1);
    for (unsigned c = static_cast<unsigned>(begin); c < end; ++c) {
        const unsigned j0 = c * kChunk;
        if (j0 + kChunk < h)
            prefetchRows(p, j0 + kChunk, h, kChunk);
        for (unsigned j = j0; j < j0 + kChunk; j += 4)
            radix4Butterflies(p, j, h, tw.quad(wg + 2 * j), tw.quad(wn + 2 * j), tw.quad(wn + 2 * (j + h)), out);
    }
}

// All stages 0 .. g-1 of one block of 2^g samples, stage after stage.
void cachedBlock(Complex* x, unsigned g, const Twiddles& tw, unsigned k, Output out)
{
    const unsigned m = 1u << g;
    firstTwoStages(x, m, tw.entry(0), tw.entry(std::size_t(1) << (k - 2)));
    const Output inside = {false, 0.0};
    unsigned s = 2;
    for (; s + 1 < g; s += 2)
        radix4Pass(x, m, s, tw, s + 2 == g ? out : inside);
    if (s < g)
        radix2Pass(x, m, s, tw, out);
}

// All stages 0 .. g-1 of the block x[0 .. 2^g), depth first: the four
// quarters are finished before the two stages that join them.
void runBlock(Complex* x, unsigned g, const Twiddles& tw, unsigned k, Output out)
{
    if (g <= kCacheLog) {
        cachedBlock(x, g, tw, k, out);
        return;
    }
    const unsigned quarter = 1u << (g - 2);
    for (unsigned q = 0; q < 4; ++q)
        runBlock(x + q * quarter, g - 2, tw, k, {false, 0.0});
    if (g == k)
        lastPass(x, k, tw, out, 0, lastPassChunks(k));
    else
        radix4Pass(x, 1u << g, g - 2, tw, out);
}

// Stages g-2 and g-1 of every block of 2^g samples, g < k, in items of
// rows: items [begin, end) of wholePassItems(k, g); threads share them out.
constexpr unsigned kPassRows = 256;

std::size_t wholePassItems(unsigned k, unsigned g)
{
    const unsigned h = 1u << (g - 2);
    return (std::size_t(1) << (k - g)) * (h < kPassRows ? 1 : h / kPassRows);
}

void wholeSignalPass(Complex* x, unsigned g, const Twiddles& tw, std::size_t begin, std::size_t end)
{
    const unsigned h = 1u << (g - 2);
    const unsigned rows = h < kPassRows ? h : kPassRows;
    const std::size_t perBlock = h / rows;
    const double* wg = tw.stage(g - 2);
    const double* wn = tw.stage(g - 1);
    const Output inside = {false, 0.0};
    for (std::size_t item = begin; item < end; ++item) {
        double* p = doubles(x + (item / perBlock) * 4 * h);
        const unsigned j0 = static_cast<unsigned>(item % perBlock) * rows;
        for (unsigned j = j0; j < j0 + rows; j += 4)
            radix4Butterflies(p, j, h, tw.quad(wg + 2 * j), tw.quad(wn + 2 * j), tw.quad(wn + 2 * (j + h)), inside);
    }
}

// The same steps as bitReverse and runBlock(x, k), as phases for threads of
// the pool (afm/WorkerPool.h): the tile pairs of the bit reversal, then 4^d
// blocks, at least four per thread, each finished by one thread depth first,
// then the passes of the top 2d stages over the whole signal, the last one
// the last pass, each shared out. Every butterfly gets the values it gets in
// runBlock.
void runShared(Complex* x, unsigned k, const Twiddles& tw, Output out, unsigned threads)
{
    unsigned d = 1;
    while ((std::size_t(1) << (2 * d)) < 4 * std::size_t(threads) && 2 * (d + 1) + kVectorLog <= k)
        ++d;
    const unsigned g = k - 2 * d;
    afm::WorkerPool::Phase phases[afm::WorkerPool::kMaxPhases];
    unsigned count = 0;
    phases[count++] = {std::size_t(1) << (k - 2 * kTileLog), 8};
    phases[count++] = {std::size_t(1) << (2 * d), 1};
    for (unsigned level = g + 2; level < k; level += 2)
        phases[count++] = {wholePassItems(k, level), 4};
    phases[count++] = {lastPassChunks(k), 4};
    auto body = [&](unsigned phase, std::size_t begin, std::size_t end) {
        if (phase == 0) {
            reverseTiles(x, k, begin, end);
        } else if (phase == 1) {
            for (std::size_t b = begin; b < end; ++b)
                runBlock(x + (b << g), g, tw, k, {false, 0.0});
        } else if (phase + 1 < count) {
            wholeSignalPass(x, g + 2 * (phase - 1), tw, begin, end);
        } else {
            lastPass(x, k, tw, out, begin, end);
        }
    };
    afm::WorkerPool::run(threads, phases, count, body);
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

// Threads below 2^kTiledFrom samples would only wait for each other.
unsigned usableThreads(unsigned k, unsigned threads)
{
    return k < kTiledFrom || threads == 0 ? 1 : threads;
}

}  // namespace

bool transformInPlace(Complex* x, unsigned k, bool inverse, unsigned threads)
{
    if (k == 0)
        return true;
    if (k < kVectorLog) {
        smallTransform(x, k, inverse);
        return true;
    }
    threads = usableThreads(k, threads);
    const std::shared_ptr<const fftkernel::TwiddleStages> tables = fftkernel::TwiddlePlan::forSize(k, threads);
    if (!tables)
        return false;
    const Twiddles tw(*tables, k, inverse);
    // 1/N as 2^-k: the same quotient bits, as a product.
    const Output out = {true, inverse ? std::ldexp(1.0, -static_cast<int>(k)) : 0.0};
    if (threads == 1) {
        bitReverse(x, k);
        runBlock(x, k, tw, k, out);
        return true;
    }
    // The work is handed out in small pieces as threads come free, so that
    // a thread the system holds back delays only its piece.
    runShared(x, k, tw, out, threads);
    return true;
}

}  // namespace AFM_FFT_NAMESPACE

}  // namespace ostrel
