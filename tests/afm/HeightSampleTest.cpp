// The two conversions of a value to a saved height, each named for what it
// does with a fraction: Ostrel's truncates, Vanmoro's rounds.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "afm/HeightSample.h"

namespace {

TEST(HeightSample, TruncatedAndRoundedDisagreeOnFractionsAndHoldTheEnds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int truncated, rounded;
        unsigned truncatedHeld, roundedHeld;
    } cases[] = {
        {1.9, 1, 2, 0, 0},
        {-1.9, -1, -2, 0, 0},
        {1.5, 1, 2, 0, 0},
        {-1.5, -1, -2, 0, 0},
        {1.4999999999999998, 1, 1, 0, 0},
        {-0.5, 0, -1, 0, 0},
        {0.49, 0, 0, 0, 0},
        {32767.4, 32767, 32767, 0, 0},
        {32767.5, 32767, 32767, 0, 1},  // rounds to 32768: held
        {32767.9, 32767, 32767, 0, 1},
        {32768.0, 32767, 32767, 1, 1},
        {-32768.4, -32768, -32768, 0, 0},
        {-32768.5, -32768, -32768, 0, 1},  // rounds to -32769: held
        {-32769.0, -32768, -32768, 1, 1},
        {1e300, 32767, 32767, 1, 1},
        {inf, 32767, 32767, 1, 1},
        {-inf, -32768, -32768, 1, 1},
        {std::nan(""), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        unsigned truncatedHeld = 0, roundedHeld = 0;
        EXPECT_EQ(afm::truncatedHeight(c.value, &truncatedHeld), c.truncated);
        EXPECT_EQ(afm::roundedHeight(c.value, &roundedHeld), c.rounded);
        EXPECT_EQ(truncatedHeld, c.truncatedHeld);
        EXPECT_EQ(roundedHeld, c.roundedHeld);
        EXPECT_EQ(afm::truncatedHeight(c.value), c.truncated);
        EXPECT_EQ(afm::roundedHeight(c.value), c.rounded);
    }
}

// Over the whole range and past its ends, in quarter steps and at the
// neighbours of each half: std::trunc and std::round, then held.
TEST(HeightSample, EachIsItsLibraryFunctionThenHeld)
{
    const auto held = [](double whole) {
        return static_cast<int>(whole > 32767.0 ? 32767.0 : whole < -32768.0 ? -32768.0 : whole);
    };
    for (double base = -33000.0; base <= 33000.0; base += 0.25) {
        for (const double value : {base, std::nextafter(base, -1e9), std::nextafter(base, 1e9)}) {
            ASSERT_EQ(afm::truncatedHeight(value), held(std::trunc(value))) << value;
            ASSERT_EQ(afm::roundedHeight(value), held(std::round(value))) << value;
        }
    }
}

}  // namespace
