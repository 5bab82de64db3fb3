#pragma once

#include <functional>
#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

// The low-order 2-D content of a map: the means of its whole blocks of
// `block` x `block` samples from the top left, after the best-fit plane is
// removed, less their own mean. Destripe's background guard keeps their
// spread down; the quality measures compare it. Empty when no whole block fits.
std::vector<double> levelledBlockMeans(const HeightMap& map, int block = 32);

// levelledBlockMeans of a - b (maps of one size; empty otherwise), number for
// number, without the difference kept as a map.
std::vector<double> levelledBlockMeansOfDifference(const HeightMap& a, const HeightMap& b, int block = 32);

// The block means less their own mean (their sum in order, divided by their count).
void levelMeans(std::vector<double>& means);

// levelledBlockMeans of the width x height map whose row i is rows(i) (asked
// for in order, each read before the next is asked for; the rows below the
// last whole band of blocks are not asked for), its best-fit plane given.
std::vector<double> levelledBlockMeansOfRows(int width, int height, const std::function<const double*(int)>& rows,
                                             const Plane& plane, int block = 32);

}  // namespace cleaning
