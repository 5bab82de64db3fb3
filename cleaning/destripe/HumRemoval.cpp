#include "cleaning/destripe/HumRemoval.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "cleaning/PlaneFit.h"
#include "cleaning/RobustStats.h"
#include "cleaning/ScanSpectrum.h"

namespace cleaning {

namespace {

constexpr double PI = 3.14159265358979323846;

// sum_n weight(n) s_n e^(-2 pi i f n), the phase taken afresh at every row
// start so that no error builds up along the scan.
std::complex<double> projection(const std::vector<double>& s, int width, double f, const std::vector<double>* window)
{
    const std::size_t n = s.size();
    std::complex<double> sum = 0;
    const std::complex<double> step = std::polar(1.0, -2.0 * PI * f);
    for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(width)) {
        std::complex<double> p = std::polar(1.0, -2.0 * PI * std::fmod(f * static_cast<double>(start), 1.0));
        const std::size_t end = std::min(n, start + static_cast<std::size_t>(width));
        for (std::size_t k = start; k < end; ++k) {
            sum += (window ? s[k] * (*window)[k] : s[k]) * p;
            p *= step;
        }
    }
    return sum;
}

double peakOf(const std::vector<double>& p, long long centre, long long half)
{
    double best = 0;
    const long long last = static_cast<long long>(p.size()) - 1;
    for (long long k = std::max(1LL, centre - half); k <= std::min(last, centre + half); ++k)
        best = std::max(best, p[static_cast<std::size_t>(k)]);
    return best;
}

// Median power around bin k, leaving out the line itself.
double backgroundAround(const std::vector<double>& p, long long k, long long gap, long long reach)
{
    std::vector<double> around;
    const long long last = static_cast<long long>(p.size()) - 1;
    for (long long q = std::max(1LL, k - reach); q <= std::min(last, k + reach); ++q)
        if (q < k - gap || q > k + gap)
            around.push_back(p[static_cast<std::size_t>(q)]);
    return medianInPlace(around);
}

}  // namespace

