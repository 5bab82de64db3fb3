#pragma once

#include <cstddef>
#include <vector>

namespace cleaning {

// The Hann window over n samples, 0.5 - 0.5 cos(2 pi (k + 0.5) / n): zero
// just outside both ends, one at the middle, symmetric; its cosines by the
// angle-sum rule (AngleSum), a few multiplications a sample.
std::vector<double> hannWindow(std::size_t n);

}  // namespace cleaning
