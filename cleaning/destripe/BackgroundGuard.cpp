#include "cleaning/destripe/BackgroundGuard.h"

#include <algorithm>

#include "cleaning/BlockMeans.h"

namespace cleaning {

namespace {

constexpr int BLOCK = 32;  // as the quality measures compare the background

// levelledBlockMeans of the change the correction makes to a width x height
// map, -(o_i + s_i x_j) at row i, column j (x_j = j - (width - 1) / 2, y_i
// likewise), in closed form. Over the whole map the sums of x, y and x y
// vanish, so the change's best-fit plane is a = -mean(o), b = -mean(s),
// c = -sum(y o) / sum(y^2); a block's mean of the change less the plane is
// -(mean(o) + mean(s) X) - (a + b X + c Y) over its rows, with X and Y its
// centre's coordinates.
std::vector<double> levelledBlockMeansOfChange(const RowCorrection& correction, int width, int height, int block)
{
    const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
    // A row the correction lacks is left, as RowCorrection leaves it.
    auto offset = [&](int i) {
        return static_cast<std::size_t>(i) < correction.offset.size() ? correction.offset[i] : 0.0;
    };
    auto slope = [&](int i) {
        return static_cast<std::size_t>(i) < correction.slope.size() ? correction.slope[i] : 0.0;
    };
    double sumO = 0, sumS = 0, sumYO = 0, sumYY = 0;
    for (int i = 0; i < height; ++i) {
        const double y = i - cy;
        sumO += offset(i);
        sumS += slope(i);
        sumYO += y * offset(i);
        sumYY += y * y;
    }
    const double a = -sumO / height, b = -sumS / height, c = sumYY > 0 ? -sumYO / sumYY : 0.0;
    const int across = width / block;
    std::vector<double> means;
    for (int i0 = 0; i0 + block <= height; i0 += block) {
        double o = 0, s = 0;
        for (int i = i0; i < i0 + block; ++i) {
            o += offset(i);
            s += slope(i);
        }
        o /= block;
        s /= block;
        const double y = i0 + 0.5 * (block - 1) - cy;
        for (int k = 0; k < across; ++k) {
            const double x = k * block + 0.5 * (block - 1) - cx;
            means.push_back(-(o + s * x) - (a + b * x + c * y));
        }
    }
    levelMeans(means);
    return means;
}

}  // namespace

double keepBackgroundDown(HeightMap& map, const RowCorrection& correction)
{
    if (map.width < BLOCK || map.height < 2 * BLOCK || !map.valid()) {
        correction.apply(map);
        return 1.0;
    }
    const int w = map.width, h = map.height;
    const std::vector<double> b = levelledBlockMeans(map, BLOCK), c = levelledBlockMeansOfChange(correction, w, h, BLOCK);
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
    std::vector<double> room(w);
    for (int i = 0; i < h; ++i) {
        correction.correctedRow(map, i, room.data());
        double* z = map.row(i);
        for (int j = 0; j < w; ++j)
            z[j] = z[j] + keep * (room[j] - z[j]);
    }
    return keep;
}

}  // namespace cleaning
