#pragma once

#include "cleaning/RemovalReport.h"
#include "cleaning/HeightMap.h"

namespace cleaning {

// The field's usual row corrections, as published, each followed by the
// removal of a best-fit plane. They change the map in place; a map that is
// not valid is left as it is and reported invalid.

// Every row is shifted so that its median is zero.
RemovalReport alignRowsByMedian(HeightMap& map);

// Every row is shifted by the median of its differences to the row before,
// summed from the first row down, so that neighbouring rows meet.
RemovalReport alignRowsByMedianOfDifferences(HeightMap& map);

// A straight line is fitted to every row by least squares and subtracted;
// a second pass fits again leaving out the samples that the first pass shows
// as tall features (more than three robust deviations above the rest).
RemovalReport fitRowLines(HeightMap& map);

}  // namespace cleaning
