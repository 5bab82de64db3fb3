/*
 * Converts between little-endian sample bytes and heights by shifting single bytes, so neither the
 * machine's byte order nor the buffer's alignment matters. Both decodeSamples overloads share one
 * template, and encodeSamples passes each height through savedSample before splitting it into
 * bytes.
 */
#include "afm/SampleCodec.h"

#include <cmath>

namespace afm {

namespace {

// A bytesPerPixel other than 4 is read as 2, so the caller must have settled the size beforehand.
template <typename T>
void decode(const unsigned char* bytes, std::size_t count, int bytesPerPixel, T* heights)
{
    if (bytesPerPixel == 4) {
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char* b = bytes + 4 * k;
            // Each byte is widened before its shift: b[3] << 24 as an int could run into the sign
            // bit.
            const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
            heights[k] = static_cast<T>(static_cast<std::int32_t>(u));
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char* b = bytes + 2 * k;
            // The step through int16_t restores the sign: bytes FE FF make 65534, then -2.
            const auto u = static_cast<std::uint16_t>(b[0] | b[1] << 8);
            heights[k] = static_cast<T>(static_cast<std::int16_t>(u));
        }
    }
}

}  // namespace

void decodeSamples(const unsigned char* bytes, std::size_t count, int bytesPerPixel, double* heights)
{
    decode(bytes, count, bytesPerPixel, heights);
}

void decodeSamples(const unsigned char* bytes, std::size_t count, int bytesPerPixel, std::int32_t* heights)
{
    decode(bytes, count, bytesPerPixel, heights);
}

std::int32_t savedSample(double height, int bytesPerPixel, unsigned* clipped)
{
    if (std::isnan(height))
        return 0;
    const double top = bytesPerPixel == 4 ? 2147483647.0 : 32767.0;
    const double bottom = bytesPerPixel == 4 ? -2147483648.0 : -32768.0;
    // Rounded first, so that 32767.4 is saved as 32767 without counting as held.
    const double whole = std::round(height);
    // Held before the cast, because converting a double outside int32_t's range is undefined;
    // infinities end here too.
    if (whole > top || whole < bottom) {
        if (clipped != nullptr)
            ++*clipped;
        return static_cast<std::int32_t>(whole > top ? top : bottom);
    }
    return static_cast<std::int32_t>(whole);
}

void encodeSamples(const double* heights, std::size_t count, int bytesPerPixel, unsigned char* bytes,
                   unsigned* clipped)
{
    for (std::size_t k = 0; k < count; ++k) {
        // As unsigned, -2 is FFFFFFFE, whose low two bytes also form the 16-bit sample.
        const auto u = static_cast<std::uint32_t>(savedSample(heights[k], bytesPerPixel, clipped));
        unsigned char* b = bytes + static_cast<std::size_t>(bytesPerPixel) * k;
        b[0] = static_cast<unsigned char>(u & 0xFF);
        b[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
        if (bytesPerPixel == 4) {
            b[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
            b[3] = static_cast<unsigned char>(u >> 24);
        }
    }
}

}  // namespace afm
