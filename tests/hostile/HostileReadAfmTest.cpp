// The table of damaged AFM files against the one AFM reader both programs
// are built from: the outcome the table gives both programs' readers, the
// same from a file and from memory; an accepted file read whole (header
// block, heights, further images: every byte of it in its place), a refused
// one with no storage held.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "afm/AfmRead.h"
#include "DamagedFiles.h"

namespace {

class HostileReadAfm : public ::testing::TestWithParam<DamagedAfm> {};

void expectTableOutcome(const afm::AfmRead& read, const std::string& bytes, bool inMemory)
{
    const DamagedAfm& row = HostileReadAfm::GetParam();
    SCOPED_TRACE(inMemory ? "from memory" : "from the file");
    // Both programs' readers are given the same outcome by the table.
    ASSERT_EQ(row.ostrel.status, row.vanmoro.status);
    EXPECT_EQ(readStatusText(read.status), std::string(readStatusText(row.ostrel.status))) << row.description;
    if (read.status != afm::ReadStatus::Ok) {
        EXPECT_EQ(read.failedPart, afm::AfmPart::Layout);
        EXPECT_TRUE(read.scan.header.empty() && read.scan.heights.empty() && read.scan.trailer.empty());
        return;
    }
    const afm::AfmScan& scan = read.scan;
    EXPECT_EQ(scan.width(), row.ostrel.width);
    EXPECT_EQ(scan.height(), row.ostrel.height);
    const std::size_t d = scan.header.size(), n = scan.heights.size();
    ASSERT_EQ(d, static_cast<std::size_t>(scan.layout.dataOffset));
    ASSERT_EQ(n, static_cast<std::size_t>(scan.width()) * scan.height());
    ASSERT_EQ(d + 2 * n + scan.trailer.size(), bytes.size());
    EXPECT_TRUE(d == 0 || std::memcmp(scan.header.data(), bytes.data(), d) == 0);
    bool same = true;
    for (std::size_t k = 0; k < n; ++k) {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + d + 2 * k;
        same = same && scan.heights[k] == static_cast<std::int16_t>(at[0] | (at[1] << 8));
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(scan.trailer.empty() || std::memcmp(scan.trailer.data(), bytes.data() + d + 2 * n, scan.trailer.size()) == 0);
}

TEST_P(HostileReadAfm, GivesBothProgramsOutcomeFromTheFileAndFromMemory)
{
    ScratchDir scratch;
    const std::string path = scratch.file("damaged.000");
    placeDamagedFile(path, GetParam().kind, GetParam().bytes);
    const std::string bytes = GetParam().kind == PathKind::RegularFile ? readBytes(path) : std::string();
    afm::InputFile file = afm::InputFile::open(path.c_str());
    expectTableOutcome(afm::readAfm(file), bytes, false);
    if (GetParam().kind == PathKind::RegularFile) {
        afm::InputFile memory = afm::InputFile::fromBytes(bytes.data(), bytes.size());
        expectTableOutcome(afm::readAfm(memory), bytes, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileReadAfm, ::testing::ValuesIn(damagedAfmFiles()),
                         [](const ::testing::TestParamInfo<DamagedAfm>& info) { return std::string(info.param.name); });

}  // namespace
