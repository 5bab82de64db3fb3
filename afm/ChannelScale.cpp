/*
 * Works out what one count of an image is worth and how large an area the image covers, from the
 * text of header lines. Sensitivities are collected first, by name; channelScale then looks up the
 * one a Z scale names, so all of them must be noted before it is called. A scale that cannot be
 * had leaves perCount at 0 and a reason in missing. Units are brought to UTF-8 on the way, and
 * lengths to nanometres.
 */
#include "afm/ChannelScale.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace afm {

namespace {

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The number at the start of text (after blanks), in the C locale whatever
// the process's; at is moved past it. False when text holds no number there.
bool readNumber(const std::string& text, std::size_t& at, double& value)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so the plus is stepped over here.
    if (begin < end && *begin == '+')
        ++begin;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", which must not become a scale.
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    at = static_cast<std::size_t>(result.ptr - text.data());
    return true;
}

// Past the value type letter ("V", "C", "S") that opens a parameter's value.
std::size_t afterTypeLetter(const std::string& text)
{
    std::size_t at = text.find_first_not_of(' ');
    // Only a single letter followed by a blank counts as the type: "V 11.42123 nm/V" gives 2,
    // while a text that opens with a number or a bracket gives its first non-blank.
    if (at != std::string::npos && at + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) &&
        text[at + 1] == ' ')
        return at + 2;
    return at == std::string::npos ? text.size() : at;
}

// "~m" is how the headers write micrometres.
std::string shownUnit(const std::string& unit)
{
    std::string shown = unit;
    for (std::size_t at = shown.find("~m"); at != std::string::npos; at = shown.find("~m", at + 2))
        shown.replace(at, 1, "\xC2\xB5");
    return shown;
}

}  // namespace

// The match is exact and case counts. Callers also use the 0 as the test for a unit that is no
// length.
double nanometresPer(const std::string& unit)
{
    static const struct {
        const char* unit;
        double nanometres;
    } lengths[] = {{"nm", 1.0}, {"~m", 1e3}, {"um", 1e3}, {"\xC2\xB5m", 1e3}, {"pm", 1e-3},
                   {"mm", 1e6}, {"m", 1e9},  {"\xC3\x85", 0.1}};
    for (const auto& length : lengths)
        if (unit == length.unit)
            return length.nanometres;
    return 0;
}

