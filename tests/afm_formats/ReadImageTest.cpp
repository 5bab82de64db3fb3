// The one reader's choice of image: any image of a file by name, of 2 or 4
// bytes a sample, read and written back through the one writer.
#include <gtest/gtest.h>

#include "afm/AfmFileParts.h"
#include "afm/AfmRead.h"
#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"
#include "afm/SampleCodec.h"
#include "tests/afm_formats/FormatFixtures.h"
#include "tests/support/TestFiles.h"
#include "tools/WideScan.h"

namespace {

// Gathers the samples through count(k), so that 2-byte and 4-byte scans can be compared by the
// same code. The cast comes before the product so that it is computed as size_t.
std::vector<double> countsOf(const afm::AfmScan& scan)
{
    std::vector<double> counts(static_cast<std::size_t>(scan.width()) * scan.height());
    for (std::size_t k = 0; k < counts.size(); ++k)
        counts[k] = scan.count(k);
    return counts;
}

// Every image of the file by name, from the file and from memory: its
// samples as listed, every other byte around it, and the file again when written.
void expectEveryImageReadAndWrittenBack(const std::string& bytes, const std::string& path)
{
    // The path must hold the same bytes as the buffer, because both routes are checked against
    // this one listing.
    const std::vector<afm::AfmChannel> channels = afm::listChannels(bytes.data(), bytes.size());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(channels.empty());
    for (std::size_t k = 0; k < channels.size(); ++k) {
        SCOPED_TRACE(channels[k].name);
        for (bool inMemory : {false, true}) {
            afm::InputFile input = inMemory ? afm::InputFile::fromBytes(bytes.data(), bytes.size())
                                            : afm::InputFile::open(path.c_str());
            // The name is the sole key, so the names in a file must differ: with two alike, the
            // check on scan.image below would fail for one of them.
            const afm::AfmRead read = afm::readAfmImage(input, channels[k].name);
            ASSERT_EQ(read.status, afm::ReadStatus::Ok);
            const afm::AfmScan& scan = read.scan;
            EXPECT_EQ(scan.image, static_cast<int>(k));
            EXPECT_EQ(scan.channels.size(), channels.size());
            EXPECT_EQ(scan.bytesPerPixel(), channels[k].bytesPerPixel);
            // What the scan keeps as its header is everything ahead of the chosen image's samples.
            // For a later image that includes the samples of the images before it, not just the
            // header text.
            EXPECT_EQ(static_cast<long long>(scan.header.size()), channels[k].dataOffset);
            // The expected counts are decoded straight from the buffer with the listed offset and
            // size, without going through the reader.
            EXPECT_EQ(countsOf(scan), afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                          bytes.size(), channels[k]));
            std::string reason;
            // Nothing was changed between reading and writing, so the parts must join up to
            // exactly the input, including the bytes after the chosen image.
            EXPECT_EQ(afm::afmFileBytes(afm::fileParts(scan), &reason), bytes) << reason;
        }
    }
}

TEST(ReadImage, EveryImageOfRealAndWideScansByName)
{
    if (const std::string why = whyRealScansCannotRun(false); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        const std::string narrow = readRealScan(scan);
        expectEveryImageReadAndWrittenBack(narrow, realScanPath(scan));
        // The default image is the one the windows' reader reads.
        afm::InputFile input = afm::InputFile::open(realScanPath(scan).c_str());
        // An empty name asks for the default image. The plain reader gets a freshly opened input
        // of its own, so the two reads share no state.
        const afm::AfmRead picked = afm::readAfmImage(input, "");
        afm::InputFile again = afm::InputFile::open(realScanPath(scan).c_str());
        const afm::AfmRead first = afm::readAfm(again);
        ASSERT_EQ(first.status, afm::ReadStatus::Ok);
        EXPECT_TRUE(picked.scan.heights == first.scan.heights);
        EXPECT_EQ(first.scan.channels.size(), scan.channels.size()) << "the windows' reader lists them too";

        std::string error;
        // The same checks run again on a 4-byte version of the scan. It has to be on disk before
        // the helper is called, since half of the helper's reads go through the path.
        const std::vector<unsigned char> made = widenScan(std::vector<unsigned char>(narrow.begin(), narrow.end()), &error);
        const std::string wide(made.begin(), made.end());
        const std::string widePath = scratch.file(scan.file);
        writeBytes(widePath, wide);
        expectEveryImageReadAndWrittenBack(wide, widePath);
        // The windows keep their 16-bit reader, which refuses it.
        afm::InputFile forWindows = afm::InputFile::open(widePath.c_str());
        EXPECT_EQ(afm::readAfm(forWindows).status, afm::ReadStatus::UnsupportedSampleSize);
    }
}

