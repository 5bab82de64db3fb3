#include "afm/HeightSample.h"

namespace afm {

std::int16_t saturatedHeight(double whole, unsigned* clipped)
{
    if (whole != whole)
        return 0;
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
