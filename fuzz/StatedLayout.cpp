#include "StatedLayout.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t LINE_LIMIT = 255;  // characters of a line the key searches look at

class Lines {
public:
    Lines(const unsigned char* data, std::size_t size) : data(data), size(size) {}

    // The next line as the key searches see it; false at the end of the bytes.
    bool next(std::string& line)
    {
        if (at >= size)
            return false;
        std::size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        std::size_t length = end - at;
        if (length > LINE_LIMIT)
            length = LINE_LIMIT;
        line.assign(reinterpret_cast<const char*>(data + at), length);
        line.resize(std::strlen(line.c_str()));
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
bool numberAfter(const std::string& text, long long* value, bool* beyondInt)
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

bool findKey(Lines& lines, const char* key, long long* value, bool* beyondInt)
{
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (lines.next(line)) {
        if (line.compare(0, keyLength, key) == 0) {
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
        std::string line;
        long long bytes = 0;
        while (section.next(line) && line.compare(0, 18, "\\Valid data len X:") != 0) {
            if (line.compare(0, 13, "\\Bytes/pixel:") == 0 && numberAfter(line.substr(13), &bytes, &stated.beyondInt)) {
                stated.bytesPerPixel = bytes;
                break;
            }
        }
    }
    stated.hasHeight = findKey(lines, "\\Valid data len Y:", &stated.height, &stated.beyondInt);
    return stated;
}

const std::string& scratchFile(const unsigned char* data, std::size_t size, const char* suffix)
{
    static std::string path;
    if (path.empty()) {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(folder) + "/afm-fuzz-" + std::to_string(getpid()) + suffix;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        fuzzFault("cannot write the scratch file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        fuzzFault("cannot write the scratch file");
    std::fclose(f);
    return path;
}

void fuzzFault(const char* what)
{
    std::fprintf(stderr, "FUZZ FAULT: %s\n", what);
    std::abort();
}
