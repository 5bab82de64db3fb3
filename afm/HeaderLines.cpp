#include "afm/HeaderLines.h"

#include <cstring>

#include "afm/AfmHeader.h"

namespace afm {

int HeaderLines::next(char* line, std::size_t capacity)
{
    if (file != nullptr)
        return readLine(file, line, capacity);
    // The same cut as readLine's: up to the line feed, which is taken and not
    // stored; the first capacity - 1 characters kept, zero bytes included.
    if (at == end) {
        if (capacity > 0)
            line[0] = '\0';
        return -1;
    }
    const auto left = static_cast<std::size_t>(end - at);
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', left));
    const std::size_t length = feed != nullptr ? static_cast<std::size_t>(feed - at) : left;
    const std::size_t room = capacity > 0 ? capacity - 1 : 0;
    const std::size_t stored = length < room ? length : room;
    if (capacity > 0) {
        std::memcpy(line, at, stored);
        line[stored] = '\0';
    }
    at = feed != nullptr ? feed + 1 : end;
    return static_cast<int>(stored);
}

}  // namespace afm
