#pragma once

#include "cleaning/HeightMap.h"

namespace cleaning {

// Destripe's banding guard: in every octave of the row-mean profile where map
// bands more than source, the change made to the row means is taken back in
// that octave's frequencies. Returns the number of octaves taken back.
int keepBandingDown(const HeightMap& source, HeightMap& map);

}  // namespace cleaning
