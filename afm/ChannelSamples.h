#pragma once

#include <cstddef>
#include <vector>

#include "afm/AfmChannel.h"

namespace afm {

// The samples of one image among the bytes of its whole file, which
// checkChannel passed for that image: as heights in counts, the file's order
// (first line first).
std::vector<double> channelHeights(const unsigned char* file, std::size_t size, const AfmChannel& channel);

// Overwrites the image's samples in the bytes of its whole file with
// heights (width x height of them, the file's order), each saved as
// savedSample saves it in the image's own sample size: the header and every
// other image keep their bytes. False, nothing changed, when the image does
// not lie within the file.
bool replaceChannelSamples(unsigned char* file, std::size_t size, const AfmChannel& channel, const double* heights,
                           unsigned* clipped = nullptr);

}  // namespace afm
