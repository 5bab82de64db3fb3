#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vanmoro/signal/Signal1D.h"

using namespace vanmoro;

// Small builders shared by the test files.

// Bits of a float, so that comparisons see signed zeros and NaN payloads.
inline std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A signal of the given samples (not an image: no width, height or flags).
inline void setSamples(Signal1D& s, const std::vector<ComplexF>& values)
{
    for (unsigned i = 0; i < values.size(); ++i)
        s.setSample(i, values[i]);
}

inline std::vector<ComplexF> samplesOf(const Signal1D& s)
{
    return std::vector<ComplexF>(s.data(), s.data() + s.getCount());
}

// A loaded image of width x height with the given real parts.
inline void makeImage(Signal1D& s, unsigned width, unsigned height, const std::vector<float>& heights)
{
    s.loadHeights(heights.data(), width, height);
}

// Deterministic pseudo-random values in [-range, range), reproducible everywhere.
class TestNoise {
public:
    explicit TestNoise(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next(float range)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (static_cast<float>(state & 0xFFFFFF) / 8388608.0f - 1.0f) * range;
    }

private:
    std::uint32_t state;
};
