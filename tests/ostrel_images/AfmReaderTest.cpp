/*
 * Builds small AFM files byte by byte, reads them through ImageAFM and the line readers, and
 * compares sizes, samples, status and trace with known values. headerBlock and samples make the
 * two halves of a file, and sampleAt gives the height expected at each place, so writing and
 * checking share one formula. The writer tests save a loaded image and compare whole files, also
 * when the save fails or replaces its own source. The last tests go below ImageAFM and check that
 * lines read from a stream and lines split in memory agree.
 */
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "afm/AfmHeader.h"
#include "afm/HeaderLines.h"
#include "ostrel/images/ImageAFM.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

using namespace afm;
using namespace ostrel;

namespace {

// Rows differ by 131 and columns by 7, so swapped or shifted indices show up. The first sample of
// row 1 is 131 - 32768 = -32637, which puts a value near the bottom of the range into each file
// with two rows or more.
short sampleAt(int i, int j)
{
    return static_cast<short>(i * 131 - j * 7 + (i == 1 && j == 0 ? -32768 : 0));
}

// Samples run row after row, two bytes each, low byte first: 4 by 2 gives 16 bytes.
std::string samples(int width, int height)
{
    std::string bytes;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const auto u = static_cast<std::uint16_t>(sampleAt(i, j));
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    return bytes;
}

// A header of lines, the end-of-file mark and NUL padding up to offset.
std::string headerBlock(const std::vector<std::string>& lines, std::size_t offset, const char* eol = "\r\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    text += '\x1a';
    // A text longer than offset is left whole, so the samples would then start later than offset;
    // keep the lines short enough for the block.
    if (text.size() < offset)
        text.resize(offset, '\0');
    return text;
}

// What the header claims and what the file holds are given separately, so a case can state a wrong
// offset or size. For refused files the expected sizes are zero.
struct HeaderCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t padTo;          // length of the header block in the file
    int dataWidth, dataHeight;  // samples present after it
    afm::ReadStatus expected;
    int width, height, offset;  // expected when accepted
};

