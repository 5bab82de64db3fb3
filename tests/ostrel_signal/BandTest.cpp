#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/signal/Signal1D.h"

using namespace ostrel;

namespace {

// n samples 1 + i(2), so that any zeroed one shows.
Signal1D filled(unsigned n)
{
    Signal1D s(n);
    for (unsigned i = 0; i < n; ++i)
        s[i] = Complex(1.0 + i, 2.0);
    return s;
}

std::set<unsigned> zeroedBins(const Signal1D& s)
{
    std::set<unsigned> zeroed;
    for (unsigned i = 0; i < s.getCount(); ++i)
        if (s[i].re == 0.0 && s[i].im == 0.0)
            zeroed.insert(i);
    return zeroed;
}

std::set<unsigned> range(unsigned first, unsigned last)
{
    std::set<unsigned> r;
    for (unsigned i = first; i <= last; ++i)
        r.insert(i);
    return r;
}

// A spectrum whose real parts are given bin by bin.
Signal1D spectrum(const std::vector<double>& re)
{
    Signal1D s(static_cast<unsigned>(re.size()));
    for (unsigned i = 0; i < re.size(); ++i)
        s[i] = Complex(re[i], 100.0);  // imaginary parts play no part
    return s;
}

}  // namespace

TEST(Band, CutsZeroMirroredBands)
{
    struct Case {
        bool low;
        int width;
        std::set<unsigned> zeroed;
    };
    const std::set<unsigned> all = range(0, 15);
    const Case cases[] = {
        {true, 0, {0}},
        {true, 1, {0}},
        {true, 7, {0, 1, 2, 3, 13, 14, 15}},
        {true, 40, all},  // the first range stops at bin 15, the second start wraps
        {true, -3, all},  // half -1 is 2^32 - 1 unsigned
        {true, -1, {0}},  // half 0
        {false, 0, {8}},
        {false, 5, range(6, 10)},
        {false, 16, all},
        {false, 17, all},
        {false, 18, {}},  // half 9 > N/2: the start wraps past the end
        {false, 40, {}},
        {false, -3, {}},
    };
    for (const Case& c : cases) {
        Signal1D s = filled(16);
        if (c.low)
            s.cutLow(c.width);
        else
            s.cutHigh(c.width);
        EXPECT_EQ(zeroedBins(s), c.zeroed) << (c.low ? "cutLow(" : "cutHigh(") << c.width << ")";
    }
}

TEST(Band, ZeroRangeIsInclusiveAndStopsAtTheEnd)
{
    struct Case {
        unsigned first, last;
        std::set<unsigned> zeroed;
    };
    const Case cases[] = {
        {5, 3, {}},
        {3, 3, {3}},
        {0, 15, range(0, 15)},
        {14, 4000000000u, {14, 15}},
        {16, 20, {}},
        {4294967295u, 4294967295u, {}},
    };
    for (const Case& c : cases) {
        Signal1D s = filled(16);
        s.zeroRange(c.first, c.last);
        EXPECT_EQ(zeroedBins(s), c.zeroed) << c.first << ".." << c.last;
    }
}

// N = 16: reference window bins 6..9 (mean of their real parts).
TEST(Band, DetectionStopsAtTheCentralLevel)
{
    std::vector<double> re(16, 50.0);
    re[6] = 1.0;
    re[7] = 3.0;
    re[8] = -2.0;
    re[9] = 2.0;  // mean 1, threshold 1 + tolerance
    struct Case {
        const char* what;
        std::vector<double> bins;  // (bin, real part) pairs set on top of re
        unsigned limit;
        float tolerance;
        unsigned expected;
    };
    const Case cases[] = {
        {"bin 1 already at the level", {1, 1.0}, 10, 0.0f, 1},
        {"negative real part counts by its square", {1, 40.0, 2, 30.0, 3, -1.2}, 10, 0.5f, 3},
        {"tolerance widens the level", {4, 1.9}, 10, 2.7f, 4},
        {"just above the widened level", {4, 1.9}, 10, 2.6f, 6},
        {"limit reached first", {}, 4, 0.0f, 4},
        {"limit 0 gives 1", {}, 0, 0.0f, 1},
        {"limit beyond the signal ends at the window", {}, 1000, 0.0f, 6},
    };
    for (const Case& c : cases) {
        std::vector<double> bins = re;
        for (std::size_t i = 0; i + 1 < c.bins.size(); i += 2)
            bins[static_cast<unsigned>(c.bins[i])] = c.bins[i + 1];
        Signal1D s = spectrum(bins);
        EXPECT_EQ(s.detectNoiseBand(c.limit, c.tolerance), c.expected) << c.what;
    }
}

TEST(Band, DetectionRunsToTheEndWhenNothingFalls)
{
    Signal1D s = spectrum(std::vector<double>(32, 7.0));  // every bin equals the mean: falls at once
    EXPECT_EQ(s.detectNoiseBand(20, 0.0f), 1u);
    std::vector<double> alternating(32);
    for (unsigned i = 0; i < 32; ++i)
        alternating[i] = i % 2 ? 10.0 : -10.0;
    Signal1D far = spectrum(alternating);  // central mean 0: every square stays above it
    EXPECT_EQ(far.detectNoiseBand(1000, 0.0f), 32u);
    EXPECT_EQ(far.detectNoiseBand(9, 0.0f), 9u);
}

// Below 4 bins the divisor N/4 is 0: the mean is NaN and no bin passes.
TEST(Band, DetectionOnTinySignals)
{
    struct Case {
        unsigned n, limit, expected;
    };
    const Case cases[] = {{2, 100, 2}, {3, 100, 3}, {3, 2, 2}, {1, 100, 1}, {0, 100, 1}};
    for (const Case& c : cases) {
        Signal1D s = spectrum(std::vector<double>(c.n, 0.0));
        EXPECT_EQ(s.detectNoiseBand(c.limit, 1.0f), c.expected) << "N=" << c.n << " limit " << c.limit;
    }
}

// The Auto chain on a spectrum with LO = 7: bins 0..3 and the top 3 go, and
// HI is N - 7.
TEST(Band, AutoCutOfADetectedBand)
{
    std::vector<double> re(64, 0.0);
    for (unsigned i = 0; i < 7; ++i)
        re[i] = re[64 - 1 - i] = 1000.0 - i;
    Signal1D s = spectrum(re);
    const unsigned lo = s.detectNoiseBand(64, 0.25f);
    ASSERT_EQ(lo, 7u);
    EXPECT_EQ(s.getCount() - lo, 57u);
    s.cutLow(static_cast<int>(lo));
    std::set<unsigned> expected = {0, 1, 2, 3, 61, 62, 63};
    std::set<unsigned> zeroed;
    for (unsigned i = 0; i < 64; ++i)
        if (s[i].re == 0.0 && s[i].im == 0.0)
            zeroed.insert(i);
    EXPECT_EQ(zeroed, expected);
}
