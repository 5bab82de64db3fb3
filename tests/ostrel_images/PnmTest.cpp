/*
 * Covers the text PNM format from both sides: ImageGray::write is compared byte for byte and then
 * read back through the constructor that takes a path. A table of small files fixes what the
 * reader accepts and which status each refusal gives. Refused input must leave a picture of size 0
 * x 0 without rows. The remaining tests use paths that cannot be read or written and pictures that
 * have no rows.
 */
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/images/ImageGray.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

using namespace ostrel;

namespace {

// Part of the expected bytes: the writer puts this line between the magic and the size, so a
// change of its text there must be made here too.
const char COMMENT[] = "# Greyscale Image * https://afm-cleaning.example.org/\n";

TEST(Pnm, WritesFourCharactersPerSampleOnOneLine)
{
    ScratchDir dir;
    ImageGray picture(2, 2);
    picture.getRow(0)[0] = 5;
    picture.getRow(0)[1] = 42;
    picture.getRow(1)[0] = 200;
    picture.getRow(1)[1] = 0;
    TraceCapture out;
    ASSERT_TRUE(picture.write(dir.file("p.pnm").c_str()));
    EXPECT_EQ(out.text(), "... writing \n... writing \n");
    // Each sample is right-aligned in three characters and followed by a space, so 5 becomes two
    // spaces, the digit and a space. Rows are not separated; the one line break comes after the
    // last sample.
    EXPECT_EQ(readBytes(dir.file("p.pnm")), std::string("P2\n") + COMMENT + "2 2\n255\n  5  42 200   0 \n");
}

TEST(Pnm, WrittenPictureReadsBack)
{
    ScratchDir dir;
    ImageGray picture(17, 5);
    // The sums reach 4 x 61 + 16 x 13 = 452, which the cast wraps to 196, so samples of one, two
    // and three digits occur. Unequal sides would expose swapped width and height.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 17; ++j)
            picture.getRow(i)[j] = static_cast<unsigned char>(i * 61 + j * 13);
    ASSERT_TRUE(picture.write(dir.file("p.pnm").c_str()));
    // Starts after the write, so that only the reader's line is captured.
    TraceCapture out;
    ImageGray back(dir.file("p.pnm").c_str());
    EXPECT_EQ(out.text(), "... " + dir.file("p.pnm") + " \n");
    ASSERT_EQ(back.status(), afm::ReadStatus::Ok);
    ASSERT_EQ(back.getWidth(), 17);
    ASSERT_EQ(back.getHeight(), 5);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 17; ++j)
            EXPECT_EQ(back.getRow(i)[j], picture.getRow(i)[j]);
}

struct PnmCase {
    const char* name;
    std::string text;
    afm::ReadStatus expected;
    int width, height;
    std::vector<int> samples;  // row after row, when accepted
};

