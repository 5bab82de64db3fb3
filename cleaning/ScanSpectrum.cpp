#include "cleaning/ScanSpectrum.h"

#include <algorithm>
#include <complex>
#include <cstring>
#include <type_traits>

#include "cleaning/AngleSum.h"
#include "cleaning/destripe/Pack.h"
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
    // Sample 2i is z_i's real part and sample 2i + 1 its imaginary part, one
    // after the other in the signal's memory.
    static_assert(sizeof(ostrel::Complex) == 2 * sizeof(double) && std::is_standard_layout<ostrel::Complex>::value,
                  "a complex sample is its real part followed by its imaginary part");
    const AngleSum window(2.0 * PI / static_cast<double>(n), 0.5);
    double taken[AngleSum::BLOCK];
    const Pack halfPack = Pack{} + 0.5;
    for (std::size_t start = 0; start < n; start += AngleSum::BLOCK) {
        const std::size_t count = std::min(AngleSum::BLOCK, n - start);
        values(start, count, taken);
        // The window's cosines joined as AngleSum::fill joins them (a block
        // starts one of the window's blocks: they are as long).
        const AngleSum::Run run = window.run(start, start + count);
        const Pack coarseCos = Pack{} + run.c, coarseSin = Pack{} + run.s;
        // (BLOCK and PACK are even: a block and each PACK of it start on a whole sample of z.)
        ostrel::Complex* out = &z[static_cast<unsigned>(start / 2)];
        std::size_t i = 0;
        for (; i + PACK <= count; i += PACK) {
            Pack fc, fs, x;
            loadPack(fc, run.fineCos + i);
            loadPack(fs, run.fineSin + i);
            loadPack(x, taken + i);
            const Pack v = (halfPack - halfPack * (coarseCos * fc - coarseSin * fs)) * x;
            std::memcpy(static_cast<void*>(out + i / 2), &v, sizeof v);
        }
        for (; i < count; ++i) {
            const double v = (0.5 - 0.5 * (run.c * run.fineCos[i] - run.s * run.fineSin[i])) * taken[i];
            if (i % 2 == 0)
                out[i / 2].re = v;
            else
                out[i / 2].im = v;
        }
    }
    if (!z.fft())
        return;
    padded = m;
    power.resize(half + 1);
    // Bins f and half - f modulo half (half is a power of two).
    const auto bin = [&](std::size_t f, double c, double s) {
        const ostrel::Complex& a = z[static_cast<unsigned>(f & (half - 1))];
        const ostrel::Complex& b = z[static_cast<unsigned>((half - f) & (half - 1))];
        const std::complex<double> zk(a.re, a.im), zc(b.re, -b.im);
        const std::complex<double> even = 0.5 * (zk + zc), odd = std::complex<double>(0.0, -0.5) * (zk - zc);
        return std::norm(even + std::complex<double>(c, s) * odd);
    };
    const ostrel::Complex* zs = &z[0];
    // PACK bins from *c on: the real and imaginary parts as they lie in memory, over two vectors.
    const auto loadBins = [](Pack& u, Pack& v, const ostrel::Complex* c) {
        std::memcpy(&u, static_cast<const void*>(c), sizeof u);
        std::memcpy(&v, static_cast<const void*>(c + PACK / 2), sizeof v);
    };
    const Pack zero = Pack{} + 0.0, minusHalf = Pack{} - 0.5;
    const AngleSum twiddle(2.0 * PI / static_cast<double>(m), 0.0);
    for (std::size_t start = 0; start <= half; start += AngleSum::BLOCK) {
        const std::size_t count = std::min(AngleSum::BLOCK, half + 1 - start);
        // The twiddles joined as AngleSum::fill joins them.
        const AngleSum::Run run = twiddle.run(start, start + count);
        const Pack coarseCos = Pack{} + run.c, coarseSin = Pack{} + run.s;
        std::size_t i = 0;
        // The bins 1 .. half - 1, PACK at a time, by the steps the complex
        // arithmetic above takes (the same bits): bin f's partner half - f
        // runs downwards.
        for (; i < count; ++i) {
            const std::size_t f = start + i;
            if (f >= 1 && f + PACK <= half)
                break;
            power[f] = bin(f, run.c * run.fineCos[i] - run.s * run.fineSin[i], run.s * run.fineCos[i] + run.c * run.fineSin[i]);
        }
        for (; i + PACK <= count && start + i + PACK <= half; i += PACK) {
            const std::size_t f = start + i;
            Pack u, v, p, q;
            loadBins(u, v, zs + f);
            loadBins(p, q, zs + (half - f - (PACK - 1)));
#if defined(__AVX__)
            const Pack ar = __builtin_shuffle(u, v, PackBits{0, 2, 4, 6}), ai = __builtin_shuffle(u, v, PackBits{1, 3, 5, 7});
            const Pack br = __builtin_shuffle(p, q, PackBits{6, 4, 2, 0}), bi = __builtin_shuffle(p, q, PackBits{7, 5, 3, 1});
#else
            const Pack ar = __builtin_shuffle(u, v, PackBits{0, 2}), ai = __builtin_shuffle(u, v, PackBits{1, 3});
            const Pack br = __builtin_shuffle(p, q, PackBits{2, 0}), bi = __builtin_shuffle(p, q, PackBits{3, 1});
#endif
            const Pack nbi = -bi;
            const Pack er = halfPack * (ar + br), ei = halfPack * (ai + nbi);
            const Pack dr = ar - br, di = ai - nbi;
            const Pack odr = zero * dr - minusHalf * di, odi = zero * di + minusHalf * dr;
            Pack fc, fs;
            loadPack(fc, run.fineCos + i);
            loadPack(fs, run.fineSin + i);
            const Pack c = coarseCos * fc - coarseSin * fs, sn = coarseSin * fc + coarseCos * fs;
            const Pack xr = er + (c * odr - sn * odi), xi = ei + (c * odi + sn * odr);
            storePack(power.data() + f, xr * xr + xi * xi);
        }
        for (; i < count; ++i)
            power[start + i] = bin(start + i, run.c * run.fineCos[i] - run.s * run.fineSin[i],
                                   run.s * run.fineCos[i] + run.c * run.fineSin[i]);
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
    std::vector<double> across(w);  // b (j - cx)
    for (std::size_t j = 0; j < w; ++j)
        across[j] = plane.b * (static_cast<int>(j) - cx);
    const auto values = [&](std::size_t start, std::size_t count, double* out) {
        for (std::size_t k = 0; k < count;) {
            const std::size_t at = start + k, j0 = at % w, run = std::min(w - j0, count - k);
            const double base = plane.a + plane.c * (static_cast<int>(at / w) - cy);
            lessLevelAndAlong(map.samples.data() + at, across.data() + j0, run, base, out + k);
            k += run;
        }
    };
    windowedPower(map.count(), values, padded_, power_);
}

}  // namespace cleaning
