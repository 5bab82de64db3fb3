// The one AFM reader and writer: on the real scans it gives what both
// programs' own readers gave before they were built on it, from a file and
// from memory; a file cut after its judging is refused where it was cut.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "afm/AfmFileParts.h"
#include "afm/AfmRead.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScan.h"
#include "vanmoro/signal/Signal1D.h"

namespace {

std::uint64_t fnv1a(const void* bytes, std::size_t n)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// What Ostrel's ImageAFM and Vanmoro's Signal1D read from each scan with the
// readers each program had of its own (both gave the same): size, offset,
// length of the further images, the sum of the heights, and FNV-1a digests
// of the header block, the heights as little-endian bytes, and the further
// images.
struct OldResult {
    const char* name;
    int width, height, dataOffset;
    std::size_t trailerLength;
    long long heightSum;
    std::uint64_t header, heights, trailer;
};

const OldResult OLD_RESULTS[] = {
    {"scan-01.000", 256, 256, 20480, 131072, 6583441, 0xc4814149e209cd82ull, 0x4207e8fb915dc51full, 0x9270eb67fe819bdbull},
    {"scan-02.000", 256, 256, 40960, 131072, 11820960, 0xed9d5fa1380addf3ull, 0x480d945b601da6caull, 0x09bd5de874f59110ull},
    {"scan-03.000", 256, 256, 40960, 0, 245929948, 0x121f2acce58c59fdull, 0x433d459c5a3d2f54ull, 0x14650fb0739d0383ull},
    {"scan-04.000", 256, 256, 40960, 0, -360025464, 0xdb4aea4d152bd78aull, 0x97275a9d7054f586ull, 0x14650fb0739d0383ull},
    {"scan-05.000", 512, 512, 40960, 524288, -1752916927, 0x500d3d30bd5037c8ull, 0xb11203e4ff711768ull, 0x871216f60e8926fdull},
    {"scan-06.000", 512, 512, 40960, 524288, 827087, 0xffdeddf9705eeaa3ull, 0x1abef3bb91f21888ull, 0xdceb104cf0cc0a4cull},
    {"scan-07.000", 512, 512, 40960, 1048576, 271684, 0x8f8b9f5793203970ull, 0x35ab28c3b1a94f43ull, 0xa5c3c4eb2ccc6b15ull},
};

void expectOldResult(const afm::AfmRead& read, const OldResult& old)
{
    ASSERT_EQ(read.status, afm::ReadStatus::Ok);
    EXPECT_EQ(read.failedPart, afm::AfmPart::None);
    const afm::AfmScan& scan = read.scan;
    ASSERT_EQ(scan.width(), old.width);
    ASSERT_EQ(scan.height(), old.height);
    EXPECT_EQ(scan.layout.dataOffset, old.dataOffset);
    ASSERT_EQ(scan.header.size(), static_cast<std::size_t>(old.dataOffset));
    ASSERT_EQ(scan.heights.size(), static_cast<std::size_t>(old.width) * old.height);
    EXPECT_EQ(scan.trailer.size(), old.trailerLength);
    long long sum = 0;
    std::vector<unsigned char> little;
    for (const std::int16_t v : scan.heights) {
        sum += v;
        const auto u = static_cast<std::uint16_t>(v);
        little.push_back(static_cast<unsigned char>(u & 0xFF));
        little.push_back(static_cast<unsigned char>(u >> 8));
    }
    EXPECT_EQ(sum, old.heightSum);
    EXPECT_EQ(fnv1a(scan.header.data(), scan.header.size()), old.header);
    EXPECT_EQ(fnv1a(little.data(), little.size()), old.heights);
    EXPECT_EQ(fnv1a(scan.trailer.data(), scan.trailer.size()), old.trailer);
}

afm::AfmFileParts partsOf(const afm::AfmScan& scan)
{
    afm::AfmFileParts parts;
    parts.header = scan.header.data();
    parts.headerLength = scan.header.size();
    parts.width = scan.width();
    parts.height = scan.height();
    parts.heights = scan.heights.data();
    parts.trailer = scan.trailer.data();
    parts.trailerLength = scan.trailer.size();
    return parts;
}

// A synthetic scan of height and amplitude images.
std::vector<unsigned char> twoImageScan(int width, int height)
{
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.channels = 2;
    return makeSynthScan(options);
}

class QuietTrace : public ::testing::Test {
protected:
    void SetUp() override { ostrel::setTraceTarget(ostrel::NO_TRACE); }
    void TearDown() override { ostrel::setTraceTarget(ostrel::standardOutputTrace()); }
};

using AfmReader = QuietTrace;

TEST_F(AfmReader, RealScansGiveWhatBothProgramsReadBeforeAndWriteBackByteForByte)
{
    const std::string folder = AFM_SAMPLES_DIR;
    if (!pathExists(folder + "/" + OLD_RESULTS[0].name))
        GTEST_SKIP() << "no real scans in " << folder;
    for (const OldResult& old : OLD_RESULTS) {
        SCOPED_TRACE(old.name);
        const std::string path = folder + "/" + old.name;
        afm::InputFile file = afm::InputFile::open(path.c_str());
        const afm::AfmRead fromFile = afm::readAfm(file);
        expectOldResult(fromFile, old);

        const std::string bytes = readBytes(path);
        afm::InputFile memory = afm::InputFile::fromBytes(bytes.data(), bytes.size());
        const afm::AfmRead fromMemory = afm::readAfm(memory);
        expectOldResult(fromMemory, old);
        EXPECT_TRUE(fromMemory.scan.heights == fromFile.scan.heights);
        EXPECT_EQ(afm::afmFileBytes(partsOf(fromFile.scan)), bytes);

        // Both programs' classes, now built from it, hold the same.
        const ostrel::ImageAFM image(path.c_str());
        ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
        EXPECT_EQ(std::memcmp(image.data(), fromFile.scan.heights.data(), 2 * fromFile.scan.heights.size()), 0);
        vanmoro::Signal1D signal;
        signal.load(path.c_str());
        ASSERT_EQ(signal.getCount(), fromFile.scan.heights.size());
        bool same = true;
        for (unsigned k = 0; k < signal.getCount(); ++k)
            same = same && signal.getSample(k).re == fromFile.scan.heights[k] && signal.getSample(k).im == 0.0f;
        EXPECT_TRUE(same);
        EXPECT_EQ(signal.getTrailerLength(), old.trailerLength);
    }
}

// Cut after it was judged, in the header block, among the heights, in the
// further images: refused as truncated at that part, with no storage held
// and the layout as the header stated it.
TEST_F(AfmReader, FileCutAfterItsJudgingIsRefusedAtThePartWhereItEnds)
{
    const std::vector<unsigned char> scan = twoImageScan(64, 32);
    const long long d = 40960, image = 2 * 64 * 32;
    const struct {
        long long keep;
        afm::AfmPart part;
    } cuts[] = {{20000, afm::AfmPart::Header}, {d + 1000, afm::AfmPart::Samples}, {d + image + 100, afm::AfmPart::Trailer}};
    ScratchDir dir;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.keep);
        const std::string path = dir.file("cut.000");
        writeBytes(path, std::string(scan.begin(), scan.end()));
        afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path.c_str()));
        ASSERT_EQ(judged.status, afm::ReadStatus::Ok);
        ASSERT_EQ(truncate(path.c_str(), cut.keep), 0);
        const afm::AfmRead read = afm::readAfm(judged);
        EXPECT_EQ(read.status, afm::ReadStatus::Truncated);
        EXPECT_EQ(read.failedPart, cut.part);
        EXPECT_EQ(read.scan.width(), 64);
        EXPECT_EQ(read.scan.layout.dataOffset, d);
        EXPECT_TRUE(read.scan.heights.empty() && read.scan.header.empty() && read.scan.trailer.empty());
    }
}

// The heights come from memory or line by line: the same file either way.
TEST_F(AfmReader, HeightsHeldOrFilledInLineByLineWriteTheSameFile)
{
    const std::vector<unsigned char> bytes = twoImageScan(48, 16);
    afm::InputFile input = afm::InputFile::fromBytes(bytes.data(), bytes.size());
    const afm::AfmRead read = afm::readAfm(input);
    ASSERT_EQ(read.status, afm::ReadStatus::Ok);
    afm::AfmFileParts held = partsOf(read.scan);
    afm::AfmFileParts filled = held;
    filled.heights = nullptr;
    filled.fillLine = [&read](long long row, std::int16_t* line) {
        std::memcpy(line, read.scan.heights.data() + row * read.scan.width(), 2 * static_cast<std::size_t>(read.scan.width()));
    };
    EXPECT_EQ(afm::afmFileBytes(held), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(afm::afmFileBytes(filled), afm::afmFileBytes(held));

    ScratchDir dir;
    const std::string path = dir.file("written.000");
    ASSERT_TRUE(afm::writeAfm(path.c_str(), filled));
    EXPECT_EQ(readBytes(path), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
