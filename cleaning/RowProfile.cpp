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
    // goes: the numbers of a levelled copy, without the copy.
    const Plane plane = fitPlane(map);
    if (fitted != nullptr)
        *fitted = plane;
    const bool level = map.valid();
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    std::vector<double> means(map.height, 0.0);
    for (int i = 0; i < map.height; ++i) {
        const double* z = map.row(i);
        const double base = plane.a + plane.c * (i - cy);
        for (int j = 0; j < map.width; ++j)
            means[i] += level ? z[j] - (base + plane.b * (j - cx)) : z[j];
        means[i] /= map.width;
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
        const std::size_t high = 4 * low >= end ? end : 2 * low;
        octaves.emplace_back(low, high);
        if (high == end)
            break;
    }
    return octaves;
}

}  // namespace cleaning
