#include "cleaning/destripe/CommonProfile.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "cleaning/Fourier.h"

namespace cleaning {

namespace {

// p less its least-squares polynomial of degree 0 or 1 over the rows.
std::vector<double> withoutLine(const std::vector<double>& p, int degree)
{
    const std::size_t n = p.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) - 0.5 * (n - 1.0);
        sx += x;
        sy += p[i];
        sxx += x * x;
        sxy += x * p[i];
    }
    const double mean = sy / n, slope = degree >= 1 && sxx > 0 ? sxy / sxx : 0.0;
    std::vector<double> q(n);
    for (std::size_t i = 0; i < n; ++i)
        q[i] = p[i] - mean - slope * (static_cast<double>(i) - 0.5 * (n - 1.0));
    return q;
}

// The profile and its mirror image, padded with its first value to a power
// of two: no jump at the ends for the transform to spread over every band.
std::vector<std::complex<double>> mirroredSpectrum(const std::vector<double>& p, std::size_t m)
{
    const std::size_t n = p.size();
    std::vector<std::complex<double>> x(m, p[0]);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = p[i];
        x[2 * n - 1 - i] = p[i];
    }
    fftPowerOfTwo(x, false);
    return x;
}

}  // namespace

std::vector<double> commonPart(const std::vector<double>& full, const std::vector<double>& a,
                               const std::vector<double>& b, int keep, double margin, double slowest, double* share)
{
    const std::size_t n = full.size();
    if (share != nullptr)
        *share = 0;
    if (n < 4 || a.size() != n || b.size() != n)
        return std::vector<double>(n, 0.0);
    std::size_t m = 1;
    while (m < 2 * n)
        m *= 2;
    const std::vector<double> f0 = withoutLine(full, keep);
    std::vector<std::complex<double>> F = mirroredSpectrum(f0, m);
    const std::vector<std::complex<double>> A = mirroredSpectrum(withoutLine(a, keep), m),
                                            B = mirroredSpectrum(withoutLine(b, keep), m);
    // Bin k is k n / m cycles over the rows; bands of half an octave from one cycle up.
    const double cyclesPerBin = static_cast<double>(n) / static_cast<double>(m);
    const double top = 0.5 * static_cast<double>(n);
    // Per band, per bin: the agreement left after chance, and each half's power.
    std::vector<double> centre, lowest, agreedPerBin, aPerBin, bPerBin;
    for (double low = 0.0, high = 1.0; low < top; low = high, high *= std::sqrt(2.0)) {
        double cross = 0, pa = 0, pb = 0;
        int bins = 0;
        for (std::size_t k = 1; k <= m / 2; ++k) {
            const double c = k * cyclesPerBin;
            if (c < low || c >= high)
                continue;
            cross += std::real(A[k] * std::conj(B[k]));
            pa += std::norm(A[k]);
            pb += std::norm(B[k]);
            ++bins;
        }
        if (bins == 0)
            continue;
        // Two profiles with nothing in common still agree by chance, the more
        // the fewer bins the band holds: what the parts they do not share
        // would give by chance is taken off the agreement first.
        const double chance =
            margin * std::sqrt(std::max(pa - cross, 0.0) * std::max(pb - cross, 0.0) / static_cast<double>(bins));
        const double agreed = low * slowest < top ? std::max(cross - chance, 0.0) : 0.0;
        centre.push_back(std::log2(std::max(0.5 * (low + high), 0.5)));
        lowest.push_back(low);
        agreedPerBin.push_back(agreed / bins);
        aPerBin.push_back(pa / bins);
        bPerBin.push_back(pb / bins);
    }
    if (centre.empty())
        return std::vector<double>(n, 0.0);
    auto bandShare = [&](std::size_t q) {
        const double denominator = 2 * agreedPerBin[q] + aPerBin[q] + bPerBin[q];
        return denominator > 0 ? std::clamp(4 * agreedPerBin[q] / denominator, 0.0, 1.0) : 0.0;
    };
    // Between the bands' centres the agreement and the powers are
    // interpolated, and each bin's share is taken from them: a band weighs in
    // by its power, so a weak band that agrees by chance or not at all barely
    // pulls down the share of a strong one beside it (interpolated shares let
    // a one-bin band's chance zero pull the strongest bin next to it halfway
    // down). That lifts a bin no further than its own band's share, or the
    // interpolated shares where those are higher: a weak bin beside a strong
    // band gains nothing it has no evidence for.
    std::size_t own = 0;
    for (std::size_t k = 0; k <= m / 2; ++k) {
        const double at = std::log2(std::max(k * cyclesPerBin, 0.5));
        std::size_t q = 0;
        double t = 0;
        if (at >= centre.back()) {
            q = centre.size() - 1;
            t = 1;
        } else if (at > centre.front()) {
            q = 1;
            while (centre[q] < at)
                ++q;
            t = (at - centre[q - 1]) / (centre[q] - centre[q - 1]);
        }
        auto between = [q, t](const std::vector<double>& v) { return q == 0 ? v[0] : v[q - 1] + t * (v[q] - v[q - 1]); };
        const double agreed = between(agreedPerBin);
        const double denominator = 2 * agreed + between(aPerBin) + between(bPerBin);
        const double pooled = denominator > 0 ? std::clamp(4 * agreed / denominator, 0.0, 1.0) : 0.0;
        const double interpolated = q == 0 ? bandShare(0) : bandShare(q - 1) + t * (bandShare(q) - bandShare(q - 1));
        while (own + 1 < lowest.size() && lowest[own + 1] <= k * cyclesPerBin)
            ++own;
        const double g = std::min(pooled, std::max(interpolated, bandShare(own)));
        F[k] *= g;
        if (k != 0 && k != m / 2)
            F[m - k] *= g;
    }
    fftPowerOfTwo(F, true);
    std::vector<double> part(n);
    double taken = 0, total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        part[i] = F[i].real();
        taken += part[i] * part[i];
        total += f0[i] * f0[i];
    }
    if (share != nullptr)
        *share = total > 0 ? taken / total : 0.0;
    return part;
}

}  // namespace cleaning
