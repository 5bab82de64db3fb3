#include "cleaning/RowProfile.h"

#include <cmath>

#include "cleaning/PlaneFit.h"

namespace cleaning {

namespace {
constexpr double PI = 3.14159265358979323846;
}

std::vector<double> levelledRowMeans(const HeightMap& map)
{
    HeightMap flat = map;
    removePlane(flat);
    std::vector<double> means(map.height, 0.0);
    for (int i = 0; i < map.height; ++i) {
        const double* z = flat.row(i);
        for (int j = 0; j < map.width; ++j)
            means[i] += z[j];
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
    // A direct transform: the height is a few thousand rows at most, and any
    // height works.
    std::vector<double> power(h / 2 + 1);
    for (int f = 0; f <= h / 2; ++f) {
        double re = 0, im = 0;
        for (int i = 0; i < h; ++i) {
            const long long turn = (static_cast<long long>(f) * i) % h;
            const double angle = 2.0 * PI * static_cast<double>(turn) / h;
            re += means[i] * std::cos(angle);
            im -= means[i] * std::sin(angle);
        }
        power[f] = (re * re + im * im) / h;
    }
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
