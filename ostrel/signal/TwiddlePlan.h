#pragma once

#include <cstddef>
#include <memory>

namespace ostrel::fftkernel {

// The twiddle tables of the transform, kept from one call to the next and
// shared by every size.
//
// Stage g (g >= 2: butterflies of half size h = 2^g) multiplies element j of
// each second half by W[j * N / 2^(g+1)], W[i] = (cos, sin) of
// ((i * s) * 2) * 3.14159 / N. For the forward sign s = 1 that angle is
// ((j * 2^(k-1-g)) * 2) * 3.14159 * 2^-k, the rounded j * 3.14159 scaled by
// powers of two only: the same double for every N above 2^(g+1). So one table
// per stage serves all sizes: a transform of 2^k samples reads the tables of
// stages 2 .. k-1, and growing to a larger size only adds stages. For the
// inverse, s = -1 negates the angle exactly, and sin(-x) = -sin(x),
// cos(-x) = cos(x) in the C library (checked for every entry up to 2^24 by a
// test): the inverse reads the same tables with the signs of the sines
// flipped.
//
// Each table holds its 2^g entries in split groups of four (four cosines in
// lane order 0, 2, 1, 3, then the four sines), the layout of the kernel's
// vectors; each entry of the top stage is one sincos, and a lower stage's
// entry j is the top stage's entry j * 2^d, copied, never recomputed.
//
// Memory: the tables of stages 2 .. k-1 take 16 * 2^k - 64 bytes, under 16
// bytes per sample of the largest size held. Only the tables of the largest
// size transformed so far are held; release() gives them back (a transform
// in progress keeps what it reads until it returns), and when the memory for
// a larger size cannot be had, what is held is given back before one more
// attempt. Thread-safe: tables once published never change.
struct TwiddleStages {
    static constexpr unsigned kMaxStages = 32;
    unsigned top = 1;  // stages 2 .. top are held
    std::shared_ptr<double> stage[kMaxStages];
    std::size_t bytes = 0;

    const double* at(unsigned g) const { return stage[g].get(); }
};

class TwiddlePlan {
public:
    // The tables of stages 2 .. k-1 (k >= 4), computed on up to threads
    // threads when they are not held yet; null when their memory cannot be
    // had.
    static std::shared_ptr<const TwiddleStages> forSize(unsigned k, unsigned threads);
    // Bytes of the tables held now.
    static std::size_t heldBytes();
    // Bytes of the tables a transform of 2^k samples reads.
    static std::size_t bytesFor(unsigned k);
    // Gives the held tables back.
    static void release();
};

}  // namespace ostrel::fftkernel
