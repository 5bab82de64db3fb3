#include "cleaning/destripe/ProfileShapes.h"

#include <cmath>
#include <complex>

#include "cleaning/Fourier.h"

namespace cleaning {

namespace {
constexpr double PI = 3.14159265358979323846;
}

// Least-squares polynomial of the given degree through p (x from -1 to 1
// down the rows): Chebyshev polynomials made orthonormal over the rows by
// Gram-Schmidt, well conditioned up to the degrees used here.
std::vector<double> polynomialFit(const std::vector<double>& p, int degree)
{
    const std::size_t n = p.size();
    std::vector<double> fit(n, 0.0);
    if (n == 0)
        return fit;
    std::vector<std::vector<double>> basis;
    std::vector<double> previous(n, 1.0), current(n);
    for (std::size_t i = 0; i < n; ++i)
        current[i] = n > 1 ? 2.0 * i / (n - 1) - 1.0 : 0.0;
    const std::vector<double> x = current;
    for (int k = 0; k <= degree && k < static_cast<int>(n); ++k) {
        std::vector<double> v;
        if (k == 0) {
            v = previous;
        } else if (k == 1) {
            v = current;
        } else {
            std::vector<double> next(n);
            for (std::size_t i = 0; i < n; ++i)
                next[i] = 2.0 * x[i] * current[i] - previous[i];
            previous = current;
            current = next;
            v = next;
        }
        for (int again = 0; again < 2; ++again)
            for (const auto& u : basis) {
                double dot = 0;
                for (std::size_t i = 0; i < n; ++i)
                    dot += u[i] * v[i];
                for (std::size_t i = 0; i < n; ++i)
                    v[i] -= dot * u[i];
            }
        double norm = 0;
        for (double e : v)
            norm += e * e;
        norm = std::sqrt(norm);
        if (norm < 1e-9)
            continue;
        for (double& e : v)
            e /= norm;
        double dot = 0;
        for (std::size_t i = 0; i < n; ++i)
            dot += v[i] * p[i];
        for (std::size_t i = 0; i < n; ++i)
            fit[i] += dot * v[i];
        basis.push_back(std::move(v));
    }
    return fit;
}

// The part of a row profile that is periodic down the rows: a lattice of the
// surface crossed by the rows gives its row means a few sharp frequencies,
// which row offsets (a random walk, jumps) and drift do not have. Up to three
// frequencies are taken, each while its neighbourhood of the increments'
// spectrum holds more than a quarter of their power; each is fitted by least
// squares (that frequency and its two neighbours) and returned summed.
std::vector<double> periodicPart(const std::vector<double>& profile, const RowOptions& options)
{
    const std::size_t n = profile.size();
    std::vector<double> periodic(n, 0.0), rest = profile;
    if (n < 16)
        return periodic;
    for (int round = 0; round < options.latticeLines; ++round) {
        std::vector<double> increments(n, 0.0), power(n / 2 + 1, 0.0);
        for (std::size_t i = 1; i < n; ++i)
            increments[i] = rest[i] - rest[i - 1];
        const std::vector<std::complex<double>> bins = dft(increments);
        double total = 0;
        for (std::size_t f = 1; f <= n / 2; ++f) {
            power[f] = std::norm(bins[f]);
            total += power[f];
        }
        std::size_t top = 1;
        for (std::size_t f = 2; f <= n / 2; ++f)
            if (power[f] > power[top])
                top = f;
        double near = 0;
        for (std::size_t f = top > 1 ? top - 1 : 1; f <= std::min(n / 2, top + 1); ++f)
            near += power[f];
        if (total <= 0 || near < options.latticeShare * total || top < static_cast<std::size_t>(options.latticeLowestCycle))
            break;
        for (std::size_t f = top - 1; f <= std::min(n / 2, top + 1); ++f) {
            double c = 0, sn = 0, cc = 0, ss = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = 2.0 * PI * static_cast<double>((f * i) % n) / static_cast<double>(n);
                c += rest[i] * std::cos(angle);
                sn += rest[i] * std::sin(angle);
                cc += std::cos(angle) * std::cos(angle);
                ss += std::sin(angle) * std::sin(angle);
            }
            const double a = cc > 0 ? c / cc : 0, b = ss > 0 ? sn / ss : 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = 2.0 * PI * static_cast<double>((f * i) % n) / static_cast<double>(n);
                const double wave = a * std::cos(angle) + b * std::sin(angle);
                periodic[i] += wave;
                rest[i] -= wave;
            }
        }
    }
    return periodic;
}

}  // namespace cleaning
