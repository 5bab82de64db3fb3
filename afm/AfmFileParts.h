#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "afm/WriteResult.h"

namespace afm {

struct AfmScan;

// What an AFM file is written from, in the order of its parts: the header
// block as it was read (its length is the data offset), the lines of
// width signed 16-bit little-endian heights, then the further images of the
// file as they were read. The heights come from heights (row by row) or,
// when that is null, line by line from fillLine.
struct AfmFileParts {
    const unsigned char* header = nullptr;
    std::size_t headerLength = 0;
    long long width = 0;
    long long height = 0;
    const std::int16_t* heights = nullptr;
    // Puts row's width heights into line.
    std::function<void(long long row, std::int16_t* line)> fillLine;
    const unsigned char* trailer = nullptr;
    std::size_t trailerLength = 0;
    // 4-byte samples instead (an image of "\Bytes/pixel: 4"): width x height
    // of them row by row, written little-endian; heights and fillLine unused.
    const std::int32_t* wideHeights = nullptr;
    // The index among the file's images of the one written (AfmScan::image)
    // when it is not the first image of 2-byte samples, or when wideHeights
    // is given: the saved file is then checked by listing its images
    // (listChannels), the one written at headerLength with its size.
    int image = -1;
};

// The parts of a scan as read: its header, its heights (of either size) and
// its trailer, the saved file checked by listing its images.
AfmFileParts fileParts(const AfmScan& scan);

// Writes the parts to path through SafeFileWriter: the target is replaced
// only once the whole file was written and reads back as an image of
// width x height heights at the data offset (savedFileMismatch), else the
// reason, the target as it was. ENOMEM's reason when no line buffer could
// be had.
WriteResult writeAfm(const char* path, const AfmFileParts& parts);

// The bytes writeAfm would write; empty when it would refuse them, with the
// reason in *reason when reason is given.
std::string afmFileBytes(const AfmFileParts& parts, std::string* reason = nullptr);

}  // namespace afm
