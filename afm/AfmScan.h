#pragma once

#include <cstdint>
#include <vector>

#include "afm/AfmChannel.h"
#include "afm/AfmLayout.h"
#include "afm/DefaultInitAllocator.h"

namespace afm {

// One image of an AFM file, whole, as the file holds it: every byte before
// its samples (the first layout.dataOffset bytes: the header block, and the
// images before it when it is not the first), its layout.width x
// layout.height heights row by row (row 0 the first line of samples in the
// file) as stored, and the bytes after them (the further images: amplitude,
// phase), kept to be written back. Every image the header states is listed
// in channels, with image the index of the one read.
struct AfmScan {
    AfmLayout layout;
    ReadBuffer<unsigned char> header;
    ReadBuffer<std::int16_t> heights;      // 2-byte samples
    ReadBuffer<std::int32_t> wideHeights;  // 4-byte samples (layout.bytesPerPixel 4), read by readAfmImage alone
    ReadBuffer<unsigned char> trailer;
    std::vector<AfmChannel> channels;
    int image = 0;

    int width() const { return layout.width; }
    int height() const { return layout.height; }
    int bytesPerPixel() const { return layout.bytesPerPixel == 4 ? 4 : 2; }
    // Sample k (row after row) in counts, whatever its size.
    double count(std::size_t k) const { return bytesPerPixel() == 4 ? wideHeights[k] : heights[k]; }
};

}  // namespace afm
