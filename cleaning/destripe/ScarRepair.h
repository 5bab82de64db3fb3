#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"

namespace cleaning {

// Destripe's scar stage: runs along one row that depart, in one direction,
// from the cubic through the two rows above and the two below are replaced by
// that cubic, raised to the row's level. Counts them in the report.
void repairScars(HeightMap& map, const ScarOptions& options, RemovalReport& report);

}  // namespace cleaning
