#pragma once

#include <string>
#include <vector>

namespace afmclean {

// An 8-bit grey picture of width x height pixels, row after row, as the bytes
// of a PNG file (libpng). Empty with *error set when libpng refuses.
std::vector<unsigned char> encodeGreyPng(const std::vector<unsigned char>& pixels, int width, int height,
                                         std::string* error);

}  // namespace afmclean
