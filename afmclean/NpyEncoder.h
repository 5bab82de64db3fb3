#pragma once

#include <vector>

#include "afm/ChannelScale.h"

namespace afmclean {

// A NumPy array file (format 1.0) of an image of width x height counts (the
// file's order, first line first): float64, little-endian, C order, shape
// (height, width), rows as the instrument shows the image (top edge first,
// so that numpy.load and an image plot show what the viewers show). Heights
// in nanometres when scale knows them, else in the image's own unit, else
// counts.
std::vector<unsigned char> encodeNpy(const std::vector<double>& counts, int width, int height,
                                     const afm::ChannelScale& scale);

}  // namespace afmclean
