// The pieces of the outputs: saved heights, digests, pictures, page text.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "afmclean/IndexPage.h"
#include "afmclean/PngEncoder.h"
#include "afmclean/SavedHeight.h"
#include "afmclean/Sha256.h"

using namespace afmclean;

TEST(SavedHeight, RoundsToNearestAndSaturatesInsteadOfWrapping)
{
    // Halves go away from zero (12.5 to 13, -12.5 to -13), whatever lies beyond an end, infinities
    // included, takes that end's value, and NaN becomes 0.
    const struct {
        double value;
        int saved;
    } cases[] = {
        {0.0, 0},
        {12.4, 12},
        {12.5, 13},
        {-12.5, -13},
        {-12.6, -13},
        {32766.5, 32767},
        {32767.4, 32767},
        {32768.0, 32767},
        {40000.0, 32767},
        {1e300, 32767},
        {-32768.4, -32768},
        {-32769.0, -32768},
        {-40000.0, -32768},
        {-1e300, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(savedHeight(c.value), c.saved) << c.value;
}

// Over the whole range, at every half and a step to either side of it, the
// saved height is std::round's.
TEST(SavedHeight, EqualsRoundingToNearestOverTheWholeRange)
{
    // Counting in halves keeps each k / 2.0 exact in a double, from -32768 up to 32767.
    for (int k = -2 * 32768; k <= 2 * 32767; ++k) {
        const double half = k / 2.0;
        // The neighbours of a half catch rounding done by adding 0.5 and cutting off:
        // 0.49999999999999994 + 0.5 is 1.0 in a double, yet the nearest integer is 0.
        for (double value : {half, std::nextafter(half, -1e9), std::nextafter(half, 1e9)}) {
            const double expected = std::round(value);
            if (expected < -32768.0 || expected > 32767.0)
                continue;
            ASSERT_EQ(savedHeight(value), static_cast<int>(expected)) << value;
        }
    }
}

// The packed forms give what savedHeight and afm::truncatedHeight give, for
// complex samples (every second double) and plain values, odd counts
// included, and the truncated one counts the values held at an end.
TEST(SavedHeight, PackedRowsEqualOneAtATime)
{
    std::vector<double> values = {std::nan(""), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), -0.0, 0.5, -0.5, 1.5, -1.5,
                                  32766.5, 32767.5, -32767.5, -32768.5, 1e300, -1e300, 2.4999999999999996,
                                  32767.999999999996, 32768.0, -32768.99999999999, -32769.0, -std::nan("")};
    // The sine swings past both 16-bit ends. With the 20 values above this makes 1019, an odd
    // count.
    for (int k = 0; k < 999; ++k)
        values.push_back(std::sin(k * 0.71) * 40000.0);
    // Stride 2 gives n = 1019 / 2 = 509 and reads elements 0, 2, up to 1016.
    for (std::size_t stride : {1, 2}) {
        const std::size_t n = values.size() / stride;
        // The 99 filled in beforehand shows up as a mismatch wherever the packed form leaves an
        // element unwritten.
        std::vector<std::int16_t> heights(n, 99);
        savedHeights(values.data(), stride, n, heights.data());
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(heights[k], savedHeight(values[k * stride])) << stride << " " << k;
    }
    // Lengths 1019 and 1018 cover a row with and without an odd value at its end.
    for (std::size_t n : {values.size(), values.size() - 1}) {
        std::vector<std::int16_t> heights(n, 99);
        const std::size_t held = truncatedHeights(values.data(), n, heights.data());
        // Each call below adds to this tally, so it starts from zero for each length.
        unsigned expectedHeld = 0;
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(heights[k], afm::truncatedHeight(values[k], &expectedHeld)) << values[k];
        EXPECT_EQ(held, expectedHeld) << n;
    }
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be opened gives an empty string, distinct from the digest of zero bytes
    // above.
    EXPECT_EQ(sha256OfFile("/nonexistent/afmclean"), "");
}

// The preview decodes back to the same pixels.
TEST(PngEncoder, RoundTripsThroughLibpng)
{
    const int width = 37, height = 5;
    std::vector<unsigned char> pixels(width * height);
    // 7 is odd, so i * 7 modulo 256 does not repeat within the 185 pixels, and a shifted or
    // swapped row shows.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    std::string error;
    const std::vector<unsigned char> png = encodeGreyPng(pixels, width, height, &error);
    ASSERT_FALSE(png.empty()) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(image.width, static_cast<unsigned>(width));
    EXPECT_EQ(image.height, static_cast<unsigned>(height));
    // Set after the header is read, because that call fills in the format itself; PNG_IMAGE_SIZE
    // depends on it, here 37 * 5 * 1 = 185 bytes.
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, pixels);

    // 37 x 6 needs 222 pixels and only 185 are given: no picture comes back, and the reason is in
    // error.
    EXPECT_TRUE(encodeGreyPng(pixels, width, height + 1, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(IndexPage, EscapesTextAndPaths)
{
    EXPECT_EQ(htmlText("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    EXPECT_EQ(htmlText(std::string("caf\xE9")), "caf\xEF\xBF\xBD");  // not UTF-8: U+FFFD
    // The slash stays as the separator, while # and % are escaped, since in a link they would
    // begin a fragment or an escape.
    EXPECT_EQ(urlPath("a b/#1%.000.png"), "a%20b/%231%25.000.png");
}
