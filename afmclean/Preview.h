#pragma once

#include <vector>

namespace ostrel {
class Signal1D;
}  // namespace ostrel

namespace afmclean {

// The real parts of the first width x height samples stretched from their
// minimum to their maximum onto 0..255, as Ostrel's views show an image.
std::vector<unsigned char> stretchedPixels(const ostrel::Signal1D& signal, int width, int height);

// Two pictures of the same size next to each other, left one first.
std::vector<unsigned char> sideBySide(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right,
                                      int width, int height);

// A binary grey PGM file ("P5", maximum 255).
std::vector<unsigned char> encodePgm(const std::vector<unsigned char>& pixels, int width, int height);

}  // namespace afmclean
