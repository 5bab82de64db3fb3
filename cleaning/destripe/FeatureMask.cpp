#include "cleaning/destripe/FeatureMask.h"

#include <algorithm>
#include <cmath>

#include "cleaning/RobustStats.h"

namespace cleaning {

// Tall features (and deep pits), from the residual of a first pass (rows
// aligned by the median of their differences, levelled row by row):
// far above or below the rest, grown by one sample; faded in below the bar. Masking one side only would bias the
// row differences of a surface that has both.
std::vector<float> backgroundWeights(const HeightMap& map, const std::vector<double>& stepMedians,
                                     const RowOptions& options)
{
    HeightMap first = map;
    std::vector<double> scratch(map.width);
    double offset = 0;
    for (int i = 1; i < first.height; ++i) {
        offset += stepMedians[i];
        double* z = first.row(i);
        for (int j = 0; j < map.width; ++j)
            z[j] -= offset;
    }
    // Each row against the median level of the rows around it: the summed
    // differences wander, and a whole row that wandered off is no feature;
    // but one row's own median is off where features fill most of it.
    std::vector<double> level(first.height), local;
    for (int i = 0; i < first.height; ++i) {
        const double* z = first.row(i);
        scratch.assign(z, z + map.width);
        level[i] = medianInPlace(scratch);
    }
    for (int i = 0; i < first.height; ++i) {
        local.assign(level.begin() + std::max(0, i - options.levelReach),
                     level.begin() + std::min(first.height, i + options.levelReach + 1));
        const double around = medianInPlace(local);
        double* z = first.row(i);
        for (int j = 0; j < map.width; ++j)
            z[j] -= around;
    }
    std::vector<double> all = first.samples;
    const double sigma = robustSigmaInPlace(all);
    const double bar = options.featureThreshold * sigma + 1e-9, low = (1 - options.featureFade) * bar;
    std::vector<float> keep(map.count()), grown(map.count());
    for (std::size_t n = 0; n < keep.size(); ++n)
        keep[n] = static_cast<float>(std::clamp((bar - std::fabs(first.samples[n])) / (bar - low), 0.0, 1.0));
    // The least weight of each sample's 3 x 3 neighbourhood (within the map),
    // taken along the rows and then across them: a minimum takes no rounding,
    // so the two passes give what the nine comparisons did.
    const int w = map.width, h = map.height;
    std::vector<float> along(map.count());
    for (int i = 0; i < h; ++i) {
        const float* k = keep.data() + static_cast<std::size_t>(i) * w;
        float* a = along.data() + static_cast<std::size_t>(i) * w;
        for (int j = 0; j < w; ++j) {
            float least = std::min(1.0f, k[j]);
            if (j > 0)
                least = std::min(least, k[j - 1]);
            if (j + 1 < w)
                least = std::min(least, k[j + 1]);
            a[j] = least;
        }
    }
    for (int i = 0; i < h; ++i) {
        const float* a = along.data() + static_cast<std::size_t>(i) * w;
        const float* up = i > 0 ? a - w : a;
        const float* down = i + 1 < h ? a + w : a;
        float* g = grown.data() + static_cast<std::size_t>(i) * w;
        for (int j = 0; j < w; ++j)
            g[j] = std::min(std::min(a[j], up[j]), down[j]);
    }
    return grown;
}

}  // namespace cleaning
