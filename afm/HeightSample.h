#pragma once

#include <cstdint>

namespace afm {

// A height as the signed 16-bit sample an AFM file holds. The programs make
// whole heights from their values in two ways, which disagree on every
// fraction of a half or more, and are named for it. Both hold a value beyond
// -32768..32767 at the nearer end of the range, so that a deep pit stays a
// pit, and give 0 for NaN; each value that had to be held adds one to
// *clipped when clipped is given.

// Truncated toward zero, then held: the heights Ostrel saves (1.9 -> 1,
// -1.9 -> -1).
std::int16_t truncatedHeight(double value, unsigned* clipped = nullptr);

// Rounded to the nearest whole number, halves away from zero (std::round),
// then held: the heights Vanmoro saves (1.5 -> 2, -1.5 -> -2, 1.4 -> 1).
inline std::int16_t roundedHeight(double value, unsigned* clipped = nullptr)
{
    if (value != value)
        return 0;
    // A value rounds past an end from a half beyond it on.
    if (value >= 32767.0) {
        if (clipped != nullptr && value >= 32767.5)
            ++*clipped;
        return 32767;
    }
    if (value <= -32768.0) {
        if (clipped != nullptr && value <= -32768.5)
            ++*clipped;
        return -32768;
    }
    // Within the range the fraction value - t is exact, so this is
    // std::round without the call into the maths library.
    const int t = static_cast<int>(value);
    const double fraction = value - t;
    return static_cast<std::int16_t>(fraction >= 0.5 ? t + 1 : fraction <= -0.5 ? t - 1 : t);
}

}  // namespace afm
