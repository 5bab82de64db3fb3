#include "vanmoro/signal/Lut16.h"

namespace vanmoro {

// Three ramps of 256 entries: red rises from black, then green from red to
// yellow, then blue from yellow to white.
Lut16::Lut16() : low(0.0f), high(0.0f)
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        colors[i] = i;
        colors[256 + i] = (i << 8) | 0xFFu;
        colors[512 + i] = (i << 16) | 0xFFFFu;
    }
}

void Lut16::setRange(float newLow, float newHigh)
{
    low = newLow;
    high = newHigh;
}

std::uint32_t Lut16::lookup(float v) const
{
    // A flat range has no scale to spread over: everything is the first colour.
    if (high == low)
        return colors[0];
    // The differences are float; the scaling by 767 is done in double.
    const double index = static_cast<double>(v - low) * 767.0 / static_cast<double>(high - low);
    // Written so that NaN, like anything below the range, lands on entry 0.
    if (!(index >= 1.0))
        return colors[0];
    if (index >= 767.0)
        return colors[SIZE - 1];
    return colors[static_cast<unsigned>(index)];
}

}  // namespace vanmoro
