#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afm/AfmScan.h"
#include "afm/WriteResult.h"

namespace afmpython {

// An AFM scan as the command reads it (afm::readAfm): the header block byte
// for byte, one image's heights as stored (row after row; 2 or 4 bytes a
// sample), and the bytes after them, to be written back as they were, with
// every image the header lists.
struct LoadedScan {
    std::string path;  // the file it was read from; "<bytes>" for bytes in memory
    afm::AfmScan scan;

    int width() const { return scan.width(); }
    int height() const { return scan.height(); }

    // The command's first image; with a channel name, the image of that
    // name (2 or 4 bytes a sample). Throw ScanRefused with the reason the
    // command gives for a scan it refuses.
    static LoadedScan readFile(const std::string& path, const std::string& channel);
    static LoadedScan readBytes(const void* bytes, std::size_t size, const std::string& channel);

    // The file the command writes for this scan with heights (width x height,
    // as the file's samples will hold them) for its image; empty, with
    // *reason set, when the header would not state that image.
    std::string fileBytes(const std::vector<std::int32_t>& heights, std::string* reason) const;
    // Writes those bytes to path safely: a temporary file in the target's
    // folder, made durable, checked and renamed over the target.
    afm::WriteResult write(const std::string& path, const std::vector<std::int32_t>& heights) const;
};

}  // namespace afmpython
