#pragma once

#include <vector>

#include "cleaning/HeightMap.h"

namespace cleaning {

// Destripe's banding guard: in every octave of the row-mean profile where map
// bands more than the source did, the change made to the row means is taken
// back in that octave's frequencies. sourceRowMeans: levelledRowMeans of the
// source (of map's height; otherwise nothing is done). Returns the number of
// octaves taken back.
int keepBandingDown(const std::vector<double>& sourceRowMeans, HeightMap& map);

}  // namespace cleaning