void removeHum(HeightMap& map, const HumOptions& options, RemovalReport& report)
{
    const int w = map.width;
    const std::size_t n = map.count();
    if (n < 64 || map.height < 2)
        return;
    // The scan with its plane out, so that the tilt does not leak into the
    // lines. The rows are not aligned first: an alignment moves each row by
    // what the hum adds to it, which puts a copy of the hum's row pattern
    // beside every line. Row offsets themselves stay near the multiples of
    // the row frequency, as a broad background.
    HeightMap aligned = map;
    removePlane(aligned);
    const ScanSpectrum spectrum(aligned.samples);
    if (!spectrum.valid())
        return;
    const std::vector<double>& p = spectrum.power();
    const double m = static_cast<double>(spectrum.paddedLength());
    const double rowBins = m / w;                                              // one cycle per row
    const long long gap = static_cast<long long>(std::ceil(2.0 * m / n)) + 1;  // the window's main lobe
    const long long reach = std::max<long long>(64, 16 * gap);
    struct Line {
        long long bin;
        double power, ratio;
    };
    std::vector<Line> lines;
    const long long last = static_cast<long long>(p.size()) - 1;
    // Coarse background: medians of blocks, to pass over most bins quickly.
    const long long block = 2 * reach;
    std::vector<double> blockMedian;
    for (long long b = 0; b <= last; b += block) {
        std::vector<double> part(p.begin() + b, p.begin() + std::min(last + 1, b + block));
        blockMedian.push_back(medianInPlace(part));
    }
    for (long long k = std::max<long long>(gap + 1, static_cast<long long>(0.5 * rowBins)); k < last - gap; ++k) {
        const double pk = p[static_cast<std::size_t>(k)];
        if (!(pk > options.peakRatio * blockMedian[static_cast<std::size_t>(k / block)]))
            continue;
        if (pk < peakOf(p, k, gap))
            continue;  // not the top of its line
        // Near a multiple of the row frequency lie the surface's own columns
        // and the row offsets' sidebands.
        const double tooth = std::fmod(k / rowBins, 1.0);
        if (tooth < options.rowToothMargin || tooth > 1.0 - options.rowToothMargin)
            continue;
        const double background = backgroundAround(p, k, 3 * gap, reach);
        if (pk < options.peakRatio * background)
            continue;
        // A pattern of the surface that is not periodic in scan time also shows
        // one row frequency on either side; a line in scan time does not.
        // Only a line whose phase runs on exactly from one row to the next has
        // neighbours there that do not stand out of the background.
        const long long side = static_cast<long long>(std::llround(rowBins));
        bool sidebands = false;
        for (long long q : {k - side, k + side})
            if (q > gap && q < last - gap &&
                peakOf(p, q, gap) >
                    std::max(pk / options.sidebandFloor, options.sidebandRatio * backgroundAround(p, q, 3 * gap, 12 * gap)))
                sidebands = true;
        if (sidebands)
            continue;
        // A lattice of the surface has the same wave turned by 60, 90 or 120
        // degrees; a disturbance in time has one direction only.
        const double u = k / m, v = std::remainder(u * w, 1.0);  // cycles per sample along, per row across
        bool lattice = false;
        for (double turn : {PI / 3, PI / 2, 2 * PI / 3, -PI / 3, -PI / 2, -2 * PI / 3}) {
            double ur = u * std::cos(turn) - v * std::sin(turn), vr = u * std::sin(turn) + v * std::cos(turn);
            if (ur < 0) {
                ur = -ur;
                vr = -vr;
            }
            const double fr = (vr + std::round(ur * w - vr)) / w;
            const long long kr = std::llround(std::fabs(fr) * m);
            // (Near the row frequency's multiples strong row offsets may hide
            // the partner; then the line is taken for a disturbance.)
            if (kr <= gap || kr >= last - gap)
                continue;
            const double partner = peakOf(p, kr, 3 * gap);
            if (partner > options.latticePartnerShare * pk && partner > options.peakRatio * backgroundAround(p, kr, 6 * gap, reach)) {
                lattice = true;
                break;
            }
        }
        if (lattice)
            continue;
        lines.push_back({k, pk, pk / background});
    }
    // A disturbance stands far out of the background; its harmonics (mains
    // hum has them) may stand less far, the surface's own sharp lines too.
    std::vector<Line> strong;
    for (const Line& line : lines)
        if (line.ratio >= options.lineRatio)
            strong.push_back(line);
    for (const Line& line : lines) {
        if (line.ratio >= options.lineRatio)
            continue;
        for (const Line& base : strong) {
            const double multiple = static_cast<double>(line.bin) / base.bin;
            const long long nearest = std::llround(multiple);
            if (nearest >= 2 && nearest <= options.maxHarmonic && std::llabs(line.bin - nearest * base.bin) <= nearest * gap) {
                strong.push_back(line);
                break;
            }
        }
    }
    // Harmonics of the strong lines (a disturbance periodic in time has them
    // at whole multiples) need only stand out of the background.
    const std::size_t fundamentals = strong.size();
    for (std::size_t b = 0; b < fundamentals; ++b) {
        if (strong[b].ratio < options.lineRatio)
            continue;
        for (long long multiple = 2; multiple <= options.maxHarmonic; ++multiple) {
            const long long centre = multiple * strong[b].bin, half = multiple * gap;
            if (centre + half >= last)
                break;
            long long top = centre - half;
            for (long long q = centre - half; q <= centre + half; ++q)
                if (p[static_cast<std::size_t>(q)] > p[static_cast<std::size_t>(top)])
                    top = q;
            bool known = false;
            for (const Line& line : strong)
                known = known || std::llabs(line.bin - top) <= gap;
            const double around = backgroundAround(p, top, 3 * gap, reach);
            if (!known && p[static_cast<std::size_t>(top)] >= options.peakRatio * around)
                strong.push_back({top, p[static_cast<std::size_t>(top)], p[static_cast<std::size_t>(top)] / around});
        }
    }
    lines = strong;
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.power > b.power; });
    if (static_cast<int>(lines.size()) > options.maxLines)
        lines.resize(static_cast<std::size_t>(std::max(0, options.maxLines)));
    std::vector<double> window(lines.empty() ? 0 : n);
    for (std::size_t k = 0; k < window.size(); ++k)
        window[k] = 0.5 - 0.5 * std::cos(2.0 * PI * (static_cast<double>(k) + 0.5) / static_cast<double>(n));
    for (const Line& line : lines) {
        // The frequency to a small fraction of a bin: the top of the windowed
        // projection, by golden section over one bin either side.
        double lo = (line.bin - 1.0) / m, hi = (line.bin + 1.0) / m;
        const double g = 0.5 * (std::sqrt(5.0) - 1.0);
        double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        double f1 = std::norm(projection(aligned.samples, w, x1, &window));
        double f2 = std::norm(projection(aligned.samples, w, x2, &window));
        for (int it = 0; it < 40; ++it) {
            if (f1 < f2) {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + g * (hi - lo);
                f2 = std::norm(projection(aligned.samples, w, x2, &window));
            } else {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - g * (hi - lo);
                f1 = std::norm(projection(aligned.samples, w, x1, &window));
            }
        }
        const double f = 0.5 * (lo + hi);
        // Amplitude and phase by least squares (many whole cycles: the plain
        // projection), removed from the scan and from the aligned copy.
        const std::complex<double> c = projection(aligned.samples, w, f, nullptr) * (2.0 / static_cast<double>(n));
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<double>& s = pass == 0 ? map.samples : aligned.samples;
            const std::complex<double> step = std::polar(1.0, 2.0 * PI * f);
            for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(w)) {
                std::complex<double> q = c * std::polar(1.0, 2.0 * PI * std::fmod(f * static_cast<double>(start), 1.0));
                const std::size_t end = std::min(n, start + static_cast<std::size_t>(w));
                for (std::size_t k = start; k < end; ++k) {
                    s[k] -= q.real();
                    q *= step;
                }
            }
        }
        report.humFrequencies.push_back(f);
        report.humAmplitudes.push_back(std::abs(c));
    }
}

}  // namespace cleaning
