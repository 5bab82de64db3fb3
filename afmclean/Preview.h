#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace afmclean {

// n heights stretched from their minimum to their maximum onto 0..255, as
// Ostrel's views show a signal whose real parts they are.
std::vector<unsigned char> stretchedPixels(const double* heights, std::size_t n);
std::vector<unsigned char> stretchedPixels(const std::int16_t* heights, std::size_t n);

// Two pictures of the same size next to each other, left one first.
std::vector<unsigned char> sideBySide(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right,
                                      int width, int height);

// A binary grey PGM file ("P5", maximum 255).
std::vector<unsigned char> encodePgm(const std::vector<unsigned char>& pixels, int width, int height);

}  // namespace afmclean
