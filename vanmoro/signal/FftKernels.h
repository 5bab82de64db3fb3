#pragma once

#include <cstddef>

#include "vanmoro/signal/ComplexF.h"

namespace vanmoro {

// The butterfly runs of the transform, shared by its passes. One run applies a
// stage's twiddle to the lower half of n butterflies and then the butterflies:
//     p = v[j] * (wr[j], wi[j]);  u[j] = u[j] + p;  v[j] = u[j] - p
// each operation rounded to float as the ComplexF operations round it; with
// scale set, both results are then multiplied by scale (a power of two, so
// that this is the inverse's division by N to the bit). The call makes count
// such runs with the same twiddles, run c on u + c * stride and v + c * stride:
// the blocks of one stage, or the rows of a column block that share twiddles.
void butterflyRuns(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
                   unsigned stride);
void butterflyRunsScaled(ComplexF* u, ComplexF* v, const float* wr, const float* wi, unsigned n, unsigned count,
                         unsigned stride, float scale);

// The instruction sets the butterfly runs can use; all give the same bits.
enum class KernelSet { Portable, Sse2, Avx, Avx512 };
// The widest set this processor and build offer.
KernelSet widestKernelSet();
// The set used unless another is selected: the widest, or AVX where AVX-512
// is offered but not faster (timed once, at the first transform).
KernelSet fastestKernelSet();
// Makes the following transforms use set (tests compare them); returns false
// and changes nothing when the processor or build lacks it.
bool selectKernelSet(KernelSet set);

// The first two stages on every group of four samples of x[0..n): no twiddle
// in the first, twiddles (wr[0], wi[0]) and (wr[1], wi[1]) in the second.
// With scale above 0 the second stage is the last one and its results are
// multiplied by scale.
void firstTwoStages(ComplexF* x, unsigned n, const float* wr, const float* wi, float scale);

// Puts sample i at position rev(i), the k-bit reversal of i, in place.
void bitReversePermute(ComplexF* x, unsigned k);
// The same for threads: from 2^11 samples, bitReverseTiles(k) independent
// pieces (0 below), of which bitReverseTileRange does [begin, end).
unsigned bitReverseTiles(unsigned k);
void bitReverseTileRange(ComplexF* x, unsigned k, std::size_t begin, std::size_t end);

}  // namespace vanmoro
