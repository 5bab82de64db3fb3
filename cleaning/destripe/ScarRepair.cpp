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
    const double threshold = options.threshold * std::max(sigma, options.noiseFloor);
    for (int i = 2; i < h - 2; ++i) {
        const double* d = departure.data() + static_cast<std::size_t>(i) * w;
        const double* v = bend.data() + static_cast<std::size_t>(i) * w;
        auto flagged = [&](int j, double sign) { return sign * d[j] > threshold && sign * d[j] > options.bendRatio * v[j]; };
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
            if (end - j >= options.minRun) {
                // The run's ragged ends: neighbours that still lean the same way.
                int from = j, to = end;
                while (from > 0 && sign * d[from - 1] > threshold * options.edgeShare)
                    --from;
                while (to < w && sign * d[to] > threshold * options.edgeShare)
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

}  // namespace cleaning
