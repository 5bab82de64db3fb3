#pragma once

#include <cstdint>

#include "afm/AfmLayout.h"
#include "afm/DefaultInitAllocator.h"

namespace afm {

// The first image of an AFM file, whole, as the file holds it: the header
// block (the first layout.dataOffset bytes, byte for byte), the
// layout.width x layout.height heights row by row (row 0 the first line of
// samples in the file) as stored, and the bytes after them (the further
// images: amplitude, phase), kept to be written back.
struct AfmScan {
    AfmLayout layout;
    ReadBuffer<unsigned char> header;
    ReadBuffer<std::int16_t> heights;
    ReadBuffer<unsigned char> trailer;

    int width() const { return layout.width; }
    int height() const { return layout.height; }
};

}  // namespace afm
