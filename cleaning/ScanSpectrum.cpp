/*
 * Windows the samples, transforms them at a power-of-two length and keeps the squared magnitudes
 * up to half that length; each early return leaves power_ empty, so valid() is false.
 */
#include "cleaning/ScanSpectrum.h"

#include <cmath>

#include "ostrel/signal/Signal1D.h"

namespace cleaning {

namespace {
constexpr double PI = 3.14159265358979323846;
}

ScanSpectrum::ScanSpectrum(const std::vector<double>& samples)
{
    const std::size_t n = samples.size();
    if (n < 16 || n > (std::size_t(1) << 30))
        return;
    unsigned k = 4;
    // 1000 samples give m = 1024, while 16 stay at 16.
    while ((std::size_t(1) << k) < n)
        ++k;
    const std::size_t m = std::size_t(1) << k;
    // Ostrel's signal for its transform: forward, no scaling.
    ostrel::Signal1D x(static_cast<unsigned>(m));
    if (x.getCount() != m)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        // The window spans the n samples, not m, so it nears zero where the padding begins.
        const double w = 0.5 - 0.5 * std::cos(2.0 * PI * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        x[i].re = w * samples[i];
    }
    if (!x.fft())
        return;
    padded_ = m;
    power_.resize(m / 2 + 1);
    for (std::size_t i = 0; i <= m / 2; ++i)
        power_[i] = x[i].re * x[i].re + x[i].im * x[i].im;
}

}  // namespace cleaning
