#pragma once

#include <string>
#include <vector>

#include "afm/ChannelScale.h"

namespace afmclean {

// A Gwyddion Simple Field file of an image of width x height counts (the
// file's order, first line first): its text header (XRes, YRes, XReal,
// YReal, the units, the title), zero bytes up to a multiple of four, then
// one 32-bit little-endian float a sample, rows as the instrument shows the
// image (top edge first). Heights in metres when scale knows them, else the
// image's own unit, else plain counts without a unit; the sides in metres
// when the scan size is known, else one unit a sample.
std::vector<unsigned char> encodeGsf(const std::vector<double>& counts, int width, int height,
                                     const afm::ChannelScale& scale, const std::string& title);

}  // namespace afmclean
