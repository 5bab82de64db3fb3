#pragma once

#include <cstdint>

namespace vanmoro {

// The settings of the spectrum filters and of the clipping threshold, as the
// filter options dialog stores them on "Ok". The filters take it by value.
struct FilterOptions {
    unsigned char autoMode = 1;              // 1: automatic low cut; 0: the specific cuts below
    float tolerance = 0.0f;                  // edge tolerance, as a fraction of the height span
    unsigned char lowCut = 1;                // specific cut of the lowest frequencies
    unsigned char highCut = 0;               // specific cut of the highest frequencies
    std::uint32_t filterWidth = 64;          // width of the specific cuts, in 1/128 of the image width
    std::int32_t absoluteThreshold = 0;      // clipping height of "Seuil Absolu", in sample units
    std::uint32_t derivedLevel = 32;         // count from which the histogram derives the clipping height
    unsigned char useAbsoluteThreshold = 0;  // 1: absolute clipping height; 0: derived from the histogram
};

}  // namespace vanmoro
