#include "cleaning/Fourier.h"

#include <cmath>

namespace cleaning {

namespace {

constexpr double PI = 3.14159265358979323846;

std::size_t nextPowerOfTwo(std::size_t n)
{
    std::size_t m = 1;
    while (m < n)
        m *= 2;
    return m;
}

}  // namespace

void fftPowerOfTwo(std::vector<std::complex<double>>& x, bool inverse)
{
    const std::size_t n = x.size();
    if (n < 2)
        return;
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * PI / static_cast<double>(len);
        // Twiddles computed directly, not by repeated multiplication: no error builds up.
        std::vector<std::complex<double>> twiddle(len / 2);
        for (std::size_t k = 0; k < len / 2; ++k)
            twiddle[k] = std::polar(1.0, angle * static_cast<double>(k));
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[start + k], v = x[start + k + len / 2] * twiddle[k];
                x[start + k] = u + v;
                x[start + k + len / 2] = u - v;
            }
    }
    if (inverse)
        for (std::complex<double>& e : x)
            e /= static_cast<double>(n);
}

std::vector<std::complex<double>> dft(const std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    if (n == nextPowerOfTwo(n)) {
        std::vector<std::complex<double>> y = x;
        fftPowerOfTwo(y, false);
        return y;
    }
    // Bluestein: f i = (f^2 + i^2 - (f - i)^2) / 2 turns the transform into a
    // convolution with the chirp e^(i pi k^2 / n), done by power-of-two transforms.
    const std::size_t m = nextPowerOfTwo(2 * n - 1);
    std::vector<std::complex<double>> chirp(n), a(m, 0.0), b(m, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // k^2 mod 2n keeps the angle small and exact.
        const std::size_t k2 = (k * k) % (2 * n);
        chirp[k] = std::polar(1.0, -PI * static_cast<double>(k2) / static_cast<double>(n));
    }
    for (std::size_t k = 0; k < n; ++k)
        a[k] = x[k] * chirp[k];
    b[0] = std::conj(chirp[0]);
    for (std::size_t k = 1; k < n; ++k)
        b[k] = b[m - k] = std::conj(chirp[k]);
    fftPowerOfTwo(a, false);
    fftPowerOfTwo(b, false);
    for (std::size_t k = 0; k < m; ++k)
        a[k] *= b[k];
    fftPowerOfTwo(a, true);
    std::vector<std::complex<double>> y(n);
    for (std::size_t k = 0; k < n; ++k)
        y[k] = a[k] * chirp[k];
    return y;
}

std::vector<std::complex<double>> dft(const std::vector<double>& x)
{
    return dft(std::vector<std::complex<double>>(x.begin(), x.end()));
}

std::vector<double> inverseDftReal(const std::vector<std::complex<double>>& bins)
{
    // The inverse is the conjugate of the forward transform of the conjugates, divided by n.
    std::vector<std::complex<double>> conjugated(bins.size());
    for (std::size_t k = 0; k < bins.size(); ++k)
        conjugated[k] = std::conj(bins[k]);
    const std::vector<std::complex<double>> y = dft(conjugated);
    std::vector<double> x(y.size());
    for (std::size_t k = 0; k < y.size(); ++k)
        x[k] = y[k].real() / static_cast<double>(y.size());
    return x;
}

}  // namespace cleaning
