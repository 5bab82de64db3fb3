#pragma once

#include <cstdint>

namespace vanmoro {

// A colour as the forms library stores it: red in the lowest byte, then
// green, then blue; the top byte is 0.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBToColor(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
constexpr unsigned char RedOf(TColor c) { return c & 0xFF; }
constexpr unsigned char GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned char BlueOf(TColor c) { return (c >> 16) & 0xFF; }

}  // namespace vanmoro
