#include "afmclean/GsfEncoder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "afm/ShownRows.h"

namespace afmclean {

namespace {

// A figure as the header's readers parse it: C locale, every digit a double has.
std::string figure(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The title is one line of the header: no line breaks, and no zero byte.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
        line += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    return line;
}

}  // namespace

std::vector<unsigned char> encodeGsf(const std::vector<double>& counts, int width, int height,
                                     const afm::ChannelScale& scale, const std::string& title)
{
    const bool height_known = scale.isHeight();
    // Lengths in metres, which the viewer expects of a length; other units as they are.
    const double perCount = height_known ? scale.perCount * 1e-9 : scale.perCount > 0 ? scale.perCount : 1.0;
    std::string header = "Gwyddion Simple Field 1.0\n";
    header += "XRes = " + std::to_string(width) + "\n";
    header += "YRes = " + std::to_string(height) + "\n";
    if (scale.hasLateral()) {
        header += "XReal = " + figure(scale.widthNm * 1e-9) + "\n";
        header += "YReal = " + figure(scale.heightNm * 1e-9) + "\n";
        header += "XYUnits = m\n";
    } else {
        header += "XReal = " + std::to_string(width) + "\n";
        header += "YReal = " + std::to_string(height) + "\n";
    }
    if (height_known)
        header += "ZUnits = m\n";
    else if (scale.perCount > 0)
        header += "ZUnits = " + oneLine(scale.unit) + "\n";
    if (!title.empty())
        header += "Title = " + oneLine(title) + "\n";
    // At least one zero byte ends the header, and the floats start at a multiple of four.
    header.append(4 - header.size() % 4, '\0');

    const std::vector<double> shown = afm::shownRows(counts.data(), width, height);
    std::vector<unsigned char> bytes(header.begin(), header.end());
    bytes.resize(header.size() + 4 * shown.size());
    unsigned char* at = bytes.data() + header.size();
    for (double count : shown) {
        const float value = static_cast<float>(count * perCount);
        std::uint32_t u;
        std::memcpy(&u, &value, 4);
        for (int k = 0; k < 4; ++k)
            *at++ = static_cast<unsigned char>(u >> (8 * k));
    }
    return bytes;
}

}  // namespace afmclean
