/*
 * Builds the whole array file in memory: the padded text header first, then the rows in shown
 * order, scaled and written byte by byte.
 */
#include "afmclean/NpyEncoder.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "afm/ShownRows.h"

namespace afmclean {

std::vector<unsigned char> encodeNpy(const std::vector<double>& counts, int width, int height,
                                     const afm::ChannelScale& scale)
{
    // A scale that is zero or negative counts as unknown, and the counts are written unscaled.
    const double perCount = scale.perCount > 0 ? scale.perCount : 1.0;
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(height) + ", " +
                         std::to_string(width) + "), }";
    // Magic, version and length take 10 bytes; the header ends in a line
    // feed, padded with spaces so that the data starts at a multiple of 64.
    const std::size_t total = 10 + header.size() + 1;
    // For 512 x 512 the text has 63 characters, so total is 74 and 54 spaces bring it to 128. The
    // outer remainder adds none when total already fits.
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    const unsigned char magic[10] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0,
                                     static_cast<unsigned char>(header.size() & 0xFF),
                                     static_cast<unsigned char>(header.size() >> 8)};
    std::string head(reinterpret_cast<const char*>(magic), sizeof magic);
    head += header;
    std::vector<unsigned char> bytes(head.begin(), head.end());
    const std::vector<double> shown = afm::shownRows(counts.data(), width, height);
    const std::size_t start = bytes.size();
    bytes.resize(start + 8 * shown.size());
    unsigned char* at = bytes.data() + start;
    for (double count : shown) {
        const double value = count * perCount;
        std::uint64_t u;
        std::memcpy(&u, &value, 8);
        // Shifting puts the lowest byte first whatever the byte order of the machine.
        for (int k = 0; k < 8; ++k)
            *at++ = static_cast<unsigned char>(u >> (8 * k));
    }
    return bytes;
}

}  // namespace afmclean
