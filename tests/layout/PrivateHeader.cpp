// Out of reach: the transform kernel is ostrel_signal's own.
#include "ostrel/signal/FftKernel.h"
