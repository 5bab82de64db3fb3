#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afm/AfmScan.h"
#include "afm/WriteResult.h"

namespace afmpython {

// An AFM scan as the command reads it (afm::readAfm): the header block byte
// for byte, the first image's heights as stored (row after row), and the
// bytes of the further images that follow it, to be written back as they were.
struct LoadedScan {
    std::string path;  // the file it was read from; "<bytes>" for bytes in memory
    afm::AfmScan scan;

    int width() const { return scan.width(); }
    int height() const { return scan.height(); }

    // Throw ScanRefused with the command's reason for a scan it refuses.
    static LoadedScan readFile(const std::string& path);
    static LoadedScan readBytes(const void* bytes, std::size_t size);

    // The file the command writes for this scan with heights (width x height)
    // as its first image; empty, with *reason set, when the header would not
    // state that image.
    std::string fileBytes(const std::vector<std::int16_t>& heights, std::string* reason) const;
    // Writes those bytes to path safely: a temporary file in the target's
    // folder, made durable, checked and renamed over the target.
    afm::WriteResult write(const std::string& path, const std::vector<std::int16_t>& heights) const;
};

}  // namespace afmpython
