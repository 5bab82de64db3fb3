/*
 * Builds AFM files as byte vectors, writes them to disk and checks what Signal1D::load makes of
 * them. Header text from keys() goes through afmFile(), which adds padding and heights, then
 * through a TempFile whose name is given to load(). The status tells about the latest load, while
 * the samples may still come from an earlier successful one, so the refusal tests check both. The
 * last tests use generated scans and, where the sample folder is present, real ones.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "vanmoro/signal/Signal1D.h"
#include "tools/SynthScan.h"

using namespace vanmoro;

namespace {

// A temporary file that is removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::vector<unsigned char>& bytes)
    {
        // A name of its own: the test processes of this binary run side by side.
        char pattern[] = "/tmp/vanmoro-reader-XXXXXX";
        // mkstemp creates the file and overwrites the X's in pattern, so the name can be copied
        // only after this call.
        const int fd = mkstemp(pattern);
        path = pattern;
        if (fd >= 0)
            close(fd);
        // The stream is local to the constructor: its destructor flushes and closes the file, so
        // the bytes are on disk before name() can be handed to a reader.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
    const char* name() const { return path.c_str(); }

private:
    std::string path;
};

// An AFM file: the header text, NUL bytes up to offset D, then the heights.
std::vector<unsigned char> afmFile(const std::string& headerText, unsigned dataOffset,
                                   const std::vector<std::int16_t>& heights)
{
    std::vector<unsigned char> bytes(headerText.begin(), headerText.end());
    // Padding only grows the file. Text longer than dataOffset is kept whole and the heights
    // follow it directly, which lets a case declare an offset that differs from where its heights
    // really are.
    if (bytes.size() < dataOffset)
        bytes.resize(dataOffset, 0);
    for (std::int16_t h : heights) {
        // Heights are stored low byte first. Going through the unsigned type keeps the bit
        // pattern: -32768 becomes 0x8000, written as 00 80, and 1234 becomes 0x04D2, written as D2
        // 04.
        const auto u = static_cast<std::uint16_t>(h);
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

// The text takes 105 bytes plus the characters of the three values. They are strings so that a
// case can pass negative or oversized numbers. An offset passed here is only declared; afmFile()
// must be given the same number for the two to agree.
std::string keys(const std::string& offset, const std::string& x, const std::string& y)
{
    return "\\*File list\r\n\\Data offset: " + offset + "\r\n\\Bytes/pixel: 2\r\n\\Valid data len X: " + x +
           "\r\n\\Valid data len Y: " + y + "\r\n\\*File list end\r\n";
}

// A 3 x 2 image at offset 256 holding the extreme heights.
std::vector<unsigned char> smallScan()
{
    // The text is 110 bytes long, so 146 NULs fill it up to 256, and six heights make a file of
    // 268 bytes.
    return afmFile(keys("256", "3", "2"), 256, {-32768, 32767, 0, 1, -1, 1234});
}

}  // namespace

TEST(VanmoroSignalReader, ReadsSizesHeaderAndHeights)
{
    const TempFile file(smallScan());
    Signal1D s;
    s.load(file.name());
    ASSERT_EQ(s.loadStatus(), afm::ReadStatus::Ok);
    EXPECT_EQ(s.isEmpty(), 0);
    EXPECT_EQ(s.isLoaded(), 1);
    EXPECT_EQ(s.getWidth(), 3u);
    EXPECT_EQ(s.getHeight(), 2u);
    EXPECT_EQ(s.getCount(), 6u);
    // Asserted rather than expected, because the comparison below reads 256 bytes from the header
    // block.
    ASSERT_EQ(s.getHeaderLength(), 256u);
    const std::vector<unsigned char> bytes = smallScan();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 256, s.getHeader()));
    const float expected[] = {-32768.0f, 32767.0f, 0.0f, 1.0f, -1.0f, 1234.0f};
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(s.getSample(k).re, expected[k]) << k;
        EXPECT_EQ(s.getSample(k).im, 0.0f) << k;
    }
}

// With offset 0 there is no header block and the heights start at the first byte.
TEST(VanmoroSignalReader, DataOffsetZeroMeansNoHeaderBlock)
{
    const std::string text = keys("0", "4", "16");
    std::vector<unsigned char> bytes(text.begin(), text.end());
    // 4 x 16 heights need 128 bytes and the text has 109, so this appends 19 bytes and keeps the
    // keys readable.
    bytes.resize(2 * 4 * 16, 'A');
    const TempFile file(bytes);
    Signal1D s;
    s.load(file.name());
    ASSERT_EQ(s.loadStatus(), afm::ReadStatus::Ok);
    EXPECT_EQ(s.getHeaderLength(), 0u);
    EXPECT_EQ(s.getHeader(), nullptr);
    // The first two characters are a backslash and an asterisk, 0x5C and 0x2A, giving 0x2A5C =
    // 10844. Both are below 0x80, so no sign conversion is needed here.
    EXPECT_EQ(s.getSample(0).re, static_cast<float>(bytes[0] | (bytes[1] << 8)));
}

// The second image has fewer samples, a smaller width and a shorter header than the first, so
// anything left over from the first load shows.
TEST(VanmoroSignalReader, LoadingReplacesThePreviousImage)
{
    const TempFile first(smallScan());
    const TempFile second(afmFile(keys("160", "2", "2"), 160, {7, 8, 9, 10}));
    Signal1D s;
    s.load(first.name());
    s.load(second.name());
    ASSERT_EQ(s.loadStatus(), afm::ReadStatus::Ok);
    EXPECT_EQ(s.isLoaded(), 1);
    EXPECT_EQ(s.getCount(), 4u);
    EXPECT_EQ(s.getWidth(), 2u);
    EXPECT_EQ(s.getHeaderLength(), 160u);
    EXPECT_EQ(s.getSample(3).re, 10.0f);
}

// Every refused file leaves a loaded image exactly as it was, as a file that
// does not open does.
TEST(VanmoroSignalReader, RefusedFilesLeaveTheSignalUnchanged)
{
    // Each case aims at one reason. 65536 x 65537 is 2^32 + 65536, which would wrap to 65536 in 32
    // bits. The truncated 4 x 4 image holds 12 of its 16 heights. The 4-byte case carries all 16
    // bytes that 2 x 2 such samples need, so it cannot be refused as too short.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        afm::ReadStatus why;
    } cases[] = {
        {"width 0", afmFile(keys("128", "0", "4"), 128, {1, 2}), afm::ReadStatus::BadSize},
        {"negative height", afmFile(keys("128", "4", "-2"), 128, {1, 2}), afm::ReadStatus::BadSize},
        {"X x Y beyond 32 bits", afmFile(keys("128", "65536", "65537"), 128, {1, 2}), afm::ReadStatus::TooLarge},
        {"last line missing", afmFile(keys("128", "4", "4"), 128, std::vector<std::int16_t>(12, 5)),
         afm::ReadStatus::Truncated},
        {"offset beyond the file", afmFile(keys("99999", "1", "1"), 0, {1}), afm::ReadStatus::BadOffset},
        {"negative offset", afmFile(keys("-4", "1", "1"), 0, {1}), afm::ReadStatus::BadOffset},
        {"no Y line", afmFile("\\Data offset: 64\r\n\\Valid data len X: 2\r\n", 64, {1, 2}), afm::ReadStatus::NoHeight},
        {"no keys at all", afmFile("just text\r\n", 0, {1, 2, 3}), afm::ReadStatus::NoWidth},
        {"4 bytes per sample",
         afmFile("\\Data offset: 128\r\n\\Bytes/pixel: 4\r\n\\Valid data len X: 2\r\n\\Valid data len Y: 2\r\n", 128,
                 std::vector<std::int16_t>(8, 3)),
         afm::ReadStatus::UnsupportedSampleSize},
    };
    const TempFile good(smallScan());
    for (const auto& c : cases) {
        // A new signal for each case, so that damage done by one refused file cannot carry over
        // into the next.
        Signal1D s;
        s.load(good.name());
        const TempFile bad(c.bytes);
        s.load(bad.name());
        EXPECT_EQ(s.loadStatus(), c.why) << c.what;
        EXPECT_EQ(s.isLoaded(), 1) << c.what;
        EXPECT_EQ(s.getCount(), 6u) << c.what;
        EXPECT_EQ(s.getWidth(), 3u) << c.what;
        EXPECT_EQ(s.getHeaderLength(), 256u) << c.what;
        EXPECT_EQ(s.getSample(5).re, 1234.0f) << c.what;
    }
}

TEST(VanmoroSignalReader, RefusedFileLeavesANewSignalEmpty)
{
    const TempFile bad(afmFile(keys("128", "4", "4"), 128, {1}));
    Signal1D s;
    s.load(bad.name());
    EXPECT_EQ(s.loadStatus(), afm::ReadStatus::Truncated);
    EXPECT_EQ(s.isEmpty(), 1);
    EXPECT_EQ(s.isLoaded(), 0);
}

TEST(VanmoroSignalReader, MissingFileAndFolderAreNotRead)
{
    Signal1D s;
    s.load((testing::TempDir() + "no_such_scan.000").c_str());
    EXPECT_EQ(s.loadStatus(), afm::ReadStatus::CannotOpen);
    EXPECT_EQ(s.loadError(), ENOENT);
    EXPECT_EQ(s.isEmpty(), 1);
    // The same signal is used again, so the zero error below also shows that the earlier ENOENT
    // does not linger.
    s.load(testing::TempDir().c_str());
    EXPECT_EQ(s.loadStatus(), afm::ReadStatus::NotAFile);
    EXPECT_EQ(s.loadError(), 0) << "a folder opens: no system error to tell";
    EXPECT_EQ(s.isEmpty(), 1);
}

// A scan laid out like the instrument's (many keys, several sections, a
// second channel after the heights) reads back the generator's heights.
TEST(VanmoroSignalReader, SyntheticScanReadsBackItsHeights)
{
    SynthScanOptions options;
    // Width and height differ, so swapping them would fail the size checks.
    options.width = 128;
    options.height = 64;
    options.channels = 2;
    const std::vector<std::int16_t> heights = synthHeights(options);
    const TempFile file(makeSynthScan(options));
    Signal1D s;
    s.load(file.name());
    ASSERT_EQ(s.loadStatus(), afm::ReadStatus::Ok);
    ASSERT_EQ(s.getCount(), heights.size());
    EXPECT_EQ(s.getWidth(), 128u);
    EXPECT_EQ(s.getHeight(), 64u);
    for (unsigned k = 0; k < heights.size(); ++k)
        ASSERT_EQ(s.getSample(k).re, static_cast<float>(heights[k])) << k;
}

// The real scans, read with their sizes; the first height is the one at the data offset.
TEST(VanmoroSignalReader, RealScansReadWithTheirSizes)
{
    const std::string folder = AFM_SAMPLES_DIR;
    // Only the first scan decides whether the test is skipped. Once it opens, a missing later scan
    // fails the test.
    std::ifstream probe(folder + "/scan-01.000", std::ios::binary);
    if (!probe)
        GTEST_SKIP() << "no real scans in " << folder;
    const struct {
        const char* name;
        unsigned side, offset;
    } scans[] = {{"scan-01.000", 256, 20480}, {"scan-02.000", 256, 40960}, {"scan-03.000", 256, 40960}, {"scan-04.000", 256, 40960}, {"scan-05.000", 512, 40960}, {"scan-06.000", 512, 40960}, {"scan-07.000", 512, 40960}};
    for (const auto& scan : scans) {
        const std::string path = folder + "/" + scan.name;
        Signal1D s;
        s.load(path.c_str());
        ASSERT_EQ(s.loadStatus(), afm::ReadStatus::Ok) << scan.name;
        EXPECT_EQ(s.getWidth(), scan.side) << scan.name;
        EXPECT_EQ(s.getHeight(), scan.side) << scan.name;
        EXPECT_EQ(s.getHeaderLength(), scan.offset) << scan.name;
        std::ifstream in(path, std::ios::binary);
        // Height 1000 lies 2000 bytes past the data offset, beyond the first row at either width:
        // row 3, column 232 at 256, and row 1, column 488 at 512.
        in.seekg(scan.offset + 2 * 1000);
        unsigned char two[2] = {0, 0};
        in.read(reinterpret_cast<char*>(two), 2);
        // The joined bytes are narrowed to 16 bits and then read as signed: FF FF is 65535 as an
        // int but must compare as -1.
        const auto expected = static_cast<std::int16_t>(static_cast<std::uint16_t>(two[0] | (two[1] << 8)));
        EXPECT_EQ(s.getSample(1000).re, static_cast<float>(expected)) << scan.name;
        EXPECT_LT(s.minimum(), s.maximum()) << scan.name;
    }
}
