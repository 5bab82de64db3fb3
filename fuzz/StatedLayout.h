#pragma once

#include <cstddef>
#include <string>

// What an AFM header states, worked out independently of the readers: the
// same line rules (lines end at a line feed, only the first 255 characters of
// a line count, a NUL ends the text of a line, keys in their order, each
// search after the previous match), but every number taken in 64 bits so that
// a value beyond int is seen as what it is instead of wrapped around.
struct StatedLayout {
    long long dataOffset = 0;
    long long width = 0;
    long long height = 0;
    long long bytesPerPixel = 0;  // 0: not stated between the offset and X lines
    bool hasWidth = false;
    bool hasHeight = false;
    bool beyondInt = false;  // a number of a key line does not fit a 32-bit int

    // The file of fileSize bytes holds the 2-byte image the header states.
    bool fits(long long fileSize) const;
};

StatedLayout statedLayout(const unsigned char* data, std::size_t size);

// Fails the fuzz run with a message: the input that led here is saved by libFuzzer.
[[noreturn]] void fuzzFault(const char* what);
