// The table of damaged PNM pictures against Ostrel's reader.
#include <gtest/gtest.h>

#include "DamagedFiles.h"
#include "ostrel/images/ImageGray.h"

using namespace ostrel;

namespace {

// Both tests below run once for every row of damagedPnmFiles(), so a new row is checked from disk
// and from memory without further code.
class HostilePnm : public ::testing::TestWithParam<DamagedPnm> {};

TEST_P(HostilePnm, ReaderGivesTheTableOutcome)
{
    ScratchDir scratch;
    const std::string path = scratch.file("damaged.pnm");
    placeDamagedFile(path, GetParam().kind, GetParam().bytes);
    ImageGray picture(path.c_str());
    const Outcome& expected = GetParam().ostrel;
    // Wrapping one side in std::string compares the text itself, and a mismatch prints both
    // outcomes in words.
    EXPECT_EQ(afm::readStatusText(picture.status()), std::string(afm::readStatusText(expected.status))) << GetParam().description;
    EXPECT_EQ(picture.getWidth(), expected.width);
    EXPECT_EQ(picture.getHeight(), expected.height);
    // Rows must be there exactly when the table says Ok, so a refused picture that still holds
    // rows fails too.
    EXPECT_EQ(picture.hasRows(), expected.status == afm::ReadStatus::Ok);
}

TEST_P(HostilePnm, BytesInMemoryGiveTheTableOutcome)
{
    // Checked before bytes() is called, since the other kinds describe what stands at a path, not
    // content.
    if (GetParam().kind != PathKind::RegularFile) {
        GTEST_SKIP() << "only a regular file has bytes";
    }
    const std::string bytes = GetParam().bytes();
    afm::InputFile input = afm::InputFile::fromBytes(bytes.data(), bytes.size());
    ImageGray picture("in memory", ImageGray::parse(input));
    const Outcome& expected = GetParam().ostrel;
    EXPECT_EQ(afm::readStatusText(picture.status()), std::string(afm::readStatusText(expected.status))) << GetParam().description;
    EXPECT_EQ(picture.getWidth(), expected.width);
    EXPECT_EQ(picture.getHeight(), expected.height);
    EXPECT_EQ(picture.hasRows(), expected.status == afm::ReadStatus::Ok);
}

// The row's name becomes the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostilePnm, ::testing::ValuesIn(damagedPnmFiles()),
                         [](const ::testing::TestParamInfo<DamagedPnm>& info) { return std::string(info.param.name); });

TEST(HostilePnmSamples, OutOfRangeNumbersKeepTheirLowEightBits)
{
    ScratchDir scratch;
    const std::string path = scratch.file("range.pnm");
    placeDamagedFile(path, PathKind::RegularFile, [] { return std::string("P2\n2 2\n255\n-1 256 300 7\n"); });
    ImageGray picture(path.c_str());
    // Stops the test here on a refusal, because the lines below read rows that only an accepted
    // picture has.
    ASSERT_EQ(picture.status(), afm::ReadStatus::Ok);
    // Modulo 256, -1 gives 255, 256 gives 0 and 300 gives 300 - 256 = 44, while 7 is in range and
    // stays.
    EXPECT_EQ(picture.getRow(0)[0], 255);
    EXPECT_EQ(picture.getRow(0)[1], 0);
    EXPECT_EQ(picture.getRow(1)[0], 44);
    EXPECT_EQ(picture.getRow(1)[1], 7);
}

}  // namespace
