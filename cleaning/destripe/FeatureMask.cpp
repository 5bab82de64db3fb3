#include "cleaning/destripe/FeatureMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cleaning/RobustStats.h"
#include "cleaning/destripe/Pack.h"

namespace cleaning {

namespace {

// out[j] = the least of a[j], b[j] and c[j], PACK at a time, compared as
// std::min(std::min(a, b), c) compares them: a minimum takes no rounding, so
// among numbers any order of the comparisons gives the same result, but not
// with a NaN: in this order a NaN in a[j] is carried to out[j] and one in
// b[j] or c[j] is passed over, in the packs as in the tail.
void leastOfThree(const float* a, const float* b, const float* c, float* out, int n)
{
    int j = 0;
    for (; j + static_cast<int>(PACK) <= n; j += static_cast<int>(PACK)) {
        FloatPack x, y, z;
        std::memcpy(&x, a + j, sizeof x);
        std::memcpy(&y, b + j, sizeof y);
        std::memcpy(&z, c + j, sizeof z);
        x = y < x ? y : x;
        x = z < x ? z : x;
        std::memcpy(out + j, &x, sizeof x);
    }
    for (; j < n; ++j)
        out[j] = std::min(std::min(a[j], b[j]), c[j]);
}

}  // namespace

// Tall features (and deep pits), from the residual of a first pass (rows
// aligned by the median of their differences, levelled row by row):
// far above or below the rest, grown by one sample; faded in below the bar. Masking one side only would bias the
// row differences of a surface that has both.
std::vector<float> backgroundWeights(const HeightMap& map, const std::vector<double>& stepMedians,
                                     const RowOptions& options, std::vector<double>& scratch)
{
    const int w = map.width, h = map.height;
    // The first pass's residual of sample (i, j) is (z - offset[i]) - around[i],
    // worked out where it is needed instead of kept as a map.
    std::vector<double> offset(h, 0.0);
    for (int i = 1; i < h; ++i)
        offset[i] = offset[i - 1] + stepMedians[i];
    // Each row against the median level of the rows around it: the summed
    // differences wander, and a whole row that wandered off is no feature;
    // but one row's own median is off where features fill most of it.
    std::vector<double> level(h), around(h), local;
    for (int i = 0; i < h; ++i)
        level[i] = medianLess(map.row(i), static_cast<std::size_t>(w), offset[i]);
    for (int i = 0; i < h; ++i) {
        local.assign(level.begin() + std::max(0, i - options.levelReach),
                     level.begin() + std::min(h, i + options.levelReach + 1));
        around[i] = medianInPlace(local);
    }
    auto residual = [&](int i, int j) { return (map.at(i, j) - offset[i]) - around[i]; };
    // Their deviation, over whole rows spread over the scan.
    const std::vector<int> rows = spreadPicks(0, h, static_cast<std::size_t>(w));
    scratch.resize(rows.size() * static_cast<std::size_t>(w));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int j = 0; j < w; ++j)
            scratch[r * static_cast<std::size_t>(w) + j] = residual(rows[r], j);
    const double sigma = robustSigmaInPlace(scratch);
    const double bar = options.featureThreshold * sigma + 1e-9, low = (1 - options.featureFade) * bar;
    // The least weight of each sample's 3 x 3 neighbourhood (within the map),
    // taken along the rows and then across them: a minimum takes no rounding,
    // so the two passes give what the nine comparisons did. The minima along
    // rows i-1, i and i+1 are all that row i needs of them. keep[1 + j] is
    // sample j's own weight; beyond the row's ends a 1 stands for none.
    std::vector<float> keep(w + 2, 1.0f), ring(3 * static_cast<std::size_t>(w)), grown(map.count());
    const double span = bar - low;
    auto keepOf = [&](int i, int j) {
        return static_cast<float>(std::clamp((bar - std::fabs(residual(i, j))) / span, 0.0, 1.0));
    };
    auto alongRow = [&](int i) {
        // PACK samples at a time, each as keepOf works it out: the same
        // operations in the same order, a division a pack.
        const double* z = map.row(i);
        const double o = offset[i], c = around[i];
        int j = 0;
        for (; j + static_cast<int>(PACK) <= w; j += static_cast<int>(PACK)) {
            Pack v;
            loadPack(v, z + j);
            const Pack r = (v - o) - c;
            const Pack distance = (Pack)((PackBits)r & (PackBits{} + std::numeric_limits<long long>::max()));
            Pack k = (bar - distance) / span;
            k = k < 0.0 ? Pack{} : k;
            k = 1.0 < k ? Pack{} + 1.0 : k;
            const FloatPack f = __builtin_convertvector(k, FloatPack);
            std::memcpy(keep.data() + 1 + j, &f, sizeof f);
        }
        for (; j < w; ++j)
            keep[1 + j] = keepOf(i, j);
        leastOfThree(keep.data(), keep.data() + 1, keep.data() + 2, ring.data() + static_cast<std::size_t>(i % 3) * w, w);
    };
    alongRow(0);
    for (int i = 0; i < h; ++i) {
        if (i + 1 < h)
            alongRow(i + 1);
        const float* a = ring.data() + static_cast<std::size_t>(i % 3) * w;
        const float* up = i > 0 ? ring.data() + static_cast<std::size_t>((i - 1) % 3) * w : a;
        const float* down = i + 1 < h ? ring.data() + static_cast<std::size_t>((i + 1) % 3) * w : a;
        leastOfThree(a, up, down, grown.data() + static_cast<std::size_t>(i) * w, w);
    }
    return grown;
}

}  // namespace cleaning
