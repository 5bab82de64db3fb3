#include "cleaning/destripe/ScarRepair.h"

#include <algorithm>
#include <cmath>

#include "cleaning/RobustStats.h"

namespace cleaning {

// A scar is a run along row i where the row departs, in one direction, from
// the cubic through rows i-2, i-1, i+1 and i+2, by far more than the noise and
// by more than those rows change among themselves (the top of a grain is
// curved, a scar is not). The row's own offset against its neighbours is taken
// out first, so that a shifted row is no scar.
void repairScars(HeightMap& map, const ScarOptions& options, RemovalReport& report)
{
    const int w = map.width, h = map.height;
    if (h < 5 || w < options.minRun)
        return;
    std::vector<double> departure(map.count(), 0.0), bend(map.count(), 0.0), rowLevel(h, 0.0), scratch;
    std::vector<double> across(w);
    // Row i's differences to row k, less their median (the rows' offsets).
    auto levelledDifference = [&](int i, int k, std::vector<double>& out) {
        for (int j = 0; j < w; ++j)
            out[j] = map.at(i, j) - map.at(k, j);
        scratch = out;
        const double level = medianInPlace(scratch);
        for (double& e : out)
            e -= level;
    };
    // The change down the columns on either side of row i: rows i-1 against
    // i-2 above, and rows i+1 against i+2 below, which is the step from row
    // i+1 to row i+2 turned round. Only their sizes count, and a difference
    // turned round (its median too) has the same size to the last bit, so
    // each step between neighbouring rows is worked out once: the step
    // ending at row t is kept in steps[t % 4] while rows t+1 .. t+3 need it.
    std::vector<std::vector<double>> steps(4, std::vector<double>(w));
    for (int t = 1; t <= 3; ++t)
        levelledDifference(t, t - 1, steps[t % 4]);
    for (int i = 2; i < h - 2; ++i) {
        const double *a2 = map.row(i - 2), *a1 = map.row(i - 1), *z = map.row(i), *b1 = map.row(i + 1),
                     *b2 = map.row(i + 2);
        double* d = departure.data() + static_cast<std::size_t>(i) * w;
        double* v = bend.data() + static_cast<std::size_t>(i) * w;
        std::vector<double>& below = steps[(i + 2) % 4];
        levelledDifference(i + 2, i + 1, below);
        const std::vector<double>& above = steps[(i - 1) % 4];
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
    const double threshold = options.threshold * std::max(sigma, options.noiseFloor);
    // Every test fades in over a band below its bar instead of switching at
    // it, so that a run that barely passes is barely repaired and a tiny
    // change of the scan moves the repair a tiny amount: a sample's share of
    // the repair is the best, over the windows of minRun samples that hold
    // it, of the weakest sample of the window.
    const double fade = options.fade;
    auto ramp = [fade](double ratio) { return std::clamp((ratio - (1 - fade)) / fade, 0.0, 1.0); };
    std::vector<double> strength(w), lean(w), share(w), reach(w), cap(w);
    for (int i = 2; i < h - 2; ++i) {
        const double* d = departure.data() + static_cast<std::size_t>(i) * w;
        const double* v = bend.data() + static_cast<std::size_t>(i) * w;
        double* z = map.row(i);
        for (double sign : {1.0, -1.0}) {
            const double edge = threshold * options.edgeShare;
            for (int j = 0; j < w; ++j) {
                const double e = sign * d[j];
                const double bar = options.bendRatio * v[j];
                strength[j] = e <= 0 ? 0.0 : std::min(bar > 0 ? ramp(e / bar) : 1.0, ramp(e / threshold));
                lean[j] = ramp(e / edge);
            }
            std::fill(share.begin(), share.end(), 0.0);
            bool any = false;
            for (int j = 0; j + options.minRun <= w; ++j) {
                double weakest = 1;
                for (int k = j; k < j + options.minRun && weakest > 0; ++k)
                    weakest = std::min(weakest, strength[k]);
                if (weakest <= 0)
                    continue;
                any = true;
                for (int k = j; k < j + options.minRun; ++k)
                    share[k] = std::max(share[k], weakest);
            }
            if (!any)
                continue;
            // The runs' ragged ends: neighbours that still lean the same way,
            // each taking the share of the run's end, faded by its own lean,
            // and by no more than the least lean between it and the run (an
            // end that leans more again is a feature's flank the run ends on).
            std::fill(reach.begin(), reach.end(), 0.0);
            std::fill(cap.begin(), cap.end(), 0.0);
            for (int pass = 0; pass < 2; ++pass) {
                double s = 0, c = 0;
                for (int n = 0; n < w; ++n) {
                    const int j = pass == 0 ? n : w - 1 - n;
                    const double e = std::max(sign * d[j], 0.0);
                    s = std::max(share[j], std::min(s, lean[j]));
                    c = std::max(share[j] * e, std::min(c, e));
                    reach[j] = std::max(reach[j], s);
                    cap[j] = std::max(cap[j], c);
                }
            }
            for (int j = 0; j < w; ++j) {
                if (reach[j] <= 0)
                    continue;
                if (j == 0 || reach[j - 1] <= 0)
                    ++report.scarsRepaired;
                ++report.scarSamples;
                z[j] -= share[j] * d[j] + (reach[j] - share[j]) * sign * std::min(std::max(sign * d[j], 0.0), cap[j]);
            }
        }
    }
}

}  // namespace cleaning
