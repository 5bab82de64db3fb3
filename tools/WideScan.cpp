/*
 * Turns the bytes of a scan with 2-byte images into those of the same scan with 4-byte images, in
 * memory. The channel list read from the old header tells where the first image starts; that
 * position stays fixed while everything behind it doubles in length. The header is rewritten line
 * by line with the helpers below and then read back as a second channel list, and the samples go
 * from each old channel to the new one of the same index. An empty result always comes with a
 * message in *error.
 */
#include "tools/WideScan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"

namespace {

// A line shorter than the key compares unequal, so no length check is needed first.
bool startsWith(const std::string& line, const char* key)
{
    return line.compare(0, std::strlen(key), key) == 0;
}

// "\@2:Z scale:" and "\@2:Z offset:" lines, with any image number.
bool isScaleLine(const std::string& line)
{
    if (!startsWith(line, "\\@"))
        return false;
    // The search starts behind "\@", so the colon found is the one that ends the image number: in
    // "\@2:Z scale:" it is at index 3. In a line without a number, "\@Z scale:", the first colon
    // stands after the name, and the line does not match.
    const std::size_t colon = line.find(':', 2);
    return colon != std::string::npos &&
           (line.compare(colon + 1, 8, "Z scale:") == 0 || line.compare(colon + 1, 9, "Z offset:") == 0);
}

// The figure before "/LSB)" divided by 65536.
std::string widerCountFigure(const std::string& line)
{
    // Only the text between the first parenthesis and the next space changes: "(0.006713765
    // V/LSB)" becomes about "(1.02444e-07 V/LSB)". A line without such a figure is returned as it
    // came.
    const std::size_t open = line.find('(');
    const std::size_t space = open == std::string::npos ? open : line.find(' ', open);
    if (space == std::string::npos || line.find("/LSB)", space) == std::string::npos)
        return line;
    const double figure = std::strtod(line.c_str() + open + 1, nullptr);
    char text[40];
    // Significant digits, not decimals: the quotient is so small that a fixed number of decimals
    // would lose most of it.
    std::snprintf(text, sizeof text, "%.10g", figure / 65536.0);
    return line.substr(0, open + 1) + text + line.substr(space);
}

// keyLength includes the key's colon but not the terminating zero, hence the callers' sizeof - 1.
// Whatever followed the key gives way to one space and the value.
std::string keyWithNumber(const std::string& line, std::size_t keyLength, long long value, const std::string& end)
{
    return line.substr(0, keyLength) + " " + std::to_string(value) + end;
}

}  // namespace

