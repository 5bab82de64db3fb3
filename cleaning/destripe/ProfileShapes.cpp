#include "cleaning/destripe/ProfileShapes.h"

#include <algorithm>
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
// which row offsets (a random walk, jumps) and drift do not have. In each of
// a few rounds, the strongest frequency of the increments' spectrum, while
// its neighbourhood (it and its two neighbours) holds more than a quarter
// of their power, it is a sharp line (that neighbourhood holds most of the
// power a few bins around it: a drift's spectrum is broad) and it lies at a
// few cycles or more, is fitted by least squares with its neighbours and
// taken. Each of those tests fades in from a
// little below its bar, so that two frequencies that nearly tie are both
// taken in part (not one or the other); the parts taken are returned summed.
std::vector<double> periodicPart(const std::vector<double>& profile, const RowOptions& options)
{
    const std::size_t n = profile.size();
    std::vector<double> periodic(n, 0.0), rest = profile;
    if (n < 16)
        return periodic;
    const double bar = options.latticeShare, low = (1 - options.latticeFade) * bar;
    for (int round = 0; round < options.latticeLines; ++round) {
        std::vector<double> increments(n, 0.0), power(n / 2 + 2, 0.0);
        for (std::size_t i = 1; i < n; ++i)
            increments[i] = rest[i] - rest[i - 1];
        const std::vector<std::complex<double>> bins = dft(increments);
        double total = 0;
        for (std::size_t f = 1; f <= n / 2; ++f) {
            power[f] = std::norm(bins[f]);
            total += power[f];
        }
        if (total <= 0)
            break;
        // How much each frequency is the strongest (fading in from 3/4 of the
        // strongest's power) and how much its neighbourhood holds the share.
        double strongest = 0;
        for (std::size_t f = 1; f <= n / 2; ++f)
            strongest = std::max(strongest, power[f]);
        std::vector<double> top(n / 2 + 2, 0.0), gain(n / 2 + 2, 0.0);
        double tooSlow = 0;  // the strongest lies below the lowest cycle: that is drift, and nothing is taken
        for (std::size_t f = 1; f <= n / 2; ++f) {
            const double t = std::clamp((power[f] / strongest - (1 - options.latticeFade)) / options.latticeFade, 0.0, 1.0);
            if (f < static_cast<std::size_t>(options.latticeLowestCycle)) {
                tooSlow = std::max(tooSlow, t);
                continue;
            }
            const double near = power[f - 1] + power[f] + power[f + 1];
            const std::size_t reach = static_cast<std::size_t>(std::max(options.latticeReach, 1));
            double wide = 0;
            for (std::size_t g = f > reach ? f - reach : 1; g <= std::min(n / 2, f + reach); ++g)
                wide += power[g];
            // A neighbourhood without power holds no line (and 0/0 would carry a NaN into the gains).
            const double held = wide > 0 ? near / wide : 0.0;
            const double sharp = std::clamp((held - (options.latticePeak - options.latticePeakFade)) / options.latticePeakFade, 0.0, 1.0);
            top[f] = t * sharp * std::clamp((near / total - low) / (bar - low), 0.0, 1.0);
        }
        for (std::size_t f = 1; f <= n / 2; ++f)
            gain[f] = (1 - tooSlow) * std::max({top[f - 1], top[f], top[f + 1]});
        std::vector<double> wave(n, 0.0);
        bool any = false;
        for (std::size_t f = 1; f <= n / 2; ++f) {
            if (gain[f] <= 0)
                continue;
            any = true;
            double c = 0, sn = 0, cc = 0, ss = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = 2.0 * PI * static_cast<double>((f * i) % n) / static_cast<double>(n);
                c += rest[i] * std::cos(angle);
                sn += rest[i] * std::sin(angle);
                cc += std::cos(angle) * std::cos(angle);
                ss += std::sin(angle) * std::sin(angle);
            }
            const double a = cc > 0 ? gain[f] * c / cc : 0, b = ss > 0 ? gain[f] * sn / ss : 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = 2.0 * PI * static_cast<double>((f * i) % n) / static_cast<double>(n);
                wave[i] += a * std::cos(angle) + b * std::sin(angle);
            }
        }
        if (!any)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            periodic[i] += wave[i];
            rest[i] -= wave[i];
        }
    }
    return periodic;
}

}  // namespace cleaning
