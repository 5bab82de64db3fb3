#include "ostrel/signal/Signal1D.h"

namespace ostrel {

// All index arithmetic here is unsigned 32-bit on purpose: the wrap-around of
// N - half and N/2 - half is what makes an oversized band cut everything (low
// cut) or nothing (high cut).

unsigned Signal1D::detectNoiseBand(unsigned limit, float tolerance)
{
    unsigned n = count;
    // Reference level: mean real part over the central quarter of the
    // spectrum, around the highest frequency. Below 4 bins the divisor is 0,
    // the mean is NaN and no bin passes the test.
    double sum = 0.0;
    for (unsigned i = (n >> 1) - (n >> 3); i < (n >> 1) + (n >> 3); ++i)
        sum += samples[i].re;
    double mean = sum / static_cast<double>(n >> 2);
    double threshold = mean * mean + static_cast<double>(tolerance);
    unsigned i = 1;
    while (i < n) {
        double re = samples[i].re;
        if (re * re <= threshold || i >= limit)
            break;
        ++i;
    }
    return i;
}

void Signal1D::zeroRange(unsigned first, unsigned last)
{
    if (count == 0)
        return;
    if (last > count - 1)
        last = count - 1;
    // last <= count - 1 < UINT_MAX, so i never wraps.
    for (unsigned i = first; i <= last; ++i)
        samples[i].setZero();
}

// Bins 1..half and N-half..N-1 mirror each other and bin 0 is its own mirror,
// so the spectrum of a real image stays conjugate-symmetric.
void Signal1D::cutLow(int width)
{
    unsigned half = static_cast<unsigned>(width / 2);
    zeroRange(0, half);
    zeroRange(count - half, count - 1);
}

// Symmetric about bin N/2, its own mirror.
void Signal1D::cutHigh(int width)
{
    unsigned half = static_cast<unsigned>(width / 2);
    zeroRange((count >> 1) - half, (count >> 1) + half);
}

}  // namespace ostrel
