// Reachable: ostrel_signal's own header and those of the libraries it links publicly.
#include "afm/AfmRead.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Signal1D.h"