TEST(Pnm, ReaderCases)
{
    // The line after the size is dropped as the maximum whatever it holds, be it "9 9" or a
    // comment. Samples keep their low 8 bits: 300 - 256 = 44, and -1 becomes 255. The magic is not
    // what refuses the P5 file; its raw bytes fail later, as numbers.
    const PnmCase cases[] = {
        {"comments after the magic", "P2\n# a\n# b\n3 1\n255\n1 2 3\n", afm::ReadStatus::Ok, 3, 1, {1, 2, 3}},
        {"low 8 bits, maximum ignored", "P2\n2 2\n15\n256 300\n-1 255\n", afm::ReadStatus::Ok, 2, 2, {0, 44, 255, 255}},
        {"size and maximum on one line", "P2\n2 2 255\n9 9\n1 2\n3 4\n", afm::ReadStatus::Ok, 2, 2, {1, 2, 3, 4}},
        {"comment after the size line is the maximum", "P2\n2 1\n# max\n7\n8\n", afm::ReadStatus::Ok, 2, 1, {7, 8}},
        {"any white space between samples", "P2\n2 2\n255\n1\n\n2\t3\r\n  4", afm::ReadStatus::Ok, 2, 2, {1, 2, 3, 4}},
        {"width and height on two lines", "P2\n2\n2\n255\n1 2 3 4\n", afm::ReadStatus::BadSize, 0, 0, {}},
        {"too few samples", "P2\n3 3\n255\n1 2 3 4 5 6 7 8\n", afm::ReadStatus::PnmTooFewSamples, 0, 0, {}},
        {"text that is not a number", "P2\n2 2\n255\n1 2 x 4\n", afm::ReadStatus::PnmNotANumber, 0, 0, {}},
        {"raw samples parsed as text", "P5\n2 2\n255\n\x01\x02\x03\x04", afm::ReadStatus::PnmNotANumber, 0, 0, {}},
        {"end of file inside the comments", "P2\n# only\n# comments", afm::ReadStatus::PnmNoSize, 0, 0, {}},
        {"no size line", "P2\nhello\n255\n1 2\n", afm::ReadStatus::PnmNoSize, 0, 0, {}},
        {"empty file", "", afm::ReadStatus::PnmNoSize, 0, 0, {}},
        {"negative size", "P2\n-4 2\n255\n1 2\n", afm::ReadStatus::BadSize, 0, 0, {}},
        {"huge size", "P2\n2000000000 2000000000\n255\n1 2\n", afm::ReadStatus::PnmTooFewSamples, 0, 0, {}},
        {"no maximum line", "P2\n1 1\n", afm::ReadStatus::PnmNoSize, 0, 0, {}},
    };
    ScratchDir dir;
    for (const PnmCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file("case.pnm"), c.text);
        ImageGray picture(dir.file("case.pnm").c_str());
        EXPECT_EQ(picture.status(), c.expected) << afm::readStatusText(picture.status());
        // These stop the whole test on a mismatch, because the loop below indexes rows by the
        // expected size.
        ASSERT_EQ(picture.getWidth(), c.width);
        ASSERT_EQ(picture.getHeight(), c.height);
        EXPECT_EQ(picture.hasRows(), c.expected == afm::ReadStatus::Ok);
        // With width 2, sample 3 is row 1, column 1. Refused cases have no samples, so the
        // division by a width of 0 is never reached.
        for (int k = 0; k < static_cast<int>(c.samples.size()); ++k)
            EXPECT_EQ(picture.getRow(k / c.width)[k % c.width], c.samples[k]) << "sample " << k;
    }
}

TEST(Pnm, UnreadableAndUnwritablePaths)
{
    ScratchDir dir;
    mkdir(dir.file("folder").c_str(), 0755);
    ImageGray missing(dir.file("missing.pnm").c_str());
    EXPECT_EQ(missing.status(), afm::ReadStatus::CannotOpen);
    EXPECT_FALSE(missing.hasRows());
    ImageGray folder(dir.file("folder").c_str());
    EXPECT_EQ(folder.status(), afm::ReadStatus::NotAFile);

    ImageGray picture(1, 1);
    picture.getRow(0)[0] = 1;
    EXPECT_FALSE(picture.write(dir.file("folder").c_str()));
    EXPECT_FALSE(picture.write(dir.file("no/such.pnm").c_str()));
    struct stat info;
    // A refused write must also leave the existing folder in place.
    EXPECT_EQ(stat(dir.file("folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

}  // namespace

// A size whose product does not fit in 32 bits (2^32 here, which int would
// wrap to 0) with no rows behind it: refused, nothing written.
TEST(PnmWriter, PictureWithoutRowsIsRefusedWhateverItsSize)
{
    ScratchDir dir;
    for (const auto& size : {std::make_pair(65536, -65536), std::make_pair(-65536, 65536)}) {
        ImageGray picture(size.first, size.second);
        // Confirms the precondition: a negative side, here the height first and then the width,
        // leaves the picture without rows.
        ASSERT_FALSE(picture.hasRows());
        const std::string target = dir.file("none.pnm");
        EXPECT_FALSE(picture.write(target.c_str())) << size.first << " x " << size.second;
        // Both rounds share one name, so a file left by the first would also fail the second.
        EXPECT_EQ(access(target.c_str(), F_OK), -1);
    }
}
