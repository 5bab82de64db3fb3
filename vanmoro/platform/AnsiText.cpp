/*
 * Converts text byte by byte: CodePoint maps each byte to a code point, then AppendUtf8 encodes it
 * onto the result.
 */
#include "vanmoro/platform/AnsiText.h"

namespace vanmoro {

namespace {

// Code points of the bytes 0x80..0x9F; 0 where the code page assigns none.
const char32_t kHighControls[32] = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

char32_t CodePoint(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char32_t mapped = kHighControls[byte - 0x80];
    return mapped != 0 ? mapped : 0xFFFD;
}

// Three bytes suffice because CodePoint yields nothing above 0xFFFF. For example, 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi)
{
    std::string out;
    out.reserve(ansi.size() * 2);
    // The cast to unsigned char matters where char is signed: 0xE9 would otherwise turn negative
    // and convert to a huge code point.
    for (const char ch : ansi)
        AppendUtf8(out, CodePoint(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace vanmoro
