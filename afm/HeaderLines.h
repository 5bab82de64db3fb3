#pragma once

#include <cstddef>
#include <cstdio>

namespace afm {

// Where the key searches of an AFM header take their lines from: an open
// stream, read line by line from its current position (each read stops after
// its line feed, so the stream is left just past the last line taken), or a
// byte range in memory, split in place without a stream. Both are cut by
// the same rule (HeaderLines.cpp): readLine is this reader over a stream.
class HeaderLines {
public:
    explicit HeaderLines(std::FILE* f) : file(f) {}
    // The bytes [bytes, bytes + size) must outlive the lines.
    HeaderLines(const void* bytes, std::size_t size)
        : at(static_cast<const char*>(bytes)), end(static_cast<const char*>(bytes) + (bytes != nullptr ? size : 0))
    {
    }

    // The next line up to and including its line feed, stored without the
    // feed (a carriage return before it stays) and ended by a zero: at most
    // capacity - 1 characters, the rest of a longer line read and dropped.
    // Returns the number stored, or -1 when no line was left.
    int next(char* line, std::size_t capacity);

private:
    std::FILE* file = nullptr;
    const char* at = nullptr;
    const char* end = nullptr;
};

}  // namespace afm
