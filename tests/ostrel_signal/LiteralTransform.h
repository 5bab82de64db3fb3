#pragma once

#include "ostrel/signal/Complex.h"

using namespace ostrel;

// The transform exactly as its steps are written, slow on purpose: a
// bit-reversal table, a twiddle table of N/2 entries from separate sin and cos
// calls, an output array, and per stage plain butterflies followed by a
// separate pass that multiplies the next stage's second halves by their
// twiddles, then the division by N for the inverse. The fast kernel must give
// the same bits. A count that is not a power of two is left as it is.
void literalTransform(Complex* x, unsigned count, signed char direction);