TEST(ReadImage, CleanedWideImageWrittenThroughTheOneWriter)
{
    ScratchDir scratch;
    // Each image takes 16 x 8 x 4 = 512 bytes, so Height lies at 4096 and Adhesion at 4608.
    // Choosing the second one puts an image that must survive in front of the samples being
    // replaced.
    const std::string bytes = fixtureFile({}, {imageSection("Height Sensor", "ZSensor", 16, 8, 4),
                                               imageSection("Adhesion", "Adhesion", 16, 8, 4)});
    afm::InputFile input = afm::InputFile::fromBytes(bytes.data(), bytes.size());
    afm::AfmRead read = afm::readAfmImage(input, "Adhesion");
    ASSERT_EQ(read.status, afm::ReadStatus::Ok);
    // Spreads the samples far beyond 16 bits, so a writer that kept only 2 bytes would be caught.
    // Adhesion's samples run from -499 to 390, which gives -34930000 to 27300001: the added half
    // lands midway between two counts, and savedSample rounds that away from zero.
    for (std::size_t k = 0; k < read.scan.wideHeights.size(); ++k)
        read.scan.wideHeights[k] = afm::savedSample(read.scan.wideHeights[k] * 70000.0 + 0.5, 4);
    const std::string path = scratch.file("cleaned.000");
    ASSERT_TRUE(afm::writeAfm(path.c_str(), afm::fileParts(read.scan)).ok());
    const std::string saved = readBytes(path);
    ASSERT_EQ(saved.size(), bytes.size());
    // Adhesion is the last image, so an equal prefix and an equal total size account for
    // everything outside its own samples.
    const auto at = static_cast<std::size_t>(read.scan.channels[1].dataOffset);
    EXPECT_EQ(saved.substr(0, at), bytes.substr(0, at)) << "the header and the image before it";
    afm::InputFile back = afm::InputFile::open(path.c_str());
    const afm::AfmRead again = afm::readAfmImage(back, "Adhesion");
    ASSERT_EQ(again.status, afm::ReadStatus::Ok);
    EXPECT_TRUE(again.scan.wideHeights == read.scan.wideHeights);
}

TEST(ReadImage, RefusalsNameWhatIsWrong)
{
    // Height takes 512 bytes from 4096 and Phase 256 bytes from 4608, so the file is 4864 bytes
    // long.
    const std::string bytes = fixtureFile({}, {imageSection("Height", "Height", 16, 8, 4),
                                               imageSection("Phase", "Phase", 16, 8, 2)});
    {
        afm::InputFile input = afm::InputFile::fromBytes(bytes.data(), bytes.size());
        const afm::AfmRead read = afm::readAfmImage(input, "Adhesion");
        // The list of images is filled in even though the read is refused; the message needs it to
        // name what could have been asked for.
        EXPECT_EQ(read.status, afm::ReadStatus::NoSuchImage);
        EXPECT_EQ(afm::noSuchImageReason("Adhesion", read.scan.channels),
                  "it has no image named \"Adhesion\"; its images are \"Height\", \"Phase\"");
    }
    // The lost byte belongs to Phase, the last image. Truncation is judged for the image asked
    // for, not for the file: Phase is refused, while Height, which ends at 4608, is still read.
    const std::string cut = bytes.substr(0, bytes.size() - 1);
    afm::InputFile shorter = afm::InputFile::fromBytes(cut.data(), cut.size());
    EXPECT_EQ(afm::readAfmImage(shorter, "Phase").status, afm::ReadStatus::Truncated);
    afm::InputFile stillWhole = afm::InputFile::fromBytes(cut.data(), cut.size());
    EXPECT_EQ(afm::readAfmImage(stillWhole, "Height").status, afm::ReadStatus::Ok) << "the first image is whole";
    std::string odd = fixtureFile({}, {imageSection("Height", "Height", 16, 8, 4)});
    // Replaces 15 characters by 15, so the header keeps its length and the stated data offset
    // still holds.
    odd.replace(odd.find("\\Bytes/pixel: 4"), 15, "\\Bytes/pixel: 3");
    afm::InputFile three = afm::InputFile::fromBytes(odd.data(), odd.size());
    const afm::AfmRead refused = afm::readAfmImage(three, "");
    EXPECT_EQ(refused.status, afm::ReadStatus::UnsupportedSampleSize);
    // The refused channel is listed too, and the reason takes the sample size from it.
    EXPECT_EQ(afm::channelRefusalReason(refused.status, refused.scan.channels.at(0)),
              "its samples are 3 bytes each (\\Bytes/pixel:), and only 2 or 4 are read");
    // Text without any header lines is refused for lacking a width, the status a file of another
    // kind gets.
    afm::InputFile none = afm::InputFile::fromBytes("plain text", 10);
    EXPECT_EQ(afm::readAfmImage(none, "").status, afm::ReadStatus::NoWidth);
    // Opening a path that does not exist is not reported by open itself; the failure shows up as
    // the status of the read.
    afm::InputFile missing = afm::InputFile::open("/nonexistent/scan.000");
    EXPECT_EQ(afm::readAfmImage(missing, "").status, afm::ReadStatus::CannotOpen);
}

}  // namespace
