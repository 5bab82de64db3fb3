// The "Correction" chain on a synthetic striped scan, against the same steps
// written out plainly here: derived threshold from the histogram, row-wise
// clipping, forward transform, noise band, inverse transform, difference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vanmoro/signal/AFMHistogram.h"
#include "vanmoro/signal/FilterOptions.h"
#include "LiteralTransform.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"
#include "tools/SynthScan.h"
#include "TestSignals.h"

using namespace vanmoro;

namespace {

struct Image {
    unsigned width, height;
    std::vector<ComplexF> samples;
};

// Highest height whose histogram, smoothed over two neighbouring heights,
// holds at least n samples (the counts of heights h and h - 1, halved).
float plainDerivedThreshold(const Image& image, float n)
{
    std::vector<float> counts(65536, 0.0f);
    for (const ComplexF& c : image.samples) {
        const float v = c.re;
        const unsigned b = v <= -32768.0f ? 0 : v >= 32767.0f ? 65535
                                                              : static_cast<unsigned>(v + 32768.0);
        counts[b] += 1.0f;
    }
    for (unsigned b = 65534; b >= 1; --b)
        counts[b] += counts[b + 1];
    for (unsigned b = 65534; b > 0; --b) {
        if ((counts[b - 1] - counts[b + 1]) * 0.5f >= n)
            return static_cast<float>(static_cast<int>(b) - 32768);
    }
    return -32768.0f;
}

void plainThreshold(Image& image, float level)
{
    for (unsigned i = 0; i < image.height; ++i) {
        ComplexF* row = &image.samples[i * image.width];
        float sum = 0.0f;
        unsigned n = 0;
        for (unsigned k = 0; k < image.width; ++k)
            if (row[k].re < level)
                sum += row[k].re, ++n;
        const float mean = n > 0 ? sum / static_cast<float>(n) : 0.0f;
        for (unsigned k = 0; k < image.width; ++k)
            if (row[k].re > level)
                row[k].re = mean;
    }
}

void plainNoiseBand(Image& spectrum, float tolerance)
{
    std::vector<ComplexF>& x = spectrum.samples;
    const unsigned n = static_cast<unsigned>(x.size());
    float low = x[0].re, high = x[0].re;
    for (const ComplexF& c : x)
        low = std::fmin(low, c.re), high = std::fmax(high, c.re);
    const double t = std::fabs(static_cast<double>(high - low) * tolerance);
    double sum = 0.0;
    for (unsigned i = n / 2 - n / 8; i < n / 2 + n / 8; ++i)
        sum += x[i].re;
    const double mean = sum / (n / 4);
    unsigned j = 0;
    while (j < n && !(mean * mean + t >= static_cast<double>(x[j].re) * x[j].re) && j < spectrum.width)
        ++j;
    for (unsigned i = j; i <= n - j && i < n; ++i)
        x[i] = ComplexF();
}

Image stripedScan(unsigned side)
{
    SynthScanOptions options;
    options.width = static_cast<int>(side);
    options.height = static_cast<int>(side);
    options.seed = 5;
    options.stripeAmplitude = 900.0;
    const std::vector<std::int16_t> heights = synthHeights(options);
    Image image{side, side, std::vector<ComplexF>(heights.size())};
    for (unsigned i = 0; i < heights.size(); ++i)
        image.samples[i] = ComplexF(static_cast<float>(heights[i]), 0.0f);
    return image;
}

// The library's chain, and the clipping height it works with.
void correction(const Signal1D& left, Signal1D& right, const FilterOptions& options, float* threshold)
{
    *threshold = clippingThreshold(left, options);
    vanmoro::correction(left, right, options);
}

void expectChainMatchesPlainSteps(unsigned side, const FilterOptions& options)
{
    const Image source = stripedScan(side);
    Signal1D left, right;
    std::vector<float> heights(source.samples.size());
    for (unsigned i = 0; i < heights.size(); ++i)
        heights[i] = source.samples[i].re;
    left.loadHeights(heights.data(), side, side);
    float threshold = 0.0f;
    correction(left, right, options, &threshold);

    Image noise = source;
    const float expectedThreshold = options.useAbsoluteThreshold != 0
                                        ? static_cast<float>(options.absoluteThreshold)
                                        : plainDerivedThreshold(noise, static_cast<float>(options.derivedLevel));
    ASSERT_EQ(threshold, expectedThreshold);
    plainThreshold(noise, expectedThreshold);
    literalTransform(noise.samples, 1);
    plainNoiseBand(noise, options.tolerance);
    literalTransform(noise.samples, -1);

    ASSERT_EQ(right.getCount(), source.samples.size());
    EXPECT_EQ(right.isLoaded(), 1);
    unsigned mismatches = 0;
    for (unsigned i = 0; i < source.samples.size(); ++i) {
        const float corrected = static_cast<float>(static_cast<double>(source.samples[i].re) - noise.samples[i].re);
        mismatches += bitsOf(right.getSample(i).re) != bitsOf(corrected);
        mismatches += bitsOf(right.getSample(i).im) != bitsOf(noise.samples[i].im);
    }
    EXPECT_EQ(mismatches, 0u) << side << " x " << side;
}

}  // namespace

TEST(VanmoroSignalCorrection, DerivedThresholdChainMatchesThePlainSteps)
{
    // Level 32 is more than any height of these scans holds: the threshold
    // falls to -32768 and the whole image is clipped to 0. Level 2 cuts the
    // tallest features only.
    for (unsigned level : {32u, 2u}) {
        FilterOptions options;
        options.tolerance = 0.125f;
        options.derivedLevel = level;
        expectChainMatchesPlainSteps(128, options);
        expectChainMatchesPlainSteps(256, options);
    }
}

TEST(VanmoroSignalCorrection, AbsoluteThresholdChainMatchesThePlainSteps)
{
    FilterOptions options;
    options.tolerance = 1.0f / 64.0f;
    options.useAbsoluteThreshold = 1;
    options.absoluteThreshold = 150;
    expectChainMatchesPlainSteps(128, options);
}

// The clipped heights lie at or below the derived threshold, which lies
// inside the range of heights; and the chain keeps the slow relief in the
// noise estimate, so that the correction is much flatter than the scan.
TEST(VanmoroSignalCorrection, NoiseEstimateHoldsTheLowFrequencies)
{
    const unsigned side = 256;
    const Image source = stripedScan(side);
    std::vector<float> heights(source.samples.size());
    for (unsigned i = 0; i < heights.size(); ++i)
        heights[i] = source.samples[i].re;
    Signal1D left, right;
    left.loadHeights(heights.data(), side, side);
    FilterOptions options;
    options.tolerance = 0.125f;
    options.derivedLevel = 2;
    float threshold = 0.0f;
    correction(left, right, options, &threshold);
    EXPECT_GT(threshold, left.minimum());
    EXPECT_LT(threshold, left.maximum());
    EXPECT_LT(right.maximum() - right.minimum(), left.maximum() - left.minimum());
}
