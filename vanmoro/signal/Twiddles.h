#pragma once

#include <cstddef>
#include <memory>

namespace vanmoro {

// Twiddle factors of the transform: entry t of a transform of N = 2^k samples
// is (cos theta, sin theta) rounded to float, with theta = ((t * s) * 2.0) * pi / N
// in double, s = +1.0 forward and -1.0 inverse, pi in full double precision.
//
// fillTwiddles gives, bit for bit, what std::cos and std::sin of that theta
// rounded to float give, but computes most entries from two small tables by
// the angle-addition formulas: such an entry is accurate to a few 1e-15, far
// inside a float step, and is used only when everything within that error of
// it rounds to the same float. The few entries close to a float rounding
// boundary (and those near zero) are taken from std::cos and std::sin.
void fillTwiddles(unsigned k, double sign, unsigned count, float* re, float* im);
// The same on up to threads threads of the pool (afm/WorkerPool.h).
void fillTwiddlesOn(unsigned threads, unsigned k, double sign, unsigned count, float* re, float* im);

// The angle of entry t, exactly as the transform defines it.
inline double twiddleAngle(unsigned t, double sign, unsigned n)
{
    return ((static_cast<double>(t) * sign) * 2.0) * 3.141592653589793 / static_cast<double>(n);
}

// The twiddle tables of the transform's stages, kept from call to call and
// shared by every size. Stage g (butterflies of half size 2^g) multiplies by
// W[j * N / 2^(g+1)], j < 2^g, whose angle ((j * 2^(k-1-g) * s) * 2) * pi / N
// is the rounded j * pi scaled by powers of two only: the same double, so
// the same float entry, for every N above 2^(g+1). A transform of 2^k
// samples reads stages 1 .. k-1, and a larger size only adds stages. The
// inverse (s = -1) negates the angle exactly; cos(-x) = cos(x) and
// sin(-x) = -sin(x) in the C library (checked for every entry up to 2^24 by
// a test), so its sines are the forward ones negated, kept beside them.
//
// Memory: 12 bytes per entry (cosine, sine, negated sine), 12 * (2^k - 2)
// for stages 1 .. k-1: under 12 bytes per sample of the largest size held.
// Only the tables of the largest size transformed so far are held;
// releaseKeptTwiddles gives them back (a transform in progress keeps what it
// reads), and when the memory for a larger size cannot be had, what is held
// is given back before one more attempt. Thread-safe: published tables
// never change.
struct TwiddleStages {
    static constexpr unsigned MAX_STAGES = 32;
    unsigned top = 0;  // stages 1 .. top are held
    std::size_t bytes = 0;
    std::shared_ptr<float> cosines[MAX_STAGES];
    std::shared_ptr<float> sines[MAX_STAGES];
    std::shared_ptr<float> negatedSines[MAX_STAGES];
};

// The tables of stages 1 .. k-1 (k >= 2), computed on up to threads threads
// when they are not held yet; null when their memory cannot be had.
std::shared_ptr<const TwiddleStages> keptTwiddles(unsigned k, unsigned threads);
// Bytes held now, and what a transform of 2^k samples reads.
std::size_t keptTwiddleBytes();
std::size_t twiddleBytesFor(unsigned k);
void releaseKeptTwiddles();

}  // namespace vanmoro
