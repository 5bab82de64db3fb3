#pragma once

#include "cleaning/HeightMap.h"
#include "cleaning/destripe/RowCorrection.h"

namespace cleaning {

// Destripe's background guard: a correction of the rows must not add
// low-order 2-D content (a background the scan does not have). With B the
// means of 32 x 32 blocks after a plane is removed, the change the
// correction makes to the map is scaled to the largest share t that leaves
// the blocks' spread at most the source's: |B(map) + t B(change)|^2 <=
// |B(map)|^2 up to t = -2 <B(map), B(change)> / |B(change)|^2. A correction
// that lowers the spread stays whole; the share moves smoothly with the
// scan. The map is given as it was before the correction and left with its
// share t of it: each sample z becomes c where t is 1, and z + t (c - z)
// otherwise, with c the sample as the correction leaves it. Returns t.
double keepBackgroundDown(HeightMap& map, const RowCorrection& correction);

}  // namespace cleaning
