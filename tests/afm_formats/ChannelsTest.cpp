// The images of real and made-up files: their names, sizes and places, the
// physical scale of their counts, and the orientation the field shows them
// in, against the viewer of the field reading the same files.
#include <cmath>

#include <gtest/gtest.h>

#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"
#include "afm/ShownRows.h"
#include "tests/afm_formats/FieldReaders.h"
#include "tests/afm_formats/FormatFixtures.h"
#include "tests/support/TestFiles.h"

namespace {

// The expected names, count and side length come from the table in realScans(), so a new scan
// needs its entry there before this passes. One table size serves for both sides: the real scans
// are square.
TEST(RealScans, EveryImageIsListedWithItsNameSizeAndPlace)
{
    if (const std::string why = whyRealScansCannotRun(false); !why.empty())
        GTEST_SKIP() << why;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::string bytes = readRealScan(scan);
        const std::vector<afm::AfmChannel> channels = afm::listChannels(bytes.data(), bytes.size());
        // Stops here on a different count, because the loop below reads scan.channels with the
        // same index.
        ASSERT_EQ(channels.size(), scan.channels.size());
        // Starting from the first image's own offset makes the first back-to-back check pass
        // trivially. The length of the header is therefore not tested, only that each later image
        // begins where the one before it stopped.
        long long end = channels[0].dataOffset;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            EXPECT_EQ(channels[k].name, scan.channels[k]);
            EXPECT_EQ(channels[k].width, scan.size);
            EXPECT_EQ(channels[k].height, scan.size);
            EXPECT_EQ(channels[k].bytesPerPixel, 2);
            EXPECT_EQ(channels[k].dataOffset, end) << "the images lie back to back";
            EXPECT_EQ(afm::checkChannel(channels[k], static_cast<long long>(bytes.size())), afm::ReadStatus::Ok);
            end = channels[k].dataOffset + channels[k].sampleBytes();
        }
        // With the check in the loop this accounts for each byte after the first image's start: no
        // gap, no overlap and nothing left over.
        EXPECT_EQ(end, static_cast<long long>(bytes.size())) << "the last image ends the file";
        EXPECT_EQ(afm::defaultChannel(channels), 0);
    }
}

// Checks the scale twice, against a figure worked out separately from the header's text and
// against the viewer's values, so that an error in one of the two references does not go unseen.
TEST(RealScans, HeightsInNanometresAndOrientationAsTheViewerReadsThem)
{
    // The argument is true in the tests that start the viewer and false in the one that only reads
    // the scans.
    if (const std::string why = whyRealScansCannotRun(true); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::string bytes = readRealScan(scan);
        const std::vector<afm::AfmChannel> channels = afm::listChannels(bytes.data(), bytes.size());
        const afm::AfmChannel& height = channels.at(0);
        ASSERT_TRUE(height.scale.isHeight()) << height.scale.missing;
        const double fromText = nanometresPerCountFromText(bytes);
        // Guards the division below.
        ASSERT_GT(fromText, 0);
        // Comparing the ratio with 1 makes the tolerance relative. One count is a small fraction
        // of a nanometre, so an absolute 1e-12 would mean something different for each scan.
        EXPECT_NEAR(height.scale.perCount / fromText, 1.0, 1e-12);

        const std::vector<ViewerImage> viewed = readWithViewer(realScanPath(scan), scratch.path);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(viewed.size(), channels.size());
        for (std::size_t k = 0; k < channels.size(); ++k)
            EXPECT_EQ(viewed[k].title, channels[k].quantity) << "the viewer titles an image by its quantity";
        const ViewerImage& shown = viewed[0];
        ASSERT_EQ(shown.xres, height.width);
        ASSERT_EQ(shown.yres, height.height);
        EXPECT_EQ(shown.unitZ, "m");
        EXPECT_EQ(shown.unitXY, "m");
        // Our sides are in nanometres and the viewer's in metres: 5000 nm becomes 5e-6 m. The
        // tolerance of 1e-15 m is a millionth of a nanometre.
        EXPECT_NEAR(shown.xreal, height.scale.widthNm * 1e-9, 1e-15);
        EXPECT_NEAR(shown.yreal, height.scale.heightNm * 1e-9, 1e-15);

        // Ours in metres, rows as the instrument shows them, and as stored.
        const std::vector<double> counts = afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                               bytes.size(), height);
        // The factor 1e-9 turns nanometres per count into metres per count. The counts go in as
        // stored, since apartFromShown turns the rows itself.
        const Apart shownApart = apartFromShown(shown.data, counts, height.width, height.height, height.scale.perCount * 1e-9);
        EXPECT_LE(shownApart.worst, 1e-12 * shownApart.largest) << "the same heights, in the same places";
        // The counter-check: the same difference with the rows left in file order. It has to be
        // large, or the scan would look alike both ways up and the match above would prove nothing
        // about orientation.
        double asStored = 0;
        for (std::size_t s = 0; s < counts.size(); ++s)
            asStored = std::max(asStored, std::fabs(shown.data[s] - counts[s] * height.scale.perCount * 1e-9));
        const double largest = shownApart.largest;
        EXPECT_GT(asStored, 1e-3 * largest) << "the file's first line is not the top edge";
    }
}

