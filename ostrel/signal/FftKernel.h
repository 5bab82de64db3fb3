#pragma once

#include <cstddef>

#include "ostrel/signal/Complex.h"

// The radix-2 decimation-in-time transform behind Signal1D::transform.
//
// It computes bit for bit what the textbook iterative form computes (bit
// reversal into an output array, then per stage plain butterflies followed by
// a separate pass multiplying the second half of every next-stage block by its
// twiddles): the same products on the same values, then the same adds and
// subtracts, only in another order over memory. What moves:
// - each twiddle product is done inside the butterfly of the next stage, just
//   before its add and subtract (products by W[0] included, so signed zeros
//   and infinities come out the same);
// - blocks that fit the L1 cache run all their stages before the next block,
//   larger blocks are finished depth first, two stages per pass;
// - the bit reversal permutes in place with no index table: tiles of 16 x 16
//   samples trade places through two small buffers, walking memory by rows;
// - between the first and the last stage the samples are held in split
//   groups (four real parts, then four imaginary parts), so that the vector
//   butterflies need no shuffles;
// - each stage reads its twiddles from a contiguous table of its own, kept
//   from call to call and shared by all sizes (TwiddlePlan.h): each entry is
//   one sincos (same bits as sin and cos), computed the first time a size
//   needs it; the inverse reads the same tables with the sines' signs
//   flipped, which are the bits of its negated angles;
// - the inverse's division by N is a product by 2^-k, exact for a power of two.
// - from 2^12 samples on the work can be split over threads: the tile pairs
//   of the bit reversal, the blocks and the rows of the passes are shared
//   out, and every sample still goes through the same
//   operations on the same values, so the bits do not depend on the number
//   of threads.
// Everything is built with contraction off: vector intrinsics and scalar code
// perform the same IEEE operations, so results do not depend on the
// instruction set the kernel was compiled for.
//
// FftKernel.cpp is built once per instruction set, each time under a
// namespace of its own (AFM_FFT_NAMESPACE); the functions of namespace
// fftkernel pick the widest set the processor offers, once, at run time. The
// test binary builds it again for the host and for baseline x86-64.

namespace ostrel {

// The entry points of one build of the kernel.
#define AFM_DECLARE_FFT_KERNEL(ns)                                                   \
    namespace ns {                                                                   \
    /* Transforms x[0 .. 2^k) in place, k >= 1, on up to threads threads. */         \
    bool transformInPlace(Complex* x, unsigned k, bool inverse, unsigned threads);   \
    }

AFM_DECLARE_FFT_KERNEL(fftkernel_sse2)
AFM_DECLARE_FFT_KERNEL(fftkernel_avx)
AFM_DECLARE_FFT_KERNEL(fftkernel_avx512)

namespace fftkernel {

// k when n = 2^k with k >= 1, otherwise 0 (also for 0 and 1).
unsigned log2Of(unsigned n);

// Transforms x[0 .. 2^k) in place, k >= 1, with the kernel set and the
// number of threads chosen below. Forward: e^(+2 pi i nk/N) with the angle
// constant 3.14159, no scaling; inverse: negative exponent, divided by N.
// Returns false, x untouched, when the working memory cannot be had.
bool transformInPlace(Complex* x, unsigned k, bool inverse);

// Bytes of the twiddle tables a transform of 2^k samples reads (kept by the
// plan, TwiddlePlan.h, under 16 per sample); none below 2^4. A call
// allocates nothing else: its tiles are on the stack.
std::size_t workingBytes(unsigned k);

// The instruction sets the kernel is built for; all give the same bits.
// AVX-512 keeps each group of four samples in one 512-bit vector.
enum class KernelSet { Sse2,
                       Avx,
                       Avx512 };
// The widest set this processor offers.
KernelSet widestKernelSet();
// The set transforms use unless selectKernelSet chose another: the widest,
// or AVX where AVX-512 is offered but not faster (timed once, at the first
// transform, on 2^12 samples).
KernelSet fastestKernelSet();
// Makes the following transforms use set (tests compare them); false, and
// nothing changed, when the processor lacks it.
bool selectKernelSet(KernelSet set);

// Threads one transform of 2^k samples uses: 1 below the size where threads
// pay, otherwise the limit: every core, capped by OMP_NUM_THREADS or
// AFM_THREADS, or what setThreadLimit gave the calling thread (0 goes back to
// the default).
unsigned threadsFor(unsigned k);
void setThreadLimit(unsigned threads);

}  // namespace fftkernel

}  // namespace ostrel
