// Reachable: a header the cleaning library exports, and one of a library it links.
#include "cleaning/HeightMap.h"
#include "vanmoro/signal/Signal1D.h"
