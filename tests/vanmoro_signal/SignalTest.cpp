/*
 * Checks the signal container apart from its file reader and transform: its state flags, copying,
 * the difference of real parts, the range of heights, sampling for the views and refused sizes.
 * Images are made in memory from lists of heights, mostly ramps whose values reveal their index.
 * Two flags run through the tests: a signal is non-empty once it has samples, but loaded only when
 * these form an image with width and height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vanmoro/signal/Signal1D.h"
#include "TestSignals.h"

using namespace vanmoro;

namespace {

// Sample i holds start + i, so an expected value can be worked out from its index alone.
std::vector<float> ramp(unsigned n, float start)
{
    std::vector<float> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = start + static_cast<float>(i);
    return v;
}

// Empty means all of this together: both flags, every size at 0 and null pointers for header and
// samples.
void expectEmpty(const Signal1D& s)
{
    EXPECT_EQ(s.isEmpty(), 1);
    EXPECT_EQ(s.isLoaded(), 0);
    EXPECT_EQ(s.getCount(), 0u);
    EXPECT_EQ(s.getWidth(), 0u);
    EXPECT_EQ(s.getHeight(), 0u);
    EXPECT_EQ(s.getHeaderLength(), 0u);
    EXPECT_EQ(s.getHeader(), nullptr);
    EXPECT_EQ(s.data(), nullptr);
}

}  // namespace

TEST(VanmoroSignalFlags, NewSignalIsEmptyAndNotLoaded)
{
    expectEmpty(Signal1D());
}

TEST(VanmoroSignalFlags, SizedSignalHoldsZerosButNoImage)
{
    // Samples without width and height: not empty, yet not loaded either.
    const Signal1D s(8);
    EXPECT_EQ(s.isEmpty(), 0);
    EXPECT_EQ(s.isLoaded(), 0);
    EXPECT_EQ(s.getCount(), 8u);
    EXPECT_EQ(s.getWidth(), 0u);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(s.getSample(i).re, 0.0f);
        EXPECT_EQ(s.getSample(i).im, 0.0f);
    }
}

TEST(VanmoroSignalCopy, CopyingAnEmptySignalEmptiesALoadedOne)
{
    Signal1D loaded, nothing;
    makeImage(loaded, 4, 2, ramp(8, 1.0f));
    // The copy takes over emptiness too, so the target has to give up its samples, sizes and
    // flags. The second copy below covers a target that has nothing to give up.
    loaded.copyFrom(nothing);
    expectEmpty(loaded);
    Signal1D alsoEmpty;
    alsoEmpty.copyFrom(nothing);
    expectEmpty(alsoEmpty);
}

TEST(VanmoroSignalCopy, CopyIsIndependentWithSizesFlagsAndSamples)
{
    Signal1D source, copy;
    makeImage(source, 256, 256, ramp(256 * 256, -1000.0f));
    copy.copyFrom(source);
    EXPECT_EQ(copy.isEmpty(), 0);
    EXPECT_EQ(copy.isLoaded(), 1);
    EXPECT_EQ(copy.getWidth(), 256u);
    EXPECT_EQ(copy.getHeight(), 256u);
    EXPECT_EQ(copy.getCount(), 65536u);
    EXPECT_NE(copy.data(), source.data());
    // A step of 97 does not divide the width of 256, so the checks move across the columns instead
    // of staying in a few.
    for (unsigned i = 0; i < copy.getCount(); i += 97)
        ASSERT_EQ(copy.getSample(i).re, source.getSample(i).re) << i;
    // Writing to the copy must not reach the source, whose sample 5 is still -1000 + 5 = -995.
    copy.setSample(5, ComplexF(42.0f, 1.0f));
    EXPECT_EQ(source.getSample(5).re, -995.0f);
}

TEST(VanmoroSignalCopy, EqualCountsReuseTheArrayOtherCountsReplaceIt)
{
    Signal1D a, b, c;
    makeImage(a, 4, 4, ramp(16, 0.0f));
    makeImage(b, 8, 2, ramp(16, 100.0f));
    makeImage(c, 3, 3, ramp(9, 7.0f));
    // 4 x 4 and 8 x 2 both hold 16 samples, so the array can stay while width and content change.
    // Pointers handed out earlier then remain valid but show the new samples.
    const ComplexF* before = b.data();
    b.copyFrom(a);
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(b.getWidth(), 4u);
    EXPECT_EQ(b.getSample(15).re, 15.0f);
    // 9 samples do not match 16, so the array is replaced; sample 8 is 7 + 8 = 15. The address is
    // not compared, since an allocator may return the same one.
    b.copyFrom(c);
    EXPECT_EQ(b.getCount(), 9u);
    EXPECT_EQ(b.getWidth(), 3u);
    EXPECT_EQ(b.getSample(8).re, 15.0f);
}

TEST(VanmoroSignalCopy, CopyOfASizedSignalIsNotLoaded)
{
    Signal1D sized(4), copy;
    copy.copyFrom(sized);
    EXPECT_EQ(copy.isEmpty(), 0);
    EXPECT_EQ(copy.isLoaded(), 0);
    EXPECT_EQ(copy.getCount(), 4u);
}

TEST(VanmoroSignalCopy, CopyConstructionAndAssignmentAreDeep)
{
    Signal1D a;
    makeImage(a, 2, 2, {1.0f, 2.0f, 3.0f, 4.0f});
    Signal1D b(a);
    Signal1D c;
    c = a;
    // Changed only after both copies exist, so a shared array would show in b and c.
    a.setSample(0, ComplexF(9.0f, 0.0f));
    EXPECT_EQ(b.getSample(0).re, 1.0f);
    EXPECT_EQ(c.getSample(0).re, 1.0f);
    // Self-assignment must keep the samples; releasing the old array before reading the source
    // would lose them.
    c = c;
    EXPECT_EQ(c.getSample(3).re, 4.0f);
}

TEST(VanmoroSignalDifference, RealPartsSubtractImaginaryPartsStay)
{
    Signal1D a(2), b(2), r(2);
    setSamples(a, {ComplexF(5.5f, 1.0f), ComplexF(-1.0f, 2.0f)});
    setSamples(b, {ComplexF(2.25f, 3.0f), ComplexF(0.5f, 4.0f)});
    // The target starts with imaginary parts unlike those of a and b, so a subtraction or copy of
    // them would be seen. The real parts are exact in binary, 5.5 - 2.25 = 3.25, which allows
    // comparison for equality.
    setSamples(r, {ComplexF(0.0f, 7.0f), ComplexF(0.0f, -7.0f)});
    r.setRealDifference(a, b);
    EXPECT_EQ(r.getSample(0).re, 3.25f);
    EXPECT_EQ(r.getSample(0).im, 7.0f);
    EXPECT_EQ(r.getSample(1).re, -1.5f);
    EXPECT_EQ(r.getSample(1).im, -7.0f);
}

TEST(VanmoroSignalRange, MinimumAndMaximumOfRealParts)
{
    // The extremes sit at the first, inner and last positions. The all-negative case fails if the
    // search for the maximum starts from 0 instead of a sample.
    const struct {
        std::vector<float> heights;
        float low, high;
    } cases[] = {
        {{3.0f, -2.0f, 8.0f, 0.5f}, -2.0f, 8.0f},
        {{-7.0f, -7.0f, -7.0f, -7.0f}, -7.0f, -7.0f},
        {{9.0f, 1.0f, 2.0f, 3.0f}, 1.0f, 9.0f},
        {{1.0f, 2.0f, 3.0f, -4.0f}, -4.0f, 3.0f},
    };
    for (const auto& c : cases) {
        Signal1D s;
        makeImage(s, 2, 2, c.heights);
        EXPECT_EQ(s.minimum(), c.low);
        EXPECT_EQ(s.maximum(), c.high);
    }
}

TEST(VanmoroSignalRange, NoSamplesGiveZeroWithoutReading)
{
    const Signal1D none, zeroCount(0);
    EXPECT_EQ(none.minimum(), 0.0f);
    EXPECT_EQ(none.maximum(), 0.0f);
    EXPECT_EQ(zeroCount.minimum(), 0.0f);
    EXPECT_EQ(zeroCount.maximum(), 0.0f);
}

// sampleAt(y, x, 255, 255) for the views: rows and columns scaled by
// (size - 1) / 255 and truncated; raster positions outside the image give 0.
TEST(VanmoroSignalSampleAt, RasterPositionsMapToImageLinesAndColumns)
{
    const struct {
        unsigned width, height, y, x;
        long line, column;  // -1: the position lies outside the image
    } cases[] = {
        {512, 512, 0, 0, 0, 0},
        {512, 512, 255, 255, 511, 511},
        {512, 512, 100, 37, 200, 74},
        {512, 512, 1, 1, 2, 2},
        {512, 128, 127, 10, 63, 20},
        {512, 128, 128, 10, -1, -1},
        {512, 128, 255, 0, -1, -1},
        {256, 256, 77, 201, 77, 201},
        {256, 256, 255, 0, 255, 0},
        {100, 100, 50, 99, 19, 38},
        {100, 100, 50, 100, -1, -1},
    };
    for (const auto& c : cases) {
        std::vector<float> heights(c.width * c.height);
        for (unsigned i = 0; i < heights.size(); ++i)
            heights[i] = static_cast<float>(i % 30011) + 1.0f;
        Signal1D s;
        makeImage(s, c.width, c.height, heights);
        const float expected = c.line < 0 ? 0.0f : heights[c.line * c.width + c.column];
        EXPECT_EQ(s.sampleAt(c.y, c.x, 255, 255), expected) << c.width << "x" << c.height << " at " << c.y << ","
                                                            << c.x;
    }
}

TEST(VanmoroSignalSampleAt, SignalWithoutImageGivesZero)
{
    // The sized signal has 16 samples but no width or height, so no raster position lies inside
    // it.
    const Signal1D none, sized(16);
    EXPECT_EQ(none.sampleAt(0, 0, 255, 255), 0.0f);
    EXPECT_EQ(sized.sampleAt(0, 0, 255, 255), 0.0f);
}

TEST(VanmoroSignalHeights, RefusedSizesLeaveTheSignalAsItWas)
{
    Signal1D s;
    makeImage(s, 2, 1, {4.0f, 5.0f});
    const float one = 1.0f;
    // Only one float stands behind the pointer, so a size must be refused before any height is
    // read. 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and has to be caught as too
    // large.
    s.loadHeights(&one, 0, 5);
    EXPECT_EQ(s.loadStatus(), afm::ReadStatus::BadSize);
    s.loadHeights(&one, 65536, 65536);
    EXPECT_EQ(s.loadStatus(), afm::ReadStatus::TooLarge);
    EXPECT_EQ(s.getCount(), 2u);
    EXPECT_EQ(s.getSample(1).re, 5.0f);
    EXPECT_EQ(s.isLoaded(), 1);
}
