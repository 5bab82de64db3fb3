/*
 * Reads a text header line by line from the stream's current position and picks out the line that
 * starts with a key or equals a text. The searches only go forward and leave the stream just after
 * the matching line, so callers must ask for keys in file order. A missing key uses up the rest of
 * the stream.
 */
#include "ostrel/images/AfmHeader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace afm {

int readLine(FILE* f, char* line, std::size_t capacity)
{
    std::size_t stored = 0;
    int c = std::getc(f);
    if (c == EOF) {
        if (capacity > 0)
            line[0] = '\0';
        return -1;
    }
    // The part of a line beyond capacity is read and dropped, so the next call starts on a new
    // line: with capacity 4, "abcdef" is stored as "abc" and gives 3.
    while (c != EOF && c != '\n') {
        if (stored + 1 < capacity)
            line[stored++] = static_cast<char>(c);
        c = std::getc(f);
    }
    if (capacity > 0)
        line[stored] = '\0';
    return static_cast<int>(stored);
}

const char* scanInt(const char* text, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text)
        return nullptr;
    // On overflow strtoll stops at the ends of long long, so this clamp holds for any number of
    // digits.
    if (parsed > INT_MAX)
        *value = INT_MAX;
    else if (parsed < INT_MIN)
        *value = INT_MIN;
    else
        *value = static_cast<int>(parsed);
    return end;
}

// Reads lines until one starts with key; leaves the text after the key in line.
static const char* findKeyLine(FILE* f, const char* key, char* line)
{
    const std::size_t keyLength = std::strlen(key);
    while (readLine(f, line, AFM_LINE_SIZE) >= 0) {
        if (std::strncmp(line, key, keyLength) == 0)
            return line + keyLength;
    }
    return nullptr;
}

// True means that the key was found; when no number follows it, value keeps what it had.
bool readIntAfterKey(FILE* f, const char* key, int* value)
{
    char line[AFM_LINE_SIZE];
    const char* rest = findKeyLine(f, key, line);
    if (rest == nullptr)
        return false;
    scanInt(rest, value);
    return true;
}

bool readFloatAfterKey(FILE* f, const char* key, float* value)
{
    char line[AFM_LINE_SIZE];
    const char* rest = findKeyLine(f, key, line);
    if (rest == nullptr)
        return false;
    float parsed;
    if (std::sscanf(rest, "%f", &parsed) == 1)
        *value = parsed;
    return true;
}

bool findLine(FILE* f, const char* text)
{
    char line[AFM_LINE_SIZE];
    while (readLine(f, line, AFM_LINE_SIZE) >= 0) {
        if (std::strcmp(line, text) == 0)
            return true;
    }
    return false;
}

}  // namespace afm
