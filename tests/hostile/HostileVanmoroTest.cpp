// The table of damaged AFM files against Vanmoro's reader.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "DamagedFiles.h"
#include "vanmoro/signal/Signal1D.h"

using namespace vanmoro;

namespace {

// Each row of damagedAfmFiles() goes through load() by path and, for regular files, through
// judgeAfm() and load() on the same bytes in memory.
class HostileVanmoro : public ::testing::TestWithParam<DamagedAfm> {};

TEST_P(HostileVanmoro, ReaderGivesTheTableOutcomeAndHoldsTheFile)
{
    ScratchDir scratch;
    const std::string path = scratch.file("damaged.000");
    placeDamagedFile(path, GetParam().kind, GetParam().bytes);
    Signal1D signal;
    signal.load(path.c_str());
    const Outcome& expected = GetParam().vanmoro;
    EXPECT_EQ(afm::readStatusText(signal.loadStatus()), std::string(afm::readStatusText(expected.status))) << GetParam().description;
    EXPECT_EQ(signal.getWidth(), static_cast<unsigned>(expected.width));
    EXPECT_EQ(signal.getHeight(), static_cast<unsigned>(expected.height));
    // A refused file must leave a fresh signal empty. The return also matters below, where a count
    // of 0 would make getCount() - 1 wrap around.
    if (expected.status != afm::ReadStatus::Ok) {
        EXPECT_FALSE(signal.isLoaded());
        EXPECT_EQ(signal.getCount(), 0u);
        return;
    }
    const std::string bytes = readBytes(path);
    const unsigned d = signal.getHeaderLength();
    ASSERT_EQ(signal.getCount(), signal.getWidth() * signal.getHeight());
    // Less or equal, as bytes may follow the samples. The 2ull keeps the sum from wrapping in 32
    // bits, and the assertion keeps the read of the last sample inside bytes.
    ASSERT_LE(d + 2ull * signal.getCount(), bytes.size());
    EXPECT_TRUE(d == 0 || std::memcmp(signal.getHeader(), bytes.data(), d) == 0);
    // The last sample stands for the rest, since a wrong offset or a short read shows there. With
    // d = 40960 and 16 x 8 samples, last is 127 and its bytes start at 40960 + 254 = 41214.
    const unsigned last = signal.getCount() - 1;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + d + 2ull * last;
    // Samples are stored low byte first and signed: FE FF gives 65534, which becomes -2 as
    // int16_t. A float holds every 16-bit value exactly, so plain equality is enough.
    EXPECT_EQ(signal.getSample(last).re, static_cast<float>(static_cast<std::int16_t>(at[0] | (at[1] << 8))));
}

TEST_P(HostileVanmoro, BytesInMemoryGiveTheTableOutcome)
{
    if (GetParam().kind != PathKind::RegularFile) {
        GTEST_SKIP() << "only a regular file has bytes";
    }
    const std::string bytes = GetParam().bytes();
    // Judging comes apart from loading here, and a refused input is still handed to load(), which
    // must report that same status.
    afm::AfmInput input = afm::judgeAfm(afm::InputFile::fromBytes(bytes.data(), bytes.size()));
    Signal1D signal;
    signal.load(input);
    const Outcome& expected = GetParam().vanmoro;
    EXPECT_EQ(afm::readStatusText(signal.loadStatus()), std::string(afm::readStatusText(expected.status))) << GetParam().description;
    EXPECT_EQ(signal.getWidth(), static_cast<unsigned>(expected.width));
    EXPECT_EQ(signal.getHeight(), static_cast<unsigned>(expected.height));
    if (expected.status == afm::ReadStatus::Ok) {
        // With no header the comparison is skipped, so memcmp never gets a pointer to nothing.
        EXPECT_TRUE(signal.getHeaderLength() == 0 ||
                    std::memcmp(signal.getHeader(), bytes.data(), signal.getHeaderLength()) == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileVanmoro, ::testing::ValuesIn(damagedAfmFiles()),
                         [](const ::testing::TestParamInfo<DamagedAfm>& info) { return std::string(info.param.name); });

}  // namespace
