#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"
#include "cleaning/destripe/RowCorrection.h"

namespace cleaning {

// Destripe's row stage: row offsets and tilts from the differences between
// neighbouring rows (tall features weighed out), less the part of the row
// steps that follows the surface's own change from row to row, kept only
// where they stand out of the noise and only what two halves of the columns
// agree on; the offsets taken as the summed steps (jumps and drift alike),
// a slow drift of the tilts as a polynomial; what the surface's own lattice
// puts into the row means stays. With `taken` given, the correction is kept there and
// the map is left as it is (taken->apply(map) takes it off).
void alignRows(HeightMap& map, const RowOptions& options, RemovalReport& report, RowCorrection* taken = nullptr);

}  // namespace cleaning
