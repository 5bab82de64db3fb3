#pragma once

#include <cstdio>

#include "ostrel/images/ImageGeneric.h"
#include "ostrel/images/ReadStatus.h"

namespace ostrel {

// An 8-bit grey picture: what the views draw and what PNM files hold.
class ImageGray : public ImageGeneric<unsigned char> {
public:
    ImageGray(int width, int height);

    // Reads a plain grey PNM file ("P2"). A file that does not open, or that is
    // refused, leaves the picture empty (0 x 0, no rows); status() tells why.
    explicit ImageGray(const char* path);

    // What reading path would say, found out without a word on the standard
    // output and without keeping the samples: Ok when it would be accepted.
    static ReadStatus check(const char* path);

    // Reads the header lines from the current position of f: magic, comments,
    // "width height", maximum value. Returns 0, or 1 when the file ended first.
    int readHeader(FILE* f);

    // Reads the samples into the existing rows; refuses (and empties the
    // picture) when the file holds fewer numbers or text that is not one.
    void read(const char* path);

    // Writes the picture as a plain PNM file; true when the whole file was written.
    bool write(const char* path) const;

    // Nearest-neighbour resampling in place to a new size (width, height > 0).
    void rescale(int newWidth, int newHeight);

    ReadStatus status() const { return lastStatus; }

private:
    void readFile(const char* path);
    void refuse(ReadStatus why);
    ReadStatus lastStatus = ReadStatus::Ok;
    bool sizeLineFound = false;
};

}  // namespace ostrel