std::string headerTextAsUtf8(const std::string& text)
{
    // Windows-1252 between 0x80 and 0x9F; Latin-1 elsewhere. 0 for its five holes.
    static const std::uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        unsigned code = c;
        // A byte with no character becomes U+FFFD, the replacement character.
        if (c >= 0x80 && c < 0xA0)
            code = high[c - 0x80] != 0 ? high[c - 0x80] : 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // The micro sign 0xB5 becomes 0xC2 0xB5: its top two bits go into the first byte, its
            // low six into the second.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

void noteSensitivity(const std::string& line, Sensitivities& sensitivities)
{
    // "\@Sens. Zsens: V 11.42123 nm/V"
    if (line.compare(0, 8, "\\@Sens. ") != 0)
        return;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    // Cuts off "\@" but keeps "Sens. ", because the brackets of a Z scale line name it in that
    // form, as in "[Sens. Zsens]".
    const std::string name = line.substr(2, colon - 2);
    const std::string value = line.substr(colon + 1);
    std::size_t at = afterTypeLetter(value);
    Sensitivity sensitivity;
    if (!readNumber(value, at, sensitivity.value))
        return;
    sensitivity.unit = headerTextAsUtf8(trimmed(value.substr(at)));
    sensitivities.emplace(name, sensitivity);
}

namespace {

void readScanSize(const std::string& text, int width, int height, ChannelScale& scale)
{
    std::size_t at = 0;
    double across = 0, down = 0;
    if (!readNumber(text, at, across))
        return;
    // For "5000 nm" this fails at the unit and moves at past the blank alone, so the unit is still
    // read whole below.
    const bool both = readNumber(text, at, down);
    const double nanometres = nanometresPer(trimmed(text.substr(at)));
    if (nanometres <= 0 || across <= 0 || (both && down <= 0) || width <= 0 || height <= 0)
        return;
    scale.widthNm = across * nanometres;
    // One figure is the length of a line; the lines are as far apart as the samples along one.
    scale.heightNm = both ? down * nanometres : scale.widthNm * height / width;
}

}  // namespace

ChannelScale channelScale(const std::string& zScale, const Sensitivities& sensitivities, int bytesPerPixel,
                          const std::string& scanSize, int width, int height)
{
    ChannelScale scale;
    // Read before anything can return early, so the area is known even for an image without a
    // usable Z scale.
    readScanSize(scanSize, width, height, scale);
    if (trimmed(zScale).empty()) {
        scale.missing = "the header has no \\@2:Z scale: line for this image";
        return scale;
    }
    // "V [Sens. Zsens] (0.006713765 V/LSB) 48.78221 V"
    std::size_t at = afterTypeLetter(zScale);
    std::string sensitivityName;
    while (at < zScale.size() && zScale[at] == ' ')
        ++at;
    if (at < zScale.size() && zScale[at] == '[') {
        const std::size_t close = zScale.find(']', at);
        if (close == std::string::npos) {
            scale.missing = "its \\@2:Z scale: line has no closing bracket";
            return scale;
        }
        sensitivityName = trimmed(zScale.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    while (at < zScale.size() && zScale[at] == ' ')
        ++at;
    // The bracketed figure is skipped so that the number read next is the range at the end of the
    // line. With no closing parenthesis at goes to the end, and the line is refused for having no
    // value.
    if (at < zScale.size() && zScale[at] == '(') {
        const std::size_t close = zScale.find(')', at);
        at = close == std::string::npos ? zScale.size() : close + 1;
    }
    double range = 0;
    if (!readNumber(zScale, at, range) || range <= 0) {
        scale.missing = "its \\@2:Z scale: line states no positive value";
        return scale;
    }
    const std::string rangeUnit = headerTextAsUtf8(trimmed(zScale.substr(at)));
    if (bytesPerPixel != 2 && bytesPerPixel != 4) {
        scale.missing = "its samples are not 2 or 4 bytes each";
        return scale;
    }
    // 65536 for 2 bytes and 4294967296 for 4; the second is beyond a 32-bit integer, so it is made
    // as a double.
    const double counts = std::ldexp(1.0, 8 * bytesPerPixel);
    // A range that is already a length returns before the sensitivity is looked up, so one that is
    // named but absent does no harm here. 20.5 nm over 2-byte samples is about 0.000313 nm a
    // count.
    if (nanometresPer(rangeUnit) > 0) {
        scale.perCount = range * nanometresPer(rangeUnit) / counts;
        scale.unit = "nm";
        return scale;
    }
    double perCount = range / counts;
    std::string unit = rangeUnit;
    if (!sensitivityName.empty()) {
        const auto found = sensitivities.find(sensitivityName);
        if (found == sensitivities.end()) {
            scale.missing = "the header has no \\@" + headerTextAsUtf8(sensitivityName) + ": line, which its Z scale names";
            return scale;
        }
        const Sensitivity& sensitivity = found->second;
        // 48.78221 V over 65536 counts times 11.42123 nm/V is about 0.0085 nm a count.
        perCount *= sensitivity.value;
        if (!sensitivity.unit.empty()) {
            // "nm/V" times a range in V (or in mV) is in nm.
            const std::size_t slash = sensitivity.unit.find('/');
            const std::string per = slash == std::string::npos ? std::string() : sensitivity.unit.substr(slash + 1);
            // The sensitivity's divisor must cancel the range's unit. Only V against mV is
            // converted; any other pair is refused, as the product would be in no single unit.
            if (per == "V" && rangeUnit == "mV")
                perCount *= 1e-3;
            else if (per == "mV" && rangeUnit == "V")
                perCount *= 1e3;
            else if (per != rangeUnit) {
                scale.missing = "its Z scale in " + rangeUnit + " does not go with the sensitivity in " + sensitivity.unit;
                return scale;
            }
            unit = sensitivity.unit.substr(0, slash);
        }
    }
    // A sensitivity of zero or less ends here too, as does a product too large for a double.
    if (unit.empty() || !(perCount > 0) || !std::isfinite(perCount)) {
        scale.missing = "its \\@2:Z scale: line states no unit";
        return scale;
    }
    // isHeight compares the unit with "nm" alone, so every length has to be turned into
    // nanometres.
    if (nanometresPer(unit) > 0) {
        perCount *= nanometresPer(unit);
        unit = "nm";
    }
    scale.perCount = perCount;
    scale.unit = shownUnit(unit);
    return scale;
}

}  // namespace afm
