// The table of damaged AFM files against the header scanning shared by both
// programs and Ostrel's reader: each accepted with the size in the table,
// or refused with its reason, and never anything in between.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "afm/AfmLayout.h"
#include "DamagedFiles.h"
#include "ostrel/images/ImageAFM.h"

using namespace afm;
using namespace ostrel;

namespace {

// Puts the damaged file of the current row into a scratch folder before each test and keeps its
// bytes for comparison with what the readers return.
class HostileAfm : public ::testing::TestWithParam<DamagedAfm> {
protected:
    void SetUp() override
    {
        path = scratch.file("damaged.000");
        placeDamagedFile(path, GetParam().kind, GetParam().bytes);
        // Reading a pipe without a writer would hang, and a directory or a missing file has no
        // content, so bytes stays empty for those kinds.
        if (GetParam().kind == PathKind::RegularFile)
            bytes = readBytes(path);
    }

    // Compares the reasons as text, so a failure prints words instead of numbers; the std::string
    // makes it a comparison of characters. The checks do not stop the test, so status, width and
    // height are all reported.
    void expectOutcome(const Outcome& got, const Outcome& expected)
    {
        EXPECT_EQ(afm::readStatusText(got.status), std::string(afm::readStatusText(expected.status))) << GetParam().description;
        EXPECT_EQ(got.width, expected.width) << GetParam().description;
        EXPECT_EQ(got.height, expected.height) << GetParam().description;
    }

    // Sample n counted from dataOffset, low byte first, put together from single bytes so that
    // neither alignment nor the host's byte order matters. The bytes FE FF give 0xFFFE, which is
    // -2. The caller must make sure that both bytes lie inside the file.
    short fileSample(int dataOffset, long long n) const
    {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + dataOffset + 2 * n;
        return static_cast<short>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
    }

