#include "vanmoro/signal/AFMHistogram.h"

#include <algorithm>

#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

AFMHistogram::AFMHistogram() : counts(BINS, 0.0f)
{
}

// Counter of a height: 0 at or below -32768, 65535 at or above 32767, else the
// height plus 32768 truncated toward zero (the sum is exact in double).
static unsigned binOf(float v)
{
    if (v <= -32768.0f)
        return 0;
    if (v >= 32767.0f)
        return AFMHistogram::BINS - 1;
    return static_cast<unsigned>(static_cast<double>(v) + 32768.0);
}

void AFMHistogram::fill(const Signal1D& s)
{
    std::fill(counts.begin(), counts.end(), 0.0f);
    const unsigned n = s.getCount();
    for (unsigned k = 0; k < n; ++k) {
        const float v = s.getSample(k).re;
        if (v == v)  // a NaN has no height to be counted at
            counts[binOf(v)] += 1.0f;
    }
}

void AFMHistogram::accumulateFromTop()
{
    for (unsigned b = BINS - 2; b >= 1; --b)
        counts[b] = counts[b] + counts[b + 1];
}

void AFMHistogram::differentiate(const AFMHistogram& source)
{
    for (unsigned b = 1; b <= BINS - 2; ++b)
        counts[b] = (source.counts[b - 1] - source.counts[b + 1]) * 0.5f;
}

float AFMHistogram::levelReaching(float n) const
{
    unsigned b = BINS - 2;
    while (b > 0 && !(counts[b] >= n))
        --b;
    // Counter 0 stands for -32768 whether or not it reaches n.
    return static_cast<float>(static_cast<int>(b) + LOWEST_HEIGHT);
}

}  // namespace vanmoro
