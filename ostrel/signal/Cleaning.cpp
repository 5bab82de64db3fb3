/*
 * Runs the cleaning chains on signals: forward transform, cut, inverse transform. The automatic
 * chains work on a copy that passes from forwardCopy through the cut to backToImage, so the source
 * stays unchanged. The manual steps change the caller's signal directly, and nothing here records
 * whether it holds samples or a spectrum. The caller therefore has to keep the order forward,
 * cuts, inverse.
 */
#include "ostrel/signal/Cleaning.h"
#include "ostrel/images/Trace.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace ostrel {

// Converting a NaN or an out-of-range double to int is undefined, so these cases are settled
// before the cast: 12.9 gives 12, -3.7 gives -3, 1e12 gives INT_MAX.
int bandSamples(double typed)
{
    if (std::isnan(typed))
        return 0;
    if (typed >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (typed <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(typed);
}

namespace {

// Null when the copy's samples or the transform's working memory cannot be had.
Signal1D* forwardCopy(const Signal1D& source)
{
    Signal1D* spectrum = new (std::nothrow) Signal1D(source);
    // A differing count is how a copy that did not get its samples shows itself.
    if (spectrum != nullptr && spectrum->getCount() != source.getCount()) {
        delete spectrum;
        return nullptr;
    }
    trace("... fft  \n");
    if (spectrum != nullptr && !spectrum->fft()) {
        delete spectrum;
        return nullptr;
    }
    return spectrum;
}

// Takes over spectrum: it is transformed in place and returned, or deleted when the inverse fails,
// so callers must not use their pointer after a null.
Signal1D* backToImage(Signal1D* spectrum)
{
    trace("... fftr\n");
    if (!spectrum->fftr()) {
        delete spectrum;
        return nullptr;
    }
    return spectrum;
}

Signal1D* autoCut(const Signal1D& source, bool high, double bandWidth)
{
    Signal1D* spectrum = forwardCopy(source);
    if (spectrum == nullptr)
        return nullptr;
    trace("... filtering %f \n", bandWidth);
    high ? spectrum->cutHigh(bandSamples(bandWidth)) : spectrum->cutLow(bandSamples(bandWidth));
    return backToImage(spectrum);
}

void manualCut(Signal1D& signal, bool high, double bandWidth)
{
    trace("... filtering %f\n", bandWidth);
    high ? signal.cutHigh(bandSamples(bandWidth)) : signal.cutLow(bandSamples(bandWidth));
}

}  // namespace

Signal1D* cleanAuto(const Signal1D& source, unsigned searchWidth, double tolerancePercent, NoiseBand& band)
{
    Signal1D* spectrum = forwardCopy(source);
    if (spectrum == nullptr)
        return nullptr;
    // The percentage becomes a fraction, 5 giving 0.05. With 1000 samples and an edge of 40, hi is
    // 960. The band is filled before the inverse transform, so it is set even if that step then
    // fails, but stays untouched when the forward copy fails.
    band.lo = spectrum->detectNoiseBand(searchWidth, static_cast<float>(tolerancePercent / 100));
    band.hi = spectrum->getCount() - band.lo;
    trace("... filtering \n");
    spectrum->cutLow(static_cast<int>(band.lo));
    return backToImage(spectrum);
}

Signal1D* cleanAutoLowCut(const Signal1D& source, double bandWidth)
{
    return autoCut(source, false, bandWidth);
}

Signal1D* cleanAutoHighCut(const Signal1D& source, double bandWidth)
{
    return autoCut(source, true, bandWidth);
}

bool manualForward(Signal1D& signal)
{
    trace("... fft  \n");
    return signal.fft();
}

bool manualInverse(Signal1D& signal)
{
    trace("... fftR  \n");
    return signal.fftr();
}

void manualLowCut(Signal1D& signal, double bandWidth)
{
    manualCut(signal, false, bandWidth);
}

void manualHighCut(Signal1D& signal, double bandWidth)
{
    manualCut(signal, true, bandWidth);
}

}  // namespace ostrel
