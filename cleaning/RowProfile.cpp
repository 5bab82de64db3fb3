#include "cleaning/RowProfile.h"

#include <cmath>
#include <complex>

#include "cleaning/Fourier.h"
#include "cleaning/PlaneFit.h"
#include "cleaning/RobustStats.h"

namespace cleaning {

std::vector<double> rowStepMedians(const HeightMap& map)
{
    std::vector<double> medians(map.valid() ? map.height : 0, 0.0), scratch(map.width);
    for (std::size_t i = 1; i < medians.size(); ++i) {
        const double *z = map.row(static_cast<int>(i)), *above = map.row(static_cast<int>(i) - 1);
        for (int j = 0; j < map.width; ++j)
            scratch[j] = z[j] - above[j];
        medians[i] = medianInPlace(scratch);
    }
    return medians;
}

std::vector<double> levelledRowMeans(const HeightMap& map, Plane* fitted)
{
    // Each sample less the plane as subtractPlane takes it off, summed as it
    // goes: the numbers of a levelled copy, without the copy. Each row's sum
    // is added in the order of its samples; four rows are summed side by
    // side, so that no sum waits for the one before it.
    const Plane plane = fitPlane(map);
    if (fitted != nullptr)
        *fitted = plane;
    std::vector<double> means(map.height, 0.0);
    if (!map.valid()) {
        for (double& m : means)
            m /= map.width;  // the rows hold no samples to sum
        return means;
    }
    const int w = map.width, h = map.height;
    const double cx = 0.5 * (w - 1), cy = 0.5 * (h - 1);
    std::vector<double> along(w);
    for (int j = 0; j < w; ++j)
        along[j] = plane.b * (j - cx);
    int i = 0;
    for (; i + 4 <= h; i += 4) {
        const double *z0 = map.row(i), *z1 = map.row(i + 1), *z2 = map.row(i + 2), *z3 = map.row(i + 3);
        const double b0 = plane.a + plane.c * (i - cy), b1 = plane.a + plane.c * (i + 1 - cy),
                     b2 = plane.a + plane.c * (i + 2 - cy), b3 = plane.a + plane.c * (i + 3 - cy);
        double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
        for (int j = 0; j < w; ++j) {
            m0 += z0[j] - (b0 + along[j]);
            m1 += z1[j] - (b1 + along[j]);
            m2 += z2[j] - (b2 + along[j]);
            m3 += z3[j] - (b3 + along[j]);
        }
        means[i] = m0 / w;
        means[i + 1] = m1 / w;
        means[i + 2] = m2 / w;
        means[i + 3] = m3 / w;
    }
    for (; i < h; ++i) {
        const double* z = map.row(i);
        const double base = plane.a + plane.c * (i - cy);
        double m = 0;
        for (int j = 0; j < w; ++j)
            m += z[j] - (base + along[j]);
        means[i] = m / w;
    }
    return means;
}

std::vector<double> rowProfilePower(const HeightMap& map)
{
    if (!map.valid())
        return {};
    const std::vector<double> means = levelledRowMeans(map);
    const int h = map.height;
    const std::vector<std::complex<double>> bins = dft(means);
    std::vector<double> power(h / 2 + 1);
    // The means are real, so the bins above h / 2 only mirror these.
    for (int f = 0; f <= h / 2; ++f)
        power[f] = std::norm(bins[f]) / h;
    return power;
}

std::vector<std::pair<std::size_t, std::size_t>> bandingOctaves(int height)
{
    // The top octave takes the last frequency too (alone it would be one bin).
    std::vector<std::pair<std::size_t, std::size_t>> octaves;
    const std::size_t end = height > 0 ? static_cast<std::size_t>(height) / 2 + 1 : 0;
    for (std::size_t low = 2; low < end; low *= 2) {
        // Height 20 gives end 11: low 2 yields [2, 4), then low 4 takes [4, 11) because 16 passes
        // the end.
        const std::size_t high = 4 * low >= end ? end : 2 * low;
        octaves.emplace_back(low, high);
        if (high == end)
            break;
    }
    return octaves;
}

}  // namespace cleaning
