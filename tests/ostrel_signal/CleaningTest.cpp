// The cleaning chains of the "Auto :" and "Manual :" commands against the
// plain steps of Signal1D, bit for bit, with their progress lines.
#include <climits>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/signal/Cleaning.h"
#include "SignalTestSupport.h"

using namespace ostrel;

namespace {

// A 64 x 64 scan: slow relief, a stripe every other row, small noise.
Signal1D stripedScan()
{
    // Rows follow each other in one signal, so a stripe repeats every 128 samples and its main
    // peak lies at bin 4096 / 128 = 32, below the detection limit of 64 used later.
    Signal1D s(64 * 64);
    const std::vector<Complex> noise = randomSamples(64 * 64, 7, true);
    for (unsigned i = 0; i < 64; ++i)
        for (unsigned j = 0; j < 64; ++j)
            s[i * 64 + j] = Complex(100.0 + i + (i % 2 ? 30.0 : -30.0) + noise[i * 64 + j].re / 1000, 0.0);
    return s;
}

void expectSameBits(const Signal1D& a, const Signal1D& b)
{
    // The counts must agree before the samples are compared over a's length. A failure here leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(a.getCount(), b.getCount());
    EXPECT_EQ(firstBitDifference(&a[0], &b[0], a.getCount()), -1);
}

}  // namespace

TEST(Cleaning, AutoIsCopyForwardDetectCutInverse)
{
    const Signal1D source = stripedScan();
    Signal1D steps(source);
    steps.fft();
    // The tolerance of 12.0 is a percentage. It is divided as a double and then narrowed to float,
    // and a different rounding could move the detected band.
    const unsigned lo = steps.detectNoiseBand(64, static_cast<float>(12.0 / 100));
    steps.cutLow(static_cast<int>(lo));
    steps.fftr();

    NoiseBand band;
    TraceCapture trace;
    Signal1D* cleaned = cleanAuto(source, 64, 12.0, band);
    EXPECT_EQ(trace.text(), "... fft  \n... filtering \n... fftr\n");
    EXPECT_EQ(band.lo, lo);
    EXPECT_EQ(band.hi, 64u * 64u - lo);
    // Detection returns at least 1, and a width of 1 would cut bin 0 alone, leaving the stripes
    // untested.
    EXPECT_GT(lo, 1u) << "the stripes give a band to cut";
    expectSameBits(*cleaned, steps);
    // The chain leaves source unchanged and returns a new signal that the caller must delete.
    delete cleaned;
}

TEST(Cleaning, AutoCutsTakeTheTypedWidthInWholeSamples)
{
    const Signal1D source = stripedScan();
    struct Case {
        double typed;
        // Fractions are dropped toward zero, so -3.5 gives -3. NaN and values beyond int need
        // their own results, since a plain cast of them is undefined.
        int samples;
    } cases[] = {{40.9, 40}, {-3.5, -3}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, INT_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(bandSamples(c.typed), c.samples) << c.typed;
        for (bool high : {false, true}) {
            Signal1D steps(source);
            steps.fft();
            high ? steps.cutHigh(c.samples) : steps.cutLow(c.samples);
            steps.fftr();
            TraceCapture trace;
            Signal1D* cut = high ? cleanAutoHighCut(source, c.typed) : cleanAutoLowCut(source, c.typed);
            char filtering[512];  // 1e300 is written out in full
            // The progress line shows the typed value, not the whole samples used: 40.9 prints as
            // 40.900000 although 40 samples are cut.
            std::snprintf(filtering, sizeof filtering, "... filtering %f \n", c.typed);
            EXPECT_EQ(trace.text(), "... fft  \n" + std::string(filtering) + "... fftr\n");
            expectSameBits(*cut, steps);
            delete cut;
        }
    }
}

TEST(Cleaning, ManualStepsWorkInPlace)
{
    const Signal1D source = stripedScan();
    Signal1D steps(source);
    steps.fft();
    // Clears bins 0 to 20 and the top 20, then 2048 - 50 to 2048 + 50. The ranges do not meet, so
    // the order of the two cuts does not matter, but both must lie between fft and fftr.
    steps.cutLow(40);
    steps.cutHigh(100);
    steps.fftr();

    Signal1D manual(source);
    TraceCapture trace;
    manualForward(manual);
    manualLowCut(manual, 40.0);
    manualHighCut(manual, 100.0);
    manualInverse(manual);
    EXPECT_EQ(trace.text(), "... fft  \n... filtering 40.000000\n... filtering 100.000000\n... fftR  \n");
    expectSameBits(manual, steps);
}
