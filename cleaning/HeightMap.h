#pragma once

#include <cstddef>
#include <vector>

namespace cleaning {

// A height map: `height` rows of `width` samples, row after row (sample
// i * width + j is row i, column j; rows are the fast scan axis, so the
// index is also the order in time in which the samples were taken).
struct HeightMap {
    int width = 0;
    int height = 0;
    std::vector<double> samples;

    HeightMap() = default;
    HeightMap(int w, int h, double value = 0.0)
        : width(w), height(h), samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), value)
    {
    }

    std::size_t count() const { return samples.size(); }
    bool empty() const { return samples.empty(); }
    // True when the sizes are positive and the samples fill them exactly.
    bool valid() const
    {
        return width > 0 && height > 0 &&
               samples.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    double* row(int i) { return samples.data() + static_cast<std::size_t>(i) * width; }
    const double* row(int i) const { return samples.data() + static_cast<std::size_t>(i) * width; }
    double& at(int i, int j) { return samples[static_cast<std::size_t>(i) * width + j]; }
    double at(int i, int j) const { return samples[static_cast<std::size_t>(i) * width + j]; }
};

}  // namespace cleaning
