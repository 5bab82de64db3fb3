#pragma once

#include <vector>

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"

namespace cleaning {

// How much each sample counts as background in the row fits: 0 on tall
// features and deep pits (far from their rows' level after a first rough
// alignment, grown by one sample), 1 well within the rest, and in between
// for samples near the bar (options.featureFade below it), so that a sample
// crossing the bar moves the fits smoothly. stepMedians: rowStepMedians(map);
// scratch: room it may use (and leave as it likes), kept by the caller for
// other work of the same size.
std::vector<float> backgroundWeights(const HeightMap& map, const std::vector<double>& stepMedians,
                                     const RowOptions& options, std::vector<double>& scratch);

}  // namespace cleaning
