#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"

namespace cleaning {

// Removes, in this order: periodic disturbances in scan time (sharp,
// isolated peaks of the whole scan's spectrum that are no lattice of the
// surface, each fitted in frequency, amplitude and phase and subtracted as a
// sinusoid), scars (each run replaced by the cubic through the two rows above
// and the two below, raised to the row's level), row offsets and tilts
// (from the differences between neighbouring rows, tall features and steps
// left out, less the part of the row steps that follows the surface's own
// change from row to row; each kept only in the share that stands out of the
// noise and that two halves of the columns agree on: the offsets as the
// summed steps, whether they jump or drift, a smooth drift of the tilts as a
// polynomial), then a best-fit plane; no octave of the row means is left
// banding more than the source's.
// Any size. A map that is not valid is left as it is and reported invalid.
RemovalReport destripe(HeightMap& map, const DestripeOptions& options = {});

constexpr int BANDING_ROUNDS = 12;  // at most: the banding guard's rounds stop when no octave is held

}  // namespace cleaning
