/*
 * Carries file names, which may hold any bytes, through JSON and onto a terminal. One UTF-8
 * scanner, sequenceLength, decides for the other functions which bytes form a character and how
 * far to step. putPath and getPath are a pair: the first adds a hexadecimal copy when the text
 * alone would lose bytes, and the second prefers that copy.
 */
#include "afmclean/ExactPath.h"

#include <algorithm>
#include <cstdio>

namespace afmclean {

namespace {

// The length of the valid UTF-8 sequence at text[at], 0 when there is none.
std::size_t sequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 are left out because they could only start an overlong form of a character below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // After E0 a second byte below A0 would be an overlong form; F0 with a second byte below
        // 90 is the same case for four bytes.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point, so a higher second byte is out of range.
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    // Has to come before the reads below: a sequence cut off by the end of the text counts as
    // invalid.
    if (at + n > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF)
            return 0;
    return n;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    // Takes whole pairs, so a leftover last digit is dropped; std::stoi throws on a pair that does
    // not start with a number.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    return bytes;
}

}  // namespace

bool isUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = sequenceLength(text, at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

std::string validUtf8(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = sequenceLength(text, at);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Steps over one byte only, so what follows a bad lead byte is still looked at: E2 28
            // becomes U+FFFD and then an opening parenthesis.
            ++at;
        } else {
            out.append(text, at, n);
            at += n;
        }
    }
    return out;
}

void putPath(nlohmann::ordered_json& obj, const std::string& key, const std::string& path)
{
    obj[key] = validUtf8(path);
    if (!isUtf8(path))
        obj[key + "_hex"] = hexOf(path);
}

std::string getPath(const nlohmann::ordered_json& obj, const std::string& key)
{
    // The hexadecimal copy is looked up first, because when it exists the plain text holds U+FFFD
    // where the real bytes were.
    const auto hex = obj.find(key + "_hex");
    if (hex != obj.end() && hex->is_string())
        return bytesOfHex(hex->get<std::string>());
    const auto text = obj.find(key);
    return text != obj.end() && text->is_string() ? text->get<std::string>() : std::string();
}

std::string shownPath(const std::string& path)
{
    std::string out;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t n = sequenceLength(path, at);
        const auto c = static_cast<unsigned char>(path[at]);
        // The C1 controls U+0080 to U+009F are the pairs C2 80 to C2 9F, and both bytes get
        // escaped: U+009B is written \xC2\x9B.
        if (n == 0 || c < 0x20 || c == 0x7F || (n == 2 && c == 0xC2 && static_cast<unsigned char>(path[at + 1]) < 0xA0)) {
            // Bytes that are not UTF-8, and the C0 and C1 controls.
            for (std::size_t k = 0; k < std::max<std::size_t>(n, 1); ++k) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(path[at + k]));
                out += escaped;
            }
            at += std::max<std::size_t>(n, 1);
        } else if (c == '\\') {
            // Doubled so that a name holding the four characters \x0A is not mistaken for one
            // holding a newline.
            out += "\\\\";
            ++at;
        } else {
            out.append(path, at, n);
            at += n;
        }
    }
    return out;
}

}  // namespace afmclean
