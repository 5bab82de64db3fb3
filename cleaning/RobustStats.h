#pragma once

#include <vector>

namespace cleaning {

// Median of the values (which it may reorder); 0 for none. For an even count,
// the mean of the two middle values.
double medianInPlace(std::vector<double>& values);

// Median absolute deviation from the median, scaled by 1.4826 so that it
// estimates the standard deviation of normal values (which it may reorder).
double robustSigmaInPlace(std::vector<double>& values);

}  // namespace cleaning
