#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

// The row means of a map and their spectrum: what is constant along the rows
// and changes from row to row, i.e. horizontal banding. Destripe guards it
// with these; the quality measures compare it between scans.

// The median of each row's differences to the row before (entry 0, which has
// none: 0): the rows' offsets against their neighbours, robustly.
std::vector<double> rowStepMedians(const HeightMap& map);

// Mean of every row after the best-fit plane is taken out; *plane, when
// given, is that plane (fitPlane of the map).
std::vector<double> levelledRowMeans(const HeightMap& map, Plane* plane = nullptr);

// The power of the row-mean profile (levelledRowMeans) at f = 0 .. height / 2
// cycles over the height of the map. Entry f is
// |sum_i m_i e^(-2 pi i f i / height)|^2 / height; any height. Empty for a map
// that is not valid.
std::vector<double> rowProfilePower(const HeightMap& map);

// The octaves [low, high) of frequencies 2 .. height / 2 over which banding is
// compared: [2, 4), [4, 8), ..., the top one up to height / 2 inclusive.
std::vector<std::pair<std::size_t, std::size_t>> bandingOctaves(int height);

}  // namespace cleaning
