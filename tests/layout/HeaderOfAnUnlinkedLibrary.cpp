// Out of reach: ostrel_signal does not link the cleaning seam.
#include "cleaning/HeightMap.h"
