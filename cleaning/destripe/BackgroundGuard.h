#pragma once

#include "cleaning/HeightMap.h"

namespace cleaning {

// Destripe's background guard: a correction of the rows must not add
// low-order 2-D content (a background the scan does not have). With B the
// means of 32 x 32 blocks after a plane is removed, the change from `before`
// to `map` is scaled to the largest share t that leaves the blocks' spread at
// most the source's: |B(before) + t B(change)|^2 <= |B(before)|^2 up to
// t = -2 <B(before), B(change)> / |B(change)|^2. A correction that lowers the
// spread stays whole; the share moves smoothly with the scan. Returns t.
double keepBackgroundDown(const HeightMap& before, HeightMap& map);

}  // namespace cleaning
