#include "vanmoro/signal/Treatments.h"

#include "vanmoro/signal/AFMHistogram.h"

namespace vanmoro {

namespace {

// Tall features would dominate the estimate of the stripes: heights above
// the threshold are first flattened row by row to the row's mean below it.
// The noise is then what lies within the low-frequency band of the clipped
// image. result takes the noise's imaginary parts in either case.
void clippedNoise(const Signal1D& image, Signal1D& result, FilterOptions options, bool subtractFromImage)
{
    Signal1D noise;
    noise.copyFrom(image);
    noise.threshold(clippingThreshold(noise, options));
    noise.fft();
    noise.cutNoiseBand(options);
    noise.fftr();
    result.copyFrom(noise);
    if (subtractFromImage)
        result.setRealDifference(image, noise);
}

}  // namespace

void filtrage(Signal1D& signal, FilterOptions options)
{
    signal.filterSpectrum(options);
}

void correctionSimple(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    result.copyFrom(image);
    result.fft();
    result.filterSpectrum(options);
    result.fftr();
}

void bruitSimple(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    result.copyFrom(image);
    result.fft();
    result.cutNoiseBand(options);
    result.fftr();
}

void bruit(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    clippedNoise(image, result, options, false);
}

void correction(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    clippedNoise(image, result, options, true);
}

float clippingThreshold(const Signal1D& image, FilterOptions options)
{
    if (options.useAbsoluteThreshold)
        return static_cast<float>(options.absoluteThreshold);
    AFMHistogram counts;
    AFMHistogram smoothed;
    counts.fill(image);
    counts.accumulateFromTop();
    smoothed.differentiate(counts);
    return smoothed.levelReaching(static_cast<float>(options.derivedLevel));
}

}  // namespace vanmoro
