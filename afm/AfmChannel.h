#pragma once

#include <string>

#include "afm/ChannelScale.h"

namespace afm {

// One image of an AFM file, as its "\*Ciao image list" section states it.
// A file holds its images back to back after the header; the first is
// usually the height, the others what the instrument recorded beside it
// ("Amplitude Error", "Phase", "Adhesion", ...).
struct AfmChannel {
    std::string name;      // the quoted name of the "\@2:Image Data:" line ("Height Sensor"), UTF-8; empty when not stated
    std::string quantity;  // its bracketed quantity ("Height", "AmplitudeError"); empty when not stated
    long long dataOffset = 0;  // where its first sample lies in the file
    long long dataLength = 0;  // the stated byte length; 0 when not stated
    int bytesPerPixel = 2;     // 2 or 4 for images the readers take; 2 when not stated
    int width = 0;             // "\Valid data len X:"
    int height = 0;            // "\Valid data len Y:"
    std::string frameDirection;  // "Up" or "Down" as stated; empty when not stated
    ChannelScale scale;          // what one count is worth

    // The bytes its samples take in the file (bytes per pixel x width x height).
    long long sampleBytes() const { return static_cast<long long>(bytesPerPixel) * width * height; }
    // The name as shown: its name, else its quantity, else "image N" (N from 1).
    std::string shownName(std::size_t index) const;

    // The instrument and the field's viewers show an image with the file's
    // first line at the bottom edge, whatever the direction it was scanned
    // in. The edge of that picture scanned first: "bottom" when the frame
    // went up, "top" when it went down; null when the header does not say.
    const char* firstScannedEdge() const;
};

}  // namespace afm
