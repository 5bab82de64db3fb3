#pragma once

#include <vector>

namespace cleaning {

// Median of the values (which it may reorder); 0 for none. For an even count,
// the mean of the two middle values. The value of an exact selection, however
// it is found; where both zeros are middle values, either may be returned
// (they compare equal). Values that are not numbers (NaN) have no rank: with
// any among them the result is what std::nth_element makes of them.
double medianInPlace(std::vector<double>& values);

// Median absolute deviation from the median, scaled by 1.4826 so that it
// estimates the standard deviation of normal values. It may reorder the
// values or replace them by their distances from the median.
double robustSigmaInPlace(std::vector<double>& values);

}  // namespace cleaning
