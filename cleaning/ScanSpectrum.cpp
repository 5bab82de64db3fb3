#include "cleaning/ScanSpectrum.h"

#include <algorithm>
#include <complex>

#include "cleaning/AngleSum.h"
#include "ostrel/signal/Signal1D.h"

namespace cleaning {

namespace {

constexpr double PI = 3.14159265358979323846;

// The samples are real, so the transform of length m is taken as one of
// length m / 2: z_i = x_2i + i x_2i+1. With E and O the transforms of the
// even and the odd samples (each real, so bin m/2 - k is the conjugate of
// bin k), Z_k = E_k + i O_k gives E_k = (Z_k + conj Z_(m/2-k)) / 2 and
// O_k = (Z_k - conj Z_(m/2-k)) / 2i, and X_k = E_k + e^(2 pi i k / m) O_k
// (Ostrel's forward transform has the positive exponent; the power is the
// same for either sign).
// values(start, count, out) gives samples start .. start + count - 1.
template <class Values>
void windowedPower(std::size_t n, Values values, std::size_t& padded, std::vector<double>& power)
{
    if (n < 16 || n > (std::size_t(1) << 30))
        return;
    unsigned k = 4;
    while ((std::size_t(1) << k) < n)
        ++k;
    const std::size_t m = std::size_t(1) << k, half = m / 2;
    // Ostrel's signal for its transform: forward, no scaling.
    ostrel::Signal1D z(static_cast<unsigned>(half));
    if (z.getCount() != half)
        return;
    // The Hann window, 0.5 - 0.5 cos(2 pi (i + 0.5) / n), a block at a time.
    const AngleSum window(2.0 * PI / static_cast<double>(n), 0.5);
    double cosines[AngleSum::BLOCK], sines[AngleSum::BLOCK];
    double taken[AngleSum::BLOCK];
    for (std::size_t start = 0; start < n; start += AngleSum::BLOCK) {
        const std::size_t count = std::min(AngleSum::BLOCK, n - start);
        window.fill(start, count, cosines, nullptr);
        values(start, count, taken);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = start + i;
            const double x = (0.5 - 0.5 * cosines[i]) * taken[i];
            if (at % 2 == 0)
                z[static_cast<unsigned>(at / 2)].re = x;
            else
                z[static_cast<unsigned>(at / 2)].im = x;
        }
    }
    if (!z.fft())
        return;
    padded = m;
    power.resize(half + 1);
    const AngleSum twiddle(2.0 * PI / static_cast<double>(m), 0.0);
    for (std::size_t start = 0; start <= half; start += AngleSum::BLOCK) {
        const std::size_t count = std::min(AngleSum::BLOCK, half + 1 - start);
        twiddle.fill(start, count, cosines, sines);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t f = start + i;
            // (Bins f and half - f modulo half: half is a power of two.)
            const ostrel::Complex& a = z[static_cast<unsigned>(f & (half - 1))];
            const ostrel::Complex& b = z[static_cast<unsigned>((half - f) & (half - 1))];
            const std::complex<double> zk(a.re, a.im), zc(b.re, -b.im);
            const std::complex<double> even = 0.5 * (zk + zc), odd = std::complex<double>(0.0, -0.5) * (zk - zc);
            power[f] = std::norm(even + std::complex<double>(cosines[i], sines[i]) * odd);
        }
    }
}


}  // namespace

ScanSpectrum::ScanSpectrum(const std::vector<double>& samples)
{
    const auto values = [&samples](std::size_t start, std::size_t count, double* out) {
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(start),
                  samples.begin() + static_cast<std::ptrdiff_t>(start + count), out);
    };
    windowedPower(samples.size(), values, padded_, power_);
}

ScanSpectrum::ScanSpectrum(const HeightMap& map, const Plane& plane)
{
    if (!map.valid())
        return;
    // The plane's value as subtractPlane takes it, sample by sample.
    const std::size_t w = static_cast<std::size_t>(map.width);
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    const auto values = [&](std::size_t start, std::size_t count, double* out) {
        int i = static_cast<int>(start / w), j = static_cast<int>(start % w);
        double base = plane.a + plane.c * (i - cy);
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = map.samples[start + k] - (base + plane.b * (j - cx));
            if (++j == map.width) {
                j = 0;
                base = plane.a + plane.c * (++i - cy);
            }
        }
    };
    windowedPower(map.count(), values, padded_, power_);
}

}  // namespace cleaning
