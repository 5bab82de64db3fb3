#include "afm/HeaderLines.h"

#include <cstring>

#include "afm/AfmHeader.h"

namespace afm {

namespace {

// The cut of every line, from a stream or from memory: the characters up to
// the line feed (which is taken and not stored) come in one or more pieces;
// the first capacity - 1 of them are stored, zero bytes included, the rest
// dropped; a zero ends what was stored.
class LineCut {
public:
    LineCut(char* line, std::size_t capacity) : line(line), capacity(capacity) {}

    void take(const char* piece, std::size_t n)
    {
        const std::size_t room = capacity > 0 ? capacity - 1 - stored : 0;
        const std::size_t kept = n < room ? n : room;
        if (kept > 0)
            std::memcpy(line + stored, piece, kept);
        stored += kept;
    }

    // The number of characters stored; -1 (and an empty line) when the
    // source had no line left.
    int end(bool any)
    {
        if (capacity > 0)
            line[any ? stored : 0] = '\0';
        return any ? static_cast<int>(stored) : -1;
    }

private:
    char* line;
    std::size_t capacity;
    std::size_t stored = 0;
};

// One line of a stream in pieces: a whole stretch at a time (the C library
// searches its buffer for the line feed) instead of one call per character.
// Returns whether there was a line.
bool streamLine(std::FILE* f, LineCut& cut)
{
    char piece[AFM_LINE_SIZE];
    bool any = false;
    for (;;) {
        // fgets does not say how much it read, and a zero byte in the text
        // hides it: the buffer is first filled with a non-zero byte, so the
        // last zero in it is the terminator fgets wrote.
        std::memset(piece, 0xFF, sizeof piece);
        if (std::fgets(piece, static_cast<int>(sizeof piece), f) == nullptr)
            return any;
        any = true;
        std::size_t got = static_cast<std::size_t>(static_cast<const char*>(memrchr(piece, '\0', sizeof piece)) - piece);
        const bool ended = got > 0 && piece[got - 1] == '\n';
        cut.take(piece, ended ? got - 1 : got);
        if (ended)
            return true;
    }
}

}  // namespace

int HeaderLines::next(char* line, std::size_t capacity)
{
    LineCut cut(line, capacity);
    if (file != nullptr)
        return cut.end(streamLine(file, cut));
    if (at == end)
        return cut.end(false);
    // In memory the line is one piece, split in place.
    const auto left = static_cast<std::size_t>(end - at);
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', left));
    cut.take(at, feed != nullptr ? static_cast<std::size_t>(feed - at) : left);
    at = feed != nullptr ? feed + 1 : end;
    return cut.end(true);
}

}  // namespace afm
