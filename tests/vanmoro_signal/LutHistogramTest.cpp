/*
 * Checks two classes on exact values: the colour table that turns heights into colours, and the
 * histogram that counts the samples of a signal by height. The histogram tests follow its order of
 * use: fill from a signal, turn the counts into running sums, derive a second, smoothed histogram
 * from those sums, then search it for a level. Counter b stands for height b - 32768, so the
 * expected indices are written as 32768 plus a height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vanmoro/signal/AFMHistogram.h"
#include "vanmoro/signal/Lut16.h"
#include "vanmoro/signal/Signal1D.h"
#include "TestSignals.h"

using namespace vanmoro;

TEST(VanmoroSignalLut, ScaleRunsFromBlackThroughRedAndYellowToWhite)
{
    const Lut16 lut;
    EXPECT_EQ(lut.getLow(), 0.0f);
    EXPECT_EQ(lut.getHigh(), 0.0f);
    // Red sits in the low byte, green in the next and blue above it, each rising over 256 entries.
    // Entry 300 is 44 steps into green, 44 * 256 + 255; entry 600 is 88 (0x58) steps into blue.
    const struct {
        unsigned entry;
        std::uint32_t color;
    } cases[] = {{0, 0x000000}, {1, 0x000001}, {255, 0x0000FF}, {256, 0x0000FF}, {300, 44 * 256 + 255}, {511, 0x00FFFF}, {512, 0x00FFFF}, {600, 0x58FFFF}, {767, 0xFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(lut.colorAt(c.entry), c.color) << c.entry;
}

TEST(VanmoroSignalLut, LookupTruncatesAndClampsTheIndex)
{
    Lut16 lut;
    // A span of 767 makes one unit of height one entry, so whole heights must hit their own index.
    lut.setRange(0.0f, 767.0f);
    for (unsigned v = 0; v < 768; ++v)
        ASSERT_EQ(lut.lookup(static_cast<float>(v)), lut.colorAt(v)) << v;
    // The index is the height's share of the span times 767, truncated: 0 in -100..100 gives 0.5 *
    // 767 = 383.5, so entry 383.
    const struct {
        float low, high, v;
        unsigned entry;
    } cases[] = {{0, 767, -5.0f, 0}, {0, 767, 1000.0f, 767}, {0, 767, 255.9f, 255}, {-100, 100, 0.0f, 383}, {-100, 100, -100.0f, 0}, {-100, 100, 100.0f, 767}, {10, 20, 15.0f, 383}};
    for (const auto& c : cases) {
        lut.setRange(c.low, c.high);
        EXPECT_EQ(lut.lookup(c.v), lut.colorAt(c.entry)) << c.low << ".." << c.high << " at " << c.v;
    }
}

// A flat image has no span to scale by: every height, and NaN, gets the first colour.
TEST(VanmoroSignalLut, FlatRangeAndNaNGiveTheFirstColour)
{
    Lut16 lut;
    lut.setRange(12.0f, 12.0f);
    for (float v : {12.0f, -1e6f, 1e6f, 0.0f})
        EXPECT_EQ(lut.lookup(v), lut.colorAt(0)) << v;
    // The range has a span again, so the result for NaN cannot come from the flat-range case.
    lut.setRange(0.0f, 1.0f);
    EXPECT_EQ(lut.lookup(std::numeric_limits<float>::quiet_NaN()), lut.colorAt(0));
}

namespace {

Signal1D signalOf(const std::vector<float>& reals)
{
    Signal1D s(static_cast<unsigned>(reals.size()));
    for (unsigned i = 0; i < reals.size(); ++i)
        s.setSample(i, ComplexF(reals[i], 0.0f));
    return s;
}

}  // namespace

TEST(VanmoroSignalHistogram, FillTruncatesTowardZeroAndClampsTheEnds)
{
    AFMHistogram h;
    // The shift by 32768 comes before the truncation: -0.7 becomes 32767.3 and lands in counter
    // 32767, not beside 0.0.
    h.fill(signalOf({0.0f, 0.7f, -0.7f, 40000.0f, -40000.0f, -32768.0f, 32767.0f, -32767.5f}));
    EXPECT_EQ(h.count(32768), 2.0f);  // 0.0 and 0.7
    EXPECT_EQ(h.count(32767), 1.0f);  // -0.7
    EXPECT_EQ(h.count(65535), 2.0f);  // 40000 and 32767
    EXPECT_EQ(h.count(0), 3.0f);      // -40000, -32768 and -32767.5 (0.5 truncated)
    // The sum over the counters shows that clamped samples are counted at the ends and not
    // dropped.
    float total = 0.0f;
    for (unsigned b = 0; b < AFMHistogram::BINS; ++b)
        total += h.count(b);
    EXPECT_EQ(total, 8.0f);
}

TEST(VanmoroSignalHistogram, FillStartsFromZeroEachTime)
{
    AFMHistogram h;
    h.fill(signalOf({5.0f, 5.0f}));
    h.fill(signalOf({5.0f}));
    EXPECT_EQ(h.count(32773), 1.0f);
}

TEST(VanmoroSignalHistogram, RunningSumsFromTheTopLeaveCounterZeroAlone)
{
    // From counter 1 up, each counter ends as the number of samples at its height or above: 1 at
    // 11, 2 at 10, 4 at 3. Counter 0 keeps its own 2.
    AFMHistogram h;
    h.fill(signalOf({-40000.0f, -40000.0f, 3.0f, 3.0f, 10.0f, 40000.0f}));
    h.accumulateFromTop();
    EXPECT_EQ(h.count(65535), 1.0f);
    EXPECT_EQ(h.count(32768 + 11), 1.0f);
    EXPECT_EQ(h.count(32768 + 10), 2.0f);
    EXPECT_EQ(h.count(32768 + 4), 2.0f);
    EXPECT_EQ(h.count(32768 + 3), 4.0f);
    EXPECT_EQ(h.count(1), 4.0f);  // every sample above counter 0
    EXPECT_EQ(h.count(0), 2.0f);
}

TEST(VanmoroSignalHistogram, DifferenceOfRunningSumsSmoothsOverTwoHeights)
{
    AFMHistogram sums, smooth;
    sums.fill(signalOf({-150.0f, -150.0f, -150.0f, -150.0f, -120.0f, -120.0f}));
    sums.accumulateFromTop();
    // Each inner result is half of sums[b - 1] - sums[b + 1]. At -150 the sums on either side are
    // 6 and 2, giving 2. The two end counters lack a neighbour and stay 0.
    smooth.differentiate(sums);
    const unsigned at150 = 32768 - 150, at120 = 32768 - 120;
    EXPECT_EQ(smooth.count(at150), 2.0f);      // mean of the counts at -151 (0) and -150 (4)
    EXPECT_EQ(smooth.count(at150 + 1), 2.0f);  // mean of counts at -150 and -149
    EXPECT_EQ(smooth.count(at150 + 2), 0.0f);
    EXPECT_EQ(smooth.count(at120 + 1), 1.0f);
    EXPECT_EQ(smooth.count(0), 0.0f);
    EXPECT_EQ(smooth.count(65535), 0.0f);
}

TEST(VanmoroSignalHistogram, LevelReachingFindsTheHighestHeightWithEnoughSamples)
{
    // Heights between -200 and -100: the smoothed count at -99 is half that at -100.
    std::vector<float> heights;
    for (int h = -200; h <= -100; ++h)
        for (int r = 0; r < 10; ++r)
            heights.push_back(static_cast<float>(h));
    AFMHistogram sums, smooth;
    sums.fill(signalOf(heights));
    sums.accumulateFromTop();
    smooth.differentiate(sums);
    // Smoothed counts are 5 at -99, from (10 + 0) / 2, and 10 at -100, so raising the threshold
    // from 5 to 6 moves the answer down one height.
    EXPECT_EQ(smooth.levelReaching(5.0f), -99.0f);
    EXPECT_EQ(smooth.levelReaching(6.0f), -100.0f);
    EXPECT_EQ(smooth.levelReaching(0.0f), 32766.0f);  // counter 65534 always holds at least 0
}

TEST(VanmoroSignalHistogram, LevelReachingNothingGivesTheLowestHeight)
{
    AFMHistogram h;
    h.fill(signalOf({1.0f, 2.0f}));
    // No counter reaches 3, and the result is the height of counter 0. With threshold 1 both
    // heights qualify and the higher one wins.
    EXPECT_EQ(h.levelReaching(3.0f), -32768.0f);
    EXPECT_EQ(h.levelReaching(1.0f), 2.0f);
}
