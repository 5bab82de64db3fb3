#include "afmclean/methods/Destripe.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "afmclean/methods/PlaneFit.h"
#include "afmclean/methods/QualityMetrics.h"
#include "afmclean/methods/RobustStats.h"
#include "afmclean/methods/ScanSpectrum.h"

namespace afmclean {

namespace {

constexpr double PI = 3.14159265358979323846;

// ---- scars -----------------------------------------------------------------

// A scar is a run along row i where the row departs, in one direction, from
// the cubic through rows i-2, i-1, i+1 and i+2, by far more than the noise and
// by more than those rows change among themselves (the top of a grain is
// curved, a scar is not). The row's own offset against its neighbours is taken
// out first, so that a shifted row is no scar.
void repairScars(HeightMap& map, const DestripeOptions& options, CleanReport& report)
{
    const int w = map.width, h = map.height;
    if (h < 5 || w < options.scarMinRun)
        return;
    std::vector<double> departure(map.count(), 0.0), bend(map.count(), 0.0), rowLevel(h, 0.0), scratch;
    std::vector<double> above(w), below(w), across(w);
    // Row i's differences to row k, less their median (the rows' offsets).
    auto levelledDifference = [&](int i, int k, std::vector<double>& out) {
        for (int j = 0; j < w; ++j)
            out[j] = map.at(i, j) - map.at(k, j);
        scratch = out;
        const double level = medianInPlace(scratch);
        for (double& e : out)
            e -= level;
    };
    for (int i = 2; i < h - 2; ++i) {
        const double *a2 = map.row(i - 2), *a1 = map.row(i - 1), *z = map.row(i), *b1 = map.row(i + 1),
                     *b2 = map.row(i + 2);
        double* d = departure.data() + static_cast<std::size_t>(i) * w;
        double* v = bend.data() + static_cast<std::size_t>(i) * w;
        levelledDifference(i - 1, i - 2, above);
        levelledDifference(i + 1, i + 2, below);
        levelledDifference(i + 1, i - 1, across);
        for (int j = 0; j < w; ++j) {
            d[j] = z[j] - (4.0 * (a1[j] + b1[j]) - (a2[j] + b2[j])) / 6.0;
            // How much the surface itself changes there: along the column on
            // either side, and across the row (a step between rows i-1 and i+1).
            v[j] = std::max(0.5 * (std::fabs(above[j]) + std::fabs(below[j])), std::fabs(across[j]));
        }
        scratch.assign(d, d + w);
        rowLevel[i] = medianInPlace(scratch);
        for (int j = 0; j < w; ++j)
            d[j] -= rowLevel[i];
    }
    scratch.assign(departure.begin() + 2 * static_cast<std::ptrdiff_t>(w),
                   departure.end() - 2 * static_cast<std::ptrdiff_t>(w));
    const double sigma = robustSigmaInPlace(scratch);
    const double threshold = options.scarThreshold * std::max(sigma, 0.5);
    for (int i = 2; i < h - 2; ++i) {
        const double* d = departure.data() + static_cast<std::size_t>(i) * w;
        const double* v = bend.data() + static_cast<std::size_t>(i) * w;
        auto flagged = [&](int j, double sign) { return sign * d[j] > threshold && sign * d[j] > 2.0 * v[j]; };
        int j = 0;
        while (j < w) {
            const double sign = d[j] >= 0 ? 1.0 : -1.0;
            if (!flagged(j, sign)) {
                ++j;
                continue;
            }
            int end = j;
            while (end < w && flagged(end, sign))
                ++end;
            if (end - j >= options.scarMinRun) {
                // The run's ragged ends: neighbours that still lean the same way.
                int from = j, to = end;
                while (from > 0 && sign * d[from - 1] > threshold / 4)
                    --from;
                while (to < w && sign * d[to] > threshold / 4)
                    ++to;
                double* z = map.row(i);
                for (int k = from; k < to; ++k)
                    z[k] -= d[k];
                ++report.scarsRepaired;
                report.scarSamples += to - from;
                j = to;
            } else {
                j = end;
            }
        }
    }
}

// ---- rows ------------------------------------------------------------------

// Per row i >= 1: the line a_i + b_i (j - centre) that best fits the
// differences to row i-1, over the samples that neither row has masked, with
// the differences far from the row's median left out; and the standard error
// of a_i.
struct RowSteps {
    std::vector<double> offset, slope, error;
    double spread = 0;  // robust deviation of the differences about their rows' medians
};

RowSteps fitRowSteps(const HeightMap& map, const std::vector<unsigned char>& mask, bool withSlope)
{
    const int w = map.width, h = map.height;
    const double centre = 0.5 * (w - 1);
    RowSteps steps{std::vector<double>(h, 0.0), std::vector<double>(h, 0.0), std::vector<double>(h, 0.0)};
    // One deviation for the whole scan: differences about each row's median.
    std::vector<double> spread, row;
    spread.reserve(map.count());
    for (int i = 1; i < h; ++i) {
        row.clear();
        for (int j = 0; j < w; ++j)
            row.push_back(map.at(i, j) - map.at(i - 1, j));
        std::vector<double> copy = row;
        const double m = medianInPlace(copy);
        for (double d : row)
            spread.push_back(d - m);
    }
    // Samples are whole height units: below half a unit, spread is rounding.
    const double sigma = std::max(robustSigmaInPlace(spread), 0.5);
    steps.spread = sigma;
    std::vector<double> x, d;
    for (int i = 1; i < h; ++i) {
        x.clear();
        d.clear();
        const unsigned char* m0 = mask.data() + static_cast<std::size_t>(i - 1) * w;
        const unsigned char* m1 = mask.data() + static_cast<std::size_t>(i) * w;
        for (int j = 0; j < w; ++j)
            if (!m0[j] && !m1[j]) {
                x.push_back(j - centre);
                d.push_back(map.at(i, j) - map.at(i - 1, j));
            }
        if (d.size() < 4) {  // the row is all features: compare all of it
            x.clear();
            d.clear();
            for (int j = 0; j < w; ++j) {
                x.push_back(j - centre);
                d.push_back(map.at(i, j) - map.at(i - 1, j));
            }
        }
        // Started from the densest difference: where features (or their
        // tails) fill most of the two rows, the median is pulled off.
        std::vector<double> copy = d;
        double a = halfSampleModeInPlace(copy), b = 0;
        double err = sigma / std::sqrt(static_cast<double>(d.size()));
        for (int pass = 0; pass < 2; ++pass) {
            double n = 0, sx = 0, sxx = 0, sd = 0, sxd = 0, ss = 0;
            for (std::size_t k = 0; k < d.size(); ++k) {
                const double r = d[k] - a - b * x[k];
                if (std::fabs(r) > 2.5 * sigma)
                    continue;
                n += 1;
                sx += x[k];
                sxx += x[k] * x[k];
                sd += d[k];
                sxd += x[k] * d[k];
                ss += r * r;
            }
            if (n < 2)
                break;
            const double det = n * sxx - sx * sx;
            if (withSlope && det > 0) {
                a = (sd * sxx - sx * sxd) / det;
                b = (n * sxd - sx * sd) / det;
            } else {
                a = sd / n;
                b = 0;
            }
            err = std::sqrt(std::max(ss / n, 1e-18)) / std::sqrt(n);
        }
        steps.offset[i] = a;
        steps.slope[i] = b;
        steps.error[i] = err;
    }
    return steps;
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
std::vector<double> periodicPart(const std::vector<double>& profile)
{
    const std::size_t n = profile.size();
    std::vector<double> periodic(n, 0.0), rest = profile;
    if (n < 16)
        return periodic;
    for (int round = 0; round < 3; ++round) {
        std::vector<double> power(n / 2 + 1, 0.0);
        double total = 0;
        for (std::size_t f = 1; f <= n / 2; ++f) {
            double re = 0, im = 0;
            for (std::size_t i = 1; i < n; ++i) {
                const double angle = 2.0 * PI * static_cast<double>((f * i) % n) / static_cast<double>(n);
                const double e = rest[i] - rest[i - 1];
                re += e * std::cos(angle);
                im -= e * std::sin(angle);
            }
            power[f] = re * re + im * im;
            total += power[f];
        }
        std::size_t top = 1;
        for (std::size_t f = 2; f <= n / 2; ++f)
            if (power[f] > power[top])
                top = f;
        double near = 0;
        for (std::size_t f = top > 1 ? top - 1 : 1; f <= std::min(n / 2, top + 1); ++f)
            near += power[f];
        if (total <= 0 || near < 0.25 * total || top < 3)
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

enum class ProfileVerdict {
    Keep,
    Drift,
    Rows,
};

// What the summed steps of a profile are: row offsets that change from row
// to row (increments much above the noise, and uncorrelated: their second
// differences are as large as they are), a slow drift (a smooth profile,
// taken as the polynomial part), or nothing that stands out of the noise.
ProfileVerdict judgeProfile(const std::vector<double>& profile, const std::vector<double>& error, int degree,
                            int planeDegree, bool rowsAllowed, std::vector<double>* drift)
{
    const std::size_t n = profile.size();
    if (n < 4)
        return ProfileVerdict::Keep;
    *drift = polynomialFit(profile, degree);
    double incr = 0, second = 0, noise = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double e = (profile[i] - (*drift)[i]) - (profile[i - 1] - (*drift)[i - 1]);
        incr += e * e;
        noise += error[i] * error[i];
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double r = profile[i] - (*drift)[i];
        const double s = r - 0.5 * ((profile[i - 1] - (*drift)[i - 1]) + (profile[i + 1] - (*drift)[i + 1]));
        second += s * s;
    }
    incr /= (n - 1);
    noise /= (n - 1);
    second /= (n - 2);
    // Row steps: increments well above the noise (RMS 4 times), and white.
    const bool steps = incr > 16.0 * noise;
    if (steps && rowsAllowed && second / incr > 0.2)
        return ProfileVerdict::Rows;
    // Where row steps are not allowed (the tilts), steps that stand out of
    // the noise are the surface's: the sum of them is no drift.
    if (steps && !rowsAllowed)
        return ProfileVerdict::Keep;
    // The drift beyond what the plane takes (a straight line for the
    // offsets, a constant for the slopes), against the wander that summed
    // noise alone would show.
    const std::vector<double> line = polynomialFit(*drift, planeDegree);
    double bend = 0;
    for (std::size_t i = 0; i < n; ++i)
        bend += ((*drift)[i] - line[i]) * ((*drift)[i] - line[i]);
    bend = std::sqrt(bend / n);
    const double wander = std::sqrt(noise * n / 6.0);
    return bend > 3.0 * wander ? ProfileVerdict::Drift : ProfileVerdict::Keep;
}

// Mean of every row after the best-fit plane is taken out.
std::vector<double> levelledRowMeans(const HeightMap& map)
{
    HeightMap flat = map;
    removePlane(flat);
    std::vector<double> means(map.height, 0.0);
    for (int i = 0; i < map.height; ++i) {
        const double* z = flat.row(i);
        for (int j = 0; j < map.width; ++j)
            means[i] += z[j];
        means[i] /= map.width;
    }
    return means;
}

// A cleaning must not add horizontal banding. In every octave of the
// row-mean profile (as the benchmark compares them) where the cleaned map
// bands more than the source, the change the cleaning made to the row means
// is taken back in that octave's frequencies (by a direct transform: any
// height), each row shifted as a whole, so that there the rows band as in the
// source. Scars, row offsets and drift all change the row means; where that
// change is a reduction this does nothing. Returns the octaves taken back.
int keepBandingDown(const HeightMap& source, HeightMap& map)
{
    const int h = map.height, w = map.width;
    if (h < 4)
        return 0;
    const std::vector<double> before = rowProfilePower(source), after = rowProfilePower(map);
    std::vector<unsigned char> hold(static_cast<std::size_t>(h) / 2 + 1, 0);
    int held = 0;
    for (const auto& octave : bandingOctaves(h)) {
        double b = 0, a = 0;
        for (std::size_t f = octave.first; f < octave.second; ++f) {
            b += before[f];
            a += after[f];
        }
        if (a > b) {
            ++held;
            for (std::size_t f = octave.first; f < octave.second; ++f)
                hold[f] = 1;
        }
    }
    if (held == 0)
        return 0;
    const std::vector<double> was = levelledRowMeans(source), now = levelledRowMeans(map);
    std::vector<double> change(h), re(h / 2 + 1, 0.0), im(h / 2 + 1, 0.0);
    for (int i = 0; i < h; ++i)
        change[i] = now[i] - was[i];
    for (int f = 0; f <= h / 2; ++f) {
        if (!hold[f])
            continue;
        for (int i = 0; i < h; ++i) {
            const double angle = 2.0 * PI * static_cast<double>((static_cast<long long>(f) * i) % h) / h;
            re[f] += change[i] * std::cos(angle);
            im[f] -= change[i] * std::sin(angle);
        }
    }
    for (int i = 0; i < h; ++i) {
        double back = 0;
        for (int f = 0; f <= h / 2; ++f) {
            if (!hold[f])
                continue;
            const double angle = 2.0 * PI * static_cast<double>((static_cast<long long>(f) * i) % h) / h;
            // Bins f and h - f together; the middle bin of an even height alone.
            const double weight = (2 * f == h) ? 1.0 : 2.0;
            back += weight * (re[f] * std::cos(angle) - im[f] * std::sin(angle)) / h;
        }
        double* z = map.row(i);
        for (int j = 0; j < w; ++j)
            z[j] -= back;
    }
    return held;
}

// Tall features (and deep pits), from the residual of a first pass (rows
// aligned by the median of their differences, levelled row by row):
// far above or below the rest, grown by one sample. Masking one side only would bias the
// row differences of a surface that has both.
std::vector<unsigned char> tallFeatures(const HeightMap& map)
{
    HeightMap first = map;
    std::vector<double> scratch(map.width);
    double offset = 0;
    for (int i = 1; i < first.height; ++i) {
        for (int j = 0; j < map.width; ++j)
            scratch[j] = map.at(i, j) - map.at(i - 1, j);
        offset += medianInPlace(scratch);
        double* z = first.row(i);
        for (int j = 0; j < map.width; ++j)
            z[j] -= offset;
    }
    // Each row against the median level of the 17 rows around it: the summed
    // differences wander, and a whole row that wandered off is no feature;
    // but one row's own median is off where features fill most of it.
    std::vector<double> level(first.height), local;
    for (int i = 0; i < first.height; ++i) {
        const double* z = first.row(i);
        scratch.assign(z, z + map.width);
        level[i] = medianInPlace(scratch);
    }
    for (int i = 0; i < first.height; ++i) {
        local.assign(level.begin() + std::max(0, i - 8), level.begin() + std::min(first.height, i + 9));
        const double around = medianInPlace(local);
        double* z = first.row(i);
        for (int j = 0; j < map.width; ++j)
            z[j] -= around;
    }
    std::vector<double> all = first.samples;
    const double sigma = robustSigmaInPlace(all);
    std::vector<unsigned char> tall(map.count(), 0), grown(map.count(), 0);
    for (std::size_t n = 0; n < tall.size(); ++n)
        tall[n] = std::fabs(first.samples[n]) > 3.0 * sigma + 1e-9;
    for (int i = 0; i < map.height; ++i)
        for (int j = 0; j < map.width; ++j) {
            bool any = false;
            for (int di = -1; di <= 1 && !any; ++di)
                for (int dj = -1; dj <= 1 && !any; ++dj) {
                    const int ii = i + di, jj = j + dj;
                    any = ii >= 0 && jj >= 0 && ii < map.height && jj < map.width &&
                          tall[static_cast<std::size_t>(ii) * map.width + jj];
                }
            grown[static_cast<std::size_t>(i) * map.width + j] = any;
        }
    return grown;
}

void alignRows(HeightMap& map, const DestripeOptions& options, CleanReport& report)
{
    const int h = map.height, w = map.width;
    if (h < 4)
        return;
    const std::vector<unsigned char> mask = tallFeatures(map);
    for (unsigned char m : mask)
        report.maskedSamples += m;
    const bool withSlope = w >= 8;
    const RowSteps steps = fitRowSteps(map, mask, withSlope);
    std::vector<double> offsets(h, 0.0), slopes(h, 0.0), slopeError(h, 0.0);
    const double sxx = static_cast<double>(w) * (static_cast<double>(w) * w - 1) / 12.0;
    for (int i = 1; i < h; ++i) {
        offsets[i] = offsets[i - 1] + steps.offset[i];
        slopes[i] = slopes[i - 1] + steps.slope[i];
        // The slope's error from the offset's: sigma / sqrt(sum x^2) against sigma / sqrt(n).
        slopeError[i] = steps.error[i] * std::sqrt(w / sxx);
    }
    // What the surface's own lattice puts into the row means stays.
    const std::vector<double> lattice = periodicPart(offsets);
    for (int i = 0; i < h; ++i)
        offsets[i] -= lattice[i];
    std::vector<double> offsetDrift, slopeDrift;
    // Row tilts are taken as a slow drift only: a tilt that changes from row
    // to row at random is more likely the surface's than the scanner's.
    const ProfileVerdict offsetVerdict =
        judgeProfile(offsets, steps.error, options.driftDegree, 1, true, &offsetDrift);
    const ProfileVerdict slopeVerdict =
        withSlope ? judgeProfile(slopes, slopeError, options.driftDegree, 0, false, &slopeDrift) : ProfileVerdict::Keep;
    const std::vector<double> zero(h, 0.0);
    std::vector<double> offsetUsed = offsetVerdict == ProfileVerdict::Rows    ? offsets
                                     : offsetVerdict == ProfileVerdict::Drift ? offsetDrift
                                                                              : zero;
    const std::vector<double>& slopeUsed = slopeVerdict == ProfileVerdict::Rows    ? slopes
                                           : slopeVerdict == ProfileVerdict::Drift ? slopeDrift
                                                                                   : zero;
    const double centre = 0.5 * (w - 1);
    // Summed differences wander: every row's small error is carried to all
    // rows below. Where the surface left between the features is flat (its
    // spread along a row no larger than from row to row), each row's own level
    // is known directly, without that wander: the median of its unmasked samples.
    // (Along a row of terraces or of a rough surface the spread is far larger.)
    if (offsetVerdict != ProfileVerdict::Keep) {
        std::vector<double> level(h), spread, values;
        for (int i = 0; i < h; ++i) {
            values.clear();
            const unsigned char* m = mask.data() + static_cast<std::size_t>(i) * w;
            for (int j = 0; j < w; ++j)
                if (!m[j])
                    values.push_back(map.at(i, j) - slopeUsed[i] * (j - centre));
            if (values.size() < static_cast<std::size_t>(std::max(4, w / 8))) {
                level.clear();  // too little background in some row
                break;
            }
            std::vector<double> copy = values;
            level[i] = medianInPlace(copy);
            spread.push_back(robustSigmaInPlace(values));
        }
        if (!level.empty() && medianInPlace(spread) <= steps.spread) {
            offsetUsed = offsetVerdict == ProfileVerdict::Rows ? level : polynomialFit(level, options.driftDegree);
            report.rowLevelsDirect = true;
        }
    }
    report.rowStageSkipped = offsetVerdict == ProfileVerdict::Keep && slopeVerdict == ProfileVerdict::Keep;
    report.driftOnly = !report.rowStageSkipped && offsetVerdict != ProfileVerdict::Rows &&
                       slopeVerdict != ProfileVerdict::Rows;
    report.driftDegree = report.driftOnly ? options.driftDegree : 0;
    double mean = 0;
    for (double o : offsetUsed)
        mean += o;
    mean /= h;
    double sumSquares = 0;
    for (int i = 0; i < h; ++i) {
        sumSquares += (offsetUsed[i] - mean) * (offsetUsed[i] - mean);
        if (offsetUsed[i] == 0.0 && slopeUsed[i] == 0.0)
            continue;
        double* z = map.row(i);
        for (int j = 0; j < w; ++j)
            z[j] -= offsetUsed[i] + slopeUsed[i] * (j - centre);
        ++report.rowsAligned;
        if (slopeUsed[i] != 0.0)
            ++report.rowSlopesFitted;
    }
    report.rowOffsetRms = std::sqrt(sumSquares / h);
}

// ---- periodic disturbances in scan time ------------------------------------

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

void removeHum(HeightMap& map, const DestripeOptions& options, CleanReport& report)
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
        if (!(pk > options.humPeakRatio * blockMedian[static_cast<std::size_t>(k / block)]))
            continue;
        if (pk < peakOf(p, k, gap))
            continue;  // not the top of its line
        // Near a multiple of the row frequency lie the surface's own columns
        // and the row offsets' sidebands.
        const double tooth = std::fmod(k / rowBins, 1.0);
        if (tooth < 0.05 || tooth > 0.95)
            continue;
        const double background = backgroundAround(p, k, 3 * gap, reach);
        if (pk < options.humPeakRatio * background)
            continue;
        // A pattern of the surface that is not periodic in scan time also shows
        // one row frequency on either side; a line in scan time does not.
        // Only a line whose phase runs on exactly from one row to the next has
        // neighbours there that do not stand out of the background.
        const long long side = static_cast<long long>(std::llround(rowBins));
        bool sidebands = false;
        for (long long q : {k - side, k + side})
            if (q > gap && q < last - gap &&
                peakOf(p, q, gap) > std::max(pk / 1e5, 10.0 * backgroundAround(p, q, 3 * gap, 12 * gap)))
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
            if (partner > 0.02 * pk && partner > options.humPeakRatio * backgroundAround(p, kr, 6 * gap, reach)) {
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
        if (line.ratio >= options.humLineRatio)
            strong.push_back(line);
    for (const Line& line : lines) {
        if (line.ratio >= options.humLineRatio)
            continue;
        for (const Line& base : strong) {
            const double multiple = static_cast<double>(line.bin) / base.bin;
            const long long nearest = std::llround(multiple);
            if (nearest >= 2 && nearest <= 4 && std::llabs(line.bin - nearest * base.bin) <= nearest * gap) {
                strong.push_back(line);
                break;
            }
        }
    }
    // Harmonics of the strong lines (a disturbance periodic in time has them
    // at whole multiples) need only stand out of the background.
    const std::size_t fundamentals = strong.size();
    for (std::size_t b = 0; b < fundamentals; ++b) {
        if (strong[b].ratio < options.humLineRatio)
            continue;
        for (long long multiple = 2; multiple <= 4; ++multiple) {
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
            if (!known && p[static_cast<std::size_t>(top)] >= options.humPeakRatio * around)
                strong.push_back({top, p[static_cast<std::size_t>(top)], p[static_cast<std::size_t>(top)] / around});
        }
    }
    lines = strong;
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.power > b.power; });
    if (static_cast<int>(lines.size()) > options.maxHumLines)
        lines.resize(static_cast<std::size_t>(std::max(0, options.maxHumLines)));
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

}  // namespace

CleanReport destripe(HeightMap& map, const DestripeOptions& options)
{
    CleanReport report;
    report.method = "destripe";
    if (!map.valid()) {
        report.valid = false;
        return report;
    }
    // The hum first: its waves bend every column, which would hide the scars.
    if (options.removeHum)
        removeHum(map, options, report);
    const HeightMap source = map;
    if (options.repairScars)
        repairScars(map, options, report);
    if (options.alignRows)
        alignRows(map, options, report);
    // Shifting rows moves the plane a little, which moves the profile; a
    // second round takes back what that left.
    for (int round = 0; round < 3; ++round) {
        const int held = keepBandingDown(source, map);
        report.bandingOctavesKept = std::max(report.bandingOctavesKept, held);
        if (held == 0)
            break;
    }
    const Plane plane = removePlane(map);
    report.planeA = plane.a;
    report.planeB = plane.b;
    report.planeC = plane.c;
    return report;
}

}  // namespace afmclean
