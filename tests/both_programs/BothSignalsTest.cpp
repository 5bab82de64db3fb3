#include <gtest/gtest.h>

#include "ostrel/signal/Signal1D.h"
#include "vanmoro/signal/Signal1D.h"

// Each program's signal, under its own name, transforms the same heights in
// the same process: bin 0 of the forward transform is the sum of the samples
// and the inverse gives the heights back.
TEST(BothSignals, EachProgramTransformsTheSameHeightsInOneProcess)
{
    const float heights[8] = {3, -1, 4, 1, -5, 9, 2, -6};
    ostrel::Signal1D english(8);
    vanmoro::Signal1D french;
    french.loadHeights(heights, 8, 1);
    for (unsigned i = 0; i < 8; ++i)
        english[i] = ostrel::Complex(heights[i], 0.0);

    english.fft();
    french.fft();
    EXPECT_EQ(english[0].re, 7.0);
    EXPECT_EQ(french.getSample(0).re, 7.0f);

    english.fftr();
    french.fftr();
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_NEAR(english[i].re, heights[i], 1e-12) << i;
        EXPECT_NEAR(french.getSample(i).re, heights[i], 1e-5f) << i;
    }
}
