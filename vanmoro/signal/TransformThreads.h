#pragma once

#include "vanmoro/signal/ComplexF.h"

namespace vanmoro {

// Threads one transform of 2^k samples uses: 1 below the size where threads
// pay, otherwise the limit: every core, capped by OMP_NUM_THREADS or
// AFM_THREADS, or what setTransformThreadLimit gave the calling thread (0
// goes back to the default). The bits of the result do not depend on it.
unsigned transformThreads(unsigned k);
void setTransformThreadLimit(unsigned threads);

// The transform of x[0 .. 2^k), k >= 1, on threads threads whatever the
// size; below 2^12 samples, where one block holds them all, on one. False,
// x untouched, when the working memory cannot be had.
bool transformOnThreads(ComplexF* x, unsigned k, bool inverse, unsigned threads);

}  // namespace vanmoro
