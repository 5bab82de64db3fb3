#pragma once

#include <cstddef>
#include <cstdint>

namespace afm {

// The samples of an AFM image as the file holds them: signed integers of 2
// or 4 bytes, little-endian, line after line.

// Reads count samples of bytesPerPixel (2 or 4) bytes from bytes into heights.
void decodeSamples(const unsigned char* bytes, std::size_t count, int bytesPerPixel, double* heights);
void decodeSamples(const unsigned char* bytes, std::size_t count, int bytesPerPixel, std::int32_t* heights);

// A cleaned height as a sample of bytesPerPixel bytes: rounded to the
// nearest whole number (halves away from zero) and held within the signed
// range of that size, so that a value past it is saved at its end instead of
// wrapping around; NaN gives 0. Each value that had to be held adds one to
// *clipped when clipped is given.
std::int32_t savedSample(double height, int bytesPerPixel, unsigned* clipped = nullptr);

// Writes count heights as savedSample makes them into bytes (bytesPerPixel x count of them).
void encodeSamples(const double* heights, std::size_t count, int bytesPerPixel, unsigned char* bytes,
                   unsigned* clipped = nullptr);

}  // namespace afm
