#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vanmoro/signal/FilterOptions.h"
#include "vanmoro/signal/Signal1D.h"
#include "TestSignals.h"

using namespace vanmoro;

namespace {

// A signal of n ones (real and imaginary), so that zeroed bins show.
Signal1D ones(unsigned n)
{
    Signal1D s(n);
    for (unsigned i = 0; i < n; ++i)
        s.setSample(i, ComplexF(1.0f, 1.0f));
    return s;
}

// The zeroed bins as a string of '0' and '1', bin 0 first.
std::string zeroed(const Signal1D& s)
{
    std::string marks;
    for (unsigned i = 0; i < s.getCount(); ++i) {
        const ComplexF c = s.getSample(i);
        marks += (c.re == 0.0f && c.im == 0.0f) ? '0' : '1';
    }
    return marks;
}

// A loaded width x height image of ones.
Signal1D onesImage(unsigned width, unsigned height)
{
    Signal1D s;
    makeImage(s, width, height, std::vector<float>(width * height, 1.0f));
    for (unsigned i = 0; i < s.getCount(); ++i)
        s.setSample(i, ComplexF(1.0f, 1.0f));
    return s;
}

}  // namespace

TEST(VanmoroSignalCuts, BandsOnSixteenBins)
{
    const struct {
        const char* cut;
        int width;
        const char* expected;
    } cases[] = {
        {"low", 7, "0000111111110000"},
        {"low", 0, "0111111111111110"},
        {"low", 1, "0111111111111110"},
        {"low", 2, "0011111111111100"},
        {"low", 40, "0000000000000000"},
        {"low", -5, "0000000000000000"},
        {"high", 5, "1111110000011111"},
        {"high", 0, "1111111101111111"},
        {"high", 16, "0000000000000000"},
        {"high", 40, "1111111111111111"},
        {"high", -7, "1111111111111111"},
    };
    for (const auto& c : cases) {
        Signal1D s = ones(16);
        if (std::string(c.cut) == "low")
            s.cutLow(c.width);
        else
            s.cutHigh(c.width);
        EXPECT_EQ(zeroed(s), c.expected) << c.cut << " " << c.width;
    }
}

TEST(VanmoroSignalCuts, ZeroRangeIsInclusiveAndStopsAtTheLastSample)
{
    const struct {
        unsigned first, last;
        const char* expected;
    } cases[] = {{5, 3, "11111111"}, {2, 4, "11000111"}, {6, 100, "11111100"}, {9, 12, "11111111"}, {0, 0xFFFFFFFFu, "00000000"}, {7, 7, "11111110"}};
    for (const auto& c : cases) {
        Signal1D s = ones(8);
        s.zeroRange(c.first, c.last);
        EXPECT_EQ(zeroed(s), c.expected) << c.first << ".." << c.last;
    }
}

TEST(VanmoroSignalCuts, CutsOnASignalWithoutSamplesDoNothing)
{
    Signal1D none(0);
    none.cutLow(8);
    none.cutHigh(8);
    none.zeroRange(0, 10);
    none.cutNoiseBand(FilterOptions());
    none.filterSpectrum(FilterOptions());
    EXPECT_EQ(none.getCount(), 0u);
}

// The specific cuts are filterWidth/128 of the image width; with both flags
// set only the low cut is made.
TEST(VanmoroSignalFilterSpectrum, SpecificCutsAndTheirPrecedence)
{
    const struct {
        unsigned char lowCut, highCut;
        unsigned filterWidth;
        unsigned firstKept, lastKept;  // bins outside firstKept..lastKept are zeroed
        unsigned highFrom, highTo;     // and the band highFrom..highTo; highFrom > highTo: none
    } cases[] = {
        {1, 1, 64, 65, 65536 - 66, 1, 0},
        {1, 0, 64, 65, 65536 - 66, 1, 0},
        {0, 1, 64, 0, 65535, 32768 - 64, 32768 + 64},
        {0, 1, 3, 0, 65535, 32768 - 3, 32768 + 3},  // w = 3 * 256 >> 7 = 6
        {0, 0, 64, 0, 65535, 1, 0},
    };
    for (const auto& c : cases) {
        Signal1D s = onesImage(256, 256);
        FilterOptions options;
        options.autoMode = 0;
        options.lowCut = c.lowCut;
        options.highCut = c.highCut;
        options.filterWidth = c.filterWidth;
        s.filterSpectrum(options);
        const std::string marks = zeroed(s);
        for (unsigned i = 0; i < marks.size(); ++i) {
            const bool cut = i < c.firstKept || i > c.lastKept || (i >= c.highFrom && i <= c.highTo);
            ASSERT_EQ(marks[i], cut ? '0' : '1') << "low " << int(c.lowCut) << " high " << int(c.highCut) << " bin "
                                                 << i;
        }
    }
}

namespace {

// A spectrum of 64 bins (an image 16 wide, 4 high): central quarter 24..39
// with mean 1, strong low bins up to bin `edge` - 1 and their mirrors, and
// the rest at 0.5.
Signal1D spectrumWithEdge(unsigned edge)
{
    Signal1D s;
    makeImage(s, 16, 4, std::vector<float>(64, 0.5f));
    for (unsigned i = 24; i < 40; ++i)
        s.setSample(i, ComplexF(i % 2 ? 1.5f : 0.5f, 3.0f));
    for (unsigned i = 0; i < edge; ++i) {
        s.setSample(i, ComplexF(-20.0f, 0.0f));
        s.setSample(63 - i, ComplexF(20.0f, 0.0f));
    }
    return s;
}

}  // namespace

