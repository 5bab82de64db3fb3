#include "cleaning/RobustStats.h"

#include <algorithm>
#include <cmath>

namespace cleaning {

double medianInPlace(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), middle);
    return 0.5 * (lower + upper);
}

double robustSigmaInPlace(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const double centre = medianInPlace(values);
    for (double& v : values)
        v = std::fabs(v - centre);
    return 1.4826 * medianInPlace(values);
}

double halfSampleModeInPlace(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    std::size_t first = 0, count = values.size();
    while (count > 3) {
        const std::size_t half = (count + 1) / 2;
        std::size_t best = first;
        double narrowest = values[first + half - 1] - values[first];
        for (std::size_t k = first + 1; k + half <= first + count; ++k) {
            const double width = values[k + half - 1] - values[k];
            if (width < narrowest) {
                narrowest = width;
                best = k;
            }
        }
        first = best;
        count = half;
    }
    double sum = 0;
    for (std::size_t k = first; k < first + count; ++k)
        sum += values[k];
    return sum / static_cast<double>(count);
}

}  // namespace cleaning