const std::vector<HeaderCase>& headerCases()
{
    const std::string longJunk(1000, 'x');
    // Searches run forward, so a key before the preceding one is missed. 70000 x 70000 is
    // 4900000000, beyond 32 bits. "truncated samples" asks for 24 bytes and has 16. The four-byte
    // case holds the full 32 bytes, so the sample size must be the reason. A "Bytes/pixel: 4"
    // before the offset line or after the sizes does not count. In "long lines" the offset 7
    // stands past the 255 characters kept of its line and is dropped, so 2048 is taken.
    static const std::vector<HeaderCase> cases = {
        {"crlf lines", {"\\*File list", "\\Data offset: 8192", "\\Valid data len X: 256", "\\Valid data len Y: 128", "\\*File list end"}, 8192, 256, 128, afm::ReadStatus::Ok, 256, 128, 8192},
        {"wide image", {"\\Data offset: 4096", "\\Valid data len X: 1024", "\\Valid data len Y: 3"}, 4096, 1024, 3, afm::ReadStatus::Ok, 1024, 3, 4096},
        {"offset key in small letters", {"\\data offset: 4096", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 4096, 4, 2, afm::ReadStatus::NoWidth, 0, 0, 0},
        {"offset without a number", {"\\Data offset:", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::Ok, 4, 2, 0},
        // The offset search runs to the end of the file when its key is missing.
        {"no offset line", {"\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::NoWidth, 0, 0, 0},
        {"Y before X and no later Y", {"\\Data offset: 512", "\\Valid data len Y: 2", "\\Valid data len X: 4"}, 512, 4, 2, afm::ReadStatus::NoHeight, 0, 0, 0},
        {"Y before X, later Y taken", {"\\Data offset: 512", "\\Valid data len Y: 99", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::Ok, 4, 2, 512},
        {"no X line", {"\\Data offset: 512", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::NoWidth, 0, 0, 0},
        {"X without a number", {"\\Data offset: 512", "\\Valid data len X:", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::BadSize, 0, 0, 0},
        {"negative width", {"\\Data offset: 512", "\\Valid data len X: -4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::BadSize, 0, 0, 0},
        {"zero lines", {"\\Data offset: 512", "\\Valid data len X: 4", "\\Valid data len Y: 0"}, 512, 4, 2, afm::ReadStatus::BadSize, 0, 0, 0},
        {"size beyond 32 bits", {"\\Data offset: 512", "\\Valid data len X: 70000", "\\Valid data len Y: 70000"}, 512, 4, 2, afm::ReadStatus::TooLarge, 0, 0, 0},
        {"largest int width", {"\\Data offset: 512", "\\Valid data len X: 2147483647", "\\Valid data len Y: 3"}, 512, 4, 2, afm::ReadStatus::TooLarge, 0, 0, 0},
        {"negative offset", {"\\Data offset: -8", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::BadOffset, 0, 0, 0},
        {"offset past the end", {"\\Data offset: 99999", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 4, 2, afm::ReadStatus::BadOffset, 0, 0, 0},
        {"truncated samples", {"\\Data offset: 512", "\\Valid data len X: 4", "\\Valid data len Y: 3"}, 512, 4, 2, afm::ReadStatus::Truncated, 0, 0, 0},
        {"four bytes per sample", {"\\Data offset: 512", "\\Data length: 32", "\\Bytes/pixel: 4", "\\Valid data len X: 4", "\\Valid data len Y: 2"}, 512, 8, 2, afm::ReadStatus::UnsupportedSampleSize, 0, 0, 0},
        {"bytes per sample of other sections", {"\\Bytes/pixel: 4", "\\Data offset: 512", "\\Bytes/pixel: 2", "\\Valid data len X: 4", "\\Valid data len Y: 2", "\\Bytes/pixel: 4"}, 512, 4, 2, afm::ReadStatus::Ok, 4, 2, 512},
        {"long lines", {longJunk, std::string(255, 'a') + "\\Data offset: 7", "\\Data offset: 2048", "\\Valid data len X: 4" + std::string(300, ' ') + "junk", "\\Valid data len Y: 2"}, 2048, 4, 2, afm::ReadStatus::Ok, 4, 2, 2048},
    };
    return cases;
}

TEST(AfmReader, HeaderCases)
{
    ScratchDir dir;
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = headerBlock(c.lines, c.padTo) + samples(c.dataWidth, c.dataHeight);
        writeBytes(dir.file("case.afm"), file);
        ImageAFM image(dir.file("case.afm").c_str());
        EXPECT_EQ(image.status(), c.expected) << afm::readStatusText(image.status());
        // The image is new for each case, so a refused file has to leave it empty, without rows or
        // header.
        if (c.expected != afm::ReadStatus::Ok) {
            EXPECT_EQ(image.getWidth(), 0);
            EXPECT_EQ(image.getHeight(), 0);
            EXPECT_FALSE(image.hasRows());
            EXPECT_EQ(image.getHeader(), nullptr);
            continue;
        }
        // These stop the test on a mismatch, because the loops below index rows and columns by the
        // expected sizes.
        ASSERT_EQ(image.getWidth(), c.width);
        ASSERT_EQ(image.getHeight(), c.height);
        ASSERT_EQ(image.getDataOffset(), c.offset);
        // The kept header is the file's first offset bytes unchanged, end mark and padding
        // included.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.getHeader()), c.offset), file.substr(0, c.offset));
        // When the offset has no number it is read as 0, while the samples stand at 512. The
        // heights are then the header text itself, which sampleAt does not describe.
        if (c.offset != static_cast<int>(c.padTo))
            continue;
        for (int i = 0; i < c.height; ++i)
            for (int j = 0; j < c.width; ++j)
                ASSERT_EQ(image.getRow(i)[j], sampleAt(i, j)) << i << "," << j;
    }
}

TEST(AfmReader, LfLinesAndNoFinalLineFeed)
{
    ScratchDir dir;
    // The file ends inside the Y line: no header block, the samples are the text itself.
    const std::string text = "\\Data offset:\n\\Valid data len X: 2\n\\Valid data len Y: 3";
    writeBytes(dir.file("short.afm"), text);
    ImageAFM image(dir.file("short.afm").c_str());
    ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 3);
    // With offset 0 the first sample is the first two characters, backslash (0x5C) as the low byte
    // and D (0x44) as the high byte: 0x445C.
    EXPECT_EQ(image.getRow(0)[0], static_cast<short>('\\' | ('D' << 8)));
    // 2 x 3 samples take 12 bytes; the other 43 of the 55 bytes count as trailer.
    EXPECT_EQ(image.getTrailerLength(), text.size() - 12);

    writeBytes(dir.file("lf.afm"), headerBlock({"\\Data offset: 256", "\\Valid data len X: 3", "\\Valid data len Y: 2"}, 256, "\n") + samples(3, 2));
    ImageAFM lf(dir.file("lf.afm").c_str());
    EXPECT_EQ(lf.status(), afm::ReadStatus::Ok);
    // This is sampleAt(1, 0) written out, -32637.
    EXPECT_EQ(lf.getRow(1)[0], -32768 + 131);
}

TEST(AfmReader, TraceLines)
{
    ScratchDir dir;
    const std::string path = dir.file("scan.afm");
    writeBytes(path, headerBlock({"\\Data offset: 256", "\\Valid data len X: 2", "\\Valid data len Y: 2"}, 256) + samples(2, 2));
    // Capture starts before the images are built, and each image has its own block so that its
    // destructor's line is in the text before the comparison.
    TraceCapture out;
    {
        ImageAFM image(path.c_str());
    }
    {
        ImageAFM missing(dir.file("none").c_str());
    }
    // A file that cannot be opened gives the load line but no header lines, and its destructor
    // reports 0 instead of 2.
    EXPECT_EQ(out.text(), "void ImageAFM::load(" + path + ") \n... lit entete\n... lit entete : over \n"
                                                          "ImageGeneric<T>::~ImageGeneric() 2 \n"
                                                          "void ImageAFM::load(" +
                              dir.file("none") + ") \nImageGeneric<T>::~ImageGeneric() 0 \n");
}

TEST(AfmReader, RefusedFileLeavesTheImageAsItWas)
{
    ScratchDir dir;
    writeBytes(dir.file("good"), headerBlock({"\\Data offset: 256", "\\Valid data len X: 3", "\\Valid data len Y: 2"}, 256) + samples(3, 2));
    // Nine rows of three samples need 54 bytes, but 12 are there.
    writeBytes(dir.file("bad"), headerBlock({"\\Data offset: 256", "\\Valid data len X: 3", "\\Valid data len Y: 9"}, 256) + samples(3, 2));
    mkdir(dir.file("folder").c_str(), 0755);
    ImageAFM image(dir.file("good").c_str());
    const char* refused[] = {"bad", "folder", "missing"};
    const afm::ReadStatus reasons[] = {afm::ReadStatus::Truncated, afm::ReadStatus::NotAFile, afm::ReadStatus::CannotOpen};
    // The same image takes the three refused loads in turn. The status changes to the newest
    // reason, while sizes and samples stay those of the good file.
    for (int k = 0; k < 3; ++k) {
        image.load(dir.file(refused[k]).c_str());
        EXPECT_EQ(image.status(), reasons[k]) << refused[k];
        EXPECT_EQ(image.getWidth(), 3);
        EXPECT_EQ(image.getHeight(), 2);
        EXPECT_EQ(image.getRow(1)[2], sampleAt(1, 2));
    }
}

// Names beginning with a dot are left out, which drops "." and "..". A folder that cannot be
// opened gives an empty list. The order is that of readdir, so compare the count or a single name,
// not a longer list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(AfmWriter, RoundTripKeepsFurtherImages)
{
    ScratchDir dir;
    // The first image takes 16 x 8 x 2 = 256 bytes, from 4096 to 4352. The second lacks its first
    // three bytes and ends in text, so what follows the first image has to be copied as plain
    // bytes, not as samples. The second offset and size lines must not replace the first.
    const std::string source = headerBlock({"\\*File list", "\\Data offset: 4096", "\\Valid data len X: 16", "\\Valid data len Y: 8",
                                            "\\*Ciao image list", "\\Data offset: 4352", "\\Valid data len X: 16", "\\Valid data len Y: 8"},
                                           4096) +
                               samples(16, 8) + samples(16, 8).substr(3) + "end";
    writeBytes(dir.file("in.afm"), source);
    ImageAFM image(dir.file("in.afm").c_str());
    ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
    ASSERT_TRUE(image.write(dir.file("out.afm").c_str()));
    EXPECT_EQ(readBytes(dir.file("out.afm")), source);

    // A copy has the header and the further images but its own samples.
    ImageAFM cleaned = ImageAFM::sameShapeAs(image);
    for (int i = 0; i < cleaned.getHeight(); ++i)
        for (int j = 0; j < cleaned.getWidth(); ++j)
            cleaned.getRow(i)[j] = static_cast<short>(-i - j);
    ASSERT_TRUE(cleaned.write(dir.file("in.afm").c_str()));
    const std::string saved = readBytes(dir.file("in.afm"));
    ASSERT_EQ(saved.size(), source.size());
    EXPECT_EQ(saved.substr(0, 4096), source.substr(0, 4096));
    EXPECT_EQ(saved.substr(4096 + 256), source.substr(4096 + 256));
    // Row 0, column 1 was set to -1, and its two bytes follow those of the first sample.
    EXPECT_EQ(static_cast<unsigned char>(saved[4096 + 2]), 0xFF);  // -1 little-endian
    EXPECT_EQ(static_cast<unsigned char>(saved[4096 + 3]), 0xFF);
    EXPECT_EQ(filesIn(dir.path).size(), 2u);  // no temporary file left behind
}

TEST(AfmWriter, FailedSaveLeavesTheOldFileIntact)
{
    ScratchDir dir;
    const std::string source = headerBlock({"\\Data offset: 4096", "\\Valid data len X: 64", "\\Valid data len Y: 64"}, 4096) + samples(64, 64);
    writeBytes(dir.file("scan.afm"), source);
    ImageAFM image(dir.file("scan.afm").c_str());
    // The image now differs from the file, so a save that did reach the file would be seen.
    for (int i = 0; i < 64; ++i)
        image.getRow(i)[0] = 1;

    // A file-size limit makes the write fail half-way.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default the signal sent at the limit ends the process. Ignored, it lets the write fail
    // with EFBIG, which the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The whole file is 4096 + 8192 = 12288 bytes, so 5000 lets the header through and stops
    // within the samples. Lowering the soft limit alone means it can be raised again afterwards.
    small.rlim_cur = 5000;
    setrlimit(RLIMIT_FSIZE, &small);
    const afm::WriteResult written = image.write(dir.file("scan.afm").c_str());
    // Limit and signal are put back before any check, because the limit holds for the whole
    // process, including the files written later.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), std::strerror(EFBIG));
    EXPECT_EQ(readBytes(dir.file("scan.afm")), source);
    // The old file must be the one name left, so a partly written temporary file would fail here.
    // The folder below is made after this check to keep the list at one name.
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"scan.afm"});

    mkdir(dir.file("folder").c_str(), 0755);
    // The size limit is gone by now, so these failures come from the target: an existing folder,
    // and a path whose folders do not exist.
    EXPECT_FALSE(image.write(dir.file("folder").c_str()));
    EXPECT_FALSE(image.write(dir.file("no/such/folder/scan.afm").c_str()));
    EXPECT_EQ(image.write(dir.file("folder").c_str()).reason(), std::strerror(EISDIR));
    EXPECT_EQ(image.write(dir.file("no/such/folder/scan.afm").c_str()).reason(), std::strerror(ENOENT));
}

struct RealScan {
    const char* name;
    int width, height, offset;
};

TEST(AfmReader, RealScansReadAndWriteBackIdentical)
{
    const std::string folder = AFM_SAMPLES_DIR;
    // An absent folder also gives an empty list, so both cases skip. Once any sample is there, all
    // seven are expected, and a missing one fails.
    if (filesIn(folder).empty())
        GTEST_SKIP() << "no real scans in " << folder;
    const RealScan scans[] = {
        {"scan-01.000", 256, 256, 20480},
        {"scan-02.000", 256, 256, 40960},
        {"scan-03.000", 256, 256, 40960},
        {"scan-04.000", 256, 256, 40960},
        {"scan-05.000", 512, 512, 40960},
        {"scan-06.000", 512, 512, 40960},
        {"scan-07.000", 512, 512, 40960},
    };
    ScratchDir dir;
    for (const RealScan& scan : scans) {
        SCOPED_TRACE(scan.name);
        const std::string path = folder + "/" + scan.name;
        ImageAFM image(path.c_str());
        ASSERT_EQ(image.status(), afm::ReadStatus::Ok) << afm::readStatusText(image.status());
        EXPECT_EQ(image.getWidth(), scan.width);
        EXPECT_EQ(image.getHeight(), scan.height);
        EXPECT_EQ(image.getDataOffset(), scan.offset);
        ASSERT_TRUE(image.write(dir.file("copy").c_str()));
        // The files are compared inside EXPECT_TRUE so that a difference does not print the binary
        // content.
        EXPECT_TRUE(readBytes(dir.file("copy")) == readBytes(path));
    }
}

TEST(HeaderScanning, LineReaderCutsLongLinesAndStopsAtTheEnd)
{
    ScratchDir dir;
    writeBytes(dir.file("lines"), std::string(600, 'q') + "\nshort\r\nlast");
    FILE* f = std::fopen(dir.file("lines").c_str(), "rb");
    char line[AFM_LINE_SIZE + 8];
    // The buffer is eight bytes longer than the reader may use, and the filling shows whether it
    // writes beyond its part.
    std::memset(line, '#', sizeof line);
    EXPECT_EQ(readLine(f, line), 255);
    EXPECT_EQ(line[255], '\0');
    EXPECT_EQ(line[256], '#');  // nothing past the buffer
    // The other 345 characters of the first line are dropped, not returned as further lines. The
    // line feed is removed, but the carriage return stays and counts as the sixth character.
    EXPECT_EQ(readLine(f, line), 6);
    EXPECT_STREQ(line, "short\r");
    // A last line without a line feed still counts as a line; -1 comes at the next call, when
    // nothing is left.
    EXPECT_EQ(readLine(f, line), 4);
    EXPECT_EQ(readLine(f, line), -1);

    std::rewind(f);
    float value = 1.5f;
    // The search leaves the stream after the line it found, so "last" alone remains for the next
    // one. With the key not found, value keeps its 1.5.
    EXPECT_TRUE(findLine(f, "short\r"));
    EXPECT_FALSE(readFloatAfterKey(f, "\\Scan size:", &value));
    EXPECT_EQ(value, 1.5f);
    std::fclose(f);

    writeBytes(dir.file("float"), "\\Scan rate: 1.25 Hz\r\n\\Scan size: none\r\n");
    f = std::fopen(dir.file("float").c_str(), "rb");
    EXPECT_TRUE(readFloatAfterKey(f, "\\Scan rate:", &value));
    EXPECT_EQ(value, 1.25f);
    // True means that the key was found, not that a number was read: "none" leaves value at 1.25.
    EXPECT_TRUE(readFloatAfterKey(f, "\\Scan size:", &value));
    EXPECT_EQ(value, 1.25f);
    std::fclose(f);
}

// Bytes in memory are split in place into the lines a stream of them gives:
// line feeds taken and dropped, long lines cut, zero bytes kept, the last
// line without a feed, and the end.
TEST(HeaderScanning, LinesInPlaceAreTheLinesOfTheStream)
{
    using namespace std::string_literals;
    // Lines of 254, 255 and 256 characters lie around the limit of 255, so the last of these sizes
    // loses one character. The suffix s keeps the zero bytes; without it the string would end at
    // the first one.
    const std::string texts[] = {
        "",
        "\n",
        "no feed",
        "\n\nthird\n",
        std::string(600, 'q') + "\nshort\r\nlast",
        std::string(255, 'a') + "\n" + std::string(256, 'b') + "\n" + std::string(254, 'c'),
        "nul\0inside\r\n\0\n\\Valid data len X: 5\0 7\n"s,
    };
    for (const std::string& text : texts) {
        // Small capacities force cuts in nearly every line. A capacity of 1 has room for the
        // closing zero and no character.
        for (const std::size_t capacity : {AFM_LINE_SIZE, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes, capacity " << capacity);
            // Both readers consume their input, so each capacity starts with new ones over the
            // same bytes.
            const afm::InputFile input = afm::InputFile::fromBytes(text.data(), text.size());
            HeaderLines inPlace(text.data(), text.size());
            std::string fromStream(capacity, '#'), fromBytes(capacity, '#');
            for (int lines = 0;; ++lines) {
                // Stops the test if a reader fails to report the end; the texts here have far
                // fewer lines.
                ASSERT_LT(lines, 10);
                const int stored = readLine(input.stream(), &fromStream[0], capacity);
                ASSERT_EQ(inPlace.next(&fromBytes[0], capacity), stored);
                // The line and its zero; past them the stream's reader leaves its own filling.
                const std::size_t n = stored >= 0 ? static_cast<std::size_t>(stored) + 1 : 1;
                // At the end, where stored is -1, one byte is still compared, so both readers must
                // leave the same first character in the buffer.
                EXPECT_EQ(fromBytes.substr(0, n), fromStream.substr(0, n));
                if (stored < 0)
                    break;
            }
        }
    }
}

}  // namespace
