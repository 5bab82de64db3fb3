#pragma once

#include <cstdint>

namespace vanmoro {

// A false-colour scale for heights: 768 colours from black through red and
// yellow to white, spread over the range low..high. Colours are in the
// platform's layout: red in the lowest byte, then green, then blue, top byte 0.
class Lut16 {
public:
    static constexpr unsigned SIZE = 768;

    Lut16();

    void setRange(float low, float high);

    // The colour of height v: entry (v - low) * 767 / (high - low), truncated
    // toward zero and kept within the scale. With high equal to low every
    // height gets the first colour.
    std::uint32_t lookup(float v) const;

    float getLow() const { return low; }
    float getHigh() const { return high; }
    // Entry i of the scale, i below SIZE.
    std::uint32_t colorAt(unsigned i) const { return colors[i]; }

private:
    float low;
    float high;
    std::uint32_t colors[SIZE];
};

}  // namespace vanmoro
