/*
 * Finds key lines in the text header and reads the numbers behind them. The searches take line
 * after line from a HeaderLines, which holds the position: searches sharing one go on behind the
 * previous match, so they have to ask for keys in the order of the file.
 */
#include "afm/AfmHeader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "afm/HeaderLines.h"

namespace afm {

int readLine(FILE* f, char* line, std::size_t capacity)
{
    return HeaderLines(f).next(line, capacity);
}

bool beginsWithKey(const char* line, const char* key, std::size_t keyLength)
{
    if (keyLength == 0)
        return true;
    if (line[0] != key[0])
        return false;
    // line[0] equals a key character other than the zero, so line[1] exists, at worst as the
    // terminator; the same reasoning covers line + 2.
    return keyLength == 1 || (line[1] == key[1] && std::strncmp(line + 2, key + 2, keyLength - 2) == 0);
}

const char* scanInt(const char* text, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text)
        return nullptr;
    // strtoll itself stops at the limits of long long, so even longer digit strings end up here:
    // 99999999999 reads as 2147483647.
    if (parsed > INT_MAX)
        *value = INT_MAX;
    else if (parsed < INT_MIN)
        *value = INT_MIN;
    else
        *value = static_cast<int>(parsed);
    return end;
}

// Reads lines until one starts with key; leaves the text after the key in line.
static const char* findKeyLine(HeaderLines& lines, const char* key, char* line)
{
    const std::size_t keyLength = std::strlen(key);
    while (lines.next(line, AFM_LINE_SIZE) >= 0) {
        // The result points into the caller's buffer and holds until the next line is read into
        // it.
        if (beginsWithKey(line, key, keyLength))
            return line + keyLength;
    }
    return nullptr;
}

bool readIntAfterKey(FILE* f, const char* key, int* value)
{
    HeaderLines lines(f);
    return readIntAfterKey(lines, key, value);
}

bool readIntAfterKey(HeaderLines& lines, const char* key, int* value)
{
    char line[AFM_LINE_SIZE];
    const char* rest = findKeyLine(lines, key, line);
    if (rest == nullptr)
        return false;
    scanInt(rest, value);
    return true;
}

bool readFloatAfterKey(FILE* f, const char* key, float* value)
{
    char line[AFM_LINE_SIZE];
    HeaderLines lines(f);
    const char* rest = findKeyLine(lines, key, line);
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
    HeaderLines lines(f);
    while (lines.next(line, AFM_LINE_SIZE) >= 0) {
        // A carriage return stays in the line, so a line ending in CR LF matches a text that ends
        // in the CR.
        if (std::strcmp(line, text) == 0)
            return true;
    }
    return false;
}

}  // namespace afm
