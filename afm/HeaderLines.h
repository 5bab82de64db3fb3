#pragma once

#include <cstddef>
#include <cstdio>

namespace afm {

// Where the key searches of an AFM header take their lines from: an open
// stream, read line by line from its current position (each read stops after
// its line feed, so the stream is left just past the last line taken), or a
// byte range in memory, split in place without a stream. Both give the same
// lines, cut and terminated as readLine cuts them.
class HeaderLines {
public:
    explicit HeaderLines(std::FILE* f) : file(f) {}
    // The bytes [bytes, bytes + size) must outlive the lines.
    HeaderLines(const void* bytes, std::size_t size)
        : at(static_cast<const char*>(bytes)), end(static_cast<const char*>(bytes) + (bytes != nullptr ? size : 0))
    {
    }

    // The next line, as readLine (AfmHeader.h) stores and counts it; -1 at the end.
    int next(char* line, std::size_t capacity);

private:
    std::FILE* file = nullptr;
    const char* at = nullptr;
    const char* end = nullptr;
};

}  // namespace afm
