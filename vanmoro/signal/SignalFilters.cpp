// Cuts of the spectrum and the row-wise clipping of an image. Index arithmetic
// is unsigned 32-bit: N = count, and N/2, N/4, N/8 are shifts.
#include <cmath>

#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

// The edge of the strong low-frequency content: the first bin j, scanning up
// from bin 0 (the mean level, normally far above the reference, so the scan
// goes on), whose square no longer exceeds mean^2 + tolerance, where mean is
// the mean real part of the central quarter of the spectrum, the part that
// holds only noise. The scan stops at the limit and never passes the last bin.
unsigned Signal1D::noiseEdge(unsigned limit, double tolerance) const
{
    const unsigned n = count;
    double sum = 0.0;
    for (unsigned i = (n >> 1) - (n >> 3); i < (n >> 1) + (n >> 3); ++i)
        sum += samples[i].re;
    // Below 4 samples there is no central quarter: the reference level is 0.
    const double mean = (n >> 2) > 0 ? sum / static_cast<double>(n >> 2) : 0.0;
    unsigned j = 0;
    while (j < n) {
        const double bin = samples[j].re;
        if (mean * mean + tolerance >= bin * bin || j >= limit)
            break;
        ++j;
    }
    return j;
}

void Signal1D::autoCutLow(unsigned limit, float tolerance)
{
    cutLow(static_cast<int>(noiseEdge(limit, tolerance)));
}

void Signal1D::filterSpectrum(FilterOptions options)
{
    // The specific cuts are filterWidth/128 of the image width (product in 32 bits).
    const unsigned specificWidth = (options.filterWidth * width) >> 7;
    if (options.autoMode != 0) {
        const float span = maximum() - minimum();
        const auto tolerance = static_cast<float>(std::fabs(static_cast<double>(span) * options.tolerance));
        // Twice the image width; a signal without rows has no width to search.
        const unsigned limit = height > 0 ? (count / height) * 2 : 0;
        autoCutLow(limit, tolerance);
    } else if (options.lowCut != 0) {
        cutLow(static_cast<int>(specificWidth));
    } else if (options.highCut != 0) {
        cutHigh(static_cast<int>(specificWidth));
    }
}

void Signal1D::cutNoiseBand(FilterOptions options)
{
    const float span = maximum() - minimum();
    const double tolerance = std::fabs(static_cast<double>(span) * options.tolerance);
    const unsigned edge = noiseEdge(width, tolerance);
    // Bins edge .. N - edge go; for edge 0 that is the whole spectrum.
    zeroRange(edge, count - edge);
}

void Signal1D::cutLow(int cutWidth)
{
    // half + 1 bins at each end. A negative width makes half huge as an
    // unsigned index, so the first range runs to the last sample: everything goes.
    const auto h = static_cast<unsigned>(cutWidth / 2);
    zeroRange(0, h);
    zeroRange(count - h - 1, count - 1);
}

void Signal1D::cutHigh(int cutWidth)
{
    // When the band is wider than the spectrum, or the width negative, the
    // start lies past the end and nothing is cut.
    const auto h = static_cast<unsigned>(cutWidth / 2);
    zeroRange((count >> 1) - h, (count >> 1) + h);
}

void Signal1D::zeroRange(unsigned first, unsigned last)
{
    if (count == 0)
        return;
    const unsigned end = last < count - 1 ? last : count - 1;
    for (unsigned i = first; i <= end; ++i)
        samples[i].setZero();
}

void Signal1D::threshold(float level)
{
    for (unsigned i = 0; i < height; ++i) {
        ComplexF* row = samples.get() + static_cast<std::size_t>(i) * width;
        float sum = 0.0f;
        unsigned below = 0;
        for (unsigned k = 0; k < width; ++k) {
            if (row[k].re < level) {
                sum = sum + row[k].re;
                ++below;
            }
        }
        const float mean = below > 0 ? sum / static_cast<float>(below) : 0.0f;
        for (unsigned k = 0; k < width; ++k) {
            if (row[k].re > level)
                row[k].re = mean;
        }
    }
}

}  // namespace vanmoro
