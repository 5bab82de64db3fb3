#pragma once

#include <string>
#include <vector>

// A copy of an AFM file of 2-byte images as newer instrument software writes
// the same scan with 4 bytes a sample: the version line raised to 9.2 (from
// which the field's readers take 4-byte samples), each image section's
// "\Data offset:", "\Data length:" and "\Bytes/pixel:" lines for its wider
// samples, and the count figures of its Z scale and Z offset lines
// ("(0.006713765 V/LSB)") divided by 65536, so that the value that the whole
// range spans stays. Each sample becomes sample x 65536 plus a fixed
// pseudo-random fraction below one old count (held within 32 bits), so that
// the heights are those of the source and the low bytes are not zero.
// Every other header byte is kept; the header block keeps its length.
// Empty, with *error set, for a file that is not a whole scan of 2-byte images.
std::vector<unsigned char> widenScan(const std::vector<unsigned char>& file, std::string* error);
