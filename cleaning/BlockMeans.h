#pragma once

#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

// The low-order 2-D content of a map: the means of its whole blocks of
// `block` x `block` samples from the top left, after the best-fit plane is
// removed, less their own mean. Destripe's background guard keeps their
// spread down; the quality measures compare it. Empty when no whole block fits.
std::vector<double> levelledBlockMeans(const HeightMap& map, int block = 32);

// The block means less their own mean (their sum in order, divided by their count).
void levelMeans(std::vector<double>& means);

}  // namespace cleaning
