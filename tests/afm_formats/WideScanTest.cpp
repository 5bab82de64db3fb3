// 4-byte scans: made from the real 2-byte ones as newer instrument software
// writes them, read, cleaned, written back, and read back by our reader and
// by the field's viewer.
#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>

#include <gtest/gtest.h>

#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"
#include "afm/SampleCodec.h"
#include "afm/ShownRows.h"
#include "tests/afm_formats/FieldReaders.h"
#include "tests/afm_formats/FormatFixtures.h"
#include "tests/support/TestFiles.h"
#include "tools/WideScan.h"

namespace {

// Converts file text to the unsigned bytes that widenScan takes.
std::vector<unsigned char> asBytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Splits the header after each newline and keeps the CR LF, so that comparing lines compares the
// line ends too. Reading stops at the first zero byte or at length, whichever comes first; the
// file must hold length bytes unless a zero comes earlier.
std::vector<std::string> headerLines(const std::vector<unsigned char>& file, long long length)
{
    std::vector<std::string> lines;
    std::string line;
    for (long long k = 0; k < length && file[k] != 0; ++k) {
        line += static_cast<char>(file[k]);
        if (file[k] == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    // What follows the last newline is kept even when empty, so a change in the trailing bytes is
    // noticed as well.
    lines.push_back(line);
    return lines;
}

// Picks out the lines that widening may rewrite. The first four keys must open the line; the Z
// scale and Z offset keys are searched for anywhere, because a prefix such as \@2 stands in front
// of them.
bool isWidenedLine(const std::string& line)
{
    for (const char* key : {"\\Version:", "\\Data offset:", "\\Data length:", "\\Bytes/pixel:"})
        if (line.rfind(key, 0) == 0)
            return true;
    return line.find(":Z scale:") != std::string::npos || line.find(":Z offset:") != std::string::npos;
}

TEST(WideScans, MadeFromRealScansAsTheInstrumentWritesThem)
{
    if (const std::string why = whyRealScansCannotRun(false); !why.empty())
        GTEST_SKIP() << why;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::vector<unsigned char> narrow = asBytes(readRealScan(scan));
        std::string error;
        const std::vector<unsigned char> wide = widenScan(narrow, &error);
        ASSERT_FALSE(wide.empty()) << error;
        const std::vector<afm::AfmChannel> before = afm::listChannels(narrow.data(), narrow.size());
        const std::vector<afm::AfmChannel> after = afm::listChannels(wide.data(), wide.size());
        ASSERT_EQ(after.size(), before.size());
        // The first listed image is taken to start right where the header ends. The size and
        // offset checks below rest on that.
        const long long headerLength = before[0].dataOffset;
        // The header keeps its length and the samples double. With a 4096-byte header and 512
        // bytes of samples, 4608 bytes become 5120.
        EXPECT_EQ(wide.size(), narrow.size() + (narrow.size() - headerLength));
        for (std::size_t k = 0; k < after.size(); ++k) {
            EXPECT_EQ(after[k].name, before[k].name);
            EXPECT_EQ(after[k].bytesPerPixel, 4);
            EXPECT_EQ(after[k].dataLength, 2 * before[k].dataLength);
            // The distance from the end of the header doubles, because everything between is
            // samples. An image that began 131072 bytes after the header now begins 262144 bytes
            // after it.
            EXPECT_EQ(after[k].dataOffset, headerLength + 2 * (before[k].dataOffset - headerLength));
            EXPECT_EQ(afm::checkChannel(after[k], static_cast<long long>(wide.size())), afm::ReadStatus::Ok);
            // The same range spread over 65536 times as many counts.
            EXPECT_EQ(after[k].scale.perCount * 65536.0, before[k].scale.perCount);
            EXPECT_EQ(after[k].scale.unit, before[k].scale.unit);
            const std::vector<double> old = afm::channelHeights(narrow.data(), narrow.size(), before[k]);
            const std::vector<double> now = afm::channelHeights(wide.data(), wide.size(), after[k]);
            ASSERT_EQ(now.size(), old.size());
            std::size_t lowBytesZero = 0;
            for (std::size_t s = 0; s < old.size(); ++s) {
                // A widened sample may differ from its source by up to half an old count. An old
                // 100 may become anything from 6520832 to 6586368, around 100 x 65536 = 6553600.
                // ASSERT stops at the first miss, which avoids a message for each of the many
                // samples.
                ASSERT_LE(std::fabs(now[s] / 65536.0 - old[s]), 0.5) << s;
                // Counts the samples whose low 16 bits are zero. Plain multiplication by 65536
                // would make that true of the whole image; here it must stay under 1 percent,
                // which is 655 samples of a 256 x 256 image.
                lowBytesZero += std::fmod(now[s], 65536.0) == 0;
            }
            EXPECT_LT(lowBytesZero, old.size() / 100) << "the low bytes carry a fraction of a count";
        }
        // Only the lines that state the samples changed.
        const std::vector<std::string> oldLines = headerLines(narrow, headerLength);
        const std::vector<std::string> newLines = headerLines(wide, headerLength);
        // Both lists are indexed together below, so differing lengths have to end the test here.
        ASSERT_EQ(newLines.size(), oldLines.size());
        for (std::size_t k = 0; k < oldLines.size(); ++k)
            if (!isWidenedLine(oldLines[k])) {
                EXPECT_EQ(newLines[k], oldLines[k]);
            }
        // The loop above leaves the version line out, so its new value is checked here. It is the
        // second line of the header, and the comparison includes its CR LF.
        EXPECT_EQ(newLines[1].rfind("\\Version: 0x09200000\r\n", 0), 0u);
    }
}

TEST(WideScans, RefusedWhenNotWhole2ByteScans)
{
    std::string error;
    EXPECT_TRUE(widenScan(asBytes("no header at all"), &error).empty());
    EXPECT_FALSE(error.empty());
    // Samples that are already 4 bytes wide are refused, not widened a second time.
    const std::string wide = fixtureFile({}, {imageSection("Height", "Height", 8, 4, 4)});
    EXPECT_TRUE(widenScan(asBytes(wide), &error).empty());
    std::string cut = fixtureFile({}, {imageSection("Height", "Height", 8, 4, 2)});
    // Cuts the last sample in half. The header still promises 8 x 4 x 2 = 64 bytes, but 63 are
    // left.
    cut.pop_back();
    EXPECT_TRUE(widenScan(asBytes(cut), &error).empty());
    EXPECT_EQ(error, "its images are not whole 2-byte images");
}

TEST(SavedSamples, RoundedAndHeldWithinTheirSize)
{
    // NaN has no nearest count: it is saved as 0 and is not counted as clipped.
    const double nan = std::nan("");
    const struct {
        double height;
        int bytesPerPixel;
        std::int32_t saved;
        unsigned clipped;
    } cases[] = {
        {1.5, 2, 2, 0},          {-1.5, 2, -2, 0},       {2.4999, 2, 2, 0},          {32767.4, 2, 32767, 0},
        {32767.5, 2, 32767, 1},  {-32768.5, 2, -32768, 1}, {1e9, 2, 32767, 1},       {nan, 2, 0, 0},
        {40000.0, 4, 40000, 0},  {-2.5, 4, -3, 0},       {2147483647.4, 4, INT_MAX, 0}, {2147483647.5, 4, INT_MAX, 1},
        {-2147483648.4, 4, INT_MIN, 0}, {-3e9, 4, INT_MIN, 1}, {1e300, 4, INT_MAX, 1}, {nan, 4, 0, 0},
    };
    for (const auto& c : cases) {
        unsigned clipped = 0;
        EXPECT_EQ(afm::savedSample(c.height, c.bytesPerPixel, &clipped), c.saved) << c.height;
        EXPECT_EQ(clipped, c.clipped) << c.height;
        // And through the bytes of a file.
        unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        afm::encodeSamples(&c.height, 1, c.bytesPerPixel, bytes);
        std::int32_t back = 0;
        afm::decodeSamples(bytes, 1, c.bytesPerPixel, &back);
        EXPECT_EQ(back, c.saved);
        if (c.bytesPerPixel == 2) {
            EXPECT_EQ(bytes[2], 0xAA) << "a 2-byte sample takes 2 bytes";
        }
    }
}

// Each line less its median: the field's plainest row cleaning, standing in
// for any cleaner here (the cleaners are tested with their library).
std::vector<double> lessLineMedians(std::vector<double> heights, int width, int height)
{
    for (int i = 0; i < height; ++i) {
        // Works on a copy because nth_element reorders what it is given, and the heights must keep
        // their places. With an even width, the element at width / 2 is the upper of the two
        // middle values.
        std::vector<double> line(heights.begin() + i * width, heights.begin() + (i + 1) * width);
        std::nth_element(line.begin(), line.begin() + width / 2, line.end());
        // The extra 0.25 leaves whole counts with a fraction, so saving has to round. In a line of
        // 1, 3, 5, 9 the median is 5; subtracting 5.25 turns the 9 into 3.75, saved as 4.
        for (int j = 0; j < width; ++j)
            heights[static_cast<std::size_t>(i) * width + j] -= line[width / 2] + 0.25;
    }
    return heights;
}

TEST(WideScans, CleanedImageWrittenBackWithEveryOtherByteKept)
{
    if (const std::string why = whyRealScansCannotRun(false); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    // Both names must occur in realScans(), since the pointer found below is used without a check.
    // The two files differ in image size and in the number of images.
    for (const char* file : {"scan-01.000", "scan-07.000"}) {
        SCOPED_TRACE(file);
        const RealScan* scan = nullptr;
        for (const RealScan& s : realScans())
            if (std::string(s.file) == file)
                scan = &s;
        const std::vector<unsigned char> narrow = asBytes(readRealScan(*scan));
        std::string error;
        const std::vector<unsigned char> wide = widenScan(narrow, &error);
        const std::vector<afm::AfmChannel> channels = afm::listChannels(wide.data(), wide.size());
        const afm::AfmChannel& height = channels[0];
        std::vector<double> cleaned =
            lessLineMedians(afm::channelHeights(wide.data(), wide.size(), height), height.width, height.height);
        cleaned[5] = 3e9;  // beyond 32 bits: held at the end
        // Works out the expected number of clipped samples separately, rounding first as the
        // saving does. Sample 5 makes it at least one; cleaning may push others past the ends as
        // well.
        const auto beyond = std::count_if(cleaned.begin(), cleaned.end(), [](double h) {
            return std::round(h) > 2147483647.0 || std::round(h) < -2147483648.0;
        });
        // Samples are replaced in a copy, so the untouched file stays at hand for the byte
        // comparisons below.
        std::vector<unsigned char> saved = wide;
        unsigned clipped = 0;
        ASSERT_TRUE(afm::replaceChannelSamples(saved.data(), saved.size(), height, cleaned.data(), &clipped));
        EXPECT_EQ(clipped, static_cast<unsigned>(beyond));

        // Header and the other images byte for byte; the image as saved.
        ASSERT_EQ(saved.size(), wide.size());
        EXPECT_EQ(std::memcmp(saved.data(), wide.data(), static_cast<std::size_t>(height.dataOffset)), 0);
        // The first byte after the cleaned image. Together with the comparison up to dataOffset,
        // this covers everything except the image's own samples.
        const auto afterImage = static_cast<std::size_t>(height.dataOffset + height.sampleBytes());
        EXPECT_EQ(std::memcmp(saved.data() + afterImage, wide.data() + afterImage, wide.size() - afterImage), 0);
        const std::vector<afm::AfmChannel> again = afm::listChannels(saved.data(), saved.size());
        ASSERT_EQ(again.size(), channels.size());
        const std::vector<double> back = afm::channelHeights(saved.data(), saved.size(), again[0]);
        // Compared with the rounded and clipped value, not with the cleaned height, which the file
        // cannot hold exactly.
        for (std::size_t s = 0; s < cleaned.size(); ++s)
            ASSERT_EQ(back[s], afm::savedSample(cleaned[s], 4)) << s;
        EXPECT_EQ(back[5], 2147483647.0);

        // The viewer reads the written file: the cleaned heights in metres, as it shows them.
        if (!viewerAvailable())
            continue;
        const std::string path = scratch.file(file);
        writeBytes(path, std::string(saved.begin(), saved.end()));
        const std::vector<ViewerImage> viewed = readWithViewer(path, scratch.path);
        ASSERT_EQ(viewed.size(), channels.size());
        // Measured against the samples read back from the file, so rounding and clipping do not
        // count as differences. The scale is in nm per count, and 1e-9 turns it into the metres
        // the viewer gives. The allowance is relative to the largest height.
        const Apart apart = apartFromShown(viewed[0].data, back, height.width, height.height, height.scale.perCount * 1e-9);
        EXPECT_LE(apart.worst, 1e-12 * apart.largest);
        // Its other images as the viewer reads them in the file before cleaning.
        const std::string before = scratch.file(std::string("wide-") + file);
        writeBytes(before, std::string(wide.begin(), wide.end()));
        const std::vector<ViewerImage> source = readWithViewer(before, scratch.path);
        ASSERT_EQ(source.size(), viewed.size());
        // Starts at 1 because image 0 is the one that was cleaned.
        for (std::size_t k = 1; k < viewed.size(); ++k)
            EXPECT_EQ(viewed[k].data, source[k].data);
    }
}

// Checks that the viewer and our own decoding agree on a widened file. The counts compared are
// those of the 4-byte file, scaled by the value in its rewritten header, so a mismatch between new
// samples and new scale would show up here.
TEST(WideScans, ViewerReadsThemAsTheir2ByteSources)
{
    if (const std::string why = whyRealScansCannotRun(true); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::vector<unsigned char> narrow = asBytes(readRealScan(scan));
        std::string error;
        const std::vector<unsigned char> wide = widenScan(narrow, &error);
        const std::string path = scratch.file(std::string("wide-") + scan.file);
        writeBytes(path, std::string(wide.begin(), wide.end()));
        const std::vector<ViewerImage> viewed = readWithViewer(path, scratch.path);
        const std::vector<afm::AfmChannel> channels = afm::listChannels(wide.data(), wide.size());
        ASSERT_EQ(viewed.size(), channels.size());
        // The first image is the height image in each of the listed scans.
        const afm::AfmChannel& height = channels[0];
        const std::vector<double> counts = afm::channelHeights(wide.data(), wide.size(), height);
        const Apart apart = apartFromShown(viewed[0].data, counts, height.width, height.height, height.scale.perCount * 1e-9);
        EXPECT_LE(apart.worst, 1e-12 * apart.largest);
        // The factor of 1e-9 above is right only if the viewer reports heights in metres.
        EXPECT_EQ(viewed[0].unitZ, "m");
    }
}

}  // namespace