    ScratchDir scratch;
    std::string path;
    std::string bytes;
};

TEST_P(HostileAfm, HeaderScanGivesTheTableOutcome)
{
    const AfmInput judged = judgeAfm(afm::InputFile::open(path.c_str()));
    const afm::ReadStatus status = judged.status;
    const AfmLayout& layout = judged.layout;
    const bool ok = status == afm::ReadStatus::Ok;
    // A refused row has the size 0 x 0 in the table, so whatever the layout holds after a refusal
    // is left out of the comparison.
    expectOutcome({status, ok ? layout.width : 0, ok ? layout.height : 0}, GetParam().headerScan);
}

TEST_P(HostileAfm, OstrelReaderGivesTheTableOutcomeAndHoldsTheFile)
{
    ImageAFM image(path.c_str());
    expectOutcome({image.status(), image.getWidth(), image.getHeight()}, GetParam().ostrel);
    if (IsSkipped())
        return;
    if (image.status() != afm::ReadStatus::Ok) {
        EXPECT_FALSE(image.hasRows());
        EXPECT_EQ(image.getHeader(), nullptr);
        return;
    }
    // Accepted: the header block is the file's first D bytes, the samples the next 2 X Y.
    const int d = image.getDataOffset();
    // Has to stop the test on failure, since the comparisons below would read past the end of
    // bytes. The 2ull makes the product 64 bits wide.
    ASSERT_LE(static_cast<std::size_t>(d) + 2ull * image.getWidth() * image.getHeight(), bytes.size());
    EXPECT_EQ(std::memcmp(image.getHeader(), bytes.data(), static_cast<std::size_t>(d)), 0);
    const int lastRow = image.getHeight() - 1, lastColumn = image.getWidth() - 1;
    EXPECT_EQ(image.getRow(0)[0], fileSample(d, 0));
    // The last sample shows a wrong row length that the first cannot. For 16 x 8 it is number 7 *
    // 16 + 15 = 127, the last two of the 256 bytes.
    EXPECT_EQ(image.getRow(lastRow)[lastColumn], fileSample(d, static_cast<long long>(lastRow) * image.getWidth() + lastColumn));
}

// The same bytes from memory: the header judging and Ostrel's reader give
// what they give for the file, and an accepted image writes the bytes back.
TEST_P(HostileAfm, BytesInMemoryGiveTheTableOutcome)
{
    if (GetParam().kind != PathKind::RegularFile) {
        GTEST_SKIP() << "only a regular file has bytes";
    }
    const AfmInput judged = judgeAfm(afm::InputFile::fromBytes(bytes.data(), bytes.size()));
    const bool ok = judged.status == afm::ReadStatus::Ok;
    expectOutcome({judged.status, ok ? judged.layout.width : 0, ok ? judged.layout.height : 0}, GetParam().headerScan);

    // The image gets an input judged afresh, not the const one compared above.
    AfmInput input = judgeAfm(afm::InputFile::fromBytes(bytes.data(), bytes.size()));
    ImageAFM image("in memory", input);
    expectOutcome({image.status(), image.getWidth(), image.getHeight()}, GetParam().ostrel);
    if (image.status() == afm::ReadStatus::Ok) {
        // Compares the whole file, so a second channel behind the first image has to come back
        // too.
        EXPECT_EQ(image.fileBytes(), bytes) << GetParam().description;
    }
}

// A cleaned image of every accepted file is saved so that it reads back, or
// refused with the reason when the file's key lines lie among the bytes its
// samples overwrite; then nothing is written.
class HostileAfmAccepted : public HostileAfm {};

TEST_P(HostileAfmAccepted, CleanedImageSavesSoThatItReadsBack)
{
    ImageAFM image(path.c_str());
    ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
    // Gives every sample a new value, so stale samples in the saved file would show. The values
    // run from -1 to -23 for 16 x 8 and to -1025 for 1024 x 2, well within a short.
    for (int i = 0; i < image.getHeight(); ++i)
        for (int j = 0; j < image.getWidth(); ++j)
            image.getRow(i)[j] = static_cast<short>(-1 - i - j);
    const std::string saved = scratch.file("saved.000");
    const afm::WriteResult written = image.write(saved.c_str());
    if (GetParam().cleanedSaveRefused) {
        ASSERT_FALSE(written) << GetParam().description;
        EXPECT_NE(written.reason().find("lie among the samples"), std::string::npos) << written.reason();
        EXPECT_FALSE(std::filesystem::exists(saved));
        // The one entry allowed is damaged.000, placed by SetUp.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1) << "a temporary was left";
        EXPECT_TRUE(image.fileBytes().empty());
        return;
    }
    ASSERT_TRUE(written) << written.reason();
    ImageAFM again(saved.c_str());
    ASSERT_EQ(again.status(), afm::ReadStatus::Ok);
    ASSERT_EQ(again.getWidth(), image.getWidth());
    ASSERT_EQ(again.getHeight(), image.getHeight());
    EXPECT_EQ(again.getDataOffset(), image.getDataOffset());
    for (int i = 0; i < image.getHeight(); ++i)
        ASSERT_EQ(std::memcmp(again.getRow(i), image.getRow(i), 2 * static_cast<std::size_t>(image.getWidth())), 0);
    // Saving to disk and writing to memory must agree byte for byte, header included.
    EXPECT_EQ(readBytes(saved), image.fileBytes());
}

// The rows Ostrel's reader refuses, or accepts.
std::vector<DamagedAfm> rowsOstrel(bool refuses)
{
    std::vector<DamagedAfm> rows;
    // True picks the refused rows and false the accepted ones, so the two calls below split the
    // table with no row in both.
    for (const DamagedAfm& row : damagedAfmFiles())
        if ((row.ostrel.status != afm::ReadStatus::Ok) == refuses)
            rows.push_back(row);
    return rows;
}

// A fixture of its own lets these tests run on the refused rows alone while sharing SetUp.
class HostileAfmRefused : public HostileAfm {};

TEST_P(HostileAfmRefused, OstrelRefusalLeavesALoadedImageAsItWas)
{
    const std::string sound = scratch.file("sound.000");
    // Relies on the first row of the table being the sound 16 x 8 scan.
    placeDamagedFile(sound, PathKind::RegularFile, damagedAfmFiles().front().bytes);
    ImageAFM image(sound.c_str());
    ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
    const short corner = image.getRow(0)[0];
    image.load(path.c_str());
    // The image still has its old size here, so zeros are passed to match the table, and the check
    // is in effect on the status.
    expectOutcome({image.status(), 0, 0}, GetParam().ostrel);
    if (IsSkipped())
        return;
    // Size, rows and offset must all be those of the sound file; a load that stored values before
    // judging the new file would fail here.
    EXPECT_EQ(image.getWidth(), 16);
    EXPECT_EQ(image.getHeight(), 8);
    ASSERT_TRUE(image.hasRows());
    EXPECT_EQ(image.getRow(0)[0], corner);
    EXPECT_EQ(image.getDataOffset(), TABLE_DATA_OFFSET);
}

// The row's name becomes the end of the test name, so a single damaged file can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Table, HostileAfm, ::testing::ValuesIn(damagedAfmFiles()),
                         [](const ::testing::TestParamInfo<DamagedAfm>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Table, HostileAfmRefused, ::testing::ValuesIn(rowsOstrel(true)),
                         [](const ::testing::TestParamInfo<DamagedAfm>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Table, HostileAfmAccepted, ::testing::ValuesIn(rowsOstrel(false)),
                         [](const ::testing::TestParamInfo<DamagedAfm>& info) { return std::string(info.param.name); });

}  // namespace
