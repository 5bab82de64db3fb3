#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"

namespace cleaning {

// Destripe's row stage: row offsets and tilts from the differences between
// neighbouring rows (tall features weighed out), kept only where they stand
// out of the noise and only what two halves of the columns agree on; slow
// tilts removed as a polynomial; what the surface's own lattice puts into
// the row means stays.
void alignRows(HeightMap& map, const RowOptions& options, RemovalReport& report);

}  // namespace cleaning
