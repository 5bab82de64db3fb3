/*
 * Turns height arrays into 8-bit grey pixels, joins two such pictures row by row, and puts a PGM
 * header before pixels; each function returns a new buffer and shares no state.
 */
#include "afmclean/Preview.h"

#include <cstring>
#include <string>

#include "ostrel/signal/Signal1D.h"

namespace afmclean {

namespace {

template <typename Height>
std::vector<unsigned char> stretched(const Height* heights, std::size_t n)
{
    // Sized up front because stretchValues gets only a bare pointer to fill.
    std::vector<unsigned char> pixels(n);
    ostrel::Signal1D::stretchValues(heights, n, pixels.data());
    return pixels;
}

}  // namespace

std::vector<unsigned char> stretchedPixels(const double* heights, std::size_t n)
{
    return stretched(heights, n);
}

std::vector<unsigned char> stretchedPixels(const std::int16_t* heights, std::size_t n)
{
    return stretched(heights, n);
}

std::vector<unsigned char> sideBySide(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right,
                                      int width, int height)
{
    // Widened before multiplying, so the product is not computed in int.
    std::vector<unsigned char> both(2 * static_cast<std::size_t>(width) * height);
    for (int i = 0; i < height; ++i) {
        const std::size_t row = static_cast<std::size_t>(i) * width;
        std::memcpy(both.data() + 2 * row, left.data() + row, width);
        std::memcpy(both.data() + 2 * row + width, right.data() + row, width);
    }
    return both;
}

std::vector<unsigned char> encodePgm(const std::vector<unsigned char>& pixels, int width, int height)
{
    // Exactly one newline may follow 255: the bytes after it are already pixels.
    const std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<unsigned char> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

}  // namespace afmclean
