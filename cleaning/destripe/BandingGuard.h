#pragma once

#include <optional>
#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

// Destripe's banding guard: in every octave of the row-mean profile where map
// bands more than the source did, the change made to the row means is taken
// back in that octave's frequencies. sourceRowMeans: levelledRowMeans of the
// source (of map's height; otherwise nothing is done). Returns the number of
// octaves taken back. *unchangedPlane, when given, is the map's best-fit
// plane (fitPlane) when none is taken back and the map is as it was, and
// empty otherwise.
int keepBandingDown(const std::vector<double>& sourceRowMeans, HeightMap& map,
                    std::optional<Plane>* unchangedPlane = nullptr);

}  // namespace cleaning
