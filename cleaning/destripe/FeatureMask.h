#pragma once

#include <vector>

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"

namespace cleaning {

// The samples of tall features and deep pits (1; others 0), which the row
// fits leave out: far from their rows' level after a first rough alignment,
// grown by one sample.
std::vector<unsigned char> tallFeatures(const HeightMap& map, const RowOptions& options);

}  // namespace cleaning
