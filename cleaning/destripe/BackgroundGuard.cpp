#include "cleaning/destripe/BackgroundGuard.h"

#include <algorithm>

#include "cleaning/BlockMeans.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

namespace {
constexpr int BLOCK = 32;  // as the quality measures compare the background
}

double keepBackgroundDown(HeightMap& map, const RowCorrection& correction)
{
    if (map.width < BLOCK || map.height < 2 * BLOCK || !map.valid()) {
        correction.apply(map);
        return 1.0;
    }
    const int w = map.width, h = map.height;
    // The change, row by row, as the corrected map less the map would hold
    // it, worked out where needed.
    std::vector<double> room(w);
    auto changeRow = [&](int i) -> const double* {
        correction.changeOfRow(map, i, room.data());
        return room.data();
    };
    const std::vector<double> b = levelledBlockMeans(map, BLOCK),
                              c = levelledBlockMeansOfRows(w, h, changeRow, fitPlaneOfRows(w, h, changeRow), BLOCK);
    double cross = 0, size = 0;
    for (std::size_t k = 0; k < b.size(); ++k) {
        cross += b[k] * c[k];
        size += c[k] * c[k];
    }
    // The spread after: |b + t c|^2 = |b|^2 + 2 t cross + t^2 size, at most
    // |b|^2 while t <= -2 cross / size.
    if (size <= 0 || -2 * cross >= size) {
        correction.apply(map);
        return 1.0;
    }
    const double keep = std::clamp(-2 * cross / size, 0.0, 1.0);
    for (int i = 0; i < h; ++i) {
        correction.correctedRow(map, i, room.data());
        double* z = map.row(i);
        for (int j = 0; j < w; ++j)
            z[j] = z[j] + keep * (room[j] - z[j]);
    }
    return keep;
}

}  // namespace cleaning