// Orientation is checked a second time through a picture. Grey levels and counts have no common
// scale, so the two are correlated instead of subtracted; correlation ignores any gain and offset.
TEST(RealScans, ShownRowsLookLikeTheViewersThumbnail)
{
    if (const std::string why = whyRealScansCannotRun(true); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::string bytes = readRealScan(scan);
        const afm::AfmChannel height = afm::listChannels(bytes.data(), bytes.size()).at(0);
        const std::vector<double> counts = afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                               bytes.size(), height);
        int width = 0, lines = 0;
        const std::vector<double> thumbnail = viewerThumbnail(realScanPath(scan), 256, scratch.path, &width, &lines);
        ASSERT_EQ(width, 256);
        ASSERT_EQ(lines, 256);
        // A 512-sample line gives blocks of 2, and the block means then have the thumbnail's 256 x
        // 256 pixels. The scan must be at least 256 samples wide, because blockMeans divides by
        // this number.
        const int block = height.width / 256;
        const std::vector<double> shown = afm::shownRows(counts.data(), height.width, height.height);
        const double asShown = correlation(thumbnail, blockMeans(shown, height.width, height.height, block));
        const double asStored = correlation(thumbnail, blockMeans(counts, height.width, height.height, block));
        EXPECT_GT(asShown, 0.99);
        // The gap matters as much as the high value: a picture that is nearly symmetric from top
        // to bottom would correlate well in either orientation.
        EXPECT_GT(asShown - asStored, 0.3);
    }
}

