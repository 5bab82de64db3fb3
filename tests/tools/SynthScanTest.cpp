/*
 * Checks the synthetic scan generator by reading its output back. Options go to makeSynthScan, the
 * bytes it returns go through the AFM key scanner to learn the data offset, and that offset splits
 * header text from samples. The header is then searched as a string, while the samples are
 * compared with synthHeights called on the same options. The parameterised tests repeat this for
 * several sizes; the later ones each look at one property, such as seeding, stripes, header growth
 * or the PNM text.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afm/AfmLayout.h"
#include "tools/SynthScan.h"

using namespace afm;

namespace {

struct ScanSize {
    int width, height, channels;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in its
// messages.
void PrintTo(const ScanSize& s, std::ostream* out)
{
    *out << s.width << " x " << s.height << ", " << s.channels << " channel(s)";
}

// Built from iterators, so NUL bytes are kept and the padding can be examined too. The length must
// not exceed bytes.size().
std::string asText(const std::vector<unsigned char>& bytes, std::size_t length)
{
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// The three key searches of the readers, run over the bytes in memory.
AfmLayout layoutOf(std::vector<unsigned char>& bytes)
{
    AfmLayout layout;
    // The stream reads straight from the vector's memory, so the vector must not be resized before
    // fclose.
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    scanAfmLayout(f, layout);
    std::fclose(f);
    return layout;
}

// Every value of `key` in header order.
std::vector<long long> valuesOf(const std::string& header, const std::string& key)
{
    std::vector<long long> values;
    // The line break and backslash in front tie the match to the start of a line, so a key that
    // merely ends in the same words is not taken. A key on the very first line would not be found.
    const std::string line = "\r\n\\" + key + ": ";
    // stoll stops at the first character after the digits, so the rest of the header in the
    // substring does no harm; it throws if no number follows the key.
    for (std::size_t at = header.find(line); at != std::string::npos; at = header.find(line, at + 1))
        values.push_back(std::stoll(header.substr(at + line.size())));
    return values;
}

SynthScanOptions optionsFor(const ScanSize& size, std::uint32_t seed = 7)
{
    SynthScanOptions options;
    options.width = size.width;
    options.height = size.height;
    options.channels = size.channels;
    options.seed = seed;
    return options;
}

class SynthScanSizes : public ::testing::TestWithParam<ScanSize> {};

TEST_P(SynthScanSizes, KeysGiveBackTheSizeAndTheFileHoldsIt)
{
    const ScanSize size = GetParam();
    std::vector<unsigned char> bytes = makeSynthScan(optionsFor(size));
    AfmLayout layout = layoutOf(bytes);
    EXPECT_EQ(layout.width, size.width);
    EXPECT_EQ(layout.height, size.height);
    EXPECT_EQ(layout.bytesPerPixel, 2);
    EXPECT_EQ(layout.dataOffset % 4096, 0);
    EXPECT_GE(layout.dataOffset, 40960);
    EXPECT_EQ(checkAfmLayout(layout, static_cast<long long>(bytes.size())), afm::ReadStatus::Ok);
    // Two bytes per sample and nothing after the last channel: 3 x 5 with 2 channels needs 60
    // bytes behind the offset. The 2ull keeps the product from being computed in int.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(layout.dataOffset) + 2ull * size.width * size.height * size.channels);
}

TEST_P(SynthScanSizes, HeaderBlockIsCrLfTextThenEndMarkThenNulPadding)
{
    const ScanSize size = GetParam();
    std::vector<unsigned char> bytes = makeSynthScan(optionsFor(size));
    const int dataOffset = layoutOf(bytes).dataOffset;
    const std::string block = asText(bytes, static_cast<std::size_t>(dataOffset));
    const std::string endLine = "\\*File list end\r\n";
    const std::size_t textEnd = block.find(endLine);
    ASSERT_NE(textEnd, std::string::npos);
    const std::string text = block.substr(0, textEnd + endLine.size());
    EXPECT_GT(text.size(), 4000u) << "a real header is several kilobytes";
    EXPECT_EQ(text.rfind("\\*File list\r\n", 0), 0u);
    EXPECT_EQ(block[text.size()], '\x1A');
    // The search starts just behind the end mark; npos means that every byte from there to the
    // data is NUL.
    EXPECT_EQ(block.find_first_not_of('\0', text.size() + 1), std::string::npos);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "bare line feed at " << at;
    EXPECT_NE(text.find("\\*Ciao scan list\r\n"), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST_P(SynthScanSizes, EachChannelHasItsSectionWithKeysInOrderAndItsOwnOffset)
{
    const ScanSize size = GetParam();
    std::vector<unsigned char> bytes = makeSynthScan(optionsFor(size));
    const int dataOffset = layoutOf(bytes).dataOffset;
    const std::string header = asText(bytes, static_cast<std::size_t>(dataOffset));
    const long long length = 2LL * size.width * size.height;
    std::size_t section = header.find("\\*Ciao image list\r\n");
    for (int channel = 0; channel < size.channels; ++channel) {
        ASSERT_NE(section, std::string::npos) << "channel " << channel;
        std::size_t next = header.find("\\*Ciao image list\r\n", section + 1);
        // A section runs up to the next section title; the last one takes the rest of the header.
        const std::string body = header.substr(section, next == std::string::npos ? std::string::npos : next - section);
        const char* keys[] = {"\\Data offset:", "\\Data length:", "\\Bytes/pixel: 2", "\\Valid data len X:",
                              "\\Valid data len Y:"};
        // The body begins with its title line, so even the first key must be found beyond position
        // 0.
        std::size_t previous = 0;
        for (const char* key : keys) {
            std::size_t at = body.find(std::string("\r\n") + key);
            ASSERT_NE(at, std::string::npos) << key;
            EXPECT_GT(at, previous) << key << " out of order in channel " << channel;
            previous = at;
        }
        // Channels lie one after another: at 513 x 7 each takes 7182 bytes, so the three start at
        // 0, 7182 and 14364 past the data offset. Comparing with a one-element vector also proves
        // that the key occurs only once in the section.
        EXPECT_EQ(valuesOf(body, "Data offset"), std::vector<long long>{dataOffset + channel * length});
        EXPECT_EQ(valuesOf(body, "Data length"), std::vector<long long>{length});
        EXPECT_EQ(valuesOf(body, "Valid data len X"), std::vector<long long>{size.width});
        EXPECT_EQ(valuesOf(body, "Valid data len Y"), std::vector<long long>{size.height});
        section = next;
    }
    EXPECT_EQ(section, std::string::npos) << "more image sections than channels";
    EXPECT_LT(header.find("\\*Ciao image list"), header.find("\\*File list end"));
}

TEST_P(SynthScanSizes, FirstChannelHoldsTheHeightsLittleEndian)
{
    const ScanSize size = GetParam();
    const SynthScanOptions options = optionsFor(size);
    std::vector<unsigned char> bytes = makeSynthScan(options);
    const std::vector<std::int16_t> heights = synthHeights(options);
    ASSERT_EQ(heights.size(), static_cast<std::size_t>(size.width) * size.height);
    const std::size_t base = static_cast<std::size_t>(layoutOf(bytes).dataOffset);
    for (std::size_t n = 0; n < heights.size(); ++n) {
        // Low byte first, then the cast restores the sign: FE FF gives 65534, which becomes -2.
        auto sample = static_cast<std::int16_t>(bytes[base + 2 * n] | (bytes[base + 2 * n + 1] << 8));
        ASSERT_EQ(sample, heights[n]) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(SynthScan, SynthScanSizes,
                         ::testing::Values(ScanSize{256, 256, 1}, ScanSize{1, 1, 1}, ScanSize{3, 5, 2},
                                           ScanSize{513, 7, 3}, ScanSize{1024, 2, 1}, ScanSize{64, 200, 4}),
                         [](const ::testing::TestParamInfo<ScanSize>& info) {
                             const ScanSize& s = info.param;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique.
                             return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                                    std::to_string(s.channels);
                         });

TEST(SynthScan, SameSeedSameBytesOtherSeedOtherHeights)
{
    SynthScanOptions options = optionsFor({128, 64, 2}, 42);
    // Whole files are compared, so nothing that changes between runs, such as the current time,
    // may enter the header.
    EXPECT_EQ(makeSynthScan(options), makeSynthScan(options));
    SynthScanOptions other = options;
    other.seed = 43;
    // Compares heights rather than files, since a seed written into the header would be enough to
    // make the files differ.
    EXPECT_NE(synthHeights(options), synthHeights(other));
}

TEST(SynthScan, SurfaceIsNotFlatAndStaysInsideSixteenBits)
{
    const std::vector<std::int16_t> heights = synthHeights(optionsFor({256, 256, 1}));
    auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_GT(*high - *low, 5000) << "tilt, bow and grains should span thousands of height units";
}

TEST(SynthScan, StripesShowAsPeriodicSignalInScanOrder)
{
    // With the stripes off, the difference between the two surfaces is the
    // stripe signal alone: a sine of one period in scan order.
    SynthScanOptions striped = optionsFor({64, 64, 1});
    SynthScanOptions plain = striped;
    plain.stripeAmplitude = 0;
    const std::vector<std::int16_t> a = synthHeights(striped), b = synthHeights(plain);
    double power = 0;
    // The root mean square of a sine is its amplitude over the square root of 2, so 100 would give
    // about 70.7. The seed is shared, so everything but the stripes cancels; the tolerance leaves
    // room for rounding to integers and an unfinished last period.
    for (std::size_t n = 0; n < a.size(); ++n)
        power += double(a[n] - b[n]) * (a[n] - b[n]);
    EXPECT_NEAR(std::sqrt(power / a.size()), striped.stripeAmplitude / std::sqrt(2.0), 5.0);
}

TEST(SynthScan, HeaderTooLongForTheOffsetGrowsItToWholeBlocks)
{
    // Many sections do not fit a small requested offset: it grows to the next
    // multiple of 4096 that holds the text and its end mark.
    SynthScanOptions options = optionsFor({16, 16, 40});
    options.dataOffset = 4096;
    std::vector<unsigned char> bytes = makeSynthScan(options);
    AfmLayout layout = layoutOf(bytes);
    EXPECT_GT(layout.dataOffset, 4096);
    EXPECT_EQ(layout.dataOffset % 4096, 0);
    const std::string block = asText(bytes, static_cast<std::size_t>(layout.dataOffset));
    const std::size_t end = block.find("\\*File list end\r\n");
    ASSERT_NE(end, std::string::npos);
    // The end line has 17 characters and the mark one more, so end + 18 is the first byte after
    // the mark. Being strictly below the offset, it leaves at least one byte of padding.
    EXPECT_LT(end + 18, static_cast<std::size_t>(layout.dataOffset));
    EXPECT_LE(layout.dataOffset - static_cast<int>(end), 4096 + 18) << "grown by more than one block beyond the text";
    // The first data length in the file describes the header block itself; an image section here
    // would give 2 * 16 * 16 = 512.
    EXPECT_EQ(valuesOf(block, "Data length").front(), layout.dataOffset);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(layout.dataOffset) + 40u * 2 * 16 * 16);
}

TEST(SynthScan, PnmHasSizeLineAndEveryGreyLevelInRange)
{
    const std::string pnm = makeSynthPnm(37, 11, 3);
    EXPECT_EQ(pnm, makeSynthPnm(37, 11, 3));
    EXPECT_EQ(pnm.rfind("P2\n#", 0), 0u);
    const std::size_t sizeLine = pnm.find('\n', pnm.find('#')) + 1;
    // Ten characters cover both lines, five for the size, three for the maximum and two line
    // feeds, so the samples start right behind them.
    EXPECT_EQ(pnm.substr(sizeLine, 10), "37 11\n255\n");
    std::istringstream samples(pnm.substr(sizeLine + 10));
    int value, count = 0;
    while (samples >> value) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 255);
        ++count;
    }
    EXPECT_EQ(count, 37 * 11);
    // The loop also ends on text that is no number; only reaching the end of the input shows that
    // nothing else follows the samples.
    EXPECT_TRUE(samples.eof());
}

}  // namespace
