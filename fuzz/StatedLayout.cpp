#include "StatedLayout.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t LINE_LIMIT = 255;  // characters of a line the key searches look at

class Lines {
public:
    Lines(const unsigned char* data, std::size_t size) : data(data), size(size) {}

    // The next line as the key searches see it; false at the end of the bytes.
    bool next(std::string_view& line)
    {
        if (at >= size)
            return false;
        const void* feed = std::memchr(data + at, '\n', size - at);
        const std::size_t end = feed != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - data) : size;
        std::size_t length = end - at;
        if (length > LINE_LIMIT)
            length = LINE_LIMIT;
        // The searches compare C strings: a zero byte ends the line for them.
        if (const void* zero = std::memchr(data + at, '\0', length))
            length = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - (data + at));
        line = std::string_view(reinterpret_cast<const char*>(data + at), length);
        at = end < size ? end + 1 : end;
        return true;
    }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number %d would read, in 64 bits and saturated; false when there is none.
bool numberAfter(std::string_view text, long long* value, bool* beyondInt)
{
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v > LLONG_MAX / 20 ? LLONG_MAX / 20 : v * 10 + (text[i] - '0');
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        *beyondInt = true;
    *value = v;
    return true;
}

// Whether line begins with key, compared here rather than by the C library,
// whose comparisons the fuzzer's hooks would record as if they were the reader's.
bool startsWith(std::string_view line, const char* key)
{
    std::size_t i = 0;
    for (; key[i] != '\0'; ++i)
        if (i >= line.size() || line[i] != key[i])
            return false;
    return true;
}

bool findKey(Lines& lines, const char* key, long long* value, bool* beyondInt)
{
    std::string_view line;
    const std::size_t keyLength = std::strlen(key);
    while (lines.next(line)) {
        if (startsWith(line, key)) {
            numberAfter(line.substr(keyLength), value, beyondInt);
            return true;
        }
    }
    return false;
}

}  // namespace

bool StatedLayout::fits(long long fileSize) const
{
    if (!hasWidth || !hasHeight || beyondInt || width <= 0 || height <= 0)
        return false;
    if (bytesPerPixel != 0 && bytesPerPixel != 2)
        return false;
    const long long samples = width * height;
    if (samples > static_cast<long long>(UINT32_MAX) || dataOffset < 0)
        return false;
    return dataOffset + 2 * samples <= fileSize;
}

StatedLayout statedLayout(const unsigned char* data, std::size_t size)
{
    StatedLayout stated;
    Lines lines(data, size);
    findKey(lines, "\\Data offset:", &stated.dataOffset, &stated.beyondInt);
    // The sample size is looked for between the offset line and the X line.
    Lines section = lines;
    stated.hasWidth = findKey(lines, "\\Valid data len X:", &stated.width, &stated.beyondInt);
    if (stated.hasWidth) {
        std::string_view line;
        long long bytes = 0;
        while (section.next(line) && !startsWith(line, "\\Valid data len X:")) {
            if (startsWith(line, "\\Bytes/pixel:") && numberAfter(line.substr(13), &bytes, &stated.beyondInt)) {
                stated.bytesPerPixel = bytes;
                break;
            }
        }
    }
    stated.hasHeight = findKey(lines, "\\Valid data len Y:", &stated.height, &stated.beyondInt);
    return stated;
}

void fuzzFault(const char* what)
{
    std::fprintf(stderr, "FUZZ FAULT: %s\n", what);
    std::abort();
}