std::vector<unsigned char> widenScan(const std::vector<unsigned char>& file, std::string* error)
{
    const std::vector<afm::AfmChannel> channels = afm::listChannels(file.data(), file.size());
    if (channels.empty()) {
        *error = "no image is stated in the header";
        return {};
    }
    // The lowest data offset counts as the header's length, whatever order the channels are listed
    // in.
    long long headerLength = channels[0].dataOffset;
    for (const afm::AfmChannel& channel : channels) {
        // All channels must pass before anything is built, since doubling the offsets is right
        // only if every image has 2-byte samples.
        if (afm::checkChannel(channel, static_cast<long long>(file.size())) != afm::ReadStatus::Ok ||
            channel.bytesPerPixel != 2) {
            *error = "its images are not whole 2-byte images";
            return {};
        }
        headerLength = std::min(headerLength, channel.dataOffset);
    }
    // The header text ends at the end-of-file mark and the zero bytes after it.
    const auto* begin = reinterpret_cast<const char*>(file.data());
    // The search stops at headerLength, so no sample byte is taken for text; without a mark the
    // whole block is text.
    const auto* textEnd = std::find_if(begin, begin + headerLength, [](char c) { return c == '\0' || c == '\x1A'; });
    const std::string text(begin, textEnd);

    std::string widened;
    bool inImage = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t next = feed == std::string::npos ? text.size() : feed + 1;
        std::string line = text.substr(at, next - at);
        at = next;
        // The line's own ending (CR LF) is kept as it is.
        const std::size_t bodyLength = line.find_first_of("\r\n");
        const std::string end = bodyLength == std::string::npos ? std::string() : line.substr(bodyLength);
        const std::string body = line.substr(0, bodyLength);
        // Each section heading sets the flag anew, so the same keys in other sections keep their
        // values.
        if (startsWith(body, "\\*"))
            inImage = body == "\\*Ciao image list";
        static const char VERSION[] = "\\Version:", OFFSET[] = "\\Data offset:", LENGTH[] = "\\Data length:",
                          BYTES[] = "\\Bytes/pixel:";
        if (startsWith(body, VERSION)) {
            // The version is read as hexadecimal; one that is already 0x09200000 or higher stays.
            if (std::strtoul(body.c_str() + sizeof VERSION - 1, nullptr, 16) < 0x09200000UL)
                line = "\\Version: 0x09200000" + end;
        } else if (inImage && startsWith(body, OFFSET)) {
            // Distances from the end of the header double: with a header of 8192 bytes, an image
            // at 139264 moves to 8192 + 2 * 131072 = 270336.
            const long long offset = std::atoll(body.c_str() + sizeof OFFSET - 1);
            line = keyWithNumber(body, sizeof OFFSET - 1, headerLength + 2 * (offset - headerLength), end);
        } else if (inImage && startsWith(body, LENGTH)) {
            line = keyWithNumber(body, sizeof LENGTH - 1, 2 * std::atoll(body.c_str() + sizeof LENGTH - 1), end);
        } else if (inImage && startsWith(body, BYTES)) {
            line = keyWithNumber(body, sizeof BYTES - 1, 4, end);
        } else if (inImage && isScaleLine(body)) {
            line = widerCountFigure(body) + end;
        }
        widened += line;
    }
    // Equal lengths fail too, so at least one byte is left for the end-of-file mark.
    if (static_cast<long long>(widened.size()) >= headerLength) {
        *error = "the widened header does not fit before the first image";
        return {};
    }

    std::vector<unsigned char> out(static_cast<std::size_t>(headerLength + 2 * (file.size() - headerLength)), 0);
    std::copy(widened.begin(), widened.end(), out.begin());
    // The end-of-file mark and the zero bytes after it, up to the first image.
    const auto textLength = static_cast<std::size_t>(textEnd - begin);
    // Limited both by the room behind the new text and by the length of the old tail. If the text
    // grows from 5000 to 5010 bytes in a header of 8192, 3182 of the 3192 tail bytes are copied;
    // if it shrinks, the bytes left over stay zero.
    const std::size_t markLength = std::min(static_cast<std::size_t>(headerLength) - widened.size(),
                                            static_cast<std::size_t>(headerLength) - textLength);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(textLength), markLength,
                out.begin() + static_cast<std::ptrdiff_t>(widened.size()));
    // Reading the new header back yields the offsets and sample size for writing; equal counts
    // allow pairing by index.
    const std::vector<afm::AfmChannel> wide = afm::listChannels(out.data(), out.size());
    if (wide.size() != channels.size()) {
        *error = "the widened header does not state the same images";
        return {};
    }
    for (std::size_t k = 0; k < channels.size(); ++k) {
        std::vector<double> heights = afm::channelHeights(file.data(), file.size(), channels[k]);
        for (std::size_t s = 0; s < heights.size(); ++s) {
            // A fixed fraction of one old count for each sample, between -1/2 and 1/2.
            const std::uint32_t mixed = static_cast<std::uint32_t>((s + 1) * 2654435761u) >> 16;
            // mixed is the upper half of a 32-bit product, 0 to 65535. For the first sample it is
            // 40503, so a count of 100 becomes 6553600 + 7735 = 6561335.
            heights[s] = heights[s] * 65536.0 + (static_cast<double>(mixed) - 32768.0);
        }
        if (!afm::replaceChannelSamples(out.data(), out.size(), wide[k], heights.data())) {
            *error = "an image of the widened file does not lie within it";
            return {};
        }
    }
    return out;
}
