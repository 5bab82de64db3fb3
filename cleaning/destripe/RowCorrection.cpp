/*
 * Lowers each row of a height map by its own offset and tilt, into a caller's buffer or in place,
 * both through correctedRow so that the values agree.
 */
#include "cleaning/destripe/RowCorrection.h"

#include <algorithm>

#include "cleaning/destripe/Pack.h"

namespace cleaning {

namespace {

// out[j] = z[j] - (o + s * x[j]), a pack at a time (the same operations, the
// same bits).
void lowered(const double* z, const double* x, int width, double o, double s, double* out)
{
    Pack offsets, slopes;
    for (std::size_t k = 0; k < PACK; ++k) {
        offsets[k] = o;
        slopes[k] = s;
    }
    int j = 0;
    for (; j + static_cast<int>(PACK) <= width; j += PACK) {
        Pack here, along;
        loadPack(here, z + j);
        loadPack(along, x + j);
        // Both loads come before the store, so out may be z itself, as it is when apply corrects a
        // row in place.
        storePack(out + j, here - (offsets + slopes * along));
    }
    // The last width % PACK samples, too few to fill a pack.
    for (; j < width; ++j)
        out[j] = z[j] - (o + s * x[j]);
}

}  // namespace

RowCorrection::RowCorrection(std::vector<double> offsets, std::vector<double> slopes, int width)
    : offset(std::move(offsets)), slope(std::move(slopes)), along_(std::max(width, 0))
{
    // Centred positions sum to 0, so a slope tilts a row without shifting its mean: width 4 gives
    // -1.5, -0.5, 0.5, 1.5.
    const double centre = 0.5 * (width - 1);
    for (int j = 0; j < width; ++j)
        along_[j] = j - centre;
}

bool RowCorrection::leaves(int i) const
{
    // A negative i becomes a huge index here and so counts as a row without correction.
    const std::size_t row = static_cast<std::size_t>(i);
    return row >= offset.size() || row >= slope.size() || (offset[row] == 0.0 && slope[row] == 0.0);
}

void RowCorrection::correctedRow(const HeightMap& map, int i, double* out) const
{
    const double* z = map.row(i);
    // A map of another width than the correction's is left as it is.
    if (leaves(i) || static_cast<std::size_t>(map.width) != along_.size())
        std::copy(z, z + map.width, out);
    else
        lowered(z, along_.data(), map.width, offset[i], slope[i], out);
}

void RowCorrection::apply(HeightMap& map) const
{
    for (int i = 0; i < map.height; ++i)
        if (!leaves(i))
            correctedRow(map, i, map.row(i));
}

}  // namespace cleaning
