#pragma once

#include <vector>

#include "cleaning/HeightMap.h"

namespace cleaning {

// What destripe's row stage takes off a map: row i lowered by offset[i] +
// slope[i] * (j - (width - 1) / 2) at column j; a row whose offset and slope
// are both 0 (or that lacks either) is left as it is.
class RowCorrection {
public:
    RowCorrection() = default;
    // One offset and one slope per row (of one count), for rows of `width` samples.
    RowCorrection(std::vector<double> offsets, std::vector<double> slopes, int width);

    // Row i of `map` as the correction leaves it, into out (map.width
    // values); a map of another width than the one given is left as it is.
    void correctedRow(const HeightMap& map, int i, double* out) const;
    // The correction taken off the map, as the row stage takes it.
    void apply(HeightMap& map) const;

    std::vector<double> offset, slope;

private:
    bool leaves(int i) const;
    std::vector<double> along_;  // j - (width - 1) / 2
};

}  // namespace cleaning
