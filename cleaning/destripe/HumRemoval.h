#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"

namespace cleaning {

// Destripe's hum stage: sharp, isolated lines of the spectrum of the whole
// scan in scan order that are no lattice of the surface (no partner turned by
// 60, 90 or 120 degrees, no sidebands one row frequency away), each fitted in
// frequency, amplitude and phase and subtracted as a sinusoid running on from
// row to row. A line that is one of a row of equally spaced lines with the
// phases of a step profile (the harmonics of straight steps crossing the rows)
// is the surface's and is left; one that may be is taken in part. Their
// frequencies and amplitudes go into the report.
void removeHum(HeightMap& map, const HumOptions& options, RemovalReport& report);

}  // namespace cleaning
