#include "vanmoro/signal/Treatments.h"

#include "vanmoro/signal/AFMHistogram.h"

namespace vanmoro {

namespace {

// Tall features would dominate the estimate of the stripes: heights above
// the threshold are first flattened row by row to the row's mean below it.
// The noise is then what lies within the low-frequency band of the clipped
// image. result takes the noise's imaginary parts in either case.
bool clippedNoise(const Signal1D& image, Signal1D& result, FilterOptions options, bool subtractFromImage)
{
    Signal1D noise;
    noise.copyFrom(image);
    noise.threshold(clippingThreshold(noise, options));
    if (!noise.fft())
        return false;
    noise.cutNoiseBand(options);
    if (!noise.fftr())
        return false;
    result.copyFrom(noise);
    if (subtractFromImage)
        result.setRealDifference(image, noise);
    return true;
}

}  // namespace

void filtrage(Signal1D& signal, FilterOptions options)
{
    signal.filterSpectrum(options);
}

bool correctionSimple(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    result.copyFrom(image);
    if (!result.fft())
        return false;
    result.filterSpectrum(options);
    return result.fftr();
}

bool bruitSimple(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    result.copyFrom(image);
    if (!result.fft())
        return false;
    result.cutNoiseBand(options);
    return result.fftr();
}

bool bruit(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    return clippedNoise(image, result, options, false);
}

bool correction(const Signal1D& image, Signal1D& result, FilterOptions options)
{
    return clippedNoise(image, result, options, true);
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
