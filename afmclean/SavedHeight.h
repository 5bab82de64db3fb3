#pragma once

#include <cmath>
#include <cstdint>

namespace afmclean {

// A cleaned height as the file stores it: rounded to the nearest whole number
// (halves away from zero) and held within the signed 16-bit range, so that a
// cleaned value past the range is saved at its end instead of wrapping around
// to the other side. A value that is not a number is saved as 0.
inline std::int16_t savedHeight(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<std::int16_t>(std::round(value));
}

}  // namespace afmclean