TEST(Channels, PickedByNameOrByDefaultAndNamedWhenNotThere)
{
    // The order is chosen so that each rule gives a different index: the first image is no height,
    // the second is a height by its quantity ZSensor, and only the third is named exactly
    // \"Height\".
    const std::string bytes = fixtureFile({}, {imageSection("Amplitude Error", "AmplitudeError", 8, 4, 2),
                                               imageSection("Height Sensor", "ZSensor", 8, 4, 4),
                                               imageSection("Height", "Height", 8, 4, 2)});
    const std::vector<afm::AfmChannel> channels = afm::listChannels(bytes.data(), bytes.size());
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[1].bytesPerPixel, 4);
    EXPECT_EQ(channels[1].quantity, "ZSensor");
    EXPECT_EQ(afm::defaultChannel(channels), 1) << "the first height image, not the first image";
    // Case is ignored but the whole name has to match. \"Height\" finds 2 and not the earlier
    // \"Height Sensor\", and a trailing space or an empty name finds nothing.
    const struct {
        const char* name;
        int found;
    } cases[] = {{"Height", 2}, {"Height Sensor", 1}, {"height sensor", 1}, {"AMPLITUDE ERROR", 0},
                 {"Adhesion", -1}, {"Height ", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(afm::findChannel(channels, c.name), c.found) << c.name;
    EXPECT_EQ(afm::channelNames(channels), "\"Amplitude Error\", \"Height Sensor\", \"Height\"");

    // Two names that differ only in case are taken only as written.
    const std::string twins = fixtureFile({}, {imageSection("Phase", "Phase", 8, 4, 2),
                                               imageSection("PHASE", "Phase", 8, 4, 2)});
    const std::vector<afm::AfmChannel> both = afm::listChannels(twins.data(), twins.size());
    EXPECT_EQ(afm::findChannel(both, "PHASE"), 1);
    // \"phase\" fits both names when case is ignored and neither as written, so the answer is -1
    // and not the first of the two.
    EXPECT_EQ(afm::findChannel(both, "phase"), -1);
    EXPECT_EQ(afm::defaultChannel(both), 0) << "no height image: the first";
}

TEST(Channels, ScaleOfEveryKindOfZScaleLine)
{
    // The sensitivity most rows refer to, in nanometres per volt; the \"[Sens. ...]\" part of a Z
    // scale line names the header line to multiply by.
    const std::string zsens = "\\@Sens. Zsens: V 11.42123 nm/V";
    // One count is worth the full range at the end of the line, divided by the number of count
    // values, times the sensitivity. In the first row 48.78221 V / 65536 * 11.42123 nm/V is about
    // 0.0085 nm. The number in round brackets is not what is expected: 0.006713765 would give
    // about 0.077 nm. Where the range is already a length, as in 6553.600 nm, no sensitivity is
    // applied, even if one is named.
    const struct {
        const char* zScale;  // after "\@2:Z scale:"
        // Sets the divisor: 65536 for 2 bytes, 4294967296 for 4.
        int bytesPerPixel;
        double perCount;   // 0: none
        const char* unit;  // or the words the reason holds
    } cases[] = {
        {" V [Sens. Zsens] (0.006713765 V/LSB) 48.78221 V", 2, 48.78221 / 65536 * 11.42123, "nm"},
        {" V [Sens. Zsens] (0.000000102 V/LSB) 48.78221 V", 4, 48.78221 / 4294967296.0 * 11.42123, "nm"},
        {" V [Sens. Zsens] (0.006713765 V/LSB) 2000 mV", 2, 2.0 / 65536 * 11.42123, "nm"},
        {" V (0.1000000 nm/LSB) 6553.600 nm", 2, 0.1, "nm"},
        {" V [Sens. Zsens] (0.001 nm/LSB) 3.5 ~m", 4, 3500.0 / 4294967296.0, "nm"},
        {" V [Sens. Zwide] (0.0003 V/LSB) 20 V", 2, 20.0 / 65536 * 1500.0, "nm"},
        {" V [Sens. Phase] (0.005493164 \xBA/LSB) 359.9945 \xBA", 2, 359.9945 / 65536, "\xC2\xBA"},
        {" V [Sens. Current] (0.0003 V/LSB) 10 V", 2, 10.0 / 65536 * 11.4, "nA"},
        {" V [Sens. Nowhere] (0.006 V/LSB) 2 V", 2, 0, "\\@Sens. Nowhere: line"},
        {" V [Sens. Zsens] (0.006 V/LSB) 0 V", 2, 0, "no positive value"},
        {" V [Sens. Zsens (0.006 V/LSB) 2 V", 2, 0, "no closing bracket"},
        {" V [Sens. Current] (0.006 A/LSB) 2 A", 2, 0, "does not go with"},
        {nullptr, 2, 0, "no \\@2:Z scale: line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zScale != nullptr ? c.zScale : "(no line)");
        std::vector<std::string> section = imageSection("Height", "Height", 16, 8, c.bytesPerPixel);
        // A null entry leaves the line out altogether, which has its own reason, different from
        // that of a line that cannot be used.
        if (c.zScale != nullptr)
            section.push_back(std::string("\\@2:Z scale:") + c.zScale);
        // These lines stand in the file's header, not in the image's section, so the scale has to
        // be put together from both. The phase sensitivity has no unit, and the degree sign then
        // comes from the Z scale line: one Latin-1 byte in the file, two UTF-8 bytes in the
        // result.
        const std::string bytes = fixtureFile(
            {zsens, "\\@Sens. Zwide: V 1.5 ~m/V", "\\@Sens. Current: V 11.40000 nA/V", "\\@Sens. Phase: V 1.000000 "},
            {section});
        const afm::ChannelScale scale = afm::listChannels(bytes.data(), bytes.size()).at(0).scale;
        if (c.perCount > 0) {
            EXPECT_NEAR(scale.perCount / c.perCount, 1.0, 1e-12) << scale.missing;
            EXPECT_EQ(scale.unit, c.unit);
            // A scale alone does not make a height: the phase and current rows have a valid
            // perCount, yet only nanometres count.
            EXPECT_EQ(scale.isHeight(), std::string(c.unit) == "nm");
        } else {
            EXPECT_EQ(scale.perCount, 0);
            EXPECT_FALSE(scale.isHeight());
            EXPECT_NE(scale.missing.find(c.unit), std::string::npos) << scale.missing;
        }
    }
}

TEST(Channels, ScanSizeOfOneOrTwoSides)
{
    // The image is 16 x 8 samples. Two numbers are taken as written, so \"5 5\" stays square; a
    // single one is the width, and the height follows the samples: 2000 nm * 8 / 16 = 1000 nm. A
    // unit that is no length, or no number at all, leaves both sides 0.
    const struct {
        const char* scanSize;
        double widthNm, heightNm;
    } cases[] = {{" 5 5 ~m", 5000, 5000}, {" 1.76908 0.5 ~m", 1769.08, 500}, {" 2000 nm", 2000, 1000},
                 {" 300 pm", 0.3, 0.15}, {" 5 5 V", 0, 0}, {" nothing", 0, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> section = imageSection("Height", "Height", 16, 8, 2);
        section.push_back(std::string("\\Scan Size:") + c.scanSize);
        const std::string bytes = fixtureFile({}, {section});
        const afm::ChannelScale scale = afm::listChannels(bytes.data(), bytes.size()).at(0).scale;
        EXPECT_NEAR(scale.widthNm, c.widthNm, 1e-9) << c.scanSize;
        EXPECT_NEAR(scale.heightNm, c.heightNm, 1e-9) << c.scanSize;
    }
}

// Each case changes one thing in a copy of a channel that passes, so the status can come only from
// that change.
TEST(Channels, RefusedWithTheirReason)
{
    const std::string bytes = fixtureFile({}, {imageSection("Height", "Height", 16, 8, 4)});
    afm::AfmChannel channel = afm::listChannels(bytes.data(), bytes.size()).at(0);
    const long long size = static_cast<long long>(bytes.size());
    EXPECT_EQ(afm::checkChannel(channel, size), afm::ReadStatus::Ok);
    // The image ends exactly at the end of the file, so a single byte less is already too short.
    EXPECT_EQ(afm::checkChannel(channel, size - 1), afm::ReadStatus::Truncated);
    afm::AfmChannel odd = channel;
    odd.bytesPerPixel = 3;
    EXPECT_EQ(afm::checkChannel(odd, size), afm::ReadStatus::UnsupportedSampleSize);
    EXPECT_EQ(afm::channelRefusalReason(afm::ReadStatus::UnsupportedSampleSize, odd),
              "its samples are 3 bytes each (\\Bytes/pixel:), and only 2 or 4 are read");
    afm::AfmChannel past = channel;
    // A start beyond the end is reported as a bad offset, not as a truncated image.
    past.dataOffset = size + 1;
    EXPECT_EQ(afm::checkChannel(past, size), afm::ReadStatus::BadOffset);
    afm::AfmChannel empty = channel;
    empty.height = 0;
    EXPECT_EQ(afm::checkChannel(empty, size), afm::ReadStatus::BadSize);
    afm::AfmChannel huge = channel;
    // 70000 * 70000 is 4.9e9 samples, more than 32 bits can count. The size has to be refused as
    // too large, ahead of the finding that the file is also too short for it.
    huge.width = huge.height = 70000;
    EXPECT_EQ(afm::checkChannel(huge, size), afm::ReadStatus::TooLarge);
    // Reading a truncated image gives no samples at all, not the part that is there.
    EXPECT_TRUE(afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 1, channel)
                    .empty());
}

TEST(Channels, PlainHeaderIsOneUnnamedImageWithoutScale)
{
    // The text is 62 bytes long, so the resize below adds two bytes of padding before offset 64
    // and then 16 bytes of samples, two for each of the 4 x 2.
    std::string bytes = "\\Data offset: 64\r\n\\Valid data len X: 4\r\n\\Valid data len Y: 2\r\n";
    bytes.resize(64 + 16, '\0');
    const std::vector<afm::AfmChannel> channels = afm::listChannels(bytes.data(), bytes.size());
    ASSERT_EQ(channels.size(), 1u);
    // Index 0 is shown as number 1: people count the images from one.
    EXPECT_EQ(channels[0].shownName(0), "image 1");
    EXPECT_EQ(channels[0].dataOffset, 64);
    EXPECT_EQ(channels[0].width, 4);
    EXPECT_FALSE(channels[0].scale.isHeight());
    EXPECT_FALSE(channels[0].scale.missing.empty());
    EXPECT_EQ(afm::defaultChannel(channels), 0);
    // Bytes without any header entries give an empty list, not an image with default values.
    EXPECT_TRUE(afm::listChannels("no header", 9).empty());
}

}  // namespace
