/*
 * Drops the fraction before testing the range, so 32767.9 gives 32767 without counting as clipped,
 * while 32768.0 is held and counted.
 */
#include "afm/HeightSample.h"

#include <cmath>

namespace afm {

std::int16_t truncatedHeight(double value, unsigned* clipped)
{
    if (value != value)
        return 0;
    const double whole = std::trunc(value);
    const bool above = whole > 32767.0, below = whole < -32768.0;
    if ((above || below) && clipped != nullptr)
        ++*clipped;
    if (above)
        return 32767;
    if (below)
        return -32768;
    return static_cast<std::int16_t>(whole);
}

}  // namespace afm