TEST(VanmoroSignalAutoCut, EdgeIsTheFirstBinWithinTheNoiseLevel)
{
    const struct {
        unsigned edge, limit;
        float tolerance;
        unsigned cutHalf;  // bins 0..cutHalf and their ends are zeroed
    } cases[] = {
        {6, 100, 0.0f, 3},    // edge 6: cutLow(6), half 3
        {6, 4, 0.0f, 2},      // the limit stops the scan at 4
        {6, 100, 500.0f, 0},  // a tolerance above every bin: edge 0, cutLow(0)
        {9, 100, 0.0f, 4},
    };
    for (const auto& c : cases) {
        Signal1D s = spectrumWithEdge(c.edge);
        s.autoCutLow(c.limit, c.tolerance);
        const std::string marks = zeroed(s);
        for (unsigned i = 0; i < 64; ++i) {
            const bool cut = i <= c.cutHalf || i >= 63 - c.cutHalf;
            ASSERT_EQ(marks[i], cut ? '0' : '1') << "edge " << c.edge << " bin " << i;
        }
    }
}

// With autoMode the limit is twice the width and the tolerance a fraction of
// the span; lowCut, highCut and filterWidth play no part.
TEST(VanmoroSignalAutoCut, AutomaticModeIgnoresTheSpecificSettings)
{
    FilterOptions plain;
    plain.tolerance = 0.0f;
    Signal1D expected = spectrumWithEdge(6);
    expected.autoCutLow(32, 0.0f);
    for (unsigned char low : {0, 1}) {
        for (unsigned char high : {0, 1}) {
            FilterOptions options = plain;
            options.lowCut = low;
            options.highCut = high;
            options.filterWidth = 1000;
            Signal1D s = spectrumWithEdge(6);
            s.filterSpectrum(options);
            EXPECT_EQ(zeroed(s), zeroed(expected)) << int(low) << int(high);
        }
    }
    // The span is 40: a tolerance of 20 makes 800, and bin 0 (400) already passes: edge 0.
    FilterOptions tolerant = plain;
    tolerant.tolerance = 20.0f;
    Signal1D s = spectrumWithEdge(6);
    s.filterSpectrum(tolerant);
    EXPECT_EQ(zeroed(s), "0" + std::string(62, '1') + "0");
}

TEST(VanmoroSignalNoiseBand, KeepsOnlyTheBinsBelowTheEdge)
{
    Signal1D s = spectrumWithEdge(6);
    s.cutNoiseBand(FilterOptions());
    EXPECT_EQ(zeroed(s), std::string(6, '1') + std::string(53, '0') + std::string(5, '1'));
    Signal1D limited = spectrumWithEdge(30);  // the scan stops at the width, 16
    limited.cutNoiseBand(FilterOptions());
    EXPECT_EQ(zeroed(limited), std::string(16, '1') + std::string(33, '0') + std::string(15, '1'));
}

TEST(VanmoroSignalNoiseBand, SpectrumOfAFlatImageIsZeroedWhole)
{
    Signal1D s;
    makeImage(s, 16, 16, std::vector<float>(256, 0.0f));
    s.fft();
    s.setSample(255, ComplexF(0.0f, 5.0f));
    s.cutNoiseBand(FilterOptions());
    EXPECT_EQ(zeroed(s), std::string(256, '0'));
}

TEST(VanmoroSignalThreshold, RowsAboveTheLevelBecomeTheMeanBelowIt)
{
    const struct {
        unsigned width, height;
        std::vector<float> before;
        float level;
        std::vector<float> after;
    } cases[] = {
        {2, 2, {1, 5, 2, 3}, 2.5f, {1, 1, 2, 2}},
        {3, 1, {4, 5, 6}, 3.0f, {0, 0, 0}},  // nothing below the level: the mean is 0
        {3, 1, {2, 3, 7}, 3.0f, {2, 3, 2}},  // equal to the level: neither counted nor replaced
        {4, 1, {1, 2, 9, 9}, 5.0f, {1, 2, 1.5f, 1.5f}},
        {2, 2, {-3, 10, 8, 1}, 5.0f, {-3, -3, 1, 1}},  // each row its own mean
    };
    for (const auto& c : cases) {
        Signal1D s;
        makeImage(s, c.width, c.height, c.before);
        for (unsigned i = 0; i < s.getCount(); ++i)
            s.setSample(i, ComplexF(c.before[i], 7.0f));
        s.threshold(c.level);
        for (unsigned i = 0; i < s.getCount(); ++i) {
            EXPECT_EQ(s.getSample(i).re, c.after[i]) << "level " << c.level << " sample " << i;
            EXPECT_EQ(s.getSample(i).im, 7.0f);
        }
    }
}

// Row i of a 512-wide image is samples i * 512 .. i * 512 + 511: each row
// here has its own values, so reading the wrong stretch shows.
TEST(VanmoroSignalThreshold, RowsAreReadAtTheirWidth)
{
    const unsigned width = 512, height = 256;
    std::vector<float> heights(width * height);
    for (unsigned i = 0; i < height; ++i)
        for (unsigned k = 0; k < width; ++k)
            heights[i * width + k] = k == 0 ? 1000.0f : static_cast<float>(i % 50);
    Signal1D s;
    makeImage(s, width, height, heights);
    s.threshold(100.0f);
    for (unsigned i = 0; i < height; ++i) {
        ASSERT_EQ(s.getSample(i * width).re, static_cast<float>(i % 50)) << i;
        ASSERT_EQ(s.getSample(i * width + 511).re, static_cast<float>(i % 50)) << i;
    }
}
