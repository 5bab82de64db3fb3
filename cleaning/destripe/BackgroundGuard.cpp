#include "cleaning/destripe/BackgroundGuard.h"

#include <algorithm>

#include "cleaning/BlockMeans.h"

namespace cleaning {

namespace {
constexpr int BLOCK = 32;  // as the quality measures compare the background
}

double keepBackgroundDown(const HeightMap& before, HeightMap& map)
{
    if (map.width < BLOCK || map.height < 2 * BLOCK)
        return 1.0;
    // The change is map - before, sample by sample, worked out where needed.
    const std::vector<double> b = levelledBlockMeans(before, BLOCK), c = levelledBlockMeansOfDifference(map, before, BLOCK);
    double cross = 0, size = 0;
    for (std::size_t k = 0; k < b.size(); ++k) {
        cross += b[k] * c[k];
        size += c[k] * c[k];
    }
    // The spread after: |b + t c|^2 = |b|^2 + 2 t cross + t^2 size, at most
    // |b|^2 while t <= -2 cross / size.
    if (size <= 0 || -2 * cross >= size)
        return 1.0;
    const double keep = std::clamp(-2 * cross / size, 0.0, 1.0);
    for (std::size_t n = 0; n < map.count(); ++n)
        map.samples[n] = before.samples[n] + keep * (map.samples[n] - before.samples[n]);
    return keep;
}

}  // namespace cleaning
